/*
 * Keeps one shared settings model of a meter and moves it between the dialog and the instrument.
 * Reading resets the model, takes model and version from the link, asks SET? for the mode, asks
 * each parameter's question and then asks SET? again for sensor and ranges. Sending runs the other
 * way: first-phase parameters, the mode command with its ranges, then second-phase parameters.
 * Numbers are held as scaled integers, lists as indexes, and the conversion functions between them
 * translate in both directions. The model number must be set before lookups, because parameters,
 * modes, ranges and sensors all depend on it.
 */
#include "drivers/family_r/vxl_settings.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/platform.h"
#include "common/text_helpers.h"
#include "drivers/family_r/vxl_link.h"

namespace {

// Serves until another host is installed: its texts are empty and its boxes answer cancel.
VxlSetupHost g_defaultHost;
VxlSetupHost* g_host = &g_defaultHost;

constexpr int kTitleMeter = 20248;
constexpr int kMsgLastError = 20356;
constexpr int kMsgSwitchPosition = 20338;
constexpr int kTextPositionSpan = 20172;

double Pow10(int e) { return std::pow(10.0, e); }

// e of a parameter's exponent code: 10000 + e, or the code itself.
int ExponentOf(const ParamDescriptor& p) {
  // Codes 9900 to 10100 stand for -100 to 100, so 9997 gives -3 and 10003 gives 3.
  return p.ExponentCode >= 9900 && p.ExponentCode <= 10100 ? p.ExponentCode - 10000 : p.ExponentCode;
}

// The same window of codes also decides the form on the line: FormatSetValue writes these
// parameters as whole numbers and the others with mantissa and exponent.
bool IsIntegerCode(const ParamDescriptor& p) { return p.ExponentCode >= 9900 && p.ExponentCode <= 10100; }

// Splits a reply into tokens at commas and at blanks and control characters.
int Tokens(char* text, char* tokens[], int max) {
  // The text is cut in place and the tokens point into it, so the buffer must outlive them. Runs
  // of separators collapse: "A,,B" gives two tokens, not three. Text beyond max tokens is left
  // out.
  int n = 0;
  char* p = text;
  while (*p && n < max) {
    while (*p && (*p == ',' || static_cast<unsigned char>(*p) <= 32)) ++p;
    if (!*p) break;
    tokens[n++] = p;
    while (*p && *p != ',' && static_cast<unsigned char>(*p) > 32) ++p;
    if (*p) *p++ = 0;
  }
  return n;
}

// Accepts a leading number and ignores what follows, so "12V" reads as 12; a caller that needs the
// whole text must check the rest itself. Infinity and NaN are refused, and value is written only
// on success.
bool ReadNumberToken(const char* token, double* value) {
  if (!token) return false;
  char* end = nullptr;
  double v = strtod(token, &end);
  if (end == token || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

}  // namespace

void VxlTextWith(int textId, const char* argument, char* out, int size) {
  char format[256];
  SetupHost().Text(textId, format, sizeof format);
  // Only the one %s is filled: a language text cannot make the formatting
  // read an argument that was not given.
  const char* at = strstr(format, "%s");
  // With "at %s now" the text before the marker, the argument and the text after it are joined.
  // Without a marker the argument is appended after a blank, so it still shows up.
  if (at)
    snprintf(out, size, "%.*s%s%s", static_cast<int>(at - format), format, argument, at + 2);
  else
    snprintf(out, size, "%s %s", format, argument);
}

// Stays silent when the link holds no error text. The text is left in place afterwards.
void VxlShowLastError() {
  const char* error = VxlLink().LastError;
  if (!error[0]) return;
  char title[128], text[800];
  VxlTextWith(kMsgLastError, error, text, sizeof text);
  SetupHost().Text(kTitleMeter, title, sizeof title);
  SetupHost().Box(text, title, kMbOk | kMbIconWarning);
}

namespace {

// Turns the link's 0 for success into 1, the convention of the functions here that return a
// result.
int SendSetting(const char* text) { return VXL_Sendparam(text) == 0 ? 1 : 0; }

}  // namespace

void VxlSetupHost::Text(int, char* out, int size) {
  if (size > 0) out[0] = 0;
}

// Answering cancel matters to CheckSwitchPosition, which repeats its question until the position
// fits or the box is not confirmed; with OK it would loop without end.
int VxlSetupHost::Box(const char*, const char*, unsigned) { return kIdCancel; }

VxlWallClock VxlSetupHost::LocalTime() {
  VxlWallClock c;
  time_t now = time(nullptr);
  if (struct tm* t = localtime(&now)) {
    // The C library counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    c.Year = t->tm_year + 1900, c.Month = t->tm_mon + 1, c.Day = t->tm_mday;
    c.Hour = t->tm_hour, c.Minute = t->tm_min, c.Second = t->tm_sec, c.Weekday = t->tm_wday;
  }
  return c;
}

// Returns the previous host so that a caller can put it back; null selects the default one. Only
// the pointer is kept, so the host must live as long as it is installed.
VxlSetupHost* SetVxlSetupHost(VxlSetupHost* host) {
  VxlSetupHost* old = g_host;
  g_host = host ? host : &g_defaultHost;
  return old;
}

VxlSetupHost& SetupHost() { return *g_host; }

// Built on the first call and shared by every function here; a reference obtained earlier sees
// later changes.
VxlSettings& VxlSettingsModel() {
  static VxlSettings settings;
  return settings;
}

// Model and Version are not touched, so the caller sets them separately.
void ResetSettingsModel() {
  VxlSettings& s = VxlSettingsModel();
  for (int i = 0; i < kVxlParamCount; ++i) {
    const ParamDescriptor& p = VxlParam(i);
    if (p.Kind == kVxlList) {
      s.Values[i] = 0;
    } else {
      // Starts at the permitted value nearest to zero: limits 5 to 100 give 5, -20 to -3 give -3,
      // and -10 to 10 give 0.
      double start = p.Minimum > 0 ? p.Minimum : (p.Maximum < 0 ? p.Maximum : 0.0);
      s.Values[i] = VxlStoredValue(p, start);
    }
  }
  for (auto& r : s.Ranges) r[0] = r[1] = 0;
  // -1 means no usable mode; SendDeviceSettings refuses to send in that state.
  s.Mode = -1;
  s.ClipChoices = kVxlClipChoices;
}

// Keeps two forms of the mode in step: the mode number in Mode and its position in the model's
// list under "MMode". A mode the model lacks sets Mode to -1 and leaves the list position as it
// was.
void SetSettingsMode(int mode) {
  VxlSettings& s = VxlSettingsModel();
  int position = VxlModePosition(s.Model, mode);
  int index = VxlParamIndex("MMode", s.Model);
  if (position < 0) {
    s.Mode = -1;
    return;
  }
  s.Mode = mode;
  if (index >= 0) s.Values[index] = position;
}

// The way in from a list selection. A position outside the model's list changes nothing.
void SetSettingsModeByPosition(int position) {
  VxlSettings& s = VxlSettingsModel();
  int count = 0;
  const int* modes = VxlModelModes(s.Model, &count);
  if (position >= 0 && position < count) SetSettingsMode(modes[position]);
}

// The mode list depends on the model and the clamp factor list on the current mode, so neither
// count can come from the table. For other lists CountOrDecimals is the number of names; for
// numeric parameters the same field holds decimals.
int VxlChoiceCount(int param) {
  const VxlSettings& s = VxlSettingsModel();
  const ParamDescriptor& p = VxlParam(param);
  if (p.ListSource) {
    int count = 0;
    VxlModelModes(s.Model, &count);
    return count;
  }
  if (strcmp(p.Key, "ClipF") == 0) return s.ClipChoices;
  return p.CountOrDecimals;
}

// The result depends on ClipChoices, so that must be brought up to date before ranges are looked
// up for a new mode.
VxlModeRanges CurrentModeRanges(int mode) {
  const VxlSettings& s = VxlSettingsModel();
  return VxlModeRangeTable(mode, s.Model, s.ClipChoices == kVxlClipChoicesOption);
}

// The model must have both parameters, and the sensor now selected must itself call for a lead
// resistance. The index is checked because the sensor list differs with the model.
bool LeadResistanceOffered() {
  const VxlSettings& s = VxlSettingsModel();
  int index = VxlParamIndex("Sensor", s.Model);
  if (index < 0 || VxlParamIndex("Lead R", s.Model) < 0) return false;
  int count = 0;
  const VxlSensor* sensors = VxlSensors(s.Model, &count);
  int sensor = s.Values[index];
  return sensor >= 0 && sensor < count && sensors[sensor].LeadResistance;
}

// SendTableParams leaves the cable capacitance out when this holds: model 1 with versions 1 to
// 100, but not version 0 or 101.
bool CableCLocked() {
  const VxlSettings& s = VxlSettingsModel();
  return s.Model == 1 && s.Version >= 1 && s.Version <= 100;
}

// ---------------------------------------------------------------------------
// Numbers

int32_t VxlLimit(const ParamDescriptor& p, bool maximum) {
  // Uses the scaling and rounding of VxlStoredValue, so that FormatSetValue can compare a stored
  // value with a limit exactly.
  return static_cast<int32_t>(std::lround((maximum ? p.Maximum : p.Minimum) * VxlParamScale(p)));
}

int32_t VxlStoredValue(const ParamDescriptor& p, double value) {
  // Limited before scaling, which also keeps huge input from overflowing the 32-bit result.
  if (value < p.Minimum) value = p.Minimum;
  if (value > p.Maximum) value = p.Maximum;
  // Rounded, not cut: a meter's 1.001 is 1000.9999... after scaling.
  int32_t stored = static_cast<int32_t>(std::lround(value * VxlParamScale(p)));
  // Steps go downwards on both sides of zero: with a step of 5, 17 becomes 15 and -7 becomes -10.
  // The correction of rest is needed because % gives a negative remainder for negative numbers.
  if (p.Step > 1) {
    int32_t rest = stored % p.Step;
    if (rest < 0) rest += p.Step;
    stored -= rest;
  }
  return stored;
}

// The counterpart of FormatSetValue. The names of the limits are compared first, since they may be
// words that do not parse as numbers. On failure out keeps its old content.
bool VxlValueOfReply(const ParamDescriptor& p, const char* reply, int32_t* out) {
  char text[64];
  CopyBounded(text, reply ? reply : "", sizeof text);
  TrimBlanks(text);
  for (int end = 0; end < 2; ++end) {
    const char* limitText = p.Names ? p.Names[end] : nullptr;
    if (limitText && strcmp(text, limitText) == 0) {
      *out = VxlLimit(p, end == 1);
      return true;
    }
  }
  double value = 0;
  if (p.Kind == kVxlDuration) {
    if (!ParseDuration(text, &value)) return false;
  } else {
    if (!ReadNumberToken(text, &value)) return false;
    // ReadNumberToken accepts a numeric prefix, so the number is scanned once more to find its
    // end; "12V" is refused here.
    char* end = nullptr;
    strtod(text, &end);
    while (end && *end && IsBlank(*end)) ++end;
    if (end && *end) return false;
    // Undoes the division made when sending: with code 9997 a reply of "250" becomes 0.25.
    value *= Pow10(ExponentOf(p));
    // Without this check an overflow would be limited to the maximum and pass as a genuine reply.
    if (!std::isfinite(value)) return false;
  }
  *out = VxlStoredValue(p, value);
  return true;
}

// Writes a fraction below 1 with a power of ten and no trailing zeros. For 12.5 with two decimals
// e is 2 and four digits are taken, 1250, which gives "0.125E+2". Zero and non-finite values share
// one fixed text.
void VxlMantissaText(double value, int decimals, char* out, int size) {
  if (size <= 0) return;
  if (!std::isfinite(value) || value == 0) {
    snprintf(out, size, "0.0E+0");
    return;
  }
  const bool negative = value < 0;
  double magnitude = std::fabs(value);
  // 0.1 <= magnitude / 10^e < 1
  int e = static_cast<int>(std::floor(std::log10(magnitude))) + 1;
  // The wanted decimals plus the digits before the point, at least 3: 1234.567 with two decimals
  // has e = 4, so six digits give "0.123457E+4". The cap of 15 stays within the precision of a
  // double.
  int digits = decimals + e > 3 ? decimals + e : 3;
  if (digits > 15) digits = 15;
  long long scaled = std::llround(magnitude / Pow10(e) * Pow10(digits));
  // Rounding can carry into a new digit: 9.9996 with two decimals gives 1000 in three digits. The
  // exponent then rises to 2 and the number is scaled again, ending as "0.1E+2".
  if (scaled >= static_cast<long long>(Pow10(digits))) {
    ++e;
    digits = decimals + e > 3 ? decimals + e : 3;
    if (digits > 15) digits = 15;
    scaled = std::llround(magnitude / Pow10(e) * Pow10(digits));
  } else if (scaled < static_cast<long long>(Pow10(digits - 1))) {
    // log10 landed just below a power of ten.
    --e;
    digits = decimals + e > 3 ? decimals + e : 3;
    scaled = std::llround(magnitude / Pow10(e) * Pow10(digits));
  }
  char mantissa[32];
  // Padded to the full width, since a lost leading zero would shift the value tenfold: 99 in three
  // places must read 099.
  snprintf(mantissa, sizeof mantissa, "%0*lld", digits, scaled);
  int n = static_cast<int>(strlen(mantissa));
  while (n > 1 && mantissa[n - 1] == '0') mantissa[--n] = 0;
  snprintf(out, size, "%s0.%sE%c%d", negative ? "-" : "", mantissa, e < 0 ? '-' : '+', e < 0 ? -e : e);
}

// A value equal to a named limit is sent as that name, before the numeric forms are tried.
// VxlValueOfReply recognises the same names.
void FormatSetValue(const ParamDescriptor& p, int32_t value, char* out, int size) {
  if (size <= 0) return;
  for (int end = 0; end < 2; ++end) {
    const char* limitText = p.Names ? p.Names[end] : nullptr;
    if (limitText && value == VxlLimit(p, end == 1)) {
      CopyBounded(out, limitText, size);
      return;
    }
  }
  const double number = value / VxlParamScale(p);
  if (p.Kind == kVxlDuration) {
    // Hours are not wrapped at a day: 3725 becomes "01:02:05" and 90000 becomes "25:00:00".
    long long seconds = std::llround(number);
    if (seconds < 0) seconds = 0;
    snprintf(out, size, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  } else if (IsIntegerCode(p)) {
    // Divides by the power of ten and rounds: 0.25 with code 9997 is sent as "250".
    snprintf(out, size, "%lld", std::llround(number / Pow10(ExponentOf(p))));
  } else {
    double scaled = p.ExponentCode != 0 ? number / Pow10(p.ExponentCode) : number;
    VxlMantissaText(scaled, p.CountOrDecimals, out, size);
  }
}

// Takes a point or a comma as the decimal sign. Decimals beyond the given count are dropped, not
// rounded, so "1.239" with 2 gives 1.23; a negative count means no limit. Text after a blank is
// ignored, but "12V" is refused. value is written only on success.
int ParseNumber(const char* text, int decimals, double* value) {
  if (!text) return 0;
  const char* p = text;
  while (*p && IsBlank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  double number = 0;
  int digits = 0;
  while (isdigit(static_cast<unsigned char>(*p))) number = number * 10 + (*p++ - '0'), ++digits;
  if (*p == '.' || *p == ',') {
    ++p;
    double unit = 0.1;
    int fraction = 0;
    while (isdigit(static_cast<unsigned char>(*p))) {
      if (decimals < 0 || fraction < decimals) number += (*p - '0') * unit;
      unit /= 10, ++fraction, ++digits, ++p;
    }
  }
  // Digits on both sides of the point are counted, so ".5" and "5." pass while "." alone does not.
  if (digits == 0) return 0;
  if (*p == 'e' || *p == 'E') {
    ++p;
    bool negativeExponent = false;
    if (*p == '+' || *p == '-') negativeExponent = *p++ == '-';
    if (!isdigit(static_cast<unsigned char>(*p))) return 0;
    int exponent = 0;
    while (isdigit(static_cast<unsigned char>(*p))) {
      // Stops growing once it reaches five digits, which avoids integer overflow; a power that
      // large becomes infinite and is refused by the finite check below.
      if (exponent < 10000) exponent = exponent * 10 + (*p - '0');
      ++p;
    }
    number *= Pow10(negativeExponent ? -exponent : exponent);
  }
  if (*p && !IsBlank(*p)) return 0;
  if (!std::isfinite(number)) return 0;
  *value = negative ? -number : number;
  return 1;
}

namespace {

// Three whole numbers separated by ':' (or the given separators), nothing
// else but blanks around them.
bool ThreeNumbers(const char* text, const char* separators, long parts[3]) {
  const char* p = text;
  for (int i = 0; i < 3; ++i) {
    while (*p && IsBlank(*p)) ++p;
    // Requiring a digit here keeps out the signs that strtol would accept.
    if (!isdigit(static_cast<unsigned char>(*p))) return false;
    char* end = nullptr;
    parts[i] = strtol(p, &end, 10);
    // Also catches the saturated result of strtol on overlong digits and keeps the callers' casts
    // to int within range.
    if (parts[i] < 0 || parts[i] > 100000000) return false;
    p = end;
    while (*p && IsBlank(*p)) ++p;
    if (i < 2) {
      // The end of the text needs its own test, because strchr also finds the terminating zero.
      if (!*p || !strchr(separators, *p)) return false;
      ++p;
    }
  }
  return *p == 0;
}

}  // namespace

int ParseTime(const char* text, int* hours, int* minutes, int* seconds) {
  long t[3];
  if (!text || !ThreeNumbers(text, ":", t) || t[0] > 23 || t[1] > 59 || t[2] > 59) return 0;
  *hours = static_cast<int>(t[0]), *minutes = static_cast<int>(t[1]), *seconds = static_cast<int>(t[2]);
  return 1;
}

// Hours may go well past a day, up to 100000: "100:00:30" gives 360030 seconds.
int ParseDuration(const char* text, double* seconds) {
  long t[3];
  if (!text || !ThreeNumbers(text, ":", t) || t[1] > 59 || t[2] > 59 || t[0] > 100000) return 0;
  *seconds = t[0] * 3600.0 + t[1] * 60.0 + t[2];
  return 1;
}

// The year comes first, and points and slashes may be mixed.
int ParseDate(const char* text, int* year, int* month, int* day) {
  long d[3];
  if (!text || !ThreeNumbers(text, "./", d)) return 0;
  long y = d[0];
  // Two-digit years cover 1990 to 2089: 89 becomes 2089 and 90 becomes 1990.
  if (y < 90)
    y += 2000;
  else if (y < 100)
    y += 1900;
  if (y < 1990 || y > 2089 || d[1] < 1 || d[1] > 12 || d[2] < 1 || d[2] > 31) return 0;
  *year = static_cast<int>(y), *month = static_cast<int>(d[1]), *day = static_cast<int>(d[2]);
  return 1;
}

// A name with '*' matches any reply that begins with the part before it, so "50*" accepts "50HZ";
// other names must match exactly, including case. The first match wins, so a shorter prefix placed
// earlier hides a later name. Null names are passed over but keep their index.
int VxlMatchChoice(const char* reply, const char* const* names, int count) {
  if (!reply || !names) return -1;
  char text[128];
  CopyBounded(text, reply, sizeof text);
  TrimBlanks(text);
  for (int i = 0; i < count; ++i) {
    const char* name = names[i];
    if (!name) continue;
    const char* star = strchr(name, '*');
    if (star ? strncmp(text, name, star - name) == 0 : strcmp(text, name) == 0) return i;
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Reading

int ReadSetReply(int* mode, int* sensor, double* first, double* second) {
  // Sensor and ranges are evaluated only when all four pointers are given; otherwise the call ends
  // once the mode is known. Either way it refreshes ClipChoices in the shared model.
  const bool all = mode && sensor && first && second;
  if (mode) *mode = -1;
  if (sensor) *sensor = -1;
  if (first) *first = -1.0;
  if (second) *second = -1.0;
  VxlSettings& s = VxlSettingsModel();
  char reply[1000];
  if (VXL_Question("SET?", reply, sizeof reply) != 0) return 0;
  for (char* c = reply; *c; ++c) *c = static_cast<char>(toupper(static_cast<unsigned char>(*c)));
  char copy[1000];
  // Tokens writes into its text, so a copy is cut and the reply stays whole for the trace.
  CopyBounded(copy, reply, sizeof copy);
  char* tokens[16];
  int n = Tokens(copy, tokens, 16);
  int found = n > 0 ? VxlModeOfReply(tokens[0], s.Model) : -1;
  // A mode that is recognised but not in this model's list is refused as well.
  if (found < 0 || VxlModePosition(s.Model, found) < 0) {
    VxlTrace("------ mode can't be used for current device model\r\n");
    return 0;
  }
  VxlTrace("------ s=<%s> inClipPhase=%d\r\n", reply, s.ClipChoices == kVxlClipChoicesOption ? 1 : 0);
  s.ClipChoices = VxlLink().Model11Option && s.Model == 11 && VxlIsOptionClampMode(found) ? kVxlClipChoicesOption
                                                                                            : kVxlClipChoices;
  if (mode) *mode = found;
  if (!all) return 1;
  // The temperature mode is followed by a sensor instead of ranges. An unknown sensor leaves -1
  // and still counts as success.
  if (found == kVxlModeTemperature) {
    int count = 0;
    const VxlSensor* sensors = VxlSensors(s.Model, &count);
    for (int i = 0; n > 1 && i < count; ++i)
      if (strcmp(tokens[1], sensors[i].Reply) == 0) {
        *sensor = i;
        break;
      }
    return 1;
  }
  VxlModeRanges ranges = VxlModeRangeTable(found, s.Model);
  // The range values follow the mode in the order of the mode command: the
  // first range where the mode has one, then a second one that the command
  // carries behind its separator.
  int next = 1;
  // The first value is skipped only when the mode carries just a second range in its command; the
  // second range is then read from token 1. A token that is no number leaves -1, which
  // VxlRangeIndexOf turns into index 0.
  if (ranges.First.Count > 0 || ranges.Second.Count == 0 || ranges.SecondQuestion) {
    if (!(n > next && ReadNumberToken(tokens[next], first))) *first = -1.0;
    ++next;
  }
  if (ranges.Second.Count > 0 && !ranges.SecondQuestion) {
    if (!(n > next && ReadNumberToken(tokens[next], second))) *second = -1.0;
  }
  // This second range is not part of the SET? reply and needs a question of its own; if that
  // fails, the whole reading fails.
  if (ranges.SecondQuestion) {
    char answer[200];
    if (VXL_Question(ranges.SecondQuestion, answer, sizeof answer) != 0) return 0;
    char* second_tokens[4];
    int m = Tokens(answer, second_tokens, 4);
    if (!(m > 0 && ReadNumberToken(second_tokens[0], second))) *second = -1.0;
  }
  return 1;
}

int VxlRangeIndexOf(const VxlRangeList& list, double value) {
  if (list.Count <= 0 || value <= 0) return 0;
  // Picks the first fixed range that holds the value, so the list must rise. With automatic, 0.3,
  // 3 and 30, a value of 1 gives index 2 and 300 gives the last, 3. The tiny tolerance absorbs
  // rounding in the parsed reply.
  int start = VxlRangeHasAuto(list) ? 1 : 0;
  for (int i = start; i < list.Count; ++i)
    if (list.Values[i] > 0 && list.Values[i] >= value - 1e-15) return i;
  return list.Count - 1;
}

int ReadDeviceSettings(int device) {
  VxlSettings& s = VxlSettingsModel();
  ResetSettingsModel();
  VxlLinkState& link = VxlLink();
  if (device >= 0 && device < link.DeviceCount) {
    s.Model = link.Devices[device].Model;
    s.Version = link.Devices[device].Version;
  }
  // No meter is asked here: the defaults stand, with the first mode of the model.
  if (device < 0 || link.PortCode < 0) {
    SetSettingsModeByPosition(0);
    return 1;
  }
  if (OpenPortSel(-device) < 0) return 0;
  int mode = -1;
  // Asked before the parameters because the mode decides ClipChoices, which limits the clamp
  // factor names compared below.
  if (!ReadSetReply(&mode, nullptr, nullptr, nullptr)) return 0;
  for (int group = 0; group < kVxlGroupCount; ++group)
    for (int i = 0; i < kVxlParamCount; ++i) {
      const ParamDescriptor& p = VxlParam(i);
      if (p.Group != group || !VxlParamExists(i, s.Model) || !p.Question) continue;
      char reply[200];
      if (VXL_Question(p.Question, reply, sizeof reply) != 0) return 0;
      if (p.Kind != kVxlList) {
        if (!VxlValueOfReply(p, reply, &s.Values[i])) return 0;
        continue;
      }
      int choice = VxlMatchChoice(reply, p.Names, VxlChoiceCount(i));
      if (choice < 0 && strcmp(p.Key, "ClipF") == 0) {
        // A clamp factor of the option's range while the mode offers five.
        choice = VxlMatchChoice(reply, p.Names, kVxlClipChoicesOption);
        // Limits the index to the last factor offered, so with five choices index 7 becomes 4.
        if (choice > kVxlClipChoices - 1) choice = kVxlClipChoices - 1;
      }
      if (choice < 0) return 0;
      s.Values[i] = choice;
    }
  int sensor = -1;
  double first = -1, second = -1;
  // The second question brings the sensor and the range values, which the first one left out.
  if (!ReadSetReply(&mode, &sensor, &first, &second)) return 0;
  SetSettingsMode(mode);
  if (sensor >= 0) {
    int index = VxlParamIndex("Sensor", s.Model);
    if (index >= 0) s.Values[index] = sensor;
  } else if (mode != kVxlModeTemperature) {
    VxlModeRanges ranges = CurrentModeRanges(mode);
    s.Ranges[mode][0] = VxlRangeIndexOf(ranges.First, first);
    s.Ranges[mode][1] = VxlRangeIndexOf(ranges.Second, second);
    // Coupled ranges are either both automatic or both fixed, so one automatic range makes both
    // automatic.
    if (ranges.Coupled && (s.Ranges[mode][0] == 0 || s.Ranges[mode][1] == 0))
      s.Ranges[mode][0] = s.Ranges[mode][1] = 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Sending

int SendTableParams(int group, int phase) {
  // Sends the entries of one group and phase in table order and stops at the first failure, so
  // earlier entries may already be in the meter.
  const VxlSettings& s = VxlSettingsModel();
  for (int i = 0; i < kVxlParamCount; ++i) {
    const ParamDescriptor& p = VxlParam(i);
    if (p.Group != group || p.SendPhase != phase || !VxlParamExists(i, s.Model) || !p.Command) continue;
    if (strcmp(p.Key, "CableC") == 0 && CableCLocked()) {
      VxlTrace(">>>SendTableParams: CAPM not send\r\n");
      continue;
    }
    char text[200];
    if (p.Kind == kVxlList) {
      int choice = s.Values[i];
      // The index is checked before it reaches the name array, and a choice without a name is
      // refused.
      if (choice < 0 || choice >= VxlChoiceCount(i) || !p.Names[choice]) return 0;
      // The meters expect the clamp factor OFF followed by two blanks.
      snprintf(text, sizeof text, "%s%s%s", p.Command, p.Names[choice],
               strcmp(p.Key, "ClipF") == 0 && choice == 0 ? "  " : "");
    } else {
      char value[64];
      FormatSetValue(p, s.Values[i], value, sizeof value);
      snprintf(text, sizeof text, "%s%s", p.Command, value);
    }
    if (!SendSetting(text)) return 0;
  }
  return 1;
}

namespace {

// ":AUTO" or ":RANG <value>" of a range parameter; the value alone (or
// "AUTO") for a separate setting.
void RangeText(const VxlRangeList& list, int index, bool separate, char* out, int size) {
  if (index < 0 || index >= list.Count) index = 0;
  double value = list.Values[index];
  char number[40];
  // A negative table entry marks the automatic range. A fixed range of 3 gives ":RANG 0.3E+1", or
  // only the number for a separate setting.
  if (value < 0) {
    snprintf(out, size, separate ? "AUTO" : ":AUTO");
    return;
  }
  VxlMantissaText(value, 2, number, sizeof number);
  snprintf(out, size, separate ? "%s" : ":RANG %s", number);
}

}  // namespace

// Fills command with the mode and the ranges that belong in it, and separate with a second range
// that has a command of its own. Both start empty, so the caller can test the first character to
// see whether there is anything to send. mode indexes Ranges directly and must be valid.
void BuildModeCommand(int mode, char* command, int size, char* separate, int separateSize) {
  const VxlSettings& s = VxlSettingsModel();
  command[0] = 0;
  if (separate && separateSize > 0) separate[0] = 0;
  VxlModeRanges e = CurrentModeRanges(mode);
  if (!e.Token) return;
  if (mode == kVxlModeTemperature) {
    int count = 0;
    const VxlSensor* sensors = VxlSensors(s.Model, &count);
    int index = VxlParamIndex("Sensor", s.Model);
    int sensor = index >= 0 ? s.Values[index] : 0;
    // Falls back to the first sensor when the stored index does not fit this model.
    if (sensor < 0 || sensor >= count) sensor = 0;
    snprintf(command, size, "SENS:TEMP:%s", sensors[sensor].Sent);
    return;
  }
  snprintf(command, size, "SENS:%s", e.Token);
  char part[80];
  if (e.First.Count > 0) {
    RangeText(e.First, s.Ranges[mode][0], false, part, sizeof part);
    AppendBounded(command, part, size);
  }
  if (e.Second.Count > 0) {
    if (e.SecondCommand) {
      RangeText(e.Second, s.Ranges[mode][1], true, part, sizeof part);
      if (separate) snprintf(separate, separateSize, "%s%s", e.SecondCommand, part);
    } else {
      RangeText(e.Second, s.Ranges[mode][1], false, part, sizeof part);
      AppendBounded(command, e.Separator ? e.Separator : "", size);
      AppendBounded(command, part, size);
    }
  }
}

// Asks for the position again after each confirmed box, until it lies in the span for the mode.
// Models without a switch pass at once; a mode without a position fails, as does a refused
// question or any answer other than OK.
int CheckSwitchPosition(int mode) {
  const VxlSettings& s = VxlSettingsModel();
  if (!VxlModelHasSwitch(s.Model)) return 1;
  VxlSwitchSpan span = VxlSwitchPositionTable(s.Model, mode);
  if (span.First < 0) return 0;
  for (;;) {
    char reply[64];
    int position = -1;
    if (VXL_Question("POS?", reply, sizeof reply) != 0) return 0;
    // A reply without a number counts as a wrong position and leads to the box.
    if (sscanf(reply, "%d", &position) == 1 && position >= span.First && position <= span.Last) return 1;
    char first[64], last[64], word[64], names[256], text[600], title[128];
    SetupHost().Text(VxlSwitchPositionText(s.Model, span.First), first, sizeof first);
    if (span.Last > span.First) {
      SetupHost().Text(VxlSwitchPositionText(s.Model, span.Last), last, sizeof last);
      SetupHost().Text(kTextPositionSpan, word, sizeof word);
      snprintf(names, sizeof names, "%s  %s  %s", first, word, last);
    } else {
      CopyBounded(names, first, sizeof names);
    }
    VxlTextWith(kMsgSwitchPosition, names, text, sizeof text);
    SetupHost().Text(kTitleMeter, title, sizeof title);
    if (SetupHost().Box(text, title, kMbOkCancel | kMbIconError) != kIdOk) return 0;
  }
}

int SendDeviceSettings(int a) {
  VxlSettings& s = VxlSettingsModel();
  // The simulated meters of the demonstration take whatever they get.
  if (VxlLink().PortCode < 0) return 1;
  int model = OpenPortSel(a);
  int result = 1;
  if (model < 0) {
    // Goes on to the error display at the end, whereas the returns below leave without a message.
    result = 0;
  } else if (model == 8 || model == 9 || model != s.Model) {
    // Settings of one model mean nothing to a meter of another.
    return 0;
  }
  const int mode = s.Mode;
  if (result && mode < 0) result = 0;
  // Models 10 to 13 are not asked for a switch position. For the others the check precedes the
  // first setting, so a cancel leaves the meter unchanged.
  if (result && !(model >= 10 && model <= 13) && !CheckSwitchPosition(mode)) return 0;
  for (int group = 0; result && group < kVxlGroupCount; ++group) result = SendTableParams(group, 1);
  if (result) {
    VxlWait(1000);
    char command[200], separate[120];
    BuildModeCommand(mode, command, sizeof command, separate, sizeof separate);
    VxlModeRanges e = CurrentModeRanges(mode);
    // SecondBefore decides whether the separate range goes ahead of the mode command or after it.
    // If it fails here, the mode command is not sent.
    if (separate[0] && e.SecondBefore) result = SendSetting(separate);
    if (result && !SendSetting(command)) {
      if (mode == kVxlModeIclipAc) {
        // The current clamp mode is refused by meters without the clamp
        // input; the rest of the settings still apply.
        VxlShowLastError();
      } else {
        result = 0;
      }
    }
    if (result && separate[0] && !e.SecondBefore) result = SendSetting(separate);
  }
  // The second phase follows the mode command and is skipped once anything before it has failed.
  for (int group = 0; result && group < kVxlGroupCount; ++group) result = SendTableParams(group, 2);
  if (!result) VxlShowLastError();
  return result;
}

// Sends the shared settings to each connected meter of the same model as the dialog's device. A
// failure does not stop the loop, so the remaining meters still get theirs, but the result is then
// 0.
int SendSettingsToModel(int dialogDevice) {
  VxlLinkState& link = VxlLink();
  if (dialogDevice < 0 || dialogDevice >= link.DeviceCount) return 0;
  const int model = link.Devices[dialogDevice].Model;
  int result = 1;
  int sent = 0;
  for (int i = 0; i < link.DeviceCount; ++i) {
    if (link.Devices[i].Model != model) continue;
    ++sent;
    if (!SendDeviceSettings(-i)) result = 0;
  }
  return sent > 0 ? result : 0;
}

// ---------------------------------------------------------------------------
// Dialog rules

void ApplyClipChoiceCount() {
  // To be run after a mode change: the longer factor list applies only to model 11 with its option
  // in certain clamp modes. When the list shrinks, a selection beyond its end moves to the last
  // entry.
  VxlSettings& s = VxlSettingsModel();
  s.ClipChoices = VxlLink().Model11Option && s.Model == 11 && VxlIsOptionClampMode(s.Mode) ? kVxlClipChoicesOption
                                                                                             : kVxlClipChoices;
  int clip = VxlParamIndex("ClipF", s.Model);
  if (clip >= 0 && s.Values[clip] >= s.ClipChoices) s.Values[clip] = s.ClipChoices - 1;
}

// Choice 0 is OFF. Model 5 may not use it at all; the models listed next need a factor in clamp
// modes and are forced to OFF in all others. Remaining models keep their choice, apart from the
// limit to ClipChoices at the end.
void ApplyClampFactorRule() {
  VxlSettings& s = VxlSettingsModel();
  int clip = VxlParamIndex("ClipF", s.Model);
  if (clip < 0) return;
  int32_t& value = s.Values[clip];
  switch (s.Model) {
    case 5:
      if (value == 0) value = 1;
      break;
    case 1: case 2: case 4: case 6: case 7: case 11: case 12: case 13:
      if (VxlIsClampMode(s.Mode)) {
        if (value == 0) value = 1;
      } else {
        value = 0;
      }
      break;
    default: break;
  }
  if (value >= s.ClipChoices) value = s.ClipChoices - 1;
}

// Invalid modes, sides or indexes are ignored and leave the model unchanged.
void SetRangeIndex(int mode, int which, int index) {
  VxlSettings& s = VxlSettingsModel();
  if (mode < 0 || mode >= kVxlModeCount || which < 0 || which > 1) return;
  VxlModeRanges e = CurrentModeRanges(mode);
  const VxlRangeList& list = which == 0 ? e.First : e.Second;
  if (index < 0 || index >= list.Count) return;
  s.Ranges[mode][which] = index;
  if (!e.Coupled) return;
  // The two ranges go automatic together and fixed together.
  int& other = s.Ranges[mode][1 - which];
  // Index 0 is automatic. Choosing it resets the other range too; choosing a fixed one moves the
  // other from 0 to 1 but keeps it if it was already fixed.
  if (index == 0)
    other = 0;
  else if (other == 0)
    other = 1;
}

// Brings stored indexes back into lists that may have become shorter: with four entries, index 6
// becomes 3. An empty list gives 0.
void ClampRangeIndexes(int mode) {
  VxlSettings& s = VxlSettingsModel();
  if (mode < 0 || mode >= kVxlModeCount) return;
  VxlModeRanges e = CurrentModeRanges(mode);
  const VxlRangeList* lists[2] = {&e.First, &e.Second};
  for (int k = 0; k < 2; ++k) {
    int count = lists[k]->Count;
    int& index = s.Ranges[mode][k];
    if (index >= count) index = count > 0 ? count - 1 : 0;
    if (index < 0) index = 0;
  }
}
