// Text labels on the X-Y plot (data files only): fixed at a share of the
// plot's width and height, or in the margin left of the plot. They live in the
// settings' label list (written as "xlabel" lines with the data file) and
// share the Y-t labels' drag state; here are the rules that lay them out,
// draw, select and move them and take a label from its dialog. The window
// supplies a canvas for measuring and drawing and an invalidation hook.
#pragma once

#include <cstdint>

#include "core/settings/settings_state.h"

class XyLabelCanvas {
 public:
  virtual ~XyLabelCanvas() = default;
  virtual int TextWidth(const char* text) = 0;
  virtual int TextHeight() = 0;
  virtual void Frame(int left, int top, int right, int bottom) {
    (void)left, (void)top, (void)right, (void)bottom;
  }
  // Left-aligned text cut to width; the selected label white on black.
  virtual void Text(int x, int y, int width, const char* text, bool selected) {
    (void)x, (void)y, (void)width, (void)text, (void)selected;
  }
};

class XyLabelWindow {
 public:
  virtual ~XyLabelWindow() = default;
  virtual void Invalidate(const int32_t box[4]) = 0;
  virtual void InvalidateAll() {}
  virtual void EndDrag() {}   // mouse capture released, the arrow cursor back
  virtual void Relayout() {}  // DrawXyLabels pass -1 on a DC of the window
  // Another label (or none) is selected: the label commands that need a
  // selection follow it.
  virtual void SelectionChanged() {}
};
XyLabelWindow* SetXyLabelWindow(XyLabelWindow* window);

void ClearXyrLabels();
int SelectXyLabel(int i);
void SelectNextXyLabel();
int FindXyLabel(int32_t x, int32_t y);
// Removes the selected label (1072..1075's delete); later labels move down.
void DeleteXyLabel();
// key 0: a mouse move to (x, y); else an arrow key's code (0x25..0x28).
// 1 when a shown label is selected (moved or not).
int MoveXyLabel(int key, int32_t x, int32_t y);
void UnshowXyLabels();
// pass 0 behind the points, 1 in front, -1 layout only.
void DrawXyLabels(XyLabelCanvas& canvas, int pass);

// The horizontal position of centre x, and the centre of a position.
uint32_t XyLabelHPosAt(int32_t x);
int32_t XyLabelCentre(uint32_t hpos);

enum : int { kXyLabelTooMany = 3827, kXyLabelEmpty = 3828 };
// 1072: 0 when a new label may be made, else the message id.
int XyNewLabelAllowed();
// The dialog's OK for label index (-1: a new one): 0 done, or the message id
// that keeps the dialog open.
int ApplyXyLabelDialog(int index, const char* text, bool framed, bool inFront);
