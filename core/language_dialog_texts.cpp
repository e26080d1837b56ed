/*
 * Looks up which texts belong to a dialog, through one constant table keyed by template id. A row
 * gives the caption's text id and a list pairing text ids with control ids. Callers either walk
 * the table with the count from DialogTextRows or fetch one row through FindDialogTextRow; both
 * hand out pointers into the same static data, which stays valid for the whole run.
 */
#include "core/language_dialog_texts.h"

namespace {

// Text ids 23001 to 23323 are numbered in the order of their first appearance
// in this table; OK (23004) and Cancel (23018) are shared by many dialogs.
const DialogTextPair kFileDialog[] = {{23001, 3038}, {23002, 3035}};
const DialogTextPair kOkCancel[] = {{23004, 1}, {23018, 2}};
// Control 1 carries text 23321 here, not the shared OK text, so a control id alone does not
// determine its text.
const DialogTextPair kTourChooser[] = {{23321, 1}, {23322, 7}, {23018, 2}, {23323, 31280}};
const DialogTextPair kAbout[] = {{23004, 1}};
const DialogTextPair kColour[] = {{23004, 1}, {23018, 2}};
const DialogTextPair kRightMenu[] = {{23004, 1}, {23018, 2}, {23309, 3983}, {23310, 3984}};

// The count comes from sizeof, so pairs must be a true array: kTourChooser gives 4, a pointer
// would give a wrong number.
#define ROW(id, caption, pairs) {id, caption, pairs, static_cast<int>(sizeof pairs / sizeof pairs[0])}
// A row whose controls belong to a dialog that is not built yet: caption only.
#define GAP(id, caption) {id, caption, nullptr, 0}

const DialogTextRow kRows[] = {
    ROW(3001, 0, kFileDialog),
    ROW(3006, 0, kFileDialog),
    ROW(3420, 23003, kAbout),
    ROW(3009, 23017, kColour),
    GAP(3007, 23019),
    GAP(3037, 23044),
    GAP(11400, 23026),
    GAP(3726, 23046),
    GAP(4000, 23049),
    GAP(5300, 23059),
    ROW(3030, 23078, kOkCancel),
    GAP(3033, 23079),
    GAP(3200, 23080),
    GAP(3300, 23086),
    GAP(3400, 23088),
    GAP(3401, 23088),
    GAP(3402, 23094),
    GAP(3100, 23096),
    GAP(3101, 23096),
    GAP(3102, 23096),
    GAP(3103, 23096),
    GAP(3104, 23096),
    GAP(3105, 23096),
    GAP(3031, 0),
    GAP(3032, 0),
    GAP(3036, 0),
    GAP(3820, 23108),
    GAP(3830, 23108),
    GAP(4100, 23116),
    GAP(31303, 23129),
    GAP(5202, 23150),
    GAP(4201, 23173),
    GAP(4202, 23173),
    GAP(3730, 23173),
    GAP(4203, 23204),
    GAP(6113, 23214),
    GAP(4290, 23220),
    GAP(4300, 23214),
    GAP(4311, 23214),
    GAP(4312, 23214),
    GAP(4276, 23232),
    GAP(4291, 23232),
    GAP(4010, 23235),
    GAP(6071, 23243),
    GAP(5100, 23245),
    GAP(10000, 0),
    GAP(10100, 0),
    GAP(10101, 23284),
    GAP(10020, 0),
    GAP(3900, 0),
    GAP(3970, 23302),
    ROW(3980, 23308, kRightMenu),
    GAP(31420, 23311),
    GAP(31425, 23318),
    GAP(31306, 23129),
    ROW(3450, 0, kOkCancel),
    ROW(4420, 23078, kTourChooser),
    GAP(4414, 0),
    GAP(4415, 0),
};
#undef ROW
#undef GAP

}  // namespace

int DialogTextRows(const DialogTextRow** rows) {
  *rows = kRows;
  return static_cast<int>(sizeof kRows / sizeof kRows[0]);
}

const DialogTextRow* FindDialogTextRow(int templateId) {
  // Bound by reference, because the address returned must point into kRows and not to a loop copy.
  for (const DialogTextRow& row : kRows)
    if (row.templateId == templateId) return &row;
  // Null means an unlisted id; a GAP row is found, but with null pairs and count 0.
  return nullptr;
}
