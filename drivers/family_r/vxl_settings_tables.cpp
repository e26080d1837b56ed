/*
 * Answers what the settings code must know about a meter model: its modes, and the ranges, switch
 * positions, sensors and parameters that go with them, with the texts the meter uses. The data are
 * constant tables indexed by mode or model number, and the functions look them up and return
 * pointers into them or small structs. The mode number is the link: VxlModeOfReply gets it from a
 * reply, VxlModePosition checks it against the model's list, and VxlModeRangeTable and
 * VxlSwitchPositionTable start from it. Nothing changes at run time, so the calls need no order.
 */
#include "drivers/family_r/vxl_settings_tables.h"

#include <cmath>
#include <cstring>

namespace {

// Bit n of a model mask stands for model n. A negative model or one above 31 would be an undefined
// shift, so VxlParamExists checks the range before it calls this.
constexpr uint32_t Bit(int model) { return 1u << model; }
// The 14 low bits, models 0 to 13. A further model needs this count raised, together with the
// 14-entry tables and the range checks against 14 further down.
constexpr uint32_t kAllModels = (1u << 14) - 1;

// ---------------------------------------------------------------------------
// "SET?" patterns. A pattern ending in '*' matches any rest; a second pattern
// is an alternative; an excluded text keeps a reply that begins with it out.

struct ModePattern {
  // A null pattern marks a mode number that the table does not name, and VxlModeOfReply skips it.
  const char* Pattern;
  // A second spelling of the same mode; null when there is none, which PatternMatches treats as no
  // match.
  const char* Alternative;
  // Compared as a prefix and tested before the patterns, so it wins over a pattern that would
  // match as well.
  const char* Excluded;
};

// The row number is the mode number, so rows must keep their places. The first matching row wins:
// "CLIP_AC*" of mode 20 would also take "CLIP_ACDC", which belongs to mode 22, and the excluded
// text keeps that reply for the later row. Patterns without a star are compared whole, so
// "FREQ_VAC" does not catch "FREQ_VACDC".
const ModePattern kModePatterns[kVxlModeCount] = {
    {"VAC", nullptr, nullptr},          {"VAC_F", nullptr, nullptr},       {"VDC", nullptr, nullptr},
    {"VACDC", nullptr, nullptr},        {"IAC", nullptr, nullptr},         {"IDC", nullptr, nullptr},
    {"IACDC", nullptr, nullptr},        {"FREQ_VAC", nullptr, nullptr},    {"FREQ_IAC", nullptr, nullptr},
    {"FREQ_TTL", nullptr, nullptr},     {"DUTY*", nullptr, nullptr},       {"RES", nullptr, nullptr},
    {"BUZ", nullptr, nullptr},          {"TEMP_*", nullptr, nullptr},      {"DIO", nullptr, nullptr},
    {"CAP", nullptr, nullptr},          {"RSL", nullptr, nullptr},         {"LEN", nullptr, nullptr},
    {"RISO", nullptr, nullptr},         {"VISO", nullptr, nullptr},        {"CLIP_AC*", nullptr, "CLIP_ACDC"},
    {"CLIP_DC", nullptr, nullptr},      {"CLIP_ACDC*", nullptr, nullptr},  {"FREQ_CLIP", "FREQ_CLIP_AC", nullptr},
    {"DB", "DB_VAC", nullptr},          {"ICLIP_AC", nullptr, nullptr},    {"ICLIP_DC", nullptr, nullptr},
    {"ICLIP_ACDC", nullptr, nullptr},   {"MAINS", nullptr, nullptr},       {"HARM_VOLT", nullptr, nullptr},
    {"HARM_CURR", nullptr, nullptr},    {"HARM_CLIP", nullptr, nullptr},   {"HARM_ICLIP", nullptr, nullptr},
    {"PWR", nullptr, nullptr},          {"PWR_ICLIP", nullptr, nullptr},   {"COND", nullptr, nullptr},
    {"EVENTS_DC", nullptr, nullptr},    {"EVENTS_AC", nullptr, nullptr},   {"VACDC_F", nullptr, nullptr},
    {"FREQ_VACDC", nullptr, nullptr},   {"FREQ_IACDC", nullptr, nullptr},  {"FREQ_CLIP_ACDC", nullptr, nullptr},
    {"FREQ_ICLIP_AC", nullptr, nullptr}, {"FREQ_ICLIP_ACDC", nullptr, nullptr}, {"DB_VACDC", nullptr, nullptr},
};

// Model 10 names its modes differently, one pattern per mode.
const ModePattern kModel10Patterns[kVxlModeCount] = {
    {"VAC", nullptr, nullptr}, {}, {"VDC", nullptr, nullptr}, {}, {"IAC", nullptr, nullptr},
    {"IDC", nullptr, nullptr}, {}, {"FREQ_VAC*", nullptr, nullptr}, {"FREQ_IAC", nullptr, nullptr}, {}, {},
    {"R", nullptr, nullptr}, {"SHOR*", nullptr, nullptr}, {"TEMP", nullptr, nullptr}, {"D", nullptr, nullptr},
    {"CAP", nullptr, nullptr},
};

// The token must not be null; the pattern may be. With a star the text before it is compared as a
// prefix: "DUTY*" compares 4 characters and so accepts both "DUTY" and "DUTY_VAC". The length test
// keeps an empty pattern from being read in front of its start.
bool PatternMatches(const char* pattern, const char* token) {
  if (!pattern) return false;
  size_t n = strlen(pattern);
  if (n && pattern[n - 1] == '*') return strncmp(token, pattern, n - 1) == 0;
  return strcmp(token, pattern) == 0;
}

// ---------------------------------------------------------------------------
// Modes per model

const int kModes0[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// The order of a list is the order of the choices, not that of the mode numbers: here mode 23
// stands at position 9, between modes 8 and 11. Moving an entry changes what a stored position
// means.
const int kModes1[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 23, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 25};
const int kModes2[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 23, 11, 12, 13, 14, 15, 18, 19, 20, 21, 22, 25};
const int kModes3[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 23, 10, 11, 12, 13, 14, 15, 18, 19, 20, 21, 22, 25};
const int kModes4[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 23, 10, 11, 12, 13, 14, 15, 20, 21, 22, 25, 24};
const int kModes5[] = {0, 2, 3, 20, 21, 22, 7, 23, 11, 12, 13, 14, 24};
const int kModes6[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 23, 11, 12, 13, 14, 20, 21, 22, 25, 24};
const int kModes7[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 23, 11, 12, 13, 14, 15, 20, 21, 22, 25, 24};
const int kModes10[] = {0, 2, 4, 5, 7, 8, 11, 12, 13, 14, 15};
// The event modes 36 and 37, the power modes 33 and 34 and the mains and harmonics modes 28 to 32
// occur in this list alone. VxlModeRangeTable relies on that where it takes the 6000-count lists
// without asking for the model.
const int kModes11[] = {0,  2,  3,  1,  7,  9,  10, 24, 11, 35, 16, 12, 14, 13, 15, 17, 4,  5,
                        6,  20, 21, 22, 23, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37};
const int kModes12[] = {0, 1, 3, 38, 2, 4, 6, 5, 7, 39, 8, 40, 9, 23, 41, 42, 43, 10, 11, 12, 13, 14, 15, 20, 21, 22, 25, 26, 27, 24, 44};
const int kModes13[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 23, 11, 12, 13, 14, 15, 18, 19, 20, 21, 22, 25};

// A list with its length, because the lists differ in length and carry no end mark.
struct ModeList {
  const int* Modes;
  int Count;
};
// Works on true arrays only; with a pointer the division would give a wrong count.
#define VXL_LIST(a) {a, static_cast<int>(sizeof a / sizeof a[0])}
// The index is the model number. Models 8 and 9 share the list of model 0, so all 14 entries are
// filled and a model from 0 to 13 needs no further check.
const ModeList kModeLists[14] = {VXL_LIST(kModes0),  VXL_LIST(kModes1),  VXL_LIST(kModes2),  VXL_LIST(kModes3),
                                 VXL_LIST(kModes4),  VXL_LIST(kModes5),  VXL_LIST(kModes6),  VXL_LIST(kModes7),
                                 VXL_LIST(kModes0),  VXL_LIST(kModes0),  VXL_LIST(kModes10), VXL_LIST(kModes11),
                                 VXL_LIST(kModes12), VXL_LIST(kModes13)};

// ---------------------------------------------------------------------------
// Range lists. The meters come in two sizes of display: 3000 counts (models
// 0 to 3, 8 and 10) and 6000 counts (models 4 to 7, 9 and 11 to 13), with
// decade ranges that end at the meter's top range.

#define U "\xB5"  // micro sign
// Names and values of a range list run in parallel, one index for both, so an entry added to one
// must be added to the other at the same place.
const char* const kVolt3Names[] = {"", "300 mV", "3 V", "30 V", "300 V", "600 V"};
// The values are in the base unit, here volts, and rise through the list, since a range is found
// as the first value not below the one read: 30 gives index 3. The leading -1 marks the automatic
// entry and is what VxlRangeHasAuto tests.
const double kVolt3Values[] = {-1, 0.3, 3, 30, 300, 600};
const char* const kVolt6Names[] = {"", "600 mV", "6 V", "60 V", "600 V", "1000 V"};
const double kVolt6Values[] = {-1, 0.6, 6, 60, 600, 1000};
const char* const kCurr3Names[] = {"", "300 " U "A", "3 mA", "30 mA", "300 mA", "3 A", "10 A"};
// In amperes, so the 300 uA range is 0.0003. The last step ends at 10 A, the top range, instead of
// the next decade.
const double kCurr3Values[] = {-1, 0.0003, 0.003, 0.03, 0.3, 3, 10};
const char* const kCurr6Names[] = {"", "600 " U "A", "6 mA", "60 mA", "600 mA", "6 A", "10 A"};
const double kCurr6Values[] = {-1, 0.0006, 0.006, 0.06, 0.6, 6, 10};
const char* const kRes3Names[] = {"", "300 Ohm", "3 kOhm", "30 kOhm", "300 kOhm", "3 MOhm", "30 MOhm"};
const double kRes3Values[] = {-1, 300, 3e3, 3e4, 3e5, 3e6, 3e7};
const char* const kRes6Names[] = {"", "600 Ohm", "6 kOhm", "60 kOhm", "600 kOhm", "6 MOhm", "60 MOhm"};
const double kRes6Values[] = {-1, 600, 6e3, 6e4, 6e5, 6e6, 6e7};
const char* const kCap3Names[] = {"", "3 nF", "30 nF", "300 nF", "3 " U "F", "30 " U "F", "300 " U "F"};
// In farads: 3 nF is 3e-9.
const double kCap3Values[] = {-1, 3e-9, 3e-8, 3e-7, 3e-6, 3e-5, 3e-4};
const char* const kCap6Names[] = {"", "6 nF", "60 nF", "600 nF", "6 " U "F", "60 " U "F", "600 " U "F"};
const double kCap6Values[] = {-1, 6e-9, 6e-8, 6e-7, 6e-6, 6e-5, 6e-4};
// The voltage and current of a frequency reading: fixed ranges only.
const char* const kFreqVolt3Names[] = {"300 mV", "3 V", "30 V", "300 V", "600 V"};
// Without an automatic entry index 0 is already a real range. The same range therefore has another
// index than in the voltage list: 3 V is 1 here and 2 in kVolt3Values.
const double kFreqVolt3Values[] = {0.3, 3, 30, 300, 600};
const char* const kFreqVolt6Names[] = {"600 mV", "6 V", "60 V", "600 V", "1000 V"};
const double kFreqVolt6Values[] = {0.6, 6, 60, 600, 1000};
const char* const kFreqCurr3Names[] = {"300 " U "A", "3 mA", "30 mA", "300 mA", "3 A", "10 A"};
const double kFreqCurr3Values[] = {0.0003, 0.003, 0.03, 0.3, 3, 10};
const char* const kFreqCurr6Names[] = {"600 " U "A", "6 mA", "60 mA", "600 mA", "6 A", "10 A"};
const double kFreqCurr6Values[] = {0.0006, 0.006, 0.06, 0.6, 6, 10};
// The clamp's output voltage.
const char* const kClamp3Names[] = {"", "300 mV", "3 V"};
// The range is the voltage at the meter's input, not the clamped current; the clamp factor is a
// separate parameter, ClipF.
const double kClamp3Values[] = {-1, 0.3, 3};
const char* const kClamp6Names[] = {"", "600 mV", "6 V"};
const double kClamp6Values[] = {-1, 0.6, 6};
// A current clamp on the current input: the clamp-current kind (6000
// counts), cut to automatic and 600 uA by the model-11 option.
const char* const kIclip3Names[] = {"", "30 mA", "300 mA", "3 A", "10 A"};
const double kIclip3Values[] = {-1, 0.03, 0.3, 3, 10};
const char* const kIclip6Names[] = {"", "60 mA", "600 mA", "6 A", "10 A"};
const double kIclip6Values[] = {-1, 0.06, 0.6, 6, 10};
const char* const kIclipOptionNames[] = {"", "600 " U "A"};
// Two entries against five in kIclip6Values, so an index kept from the longer list may lie beyond
// the end once the option applies.
const double kIclipOptionValues[] = {-1, 0.0006};
// Insulation resistance and the test voltage that models 2, 3 and 13 keep
// as a separate setting.
const char* const kRiso3Names[] = {"", "30 MOhm", "300 MOhm", "3 GOhm"};
const double kRiso3Values[] = {-1, 3e7, 3e8, 3e9};
const char* const kRiso6Names[] = {"", "60 MOhm", "600 MOhm", "6 GOhm"};
const double kRiso6Values[] = {-1, 6e7, 6e8, 6e9};
const char* const kUisoNames[] = {"50 V", "100 V", "250 V", "500 V", "1000 V"};
// In volts, with no automatic entry: one of the five test voltages is set at any time.
const double kUisoValues[] = {50, 100, 250, 500, 1000};
// The sampling of the DC event recorder.
const char* const kEventRateNames[] = {"0.001s", "0.5s"};
// In seconds: 0.001 is one sample per millisecond, 0.5 two per second.
const double kEventRateValues[] = {0.001, 0.5};
#undef U

// Joins the list name to "k...Names" and "k...Values", so VXL_RANGE(Volt3) takes kVolt3Names and
// kVolt3Values. The count comes from the names alone; a shorter value array would be read past its
// end.
#define VXL_RANGE(n) VxlRangeList{static_cast<int>(sizeof k##n##Names / sizeof k##n##Names[0]), k##n##Names, k##n##Values}
// Stands for "no range here". Both pointers are null, so Count must be tested before an entry is
// read.
const VxlRangeList kNone = {0, nullptr, nullptr};

// The row number is the mode number, as in kModePatterns, but these are the texts for commands:
// colons stand where the replies have underscores. Modes 33 and 34 share "PWR:VOLT" and are told
// apart by the separator before the second range. For modes 10 and 24 VxlModeRangeTable replaces
// the token on some models.
const char* const kTokens[kVxlModeCount] = {
    "VOLT:AC", "VOLT_F:AC", "VOLT:DC", "VOLT:ACDC", "CURR:AC", "CURR:DC", "CURR:ACDC", "FREQ:VAC", "FREQ:IAC",
    "FREQ_TTL", "DUTY", "RES", "SHORT", "TEMP", "DIODE", "CAP", "RSL", "LEN", "RISO", "VISO", "CLIP:AC", "CLIP:DC",
    "CLIP:ACDC", "FREQ:CLIP:AC", "DB", "ICLIP:AC", "ICLIP:DC", "ICLIP:ACDC", "MAINS", "HARM:VOLT", "HARM:CURR",
    "HARM:CLIP", "HARM:ICLIP", "PWR:VOLT", "PWR:VOLT", "COND", "EVENTS:DC", "EVENTS:AC", "VOLT_F:ACDC",
    "FREQ:VACDC", "FREQ:IACDC", "FREQ:CLIP:ACDC", "FREQ:ICLIP:AC", "FREQ:ICLIP:ACDC", "DB:ACDC",
};

// Decides between the two families of range lists in VxlModeRangeTable. A model that is not named
// counts as a 3000-count one.
bool SixThousand(int model) {
  switch (model) {
    case 4: case 5: case 6: case 7: case 9: case 11: case 12: case 13: return true;
    default: return false;
  }
}

// ---------------------------------------------------------------------------
// Rotary switches. Positions count from 0 (OFF); each model's position names
// are text ids from its base on.

const int kSwitchTextBase[8] = {20173, 20183, 20193, 20193, 20202, 20212, 20222, 20232};
// The count includes OFF. It equals the distance to the text base of the next different model,
// 20193 + 9 = 20202 for example, so a larger count would run into the next model's texts. Models 2
// and 3 share their nine texts.
const int kSwitchPositions[8] = {10, 10, 9, 9, 10, 10, 10, 10};

// First and Last are both inclusive and equal when a single position fits the mode. A table ends
// with a row whose Mode is -1; without it the search in VxlSwitchPositionTable would run past the
// array.
struct SwitchRow {
  int Mode, First, Last;
};
// Model 0: OFF, V~, V=, mV, Ohm, diode/capacitance, Hz/%, temperature, uA/mA, A.
const SwitchRow kSwitch0[] = {{0, 1, 1},  {1, 1, 1},  {2, 2, 3},  {3, 1, 2},  {4, 8, 9},  {5, 8, 9},
                              {6, 8, 9},  {7, 6, 6},  {8, 8, 9},  {9, 6, 6},  {10, 6, 6}, {11, 4, 4},
                              {12, 4, 4}, {13, 7, 7}, {14, 5, 5}, {15, 5, 5}, {-1, 0, 0}};
// Model 1: OFF, V~, V=, Ohm, capacitance/temperature, insulation,
// low resistance/length, clamp, mA, A.
const SwitchRow kSwitch1[] = {{0, 1, 1},  {1, 1, 1},  {2, 2, 2},  {3, 1, 2},  {4, 8, 9},  {5, 8, 9},
                              {6, 8, 9},  {7, 1, 1},  {8, 8, 9},  {23, 7, 7}, {11, 3, 3}, {12, 3, 3},
                              {13, 4, 4}, {14, 3, 3}, {15, 4, 4}, {16, 6, 6}, {17, 6, 6}, {18, 5, 5},
                              {19, 5, 5}, {20, 7, 7}, {21, 7, 7}, {22, 7, 7}, {25, 8, 8}, {-1, 0, 0}};
// Models 2 and 3: OFF, V~, V=, Ohm, capacitance/temperature, insulation,
// clamp, mA, A. Model 3 also measures duty cycles at V~.
const SwitchRow kSwitch2[] = {{0, 1, 1},  {1, 1, 1},  {2, 2, 2},  {3, 1, 2},  {4, 7, 8},  {5, 7, 8},
                              {6, 7, 8},  {7, 1, 1},  {8, 7, 8},  {23, 6, 6}, {11, 3, 3}, {12, 3, 3},
                              {13, 4, 4}, {14, 3, 3}, {15, 4, 4}, {18, 5, 5}, {19, 5, 5}, {20, 6, 6},
                              {21, 6, 6}, {22, 6, 6}, {25, 7, 7}, {-1, 0, 0}};
const SwitchRow kSwitch3[] = {{0, 1, 1},  {1, 1, 1},  {2, 2, 2},  {3, 1, 2},  {4, 7, 8},  {5, 7, 8},
                              {6, 7, 8},  {7, 1, 1},  {8, 7, 8},  {23, 6, 6}, {10, 1, 1}, {11, 3, 3},
                              {12, 3, 3}, {13, 4, 4}, {14, 3, 3}, {15, 4, 4}, {18, 5, 5}, {19, 5, 5},
                              {20, 6, 6}, {21, 6, 6}, {22, 6, 6}, {25, 7, 7}, {-1, 0, 0}};
// Model 4: OFF, V~, V=, mV, Ohm, capacitance/temperature, Hz/%, clamp, uA/mA, A.
const SwitchRow kSwitch4[] = {{0, 1, 1},  {1, 1, 1},  {2, 2, 3},  {3, 1, 2},  {4, 8, 9},  {5, 8, 9},
                              {6, 8, 9},  {7, 6, 6},  {8, 8, 9},  {9, 6, 6},  {23, 7, 7}, {10, 6, 6},
                              {11, 4, 4}, {12, 4, 4}, {13, 5, 5}, {14, 4, 4}, {15, 5, 5}, {20, 7, 7},
                              {21, 7, 7}, {22, 7, 7}, {25, 8, 8}, {24, 1, 1}, {-1, 0, 0}};
// Model 5: OFF, V~, V=, Ohm, continuity/diode, temperature, clamp A~,
// clamp A=, Hz, dB.
const SwitchRow kSwitch5[] = {{0, 1, 1},  {2, 2, 2},  {3, 1, 2},  {20, 6, 6}, {21, 7, 7},
                              {22, 6, 7}, {7, 8, 8},  {23, 6, 6}, {11, 3, 3}, {12, 4, 4},
                              {13, 5, 5}, {14, 4, 4}, {24, 9, 9}, {-1, 0, 0}};
// Model 6: OFF, V~, V=, mV, Ohm, temperature, clamp, mA, A, dB.
const SwitchRow kSwitch6[] = {{0, 1, 1},  {1, 1, 1},  {2, 2, 3},  {3, 1, 2},  {4, 7, 8},  {5, 7, 8},
                              {6, 7, 8},  {7, 1, 1},  {8, 7, 8},  {23, 6, 6}, {11, 4, 4}, {12, 4, 4},
                              {13, 5, 5}, {14, 4, 4}, {20, 6, 6}, {21, 6, 6}, {22, 6, 6}, {25, 7, 7},
                              {24, 9, 9}, {-1, 0, 0}};
// Model 7: as model 6, with capacitance beside the temperature.
const SwitchRow kSwitch7[] = {{0, 1, 1},  {1, 1, 1},  {2, 2, 3},  {3, 1, 2},  {4, 7, 8},  {5, 7, 8},
                              {6, 7, 8},  {7, 1, 1},  {8, 7, 8},  {23, 6, 6}, {11, 4, 4}, {12, 4, 4},
                              {13, 5, 5}, {14, 4, 4}, {15, 5, 5}, {20, 6, 6}, {21, 6, 6}, {22, 6, 6},
                              {25, 7, 7}, {24, 9, 9}, {-1, 0, 0}};
// Eight entries for models 0 to 7, the same span that VxlModelHasSwitch admits; it must be asked
// before indexing.
const SwitchRow* const kSwitchRows[8] = {kSwitch0, kSwitch1, kSwitch2, kSwitch3,
                                         kSwitch4, kSwitch5, kSwitch6, kSwitch7};

// ---------------------------------------------------------------------------
// Sensors

const VxlSensor kSensorsCommon[] = {{"RTD PT100", "PT100", 1}, {"RTD PT1000", "PT1000", 1}, {"TC K", "K", 0}};
// The rows stand in the order of kSensor10Names, so one choice index fits both. The last column is
// 1 for the resistance sensors (RTD) and 0 for the thermocouples (TC).
const VxlSensor kSensors10[] = {
    {"RTD PT100", "PT100", 1}, {"RTD PT1000", "PT1000", 1}, {"RTD NI100", "NI100", 1}, {"RTD NI1000", "NI1000", 1},
    {"TC K", "K", 0},          {"TC J", "J", 0},            {"TC T", "T", 0},          {"TC B", "B", 0},
    {"TC P", "P", 0},          {"TC E", "E", 0},            {"TC R", "R", 0},          {"TC N", "N", 0},
    {"TC S", "S", 0},          {"TC J", "J", 0},            {"TC U", "U", 0}};
// The short list shifts the index: "TC K" is choice 1 here but choice 2 in the common list, so a
// sensor index cannot be carried from one model to another unchanged.
const VxlSensor kSensors11[] = {{"RTD PT100", "PT100", 1}, {"TC K", "K", 0}};

// ---------------------------------------------------------------------------
// Parameters

const char* const kRateNames[] = {"00:00.1", "00:00.2", "00:00.5", "00:01",   "00:02",   "00:05",   "00:10",
                                  "00:20",   "00:30",   "01:00",   "02:00",   "05:00",   "10:00",   "15:00",
                                  "20:00",   "30:00",   "1:00:00", "2:00:00", "3:00:00", "4:00:00", "5:00:00",
                                  "6:00:00", "7:00:00", "8:00:00", "9:00:00"};
// The finer steps at the front move the whole list: choice 0 is 0.5 ms here and 0.1 s in
// kRateNames, and 0.1 s is choice 7. The last two entries are words, not times.
const char* const kRate11Names[] = {
    "00:00.0005", "00:00.001", "00:00.002", "00:00.005", "00:00.01", "00:00.02", "00:00.05", "00:00.1", "00:00.2",
    "00:00.5",    "00:01",     "00:02",     "00:05",     "00:10",    "00:20",    "00:30",    "01:00",   "02:00",
    "05:00",      "10:00",     "15:00",     "20:00",     "30:00",    "1:00:00",  "2:00:00",  "3:00:00", "4:00:00",
    "5:00:00",    "6:00:00",   "7:00:00",   "8:00:00",   "9:00:00",  "SAMPLE",   "DATA"};
// The first 25 entries equal kRateNames, so those indexes mean the same on both lists; the two
// words come after them.
const char* const kRate12Names[] = {"00:00.1", "00:00.2", "00:00.5", "00:01",   "00:02",   "00:05",   "00:10",
                                    "00:20",   "00:30",   "01:00",   "02:00",   "05:00",   "10:00",   "15:00",
                                    "20:00",   "30:00",   "1:00:00", "2:00:00", "3:00:00", "4:00:00", "5:00:00",
                                    "6:00:00", "7:00:00", "8:00:00", "9:00:00", "SAMPLE",  "DATA"};
// Choice 0 is OFF and choice n from 1 on is the factor 10^(n-1): choice 4 is 1:1000. The order
// lets the list be cut from the end, so the first five choices keep their meaning whether five or
// nine are offered.
const char* const kClipNames[] = {"OFF",     "1:1",      "1:10",      "1:100",     "1:1000",
                                  "1:10000", "1:100000", "1:1000000", "1:10000000"};
// In the order of kSensorsCommon, so the choice index also finds the sensor's row there.
const char* const kSensorNames[] = {"RTD PT100", "RTD PT1000", "TC K"};
const char* const kSensor10Names[] = {"RTD PT100", "RTD PT1000", "RTD NI100", "RTD NI1000", "TC K",
                                      "TC J",      "TC T",       "TC B",      "TC P",       "TC E",
                                      "TC R",      "TC N",       "TC S",      "TC J",       "TC U"};
const char* const kSensor11Names[] = {"RTD PT100", "TC K"};
const char* const kUnitNames[] = {"C", "F"};
const char* const kEStoreNames[] = {"NORMAL", "DEMAND", "ALL"};
const char* const kEDtimeNames[] = {"00:01", "00:02", "00:05", "00:10", "00:15", "00:20", "00:30", "01:00"};
// These texts go to the meter and come back from it in its number form, a mantissa below 1 with an
// exponent: "0.5E+2" is 50 and "0.6E+2" is 60.
const char* const kMFreqNames[] = {"0.5E+2", "0.6E+2"};
const char* const kMRangNames[] = {"0.6E+1", "0.6E+2", "0.6E+3"};
const char* const kHFreqNames[] = {"16.7", "50", "60", "400"};
const char* const kHVrngNames[] = {"AUTO", "0.6E+0", "0.6E+1", "0.6E+2", "0.6E+3"};
const char* const kHArngNames[] = {"AUTO", "0.6E-3", "0.6E-2", "0.6E-1", "0.6E+0", "0.6E+1", "0.1E+2"};
const char* const kTmodeNames[] = {"OFF", "STO-IN", "STO-OUT"};
// For a number the names are not choices but the texts for the minimum and the maximum, in that
// order. Here the minimum 0 is sent as "1", and null means the maximum is sent as an ordinary
// number.
const char* const kShlimNames[] = {"1", nullptr};
// The other way round: the minimum has no text of its own and the maximum, 360000 seconds or 100
// hours, is sent as "ON".
const char* const kTstoreNames[] = {nullptr, "ON"};

constexpr uint32_t kNot11Or12 = kAllModels & ~(Bit(11) | Bit(12));
// The models whose mode list has the clamp modes 20 to 22. When a mode list gains or loses them,
// this mask has to follow.
constexpr uint32_t kClipModels = Bit(1) | Bit(2) | Bit(3) | Bit(4) | Bit(5) | Bit(6) | Bit(7) | Bit(11) | Bit(12) | Bit(13);
// The models whose mode list has mode 24, the decibel measurement that the reference value belongs
// to.
constexpr uint32_t kDbModels = Bit(4) | Bit(5) | Bit(6) | Bit(7) | Bit(11) | Bit(12);
// Must agree with VxlSensors, which gives models 10 and 11 lists of their own; they have separate
// "Sensor" rows below.
constexpr uint32_t kSensorModels = kAllModels & ~(Bit(10) | Bit(11));
constexpr uint32_t kLeadModels = kAllModels & ~(Bit(5) | Bit(6));
constexpr uint32_t k11 = Bit(11);
constexpr uint32_t k11And12 = Bit(11) | Bit(12);
constexpr int kInteger = 10000;  // an integer in units of 10^0

// A row's place in the table below is the parameter index used by VxlParam and VxlParamIndex, and
// VxlSettings has one value per row. A key may occur in several rows as long as their model masks
// do not overlap. The column "count or decimals" depends on the kind: the number of choices for a
// list, the decimal places for a number. MMode has count 0 because its choices come from the
// model's mode list.
#define COUNT(a) static_cast<int>(sizeof a / sizeof a[0])
// Columns: models, phase, key, kind, control, spin, text id, count or
// decimals, command, question, names, minimum, maximum, step, exponent code,
// list source, group.
const ParamDescriptor kParams[kVxlParamCount] = {
    // [VXL Parameters]: one Rate per list of rates.
    {kNot11Or12, 2, "Rate", kVxlList, 1007, 0, 20008, COUNT(kRateNames), "SET:RATE ", "RATE?", kRateNames,
     0, 0, 0, 0, 0, 0},
    {Bit(11), 2, "Rate", kVxlList, 1007, 0, 20033, COUNT(kRate11Names), "SET:RATE ", "RATE?", kRate11Names,
     0, 0, 0, 0, 0, 0},
    {Bit(12), 2, "Rate", kVxlList, 1007, 0, 20067, COUNT(kRate12Names), "SET:RATE ", "RATE?", kRate12Names,
     0, 0, 0, 0, 0, 0},
    {kClipModels, 1, "ClipF", kVxlList, 1004, 0, 20141, kVxlClipChoices, "SET:CLIP ", "CLIP?", kClipNames,
     0, 0, 0, 0, 0, 0},
    // The meter speaks of farads; the set-up keeps picofarads.
    {Bit(1) | Bit(11), 2, "CableC", kVxlNumber, 1030, 1112, 0, 0, "SET:CAPM ", "CAPM?", nullptr,
     10, 500, 0, 12, 0, 0},
    {kAllModels, 0, "MMode", kVxlList, 1009, 0, 20096, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 1, 0},
    {kDbModels, 2, "DBref", kVxlNumber, 1021, 1111, 0, 3, "SET:DB:REF ", "DB:REF?", nullptr,
     0.001, 99.999, 0, 0, 0, 0},
    {Bit(11), 2, "SHlim", kVxlNumber, 1029, 1113, 20267, 0, "SET:BPL ", "BPL?", kShlimNames,
     0, 500, 10, kInteger, 0, 0},
    {Bit(12), 2, "SHlim", kVxlNumber, 1029, 1113, 20267, 0, "SET:BPL ", "BPL?", kShlimNames,
     0, 300, 10, kInteger, 0, 0},
    // [VXL Sensor]: the sensor goes with the mode command ("SENS:TEMP:").
    {kSensorModels, 2, "Sensor", kVxlList, 1001, 0, 20150, COUNT(kSensorNames), nullptr, nullptr, kSensorNames,
     0, 0, 0, 0, 0, 1},
    {Bit(10), 2, "Sensor", kVxlList, 1001, 0, 20153, COUNT(kSensor10Names), nullptr, nullptr, kSensor10Names,
     0, 0, 0, 0, 0, 1},
    {Bit(11), 2, "Sensor", kVxlList, 1001, 0, 20168, COUNT(kSensor11Names), nullptr, nullptr, kSensor11Names,
     0, 0, 0, 0, 0, 1},
    {kAllModels, 2, "Unit", kVxlList, 1003, 0, 20170, COUNT(kUnitNames), "SET:TEMP:UNIT ", "TEMP:UNIT?",
     kUnitNames, 0, 0, 0, 0, 0, 1},
    {kLeadModels, 2, "Lead R", kVxlNumber, 1021, 0, 0, 1, "SET:TEMP:R_L ", "TEMP:R_L?", nullptr,
     0, 99.9, 0, 0, 0, 1},
    // [VXL Energy]
    {k11, 2, "EStore", kVxlList, 1001, 0, 20256, COUNT(kEStoreNames), "SET:ENER:STORE ", "ENER:STORE?",
     kEStoreNames, 0, 0, 0, 0, 0, 2},
    {k11, 2, "EDtime", kVxlList, 1002, 0, 20259, COUNT(kEDtimeNames), "SET:DTIME ", "DTIME?", kEDtimeNames,
     0, 0, 0, 0, 0, 2},
    // [VXL Mains]
    {k11, 2, "MFreq", kVxlList, 1001, 0, 20269, COUNT(kMFreqNames), "SET:MAINS:FREQ ", "MAINS:FREQ?",
     kMFreqNames, 0, 0, 0, 0, 0, 3},
    {k11, 2, "MRang", kVxlList, 1002, 0, 20271, COUNT(kMRangNames), "SET:MAINS:RANG ", "MAINS:RANG?",
     kMRangNames, 0, 0, 0, 0, 0, 3},
    {k11, 2, "MLov", kVxlNumber, 1021, 1111, 0, 0, "SET:MAINS:LOVOLT:LIMIT ", "MAINS:LOVOLT:LIMIT?", nullptr,
     0, 60000, 0, kInteger, 0, 3},
    {k11, 2, "MHiv", kVxlNumber, 1022, 1112, 0, 0, "SET:MAINS:HIVOLT:LIMIT ", "MAINS:HIVOLT:LIMIT?", nullptr,
     0, 60000, 0, kInteger, 0, 3},
    {k11, 2, "MDip", kVxlNumber, 1023, 1113, 0, 0, "SET:MAINS:DIP:LIMIT ", "MAINS:DIP:LIMIT?", nullptr,
     0, 60000, 0, kInteger, 0, 3},
    {k11, 2, "MSwel", kVxlNumber, 1024, 1114, 0, 0, "SET:MAINS:SWELL:LIMIT ", "MAINS:SWELL:LIMIT?", nullptr,
     0, 60000, 0, kInteger, 0, 3},
    {k11, 2, "MPeak", kVxlNumber, 1025, 1115, 0, 0, "SET:MAINS:PEAK:LIMIT ", "MAINS:PEAK:LIMIT?", nullptr,
     0, 100000, 0, kInteger, 0, 3},
    {k11, 2, "MTrans", kVxlNumber, 1026, 1116, 0, 0, "SET:MAINS:TRANS:LIMIT ", "MAINS:TRANS:LIMIT?", nullptr,
     200, 1000, 10, kInteger, 0, 3},
    // [VXL Harmonics]
    {k11, 2, "HFreq", kVxlList, 1001, 0, 20274, COUNT(kHFreqNames), "SET:HARM:FREQ ", "HARM:FREQ?",
     kHFreqNames, 0, 0, 0, 0, 0, 4},
    {k11, 2, "HVrng", kVxlList, 1002, 0, 20278, COUNT(kHVrngNames), "SET:HARM:U:RANG ", "HARM:U:RANG?",
     kHVrngNames, 0, 0, 0, 0, 0, 4},
    {k11, 2, "HArng", kVxlList, 1003, 0, 20283, COUNT(kHArngNames), "SET:HARM:I:RANG ", "HARM:I:RANG?",
     kHArngNames, 0, 0, 0, 0, 0, 4},
    // [VXL TrigHyst]
    {k11And12, 2, "Thyst", kVxlNumber, 1021, 1111, 0, 0, "SET:HYST ", "HYST?", nullptr,
     0, 10000, 0, kInteger, 0, 5},
    {k11And12, 2, "Tmode", kVxlList, 1001, 0, 20290, COUNT(kTmodeNames), "SET:TRIG ", "TRIG?", kTmodeNames,
     0, 0, 0, 0, 0, 5},
    {k11And12, 2, "TLlev", kVxlNumber, 1022, 1112, 0, 0, "SET:TRIG:LEVEL:L ", "TRIG:LEVEL:L?", nullptr,
     -300000, 300000, 0, kInteger, 0, 5},
    {k11And12, 2, "THlev", kVxlNumber, 1023, 1113, 0, 0, "SET:TRIG:LEVEL:H ", "TRIG:LEVEL:H?", nullptr,
     -300000, 300000, 0, kInteger, 0, 5},
    {k11And12, 2, "Tstore", kVxlDuration, 1024, 1114, 20293, 0, "SET:TSTORE ", "TSTORE?", kTstoreNames,
     0, 360000, 0, kInteger, 0, 5},
    {k11, 2, "TeLlev", kVxlNumber, 1025, 1115, 0, 0, "SET:EVENTS:TRIG:LO ", "EVENTS:TRIG:LO?", nullptr,
     -60000, 60000, 0, kInteger, 0, 5},
    {k11, 2, "TeHlev", kVxlNumber, 1026, 1116, 0, 0, "SET:EVENTS:TRIG:HI ", "EVENTS:TRIG:HI?", nullptr,
     -60000, 60000, 0, kInteger, 0, 5},
};
#undef COUNT

}  // namespace

// ---------------------------------------------------------------------------

int VxlModeOfReply(const char* token, int model) {
  // A missing token is reported like an unknown one. The test must come first, since the
  // comparisons below read the token.
  if (!token) return -1;
  const ModePattern* table = model == 10 ? kModel10Patterns : kModePatterns;
  for (int mode = 0; mode < kVxlModeCount; ++mode) {
    const ModePattern& p = table[mode];
    // Skips the gaps in the model 10 table, where modes it does not have are left without a
    // pattern.
    if (!p.Pattern) continue;
    // Must stand before the match: "CLIP_ACDC" would otherwise be taken for mode 20 by its prefix
    // "CLIP_AC".
    if (p.Excluded && strncmp(token, p.Excluded, strlen(p.Excluded)) == 0) continue;
    // The mode is not checked against the model's list: "CLIP_DC" gives 21 on model 0 too,
    // although that model does not offer it. VxlModePosition tells whether it does.
    if (PatternMatches(p.Pattern, token) || PatternMatches(p.Alternative, token)) return mode;
  }
  // No row matched; 0 could not say this, as it is the mode "VAC".
  return -1;
}

// The list is a constant table, valid for the whole run and not to be freed. count must not be
// null and is written on both paths.
const int* VxlModelModes(int model, int* count) {
  // Guards the index into kModeLists, which has entries for models 0 to 13.
  if (model < 0 || model >= 14) {
    *count = 0;
    return nullptr;
  }
  *count = kModeLists[model].Count;
  return kModeLists[model].Modes;
}

// Finds the place of a mode in the model's choice list and serves at the same time as the test
// whether the model has the mode. Mode 38 gives 3 on model 12 and -1 on model 1.
int VxlModePosition(int model, int mode) {
  int count = 0;
  const int* modes = VxlModelModes(model, &count);
  // For an unknown model the count is 0, so the loop ends before the null list is read.
  for (int i = 0; i < count; ++i)
    if (modes[i] == mode) return i;
  return -1;
}

// Covers clamps read as a voltage (20 to 23, 31, 41) as well as clamps on the current input (25 to
// 27, 32, 34, 42, 43). Mode 24 lies between two of these spans but is decibels, so the spans
// cannot be joined.
bool VxlIsClampMode(int mode) {
  return (mode >= 20 && mode <= 23) || (mode >= 25 && mode <= 27) || mode == 31 || mode == 32 || mode == 34 ||
         (mode >= 41 && mode <= 43);
}

// The clamp modes 20 to 23, 31 and 41 are left out: they read the clamp as a voltage, and the
// option does not touch their ranges.
bool VxlIsOptionClampMode(int mode) {
  switch (mode) {
    case 25: case 26: case 27: case 32: case 34: case 40: case 42: case 43: return true;
    default: return false;
  }
}

// The count is tested first because an empty list has no values to read. The automatic entry is
// looked for at index 0 alone, so it must stay in front.
bool VxlRangeHasAuto(const VxlRangeList& list) { return list.Count > 0 && list.Values[0] < 0; }

// Builds the command parts and range lists of one mode. The lists point into the constant tables,
// so the result can be copied freely. Example: mode 23 on model 12 gives the token "FREQ:CLIP:AC",
// no first range, the second range automatic, 600 mV or 6 V, and the separator ",VOLT".
VxlModeRanges VxlModeRangeTable(int mode, int model, bool clipOption) {
  VxlModeRanges e = {nullptr, kNone, kNone, nullptr, nullptr, nullptr, 0, 0};
  // The mode is tested before it indexes kTokens; VxlModePosition then refuses an unknown model
  // and a mode the model does not have. The result keeps its null Token, by which a caller can
  // tell this from a mode that merely has no range.
  if (mode < 0 || mode >= kVxlModeCount || VxlModePosition(model, mode) < 0) return e;
  e.Token = kTokens[mode];
  const bool six = SixThousand(model);
  const VxlRangeList volt = six ? VXL_RANGE(Volt6) : VXL_RANGE(Volt3);
  const VxlRangeList curr = six ? VXL_RANGE(Curr6) : VXL_RANGE(Curr3);
  const VxlRangeList freqVolt = six ? VXL_RANGE(FreqVolt6) : VXL_RANGE(FreqVolt3);
  const VxlRangeList freqCurr = six ? VXL_RANGE(FreqCurr6) : VXL_RANGE(FreqCurr3);
  const VxlRangeList clamp = six ? VXL_RANGE(Clamp6) : VXL_RANGE(Clamp3);
  // The option shortens the list on the 6000-count models and is ignored on the others. The caller
  // decides whether it applies, as no model is checked here.
  const VxlRangeList iclip =
      !six ? VXL_RANGE(Iclip3) : (clipOption ? VXL_RANGE(IclipOption) : VXL_RANGE(Iclip6));
  switch (mode) {
    case 0: case 1: case 2: case 3: case 24: case 38: case 44: e.First = volt; break;
    case 4: case 5: case 6: e.First = curr; break;
    // A frequency has no range of its own, so First stays empty. The range of the measured voltage
    // goes into Second and follows its separator in the same command.
    case 7: case 39: e.Second = freqVolt, e.Separator = ",VOLT"; break;
    case 8: case 40: e.Second = freqCurr, e.Separator = ",CURR"; break;
    case 10:
      // Model 3 measures the duty cycle of an AC voltage.
      if (model == 3) e.Token = "DUTY_VAC", e.Second = VXL_RANGE(FreqVolt3), e.Separator = ",VOLT";
      break;
    case 11: e.First = six ? VXL_RANGE(Res6) : VXL_RANGE(Res3); break;
    case 15: e.First = six ? VXL_RANGE(Cap6) : VXL_RANGE(Cap3); break;
    // On the models named below the test voltage is a setting with its own question and command,
    // so Separator stays null. Model 1 also has this mode but gets the resistance range alone.
    case 18:
      e.First = six ? VXL_RANGE(Riso6) : VXL_RANGE(Riso3);
      if (model == 2 || model == 3 || model == 13) {
        e.Second = VXL_RANGE(Uiso);
        e.SecondQuestion = "UISO?";
        e.SecondCommand = "SET:UISO ";
        // Set for this mode alone; the other separate setting, the event rate of mode 36, leaves
        // it 0.
        e.SecondBefore = 1;
      }
      break;
    case 20: case 21: case 22: e.First = clamp; break;
    case 23:
      e.Second = clamp;
      // The same clamp ranges are announced by a different word depending on the model.
      e.Separator = model == 11 || model == 12 ? ",VOLT" : ",CURR";
      break;
    case 41: e.Second = clamp, e.Separator = ",VOLT"; break;
    case 25: case 26: case 27: e.First = iclip; break;
    case 42: case 43: e.Second = iclip, e.Separator = ",CURR"; break;
    // Both quantities have a range list with an automatic entry at index 0. Coupled marks that the
    // two go to automatic together, which SetRangeIndex applies, so index 0 has to mean automatic
    // in both lists.
    case 33:
      e.First = VXL_RANGE(Volt6), e.Second = VXL_RANGE(Curr6), e.Separator = ",CURR", e.Coupled = 1;
      break;
    case 34: e.First = VXL_RANGE(Volt6), e.Second = iclip, e.Separator = ",ICLIP", e.Coupled = 1; break;
    // The sampling rate takes the place of a second range. It has its own command and no automatic
    // entry, so it is not coupled to the voltage range.
    case 36:
      e.First = VXL_RANGE(Volt6);
      e.Second = VXL_RANGE(EventRate);
      e.SecondQuestion = "EVENTS:DC:RATE?";
      e.SecondCommand = "SET:EVENTS:DC:RATE ";
      break;
    case 37: e.First = VXL_RANGE(Volt6); break;
    default: break;  // no range: frequency, continuity, temperature, diode, ...
  }
  // Model 12 also has mode 44, "DB:ACDC", so its mode 24 must name AC. This comes after the switch
  // and changes the token alone; the voltage ranges stay.
  if (model == 12 && mode == 24) e.Token = "DB:AC";
  return e;
}

// The bounds match the eight entries of the switch tables. The functions below call it before they
// index them.
bool VxlModelHasSwitch(int model) { return model >= 0 && model <= 7; }

// The positions at which a mode can be measured, from First to Last inclusive. Mode 2 on model 0
// gives 2 to 3, so V= and mV both fit; -1 in both fields means there is nothing to compare.
VxlSwitchSpan VxlSwitchPositionTable(int model, int mode) {
  if (!VxlModelHasSwitch(model)) return {-1, -1};
  // The end row is tested before the comparison, so asking for mode -1 does not return its zeros.
  for (const SwitchRow* r = kSwitchRows[model]; r->Mode >= 0; ++r)
    if (r->Mode == mode) return {r->First, r->Last};
  return {-1, -1};
}

// Text ids follow the position directly: position 7 on model 4 is 20202 + 7 = 20209. The position
// is not checked, so keep it below VxlSwitchPositionCount; 0 means that the model has no switch
// texts.
int VxlSwitchPositionText(int model, int position) {
  return VxlModelHasSwitch(model) ? kSwitchTextBase[model] + position : 0;
}

int VxlSwitchPositionCount(int model) { return VxlModelHasSwitch(model) ? kSwitchPositions[model] : 0; }

// Models without a list of their own, and model numbers out of range, get the common three
// sensors, so the result is not null and count is set on each path.
const VxlSensor* VxlSensors(int model, int* count) {
  if (model == 10) {
    *count = static_cast<int>(sizeof kSensors10 / sizeof kSensors10[0]);
    return kSensors10;
  }
  if (model == 11) {
    *count = static_cast<int>(sizeof kSensors11 / sizeof kSensors11[0]);
    return kSensors11;
  }
  *count = static_cast<int>(sizeof kSensorsCommon / sizeof kSensorsCommon[0]);
  return kSensorsCommon;
}

// There is no bounds check: the index must be from 0 to kVxlParamCount - 1. A -1 from
// VxlParamIndex has to be caught before this call.
const ParamDescriptor& VxlParam(int index) { return kParams[index]; }

// The order of the tests matters: index and model are checked before the table is read and the bit
// is shifted. When walking the parameters of a model, this picks the rows that belong to it.
bool VxlParamExists(int index, int model) {
  return index >= 0 && index < kVxlParamCount && model >= 0 && model < 14 && (kParams[index].ModelMask & Bit(model));
}

// The model decides between rows with the same key: "SHlim" is row 7 on model 11, with a maximum
// of 500, and row 8 on model 12, with 300. On another model it gives -1. The key must not be null
// and is compared with case.
int VxlParamIndex(const char* key, int model) {
  for (int i = 0; i < kVxlParamCount; ++i)
    if (VxlParamExists(i, model) && strcmp(kParams[i].Key, key) == 0) return i;
  return -1;
}

// The place in the list is the group number in the last column of the parameter table, so both
// must be changed together. An unknown group gives an empty text, not null.
const char* VxlGroupSection(int group) {
  static const char* const kSections[kVxlGroupCount] = {"VXL Parameters", "VXL Sensor",    "VXL Energy",
                                                         "VXL Mains",      "VXL Harmonics", "VXL TrigHyst"};
  return group >= 0 && group < kVxlGroupCount ? kSections[group] : "";
}

// The factor between a value in its own unit and the stored integer. DBref has 3 decimals, so the
// factor is 1000 and its minimum 0.001 is stored as 1. For a list the column holds the number of
// choices, which must not be used as a power of ten; the stored value is the index itself.
double VxlParamScale(const ParamDescriptor& p) {
  return p.Kind == kVxlList ? 1.0 : std::pow(10.0, p.CountOrDecimals);
}

// Models 8 and 9 have mode lists but no file extension and no name text below, so the three
// functions have to agree on them.
bool VxlModelCanBeSetUp(int model) { return model >= 0 && model < 14 && model != 8 && model != 9; }

// Names the exceptions, so a model number out of range gives true; check the model first.
bool VxlModelHasStore(int model) { return model != 5 && model != 6 && model != 7; }

// Null for models 8 and 9 and for numbers out of range, so the result must be tested before it is
// used as a text.
const char* VxlSetupExtension(int model) {
  static const char* const kExtensions[14] = {"vxl", "qfa", "qfb", "qfc", "qfd", "qfe", "qff",
                                              "qfg", nullptr, nullptr, "vqk", "vmv", "vmp", "vql"};
  return model >= 0 && model < 14 ? kExtensions[model] : nullptr;
}

// Models 2 and 3 share one name text, so the name does not identify the model. 0 means no text.
int VxlModelNameText(int model) {
  static const int kNames[14] = {6280, 6281, 6282, 6282, 6283, 6284, 6285, 6286, 0, 0, 6287, 6288, 6289, 6290};
  return model >= 0 && model < 14 ? kNames[model] : 0;
}
