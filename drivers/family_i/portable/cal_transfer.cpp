/*
 * Carries the set-up between the tables and the instrument on the line, and supplies what the
 * set-up window shows of it. A read resets the tables, selects the instrument and fills them from
 * its status, query and settings replies. A send first settles units and limits in the tables,
 * then sends programs, source, measuring function and single entries in that order. Dialog model,
 * tables and line state are process-wide, so FindCalibrators has to run before the chosen address
 * means anything. Without a usable instrument, reading, sending and setting the clock report 1 and
 * leave the line alone.
 */
#include "drivers/family_i/portable/cal_transfer.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/driver_text.h"
#include "drivers/family_i/portable/cal_tables.h"
#include "drivers/family_i/portable/library_strings.h"
#include "drivers/family_i/portable/line_commands.h"
#include "drivers/family_i/portable/meter_transfer.h"

namespace family_i {

namespace {

constexpr char kNoValue[] = "- - - -";
constexpr int kCaption = 24506;
constexpr int kTextDualDisplay = 24515;
constexpr int kAskHighResistance = 24516;
constexpr int kTextNot73I = 24517;
// The 73I takes rate and zero lines from this firmware on.
constexpr double kRateAndZeroFirmware = 4.199;

const char* const kProgramCommands[6] = {"STRT:RAMP", "STOP:RAMP", "STRT:INT", "STOP:INT", "STRT:REC", "STOP:REC"};

MeterSetupUi* Ui() { return CalibratorSetup().ui; }

std::string UiText(int id, int size) { return Ui() ? Ui()->Text(id, size) : std::string(); }

// Indexes the list unchecked, so CalSelectionValid must have returned true first: the selection
// starts at -1.
int SelectedAddress() { return CalDialog().addresses[CalDialog().selected]; }

bool Is74C() { return CalibratorSetup().model == kModel74C; }

CalParamEntry& Main(int e) { return CalEntry(kCalMainTable, e); }
CalParamEntry& Sensor(int e) { return CalEntry(kCalSensorTable, e); }
CalParamEntry& Ramp(int e) { return CalEntry(kCalRampTable, e); }
CalParamEntry& Interval(int e) { return CalEntry(kCalIntTable, e); }

bool Contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

// The 74C in dual display measures only DC voltage in its range 3 or DC
// current in its range 2.
bool DualDisplayPossible() {
  // Ranges are looked up by range table, not by function index: function 9 keeps its range in
  // table 8.
  const int function = Main(k74MMode).value;
  if (function == 0) return CalRanges(0).selected == 3;
  if (function == 9) return CalRanges(8).selected == 2;
  return false;
}

// The 73I's identification: its variant and firmware. 1 when it names both.
int IdentifyMeter(BusLink& link) {
  CalDialogModel& m = CalDialog();
  char reply[148];
  if (QueryLine(link, "IDN?", reply, sizeof reply) != 0) return 0;
  for (char* c = reply; *c; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  if (Contains(reply, "qvl 73m")) m.variant = 0;
  else if (Contains(reply, "qvl 73i")) m.variant = 1;
  else return 0;
  // The number follows "sw:" directly or after blanks, and %lf stops at the first character that
  // cannot belong to it. Text that is no number sets the firmware to 0, unknown.
  const char* sw = std::strstr(reply, "sw:");
  if (!sw) return 0;
  double version = 0;
  if (std::sscanf(sw + 3, "%lf", &version) != 1 || !std::isfinite(version)) {
    m.firmware = 0;
    return 0;
  }
  m.firmware = version;
  return 1;
}

// The measuring function with its range, as each function wants it.
int SendMeasuringFunction(BusLink& link, int address) {
  const CalModelInfo& info = CurrentCalModel();
  const int function = Main(info.mmode).value;
  // Minus 1 stands for the automatic range, which the line commands turn into ":AUTO".
  const double fullScale = RangeFullScale(RangeTableOf(function));
  if (function == info.temperature) return SendTempSensor(link, Sensor(kCalSensor).value);
  if (function == info.frequency) return SendSensRangeHv(link, function, fullScale);
  // Continuity goes out without a range on both models, the diode test just on the 73I; a 74C
  // diode test falls through to the plain range line at the end.
  if (function == info.continuity || (!Is74C() && function == info.diode)) return SendSensFunctionOnly(link, function);
  if (!Is74C() && (function == 2 || function == 4 || function == 6)) {
    // Function 6 needs variant 1. Any other variant gets a warning with its address, and the 0
    // returned here ends the send to that instrument.
    if (function == 6 && CalDialog().variant != 1) {
      if (Ui()) Ui()->Warning(FormatWithIntegers(UiText(kTextNot73I, 255), {address}), kCaption);
      return 0;
    }
    // A "no", or no user interface to ask, counts as a failed send, so these functions are not
    // switched on without consent.
    if (!Ui() || !Ui()->Ask(UiText(kAskHighResistance, 255), kCaption)) return 0;
    // SendSensFunction uses either the range or the voltage class: function 6 sends the class and
    // ignores the 0 given as range, while 2 and 4 send the range and ignore the class.
    return SendSensFunction(link, function, function == 6 ? 0 : fullScale, Main(k73RHVolt).value);
  }
  return SendSensRange(link, function, fullScale);
}

// Ramp first, then interval; a refused ramp keeps the interval from being sent. The sensor counts
// just in mode 2, temperature, hence -1 otherwise. Begin and end currents travel in the tables'
// own unit, unlike the source value in SendSource.
int SendPrograms(BusLink& link) {
  const int rampMode = Ramp(kRampMMode).value;
  const int intMode = Interval(kIntMMode).value;
  return SetRamp(link, rampMode, rampMode == 2 ? Ramp(kRampSensor).value : -1, Ramp(kRampRep).value,
                 CalNumber(Ramp(kRampTime1)), CalNumber(Ramp(kRampTime2)), CalNumber(Ramp(kRampTime3)),
                 CalNumber(Ramp(kRampBegin)), CalNumber(Ramp(kRampEnd))) &&
         SetInterval(link, intMode, intMode == 2 ? Interval(kIntSensor).value : -1, Interval(kIntAM).value,
                     CalNumber(Interval(kIntStepTime)), CalNumber(Interval(kIntSteps)), CalNumber(Interval(kIntBegin)),
                     CalNumber(Interval(kIntEnd)));
}

int SendSource(BusLink& link) {
  const int mode = Main(k74OMMode).value;
  double value = CalNumber(Main(k74OValue));
  // Currents are kept in milliamperes and sent in amperes.
  if (mode == 3 || mode == 4) value /= 1000;
  // With the division above, 20 in the table goes out as 0.02 in modes 3 and 4.
  return SetSource(link, mode, mode == 2 ? Sensor(kCalSensor).value : -1, value);
}

// The ramp is complete in the table before the interval is asked for, so a failing interval query
// returns 0 with the ramp already taken over.
int ReadPrograms(BusLink& link) {
  int function = -1, sensor = -1, mode = 0, count = 0;
  double t1 = 0, t2 = 0, t3 = 0, start = 0, end = 0;
  if (!ReadRamp(link, &function, &sensor, &mode, &t1, &t2, &t3, &start, &end)) return 0;
  StoreCalValue(Ramp(kRampMMode), function);
  StoreCalValue(Ramp(kRampSensor), sensor < 0 ? 0 : sensor);
  StoreCalValue(Ramp(kRampRep), mode);
  // Begin and end are checked against limits that depend on mode and sensor, so those are stored
  // first and the limits renewed before the values. With the voltage limits 0 to 15 still in
  // force, a current of 20 would be refused.
  ApplyCalOutputLimits();
  StoreCalNumber(Ramp(kRampBegin), start);
  StoreCalNumber(Ramp(kRampEnd), end);
  StoreCalNumber(Ramp(kRampTime1), t1);
  StoreCalNumber(Ramp(kRampTime2), t2);
  StoreCalNumber(Ramp(kRampTime3), t3);
  function = sensor = -1;
  mode = 0;
  if (!ReadInterval(link, &function, &sensor, &mode, &t1, &count, &start, &end)) return 0;
  StoreCalValue(Interval(kIntMMode), function);
  StoreCalValue(Interval(kIntSensor), sensor < 0 ? 0 : sensor);
  StoreCalValue(Interval(kIntAM), mode);
  // The same order as for the ramp: mode and sensor, limits, then values.
  ApplyCalOutputLimits();
  StoreCalNumber(Interval(kIntBegin), start);
  StoreCalNumber(Interval(kIntEnd), end);
  StoreCalNumber(Interval(kIntSteps), count);
  StoreCalNumber(Interval(kIntStepTime), t1);
  return 1;
}

}  // namespace

// One model for the whole process, created at the first call; callers get a reference and change
// it in place.
CalDialogModel& CalDialog() {
  static CalDialogModel model;
  return model;
}

bool CalSelectionValid(const CalBus& bus) {
  const CalDialogModel& m = CalDialog();
  return bus.link && !bus.demonstration && m.selected >= 0 && m.selected < m.count;
}

// The line state gets the same model as the tables, because the search picks its identification
// mark by it and later lines their word lists. The chosen index is left as it was and may lie past
// the new count until FillCalAddressBox has corrected it.
int FindCalibrators(CalBus& bus) {
  CalDialogModel& m = CalDialog();
  SelectCalModel(CalibratorSetup().model);
  LineLink().model = CalibratorSetup().model;
  m.count = 0;
  if (bus.demonstration) {
    m.addresses[0] = 3;
    m.addresses[1] = 7;
    m.count = 2;
  } else if (bus.link) {
    // The search tries addresses 1 to 15, so 15 places hold the longest possible result, here and
    // in the dialog model.
    uint8_t list[15] = {};
    const int n = SearchAsciiDevices(*bus.link, list);
    for (int i = 0; i < n && i < 15; ++i) m.addresses[m.count++] = list[i];
  }
  return m.count;
}

// With entry 4 chosen and just two instruments found, the choice becomes 1. With none found the
// box shows -1 and no count, while the model's choice stays for a later search.
CalAddressBox FillCalAddressBox() {
  CalDialogModel& m = CalDialog();
  CalAddressBox box;
  for (int i = 0; i < m.count; ++i) box.entries.push_back(std::to_string(m.addresses[i]));
  if (m.count > 0) {
    box.countText = std::to_string(m.count);
    if (m.selected < 0) m.selected = 0;
    if (m.selected > m.count - 1) m.selected = m.count - 1;
    box.selected = m.selected;
  }
  m.shown = box.selected;
  return box;
}

// An entry without a command or without a query text counts as done and keeps its value. A query
// that fails, or an answer outside the word list, returns 0 and also leaves the value alone.
int QueryCalParam(BusLink& link, int table, int index) {
  CalParamEntry& e = CalEntry(table, index);
  if (!e.command) return 1;
  const std::string query = LibraryString(e.command + 1);
  if (query.empty()) return 1;
  if (e.words) {
    std::vector<std::string> words;
    std::vector<const char*> list;
    for (int i = 0; i < e.countOrDecimals; ++i) words.push_back(LibraryString(e.words + i));
    // The pointers are taken in a second pass, once the vector has stopped growing; growth moves
    // the strings and would leave earlier pointers dangling.
    for (const std::string& w : words) list.push_back(w.c_str());
    int choice = -1;
    if (!QueryTextChoice(link, query.c_str(), list.data(), static_cast<int>(list.size()), &choice)) return 0;
    e.value = choice;
    return 1;
  }
  double x = 0;
  if (!QueryNumber(link, query.c_str(), &x)) return 0;
  // A number outside the entry's limits is not taken.
  StoreCalNumber(e, x);
  return 1;
}

int SendCalParam(BusLink& link, int table, int index) {
  const CalParamEntry& e = CalEntry(table, index);
  if (!e.command) return 1;
  const std::string command = LibraryString(e.command);
  // The value is added to the first word's id, so it has to be a valid choice index; StoreCalValue
  // ensures that for the values it stores.
  if (e.words) return SendTextPair(link, command.c_str(), LibraryString(e.words + e.value).c_str());
  return SendTextValue(link, command.c_str(), CalNumber(e));
}

// Stops at the first failure; the entries read before it keep their new values.
int QueryCalTable(BusLink& link, int table) {
  for (int i = 0; i < CalEntryCount(table); ++i)
    if (!QueryCalParam(link, table, i)) return 0;
  return 1;
}

int SendCalTable(BusLink& link, int table) {
  for (int i = 0; i < CalEntryCount(table); ++i)
    if (!SendCalParam(link, table, i)) return 0;
  return 1;
}

// The reset comes first, so a read that breaks off leaves defaults wherever nothing was read yet.
// An invalid selection reports 1 with the tables just reset.
int ReadCalibratorSetup(CalBus& bus) {
  ResetCalibratorSetup();
  if (!CalSelectionValid(bus)) return 1;
  BusLink& link = *bus.link;
  const CalModelInfo& info = CurrentCalModel();
  // The 73I fills three of the four bytes; the last stays 0.
  uint8_t status[4] = {};
  if (!SelectAddress(link, SelectedAddress()) || !ReadStatus(link, status)) return 0;
  Main(info.zero).value = status[0] & 1;
  // Both low bits set give mode 2, otherwise bit 0 alone decides: 3 gives 2, 1 gives 1, 2 gives 0.
  if (Is74C()) Main(k74SDMode).value = (status[1] & 3) == 3 ? 2 : status[1] & 1;
  if (!QueryCalTable(link, kCalMainTable) || !QueryCalTable(link, kCalSensorTable)) return 0;
  // The External Reference just read is taken to be in the unit just read. With the held unit left
  // at degrees C from the reset, AlignCalReference would convert a Fahrenheit value a second time.
  if (Is74C()) CalibratorSetup().heldUnit = static_cast<int16_t>(Sensor(k74Unit).value);
  int function = -1, sensor = -1, source = 0, voltageClass = 0;
  double range = -1;
  if (!ReadSettings(link, &function, &sensor, &range, &source, &voltageClass)) return 0;
  if (function < 0) function = 0;
  // The 73I's settings reply has no word of its own for function 4, whose place in the word list
  // is "---"; status bit 0x10 turns function 3 into it.
  if (!Is74C() && function == 3 && (status[1] & 0x10)) function = 4;
  StoreCalValue(Main(info.mmode), function);
  if (Is74C()) StoreCalValue(Main(k74OMMode), source);
  else StoreCalValue(Main(k73RHVolt), voltageClass);
  // The reply carries either a sensor or a range, so the range selection is touched just when no
  // sensor came.
  if (sensor >= 0) {
    StoreCalValue(Sensor(kCalSensor), sensor);
  } else {
    const int table = RangeTableOf(Main(info.mmode).value);
    if (table >= 0) CalRanges(table).selected = static_cast<int16_t>(PickRangeForValue(table, range));
  }
  if (!Is74C()) return 1;
  if (!ReadPrograms(link)) return 0;
  double output = 0;
  // The result is not tested: after a failed query the output is 0, which StoreCalNumber takes
  // just where the limits admit 0.
  ReadOutput(link, &output);
  const int mode = Main(k74OMMode).value;
  if (mode == 3 || mode == 4) output *= 1000;
  // The limits must follow the source mode read above before the value is checked against them.
  ApplyCalOutputLimits();
  StoreCalNumber(Main(k74OValue), output);
  return 1;
}

// An address outside 1 to 15, demonstration mode or a missing link means nothing to send and
// reports 1.
int SendCalibratorSetup(CalBus& bus, int address) {
  if (address < 1 || address > 15 || bus.demonstration || !bus.link) return 1;
  BusLink& link = *bus.link;
  CalDialogModel& m = CalDialog();
  const int sdMode = Is74C() ? Main(k74SDMode).value : 0;
  // Checked before any line goes out: nothing at all is sent then.
  if (Is74C() && sdMode == 2 && !DualDisplayPossible()) {
    if (Ui()) Ui()->Warning(UiText(kTextDualDisplay, 255), kCaption);
    return 1;
  }
  // The reference is brought into the chosen unit and the values are clamped before the first line
  // is built, since the lines take them from the tables.
  AlignCalReference();
  ApplyCalOutputLimits();
  if (!SelectAddress(link, address)) m.firmware = 0;
  // Must precede the measuring function and the main table, which depend on the variant and the
  // firmware found here.
  if (!Is74C() && !IdentifyMeter(link)) return 0;
  if (Is74C()) {
    if (!SendPrograms(link) || !SendCalParam(link, kCalMainTable, k74SDMode)) return 0;
    // Mode 0 sends the measuring function alone, mode 1 the source alone and mode 2 both.
    if (sdMode != 0 && !SendSource(link)) return 0;
  }
  if ((!Is74C() || sdMode != 1) && !SendMeasuringFunction(link, address)) return 0;
  for (int i = 0; i < CalEntryCount(kCalMainTable); ++i) {
    // Firmware 4.19 skips both lines, 4.20 gets them.
    if (!Is74C() && (i == k73Rate || i == k73Zero) && m.firmware < kRateAndZeroFirmware) continue;
    // A 73I that refuses the zero line does not stop the transfer; any other refusal does.
    if (!SendCalParam(link, kCalMainTable, i) && (Is74C() || i != k73Zero)) return 0;
  }
  return SendCalTable(link, kCalSensorTable);
}

// A failure does not stop the round, so the remaining instruments still get the set-up; the result
// is 0 if one or more failed. The question about high resistance comes up anew for each
// instrument.
int SendCalibratorSetupToAll(CalBus& bus) {
  const CalDialogModel& m = CalDialog();
  int ok = 1;
  for (int i = 0; i < m.count; ++i)
    if (!SendCalibratorSetup(bus, m.addresses[i])) ok = 0;
  return ok;
}

int SetCalibratorClock(CalBus& bus) {
  if (!CalSelectionValid(bus)) return 1;
  BusLink& link = *bus.link;
  if (!SelectAddress(link, SelectedAddress())) return 0;
  // Read after the selection, so that the waiting time of that exchange does not make the clock
  // late.
  const BusLink::LocalTime t = link.Now();
  return SetClockLine(link, LineClock{t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second});
}

// Unlike setting the clock, a missing selection is reported as 0 here.
int ClearCalibratorMemory(CalBus& bus) {
  if (!CalSelectionValid(bus)) return 0;
  return SelectAddress(*bus.link, SelectedAddress()) && ClearMemoryLine(*bus.link) ? 1 : 0;
}

int StartStopProgram(CalBus& bus, int index) {
  if (!CalSelectionValid(bus) || index < 0 || index > 5) return 0;
  if (!SelectAddress(*bus.link, SelectedAddress())) return 0;
  return SendLine(*bus.link, kProgramCommands[index]);
}

std::string ReadCalibratorClockText(CalBus& bus, int64_t pcNow) {
  if (!CalSelectionValid(bus)) return SetupClockText(pcNow, kCalibratorWeekdayBase, Ui());
  int64_t time = 0;
  if (!SelectAddress(*bus.link, SelectedAddress()) || !ReadClockLine(*bus.link, &time)) return kNoValue;
  return SetupClockText(time, kCalibratorWeekdayBase, Ui());
}

std::string ReadBatteryText(CalBus& bus) {
  if (!CalSelectionValid(bus)) return kNoValue;
  char reply[49];
  if (!SelectAddress(*bus.link, SelectedAddress()) || QueryLine(*bus.link, "BATT?", reply, sizeof reply) != 0)
    return kNoValue;
  double volts = 0;
  // %lf also accepts "nan", which would pass both limits below because comparisons with it are
  // false. An infinite value needs no test, as the limits catch it.
  if (std::sscanf(reply, "%lf", &volts) != 1 || std::isnan(volts)) return kNoValue;
  if (volts < 0) volts = 0;
  if (volts > 20) volts = 20;
  char text[32];
  std::snprintf(text, sizeof text, "%0.1lf V", volts);
  return text;
}

// Three conditions decide: an address from the found list is shown, the window shows an
// instrument's data, or it shows data of either origin. The remaining controls are fixed.
std::vector<std::pair<int, bool>> CalControlStates() {
  const CalDialogModel& m = CalDialog();
  const bool shown = m.shown >= 0 && m.shown < m.count;
  const bool instrument = m.state == kCalShowsInstrument;
  const bool data = m.state != kCalShowsNothing;
  return {
      {1602, shown}, {1015, shown}, {1603, instrument}, {1611, instrument}, {1604, false},
      {1605, data},  {1606, data},  {1607, data},       {1610, data},       {1613, data},
      {1614, data},  {1615, true},  {1616, true},       {1617, true},       {1618, true},
      {1619, true},  {1620, true},
  };
}

}  // namespace family_i
