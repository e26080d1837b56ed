/*
 * Keeps the text labels of the recorder plot: it lays them out, draws, finds, selects, moves,
 * edits and deletes them. A fixed label is anchored to the plot's geometry, an attached one to a
 * time or a record of the data. DrawRecLabels computes each label's Box and sets kLabelPlaced;
 * selecting, hit testing, moving and repainting rely on both, so a layout has to come first. The
 * labels live in the settings, while the window is reached through a pointer set by
 * SetYtLabelWindow.
 */
#include "views/yt/yt_labels.h"

#include <cmath>
#include <cstring>

#include "core/datafile/mdf_format.h"
#include "views/common/view_state.h"
#include "views/yt/yt_recorder.h"

namespace {

// Not owned. While it is null nothing is invalidated, but the label data can still be changed.
YtLabelWindow* g_window = nullptr;


int32_t PointX(int32_t i) { return YtBuffers().YtPoints[0][0][i].x; }
double PointTime(int32_t i) { return YtBuffers().YtPointTime[i]; }

// Limited to the slots of the point buffers. The result is negative when there are no points,
// which callers have to test before indexing.
int32_t LastPoint() {
  const int32_t last = RowCursor().LastIndex;
  return last < kYtPointSlots ? last : kYtPointSlots - 1;
}

int32_t Position() {
  YtRecorderHost* host = YtHost();
  return host ? host->ViewPosition() : ViewPosition();
}

bool FileMode() {
  YtRecorderHost* host = YtHost();
  return host && host->FileMode();
}

int32_t PlotTop() { return YtState().PlotMidY - YtState().PlotHalfHeight; }
int32_t PlotBottom() { return YtState().PlotMidY + YtState().PlotHalfHeight; }

void Invalidate(const RecLabel& l) {
  if (g_window && (l.Flags & kLabelPlaced) && l.DataSet == CurrentDataSet()) g_window->Invalidate(l.Box);
}

bool Shown(const RecLabel& l) { return l.DataSet == CurrentDataSet(); }

// Anchor of a fixed label whose centre is at x.
int32_t FixedAnchorAt(int32_t x) {
  // Anchors of 0..10000 are parts of the plot width; larger ones measure leftwards into the
  // margin. With PlotLeft 80 and PlotRight 680, x = 230 gives 2500 and x = 60 gives 20 / 80 of the
  // margin, hence 12500. LayOut reverses this mapping.
  const YtRecorderState& s = YtState();
  if (x < s.PlotLeft && s.PlotLeft > 0)
    return static_cast<int32_t>(std::floor(static_cast<double>(s.PlotLeft - x) / s.PlotLeft * 10000 + 10000));
  const int32_t width = s.PlotRight - s.PlotLeft;
  if (width <= 0) return 0;
  const int32_t a = static_cast<int32_t>(std::floor(static_cast<double>(x - s.PlotLeft) / width * 10000));
  return a < 0 ? 0 : a;
}

// A negative pass only measures: Box and kLabelPlaced are set without drawing. Box is half open,
// with its right and bottom one past the last pixel, as FindRecLabelAt expects.
void LayOut(YtLabelCanvas& canvas, RecLabel& l, int index, int pass) {
  const YtRecorderState& s = YtState();
  const int h = canvas.TextHeight();
  const int32_t top = PlotTop(), bottom = PlotBottom();
  const bool draw = pass >= 0;
  const bool selected = index == RecLabels().SelectedLabel;
  const bool framed = (l.Flags & kLabelFramed) != 0;
  int32_t y = static_cast<int32_t>(std::floor(l.VPos * 1e-4 * 2 * s.PlotHalfHeight + 0.5)) + top;
  // The 5 pixels leave room for the frame. In a plot too low for both limits the bottom one wins,
  // because it is applied last.
  if (y < top + 5) y = top + 5;
  if (y > bottom - h - 5) y = bottom - h - 5;
  const int32_t plotWidth = s.PlotRight - s.PlotLeft;

  if (!(l.Flags & kLabelAttached)) {
    int32_t cx = l.Anchor <= 10000
                     ? s.PlotLeft + static_cast<int32_t>(std::floor(l.Anchor * 1e-4 * plotWidth + 0.5))
                     : s.PlotLeft - static_cast<int32_t>(std::floor((l.Anchor - 10000) * 1e-4 * s.PlotLeft + 0.5));
    int32_t tw = canvas.TextWidth(l.Text);
    int32_t bw = framed ? tw + 10 : tw;
    // Text that is too wide is given less room; a framed label loses another 10 pixels for the
    // margins inside its frame.
    if (bw > plotWidth - 10) {
      bw = plotWidth - 10;
      tw = framed ? plotWidth - 20 : bw;
    }
    const int32_t hw = bw / 2;
    if (cx + hw >= s.PlotRight) cx = s.PlotRight - 1 - hw;
    // The left limit is the window edge and not the plot, so a fixed label can stand in the
    // margin. It is applied last and wins over the right limit.
    if (cx - hw < 0) cx = hw;
    if (draw) {
      if (framed) canvas.Frame(cx - hw, y - 5, cx + hw, y + h + 5);
      canvas.Text(cx - tw / 2, y, (tw / 2) * 2 + 2, l.Text, selected);
    }
    l.Box[0] = cx - hw;
    l.Box[1] = y - 5;
    l.Box[2] = cx + hw + 1;
    l.Box[3] = y + h + 6;
    l.Flags |= kLabelPlaced;
    return;
  }

  const int32_t x = LabelX(l);
  // The anchor lies outside the shown points. Box and kLabelPlaced keep their old values here;
  // clearing the flag is the job of UnplaceRecLabels.
  if (x < 0) return;
  int32_t tw = canvas.TextWidth(l.Text);
  int32_t e = 10;
  bool left = false;
  if (x + tw + 15 > s.PlotRight - 5) {
    // The text normally starts 10 pixels right of its point. If it does not fit there, a point in
    // the right half gets it on the left, and one in the left half has it shortened. In a plot of
    // 80..680, a text of 100 pixels at x = 600 would pass 675, so e becomes -110 and it covers
    // 490..590.
    if (x - s.PlotLeft > plotWidth / 2) {
      left = true;
      e = -10 - tw;
      if (x + e - 5 < s.PlotLeft + 5) {
        tw = x - s.PlotLeft - 20;
        e = -10 - tw;
      }
    } else {
      tw = s.PlotRight - x - 20;
    }
  }
  // The slanted line runs from the underline to the point's x, 10 pixels down if the plot has room
  // and otherwise 10 pixels up. The bottom of Box follows this choice, so that invalidating covers
  // the line.
  const bool pointerBelow = y + h + 15 < bottom;
  if (draw) {
    if (framed) canvas.Frame(x + e - 5, y - 5, x + e + tw + 5, y + h + 5);
    canvas.Text(x + e, y, tw, l.Text, selected);
    canvas.Line(x + e - 5, y + h + 5, x + e + tw + 5, y + h + 5);
    canvas.Line(left ? x - 5 : x + 5, y + h + 5, x, pointerBelow ? y + h + 15 : y + h - 5);
  }
  l.Box[0] = left ? x + e - 5 : x;
  l.Box[1] = y - 5;
  l.Box[2] = left ? x + 1 : x + e + tw + 6;
  l.Box[3] = pointerBelow ? y + h + 16 : y + h + 6;
  l.Flags |= kLabelPlaced;
}

}  // namespace

// Returns the previous window so that a caller can put it back.
YtLabelWindow* SetYtLabelWindow(YtLabelWindow* window) {
  YtLabelWindow* old = g_window;
  g_window = window;
  return old;
}

RecorderLabels& RecLabels() { return Settings().Labels; }

int32_t CurrentDataSet() { return Recording().selectedDataSet; }

// Only the count is reset; old entries stay in the array until ApplyRecLabelDialog overwrites
// them. Unlike DeleteRecLabel, this does not mark the recording as modified.
void ClearRecLabels() {
  RecorderLabels& labels = RecLabels();
  labels.RecCount = 0;
  labels.SelectedLabel = -1;
  labels.LabelDragging = 0;
}

// Returns the selection that holds afterwards, so a refused index yields the old one. Any negative
// i deselects and ends a drag in progress.
int SelectRecLabel(int i) {
  RecorderLabels& labels = RecLabels();
  if (i == labels.SelectedLabel) return i;
  if (i >= 0 && (i >= labels.RecCount || !(labels.Rec[i].Flags & kLabelPlaced))) return labels.SelectedLabel;
  // Both the old and the new label need repainting, since the selected state is passed on when the
  // text is drawn.
  if (labels.SelectedLabel >= 0 && labels.SelectedLabel < labels.RecCount) Invalidate(labels.Rec[labels.SelectedLabel]);
  if (i >= 0) Invalidate(labels.Rec[i]);
  labels.SelectedLabel = i < 0 ? -1 : i;
  if (i < 0) {
    labels.LabelDragging = 0;
    if (g_window) g_window->EndDrag();
  }
  return labels.SelectedLabel;
}

// Does not wrap around: after the last placed label the selection is cleared, and the next call
// starts again with the first.
void SelectNextRecLabel() {
  const RecorderLabels& labels = RecLabels();
  for (int i = labels.SelectedLabel + 1; i < labels.RecCount; ++i)
    if (Shown(labels.Rec[i]) && (labels.Rec[i].Flags & kLabelPlaced)) {
      SelectRecLabel(i);
      return;
    }
  SelectRecLabel(-1);
}

// Where boxes overlap, the label with the lowest index is found.
int FindRecLabelAt(int32_t x, int32_t y) {
  const RecorderLabels& labels = RecLabels();
  for (int i = 0; i < labels.RecCount; ++i) {
    const RecLabel& l = labels.Rec[i];
    if (Shown(l) && (l.Flags & kLabelPlaced) && x >= l.Box[0] && x < l.Box[2] && y >= l.Box[1] && y < l.Box[3])
      return i;
  }
  return -1;
}

void DeleteRecLabel() {
  RecorderLabels& labels = RecLabels();
  const int i = labels.SelectedLabel;
  if (i < 0 || i >= labels.RecCount) return;
  // Must come before the entries move down, as the Box of the deleted label is overwritten then.
  Invalidate(labels.Rec[i]);
  for (int k = i; k + 1 < labels.RecCount; ++k) labels.Rec[k] = labels.Rec[k + 1];
  --labels.RecCount;
  labels.SelectedLabel = -1;
  labels.LabelDragging = 0;
  Recording().dataModified = 1;
}

// Returns -1 when the anchor is not within the shown points. A negative Anchor means that Time
// holds the position; otherwise Anchor is an absolute record number.
int32_t LabelX(const RecLabel& l) {
  const RecorderBuffers& b = YtBuffers();
  const int32_t last = LastPoint();
  if (last < 0) return -1;
  if (l.Anchor < 0) {
    int32_t lo = -1, hi = -1;
    for (int32_t p = 0; p <= last; ++p) {
      const double t = PointTime(p);
      // Points with a negative time carry none and cannot enclose the label.
      if (t < 0) continue;
      if (t <= l.Time) lo = p;
      if (hi < 0 && t >= l.Time) hi = p;
    }
    if (lo < 0 || hi < 0) return -1;
    if (hi == lo) return PointX(lo);
    // Interpolates between the last point at or before Time and the first at or after it: with x =
    // 100 at 2 s and x = 110 at 4 s, a label at 3 s lands on 105.
    const double t0 = PointTime(lo), t1 = PointTime(hi);
    return PointX(lo) +
           static_cast<int32_t>(std::floor((PointX(hi) - PointX(lo)) * (l.Time - t0) / (t1 - t0) + 0.5));
  }
  // Point records count from the view position. With position 1000 and points at records 0, 10 and
  // 20, anchor 1015 takes the x of record 1020, the first one not before it.
  const int32_t base = Position();
  if (l.Anchor < base + b.YtPointRecord[0] || l.Anchor > base + b.YtPointRecord[last]) return -1;
  for (int32_t p = 0; p <= last; ++p)
    if (base + b.YtPointRecord[p] >= l.Anchor) return PointX(p);
  return PointX(last);
}

// The reverse of LabelX: finds the points around x and stores an interpolated time, or the
// absolute record of the left point if the times cannot be used. Without points the label stays as
// it was.
void AnchorLabelAtX(RecLabel& l, int32_t x) {
  const int32_t last = LastPoint();
  if (last < 0) return;
  int32_t lo = 0, hi = last;
  bool hiFound = false;
  for (int32_t p = 0; p < last; ++p) {
    if (PointX(p) <= x) lo = p;
    if (!hiFound && PointX(p) >= x) {
      hi = p;
      hiFound = true;
    }
  }
  const double t0 = PointTime(lo), t1 = PointTime(hi);
  if (t0 >= 0 && t0 <= t1) {
    l.Anchor = -1;
    const int32_t dx = PointX(hi) - PointX(lo);
    // Two points on the same pixel column would make the divisor zero, so the time of the left one
    // is taken directly.
    l.Time = (hi == lo || dx == 0) ? t0 : t0 + (t1 - t0) * (x - PointX(lo)) / dx;
  } else {
    l.Anchor = Position() + YtBuffers().YtPointRecord[lo];
  }
}

// Returns 0 if there is no placed label to move or the recorder is not in file mode, and 1
// otherwise, even when the label stays where it is.
int MoveRecLabel(YtLabelCanvas& canvas, int key, int32_t x, int32_t y) {
  RecorderLabels& labels = RecLabels();
  const int i = labels.SelectedLabel;
  if (!FileMode() || i < 0 || i >= labels.RecCount || !(labels.Rec[i].Flags & kLabelPlaced)) return 0;
  RecLabel& l = labels.Rec[i];
  const YtRecorderState& s = YtState();
  int32_t dx = 0, dy = 0;
  if (!LabelMoveStep(key, x, y, labels.LabelDragPoint, &dx, &dy)) return 1;
  // The box never leaves the plot vertically (the text keeps 5 pixels).
  if (l.Box[1] + dy < PlotTop()) dy = PlotTop() - l.Box[1];
  if (l.Box[3] + dy > PlotBottom()) dy = PlotBottom() - l.Box[3];
  // In a plot lower than the box the two limits above contradict each other; a box already
  // sticking out is not pushed further in that direction.
  if (dy < 0 && l.Box[1] < PlotTop()) dy = 0;
  if (dy > 0 && l.Box[3] > PlotBottom()) dy = 0;
  int32_t anchorX = 0;
  if (l.Flags & kLabelAttached) {
    anchorX = LabelX(l);
    const int32_t last = LastPoint();
    if (anchorX < 0 || last < 0) return 1;
    if (anchorX + dx < PointX(0)) dx = PointX(0) - anchorX;
    if (anchorX + dx > PointX(last)) dx = PointX(last) - anchorX;
  } else {
    if (l.Box[0] + dx < 0) dx = -l.Box[0];
    if (l.Box[2] - 1 + dx > s.PlotRight - 1) dx = s.PlotRight - l.Box[2];
  }
  if (key == 0) {
    // Stored before the test for a zero step, so the drag point follows the mouse even while an
    // edge holds the label.
    labels.LabelDragPoint[0] = x;
    labels.LabelDragPoint[1] = y;
  }
  if (dx == 0 && dy == 0) return 1;
  // The old place is invalidated while Box still describes it. The measuring pass below then
  // renews Box, and the second call covers the new place.
  Invalidate(l);
  if (l.Flags & kLabelAttached) {
    AnchorLabelAtX(l, anchorX + dx);
  } else {
    // Box[2] is one past the right edge, yet the division gives the exact centre back: centre 100
    // with half width 30 has the box 70..131, and 201 / 2 is 100.
    int32_t cx = (l.Box[0] + l.Box[2]) / 2 + dx;
    if (cx < 0) cx = 0;
    if (cx > s.PlotRight - 1) cx = s.PlotRight - 1;
    l.Anchor = FixedAnchorAt(cx);
  }
  if (s.PlotHalfHeight > 0) {
    // Pixels become ten-thousandths of the plot height: with a half height of 200, 10 pixels down
    // add 250 to VPos.
    int32_t v = static_cast<int32_t>(std::floor(static_cast<double>(dy) / (2 * s.PlotHalfHeight) * 10000 + l.VPos));
    l.VPos = v < 0 ? 0 : v > 10000 ? 10000 : v;
  }
  Recording().dataModified = 1;
  DrawRecLabels(canvas, -1);
  Invalidate(l);
  return 1;
}

void UnplaceRecLabels() {
  RecorderLabels& labels = RecLabels();
  for (int i = 0; i < labels.RecCount; ++i) labels.Rec[i].Flags &= static_cast<uint8_t>(~kLabelPlaced);
}

void DrawRecLabels(YtLabelCanvas& canvas, int pass) {
  if (!FileMode()) return;
  RecorderLabels& labels = RecLabels();
  for (int i = 0; i < labels.RecCount; ++i) {
    RecLabel& l = labels.Rec[i];
    if (!Shown(l) || !l.Text[0]) continue;
    // Pass 0 draws the labels behind the traces' front layer and pass 1 those flagged
    // kLabelInFront; a negative pass takes both kinds.
    if (pass >= 0 && ((l.Flags & kLabelInFront) ? 1 : 0) != pass) continue;
    LayOut(canvas, l, i, pass);
  }
}

void CleanLabelText(const char* in, char* out, int size) {
  if (size <= 0) return;
  int n = 0;
  for (const char* p = in; *p && n < size - 1 && n < kRecLabelTextSize; ++p) {
    // Compared as unsigned, so that characters from 0x80 up are not taken for control characters.
    // Trailing blanks are cut afterwards while leading ones stay.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < ' ' || c == 0x7F) continue;
    out[n++] = *p;
  }
  while (n > 0 && static_cast<unsigned char>(out[n - 1]) < '!') --n;
  out[n] = 0;
}

// An index outside the list adds a label. Empty text and a full list are reported before anything
// is changed; 0 means success.
int ApplyRecLabelDialog(int index, const char* text, bool attached, bool framed, bool inFront) {
  RecorderLabels& labels = RecLabels();
  char clean[kRecLabelTextSize + 1];
  CleanLabelText(text ? text : "", clean, sizeof clean);
  if (!clean[0]) return kLabelEmpty;
  const YtRecorderState& s = YtState();
  const RecorderBuffers& b = YtBuffers();
  const int32_t width = s.PlotRight - s.PlotLeft;
  RecLabel* l;
  if (index < 0 || index >= labels.RecCount) {
    if (labels.RecCount >= kMaxRecLabels) return kLabelTooMany;
    l = &labels.Rec[labels.RecCount++];
    *l = RecLabel{};
    l->VPos = 2500;
    l->DataSet = CurrentDataSet();
    int32_t p = RowCursor().Index;
    if (p < 0) p = 0;
    if (p >= kYtPointSlots) p = kYtPointSlots - 1;
    if (attached) {
      if (b.YtPointTime[p] >= 0) {
        l->Anchor = -1;
        l->Time = b.YtPointTime[p];
      } else {
        l->Anchor = Position() + RowCursor().RecordOffset;
      }
    } else {
      const int32_t x = PointX(p);
      const int32_t a = width > 0 ? static_cast<int32_t>(std::floor(static_cast<double>(x - s.PlotLeft) / width * 10000)) : 0;
      // Held to 10000 because a larger anchor would place the label in the left margin.
      l->Anchor = a < 0 ? 0 : a > 10000 ? 10000 : a;
    }
  } else {
    l = &labels.Rec[index];
    const bool was = (l->Flags & kLabelAttached) != 0;
    if (was && !attached) {
      const int32_t x = LabelX(*l);
      const int32_t a = width > 0 ? static_cast<int32_t>(std::floor(static_cast<double>(x - s.PlotLeft) / width * 10000)) : 0;
      // If the label's point is not shown, x is -1 and the negative result becomes 0, the left
      // edge of the plot.
      l->Anchor = a < 0 ? 0 : a;
    } else if (!was && attached) {
      AnchorLabelAtX(*l, (l->Box[0] + l->Box[2]) / 2);
    }
  }
  std::memcpy(l->Text, clean, sizeof clean);
  // kLabelPlaced is carried over, so an edited label can still be found and invalidated by its old
  // Box until the next layout.
  l->Flags = static_cast<uint8_t>((l->Flags & kLabelPlaced) | (framed ? kLabelFramed : 0) |
                                  (attached ? kLabelAttached : 0) | (inFront ? kLabelInFront : 0));
  Recording().dataModified = 1;
  return 0;
}
