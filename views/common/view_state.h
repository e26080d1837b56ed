// The state that every recording view shares: the record cursor with the
// record the views show from (ViewPosition of the recording), and the hold
// that stops the views from repainting while a continuous print-out draws a
// page.
#pragma once

#include <cstdint>

// Which view last laid ViewPosition out around the cursor.
enum : int32_t {
  kOwnerNone = 0,
  kOwnerCore = 1,
  kOwnerYtRecorder = 2,
  kOwnerLogger = 3,
  kOwnerXyRecorder = 4,
  kOwnerRelayout = 1000,  // after a zoom command or a dialog: lay out afresh
};

struct RowCursorState {
  int32_t Index = 0;         // logger row, or Y-t plot point
  int32_t RecordOffset = 0;  // records from ViewPosition to the cursor's record
  int32_t LastIndex = -1;    // last row or point holding data; -1 none
  int32_t Placed = 0;        // 1 once the user placed the cursor
  int32_t OwnerView = kOwnerNone;
};

RowCursorState& RowCursor();
// The first record the recording views show (ViewPosition of the recording).
int32_t& ViewPosition();
// The cursor's record: ViewPosition + RecordOffset.
int32_t ViewCursorRecord();
void InitRowCursor();
// The cursor back to the first record; OwnerView stays.
void ResetRowCursor();
// The first shown record and the cursor before the dropped records were the
// first `dropped` records of the data: the views go on showing the record
// at the cursor, now `dropped` places nearer the start, with the cursor on
// the first shown record. Nothing changes when that record was dropped too.
void FollowFrontCut(int32_t dropped);
// The views show the data from its first record, the cursor on it.
void ResetViewOffset();

// Repaint hold: on = 1 takes a hold, 0 releases one. The last release
// repaints the main window with all its children when a view skipped a
// repaint meanwhile.
void HoldViewRepaints(int on);
// 0 no hold, 1 held, 2 held and a repaint is due.
int ViewRepaintHold();
// A view that would repaint calls this first: true when it must not paint
// (the hold now has a repaint due).
bool ViewRepaintHeld();
// Nesting depth of the hold.
int ViewRepaintHoldDepth();
// The repaint of the main window and its children after the last release
// (the Windows half installs it; none in native tests).
void SetViewRepaintAll(void (*repaintAll)());

// How far a recorder label moves: key 0 drags it from the drag point to
// (x, y); the arrow keys move it 10 pixels. False for any other key.
bool LabelMoveStep(int key, int32_t x, int32_t y, const int32_t dragPoint[2], int32_t* dx, int32_t* dy);
