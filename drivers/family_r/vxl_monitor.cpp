/*
 * Reads the present measurement of up to ten meters and hands it out as numbers, kinds, names and
 * compact value strings. MonitorDevices sorts the caller's requests by device, then has one device
 * at a time read, from the meter itself or from fixed demonstration values. A reading asks the
 * meter for its function, looks that up in the function table, picks the matching queries and
 * passes its results on through Deliver and Form. Value strings collect per device and are copied
 * to the caller's positions only after that device has been read. The state of a call lives in one
 * static object, so calls must not overlap.
 */
#include "drivers/family_r/vxl_monitor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/text_helpers.h"
#include "drivers/family_r/vxl_link.h"

namespace {

// The lookup takes the first row whose token starts the reply, so a longer token must stand before
// its own prefix: VACDC before VAC, PWR_ICLIP before PWR. The comma in "R," and "D," keeps those
// short tokens from catching RSL or DUTY.
const MeasFunction kMeasFunctions[kMeasFunctionCount] = {
    {"VDC", "U DC", 0, 0, -2, 4, 0, 0},
    {"VACDC", "U ACDC", 2, 0, -2, 4, 0, 0},
    {"VAC", "U AC", 1, 0, -2, 4, 0, 0},
    {"IDC", "I DC", 3, 0, -5, 3, 0, 0},
    {"IACDC", "I ACDC", 5, 0, -5, 3, 0, 0},
    {"IAC", "I AC", 4, 0, -5, 3, 0, 0},
    {"FREQ", "Freq", 6, 0, 1, 6, 0, 0},
    {"RES", "Res", 7, 0, 1, 9, 0, 0},
    {"BUZ", "Short", 7, 0, 1, 9, 0, 0},
    {"DIO", "Diode", 8, 0, 1, 3, 0, 0},
    {"CAP", "Cap", 9, 9, 1, 6, 0, 0},
    {"TEMP", "Temp", 10, 0, 1, 3, 0, 0},
    {"DUTY", "Duty", 12, 0, 1, 3, 0, 0},
    {"RSL", "RSL", 16, 0, 0, 0, 0, 0},
    {"LEN", "Length", 13, 0, 0, 0, 0, 0},
    {"VIS", "U IS", 14, 0, 0, 0, 0, 0},
    {"RIS", "R IS", 15, -3, 0, 0, 0, 0},
    {"CLIP_DC", "CLIP DC", 17, 0, 0, 0, 0, 0},
    {"CLIP_ACDC", "CLIP ACDC", 19, 0, 0, 0, 0, 0},
    {"CLIP_AC", "CLIP AC", 18, 0, 0, 0, 0, 0},
    {"DB", "dB", 20, 0, 0, 0, 1, 3},
    {"ICLIP_DC", "ICLIP DC", 22, 0, 0, 0, 0, 0},
    {"ICLIP_ACDC", "ICLIP ACDC", 23, 0, 0, 0, 0, 0},
    {"ICLIP_AC", "ICLIP AC", 21, 0, 0, 0, 0, 0},
    {"RPM", "RPM", 24, 0, 1, 4, 0, 0},
    {"R,", "Res", 7, 0, 1, 9, 0, 0},
    {"D,", "Diode", 8, 0, 1, 3, 0, 0},
    {"SHOR", "Short", 7, 0, 1, 9, 0, 0},
    {"COND", "Cond", 25, 0, 0, 0, 0, 0},
    {"MAINS", "Mains", 26, 0, 0, 0, 0, 0},
    {"PWR_ICLIP", "Power ICLIP", 28, 0, 0, 0, 0, 0},
    {"PWR", "Power", 27, 0, 0, 0, 0, 0},
    {"HARM_VOLT", "Harm U", 29, 0, 0, 0, 0, 0},
    {"HARM_CURR", "Harm I", 30, 0, 0, 0, 0, 0},
    {"HARM_CLIP", "Harm CLIP", 31, 0, 0, 0, 0, 0},
    {"HARM_ICLIP", "Harm ICLIP", 32, 0, 0, 0, 0, 0},
    {"EVENTS_DC", "Events DC", 34, 0, 0, 0, 1, 5},
    {"EVENTS_AC", "Events AC", 35, 0, 0, 0, 1, 5},
    {"EVENTS_VDC", "Events DC", 45, 0, -2, 4, 0, 0},
    {"EVENTS_VAC", "Events AC", 46, 0, -2, 4, 0, 0},
    {"EVENTS_SEC", "Events s", 47, 0, 0, 0, 1, 5},
};

// A quantity of a reply that carries several: the kind code handed to the caller, its label, and
// the bounds its range is clamped to.
struct Quantity {
  int Code;
  const char* Name;
  int Low, High;
};
// Row order is the field order of the replies: rows 0 to 5 belong to VAL:PWR?, rows 6 to 8 to
// VAL:E?.
const Quantity kPowerQuantities[9] = {
    {27, "P", -5, 12}, {36, "S", -5, 12}, {37, "Q", -5, 12}, {38, "PF", 1, 1},  {2, "U", -2, 4},
    {5, "I", -5, 3},   {39, "E-P", -5, 12}, {40, "E-S", -5, 12}, {41, "E-Q", -5, 12},
};
// Rows 0 and 1 serve the percentage half (voltage, current); rows 2 to 5 serve the absolute half
// and are picked by function code 29 to 32.
const Quantity kHarmonicQuantities[6] = {
    {33, "U%-", 3, 3}, {33, "I%-", 3, 3}, {29, "U-", -2, 4}, {30, "I-", -5, 3}, {31, "I-", -5, 6}, {32, "I-", -5, 6},
};

// kNoRange lies far outside what GetRange can compute (-50 to 51), so it cannot be mistaken for a
// range. kKindUnset is one above the highest code in the function table.
enum : int { kNoRange = 1000, kFieldSize = 20, kKindUnset = 48 };

// A pair of 0, 0 stands for "no limits", so a table row cannot use it to pin a range to 0.
int Clamp(int value, int low, int high) {
  if (low == 0 && high == 0) return value;
  return value < low ? low : value > high ? high : value;
}
int ClampAlways(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

bool ModelAnswersClip(int model) { return (model >= 1 && model <= 7) || model == 11 || model == 12 || model == 13; }

// The request table and the output arrays of one MONITOR call.
struct MonitorCall {
  // The output pointers may each be null. Available and Names are laid out as device * 32 +
  // sub-channel, while Numbers and Kinds have only the sub-channel as index: when several devices
  // are read, a later one overwrites an earlier one.
  int32_t* Available;
  int32_t* Codes;
  char* Names;
  double* Numbers;
  int32_t* Kinds;
  int Delivered;
  // False when the caller takes no value strings; readings with several values then format just
  // the first.
  bool WantValues;
  // The device in hand.
  int Device;
  int Model;
  // Strings of the device in hand by sub-channel, cleared before each device, so that a
  // sub-channel without a result yields an empty string.
  char Pending[kVxlSubChannels][kValueStringSize];
};

void SetName(MonitorCall& call, int k, const char* name) {
  if (call.Names) CopyBounded(call.Names + (call.Device * 32 + k) * 32, name, 32);
}

// Delivers sub-channel k of the device in hand; counted: whether it counts
// towards the delivered count and the codes array.
void Deliver(MonitorCall& call, int k, const char* name, const char* field, int code, bool counted = true) {
  if (call.Available) call.Available[call.Device * 32 + k] = 1;
  if (name) SetName(call, k, name);
  if (call.Numbers) {
    // A field that is not a number leaves the entry as it was.
    double value = 0;
    if (sscanf(field, "%lf", &value) == 1) call.Numbers[k] = value;
  }
  if (call.Kinds) call.Kinds[k] = code;
  if (!counted) return;
  // The codes array has ten entries, so counting stops there; the other arrays are still filled.
  // Device 2, sub-channel 1 is stored as 2 * 32 + 1 = 65.
  if (call.Delivered < 10) {
    if (call.Codes) call.Codes[call.Delivered] = call.Device * 32 + k;
    ++call.Delivered;
  }
}

// Formats only sub-channels below count, whereas Deliver has no such limit.
void Form(MonitorCall& call, int k, const char* field, int code, int range, const MeasFunction& entry, int count) {
  if (k < count) FormValueString(field, code, range, call.Model, entry, call.Pending[k]);
}

// Splits a reply into up to max fields of at most 19 characters.
int SplitFields(const char* reply, char fields[][kFieldSize], int max) {
  // Blanks before a field are skipped, characters beyond the nineteenth are dropped, and fields
  // the reply lacks become empty strings, so callers may use all max entries. "1,,3" gives three
  // fields with an empty one in the middle.
  int n = 0;
  const char* p = reply;
  while (n < max) {
    while (*p == ' ') ++p;
    int length = 0;
    while (*p && *p != ',') {
      if (length < kFieldSize - 1) fields[n][length++] = *p;
      ++p;
    }
    fields[n][length] = 0;
    ++n;
    if (*p != ',') break;
    ++p;
  }
  for (int i = n; i < max; ++i) fields[i][0] = 0;
  return n;
}

// For replies with several values, where one unreadable range must not discard the others.
int RangeOr0(int range) { return range == kNoRange ? 0 : range; }

bool ReadDemoDevice(MonitorCall& call) {
  static const char* const kTexts[5] = {"1.01E1", "-1.02E-1", "0.320000E+38", "-0.320000E+38", "0.000000E+00"};
  static const int kCodes[5] = {0, 3, 0, 3, 0};
  // The ranges of the two values are the ones the meter's own rule gives
  // them (10.1 is above 0.61 x 10, 0.102 above 0.61 x 0.1), so that they
  // read as 10.1 V and -0.102 A rather than as overloads of a range too low.
  static const int kRanges[5] = {2, 0, 3, -1, 3};
  int d = call.Device;
  // Only devices 0 to 4 have demonstration values; a higher one delivers nothing, which is not a
  // failure.
  if (d > 4) return true;
  if (call.Available) call.Available[d * 32] = 1;
  if (call.Numbers) sscanf(kTexts[d], "%lf", &call.Numbers[0]);
  if (call.Kinds) call.Kinds[0] = kCodes[d];
  if (call.Delivered < 10) {
    if (call.Codes) call.Codes[call.Delivered] = d * 32;
    ++call.Delivered;
  }
  // Same layout as FormValueString builds, with model 4 as the letter E. Device 0 gives
  // "1.01E1#AEf": code 0 is A, range 2 is character 102.
  snprintf(call.Pending[0], kValueStringSize, "%s#%c%c%c", kTexts[d], 'A' + kCodes[d], 'A' + 4, 100 + kRanges[d]);
  return true;
}

// One reading of the device in hand; false when an exchange failed.
bool ReadRealDevice(MonitorCall& call) {
  VxlLinkState& link = VxlLink();
  // True also covers "nothing to deliver": a device that is absent or does not open, or an unknown
  // function. The remaining devices are then still read, while false ends the whole call.
  if (call.Device >= link.DeviceCount) return true;
  int model = OpenPortSel(-call.Device);
  if (model < 0) return true;
  call.Model = model;
  char reply[1000];

  // This model sends value and function in one reply, "value,function", so no separate SET? is
  // needed.
  if (model == 9) {
    if (VXL_Question("VAL:F?", reply, sizeof reply) != 0) return false;
    char* comma = strchr(reply, ',');
    if (!comma) return false;
    *comma = 0;
    const char* token = comma + 1;
    int index = FindMeasFunction(token);
    if (index < 0) return true;
    const MeasFunction& entry = kMeasFunctions[index];
    // The table matches prefixes, so TEMP_F lands on the TEMP row; the exact comparison separates
    // Fahrenheit (11) from code 10.
    int code = entry.Code == 10 && strcmp(token, "TEMP_F") == 0 ? 11 : entry.Code;
    // The reply now ends at the former comma, so the range comes from the value's own exponent. An
    // unreadable one (1000) and a value such as 0.32E38 (38) both reach the fallback range 1
    // below.
    int range = GetRange(reply, model);
    // A range pair of 0, 0 (conductance, mains, power ...) means no clamp.
    if (range < 38)
      range = Clamp(range + entry.ExpOffset, entry.RangeLow, entry.RangeHigh);
    else
      range = 1;
    // Without a name the sub-channel keeps its preset "#1".
    Deliver(call, 0, nullptr, reply, code);
    Form(call, 0, reply, code, range, entry, 1);
    return true;
  }

  // The clip ratio as a power of ten to add to a range: 1:100 gives 2. Any ratio not listed here
  // counts as 0.
  int clipOffset = 0;
  if (ModelAnswersClip(model)) {
    if (VXL_Question("CLIP?", reply, sizeof reply) != 0) return false;
    if (strncmp(reply, "1:", 2) == 0) {
      if (strcmp(reply + 2, "10") == 0) clipOffset = 1;
      if (strcmp(reply + 2, "100") == 0) clipOffset = 2;
      if (strcmp(reply + 2, "1000") == 0) clipOffset = 3;
    }
  }
  char setting[1000];
  if (VXL_Question("SET?", setting, sizeof setting) != 0) return false;
  // ACDC has to be tested first because it contains AC.
  int coupling = strstr(setting, "ACDC") ? 2 : strstr(setting, "AC") ? 1 : 0;
  int index = FindMeasFunction(setting);
  if (index < 0) return true;
  const MeasFunction& entry = kMeasFunctions[index];
  const int code = entry.Code;
  // Sized for the largest case, the two harmonic replies of 16 fields.
  char f[32][kFieldSize];

  // The AC and ACDC functions of voltage, current and both clip types; these two models send a
  // second value along with them.
  const bool twoValue = (model == 11 || model == 12) &&
                        (code == 1 || code == 2 || code == 4 || code == 5 || code == 18 || code == 19 ||
                         code == 21 || code == 23);
  if (twoValue || (model == 12 && code == 20) || (model == 12 && code == 6 && coupling != 0)) {
    const int count = call.WantValues ? 2 : 1;
    if (VXL_Question("VAL:L?", reply, sizeof reply) != 0) return false;
    // Field 0 is the main value, field 1 the second value, field 2 the source of a frequency and
    // field 3 the range of the main value. Field 2 is a word and is therefore not normalized.
    SplitFields(reply, f, 4);
    NormalizeField(f[0], kFieldSize);
    NormalizeField(f[1], kFieldSize);
    NormalizeField(f[3], kFieldSize);
    char name[40];
    if (twoValue) {
      int range0 = RangeOr0(GetRange(f[3], model));
      if (code == 19 || code == 23) range0 += clipOffset;
      range0 = Clamp(range0, entry.LimitLow, entry.LimitHigh);
      Deliver(call, 0, entry.Text, f[0], code);
      Form(call, 0, f[0], code, range0, entry, count);
      int range1 = RangeOr0(GetRange(f[1], model));
      // With ACDC functions model 11 sends the crest factor as second value (kind 43 for voltage,
      // 44 for currents); the remaining cases send the frequency, kind 6.
      if (model == 11 && (code == 2 || code == 5 || code == 19 || code == 23)) {
        int crest = code == 2 ? 43 : 44;
        snprintf(name, sizeof name, "%s CF", entry.Text);
        Deliver(call, 1, name, f[1], crest);
        Form(call, 1, f[1], crest, ClampAlways(range1, 0, 3), entry, count);
      } else {
        snprintf(name, sizeof name, "%s Hz", entry.Text);
        Deliver(call, 1, name, f[1], 6);
        Form(call, 1, f[1], 6, ClampAlways(range1, 3, model == 11 ? 6 : 7), entry, count);
      }
    } else if (code == 20) {
      // The decibel value has the fixed range 3; the voltage behind it follows as sub-channel 1.
      Deliver(call, 0, entry.Text, f[0], 20);
      Form(call, 0, f[0], 20, 3, entry, count);
      int voltage = coupling == 2 ? 2 : 1;
      Deliver(call, 1, coupling == 2 ? "dB U ACDC" : "dB U AC", f[1], voltage);
      Form(call, 1, f[1], voltage, ClampAlways(RangeOr0(GetRange(f[1], model)), -2, 4), entry, count);
    } else {
      // For a frequency the second value is the signal it was measured on. This word tells which,
      // and with the coupling selects its kind and label.
      char* token = TrimBlanks(f[2]);
      int source;
      const char* word;
      if (strcmp(token, "FREQ_V") == 0) {
        source = coupling == 2 ? 2 : 1, word = "U";
      } else if (strcmp(token, "FREQ_ICLIP") == 0) {
        source = coupling == 2 ? 23 : 21, word = "ICLIP";
      } else if (strcmp(token, "FREQ_CLIP") == 0) {
        source = coupling == 2 ? 19 : 18, word = "CLIP";
      } else if (strcmp(token, "FREQ_I") == 0) {
        source = coupling == 2 ? 5 : 4, word = "I";
      } else {
        // An unknown source counts as a failed exchange and ends the whole call.
        return false;
      }
      int range0 = Clamp(RangeOr0(GetRange(f[3], model)), entry.LimitLow, entry.LimitHigh);
      Deliver(call, 0, entry.Text, f[0], code);
      Form(call, 0, f[0], code, range0, entry, count);
      snprintf(name, sizeof name, "Freq %s %s", word, coupling == 2 ? "ACDC" : "AC");
      Deliver(call, 1, name, f[1], source);
      Form(call, 1, f[1], source, ClampAlways(RangeOr0(GetRange(f[1], model)), -2, 4), entry, count);
    }
    return true;
  }

  if (model == 11 && (code == 27 || code == 28)) {
    const int count = call.WantValues ? 9 : 1;
    if (VXL_Question("VAL:PWR?", reply, sizeof reply) != 0) return false;
    SplitFields(reply, f, 6);
    if (VXL_Question("VAL:E?", reply, sizeof reply) != 0) return false;
    // The second reply continues the same array, so that index k matches the row in
    // kPowerQuantities.
    SplitFields(reply, f + 6, 3);
    for (int k = 0; k < 9; ++k) {
      NormalizeField(f[k], kFieldSize);
      Quantity row = kPowerQuantities[k];
      // With a current clip, the current row is replaced by the clip kind and its wider range; the
      // copy in row leaves the table untouched.
      if (k == 5 && code == 28) row = {19, "I", -5, 6};
      int range = Clamp(RangeOr0(GetRange(f[k], model)), row.Low, row.High);
      Deliver(call, k, row.Name, f[k], row.Code);
      Form(call, k, f[k], row.Code, range, entry, count);
    }
    return true;
  }

  if (model == 11 && code >= 29 && code <= 32) {
    const int count = call.WantValues ? 32 : 1;
    if (VXL_Question("VAL:HARM:DIST?", reply, sizeof reply) != 0) return false;
    SplitFields(reply, f, 16);
    if (VXL_Question("VAL:HARM:EFF?", reply, sizeof reply) != 0) return false;
    SplitFields(reply, f + 16, 16);
    for (int k = 0; k < 32; ++k) {
      NormalizeField(f[k], kFieldSize);
      // Sub-channels 0 to 15 are percentages and 16 to 31 absolute values. Both halves start with
      // THD, so k = 17 with code 29 is "U-H01".
      const Quantity& row = k < 16 ? kHarmonicQuantities[code == 29 ? 0 : 1] : kHarmonicQuantities[2 + code - 29];
      char name[32];
      if (k % 16 == 0)
        snprintf(name, sizeof name, "%sTHD", row.Name);
      else
        snprintf(name, sizeof name, "%sH%02d", row.Name, k % 16);
      int range = Clamp(RangeOr0(GetRange(f[k], model)), row.Low, row.High);
      // Counts THD and the odd harmonics of the first half, 1 + 8 = 9 entries, which fit into the
      // ten codes. The others are delivered without being counted.
      Deliver(call, k, name, f[k], row.Code, k == 0 || (k < 16 && k % 2 == 1));
      Form(call, k, f[k], row.Code, range, entry, count);
    }
    return true;
  }

  // A single value.
  int readCode = code;
  int range;
  // The unit has to be asked for separately; an unknown unit delivers nothing.
  if (code == 10) {
    if (VXL_Question("TEMP:UNIT?", reply, sizeof reply) != 0) return false;
    char* unit = TrimBlanks(reply);
    if (strcmp(unit, "F") == 0)
      readCode = 11;
    else if (strcmp(unit, "C") != 0)
      return true;
    range = 3;
  } else if (code == 21 || code == 22 || code == 23) {
    // These clip functions start from range 1 instead of the setting; FormValueString lowers it
    // again for small values.
    range = 1;
  } else {
    range = GetRange(setting, model);
    if (range == kNoRange) return true;
  }
  if (VXL_Question("VAL?", f[0], 19) != 0) return false;
  // For these functions the value's own exponent gives the range and replaces the one from the
  // setting. It is normalized first so that the mantissa is below 1.
  if (code == 34 || code == 35 || (code == 20 && model != 12)) {
    NormalizeField(f[0], kFieldSize);
    range = GetRange(f[0], model);
    if (range == kNoRange) return true;
  }
  // Offset and clip ratio must be added before clamping, since the limits apply to the final
  // range. A setting of "CLIP_DC,1E0" on model 11 gives range 1, and a 1:100 clip makes it 3.
  range += entry.ExpOffset;
  if (code == 17 || code == 18 || code == 19 || code == 21 || code == 22 || code == 23) range += clipOffset;
  range = Clamp(range, entry.LimitLow, entry.LimitHigh);
  Deliver(call, 0, entry.Text, f[0], readCode);
  Form(call, 0, f[0], readCode, range, entry, 1);
  return true;
}

}  // namespace

// The index is not checked, so a -1 from FindMeasFunction must be caught before calling this.
const MeasFunction& MeasFunctionAt(int index) { return kMeasFunctions[index]; }

int FindMeasFunction(const char* reply) {
  for (int i = 0; i < kMeasFunctionCount; ++i)
    if (strncmp(reply, kMeasFunctions[i].Token, strlen(kMeasFunctions[i].Token)) == 0) return i;
  return -1;
}

// The share of a decade above which GetRange moves on to the next one.
double RangeThreshold(int model) {
  switch (model) {
    case 4: case 5: case 6: case 7: case 9: case 11: case 12: case 13: return 0.61;
    default: return 0.31;
  }
}

int GetRange(const char* text, int model) {
  const char* part = text;
  // A setting reads "function,range"; text without a comma is taken as a bare number.
  if (const char* comma = strchr(text, ',')) part = comma + 1;
  const char* e = strchr(part, 'E');
  int range = kNoRange;
  if (!e) return kNoRange;
  const char* after = e + 1;
  bool digit = *after >= '0' && *after <= '9';
  bool signedDigit = (*after == '+' || *after == '-') && after[1] >= '0' && after[1] <= '9';
  if (!digit && !signedDigit) return kNoRange;
  // Decibel settings start from 2 whatever their exponent is.
  if (strstr(text, "dB,")) {
    range = 2;
  } else {
    long value = strtol(after, nullptr, 10);
    if (value < -50 || value > 50) return kNoRange;
    range = static_cast<int>(value);
  }
  // Skipping to the first digit drops the sign, so the comparison below works on the magnitude.
  const char* p = part;
  while (*p && !(*p >= '0' && *p <= '9')) ++p;
  double number = 0;
  if (sscanf(p, "%lf", &number) != 1) return kNoRange;
  // "1.01E1" has exponent 1, and 10 * 0.61 = 6.1 is below 10.1, so the range becomes 2.
  // "0.125000E2" stays at 2 because 61 is above 12.5.
  if (std::pow(10.0, range) * RangeThreshold(model) < number) ++range;
  VxlTrace("GetRange = %d\r\n", range);
  return range;
}

void NormalizeField(char* field, int size) {
  double value = 0;
  // Text that is not a finite number stays unchanged.
  if (sscanf(field, "%lf", &value) != 1 || !std::isfinite(value)) return;
  // Zero needs its own case: the general path adds 1 to the exponent and would give E1.
  if (value == 0) {
    snprintf(field, size, "0.000000E0");
    return;
  }
  // Six significant digits of the mantissa below 1: 12.5 is 0.125000E2.
  char text[40];
  // Printing does the rounding, so a carry reaches the exponent as well: 9.999996 prints as
  // 1.00000e+01 and becomes 0.100000E2.
  snprintf(text, sizeof text, "%.5e", std::fabs(value));
  int exponent = atoi(strchr(text, 'e') + 1) + 1;
  char digits[8] = {text[0], text[2], text[3], text[4], text[5], text[6], 0};
  snprintf(field, size, "%s0.%sE%d", value < 0 ? "-" : "", digits, exponent);
}

// Builds "value#" followed by three characters for code, model and range. An empty field, or an
// exponent that is unreadable or beyond 50, leaves out empty.
void FormValueString(const char* field, int code, int range, int model, const MeasFunction& entry, char* out) {
  out[0] = 0;
  if (!field[0]) return;
  char mantissa[40];
  int length = 0;
  const char* p = field;
  while (length < 10 && ((*p >= '0' && *p <= '9') || *p == '+' || *p == '-' || *p == '.')) mantissa[length++] = *p++;
  mantissa[length] = 0;
  if (*p == 'E') {
    char* end = nullptr;
    long exponent = strtol(p + 1, &end, 10);
    if (end == p + 1 || exponent < -50 || exponent > 50) return;
    double value = 0;
    // Lowers the preset range of the current clips by up to two decades towards the value. For
    // "0.125000E-1" at range 1, the first step gives 0 because -1 is below 0, the second gives -1
    // because 0.125 is below the threshold.
    if ((code == 21 || code == 22 || code == 23) && sscanf(mantissa, "%lf", &value) == 1) {
      // Without limits in the table the floor is so low that it never stops a step.
      int lower = entry.LimitLow == 0 && entry.LimitHigh == 0 ? -1000 : entry.LimitLow;
      double threshold = RangeThreshold(model);
      for (int step = 0; step < 2; ++step)
        if ((exponent < range - 1 || (exponent < range && value < threshold)) && range > lower) --range;
    }
    // Callers add the same offset to the range, so value and range stay in step.
    exponent += entry.ExpOffset;
    snprintf(mantissa + length, sizeof mantissa - length, "E%02d", static_cast<int>(exponent));
    // A range below the exponent could not hold the value and is raised to it; exponents from 38
    // up leave the range alone.
    if (range < exponent && exponent < 38) range = static_cast<int>(exponent);
  }
  char text[64];
  // "0.125000E2" with code 0, model 11 and range 2 becomes "0.125000E02#ALf". The 100 keeps
  // negative ranges printable: -2 is character 98.
  snprintf(text, sizeof text, "%s#%c%c%c", mantissa, 'A' + code, 'A' + model, 100 + range);
  CopyBounded(out, text, kValueStringSize);
  VxlTrace("ValueString[%d] = %s (valBuf=%s, mode=%d, devModel=%d, range=%d)\r\n", 0, out, field, code, model,
           range);
}

int MonitorDevices(int count, const int32_t* devices, const int32_t* subChannels, char* values,
                   int32_t* available, int32_t* codes, char* names, double* numbers, int32_t* kinds) {
  static MonitorCall call;
  call = MonitorCall();
  call.Available = available;
  call.Codes = codes;
  call.Names = names;
  call.Numbers = numbers;
  call.Kinds = kinds;
  if (available) memset(available, 0, 10 * 32 * sizeof(int32_t));
  // Presets each entry to sub-channel 0 of a device, so only the returned count tells which
  // entries were delivered.
  if (codes)
    for (int i = 0; i < 10; ++i) codes[i] = i * 32;
  if (names)
    for (int d = 0; d < 10; ++d)
      for (int k = 0; k < 32; ++k) snprintf(names + (d * 32 + k) * 32, 32, "#%d", k + 1);
  for (int k = 0; k < 32; ++k) {
    if (numbers) numbers[k] = 0.0;
    if (kinds) kinds[k] = kKindUnset;
  }

  // The request table: per device the positions in the caller's list. The
  // caller passes at most 10 requests; more are ignored, as are indexes
  // outside 0..9 and sub-channels outside 0..31.
  int requestCount[10] = {};
  // Ten positions per device, because all ten requests may name the same one.
  int requestPosition[10][10];
  int requestSub[10][10];
  const bool listed = count > 0 && devices && subChannels;
  if (listed) {
    for (int i = 0; i < count && i < 10; ++i) {
      int d = devices[i], k = subChannels[i];
      if (d < 0 || d >= 10 || k < 0 || k >= 32) continue;
      // Remembers the place in the caller's list, since devices are read in ascending order and
      // not in the order requested. A skipped request leaves its value string unwritten.
      requestPosition[d][requestCount[d]] = i;
      requestSub[d][requestCount[d]++] = k;
    }
  } else {
    // Without a list, sub-channel 0 of all ten devices is requested. The position -1 is never used
    // because values is cleared next.
    for (int d = 0; d < 10; ++d) requestCount[d] = 1, requestPosition[d][0] = -1, requestSub[d][0] = 0;
    values = nullptr;
  }
  call.WantValues = values != nullptr;
  const bool demo = VxlLink().PortCode < 0;
  for (int d = 0; d < 10; ++d) {
    if (!requestCount[d]) continue;
    call.Device = d;
    call.Model = 4;
    memset(call.Pending, 0, sizeof call.Pending);
    bool ok = demo ? ReadDemoDevice(call) : ReadRealDevice(call);
    // Results of devices read before the failure remain in the output arrays.
    if (!ok) return 0;
    if (!values) continue;
    // Several requests for the same sub-channel share one reading and get the same string.
    for (int r = 0; r < requestCount[d]; ++r)
      CopyBounded(values + requestPosition[d][r] * kValueStringSize, call.Pending[requestSub[d][r]],
                  kValueStringSize);
  }
  return call.Delivered;
}

int MonitorFft(int device, double* numbers, int32_t* kinds) {
  if (device < 0 || device >= VxlLink().DeviceCount) return 0;
  int32_t d = device, sub = 0;
  // Numbers and kinds are filled for whatever sub-channels the function delivers, not just the
  // requested 0, so a harmonic reading fills all 32 entries.
  MonitorDevices(1, &d, &sub, nullptr, nullptr, nullptr, nullptr, numbers, kinds);
  return 1;
}

// The numbers written start at 1, while MonitorDevices and MonitorFft count devices from 0. The
// caller's array needs one byte per device found.
int DetectDevices(uint8_t* out) {
  int n = VxlLink().DeviceCount;
  if (out)
    for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i + 1);
  return n;
}
