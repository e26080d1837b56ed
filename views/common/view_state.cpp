/*
 * Keeps one module-wide state: where the recording views stand in the data and whether they may
 * repaint. The cursor's record is not stored but is the sum of the first shown record and an
 * offset, so changing either part moves it. Repaints refused during a hold are remembered in a
 * flag and made good by one call of the installed callback at the last release.
 */
#include "views/common/view_state.h"

namespace {

struct ViewStateModule {
  RowCursorState cursor;
  int32_t viewPosition = 0;
  int holdDepth = 0;
  int holdFlag = 0;  // 0 none, 1 held, 2 held with a repaint due
  void (*repaintAll)() = nullptr;
};
ViewStateModule g_view;

}  // namespace

RowCursorState& RowCursor() { return g_view.cursor; }

int32_t& ViewPosition() { return g_view.viewPosition; }

int32_t ViewCursorRecord() { return g_view.viewPosition + g_view.cursor.RecordOffset; }

void InitRowCursor() { ResetRowCursor(); }

namespace {
// The cursor on the first shown record: its record offset, and the logger's
// row and the recorder's point that show it.
void CursorOnFirstShown() {
  g_view.cursor.Index = 0;
  g_view.cursor.RecordOffset = 0;
}
}  // namespace

// With the view at 100, the offset 5 and 30 records dropped, the view moves to 75 with offset 0,
// which is still the same record. With 200 dropped the sum is negative and the state stays as it
// was.
void FollowFrontCut(int32_t dropped) {
  if (dropped <= 0) return;
  const int32_t first = g_view.viewPosition + g_view.cursor.RecordOffset - dropped;
  if (first < 0) return;
  g_view.viewPosition = first;
  CursorOnFirstShown();
}

void ResetViewOffset() {
  g_view.viewPosition = 0;
  CursorOnFirstShown();
}

void ResetRowCursor() {
  RowCursorState& c = g_view.cursor;
  c.RecordOffset = 0;
  c.Index = 0;
  c.Placed = 0;
  c.LastIndex = -1;
}

void HoldViewRepaints(int on) {
  if (on) {
    ++g_view.holdDepth;
    // A nested hold leaves the flag alone, so a repaint already due (2) is not lost.
    if (g_view.holdFlag == 0) g_view.holdFlag = 1;
    return;
  }
  if (g_view.holdDepth > 0) --g_view.holdDepth;
  if (g_view.holdDepth > 0) return;
  // A release without a hold finds the flag at 0 and repaints nothing.
  if (g_view.holdFlag == 2 && g_view.repaintAll) g_view.repaintAll();
  g_view.holdFlag = 0;
}

int ViewRepaintHold() { return g_view.holdFlag; }

// Asking has an effect: during a hold it marks a repaint as due, so call it only when about to
// paint.
bool ViewRepaintHeld() {
  if (g_view.holdFlag == 0) return false;
  g_view.holdFlag = 2;
  return true;
}

int ViewRepaintHoldDepth() { return g_view.holdDepth; }

void SetViewRepaintAll(void (*repaintAll)()) { g_view.repaintAll = repaintAll; }

bool LabelMoveStep(int key, int32_t x, int32_t y, const int32_t dragPoint[2], int32_t* dx, int32_t* dy) {
  enum : int { kKeyLeft = 0x25, kKeyUp = 0x26, kKeyRight = 0x27, kKeyDown = 0x28 };
  *dx = 0;
  *dy = 0;
  switch (key) {
    case 0:
      *dx = x - dragPoint[0];
      *dy = y - dragPoint[1];
      return true;
    case kKeyLeft: *dx = -10; return true;
    case kKeyUp: *dy = -10; return true;
    case kKeyRight: *dx = 10; return true;
    case kKeyDown: *dy = 10; return true;
    default: return false;
  }
}
