// Text labels on the Y-t plot: attached to the data (a time or a record, so
// they follow scrolls and zooms) or fixed in the window. The labels live in
// the settings' label list (written as "rlabel" lines with the data file);
// here are the rules that place, draw, select and move them and that take a
// label from its dialog. The window supplies a canvas for text measurement
// and drawing and an invalidation hook.
#pragma once

#include <cstdint>

#include "core/settings/settings_state.h"

// Where the label rules draw and measure (the recorder's DC).
class YtLabelCanvas {
 public:
  virtual ~YtLabelCanvas() = default;
  virtual int TextWidth(const char* text) = 0;
  virtual int TextHeight() = 0;
  virtual void Frame(int left, int top, int right, int bottom) { (void)left, (void)top, (void)right, (void)bottom; }
  // Left-aligned text cut to width; the selected label white on black.
  virtual void Text(int x, int y, int width, const char* text, bool selected) {
    (void)x, (void)y, (void)width, (void)text, (void)selected;
  }
  virtual void Line(int x0, int y0, int x1, int y1) { (void)x0, (void)y0, (void)x1, (void)y1; }
};

// What the label rules ask of the recorder window.
class YtLabelWindow {
 public:
  virtual ~YtLabelWindow() = default;
  virtual void Invalidate(const int32_t box[4]) = 0;
  virtual void EndDrag() {}  // mouse capture released, the normal cursor back
};
// Installs the window (nullptr: none); returns the old one.
YtLabelWindow* SetYtLabelWindow(YtLabelWindow* window);

RecorderLabels& RecLabels();
int32_t CurrentDataSet();

void ClearRecLabels();
// Selects label i (-1: none); a label that is not placed is not selected.
// Returns the selection.
int SelectRecLabel(int i);
void SelectNextRecLabel();
int FindRecLabelAt(int32_t x, int32_t y);
// Removes the selected label; later labels move down one place.
void DeleteRecLabel();

// key: 0 for a mouse move to (x, y), else an arrow key's code (0x25..0x28).
// 1 when a placed label is selected (moved or not).
int MoveRecLabel(YtLabelCanvas& canvas, int key, int32_t x, int32_t y);

int32_t LabelX(const RecLabel& label);
void AnchorLabelAtX(RecLabel& label, int32_t x);

void UnplaceRecLabels();
// pass 0 behind the traces, 1 in front, -1 layout only.
void DrawRecLabels(YtLabelCanvas& canvas, int pass);

// The label text as the dialog stores it: control characters removed (a
// line break would split the stored line), trailing blanks cut.
void CleanLabelText(const char* in, char* out, int size);

enum : int { kLabelTooMany = 3827, kLabelEmpty = 3828 };
// The dialog's OK for label index (-1: a new one): 0 done, or the message
// id that keeps the dialog open.
int ApplyRecLabelDialog(int index, const char* text, bool attached, bool framed, bool inFront);
