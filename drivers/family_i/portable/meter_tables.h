// The set-up of a family I bus multimeter as the set-up dialog, the set-up
// files and the parameter print-out see it: four tables of rows (main,
// trigger, sensor, generator), each row one setting with its control, its
// list of choices or its number format, the meter classes it applies to and
// its value; the control slots that several rows share; and the rules that
// switch rows on and off as other settings change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace family_i {

// The multimeter kind as one bit: kinds 4 to 8 give 1, kind 9 gives 2,
// kind 10 gives 4, kind 11 and above 8; other kinds 0.
uint8_t KindClass(int kind);

enum MeterTableId { kMainTable = 0, kTriggerTable = 1, kSensorTable = 2, kGeneratorTable = 3, kMeterTables = 4 };

enum ParamKind : int16_t { kParamList = 0, kParamSpin = 1, kParamNumber = 2 };

// Number formats of a row (its count field when it is not a list): 0 to 9
// decimals; 10 the value kept divided by 10; 20 to 29 (code - 20) decimals
// shown in engineering form; -1 a date (seconds since 1970), -2 a time of
// day h:mm:ss, -3 a time span h:mm (both in seconds).
enum : int16_t { kCodeDate = -1, kCodeTime = -2, kCodeSpan = -3, kCodeTenths = 10, kCodeEngineering = 20 };

struct MeterParamEntry {
  int16_t key;        // key word of the set-up file (string id), 0 none
  int16_t label;      // print label (text id), 0 not printed
  int16_t kind;       // ParamKind
  int16_t control;    // dialog control
  int16_t listBase;   // list: first choice's text id; spin row: its scroll bar
  int16_t count;      // list: choices; number: format code
  int16_t classMask;  // KindClass bits the row applies to
  int16_t selector;   // < 0 off, 0 always shown, n > 0 shown while its slot shows n
  double minimum, maximum;  // real-value limits of a number row
  int32_t value;      // choice index, or the number scaled by its format
};

// A control shared by several rows; the selector picks the row it shows.
struct RangeSlot {
  int16_t kind;      // control kind (0)
  int16_t control;
  int16_t spin;
  int16_t selector;  // -1: nothing shown
};

// Named rows.
enum : int {
  kMainDurationSwitch = 3,
  kMainDurationDay = 4,
  kMainDuration = 5,
  kMainCycle = 8,
  kMainModeC48 = 9,
  kMainModeC12 = 10,
  kMainAutoRange = 11,
  kMainFirstRange = 12,   // first range row: 12 + group
  kMainSecondRange = 20,  // second range row: 20 + group
  kMainReferenceChoice = 23,
  kMainEnergyPulse = 33,
  kMainIntegrationUnitC8 = 34,
  kMainRows = 41,
};
enum : int {
  kTrigMeasureC48 = 0,
  kTrigMeasureC2 = 1,
  kTrigMeasureC1 = 2,
  kTrigMode = 3,
  kTrigPre = 4,
  kTrigRe = 5,
  kTrigTimeMode = 6,
  kTrigDateMode = 7,
  kTrigTimeValue = 8,
  kTrigDateValue = 9,
  kTrigMainsRange = 10,
  kTrigMainsPulse = 11,
  kTrigMainsDrops = 12,
  kTriggerRows = 35,
};
enum : int {
  kSensTypeC48 = 0,
  kSensTypeC1 = 1,
  kSensRefMode = 2,
  kSensUnit = 3,
  kSensLead = 4,
  kSensRefTemp = 5,
  kSensTypeC2 = 6,
  kSensorRows = 7,
};
enum : int { kGenMode = 0, kGenFixedFreq = 1, kGenDelay = 2, kGenPulses = 3, kGenUserFreq = 4, kGeneratorRows = 5 };

// What the set-up code says to the user: language texts and warning boxes.
class MeterSetupUi {
 public:
  virtual ~MeterSetupUi() = default;
  // The language text of an id, at most size - 1 characters.
  virtual std::string Text(int id, int size) = 0;
  // A warning box with the text and the caption's text.
  virtual void Warning(const std::string& text, int caption) = 0;
  // A yes/no question with the text and the caption's text; true for Yes.
  virtual bool Ask(const std::string& text, int caption) {
    (void)text;
    (void)caption;
    return false;
  }
};

// Warning box by text id.
void Warn(MeterSetupUi* ui, int text, int caption);
// The text id used as a format for one whole number, followed by text2.
void WarnWithNumber(MeterSetupUi* ui, int text, int caption, long n, const std::string& text2 = "");

// The meters of a class as the dialog names them: class 1 text 21006,
// class 2 text 21000, classes 4 and 8 text 21001, class 8 followed by
// " 1.2+".
std::string DeviceClassText(uint8_t kindClass);

// The module's set-up: the four tables, the slots, the current class and
// the unit the reference temperature was last expressed in.
struct MeterSetupState {
  std::vector<MeterParamEntry> tables[kMeterTables];
  std::vector<RangeSlot> slots[kMeterTables];
  uint8_t kindClass = 0;
  int16_t rememberedUnit = 0;  // 0 Celsius, 1 Fahrenheit
  bool otherKind = false;      // a send met a meter of another class
  MeterSetupUi* ui = nullptr;  // warnings (none: silent)
};
MeterSetupState& MeterSetup();
// The tables as built in, values at their defaults (used at start-up and by
// tests).
void RestoreMeterTables();

MeterParamEntry& MeterRow(int table, int row);
int MeterRowCount(int table);
// The slot of a control in a table, or NULL.
RangeSlot* MeterSlot(int table, int control);

// Stores a real value into a number row: warning 21520 (caption 21521) and
// no change when it lies outside the row's limits (or is no number at all).
// Returns 1 when stored.
int StoreParamValue(MeterParamEntry& row, double x);
// The real value of a number row, and of another scaled value of the row.
double ParamRealValue(const MeterParamEntry& row);
double ScaledToReal(const MeterParamEntry& row, double scaled);
// All four tables at their defaults; the trigger mode 4 (off), the date
// trigger at `now` (seconds since 1970) and the remembered unit Celsius.
void ResetMeterSetup(int64_t now);

// The value text of a number row (date and time rows in their forms).
std::string FormatParamValue(const MeterParamEntry& row);

// The row applies to the current class and its selector shows it now.
bool RowApplies(int table, int row);
// The rules of a table: rows switched on (selector 0) and off (-1), the
// slots' selectors; the sensor table first converts the reference
// temperature into a newly chosen unit.
void ApplyMeterRules(int table);

// The first range group (0 to 7, -1 none) and the second (0 to 2, -1 none)
// of a measuring mode in a class.
int FirstRangeGroup(uint8_t kindClass, int mode);
int SecondRangeGroup(uint8_t kindClass, int mode);
// The main table's measuring mode row of the current class.
int ModeRow(uint8_t kindClass);

// The trigger is armed: class 1, 4 or 8 and the trigger mode below 4.
bool IsTriggerActive();
// Text ids of the trigger dialog's limit captions (controls 1503, 1504).
void TriggerLimitCaptions(int* high, int* low);

// What one control of a table shows after ApplyMeterRules: a row, or
// "- - - -" (row -1) disabled.
struct MeterControlView {
  int control = 0;
  int kind = kParamList;  // of the row shown, or of the control's rows
  int spin = 0;           // spin scroll bar, 0 none
  int row = -1;
  bool enabled = false;
};
// Applies the table's rules and says what each of its controls shows.
// Controls that no row of the current class fills are blanked too.
std::vector<MeterControlView> PlanMeterControls(int table);

// A combo box choice: the rows of the table with this control that apply
// take the index (a list index outside the row's choices is ignored).
// Returns 1 when a value changed.
int StoreMeterChoice(int table, int control, int index);
// The first row of a table with this control that applies (-1 none).
int FirstApplyingRow(int table, int control);
// A typed text for an edit control: a date or time span for rows with a
// negative format code, else a number. Returns 1 when stored; a text that
// is no number or time changes nothing.
int CommitMeterText(int table, int row, const char* text);

// The spin of a number row: a run of steps with a multiplier that grows
// tenfold after every tenth step and falls back near a limit.
struct SpinState {
  int multiplier = 1;
  int32_t low = 0, high = 0;  // limits scaled like the value
};
// One step up (+1) or down (-1); newRun starts a run (multiplier 1, limits
// from the row). Returns 1 when the value changed.
int StepMeterSpin(MeterParamEntry& row, SpinState& spin, int direction, bool newRun);
// The step itself, on a scaled value within the spin's limits: every set-up
// table's spin controls count this way. Returns 1 when the value changed.
int StepSpinValue(int32_t* value, SpinState& spin, int direction);

}  // namespace family_i
