// The set-up of the two text-speaking instruments, the calibrator 74C and
// the meter 73I, as their set-up dialog, the transfer, the set-up files and
// the print-out see it: per model a main table and a sensor table (the 74C
// also a ramp and an interval program table) of entries, each with its
// control, list of choices or number format, the line command and words it
// travels with, its print label and its value; the range tables of the
// measuring functions; the output limits of the source values; and the
// rules that decide what the dialogs show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/family_i/portable/meter_tables.h"

namespace family_i {

enum CalTableId { kCalMainTable = 0, kCalRampTable = 1, kCalSensorTable = 2, kCalIntTable = 3, kCalTables = 4 };
enum : int16_t { kCalList = 0, kCalSpin = 1 };
enum CalModelId { kModel74C = 0, kModel73I = 1 };

struct CalParamEntry {
  const char* key;          // key in the set-up file
  int32_t printLabel;       // text id of the print-out's label, 0 not printed
  int16_t kind;             // kCalList, kCalSpin
  int16_t control;          // dialog control
  int16_t listOrSpin;       // list: first choice's text id; spin: its spin control
  int16_t countOrDecimals;  // list: choices; spin: decimals
  int16_t command;          // the setting command's string id (its query is the next id); 0 none
  int16_t words;            // the first of the words the command takes (choice i: words + i); 0 a number
  double minimum, maximum;  // accepted range of a number
  int32_t value;            // choice, or the number times 10^decimals
};

// One range table of the measuring functions.
struct CalRangeTable {
  int16_t selected;   // the chosen range
  int16_t firstText;  // text id of the first range's name
  int16_t count;      // ranges, 0 none
  int16_t exponent;   // decimal exponent of the first range
};

// Entries of the 74C's tables.
enum : int { k74Rate = 0, k74SDMode = 1, k74Zero = 2, k74WMode = 3, k74MMode = 4, k74OMMode = 5, k74OValue = 6 };
enum : int { k73Rate = 0, k73Zero = 1, k73MMode = 2, k73RHVolt = 3 };
enum : int { kCalSensor = 0, k74ReferenceMode = 1, k74Unit = 2, k74LeadResistance = 3, k74ExternalReference = 4 };
enum : int {
  kRampMMode = 0,
  kRampRep = 1,
  kRampTime1 = 2,
  kRampTime2 = 3,
  kRampTime3 = 4,
  kRampBegin = 5,
  kRampEnd = 6,
  kRampSensor = 7,
};
enum : int {
  kIntMMode = 0,
  kIntAM = 1,
  kIntStepTime = 2,
  kIntSteps = 3,
  kIntBegin = 4,
  kIntEnd = 5,
  kIntSensor = 6,
};

// What differs between the two models.
struct CalModelInfo {
  int mainEntries, mmode, zero;
  int sensorEntries, sensor, unit, lead;
  int sensors;      // sensors offered
  int rangeTables;
  // Function indices of DC voltage, AC voltage, resistance, low resistance,
  // continuity, diode, frequency and temperature.
  int dcVolt, acVolt, resistance, lowResistance, continuity, diode, frequency, temperature;
  int voltageRanges;
  int functionWords;  // string id of the first SENS: function word
  int settingWords;   // string id of the first SET? reply word
};
const CalModelInfo& CalModel(int model);

struct CalibratorSetupState {
  int model = kModel74C;
  // Both models' tables and range tables; the model in force picks them.
  std::vector<CalParamEntry> tables[2][kCalTables];
  std::vector<CalRangeTable> ranges[2];
  int16_t heldUnit = 0;      // unit of the 74C's stored External Reference
  int shownRangeTable = -1;  // the range table in the range box, -1 must be refilled
  MeterSetupUi* ui = nullptr;
};
CalibratorSetupState& CalibratorSetup();
// Both models' tables as built in, values at their defaults.
void RestoreCalibratorTables();
// The model in force (0 74C, 1 73I) and its constants.
void SelectCalModel(int model);
const CalModelInfo& CurrentCalModel();

CalParamEntry& CalEntry(int table, int index);
int CalEntryCount(int table);
CalRangeTable& CalRanges(int table);

// Every list entry 0, every number the larger of its minimum and 0, in the
// model's tables; every range selection 0, the range box to be refilled,
// the held unit degrees C.
void ResetCalibratorSetup();

// A number into an entry: taken only within its limits, multiplied by 10
// once per decimal and rounded half away from zero. 1 stored.
int StoreCalNumber(CalParamEntry& entry, double x);
// A whole value from a set-up file: a list takes one of its choices, a
// number a value within its limits. 1 stored.
int StoreCalValue(CalParamEntry& entry, int64_t value);
// The number an entry stands for.
double CalNumber(const CalParamEntry& entry);

// The range table of a measuring function of the model in force (-1 none).
int RangeTableOf(int function);
// Whether range 0 of a range table is automatic.
bool HasAutoRange(int table);
// The full scale of a table's selected range; -1 for the automatic range
// (and for a table without ranges).
double RangeFullScale(int table);
// The range whose full scale holds a reported value.
int PickRangeForValue(int table, double x);

// The limits of a temperature sensor in a unit (0 degrees C, 1 degrees F); a
// sensor outside the table counts as 0, another unit as 0.
void SensorLimits(int sensor, int unit, double* minimum, double* maximum);
// The limits of a source value by its output mode (0 voltage 0 to 15, 1
// resistance 5 to 2000, 2 temperature the sensor's, 3 and 4 current 0 to
// 24): they become the entry's limits and its value is clamped into them.
void SetOutputLimits(CalParamEntry& valueEntry, int mode, int sensor);
// The output limits of the 74C's output value and of the programs' begin
// and end values.
void ApplyCalOutputLimits();
// The 74C's External Reference into the unit that "Unit" names, from the
// held unit; the held unit becomes "Unit".
void AlignCalReference();

// What one control of a table shows: an entry, or "- - - -" disabled.
struct CalControlView {
  int control = 0;
  int kind = kCalList;
  int spin = 0;
  int entry = -1;
  bool enabled = false;
};
// The rules applied (the sensor table converts the External Reference, the
// output limits), each control of the table with what it shows.
std::vector<CalControlView> PlanCalControls(int table);

// The range box: whether it has to change (a function with another range
// table), and then its names and selection, or disabled for a table without
// ranges.
struct CalRangeBoxView {
  bool refill = false;
  bool enabled = false;
  std::vector<std::string> names;
  int selected = -1;
};
CalRangeBoxView PlanRangeBox();
// A choice in the range box into the shown range table.
void StoreRangeChoice(int index);
// The range box is refilled at its next showing.
void ForgetRangeBox();

// The 74C's sensor information: the name and "min c max unit" (c the
// character 247); false when it is hidden.
bool CalSensorInfo(std::string* name, std::string* limits);

// A combo box choice into the entry of the control. 1 when there was one.
int StoreCalChoice(int table, int control, int index);
int CalEditEntry(int table, int control);
// A typed number (point or comma, any decimals). 1 stored.
int CommitCalText(int table, int entry, const char* text);
std::string FormatCalValue(const CalParamEntry& entry);
int CalSpinEntry(int table, int spin);
int StepCalSpin(CalParamEntry& entry, SpinState& spin, int direction, bool newRun);

// The print-out of the model's set-up as lines: an empty line, a title,
// label and value lines.
struct CalPrintLine {
  std::string label, value;
  bool blank = false;
};
std::vector<CalPrintLine> CalPrintLines();

}  // namespace family_i
