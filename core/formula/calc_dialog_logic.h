// The decisions of the calculated-channel dialog (dialog 4100), as plain
// functions: the dialog procedure only moves texts between its controls and
// these functions.
#pragma once

#include "core/formula/calc_channels.h"
#include "core/model/channel_model.h"

// Controls of dialog 4100.
enum : int {
  kCalcDialogId = 4100,
  kCalcShowSwitch = 4102,
  kCalcDeleteAllButton = 4104,
  kCalcLoadReplaceButton = 4105,
  kCalcLoadAddButton = 4106,
  kCalcSaveButton = 4107,
  kCalcList = 4108,
  kCalcNameEdit = 4109,
  kCalcFormulaEdit = 4110,
  kCalcUnitCombo = 4111,
  kCalcInsertChannelFirst = 4112,   // .. 4121: channel 1..10
  kCalcInsertFunctionFirst = 4130,  // .. 4141
  kCalcInsertOperatorFirst = 4142,  // .. 4151
  kCalcInsertDigitFirst = 4160,     // .. 4169: digits 0..9
  kCalcInsertPrefixFirst = 4170,    // .. 4177
  kCalcInsertPoint = 4180,
  kCalcStoreButton = 4181,
  kCalcClearFormulaButton = 4182,
  kCalcDeleteButton = 4183,
  kCalcSiSwitch = 4184,
  kCalcColorField = 3530,
};

// The text an insert button puts into the formula; nullptr for any other
// control. *caretBack is how many characters before the text's end the caret
// goes (1 for functions: between the parentheses).
const char* CalcInsertText(int control, int* caretBack);

// Inserts text into the formula at the selection [selStart, selEnd) when the
// result stays within 128 characters. Returns 1 and the new caret, or 0 and
// leaves the formula unchanged.
int InsertIntoFormula(char* formula, int size, int selStart, int selEnd, const char* text, int caretBack,
                      int* caret);

// What the store button (4181) did.
struct CalcStoreResult {
  int slot;     // the stored slot, -1 when nothing was stored
  int message;  // text id of the message shown, 0 none
  int caret;    // where to put the caret in the formula, -1 leave it
};

// Stores the fields: an empty name becomes "___%d" with the first number from
// the count of defined channels on that no definition has yet, so that an
// unnamed channel never replaces one; an existing name replaces that
// definition, a new one is added. The formula is compiled with messages.
CalcStoreResult StoreCalcFields(void* owner, const char* name, const char* formula, const char* unit);

// The fields differ from the stored definition of slot k (k == -1: nothing
// selected; non-empty fields count as a change).
int CalcFieldsChanged(int k, const char* name, const char* formula, const char* unit);

// Typing a name when ten channels are defined: 1 (after message 7317) when
// the name is not one of them.
int CheckTypedCalcName(void* owner, const char* name);

// Which view channel sets used calculated channel k or a later one, as bits.
enum : int {
  kCalcSetLogger = 1,
  kCalcSetRecorder = 2,
  kCalcSetXy = 4,
  kCalcSetChannelWindows = 8,
};
// Deletes definition k: the calculated sets of the four views drop channel
// 10 + k and the later ones move down by one. Returns the bits of the sets
// that held channel 10 + k or a later one.
int DeleteCalcChannel(int k, ViewChannelSets* sets);

// The unit list of 4111: the distinct unit texts (without blanks) of the
// family's function table, entries 1 to count - 2, and the channel's own unit
// when it is not among them. Returns the number of entries.
int BuildCalcUnitList(const char* ownUnit, char (*units)[kMaxCalcUnitLength + 1], int max);

// Whether the views must be recreated after the dialog: anything changed and
// the calculated display mode (value 2: live data, 1: stored data) applies to
// the data shown, or the mode changed. programState: 0 idle, 1 file, 2 online.
int CalcViewsNeedRecreating(int changed, int oldMode, int newMode, int programState);

// Switch 4102 is shown only when the caller offers the choice and no data
// file of type 7 is open.
int CalcShowSwitchVisible(int offered, int openFileType);
