/*
 * Holds the scanner's settings as three tables of entries in one process-wide state and moves
 * values in and out of them. Typed text, list choices, spin steps and raw values each have their
 * own way in, which checks limits before the entry's scaled 32-bit value changes. Storing a value
 * does not update what depends on it: ApplyScanRules does that, setting entry conditions and each
 * channel's range group. PlanScanControls runs those rules first and then says what each control
 * shows, so it belongs after a change. StoreScanChoice relies on the conditions and groups left by
 * the last run of the rules.
 */
#include "drivers/family_i/portable/scan_tables.h"

#include <cmath>
#include <limits>

#include "common/driver_text.h"

namespace family_i {

namespace {

ScanParamEntry List(const char* key, int control, int firstText, int count) {
  return {key, kScanList, static_cast<int16_t>(control), static_cast<int16_t>(firstText),
          static_cast<int16_t>(count), 0, 0, 0, 0};
}
// Limits are in the unit the user sees, while the value is scaled: Lead Resistance with one
// decimal and a maximum of 99.9 holds at most 999.
ScanParamEntry Spin(const char* key, int control, int spin, int decimals, double minimum, double maximum) {
  return {key, kScanSpin, static_cast<int16_t>(control), static_cast<int16_t>(spin), static_cast<int16_t>(decimals),
          0, minimum, maximum, 0};
}
// Time spans and dates pass 0, 0 as limits, which StoreScanValue does not consult for them; it
// checks that they fit 32 bits instead.
ScanParamEntry Edit(const char* key, int control, int decimals, double minimum, double maximum) {
  return {key, kScanEdit, static_cast<int16_t>(control), 0, static_cast<int16_t>(decimals), 0, minimum, maximum, 0};
}

// Controls of the four channels, by channel entry.
const int16_t kChannelControls[4][4] = {
    // mode, auto range, frequency input range, range box
    {1011, 1014, 1013, 1012},
    {1016, 1019, 1018, 1017},
    {1020, 1023, 1022, 1021},
    {1024, 1027, 1026, 1025},
};

// The order must match the entry enums, because the rules address entries by index: seven general
// ones, then seven for each of four channels, 35 in all.
std::vector<ScanParamEntry> BuiltInParams() {
  std::vector<ScanParamEntry> t = {
      List("Rate", 1006, 25001, 16),
      List("Duration", 1001, 25032, 2),
      Spin("Duration Days", 1101, 1401, 0, 0, 9),
      Edit("Duration Time", 1102, kScanSpan, 0, 0),
      List("Hysteresis", 1007, 25017, 15),
      List("Cycle", 1009, 25032, 2),
      List("Device Type", 1008, 25085, 2),
  };
  for (int c = 0; c < 4; ++c) {
    const int16_t* ctl = kChannelControls[c];
    t.push_back(List("", ctl[0], 25038, 12));
    t.push_back(List("", ctl[1], 25032, 2));
    t.push_back(List("", ctl[2], 25050, 4));
    // Four entries share one range box, one per range group. Conditions 1 to 4 tell them apart, so
    // at most one is shown at a time.
    const int lists[4][2] = {{25050, 4}, {25054, 6}, {25060, 4}, {25064, 8}};
    for (int g = 0; g < 4; ++g) {
      ScanParamEntry e = List("", ctl[3], lists[g][0], lists[g][1]);
      e.condition = static_cast<int16_t>(g + 1);
      t.push_back(e);
    }
  }
  return t;
}

// Control numbers repeat between tables (1006 is "Rate" in the parameters and "Time" here), so a
// control is looked up only together with its table.
std::vector<ScanParamEntry> BuiltInTrigger() {
  return {
      List("Mode", 1002, 25072, 5),      List("Pretrigger", 1003, 25032, 2), List("Retrigger", 1004, 25032, 2),
      List("Time", 1006, 25032, 2),      List("Date", 1007, 25032, 2),       Edit("High", 1101, 0, -99999, 99999),
      Edit("Low", 1102, 0, -99999, 99999), Edit("Time V", 1104, kScanSpan, 0, 0), Edit("Date V", 1105, kScanDate, 0, 0),
  };
}

std::vector<ScanParamEntry> BuiltInSensor() {
  return {
      List("Sensor", 1001, 25077, 4),
      List("Reference Mode", 1002, 25081, 2),
      List("Unit", 1003, 25083, 2),
      Spin("Lead Resistance", 1101, 1401, 1, 0, 99.9),
      Spin("External Reference", 1103, 1403, 1, -9999.9, 9999.9),
  };
}

ScannerSetupState& State() {
  static ScannerSetupState state = [] {
    ScannerSetupState s;
    s.tables[kScanParamTable] = BuiltInParams();
    s.tables[kScanTriggerTable] = BuiltInTrigger();
    s.tables[kScanSensorTable] = BuiltInSensor();
    return s;
  }();
  return state;
}

// Overwrites the condition, so it must not be used on the range box entries: they would lose the
// group number that selects them.
void Switch(ScanParamEntry& e, bool on) { e.condition = on ? 0 : -1; }

bool IsNumber(const ScanParamEntry& e) { return e.countOrDecimals >= 0 && e.kind != kScanList; }

double Pow10(int n) {
  double f = 1;
  for (int i = 0; i < n; ++i) f *= 10;
  return f;
}

// The number x x 10^decimals, each product rounded to a double and the
// result truncated toward zero. A value typed with its exact decimals that
// lands a hair below the whole number in binary keeps that number.
int64_t Scaled(double x, int decimals) {
  // With one decimal, 12.37 becomes 123.7 and is stored as 123, and -12.37 as -123. Only a product
  // within about a billionth of a whole number is moved onto it before the cut.
  for (int i = 0; i < decimals; ++i) x *= 10;
  const double nearest = std::nearbyint(x);
  if (std::fabs(x - nearest) < 1e-9 * std::fmax(1.0, std::fabs(x))) x = nearest;
  return static_cast<int64_t>(x);
}

int ChannelOfRangeBox(int control) {
  for (int c = 0; c < 4; ++c)
    if (kScanRangeBoxes[c] == control) return c;
  return -1;
}

// The entry is shown by its control now: its condition is 0, or it names
// the group of its channel's range box.
bool Shown(int table, const ScanParamEntry& e) {
  if (e.condition == 0) return true;
  if (e.condition < 0 || table != kScanParamTable) return false;
  const int c = ChannelOfRangeBox(e.control);
  return c >= 0 && State().rangeGroup[c] == e.condition;
}

// Mode 5, for example, gives group 3, so the channel's range box shows its "Hz Range" entry, and
// both Auto Range and Freq V Range are switched on. Mode 0 gives -1 and switches both off.
void ApplyParamRules(ScannerSetupState& s) {
  auto& t = s.tables[kScanParamTable];
  const bool duration = t[kScanDuration].value == 1;
  Switch(t[kScanDurationDays], duration);
  Switch(t[kScanDurationTime], duration);
  for (int c = 0; c < 4; ++c) {
    const int mode = t[ScanChannelEntry(c, kChMode)].value;
    const int group = ScanRangeGroup(mode);
    s.rangeGroup[c] = static_cast<int16_t>(group);
    Switch(t[ScanChannelEntry(c, kChAutoRange)], group > 0);
    Switch(t[ScanChannelEntry(c, kChFreqVRange)], mode == 5 || mode == 6);
  }
}

// Mode 4 switches off the pretrigger, the retrigger and both levels, but not the time settings.
// The date choice needs the time on, and the date value needs both on; switched-off entries keep
// their values.
void ApplyTriggerRules(ScannerSetupState& s) {
  auto& t = s.tables[kScanTriggerTable];
  const bool armed = t[kTrMode].value != 4;
  for (int e : {kTrPretrigger, kTrRetrigger, kTrHigh, kTrLow}) Switch(t[e], armed);
  const bool time = t[kTrTime].value != 0;
  Switch(t[kTrTimeV], time);
  Switch(t[kTrDate], time);
  Switch(t[kTrDateV], time && t[kTrDate].value != 0);
}

// Sensors 0 and 1 use the lead resistance, the others the reference mode, and the external
// reference only counts when that mode is 1.
void ApplySensorRules(ScannerSetupState& s) {
  AlignScanReference();
  auto& t = s.tables[kScanSensorTable];
  const int sensor = t[kSnSensor].value;
  const bool resistance = sensor == 0 || sensor == 1;
  Switch(t[kSnLeadResistance], resistance);
  Switch(t[kSnReferenceMode], !resistance);
  Switch(t[kSnExternalReference], !resistance && t[kSnReferenceMode].value == 1);
}

ScanControlView View(const ScanParamEntry& e, int entry, bool enabled) {
  ScanControlView v;
  v.control = e.control;
  v.kind = e.kind;
  v.spin = e.kind == kScanSpin ? e.listOrSpin : 0;
  v.entry = entry;
  v.enabled = enabled;
  return v;
}

}  // namespace

const char* const kScanChannelKeys[kChEntries] = {"Mode",     "Auto Range", "Freq V Range", "V Range",
                                                  "Ohm Range", "Hz Range",  "nF Range"};
// Must agree with the last column of kChannelControls: a range entry finds its channel, and
// through it the range group, by this number.
const int16_t kScanRangeBoxes[4] = {1012, 1017, 1021, 1025};

ScannerSetupState& ScannerSetup() { return State(); }

// Replaces the vectors, so references obtained from ScanEntry earlier are no longer valid. The
// texts pointer in the state is kept.
void RestoreScannerTables() {
  ScannerSetupState& s = State();
  s.tables[kScanParamTable] = BuiltInParams();
  s.tables[kScanTriggerTable] = BuiltInTrigger();
  s.tables[kScanSensorTable] = BuiltInSensor();
  for (int16_t& g : s.rangeGroup) g = -1;
  s.heldUnit = 0;
}

// The index is not checked; it must lie from 0 to ScanEntryCount minus 1.
ScanParamEntry& ScanEntry(int table, int index) { return State().tables[table][static_cast<size_t>(index)]; }
int ScanEntryCount(int table) { return static_cast<int>(State().tables[table].size()); }

// Changes values only. Conditions and range groups stay as they were until ApplyScanRules runs for
// each table.
void ResetScannerSetup(int64_t now) {
  ScannerSetupState& s = State();
  for (auto& table : s.tables) {
    for (ScanParamEntry& e : table) {
      if (e.kind == kScanList || !IsNumber(e)) e.value = 0;
      else e.value = static_cast<int32_t>(Scaled(e.minimum > 0 ? e.minimum : 0, e.countOrDecimals));
    }
  }
  s.tables[kScanTriggerTable][kTrMode].value = 4;
  // A time that does not fit 32 bits is refused, and the date then keeps the 0 set in the loop.
  StoreScanValue(s.tables[kScanTriggerTable][kTrDateV], now);
  // Must go back together with "Unit": if degrees F were still held, the next alignment would
  // convert the fresh 0 to -17.7.
  s.heldUnit = 0;
}

// Of the twelve modes in the list, 0, 1, 8 and 10 have no ranges.
int ScanRangeGroup(int mode) {
  switch (mode) {
    case 2:
    case 3:
    case 4:
    case 7: return 1;
    case 9: return 2;
    case 5:
    case 6: return 3;
    case 11: return 4;
    default: return -1;
  }
}

int StoreScanNumber(ScanParamEntry& e, double x) {
  // NaN would pass both limit comparisons, hence the separate test for finite numbers. A refused
  // number leaves the entry unchanged.
  if (!std::isfinite(x) || x < e.minimum || x > e.maximum) return 0;
  e.value = static_cast<int32_t>(Scaled(x, e.countOrDecimals > 0 ? e.countOrDecimals : 0));
  return 1;
}

int StoreScanValue(ScanParamEntry& e, int64_t value) {
  if (e.kind == kScanList) {
    if (value < 0 || value >= e.countOrDecimals) return 0;
  } else if (IsNumber(e)) {
    // The value arrives already scaled, unlike in StoreScanNumber, so the limits are scaled too:
    // Lead Resistance takes 0 to 999.
    if (value < Scaled(e.minimum, e.countOrDecimals) || value > Scaled(e.maximum, e.countOrDecimals)) return 0;
  } else if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    // A date beyond 2038 (or a span of more than 68 years) does not fit the
    // table's 32-bit value.
    return 0;
  }
  e.value = static_cast<int32_t>(value);
  return 1;
}

double ScanNumber(const ScanParamEntry& e) {
  return e.countOrDecimals > 0 ? e.value / Pow10(e.countOrDecimals) : static_cast<double>(e.value);
}

void AlignScanReference() {
  ScannerSetupState& s = State();
  auto& t = s.tables[kScanSensorTable];
  const int unit = t[kSnUnit].value;
  // The rules run this each time the controls are planned; returning when the unit is already held
  // keeps the number from being converted twice.
  if (unit == s.heldUnit || (unit != 0 && unit != 1)) return;
  // The divisor relies on the entry having one decimal. Going to degrees F, 250 is read as 25.0,
  // converted to 77.0 and stored as 770.
  const double x = t[kSnExternalReference].value / 10.0;
  StoreScanNumber(t[kSnExternalReference], unit == 1 ? x * 1.8 + 32 : (x - 32) * 5 / 9);
  s.heldUnit = static_cast<int16_t>(unit);
}

void ApplyScanRules(int table) {
  ScannerSetupState& s = State();
  switch (table) {
    case kScanParamTable: ApplyParamRules(s); break;
    case kScanTriggerTable: ApplyTriggerRules(s); break;
    case kScanSensorTable: ApplySensorRules(s); break;
    default: break;
  }
}

std::vector<ScanControlView> PlanScanControls(int table) {
  ApplyScanRules(table);
  ScannerSetupState& s = State();
  std::vector<ScanControlView> plan;
  if (table == kScanParamTable) {
    for (int c = 0; c < 4; ++c) {
      // Without a group none of the channel's four range entries is shown, so the box would be
      // absent from the plan; this adds it as disabled.
      if (s.rangeGroup[c] > 0) continue;
      ScanControlView v;
      v.control = kScanRangeBoxes[c];
      plan.push_back(v);
    }
  }
  const auto& t = s.tables[table];
  for (size_t i = 0; i < t.size(); ++i) {
    const ScanParamEntry& e = t[i];
    // Entries of a range group other than the current one match neither branch, so a shared box is
    // not listed twice.
    if (e.condition < 0) plan.push_back(View(e, -1, false));
    else if (Shown(table, e)) plan.push_back(View(e, static_cast<int>(i), true));
  }
  return plan;
}

int StoreScanChoice(int table, int control, int index) {
  auto& t = State().tables[table];
  for (ScanParamEntry& e : t) {
    if (e.control != control || e.kind != kScanList) continue;
    // Passes over the range entries of other groups, so that the choice reaches the one the box
    // shows now.
    if (e.condition > 0 && !Shown(table, e)) continue;
    if (e.condition < 0) return 0;
    // Choosing the current index again also returns 0, so a caller can take 1 as the sign that
    // dependent controls need planning anew.
    if (index < 0 || index >= e.countOrDecimals || index == e.value) return 0;
    e.value = index;
    return 1;
  }
  return 0;
}

// Spin entries are found too, since their number also has an edit control: "Duration Days" has
// edit 1101 beside spin 1401.
int ScanEditEntry(int table, int control) {
  const auto& t = State().tables[table];
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i].control == control && t[i].kind != kScanList) return static_cast<int>(i);
  return -1;
}

// Spans and dates are stored as whole seconds without scaling; plain numbers go through
// StoreScanNumber, which applies the entry's limits and decimals.
int CommitScanText(int table, int entry, const char* text) {
  ScanParamEntry& e = ScanEntry(table, entry);
  double x = 0;
  if (e.countOrDecimals == kScanSpan) {
    if (!ParseTimeSpan(text, &x, false)) return 0;
    return StoreScanValue(e, static_cast<int64_t>(x));
  }
  if (e.countOrDecimals == kScanDate) {
    if (!ParseDate(text, &x, DriverTextSet::kScanner)) return 0;
    return StoreScanValue(e, static_cast<int64_t>(x));
  }
  if (!ParseNumber(text, &x, -1, DriverTextSet::kScanner)) return 0;
  return StoreScanNumber(e, x);
}

std::string FormatScanValue(const ScanParamEntry& e) {
  char text[64];
  // For a span or date the negative decimals code is handed on as the format, with the raw seconds
  // as the value.
  if (e.countOrDecimals < 0) FormatFixed(text, sizeof text, e.value, e.countOrDecimals, DriverTextSet::kScanner);
  else FormatFixed(text, sizeof text, ScanNumber(e), e.countOrDecimals, DriverTextSet::kScanner);
  return text;
}

int ScanSpinEntry(int table, int spin) {
  const auto& t = State().tables[table];
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i].kind == kScanSpin && t[i].listOrSpin == spin) return static_cast<int>(i);
  return -1;
}

int StepScanSpin(ScanParamEntry& e, SpinState& spin, int direction, bool newRun) {
  // Limits and multiplier are set only here and reused by later steps, so the first step on
  // another entry must start a new run. They are scaled because the step works directly on the
  // stored value.
  if (newRun) {
    spin.multiplier = 1;
    spin.low = static_cast<int32_t>(Scaled(e.minimum, e.countOrDecimals));
    spin.high = static_cast<int32_t>(Scaled(e.maximum, e.countOrDecimals));
  }
  return StepSpinValue(&e.value, spin, direction);
}

}  // namespace family_i
