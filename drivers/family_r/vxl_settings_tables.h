// Family R settings tables: the measuring modes and how the meters name them
// in their "SET?" replies, the modes each model offers, the ranges of every
// mode per model with the command tokens, the rotary switch positions of the
// models with a switch, and the further parameters in their six groups.
// Constant data and small lookups only; the settings model that uses them is
// in vxl_settings.h.
#pragma once

#include <cstdint>

enum : int {
  kVxlModeCount = 45,
  kVxlGroupCount = 6,
  kVxlModeTemperature = 13,
  kVxlModeIclipAc = 25,
  kVxlClipChoices = 5,
  kVxlClipChoicesOption = 9,
};

// ---------------------------------------------------------------------------
// Measuring modes

// The mode whose "SET?" pattern matches the reply's first token (already in
// upper case); model 10 has patterns of its own. -1 when none matches.
int VxlModeOfReply(const char* token, int model);
// The modes a model offers, in the order of the dialog's mode list; count
// out. nullptr (count 0) for a model without modes.
const int* VxlModelModes(int model, int* count);
// The mode's position in the model's list, -1 when the model lacks it.
int VxlModePosition(int model, int mode);
// Modes in which a clamp factor applies (20-23, 25-27, 31, 32, 34, 41-43).
bool VxlIsClampMode(int mode);
// The modes in which a model-11 meter with its option offers nine clamp
// factors (25, 26, 27, 32, 34, 40, 42, 43).
bool VxlIsOptionClampMode(int mode);

// ---------------------------------------------------------------------------
// Ranges per mode and model

// One range list: the first value -1 stands for automatic range (its name is
// empty); count 0 means the mode has no such range.
struct VxlRangeList {
  int Count;
  const char* const* Names;
  const double* Values;
};

struct VxlModeRanges {
  const char* Token;           // nullptr: the mode does not exist on the model
  VxlRangeList First;          // the range
  VxlRangeList Second;         // a second quantity's range or a second setting
  const char* Separator;       // introduces the second inside the mode command
  const char* SecondQuestion;  // the meter keeps the second separately:
  const char* SecondCommand;   //   its question and its setting command
  int SecondBefore;            // send the separate setting before the mode command
  int Coupled;                 // the two are switched to automatic together
};

// The entry of a mode on a model. clipOption: the model-11 option is in force
// for the mode (nine clamp factors), which cuts the clamp-current list to
// automatic and 600 uA.
VxlModeRanges VxlModeRangeTable(int mode, int model, bool clipOption = false);
// Whether the list has an automatic first entry.
bool VxlRangeHasAuto(const VxlRangeList& list);

// ---------------------------------------------------------------------------
// Rotary switch positions (models 0 to 7)

struct VxlSwitchSpan {
  int First, Last;  // First < 0: the meter cannot be switched to the mode
};
// Whether the model has a rotary switch that the sending checks.
bool VxlModelHasSwitch(int model);
VxlSwitchSpan VxlSwitchPositionTable(int model, int mode);
// Text id of a position's name.
int VxlSwitchPositionText(int model, int position);
// The number of positions of the model's switch (0 without one).
int VxlSwitchPositionCount(int model);

// ---------------------------------------------------------------------------
// Temperature sensors (mode 13)

struct VxlSensor {
  const char* Sent;      // "RTD PT100": sent after "SENS:TEMP:"
  const char* Reply;     // "PT100": as the "SET?" reply names it
  int LeadResistance;    // the lead resistance applies (resistance thermometers)
};
const VxlSensor* VxlSensors(int model, int* count);

// ---------------------------------------------------------------------------
// Further parameters

enum VxlParamKind : int { kVxlList = 0, kVxlNumber = 1, kVxlDuration = 3 };

struct ParamDescriptor {
  uint32_t ModelMask;  // bit n: the parameter exists on model n
  int SendPhase;       // 0 never sent by the table, 1 before the mode command, 2 after
  const char* Key;     // name in the set-up file
  int Kind;            // VxlParamKind
  int Control, SpinControl;
  int TextId;          // list: first choice's text; number: text shown at the minimum (+1: maximum)
  int CountOrDecimals; // list: choices; number: decimals of the stored integer
  const char* Command; // setting command prefix (nullptr: none)
  const char* Question;
  const char* const* Names;  // list: sent per choice; number: {at minimum, at maximum}
  double Minimum, Maximum;
  int Step;            // the stored integer is rounded down to a multiple (0: none)
  int ExponentCode;    // 10000 + e: an integer in units of 10^e; else the power of ten the meter speaks in
  int ListSource;      // 1: the model's mode list
  int Group;
};

enum : int { kVxlParamCount = 34 };
const ParamDescriptor& VxlParam(int index);
// The index of the parameter with this key that exists on the model, -1.
int VxlParamIndex(const char* key, int model);
bool VxlParamExists(int index, int model);
// ParamGroups: the set-up file section of a group.
const char* VxlGroupSection(int group);
// Decimal power of a parameter's stored integer: 10^decimals for numbers.
double VxlParamScale(const ParamDescriptor& p);

// ---------------------------------------------------------------------------
// Models

// Models 8 and 9 cannot be set up.
bool VxlModelCanBeSetUp(int model);
// Models 5, 6 and 7 have no store function.
bool VxlModelHasStore(int model);
// The set-up file extension ("vmv"), nullptr for models 8 and 9.
const char* VxlSetupExtension(int model);
// The model name's text id, 0 for models 8 and 9.
int VxlModelNameText(int model);
