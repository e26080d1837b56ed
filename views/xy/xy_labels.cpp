/*
 * Keeps the X-Y plot's text labels in the shared settings, storing positions as shares of the plot
 * and deriving pixel boxes from them. DrawXyLabels computes each box and sets kLabelPlaced;
 * finding, selecting and moving rely on both, so a layout pass has to come first. Moves and dialog
 * edits change the stored label and mark the recording modified, then the registered window, if
 * there is one, is told to lay out or repaint. Hit tests, stepping and drawing consider only
 * labels of the selected data set.
 */
#include "views/xy/xy_labels.h"

#include <cstring>

#include "core/datafile/mdf_format.h"
#include "core/settings/settings_keywords.h"
#include "views/common/view_state.h"
#include "views/xy/xy_points.h"

namespace {

XyLabelWindow* g_window = nullptr;


RecorderLabels& Labels() { return Settings().Labels; }
int32_t DataSetNow() { return Recording().selectedDataSet; }
bool OfDataSet(const XyLabel& l) { return l.DataSet == DataSetNow(); }
bool Laid(const XyLabel& l) { return (l.Flags & kLabelPlaced) != 0; }

// Box holds pixels only once the label is placed, and only the selected data set's labels are on
// screen, so other labels cause no repaint.
void InvalidateBox(const XyLabel& l) {
  if (g_window && Laid(l) && OfDataSet(l)) g_window->Invalidate(l.Box);
}

// The plot must be at least 2 pixels each way for labels to be laid out.
bool PlotUsable() {
  // MoveXyLabel divides by HalfHeight, so a zero height must be refused here.
  const XyRecState& s = XyState();
  return s.PlotRight - s.PlotLeft >= 2 && s.PlotBottom - s.PlotTop >= 2 && s.HalfHeight > 0;
}

}  // namespace

// Hands back the previous window so a caller can restore it. Null is allowed: each use of g_window
// tests it first.
XyLabelWindow* SetXyLabelWindow(XyLabelWindow* window) {
  XyLabelWindow* old = g_window;
  g_window = window;
  return old;
}

// Only the count and the selection are reset; the window is not told, so repainting is left to the
// caller.
void ClearXyrLabels() {
  Labels().XyCount = 0;
  Labels().XySelected = -1;
}

// Returns the selection that holds afterwards: an index out of range or a label not yet placed is
// refused and the old one stays. A negative i deselects and also ends a running drag.
int SelectXyLabel(int i) {
  RecorderLabels& labels = Labels();
  if (i == labels.XySelected) return i;
  if (i >= 0 && (i >= labels.XyCount || !Laid(labels.Xy[i]))) return labels.XySelected;
  // The old box is repainted too, because the selected label is drawn differently.
  if (labels.XySelected >= 0 && labels.XySelected < labels.XyCount)
    InvalidateBox(labels.Xy[labels.XySelected]);
  if (i >= 0) InvalidateBox(labels.Xy[i]);
  labels.XySelected = i < 0 ? -1 : i;
  if (i < 0) {
    labels.LabelDragging = 0;
    if (g_window) {
      g_window->EndDrag();
      g_window->InvalidateAll();
    }
  }
  if (g_window) g_window->SelectionChanged();
  return labels.XySelected;
}

// Starts at index 0 when nothing is selected and deselects after the last shown label, so repeated
// calls cycle through the labels and none.
void SelectNextXyLabel() {
  const RecorderLabels& labels = Labels();
  for (int i = labels.XySelected + 1; i < labels.XyCount; ++i)
    if (OfDataSet(labels.Xy[i]) && Laid(labels.Xy[i])) {
      SelectXyLabel(i);
      return;
    }
  SelectXyLabel(-1);
}

// Right and bottom edges are exclusive, as DrawXyLabels stores them. Where boxes overlap, the
// lowest index wins.
int FindXyLabel(int32_t x, int32_t y) {
  const RecorderLabels& labels = Labels();
  for (int i = 0; i < labels.XyCount; ++i) {
    const XyLabel& l = labels.Xy[i];
    if (OfDataSet(l) && Laid(l) && x >= l.Box[0] && x < l.Box[2] && y >= l.Box[1] && y < l.Box[3]) return i;
  }
  return -1;
}

void DeleteXyLabel() {
  RecorderLabels& labels = Labels();
  const int i = labels.XySelected;
  if (i < 0 || i >= labels.XyCount) return;
  // The box must be invalidated before the shift below overwrites this entry.
  InvalidateBox(labels.Xy[i]);
  for (int k = i; k + 1 < labels.XyCount; ++k) labels.Xy[k] = labels.Xy[k + 1];
  --labels.XyCount;
  labels.XySelected = -1;
  Recording().dataModified = 1;
  if (g_window) g_window->SelectionChanged();
}

// Inside the plot the result runs from 0 at PlotLeft to 10000 at PlotRight; in the margin it runs
// from 10000 up to 20000 at x = 0. With the plot from 50 to 250, x = 100 gives 2500 and x = 40
// gives 10 / 50 * 10000 + 10000 = 12000.
uint32_t XyLabelHPosAt(int32_t x) {
  const XyRecState& s = XyState();
  if (x < s.PlotLeft) {
    if (s.PlotLeft <= 0) return 10000;
    return static_cast<uint32_t>(static_cast<double>(s.PlotLeft - x) / s.PlotLeft * 10000 + 10000);
  }
  const int32_t w = s.PlotRight - s.PlotLeft;
  if (w <= 0) return 0;
  return static_cast<uint32_t>(static_cast<double>(x - s.PlotLeft) / w * 10000);
}

// Inverse of XyLabelHPosAt; adding 0.5 rounds to the nearest pixel and so makes up for the
// truncation there. With PlotLeft 50, 12000 gives 50 - 10 = 40.
int32_t XyLabelCentre(uint32_t hpos) {
  const XyRecState& s = XyState();
  if (hpos <= 10000) return s.PlotLeft + static_cast<int32_t>(hpos * 1e-4 * (s.PlotRight - s.PlotLeft) + 0.5);
  return s.PlotLeft - static_cast<int32_t>((hpos - 10000) * 1e-4 * s.PlotLeft + 0.5);
}

int MoveXyLabel(int key, int32_t x, int32_t y) {
  RecorderLabels& labels = Labels();
  const int i = labels.XySelected;
  YtRecorderHost* host = YtHost();
  if (!host || !host->FileMode() || i < 0 || i >= labels.XyCount || !Laid(labels.Xy[i])) return 0;
  if (!PlotUsable()) return 1;
  XyLabel& l = labels.Xy[i];
  const XyRecState& s = XyState();
  int32_t dx = 0, dy = 0;
  if (!LabelMoveStep(key, x, y, labels.LabelDragPoint, &dx, &dy)) return 1;
  // The box stays within x 0 .. PlotRight - 1, its text (5 pixels inside
  // the box's top and bottom) within PlotTop + 5 .. PlotBottom - 5.
  auto limitLow = [](int32_t d, int32_t edge, int32_t low) {
    // A step past the edge is cut to reach it exactly: edge 3, low 0 and d -8 give -3. A box
    // already beyond the limit stays put instead of jumping back.
    return d < 0 && edge + d < low ? (edge < low ? 0 : low - edge) : d;
  };
  auto limitHigh = [](int32_t d, int32_t edge, int32_t high) {
    return d > 0 && edge + d > high ? (edge > high ? 0 : high - edge) : d;
  };
  dx = limitHigh(limitLow(dx, l.Box[0], 0), l.Box[2] - 1, s.PlotRight - 1);
  dy = limitHigh(limitLow(dy, l.Box[1] + 5, s.PlotTop + 5), l.Box[3] - 6, s.PlotBottom - 5);
  if (key == 0) {
    labels.LabelDragPoint[0] = x;
    labels.LabelDragPoint[1] = y;
  }
  if (dx == 0 && dy == 0) return 1;
  // Invalidates the old place; the second call, after Relayout has refreshed Box, covers the new
  // one.
  InvalidateBox(l);
  // HPos is recomputed from the pixel centre, not incremented, since its scale changes at the
  // plot's left edge. Box spans cx - hw to cx + hw + 1, so halving the sum gives back cx.
  int32_t cx = (l.Box[0] + l.Box[2]) / 2 + dx;
  if (cx < 0) cx = 0;
  if (cx > s.PlotRight - 1) cx = s.PlotRight - 1;
  l.HPos = XyLabelHPosAt(cx);
  if (l.HPos > 20000) l.HPos = 20000;
  // VPos is in 1/10000 of the plot height 2 * HalfHeight: with HalfHeight 100, a dy of 10 adds
  // 500.
  const double v = static_cast<double>(dy) / (2 * s.HalfHeight) * 10000 + l.VPos;
  const int32_t vpos = static_cast<int32_t>(v);
  l.VPos = static_cast<uint32_t>(vpos < 0 ? 0 : vpos > 10000 ? 10000 : vpos);
  Recording().dataModified = 1;
  if (g_window) g_window->Relayout();
  InvalidateBox(l);
  return 1;
}

// Until the next layout the labels can't be hit, newly selected or moved; the selection index
// itself stays.
void UnshowXyLabels() {
  RecorderLabels& labels = Labels();
  for (int i = 0; i < labels.XyCount; ++i) labels.Xy[i].Flags &= static_cast<uint8_t>(~kLabelPlaced);
}

void DrawXyLabels(XyLabelCanvas& canvas, int pass) {
  YtRecorderHost* host = YtHost();
  if (!host || !host->FileMode() || !PlotUsable()) return;
  RecorderLabels& labels = Labels();
  const XyRecState& s = XyState();
  const int32_t width = s.PlotRight - s.PlotLeft;
  for (int i = 0; i < labels.XyCount; ++i) {
    XyLabel& l = labels.Xy[i];
    if (!OfDataSet(l) || !l.Text[0]) continue;
    // A negative pass skips this test, so a layout pass covers front and back labels alike.
    if (pass >= 0 && ((l.Flags & kLabelInFront) != 0) != (pass == 1)) continue;
    const bool framed = (l.Flags & kLabelFramed) != 0;
    int32_t cx = XyLabelCentre(l.HPos);
    int32_t tw = canvas.TextWidth(l.Text);
    int32_t bw = tw + (framed ? 10 : 0);
    // In a plot 200 wide, a framed text of 300 pixels gets bw 190 and tw 180, keeping 5 pixels of
    // frame on each side.
    if (bw > width - 10) {
      bw = width - 10;
      tw = framed ? bw - 10 : bw;
    }
    const int32_t ht = tw / 2, hw = bw / 2 + 1;
    // The left check comes last and so wins when both apply. It limits to 0, not PlotLeft, which
    // lets labels stand in the margin.
    if (cx + hw >= s.PlotRight) cx = s.PlotRight - 1 - hw;
    if (cx - hw < 0) cx = hw;
    const int32_t th = canvas.TextHeight();
    int32_t y = s.PlotTop + static_cast<int32_t>(l.VPos * 1e-4 * s.HalfHeight * 2);
    if (y - 5 < s.PlotTop) y = s.PlotTop + 5;
    if (y + th + 5 > s.PlotBottom) y = s.PlotBottom - th - 5;
    if (pass >= 0) {
      if (framed) canvas.Frame(cx - hw, y - 5, cx + hw, y + th + 5);
      canvas.Text(cx - ht, y, 2 * ht + 2, l.Text, i == labels.XySelected);
    }
    l.Flags |= kLabelPlaced;
    l.Box[0] = cx - hw;
    l.Box[1] = y - 5;
    // One past the frame's right and bottom, matching the exclusive test in FindXyLabel.
    l.Box[2] = cx + hw + 1;
    l.Box[3] = y + th + 6;
  }
}

int XyNewLabelAllowed() { return Labels().XyCount >= kMaxXyLabels ? kXyLabelTooMany : 0; }

int ApplyXyLabelDialog(int index, const char* text, bool framed, bool inFront) {
  RecorderLabels& labels = Labels();
  char clean[kRecLabelTextSize + 1];
  StripControlCharacters(text, clean, sizeof clean);
  // Trailing blanks are trimmed, so a text of spaces alone counts as empty. The unsigned cast
  // keeps characters above 0x7F from comparing as negative and being cut.
  int n = static_cast<int>(std::strlen(clean));
  while (n > 0 && static_cast<unsigned char>(clean[n - 1]) < '!') clean[--n] = 0;
  if (!clean[0]) return kXyLabelEmpty;
  XyLabel* l;
  if (index < 0) {
    if (labels.XyCount >= kMaxXyLabels) return kXyLabelTooMany;
    l = &labels.Xy[labels.XyCount++];
    *l = XyLabel();
    // A new label starts at the middle of the plot's width, a quarter of the way down.
    l->HPos = 5000;
    l->VPos = 2500;
    l->DataSet = DataSetNow();
  } else {
    // An index that no longer exists changes nothing but still returns 0, so the dialog can close.
    if (index >= labels.XyCount) return 0;
    l = &labels.Xy[index];
  }
  std::memcpy(l->Text, clean, sizeof l->Text);
  // The placed bit survives an edit, so the label stays selectable; frame and layer come from the
  // dialog alone.
  l->Flags = static_cast<uint8_t>((l->Flags & kLabelPlaced) | (framed ? kLabelFramed : 0) |
                                  (inFront ? kLabelInFront : 0));
  Recording().dataModified = 1;
  // The whole window is repainted because a new label has no laid-out box yet and an edit can
  // change the box's size.
  if (g_window) g_window->InvalidateAll();
  return 0;
}
