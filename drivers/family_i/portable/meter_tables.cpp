/*
 * Holds the multimeter set-up as tables of rows and turns them into what dialogs, files and
 * print-outs need. One shared state carries the tables, the slots of shared controls, the current
 * class and the warning interface. The rules of a table read its values and set the row and slot
 * selectors; RowApplies then combines class mask and selector, and the planning and choice
 * functions build on it. After a value or the class changes, the rules must run again, which
 * PlanMeterControls does itself, or the selectors still describe the earlier settings. Numbers are
 * kept as scaled integers and pass through StoreParamValue, which checks the limits.
 */
#include "drivers/family_i/portable/meter_tables.h"

#include <cmath>

#include "common/driver_text.h"
#include "drivers/family_i/portable/mdp_keywords.h"

namespace family_i {

namespace {

constexpr int kTextOutOfRange = 21520;
constexpr int kCaptionOutOfRange = 21521;

// All bits are set, so the mask matches whatever class is current, but still not class 0, which
// has no bit to match.
constexpr int16_t kAnyClass = 255;

// For a list, the count field is the number of choices, and the limits stay 0 because a choice is
// checked against the count instead.
MeterParamEntry List(int key, int label, int control, int base, int count, int mask, int selector = 0) {
  return {static_cast<int16_t>(key), static_cast<int16_t>(label), kParamList, static_cast<int16_t>(control),
          static_cast<int16_t>(base), static_cast<int16_t>(count), static_cast<int16_t>(mask),
          static_cast<int16_t>(selector), 0, 0, 0};
}
// Here the count field carries the format code, not a number of choices, so code that reads it
// must look at the kind first.
MeterParamEntry Number(int key, int label, int control, int code, int mask, int selector, double lo, double hi) {
  return {static_cast<int16_t>(key), static_cast<int16_t>(label), kParamNumber, static_cast<int16_t>(control), 0,
          static_cast<int16_t>(code), static_cast<int16_t>(mask), static_cast<int16_t>(selector), lo, hi, 0};
}
// The list base field carries the scroll bar's control, and the selector starts at 0, so a spin
// row is shown until a rule switches it off.
MeterParamEntry Spin(int key, int label, int control, int spin, int code, int mask, double lo, double hi) {
  return {static_cast<int16_t>(key), static_cast<int16_t>(label), kParamSpin, static_cast<int16_t>(control),
          static_cast<int16_t>(spin), static_cast<int16_t>(code), static_cast<int16_t>(mask), 0, lo, hi, 0};
}

// The named row constants index this table, so the order of the rows is fixed: a row inserted in
// the middle shifts them all. The mask adds up class bits, so 13 stands for classes 1, 4 and 8,
// and 12 for classes 4 and 8. Rows with a selector above 0 share a control and are told apart by
// it.
std::vector<MeterParamEntry> MainTable() {
  std::vector<MeterParamEntry> t = {
      List(kKeyRate, 21762, 1008, 21041, 21, 1),
      List(kKeyRate, 21762, 1008, 21046, 16, 2),
      List(kKeyRate, 21762, 1008, 21040, 22, 12),
      List(kKeyDurationSwitch, 0, 1003, 21020, 2, 13),
      Spin(kKeyDurationDay, 21768, 1102, 1401, 0, 13, 0, 9),
      Number(kKeyDuration, 21767, 1101, kCodeTime, 13, 0, 0, 86399),
      List(kKeyHisteresis, 21763, 1009, 21200, 15, 12),
      List(kKeyHisteresis, 21763, 1009, 21250, 12, 1),
      List(kKeyCycle, 21759, 1011, 21020, 2, 13),
      List(kKeyMeasureMode, 21754, 1013, 21100, 23, 12),
      List(kKeyMeasureMode, 21754, 1013, 21150, 20, 3),
      List(kKeyAutoRange, 21755, 1016, 21020, 2, kAnyClass),
      List(kKeyVoltsRange, 21756, 1014, 21440, 5, kAnyClass, 1),
      List(kKeyMiliAmpRange, 21756, 1014, 21450, 4, kAnyClass, 2),
      List(kKeyAmpersRange, 21756, 1014, 21460, 2, kAnyClass, 3),
      List(kKeyOhmRange, 21756, 1014, 21470, 6, kAnyClass, 4),
      List(0, 21756, 1014, 21470, 1, kAnyClass, 5),
      List(kKeyHzRange, 21756, 1014, 21480, 3, kAnyClass, 6),
      List(0, 21756, 1014, 21490, 1, kAnyClass, 7),
      List(kKeyFaradRange, 21756, 1014, 21500, 8, kAnyClass, 8),
      List(kKeyMiliAmpRangeW, 21757, 1015, 21450, 4, kAnyClass, 1),
      List(kKeyAmpersRangeW, 21757, 1015, 21460, 2, kAnyClass, 2),
      List(kKeyVoltsRangeH, 21749, 1015, 21440, 5, kAnyClass, 3),
      List(0, 0, 1004, 21375, 7, 14),
  };
  // The six rows share one edit box; reference choice i, counted from 0, sets the slot to i + 1
  // and so brings up its own row.
  for (int i = 0; i < 6; ++i)
    t.push_back(Number(kKeyReference1 + i, 21771 + i, 1103, 0, 14, 1 + i, -999999, 999999));
  // Format code 23 keeps three decimals, so 1.5 is stored as 1500. The two rows with selector 7
  // have separate masks, which lets class 1 have other limits for the same key.
  t.push_back(Number(kKeyReference7, 21777, 1103, 23, 14, 7, -999.999, 999.999));
  t.push_back(Number(kKeyReference7, 21777, 1103, 23, 1, 7, 0, 9999));
  t.push_back(List(kKeyEnergyMode, 21760, 1005, 21350, 2, 8));
  t.push_back(Number(kKeyEnergyPulse, 21761, 1104, 0, 8, 0, -999999, 999999));
  t.push_back(List(kKeyIntegrationUnit, 21765, 1006, 21340, 3, 8));
  t.push_back(List(kKeyIntegrationUnit, 21765, 1006, 21340, 2, 4));
  t.push_back(List(kKeyIntegrationMode, 21916, 1007, 21355, 2, 8));
  t.push_back(Number(kKeyIntegrationTime, 21766, 1106, kCodeSpan, 12, 0, 0, 86399));
  // The phase box never applies (class mask 0): it always shows "- - - -".
  t.push_back(List(kKeyPhase, 21764, 1010, 21300, 3, 0));
  t.push_back(List(kKeyClipMode, 21779, 1012, 21345, 3, 11));
  // Class 1 meters have a single reference choice.
  t.push_back(List(0, 0, 1004, 21381, 1, 1));
  return t;
}

// As in the main table, the named constants depend on the row order. The three measure rows come
// first, one for each group of classes, and TriggerMeasure picks the one to read.
std::vector<MeterParamEntry> TriggerTable() {
  std::vector<MeterParamEntry> t = {
      // The measure choice only picks which limits are shown.
      List(0, 0, 1001, 21390, 11, 12),
      List(0, 0, 1001, 21397, 2, 2),
      List(0, 0, 1001, 21390, 9, 1),
      List(kKeyTriggerMode, 21791, 1002, 21410, 5, 13),
      List(kKeyPreTrigger, 21834, 1003, 21020, 2, 13),
      List(kKeyReTrigger, 21835, 1004, 21020, 2, 13),
      List(kKeyTimeTriggerMode, 21836, 1006, 21020, 2, 13),
      List(kKeyDateTriggerMode, 21838, 1007, 21020, 2, 13),
      Number(kKeyTimeTriggerValue, 21837, 1104, kCodeTime, 13, 0, 0, 86399),
      Number(kKeyDateTriggerValue, 21839, 1105, kCodeDate, 13, 0, 0, 2147483647.0),
      List(kKeyMainsRange, 21830, 1005, 21420, 2, 12),
      Spin(kKeyMainsPulse, 21831, 1103, 1401, kCodeTenths, 12, 200, 1000),
      Spin(kKeyMainsDrops, 21832, 1106, 1402, kCodeTenths, 12, 0, 1000),
  };
  // Selector 1 + i answers to measure i, the same pairing that the low limits use further down.
  for (int i = 0; i < 7; ++i)
    t.push_back(Number(kKeyTriggerHigh0 + i, 21792 + i, 1101, 0, 13, 1 + i, -999999, 999999));
  // These two rows are open to class 2 as well, whose two measures select 8 and 9.
  t.push_back(Number(kKeyTriggerHigh7, 21799, 1101, 0, kAnyClass, 8, -999999, 999999));
  t.push_back(Number(kKeyTriggerHigh8, 21800, 1101, 0, kAnyClass, 9, 0, 999));
  t.push_back(Number(kKeyTriggerHigh9, 21801, 1101, 0, 12, 10, -999999, 999999));
  t.push_back(Number(kKeyTriggerHigh10, 21802, 1101, 0, 12, 11, -999999, 999999));
  for (int i = 0; i < 7; ++i)
    t.push_back(Number(kKeyTriggerLow0 + i, 21810 + i, 1102, 0, 13, 1 + i, -999999, 999999));
  t.push_back(Number(kKeyTriggerLow7, 21817, 1102, 0, kAnyClass, 8, -999999, 999999));
  t.push_back(Number(kKeyTriggerLow8, 21818, 1102, 0, kAnyClass, 9, 0, 999));
  t.push_back(Number(kKeyTriggerLow9, 21819, 1102, 0, 12, 10, -999999, 999999));
  t.push_back(Number(kKeyTriggerLow10, 21820, 1102, 0, 12, 11, -999999, 999999));
  return t;
}

// The class 2 sensor row stands last although it shares its control with the first two; the named
// constants rely on that place.
std::vector<MeterParamEntry> SensorTable() {
  return {
      List(kKeySensor, 21784, 1001, 21360, 4, 12),
      List(kKeySensor, 21784, 1001, 21360, 2, 1),
      List(kKeyRefTempMode, 21785, 1002, 21365, 2, kAnyClass),
      List(kKeyTempUnit, 21786, 1003, 21370, 2, kAnyClass),
      Spin(kKeyLeadResis, 21787, 1101, 1401, 1, kAnyClass, 0, 99.9),
      Spin(kKeyRefTempValue, 21788, 1102, 1402, 1, kAnyClass, -9999.99, 9999.99),
      List(kKeySensor, 21784, 1001, 21367, 2, 2),
  };
}

// The generator rows carry the print labels of the generator dialog's own
// texts, so that the print-out's generator section lists them.
std::vector<MeterParamEntry> GeneratorTable() {
  return {
      List(kKeyGenerMode, 21656, 1001, 21305, 2, 1),
      List(kKeyFizedFreq, 21658, 1002, 21310, 11, 1),
      Spin(kKeyGenerDelay, 21659, 1101, 1401, 0, 1, -99999, 99999),
      Spin(kKeyGenerPulseCount, 21660, 1102, 1402, 0, 1, -99999, 99999),
      Spin(kKeyUserFreq, 21657, 1103, 1403, 0, 1, 0, 999),
  };
}

// The slots start at -1, so none of the rows that share a control is shown until the rules have
// run. The rules use these slots without a null test, so each control they look up must be listed
// here.
MeterSetupState MakeState() {
  MeterSetupState s;
  s.tables[kMainTable] = MainTable();
  s.tables[kTriggerTable] = TriggerTable();
  s.tables[kSensorTable] = SensorTable();
  s.tables[kGeneratorTable] = GeneratorTable();
  s.slots[kMainTable] = {{0, 1014, 0, -1}, {0, 1015, 0, -1}, {0, 1103, 0, -1}};
  s.slots[kTriggerTable] = {{0, 1101, 0, -1}, {0, 1102, 0, -1}};
  return s;
}

// The state is built at the first call, so it is ready whichever function is used first.
MeterSetupState& State() {
  static MeterSetupState state = MakeState();
  return state;
}

double Pow10(int n) {
  double f = 1;
  for (int i = 0; i < n; ++i) f *= 10;
  return f;
}

// Rows switched on (selector 0) or off (-1).
void Switch(MeterParamEntry& row, bool on) { row.selector = on ? 0 : -1; }

bool In(int v, std::initializer_list<int> list) {
  for (int x : list)
    if (x == v) return true;
  return false;
}

void ApplyMainRules(MeterSetupState& s) {
  auto& t = s.tables[kMainTable];
  const bool duration = t[kMainDurationSwitch].value == 1;
  Switch(t[kMainDurationDay], duration);
  Switch(t[kMainDuration], duration);
  // The mode comes from the row of the current class, since classes 4 and 8 number their modes
  // differently from classes 1 and 2.
  const int mode = t[ModeRow(s.kindClass)].value;
  const int g = FirstRangeGroup(s.kindClass, mode);
  const int h = SecondRangeGroup(s.kindClass, mode);
  const bool autoRange = t[kMainAutoRange].value != 0;
  // Groups count from 0 and selectors from 1, hence the + 1. In class 4, mode 13 gives groups 0
  // and 1, so control 1014 shows the volts row (selector 1) and 1015 the row with selector 2.
  // Automatic ranging hides both.
  MeterSlot(kMainTable, 1014)->selector = static_cast<int16_t>(autoRange || g < 0 ? -1 : g + 1);
  MeterSlot(kMainTable, 1015)->selector = static_cast<int16_t>(autoRange || h < 0 ? -1 : h + 1);
  // Class 1 has no choice of reference, so its slot stays on the seventh; elsewhere choice 0 shows
  // reference 1.
  MeterSlot(kMainTable, 1103)->selector =
      static_cast<int16_t>(s.kindClass == 1 ? 7 : t[kMainReferenceChoice].value + 1);
}

int TriggerMeasure(const MeterSetupState& s) {
  const auto& t = s.tables[kTriggerTable];
  if (s.kindClass == 4 || s.kindClass == 8) return t[kTrigMeasureC48].value;
  if (s.kindClass == 1) return t[kTrigMeasureC1].value;
  return t[kTrigMeasureC2].value;
}

void ApplyTriggerRules(MeterSetupState& s) {
  auto& t = s.tables[kTriggerTable];
  const uint8_t c = s.kindClass;
  const int m = TriggerMeasure(s);
  if (c == 4 || c == 8) {
    // The mode and time rows are on for measures 0 to 6 and 9, and off for 7, 8 and 10.
    const bool on = !(m >= 7 && m != 9);
    Switch(t[kTrigMode], on);
    Switch(t[kTrigTimeMode], on);
  } else if (c == 1) {
    Switch(t[kTrigMode], m < 7);
    Switch(t[kTrigTimeMode], m < 7);
  }
  if (c == 1 || c == 4 || c == 8) {
    // This reads the selector set just above, so the mode row must be switched before the rows
    // that depend on it. Pre- and re-trigger need a mode below 4, because 4 is off.
    const bool modeOn = t[kTrigMode].selector >= 0;
    Switch(t[kTrigPre], modeOn && t[kTrigMode].value < 4);
    Switch(t[kTrigRe], modeOn && t[kTrigMode].value < 4);
    // The switches form a chain: time mode 1 opens the date mode and the time value, and only date
    // mode 1 opens the date value as well.
    const bool timeOn = t[kTrigTimeMode].selector >= 0 && t[kTrigTimeMode].value == 1;
    Switch(t[kTrigDateMode], timeOn);
    Switch(t[kTrigTimeValue], timeOn);
    Switch(t[kTrigDateValue], t[kTrigDateMode].selector >= 0 && t[kTrigDateMode].value == 1);
  }
  if (c == 4 || c == 8) {
    // The mains settings belong to measure 10 alone.
    Switch(t[kTrigMainsRange], m == 10);
    Switch(t[kTrigMainsPulse], m == 10);
    Switch(t[kTrigMainsDrops], m == 10);
  }
  int16_t limit;
  // Class 2 measures 0 and 1 use the limit rows with selectors 8 and 9. In the other classes
  // measure m uses m + 1, but the limits vanish when the mode row is on and its trigger is off;
  // where the mode row itself is switched off, its stored value does not hide them.
  if (c == 2) limit = static_cast<int16_t>(m + 8);
  else if (t[kTrigMode].selector >= 0 && t[kTrigMode].value == 4) limit = -1;
  else limit = static_cast<int16_t>(m + 1);
  MeterSlot(kTriggerTable, 1101)->selector = limit;
  MeterSlot(kTriggerTable, 1102)->selector = limit;
}

// The sensor is a resistance sensor: its lead resistance counts, the
// reference temperature does not.
bool ResistanceSensor(const MeterSetupState& s) {
  const auto& t = s.tables[kSensorTable];
  if (s.kindClass == 4 || s.kindClass == 8) return t[kSensTypeC48].value < 2;
  if (s.kindClass == 1) return true;
  return t[kSensTypeC2].value <= 0;
}

void ApplySensorRules(MeterSetupState& s) {
  auto& t = s.tables[kSensorTable];
  const int unit = t[kSensUnit].value;
  // The conversion runs once for each change of unit, because the remembered unit is brought up to
  // date below; otherwise each refresh would convert again. 25 Celsius becomes 25 * 1.8 + 32 = 77,
  // and back (77 - 32) * 5 / 9 = 25.
  if (unit != s.rememberedUnit) {
    const double x = ParamRealValue(t[kSensRefTemp]);
    StoreParamValue(t[kSensRefTemp], unit == 1 ? x * 1.8 + 32 : (x - 32) * 5 / 9);
    s.rememberedUnit = static_cast<int16_t>(unit);
  }
  const bool r = ResistanceSensor(s);
  // Lead resistance and reference mode exclude each other, and the reference temperature also
  // needs reference mode 1.
  Switch(t[kSensLead], r);
  Switch(t[kSensRefMode], !r);
  Switch(t[kSensRefTemp], !r && t[kSensRefMode].value == 1);
}

void ApplyGeneratorRules(MeterSetupState& s) {
  auto& t = s.tables[kGeneratorTable];
  // Choice 10 is the last of the eleven frequencies and the only one that opens the user's own
  // value.
  Switch(t[kGenUserFreq], t[kGenFixedFreq].value == 10);
  Switch(t[kGenDelay], t[kGenMode].value == 0);
}

// Scaled limits of a number row (truncated like values).
int32_t Scaled(const MeterParamEntry& row, double x) {
  const int code = row.count;
  if (code == kCodeTenths) x *= 0.1;
  else if (code >= 0 && code <= 9) x *= Pow10(code);
  else if (code >= 20 && code <= 29) x *= Pow10(code - 20);
  return static_cast<int32_t>(x);
}

}  // namespace

// The classes are bits so that a row's mask can name several at once. Devices that are not meters
// give 0, for which no row applies.
uint8_t KindClass(int kind) {
  if (kind >= 4 && kind <= 8) return 1;
  if (kind == 9) return 2;
  if (kind == 10) return 4;
  if (kind >= 11) return 8;
  return 0;
}

void Warn(MeterSetupUi* ui, int text, int caption) {
  if (ui) ui->Warning(ui->Text(text, 255), caption);
}

void WarnWithNumber(MeterSetupUi* ui, int text, int caption, long n, const std::string& text2) {
  if (!ui) return;
  std::string t = FormatWithIntegers(ui->Text(text, 255), {n}) + text2;
  // The limit covers the formatted text and the addition together, so a long addition is cut at
  // the end.
  if (t.size() > 254) t.resize(254);
  ui->Warning(t, caption);
}

MeterSetupState& MeterSetup() { return State(); }

std::string DeviceClassText(uint8_t kindClass) {
  MeterSetupUi* ui = State().ui;
  if (!ui) return "";
  switch (kindClass) {
    case 1: return ui->Text(21006, 99);
    case 2: return ui->Text(21000, 99);
    case 4: return ui->Text(21001, 99);
    case 8: return ui->Text(21001, 99) + " 1.2+";
    default: return "";
  }
}

// The warning interface is carried over, while everything else starts afresh, including the class,
// which returns to 0. The tables are replaced, so row references and slot pointers taken earlier
// must not be used afterwards.
void RestoreMeterTables() {
  MeterSetupUi* ui = State().ui;
  State() = MakeState();
  State().ui = ui;
}

// The indexes are not checked. The result refers to the live row, so a change through it changes
// the set-up.
MeterParamEntry& MeterRow(int table, int row) { return State().tables[table][static_cast<size_t>(row)]; }
int MeterRowCount(int table) { return static_cast<int>(State().tables[table].size()); }

// The sensor and generator tables have no slots, so a search there gives NULL.
RangeSlot* MeterSlot(int table, int control) {
  for (RangeSlot& slot : State().slots[table])
    if (slot.control == control) return &slot;
  return nullptr;
}

int StoreParamValue(MeterParamEntry& row, double x) {
  // The finite test is needed because a NaN compares false with both limits and would get through
  // to the integer conversion.
  if (!std::isfinite(x) || x < row.minimum || x > row.maximum) {
    Warn(State().ui, kTextOutOfRange, kCaptionOutOfRange);
    return 0;
  }
  const int code = row.count;
  // The tenths format loses the last digit: 255 becomes 25.5, is cut to 25 and reads back as 250.
  if (code == kCodeTenths) {
    x *= 0.1;
  } else if (code >= 0 && code <= 9) {
    for (int i = 0; i < code; ++i) x *= 10;
  } else if (code >= 20 && code <= 29) {
    for (int i = 20; i < code; ++i) x *= 10;
  }
  // A value typed with its exact decimals (1.005 with three) lands a hair
  // below the whole number in binary; that hair is not truncated away.
  const double nearest = std::nearbyint(x);
  // The tolerance grows with the size of the number but stays so narrow that a real fraction such
  // as 25.5 is still truncated.
  if (std::fabs(x - nearest) < 1e-9 * std::fmax(1.0, std::fabs(x))) x = nearest;
  row.value = static_cast<int32_t>(x);
  return 1;
}

// The inverse of the scaling in StoreParamValue: 1500 with code 23 gives 1.5. Date and time codes
// are already in seconds and come back unchanged.
double ScaledToReal(const MeterParamEntry& row, double scaled) {
  const int code = row.count;
  if (code == kCodeTenths) return scaled * 10.0;
  if (code >= 0 && code <= 9) return scaled / Pow10(code);
  if (code >= 20 && code <= 29) return scaled / Pow10(code - 20);
  return scaled;
}

double ParamRealValue(const MeterParamEntry& row) { return ScaledToReal(row, row.value); }

void ResetMeterSetup(int64_t now) {
  MeterSetupState& s = State();
  for (auto& table : s.tables) {
    for (MeterParamEntry& row : table) {
      if (row.kind == kParamList) row.value = 0;
      else if (row.count == kCodeDate) row.value = 998234;
      else if (row.count < kCodeDate) row.value = 45317;  // 12:35:17
      else StoreParamValue(row, row.minimum < 0 ? 0 : row.minimum);
    }
  }
  // This must follow the loop, which sets every list to 0, and trigger mode 0 would count as
  // active.
  s.tables[kTriggerTable][kTrigMode].value = 4;
  s.tables[kTriggerTable][kTrigDateValue].value = static_cast<int32_t>(now);
  // The loop has set the unit choice to 0 as well; if the two differed, the next run of the sensor
  // rules would convert the fresh temperature.
  s.rememberedUnit = 0;
}

std::string FormatParamValue(const MeterParamEntry& row) {
  char text[64];
  const int code = row.count;
  // The order of the tests matters: tenths has code 10, which the test for codes below 20 would
  // otherwise take as ten decimals.
  if (code == kCodeTenths) FormatFixed(text, sizeof text, row.value * 10.0, 0);
  else if (code < 0) FormatFixed(text, sizeof text, row.value, code);
  else if (code < 20) FormatFixed(text, sizeof text, row.value / Pow10(code), code);
  else FormatEngineering(text, sizeof text, row.value / Pow10(code - 20));
  return text;
}

bool RowApplies(int table, int index) {
  const MeterSetupState& s = State();
  const MeterParamEntry& row = s.tables[table][static_cast<size_t>(index)];
  // The mask is tested before the selector, so a row of another class stays out even when a rule
  // has switched it on. Class 2 against mask 13 gives 0.
  if (!(row.classMask & s.kindClass)) return false;
  if (row.selector == 0) return true;
  if (row.selector < 0) return false;
  const RangeSlot* slot = MeterSlot(table, row.control);
  return slot && slot->selector == row.selector;
}

// Each set of rules reads only its own table and the class, so the tables can be refreshed in any
// order, but a change of class concerns them all.
void ApplyMeterRules(int table) {
  MeterSetupState& s = State();
  switch (table) {
    case kMainTable: ApplyMainRules(s); break;
    case kTriggerTable: ApplyTriggerRules(s); break;
    case kSensorTable: ApplySensorRules(s); break;
    case kGeneratorTable: ApplyGeneratorRules(s); break;
    default: break;
  }
}

int ModeRow(uint8_t kindClass) { return kindClass == 4 || kindClass == 8 ? kMainModeC48 : kMainModeC12; }

// The modes whose number means different ranges in different classes are settled first, the common
// ones after. Mode 12 gives group 0 in class 4 but 6 in class 1, while mode 7 gives 3 in both. A
// mode without ranges gives -1.
int FirstRangeGroup(uint8_t kindClass, int mode) {
  if (kindClass == 4 || kindClass == 8) {
    if (In(mode, {0, 1, 2, 9, 12, 13, 20, 21, 22})) return 0;
    if (mode == 16) return 4;
    if (mode == 14 || mode == 15) return 6;
  } else {
    if (In(mode, {0, 1, 2, 9, 16, 17, 18})) return 0;
    if (mode == 14) return 4;
    if (mode == 12 || mode == 13) return 6;
  }
  if (mode == 3 || mode == 4) return 1;
  if (mode == 5 || mode == 6) return 2;
  if (mode == 7) return 3;
  if (mode == 10 || mode == 11) return 5;
  if (mode == 8) return 7;
  return -1;
}

// Modes 10 and 11 need a second range in every class, next to their first group 5; modes 12 and 13
// only in classes 4 and 8.
int SecondRangeGroup(uint8_t kindClass, int mode) {
  if (mode == 10 || mode == 11) return 2;
  if (kindClass == 4 || kindClass == 8) {
    if (mode == 12) return 0;
    if (mode == 13) return 1;
  }
  return -1;
}

bool IsTriggerActive() {
  const MeterSetupState& s = State();
  return (s.kindClass == 1 || s.kindClass == 4 || s.kindClass == 8) && s.tables[kTriggerTable][kTrigMode].value < 4;
}

void TriggerLimitCaptions(int* high, int* low) {
  const MeterSetupState& s = State();
  // Class 2 lists only two measures, which are numbers 7 and 8 of the longer list; adding 7 lets
  // its choice 1 match the test for 8.
  const int m = TriggerMeasure(s) + (s.kindClass == 2 ? 7 : 0);
  *high = m == 8 ? 21551 : 21553;
  *low = m == 8 ? 21552 : 21554;
}

std::vector<MeterControlView> PlanMeterControls(int table) {
  ApplyMeterRules(table);
  const MeterSetupState& s = State();
  const auto& rows = s.tables[table];
  std::vector<MeterControlView> views;
  // The reference leads into a growing vector, so it may be used only until the next call adds a
  // view.
  auto viewOf = [&views](const MeterParamEntry& row) -> MeterControlView& {
    for (MeterControlView& v : views)
      if (v.control == row.control) return v;
    views.emplace_back();
    views.back().control = row.control;
    views.back().kind = row.kind;
    return views.back();
  };
  // Every control of the table, blank until a row fills it.
  for (const MeterParamEntry& row : rows) {
    MeterControlView& v = viewOf(row);
    if (row.kind == kParamSpin && v.spin == 0) v.spin = row.listBase;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const MeterParamEntry& row = rows[i];
    MeterControlView& v = viewOf(row);
    // A switched-off row blanks its control, and a row that merely does not apply leaves the view
    // alone, so the rows of other classes do not disturb the one already found.
    if (row.selector < 0) {
      v.row = -1;
      v.enabled = false;
    } else if (RowApplies(table, static_cast<int>(i))) {
      v.row = static_cast<int>(i);
      v.kind = row.kind;
      // A list with a single choice is shown but disabled, as there is nothing to choose.
      v.enabled = row.kind != kParamList || row.count >= 2;
    }
  }
  return views;
}

// Only values change here, not selectors, so the set of applying rows stays the same throughout
// the loop. The rules have to run afterwards for the choice to take effect on other rows.
int StoreMeterChoice(int table, int control, int index) {
  int changed = 0;
  auto& rows = State().tables[table];
  for (size_t i = 0; i < rows.size(); ++i) {
    MeterParamEntry& row = rows[i];
    if (row.control != control || !RowApplies(table, static_cast<int>(i))) continue;
    if (row.kind != kParamList || index < 0 || index >= row.count) continue;
    if (row.value != index) {
      row.value = index;
      changed = 1;
    }
  }
  return changed;
}

int FirstApplyingRow(int table, int control) {
  const auto& rows = State().tables[table];
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].control == control && RowApplies(table, static_cast<int>(i))) return static_cast<int>(i);
  return -1;
}

int CommitMeterText(int table, int index, const char* text) {
  MeterParamEntry& row = MeterRow(table, index);
  double x = 0;
  // Negative codes are the date and time forms, which need their own parser. A text that cannot be
  // read returns 0 without a warning from here; a readable value outside the limits gets one from
  // StoreParamValue.
  if (row.count < 0) {
    if (!ParseTimeValue(text, row.count, &x, DriverTextSet::kMultimeter)) return 0;
  } else if (!ParseNumber(text, &x, -1, DriverTextSet::kMultimeter)) {
    return 0;
  }
  // Dates and times go through the limits too: a date beyond the row's
  // range would not fit its value.
  return StoreParamValue(row, x);
}

int StepMeterSpin(MeterParamEntry& row, SpinState& spin, int direction, bool newRun) {
  // The limits are kept in the spin state for the whole run, so the first step on another row must
  // start a new run, or it would count within the earlier row's limits.
  if (newRun) {
    spin.multiplier = 1;
    spin.low = Scaled(row, row.minimum);
    spin.high = Scaled(row, row.maximum);
  }
  return StepSpinValue(&row.value, spin, direction);
}

int StepSpinValue(int32_t* value, SpinState& spin, int direction) {
  if (spin.multiplier < 1) spin.multiplier = 1;
  int32_t d = 0;
  bool moved = false;
  for (;;) {
    d = direction * spin.multiplier;
    // Looks one and a half steps ahead, so that large steps give way before the limit. With a high
    // limit of 999 and steps of 10, 980 goes to 990; there 1005 is too far, the step falls to 1
    // and the value becomes 991.
    const int64_t ahead = static_cast<int64_t>(*value + d * 1.5);
    const int64_t next = static_cast<int64_t>(*value) + d;
    const bool inside = next >= spin.low && next <= spin.high;
    // Only a multiplier above 1 is reduced, so the loop ends at 1 at the latest. A single step
    // that would still leave the limits changes nothing, and the result is 0.
    if (spin.multiplier > 1 && (ahead > spin.high || ahead <= spin.low || !inside)) {
      spin.multiplier /= 10;
      continue;
    }
    if (inside) {
      *value = static_cast<int32_t>(next);
      moved = true;
    }
    break;
  }
  // Growth depends on the value reached, not on a count of steps: from 8 upwards the second step
  // lands on 10, so the next one goes to 20, and on reaching 100 the step becomes 100.
  if (moved && d != 0 && *value % d == 0 && (*value / d) % 10 == 0) spin.multiplier *= 10;
  return moved ? 1 : 0;
}

}  // namespace family_i
