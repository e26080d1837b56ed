/*
 * Holds the set-up of two instrument models as tables of entries and applies the rules between
 * them. An entry is either a list choice, stored as its index, or a number, stored as an integer
 * scaled by its decimals. All functions work on one shared state and, through Table and CalRanges,
 * on the model selected there. Modes, sensors and the unit decide the limits of the output values,
 * so ApplyCalOutputLimits has to run after they change and before numbers are checked. The dialogs
 * get their plans, and the print-out its lines, from the same tables.
 */
#include "drivers/family_i/portable/cal_tables.h"

#include <cmath>
#include <cstdio>

#include "common/driver_text.h"

namespace family_i {

namespace {

constexpr char kNoRange[] = "---";

// For a list, countOrDecimals is the number of choices and listOrSpin the text id of the first
// one; choice n has the text listOrSpin + n.
CalParamEntry List(const char* key, int label, int control, int firstText, int count, int command = 0,
                   int words = 0) {
  return {key,
          label,
          kCalList,
          static_cast<int16_t>(control),
          static_cast<int16_t>(firstText),
          static_cast<int16_t>(count),
          static_cast<int16_t>(command),
          static_cast<int16_t>(words),
          0,
          0,
          0};
}
// Minimum and maximum are in real units while the value is scaled: a lead resistance of 99.9 with
// one decimal is stored as 999.
CalParamEntry Spin(const char* key, int label, int control, int spin, int decimals, double minimum, double maximum,
                   int command = 0) {
  return {key,
          label,
          kCalSpin,
          static_cast<int16_t>(control),
          static_cast<int16_t>(spin),
          static_cast<int16_t>(decimals),
          static_cast<int16_t>(command),
          0,
          minimum,
          maximum,
          0};
}

// The source values keep this range until the output limits replace it.
constexpr double kSourceMin = -999.99, kSourceMax = 999.99;

// These five builders serve both models, so an entry they share keeps the same key, texts and
// controls. The models differ only in the number of sensors.
CalParamEntry Rate() { return List("Rate", 24614, 1007, 24016, 13, 24029, 24031); }
CalParamEntry Zero() { return List("Zero", 24613, 1006, 24052, 2, 24054, 24056); }
CalParamEntry SensorChoice(int count) { return List("Sensor", 24666, 1001, 24124, count); }
CalParamEntry Unit() { return List("Unit", 24669, 1003, 24158, 2, 24160, 24162); }
CalParamEntry Lead() { return Spin("Lead Resistance", 24667, 1101, 1401, 1, 0, 99.9, 24205); }

// The order must match the k74 index constants, which address the entries by position. MMode and
// OMMode carry the same label, so PrintTable puts a heading before each.
std::vector<CalParamEntry> Main74C() {
  return {
      Rate(),
      List("SDMode", 24612, 1003, 24044, 3, 24047, 24049),
      Zero(),
      List("WMode", 24630, 1008, 24199, 2, 24201, 24203),
      List("MMode", 24615, 1009, 24058, 11),
      List("OMMode", 24615, 1002, 24164, 5),
      Spin("OValue", 24634, 1103, 1403, 2, kSourceMin, kSourceMax),
  };
}
std::vector<CalParamEntry> Sensor74C() {
  return {
      SensorChoice(14),
      List("Reference Mode", 24668, 1002, 24152, 2, 24154, 24156),
      Unit(),
      Lead(),
      Spin("External Reference", 24670, 1103, 1403, 1, -9999.9, 9999.9, 24207),
  };
}
std::vector<CalParamEntry> Ramp74C() {
  // The end value prints under its own label (24652, the dialog's "end").
  return {
      List("RampMMode", 24653, 1002, 24164, 5),
      List("RampRep", 24650, 1001, 24189, 2),
      Spin("RampTime1", 24654, 1105, 1405, 0, 0, 59),
      Spin("RampTime2", 24655, 1106, 1406, 0, 0, 59),
      Spin("RampTime3", 24656, 1107, 1407, 0, 0, 59),
      Spin("RampBegin", 24651, 1103, 1403, 2, kSourceMin, kSourceMax),
      Spin("RampEnd", 24652, 1104, 1404, 2, kSourceMin, kSourceMax),
      List("RampSensor", 24657, 1003, 24124, 14),
  };
}
// IntStepTime and IntSteps start at 1, so a reset gives them 1 and 1.0 (stored as 10) rather than
// 0.
std::vector<CalParamEntry> Int74C() {
  return {
      List("IntMMode", 24661, 1002, 24164, 5),
      List("IntAM", 24658, 1001, 24195, 2),
      Spin("IntStepTime", 24663, 1106, 1406, 0, 1, 59),
      Spin("IntSteps", 24662, 1105, 1405, 1, 1, 99.8),
      Spin("IntBegin", 24659, 1103, 1403, 2, kSourceMin, kSourceMax),
      Spin("IntEnd", 24660, 1104, 1404, 2, kSourceMin, kSourceMax),
      List("IntSensor", 24664, 1003, 24124, 14),
  };
}
std::vector<CalParamEntry> Main73I() {
  return {Rate(), Zero(), List("MMode", 24615, 1009, 24091, 11), List("RHVolt", 24636, 1003, 24797, 4)};
}
// Unit is at index 1 and Lead at 2; the second row of kModels names these positions as plain
// numbers.
std::vector<CalParamEntry> Sensor73I() { return {SensorChoice(4), Unit(), Lead()}; }

// Each row holds the selected range, the text id of the first range, the number of ranges and the
// power of ten of the lowest real one. Rows with no ranges keep the later table numbers in step
// with kFunctionTables.
std::vector<CalRangeTable> Ranges74C() {
  return {{0, 24750, 6, 0}, {0, 24765, 7, 3}, {0, 24772, 5, -1}, {0, 24777, 1, 3}, {0, 24778, 6, 4},
          {0, 24784, 5, 3}, {0, 24789, 2, 1}, {0, 0, 0, 0},      {0, 24761, 4, -2}};
}
std::vector<CalRangeTable> Ranges73I() {
  return {{0, 24756, 5, 1}, {0, 24791, 4, -2}, {0, 24772, 5, -1}, {0, 24795, 2, -1}, {0, 24765, 7, 3},
          {0, 0, 0, 0},     {0, 24777, 1, 3},  {0, 0, 0, 0},      {0, 24784, 3, 3},  {0, 0, 0, 0}};
}

// One row per model, in the order of kFunctionTables, kContinuityTable and kDiodeTable. The entry
// positions and the number of range tables (9 and 10) must follow the builders above.
const CalModelInfo kModels[2] = {
    {7, k74MMode, k74Zero, 5, kCalSensor, k74Unit, k74LeadResistance, 14, 9, 0, 1, 2, 3, 4, 5, 7, 8, 6, 24080, 24069},
    {4, k73MMode, k73Zero, 3, kCalSensor, 1, 2, 4, 10, 0, 1, 5, 3, 7, 8, 9, 10, 5, 24113, 24102},
};

// Measuring function to range table.
const int kFunctionTables[2][11] = {{0, 0, 1, 2, 3, 6, 4, 5, 7, 8, 8}, {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}};
// Tables whose range 0 is a range, not the automatic one: continuity, diode
// and, on the 73I, table 3.
const int kContinuityTable[2] = {3, 6};
const int kDiodeTable[2] = {6, 7};

struct Limits {
  double cMin, cMax, fMin, fMax;
};
// One row per choice of the 14-sensor list, in list order, in Celsius and then Fahrenheit: 850
// gives 850 * 1.8 + 32 = 1562.
const Limits kSensorLimits[14] = {
    {-200, 850, -328, 1562},  {-200, 300, -328, 572},   {-60, 180, -76, 356},     {-60, 180, -76, 356},
    {500, 1820, 932, 3308},   {-270, 1000, -454, 1832}, {-210, 1200, -346, 2192}, {-250, 1372, -418, 2501.6},
    {-200, 900, -328, 1652},  {-270, 1300, -454, 2372}, {-50, 1768, -58, 3214.4}, {-50, 1768, -58, 3214.4},
    {-270, 400, -454, 752},   {-200, 600, -328, 1112},
};

CalibratorSetupState& State() {
  // Built at the first call, so code that runs during static start-up finds complete tables too.
  // The 73I gets no ramp or interval entries; those tables stay empty.
  static CalibratorSetupState state = [] {
    CalibratorSetupState s;
    s.tables[kModel74C][kCalMainTable] = Main74C();
    s.tables[kModel74C][kCalRampTable] = Ramp74C();
    s.tables[kModel74C][kCalSensorTable] = Sensor74C();
    s.tables[kModel74C][kCalIntTable] = Int74C();
    s.tables[kModel73I][kCalMainTable] = Main73I();
    s.tables[kModel73I][kCalSensorTable] = Sensor73I();
    s.ranges[kModel74C] = Ranges74C();
    s.ranges[kModel73I] = Ranges73I();
    return s;
  }();
  return state;
}

// The reference belongs to the model selected at the time of the call; fetch it again after
// SelectCalModel.
std::vector<CalParamEntry>& Table(int table) { return State().tables[State().model][table]; }

double Pow10(int n) {
  // Only one of the loops runs: 3 gives 1000, -2 gives 0.01, and 0 leaves 1.
  double f = 1;
  for (int i = 0; i < n; ++i) f *= 10;
  for (int i = 0; i > n; --i) f /= 10;
  return f;
}

// x times 10^decimals, truncated (limits).
int32_t Truncated(double x, int decimals) {
  for (int i = 0; i < decimals; ++i) x *= 10;
  // A product a hair below a whole number is first moved onto it; plain truncation would make the
  // limit one step too small.
  const double nearest = std::nearbyint(x);
  if (std::fabs(x - nearest) < 1e-9 * std::fmax(1.0, std::fabs(x))) x = nearest;
  return static_cast<int32_t>(x);
}

// x times 10^decimals, rounded half away from zero; a typed half that lands
// a hair beside .5 in binary counts as the half.
int64_t Rounded(double x, int decimals) {
  for (int i = 0; i < decimals; ++i) x *= 10;
  // 0.285 with two decimals may come out just under 28.5; the tolerance still makes it 29, and
  // -0.285 gives -29.
  const double whole = std::trunc(x);
  if (std::fabs(std::fabs(x - whole) - 0.5) < 1e-9 * std::fmax(1.0, std::fabs(x)))
    return static_cast<int64_t>(whole + (x < 0 ? -1 : 1));
  return static_cast<int64_t>(std::round(x));
}

bool Is74C() { return State().model == kModel74C; }

// Whether an entry of a table is shown by the rules.
bool Shown(int table, int index) {
  // On the 74C, sensors 0 to 3 show the lead resistance and 4 to 13 the reference mode, with the
  // external reference only in mode 1. The ramp and interval sensors show only for output mode 2,
  // the one case where SetOutputLimits uses them. On the 73I, RHVolt needs function 6 and Zero
  // function 0.
  const CalModelInfo& m = CurrentCalModel();
  if (Is74C()) {
    if (table == kCalSensorTable) {
      const int sensor = Table(kCalSensorTable)[kCalSensor].value;
      const bool thermocouple = sensor >= 4 && sensor <= 13;
      if (index == k74LeadResistance) return sensor >= 0 && sensor <= 3;
      if (index == k74ReferenceMode) return thermocouple;
      if (index == k74ExternalReference)
        return thermocouple && Table(kCalSensorTable)[k74ReferenceMode].value == 1;
    }
    if (table == kCalRampTable && index == kRampSensor) return Table(kCalRampTable)[kRampMMode].value == 2;
    if (table == kCalIntTable && index == kIntSensor) return Table(kCalIntTable)[kIntMMode].value == 2;
    return true;
  }
  if (table == kCalMainTable) {
    const int mode = Table(kCalMainTable)[m.mmode].value;
    if (index == k73RHVolt) return mode == 6;
    if (index == k73Zero) return mode == 0;
  }
  return true;
}

int EntryIndex(int table, int control, int kind) {
  // The first entry with this control wins; a negative kind accepts lists and numbers alike, and
  // -1 means there is none.
  const auto& t = Table(table);
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i].control == control && (kind < 0 || t[i].kind == kind)) return static_cast<int>(i);
  return -1;
}

std::string UiText(int id, int size) {
  MeterSetupUi* ui = State().ui;
  return ui ? ui->Text(id, size) : std::string();
}

}  // namespace

const CalModelInfo& CalModel(int model) { return kModels[model == kModel73I ? 1 : 0]; }
const CalModelInfo& CurrentCalModel() { return CalModel(State().model); }

CalibratorSetupState& CalibratorSetup() { return State(); }

// Brings back the values, limits and range choices of both models, but keeps the selected model
// and the ui. The tables are replaced, so references from CalEntry or CalRanges must not be kept
// across this call.
void RestoreCalibratorTables() {
  CalibratorSetupState& s = State();
  s.tables[kModel74C][kCalMainTable] = Main74C();
  s.tables[kModel74C][kCalRampTable] = Ramp74C();
  s.tables[kModel74C][kCalSensorTable] = Sensor74C();
  s.tables[kModel74C][kCalIntTable] = Int74C();
  s.tables[kModel73I][kCalMainTable] = Main73I();
  s.tables[kModel73I][kCalSensorTable] = Sensor73I();
  s.ranges[kModel74C] = Ranges74C();
  s.ranges[kModel73I] = Ranges73I();
  s.heldUnit = 0;
  s.shownRangeTable = -1;
}

// Only switches tables: each model keeps its own values and ranges. heldUnit and shownRangeTable
// are shared by both and stay as they are.
void SelectCalModel(int model) { State().model = model == kModel73I ? kModel73I : kModel74C; }

// Neither this nor CalRanges checks its index; stay below CalEntryCount or the model's
// rangeTables.
CalParamEntry& CalEntry(int table, int index) { return Table(table)[static_cast<size_t>(index)]; }
int CalEntryCount(int table) { return static_cast<int>(Table(table).size()); }
CalRangeTable& CalRanges(int table) { return State().ranges[State().model][static_cast<size_t>(table)]; }

// Touches only the selected model and, unlike RestoreCalibratorTables, leaves the limits of the
// entries alone. Numbers go to 0, or to their minimum if that is above 0. heldUnit becomes 0 along
// with the Unit entry.
void ResetCalibratorSetup() {
  CalibratorSetupState& s = State();
  for (auto& table : s.tables[s.model]) {
    for (CalParamEntry& e : table) {
      if (e.kind == kCalList) e.value = 0;
      else e.value = static_cast<int32_t>(Rounded(e.minimum > 0 ? e.minimum : 0, e.countOrDecimals));
    }
  }
  for (CalRangeTable& r : s.ranges[s.model]) r.selected = 0;
  s.shownRangeTable = -1;
  s.heldUnit = 0;
}

// Takes a number in real units: 12.34 with two decimals is stored as 1234. NaN, infinity and
// anything outside the limits return 0 and leave the entry unchanged.
int StoreCalNumber(CalParamEntry& e, double x) {
  if (!std::isfinite(x) || x < e.minimum || x > e.maximum) return 0;
  e.value = static_cast<int32_t>(Rounded(x, e.countOrDecimals));
  return 1;
}

// Takes a value already in stored form, as set-up files hold it. With limits 0 to 15 and two
// decimals, 1500 is accepted and 1501 refused; a list accepts 0 to count - 1.
int StoreCalValue(CalParamEntry& e, int64_t value) {
  if (e.kind == kCalList) {
    if (value < 0 || value >= e.countOrDecimals) return 0;
  } else if (value < Truncated(e.minimum, e.countOrDecimals) || value > Truncated(e.maximum, e.countOrDecimals)) {
    return 0;
  }
  e.value = static_cast<int32_t>(value);
  return 1;
}

// For number entries only: in a list entry countOrDecimals is the number of choices, not a power
// of ten.
double CalNumber(const CalParamEntry& e) { return e.value / Pow10(e.countOrDecimals); }

// Functions 0 and 1 share table 0 on both models. On the 74C function 5 leads to table 6, and 9
// and 10 both to table 8.
int RangeTableOf(int function) {
  if (function < 0 || function > 10) return -1;
  return kFunctionTables[State().model][function];
}

bool HasAutoRange(int table) {
  const int model = State().model;
  return table != kContinuityTable[model] && table != kDiodeTable[model] && !(model == kModel73I && table == 3);
}

// Gives -1 for an unknown table, one without ranges, or the automatic range. Table 0 of the 74C
// has exponent 0, so ranges 1 to 4 give 0.3, 3, 30 and 300, and the last, range 5, gives 0.06 *
// 10^4 = 600.
double RangeFullScale(int table) {
  if (table < 0 || table >= CurrentCalModel().rangeTables) return -1;
  const CalRangeTable& r = CalRanges(table);
  const bool automatic = HasAutoRange(table);
  if (r.count == 0 || (automatic && r.selected == 0)) return -1;
  double base = 0.3;
  if (table == 0 && r.selected == r.count - 1) base = 0.06;
  // In the 74C's diode table (exponent 1), range 0 gives 0.3 * 10 = 3 and range 1 gives 0.15 * 100
  // = 15.
  if (table == kDiodeTable[State().model] && r.selected == 1) base = 0.15;
  return base * Pow10(r.selected + r.exponent - (automatic ? 1 : 0));
}

int PickRangeForValue(int table, double x) {
  if (table < 0 || table >= CurrentCalModel().rangeTables) return 0;
  const CalRangeTable& r = CalRanges(table);
  if (r.count == 0 || !(x > 0)) return 0;
  // Starts at the lowest real range and climbs a decade at a time. For 5 in table 0 of the 74C the
  // bounds 0.3001 and 3.001 are too small and 30.01 fits, so range 3 is returned. Larger values
  // end at the last range.
  int range = HasAutoRange(table) ? 1 : 0;
  double bound = 0.3001 * Pow10(r.exponent);
  // A value on the bound belongs below it, whatever the binary powers of ten
  // make of the bound.
  while (x > bound * (1 + 1e-12) && range < r.count - 1) {
    ++range;
    bound *= 10;
  }
  return range < r.count ? range : r.count - 1;
}

// An unknown sensor gets the limits of sensor 0, and any unit other than 1 counts as Celsius.
void SensorLimits(int sensor, int unit, double* minimum, double* maximum) {
  if (sensor < 0 || sensor > 13) sensor = 0;
  const Limits& l = kSensorLimits[sensor];
  *minimum = unit == 1 ? l.fMin : l.cMin;
  *maximum = unit == 1 ? l.fMax : l.cMax;
}

void SetOutputLimits(CalParamEntry& e, int mode, int sensor) {
  double lo, hi;
  switch (mode) {
    case 0: lo = 0, hi = 15; break;
    case 1: lo = 5, hi = 2000; break;
    case 2: SensorLimits(sensor, Table(kCalSensorTable)[CurrentCalModel().unit].value, &lo, &hi); break;
    case 3:
    case 4: lo = 0, hi = 24; break;
    default: return;
  }
  e.minimum = lo;
  e.maximum = hi;
  // The stored value is pulled into the new limits at once: 2000.00 set in mode 1 becomes 15.00 on
  // a change to mode 0, and 0 becomes 5.00 the other way round.
  const int32_t low = Truncated(lo, e.countOrDecimals), high = Truncated(hi, e.countOrDecimals);
  if (e.value < low) e.value = low;
  if (e.value > high) e.value = high;
}

// The output, ramp and interval values each follow their own mode and sensor, but all use the one
// unit of the sensor table. LoadCalibratorSetupFile calls this between the lists and the numbers
// so that the numbers meet the right limits.
void ApplyCalOutputLimits() {
  if (!Is74C()) return;
  auto& main = Table(kCalMainTable);
  SetOutputLimits(main[k74OValue], main[k74OMMode].value, Table(kCalSensorTable)[kCalSensor].value);
  auto& ramp = Table(kCalRampTable);
  for (int e : {kRampBegin, kRampEnd}) SetOutputLimits(ramp[e], ramp[kRampMMode].value, ramp[kRampSensor].value);
  auto& interval = Table(kCalIntTable);
  for (int e : {kIntBegin, kIntEnd})
    SetOutputLimits(interval[e], interval[kIntMMode].value, interval[kIntSensor].value);
}

void AlignCalReference() {
  if (!Is74C()) return;
  CalibratorSetupState& s = State();
  auto& t = Table(kCalSensorTable);
  const int unit = t[k74Unit].value;
  // heldUnit is the unit the stored reference is in, so repeated calls do not convert twice. From
  // 0 to 1, a stored 250 (25.0) becomes 25 * 1.8 + 32 = 77.0, stored as 770.
  if (unit == s.heldUnit || (unit != 0 && unit != 1)) return;
  const double x = t[k74ExternalReference].value / 10.0;
  StoreCalNumber(t[k74ExternalReference], unit == 1 ? x * 1.8 + 32 : (x - 32) * 5 / 9);
  s.heldUnit = static_cast<int16_t>(unit);
}

// Returns one view per entry, in table order. Entries that Shown rejects still get a view, so the
// dialog can treat their controls, but keep the default entry and enabled fields.
std::vector<CalControlView> PlanCalControls(int table) {
  if (table == kCalSensorTable) AlignCalReference();
  ApplyCalOutputLimits();
  std::vector<CalControlView> plan;
  const auto& t = Table(table);
  for (size_t i = 0; i < t.size(); ++i) {
    CalControlView v;
    v.control = t[i].control;
    v.kind = t[i].kind;
    v.spin = t[i].kind == kCalSpin ? t[i].listOrSpin : 0;
    if (Shown(table, static_cast<int>(i))) {
      v.entry = static_cast<int>(i);
      v.enabled = true;
    }
    plan.push_back(v);
  }
  return plan;
}

CalRangeBoxView PlanRangeBox() {
  CalibratorSetupState& s = State();
  CalRangeBoxView v;
  const int table = RangeTableOf(Table(kCalMainTable)[CurrentCalModel().mmode].value);
  // The box is refilled only when the function leads to another table; until then the caller gets
  // a view without refill and leaves the box alone.
  if (table == s.shownRangeTable) return v;
  s.shownRangeTable = table;
  v.refill = true;
  if (table < 0 || CalRanges(table).count == 0) return v;
  const CalRangeTable& r = CalRanges(table);
  v.enabled = true;
  for (int i = 0; i < r.count; ++i) v.names.push_back(UiText(r.firstText + i, 20));
  v.selected = r.selected;
  return v;
}

// The index refers to the table last planned by PlanRangeBox, not to the function now chosen. With
// nothing planned or an index outside the table, nothing changes.
void StoreRangeChoice(int index) {
  const int table = State().shownRangeTable;
  if (table < 0 || CalRanges(table).count == 0 || index < 0 || index >= CalRanges(table).count) return;
  CalRanges(table).selected = static_cast<int16_t>(index);
}

void ForgetRangeBox() { State().shownRangeTable = -1; }

bool CalSensorInfo(std::string* name, std::string* limits) {
  if (!Is74C()) return false;
  const auto& t = Table(kCalSensorTable);
  const int sensor = t[kCalSensor].value, unit = t[k74Unit].value;
  if (sensor < 0 || sensor > 13 || (unit != 0 && unit != 1)) return false;
  double lo, hi;
  SensorLimits(sensor, unit, &lo, &hi);
  *name = UiText(24124 + sensor, 100);
  char text[64];
  // Limits lose their decimals in this text: sensor 7 in Fahrenheit shows 2501 for 2501.6.
  std::snprintf(text, sizeof text, "%d %c %d %s", static_cast<int>(lo), static_cast<char>(247), static_cast<int>(hi),
                UiText(24158 + unit, 8).c_str());
  *limits = text;
  return true;
}

int StoreCalChoice(int table, int control, int index) {
  const int i = EntryIndex(table, control, kCalList);
  if (i < 0) return 0;
  CalParamEntry& e = Table(table)[static_cast<size_t>(i)];
  // An index outside the list, such as -1 for no selection, keeps the old choice; the result is
  // still 1 because the control belongs to a list.
  if (index >= 0 && index < e.countOrDecimals) e.value = index;
  return 1;
}

int CalEditEntry(int table, int control) { return EntryIndex(table, control, kCalSpin); }

// Returns 0 both for text that is no number and for a number outside the limits, and the entry
// then keeps its value. The entry must be a number, as found by CalEditEntry.
int CommitCalText(int table, int entry, const char* text) {
  double x = 0;
  if (!ParseNumber(text, &x, -1, DriverTextSet::kCalibrator)) return 0;
  return StoreCalNumber(CalEntry(table, entry), x);
}

std::string FormatCalValue(const CalParamEntry& e) {
  char text[64];
  FormatFixed(text, sizeof text, CalNumber(e), e.countOrDecimals, DriverTextSet::kCalibrator);
  return text;
}

int CalSpinEntry(int table, int spin) {
  const auto& t = Table(table);
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i].kind == kCalSpin && t[i].listOrSpin == spin) return static_cast<int>(i);
  return -1;
}

// The limits are taken in stored units when a run begins and kept until the next one, so steps
// count in the last decimal: from 12.34 a step of 1 gives 12.35 or 12.33.
int StepCalSpin(CalParamEntry& e, SpinState& spin, int direction, bool newRun) {
  if (newRun) {
    spin.multiplier = 1;
    spin.low = Truncated(e.minimum, e.countOrDecimals);
    spin.high = Truncated(e.maximum, e.countOrDecimals);
  }
  return StepSpinValue(&e.value, spin, direction);
}

namespace {

void PrintTable(std::vector<CalPrintLine>& lines, int table, int title) {
  const CalModelInfo& m = CurrentCalModel();
  auto line = [&lines](const std::string& label, const std::string& value) { lines.push_back({label, value, false}); };
  lines.push_back({"", "", true});
  line(UiText(title, 254), "");
  lines.push_back({"", "", true});
  const auto& t = Table(table);
  for (size_t i = 0; i < t.size(); ++i) {
    const CalParamEntry& e = t[i];
    if (!e.printLabel) continue;
    // RHVolt is the one entry left out by mode; others that the dialog hides are printed all the
    // same.
    if (!Is74C() && table == kCalMainTable && static_cast<int>(i) == k73RHVolt && t[m.mmode].value != 6) continue;
    if (Is74C() && table == kCalMainTable && static_cast<int>(i) == k74MMode) line(UiText(24632, 254), "");
    if (Is74C() && table == kCalMainTable && static_cast<int>(i) == k74OMMode) line(UiText(24633, 254), "");
    line(UiText(e.printLabel, 254), e.kind == kCalList ? UiText(e.listOrSpin + e.value, 100) : FormatCalValue(e));
    if (table == kCalMainTable && static_cast<int>(i) == m.mmode) {
      const int r = RangeTableOf(e.value);
      std::string name = kNoRange;
      // A table without ranges fails this test too, as 0 is not below 0, and so prints kNoRange;
      // function 8 of the 74C leads to such a table.
      if (r >= 0 && CalRanges(r).selected < CalRanges(r).count)
        name = UiText(CalRanges(r).firstText + CalRanges(r).selected, 20);
      line(UiText(24631, 254), name);
    }
  }
}

}  // namespace

std::vector<CalPrintLine> CalPrintLines() {
  // Both calls come before any line is made, so that the reference prints in the chosen unit and
  // the output values within their limits. They change the stored set-up, not just the print-out.
  AlignCalReference();
  ApplyCalOutputLimits();
  std::vector<CalPrintLine> lines;
  PrintTable(lines, kCalMainTable, 24710);
  if (Is74C()) {
    PrintTable(lines, kCalRampTable, 24711);
    PrintTable(lines, kCalIntTable, 24712);
  }
  PrintTable(lines, kCalSensorTable, 24713);
  return lines;
}

}  // namespace family_i
