/*
 * Decides which dialog controls are enabled, and turns typed texts, choices and spin scrolls into
 * checked values in the shared parameter table. A ratio entry goes through ComputeRatio, which
 * only judges it, and then ApplyRatios, which writes it. On the edit pages SelectEditPageRows must
 * come first, because the later lookups by control search only the rows it chose. The chosen page
 * and the running spin are kept in file-wide state, so one dialog at a time is served. Messages
 * and questions go out through the prompt callbacks.
 */
#include "drivers/family_k/setup_rules.h"

#include <cmath>
#include <cstring>

#include "common/driver_text.h"
#include "common/platform.h"

const int kSetupRuleControls[] = {2,    1151, 1152, 1153, 1154, 1155, 1156, 1157, 1158, 1159, 1160, 1161,
                                  1162, 1163, 1164, 1165, 1166, 1167, 1168, 1169, 1170, 1171, 1172, 1173,
                                  1174, 1175, 1176, 1001, 1002, 1003, 1004, 1301, 1302, 1303, 1304, 1305,
                                  1306, 0};

namespace {

enum : int {
  kTextEmptyEntry = 27955,
  kTextNotPositive = 27956,
  kTextSecondaryTooHigh = 27957,  // + 1 for the current pair
  kTextRatioTooHigh = 27959,
  kAskRounded = 27960,
  kRatioTitle = 27953,  // + 1 for the current pair
  kTextOutOfLimits = 27610,
  kTitleSetup = 27611,
  kSpinPauseMs = 200,
};

void Warn(int text, int title) {
  if (Prompts().warn) Prompts().warn(text, title);
}

// Without a question callback the answer counts as no, so nothing is accepted that the user was
// not asked about.
bool Ask(int text, int title) { return Prompts().askYesNo && Prompts().askYesNo(text, title) == 1; }

// A null text counts as blank, just like an empty one.
bool Blank(const char* text) {
  for (; text && *text; ++text)
    if (!IsBlankChar(static_cast<unsigned char>(*text))) return false;
  return true;
}

struct PageState {
  bool relay = false;
};
PageState g_page;

// A spin in progress: raw is the running count, kept apart from the row until the end of the
// scroll, and multiplier is the current step size, a power of ten.
struct SpinState {
  int spin = 0;
  int32_t raw = 0;
  long multiplier = 1;
  bool stepped = false;
  double shown = 0;
  // Tick of the last step; the unsigned difference taken from it stays right when the tick count
  // wraps around.
  uint32_t lastStep = 0;
  bool anyStep = false;
};
SpinState g_spin;

// Both pages are ranges of the same parameter table, so the rows found are the live entries and
// not copies.
DataPoint* PageRows(int* count) {
  *count = g_page.relay ? kRelayCount : kParameterCount;
  return ParameterTable() + (g_page.relay ? kParRstat : 0);
}

// The value of a raw step count as the row shows it.
double ShownValue(const DataPoint& row, int32_t raw, int* decimals) {
  double divisor;
  ScaleForFormat(row.format, decimals, &divisor);
  double value = raw / divisor;
  // Register 42 is shown multiplied by the raw value of UR2; below 1 there is no usable factor and
  // the value stays as scaled.
  if (row.reg == 42 && ParameterTable()[kParUr2].raw >= 1) value *= ParameterTable()[kParUr2].raw;
  return value;
}

}  // namespace

bool SetupControlEnabled(int control, const SetupState& s) {
  const bool free = !s.busy;
  const bool device = s.device >= 0;
  const bool ownPort = s.portOpenedHere || s.demo || !s.hasLink;
  switch (control) {
    case 2: case 1156: case 1160: case 1163: case 1173: return free;
    case 1151: case 1153: case 1161: return free && s.source >= 2;
    case 1152: case 1155: case 1157: case 1162: case 1172: case 1174: return free && s.source != 0;
    case 1154: case 1158: case 1159: case 1164: case 1165: case 1166: case 1168: case 1169: case 1170:
    case 1176: case 1004:
      return free && device;
    case 1167: return free && device && ownPort;
    case 1171: return free && (s.source != 0 || device);
    case 1175: return free && s.addressEditor;
    case 1001: return free && s.found > 0;
    case 1002: case 1003: return free && ownPort;
    // Apart from 1301 to 1306, a control without a rule stays enabled.
    default:
      if (control >= 1301 && control <= 1306) return free && device;
      return true;
  }
}

RatioResult ComputeRatio(const RatioPair& pair) {
  RatioResult r;
  const int title = kRatioTitle + pair.offset;
  const bool noPrimary = Blank(pair.primary), noSecondary = Blank(pair.secondary);
  // Two blank entries are a valid "no change": ok is set while range stays -1, which makes
  // ApplyRatios skip the pair.
  if (noPrimary && noSecondary) {
    r.ok = true;
    return r;
  }
  if (noPrimary || noSecondary) {
    Warn(kTextEmptyEntry, title);
    return r;
  }
  double primary = 0, secondary = 0;
  // Written as !(x > 0) so that a NaN is refused along with zero and negative numbers.
  if (!ParseNumber(pair.primary, &primary, 5) || !ParseNumber(pair.secondary, &secondary, 5) || !(primary > 0) ||
      !(secondary > 0)) {
    Warn(kTextNotPositive, title);
    return r;
  }
  if (secondary > pair.limit) {
    Warn(kTextSecondaryTooHigh + pair.offset, title);
    return r;
  }
  // Stored as a double before the cut: x87 registers would keep 200 / 0.01
  // as a hair below 20000.
  volatile double quotient = primary / secondary / pair.unit;
  const double ratio = quotient;
  // Checked before the cut to int32_t, and negated so that a NaN is refused too.
  if (!(ratio <= pair.largest)) {
    Warn(kTextRatioTooHigh, title);
    return r;
  }
  int32_t whole = static_cast<int32_t>(ratio);
  // A ratio below 1 would be cut to 0. With unit 1, 50 / 100 gives 0.5, which becomes 1; since 1
  // differs from 0.5, the user is still asked.
  if (whole == 0) whole = 1;
  // The result is filled in before the question, so a "no" leaves range at 0 or 1 with ok false.
  // ApplyRatios looks at range alone, so its caller has to check ok first.
  r.ratio = whole;
  r.range = secondary > pair.threshold ? 1 : 0;
  r.primary = primary;
  // A ratio with a fraction is stored as a whole number only when the user
  // agrees.
  r.ok = whole == ratio || Ask(kAskRounded, title);
  return r;
}

// Voltage goes first because it is the only part that can be refused here; the current rows are
// still untouched when it returns 0.
int ApplyRatios(const RatioResult& voltage, const RatioResult& current) {
  DataPoint* par = ParameterTable();
  if (voltage.range >= 0) {
    const int rows[4] = {kParUr, kParUg, kParUr2, kParUn};
    DataPoint kept[4];
    for (int i = 0; i < 4; ++i) kept[i] = par[rows[i]];
    // Undoes a partly applied voltage pair. The decimals are computed again because they may
    // already follow the refused ratio.
    auto restore = [&]() {
      for (int i = 0; i < 4; ++i) par[rows[i]] = kept[i];
      ComputeVoltDecimals();
      Warn(kTextOutOfLimits, kTitleSetup);
      return 0;
    };
    // A ratio counted in hundredths becomes the real one: 20000 is entered as 200.
    par[kParUr].value = voltage.ratio * 0.01;
    par[kParUg].value = voltage.range;
    if (!UnscaleDataPoint(&par[kParUr], true) || !UnscaleDataPoint(&par[kParUg], true)) return restore();
    UnscaleDataPoint(&par[kParUr], false);
    UnscaleDataPoint(&par[kParUg], false);
    ComputeVoltDecimals();
    par[kParUn].value = voltage.primary;
    if (!UnscaleDataPoint(&par[kParUn], true)) return restore();
    UnscaleDataPoint(&par[kParUn], false);
  }
  if (current.range >= 0) {
    par[kParIr].value = current.ratio;
    par[kParIg].value = current.range;
    UnscaleDataPoint(&par[kParIr], false);
    UnscaleDataPoint(&par[kParIg], false);
    ComputeCurrentDecimals();
  }
  return 1;
}

int ParseBusAddress(const char* text, int* address) {
  double value = 0;
  // The upper bound is tested before the cut, so 254.9 passes and gives 254, while 1.9 is refused.
  // The output is written only on success.
  if (!text || Blank(text) || !ParseNumber(text, &value, 0) || value < 2 || value >= 255) return 0;
  *address = static_cast<int>(value);
  return 1;
}

int ParseRawRegister(const char* text, int* reg) {
  double value = 0;
  // Unlike a bus address, a register with a fraction is refused: 12.5 is not cut to 12.
  if (!text || !ParseNumber(text, &value, 0) || value < 1 || value > 1000 || value != std::floor(value)) return 0;
  *reg = static_cast<int>(value);
  return 1;
}

int ParseRawValue(const char* text, int* value) {
  double number = 0;
  // The range takes in a 16-bit word read as signed or as unsigned, so both -1 and 65535 are
  // accepted.
  if (!text || !ParseNumber(text, &number, 0) || number < -32768 || number > 65535 || number != std::floor(number))
    return 0;
  *value = static_cast<int>(number);
  return 1;
}

// A running spin is dropped with the page, as its count belongs to a row of the page being left.
void SelectEditPageRows(bool relay) {
  g_page.relay = relay;
  ForgetSpin();
}

bool EditPageIsRelay() { return g_page.relay; }

DataPoint* PageRowByValueControl(int control) {
  int count;
  DataPoint* rows = PageRows(&count);
  // Control 0 matches nothing, even when a row holds 0 as its control.
  for (int i = 0; i < count; ++i)
    if (rows[i].valueControl == control && control != 0) return &rows[i];
  return nullptr;
}

DataPoint* PageRowBySpinControl(int spin) {
  int count;
  DataPoint* rows = PageRows(&count);
  // Rows of format 8 are passed over, so they cannot be stepped.
  for (int i = 0; i < count; ++i)
    if (rows[i].format != 8 && rows[i].spinControl == spin && spin != 0) return &rows[i];
  return nullptr;
}

int SetPageValueByControl(int control, int integer) {
  DataPoint* row = PageRowByValueControl(control);
  // Only whole parts are compared: choosing 3 while the row holds 3.7 counts as unchanged and
  // returns 0.
  if (!row || static_cast<long>(std::trunc(row->value)) == integer) return 0;
  return SetDataPointValue(row, integer);
}

int SetPageValueText(int control, const char* text) {
  DataPoint* row = PageRowByValueControl(control);
  if (!row) return 0;
  double value = 0;
  if (!text || !ParseNumber(text, &value, -1) || !std::isfinite(value)) {
    Warn(kTextOutOfLimits, kTitleSetup);
    FormatDataPoint(row, false);
    return 0;
  }
  return SetDataPointValue(row, value);
}

int SetRelayModeValue(int index) { return SetDataPointValue(ParameterTable() + kParRplsmd, index); }

int SetMemoryDefValue(int control, int integer) {
  if (control == 0) return 0;
  DataPoint* memory = ParameterTable() + kParMemory;
  for (int i = 0; i < kMemoryRows; ++i) {
    DataPoint& row = memory[i];
    if (row.valueControl != control) continue;
    if (static_cast<long>(std::trunc(row.value)) == integer) return 0;
    return SetDataPointValue(&row, integer);
  }
  for (int i = 0; i < kModeSubFieldRows; ++i) {
    DataPoint& field = ModeSubFields()[i];
    if (field.valueControl != control) continue;
    if (static_cast<long>(std::trunc(field.value)) == integer) return 0;
    const int set = SetDataPointValue(&field, integer);
    // The mode word is put together again after either result, so it follows whatever the
    // sub-field now holds.
    JoinModeWord();
    return set;
  }
  return 0;
}

// The last two bits are inverted: all five boxes checked give 7, phase 1 alone gives 1 + 8 + 16 =
// 25.
int PhaseSelectionOf(const bool checked[5]) {
  return (checked[0] ? 1 : 0) | (checked[1] ? 2 : 0) | (checked[2] ? 4 : 0) | (checked[3] ? 0 : 8) |
         (checked[4] ? 0 : 16);
}

void ReadPhaseSelection(const bool checked[5]) {
  DataPoint& phsel = ParameterTable()[kParPhsel];
  phsel.raw = PhaseSelectionOf(checked);
  FormatDataPoint(&phsel, false);
}

void PhaseBoxesOf(int phsel, bool checked[5]) {
  checked[0] = phsel & 1;
  checked[1] = phsel & 2;
  checked[2] = phsel & 4;
  checked[3] = !(phsel & 8);
  checked[4] = !(phsel & 16);
}

// The time of the last step survives, so the pause between steps also holds when the user moves to
// another spin.
void ForgetSpin() {
  const uint32_t last = g_spin.lastStep;
  const bool any = g_spin.anyStep;
  g_spin = SpinState();
  g_spin.lastStep = last;
  g_spin.anyStep = any;
}

// Steps change only the count in g_spin and the text returned; the row itself is written when code
// 8 arrives.
SpinOutcome SpinStep(int spinControl, int code) {
  SpinOutcome out;
  DataPoint* row = PageRowBySpinControl(spinControl);
  if (!row) return out;
  out.row = row;
  // The first message of another spin discards a count that was not stored and starts from the
  // row's present raw value.
  if (g_spin.spin != spinControl) {
    ForgetSpin();
    g_spin.spin = spinControl;
    g_spin.raw = row->raw;
  }
  if (code == 8) {
    if (g_spin.stepped) {
      SetDataPointValue(row, g_spin.shown);
      // The text comes from the row after the store, so it shows what the row really holds. The
      // last byte stays 0 from the initializer.
      strncpy(out.text, row->valueText, sizeof out.text - 1);
      out.show = true;
    }
    ForgetSpin();
    return out;
  }
  if (code != 0 && code != 1) return out;
  // The steps of a held button come no faster than one per 200 ms.
  while (g_spin.anyStep && PlatformTickCount() - g_spin.lastStep < kSpinPauseMs) {
  }
  const long direction = code == 0 ? 1 : -1;
  long step = direction * g_spin.multiplier;
  if (g_spin.multiplier > 1) {
    // Looks one and a half steps ahead and makes the step ten times smaller near a limit. At 950
    // with step 100 and maximum 1000 the probe is 1100, so the step becomes 10 and the count 960.
    const double probe = std::trunc(g_spin.raw + 1.5 * step);
    if (probe > row->max || probe <= row->min) {
      g_spin.multiplier /= 10;
      step = direction * g_spin.multiplier;
    }
  }
  const long next = static_cast<long>(g_spin.raw) + step;
  // A step past a limit leaves the count as it is, but the text is still shown. Far from the
  // limits the count runs 8, 9, 10, 20, and from 100 on to 200.
  if (next >= row->min && next <= row->max) {
    g_spin.raw = static_cast<int32_t>(next);
    g_spin.stepped = true;
    // On a round number the steps grow tenfold.
    if ((g_spin.raw / step) % 10 == 0 && g_spin.multiplier < 100000000) g_spin.multiplier *= 10;
  }
  int decimals;
  g_spin.shown = ShownValue(*row, g_spin.raw, &decimals);
  FormatValue(out.text, sizeof out.text, g_spin.shown, decimals);
  out.show = true;
  g_spin.lastStep = PlatformTickCount();
  g_spin.anyStep = true;
  return out;
}
