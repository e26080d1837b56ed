// The Y-t recorder window (class "MultYtRecWCl", view slot 10) and its
// paint. The window collects input and hands it to the recorder's rules
// (views/yt/yt_window_rules.h), the plot build (views/yt/yt_plot.h) and the time
// axis state (views/yt/yt_recorder.h); the paint draws what they left.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/model/time_base.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/formula/calc_channels.h"
#include "core/model/colors_table.h"
#include "core/model/language_store.h"
#include "core/settings/settings_state.h"
#include "core/shell/menu_commands.h"
#include "views/common/channel_scales.h"
#include "views/common/time_axis.h"
#include "views/common/view_channel_sets.h"
#include "views/common/view_state.h"
#include "views/yt/yt_band.h"
#include "views/common/view_data_host.h"
#include "views/yt/yt_panel.h"
#include "views/yt/yt_paint_rules.h"
#include "views/yt/yt_plot.h"
#include "views/yt/yt_recorder.h"
#include "views/yt/yt_window_rules.h"
#include "views/yt/win/yt_scale_dialogs_win.h"
#include "core/shell/win/start_panel_win.h"
#include "core/shell/win/status_bar_win.h"
#include "views/yt/win/time_shift_dialog.h"
#include "core/shell/win/menus_win.h"
#include "core/shell/win/toolbar_win.h"
#include "core/shell/win/ui_win.h"
#include "views/common/win/view_procs.h"
#include "views/common/win/view_windows_win.h"
#include "views/yt/win/yt_labels_win.h"
#include "views/yt/win/yt_panel_win.h"
#include "views/yt/win/yt_recorder_win.h"

namespace {

// Runs the recorder's plot: messages change the cursors, the time window or the band in the shared
// recorder state, a rebuild fills the point buffers, and PaintYtRecorder draws from both. OnSize
// lays out the plot that painting and hit tests rely on. Cursors and band are drawn by inverting
// pixels, so they are erased by drawing them again with unchanged state. The paint also records
// where the scale rows and channel names stand, and later clicks are tested against that.
// Scrolling, cursor moves and new data are passed on to the panel, while g_rec keeps the window,
// its button, pens and bitmap until OnDestroy.
enum : int { kPanelSlot = 11, kTraceButtonId = 6104 };

// Pens 0 to 15 serve the colour drawing by colour index, 16 to 31 the same indices without colour,
// and 32 the frame and a single trace without colour.
struct RecorderWindow {
  HWND window = nullptr;
  HWND traceButton = nullptr;
  HBITMAP symbol = nullptr;
  HPEN pens[33] = {};
  int hintCount = 0;
};
RecorderWindow g_rec;

bool Minimised() { return Shell.mainWindow && IsIconic(Shell.mainWindow); }

// Sent rather than posted, so the panel has handled the command when this returns. Without a panel
// nothing happens.
void Panel(int command) {
  if (ViewPresent[kPanelSlot]) SendMessageA(ViewWindows[kPanelSlot], WM_COMMAND, command, 0);
}

// The host's view of the program state, refreshed before each build.
// ---------------------------------------------------------------------------
// Paint helpers

struct AxisDc : AxisCanvas {
  // Lets the time axis builder measure and draw on a device context without knowing Windows. The
  // context is borrowed and must outlive this object.
  explicit AxisDc(HDC d) : dc(d) {}
  int TextWidth(const char* text) override {
    SIZE s;
    GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &s);
    return s.cx;
  }
  void DrawText(int x, int y, const char* text, bool alignRight) override {
    // The y that arrives is a baseline. The former alignment is put back, because other texts in
    // the paint count from their top.
    const UINT old = SetTextAlign(dc, (alignRight ? TA_RIGHT : TA_LEFT) | TA_BASELINE);
    TextOutA(dc, x, y, text, static_cast<int>(strlen(text)));
    SetTextAlign(dc, old);
  }
  HDC dc;
};

int TextHeight(HDC dc) {
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  return tm.tmHeight;
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

HPEN FramePen(int colour) { return colour ? static_cast<HPEN>(GetStockObject(BLACK_PEN)) : g_rec.pens[32]; }

// With colour index 5, the colour drawing takes pen 5. Without colour, several traces take pen 21,
// to be told apart by pen, and a single trace takes pen 32.
HPEN TracePen(int colour, int channel) {
  const int index = ChannelColors()[channel] & 15;
  if (colour) return g_rec.pens[index];
  return YtState().TraceCount == 1 ? g_rec.pens[32] : g_rec.pens[16 + index];
}

COLORREF ChannelColour(int channel) {
  const ColorRgb& c = ColorTable[ChannelColors()[channel] & 15];
  return RGB(c.r, c.g, c.b);
}

// Splits seconds into whole seconds and nanoseconds: 12.25 becomes 12 and 250000000. Negative
// times count as zero, and the limits keep rounding from leaving the range 0 to 999999999.
AxisTime ToAxisTime(double seconds) {
  AxisTime t;
  if (seconds < 0) seconds = 0;
  t.s = static_cast<int64_t>(seconds);
  t.ns = static_cast<int32_t>((seconds - static_cast<double>(t.s)) * 1e9);
  if (t.ns < 0) t.ns = 0;
  if (t.ns > 999999999) t.ns = 999999999;
  return t;
}

// The measuring band's outline, inverted: drawing it twice removes it.
void DrawBand(HDC dc) {
  YtRect r;
  // Without a band there is no rectangle and nothing is drawn, so callers need not check first.
  if (!BandRectangle(&r)) return;
  HPEN pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
  if (!pen) return;
  HGDIOBJ oldPen = SelectObject(dc, pen);
  const int oldRop = SetROP2(dc, R2_NOTXORPEN);
  // A transparent background leaves the gaps of the dotted pen untouched.
  const int oldBk = SetBkMode(dc, TRANSPARENT);
  MoveToEx(dc, r.left, r.top, nullptr);
  LineTo(dc, r.right, r.top);
  LineTo(dc, r.right, r.bottom);
  LineTo(dc, r.left, r.bottom);
  LineTo(dc, r.left, r.top);
  SetBkMode(dc, oldBk);
  SetROP2(dc, oldRop);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

}  // namespace

// Has two uses: a positive y draws the marks of one value division, and y of zero or less draws
// the vertical lines at the time ticks. Both leave the stock black pen selected where they changed
// the pen.
void DrawGridMarks(HDC dc, const int* ticks, int count, int y) {
  const YtRecorderState& s = YtState();
  const int style = YtOptions().GridStyle;
  const int top = s.PlotMidY - s.PlotHalfHeight, bottom = s.PlotMidY + s.PlotHalfHeight;
  if (y <= 0) {
    if (style != 2 || count < 2) return;
    HPEN dotted = CreatePen(PS_DOT, 1, RGB(128, 128, 128));
    HGDIOBJ old = SelectObject(dc, dotted);
    for (int i = 0; i < count; ++i) {
      // A negative tick stands for a grid position without a mark on the time axis: -120 still
      // puts a grid line at x = 120.
      const int x = ticks[i] < 0 ? -ticks[i] : ticks[i];
      Line(dc, x, top + 1, x, bottom);
    }
    SelectObject(dc, old);
    DeleteObject(dotted);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    return;
  }
  if (style == 1) {
    // Style 1 sets single pixels where the division meets the time ticks. SetPixel knows no pen,
    // so the colour is read from the selected one.
    HPEN pen = static_cast<HPEN>(GetCurrentObject(dc, OBJ_PEN));
    LOGPEN lp = {};
    GetObjectA(pen, sizeof lp, &lp);
    for (int i = 0; i < count; ++i) SetPixel(dc, ticks[i] < 0 ? -ticks[i] : ticks[i], y, lp.lopnColor);
  } else if (style == 2 && y > top && y < bottom) {
    HPEN dotted = CreatePen(PS_DOT, 1, RGB(128, 128, 128));
    HGDIOBJ old = SelectObject(dc, dotted);
    // Only divisions strictly inside the plot get a line, so the upper and lower frame lines are
    // not dotted over.
    Line(dc, s.PlotLeft + 1, y, s.PlotRight + 5, y);
    SelectObject(dc, old);
    DeleteObject(dotted);
    SelectObject(dc, GetStockObject(BLACK_PEN));
  }
}

// Drawn with an inverting pen: a second call with the same cursors and level restores the picture.
// MoveCursorsDrawn depends on this, so whatever is added here must be reversible too.
void DrawYtCursors(HDC dc) {
  YtRecorderState& s = YtState();
  // The indices are used to address the point buffer below and must be brought into range first.
  ClampCursors();
  const RecorderBuffers& b = YtBuffers();
  const int top = s.PlotMidY - s.PlotHalfHeight, bottom = s.PlotMidY + s.PlotHalfHeight;
  // The column comes from the first trace's first sub-value. It is kept right of the value axis,
  // so that inverting does not damage the axis line.
  auto column = [&](int point) {
    const int x = b.YtPoints[0][0][point].x;
    return x < s.PlotLeft + 1 ? s.PlotLeft + 1 : x;
  };
  const int oldRop = SetROP2(dc, R2_XORPEN);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(WHITE_PEN));
  const int x1 = column(RowCursor().Index);
  const int x2 = column(s.SecondCursor);
  // When both cursors share a column the line is drawn once, as a second inversion would wipe out
  // the first.
  if (x2 != x1) Line(dc, x2, top - 5, x2, bottom + 5);
  Line(dc, x1, top - 5, x1, bottom + 5);
  Line(dc, x1, bottom + 5, x1 + 5, bottom + 10);
  Line(dc, x1, top - 5, x1 + 5, top - 10);
  // The first cursor carries hooks at both ends to tell it from the second. At index 0 the
  // left-hand hooks are left out, since they would reach into the scale area.
  if (RowCursor().Index != 0) {
    Line(dc, x1, bottom + 5, x1 - 5, bottom + 10);
    Line(dc, x1, top - 5, x1 - 5, top - 10);
  }
  if (YtOptions().OneTraceIndex >= 0) {
    // Refreshes the level text that the panel shows in its second row.
    FormatLevelText();
    int y = LevelToY();
    if (y < top) y = top;
    if (y > bottom) y = bottom;
    Line(dc, s.PlotLeft, y, s.PlotLeft - 5, y - 5);
    Line(dc, s.PlotLeft, y, s.PlotLeft - 5, y + 5);
    Line(dc, s.PlotRight, y, s.PlotRight + 5, y - 5);
    Line(dc, s.PlotRight, y, s.PlotRight + 5, y + 5);
    // At the upper or lower edge the side arrows alone show the level, so the frame line there is
    // not inverted.
    if (y != top && y != bottom) Line(dc, s.PlotLeft, y, s.PlotRight, y);
  }
  SelectObject(dc, oldPen);
  SetROP2(dc, oldRop);
  SelectObject(dc, GetStockObject(BLACK_PEN));
}

// The half width and height follow the screen: 1920 by 1080 gives 6 and 4, with 2 as the least.
// The centre is then moved inward, so a point at the edge still shows a whole diamond.
void DrawPointDiamond(HDC dc, int x, int y) {
  const YtRecorderState& s = YtState();
  int w = GetSystemMetrics(SM_CXSCREEN) / 320, h = GetSystemMetrics(SM_CYSCREEN) / 240;
  if (w < 2) w = 2;
  if (h < 2) h = 2;
  if (x - w < s.PlotLeft + 1) x = s.PlotLeft + 1 + w;
  if (x + w > s.PlotRight) x = s.PlotRight - w;
  if (y - h < s.PlotMidY - s.PlotHalfHeight) y = s.PlotMidY - s.PlotHalfHeight + h;
  if (y + h > s.PlotMidY + s.PlotHalfHeight) y = s.PlotMidY + s.PlotHalfHeight - h;
  POINT p[5] = {{x - w, y}, {x, y - h}, {x + w, y}, {x, y + h}, {x - w, y}};
  Polyline(dc, p, 5);
}

void DrawCouplingSymbol(HDC dc, int x, int y, int letter) {
  if (!g_rec.symbol) return;
  // The bitmap is a strip of cells ten pixels wide: 'A' is copied from x = 10, 'D' from 20, 'C'
  // from 30, and other letters use the cell at 0.
  const int cell = letter == 'A' ? 1 : letter == 'C' ? 3 : letter == 'D' ? 2 : 0;
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, g_rec.symbol);
  // Windows takes the colours of a monochrome bitmap from the target context, so black on white is
  // set for the copy and the former colours return afterwards.
  const COLORREF text = SetTextColor(dc, RGB(0, 0, 0));
  const COLORREF back = SetBkColor(dc, RGB(255, 255, 255));
  BitBlt(dc, x, y, 10, 10, memory, cell * 10, 0, SRCCOPY);
  SetTextColor(dc, text);
  SetBkColor(dc, back);
  // The symbol must leave the memory context before that is deleted, as it is used again by later
  // paints.
  SelectObject(memory, old);
  DeleteDC(memory);
}

namespace {

// In these two families an overloaded point interrupts the trace; lines, envelope and bars all ask
// here so that they agree.
bool OverloadBreaks() {
  const int f = ChannelModel().Family;
  return f == kFamilyI || f == kFamilyR;
}

// The sub-values a trace shows.
int ShownSubs(int channel, int* subs) {
  // Bit k of the mask stands for sub-value k, so mask 5 fills in 0 and 2 and returns 2. The array
  // needs room for three entries.
  const int mask = YtOptions().SubTraceMask;
  if (channel >= kInputChannels) {
    subs[0] = 1;
    return 1;
  }
  // Bars show a single sub-value: mask 1 gives 0, mask 4 gives 2, and any other mask, including
  // combinations such as 5, gives 1.
  if (YtOptions().OneTraceIndex >= 0) {
    subs[0] = mask == 1 ? 0 : mask == 4 ? 2 : 1;
    return 1;
  }
  int n = 0;
  for (int k = 0; k < 3; ++k)
    if (mask & (1 << k)) subs[n++] = k;
  return n;
}

// Collects neighbouring points into runs and draws a run when something interrupts it. Note the
// index order: points are stored by trace, sub-value and point, but the overload and gap flags by
// point, trace and sub-value.
void DrawLines(HDC dc, int t, int sub, int dx) {
  const YtRecorderState& s = YtState();
  RecorderBuffers& b = YtBuffers();
  const int channel = YtTraces().Slots[t].Channel;
  const bool breaks = OverloadBreaks();
  std::vector<POINT> run;
  auto flush = [&]() {
    if (run.empty()) return;
    const int range = ChannelScales().Channels[channel].AxisRange;
    if (run.size() == 1 && breaks && range == 36) {
      DrawPointDiamond(dc, run[0].x, run[0].y);
    } else {
      // Polyline leaves out its last pixel. The extra point one pixel to the right completes the
      // run and makes a run of one point visible.
      run.push_back({run.back().x + 1, run.back().y});
      Polyline(dc, run.data(), static_cast<int>(run.size()));
    }
    run.clear();
  };
  for (int p = 0; p < s.PointCount && p < kYtPointSlots; ++p) {
    const YtPoint& pt = b.YtPoints[t][sub][p];
    // A missing value ends the run, so no line bridges the hole.
    if (pt.y == kYtNoRow) {
      flush();
      continue;
    }
    const bool overload = breaks && b.YtOverload[p][t][sub];
    // A gap flag breaks the line before its point, while an overload stands alone: a, b, overload,
    // c, d gives the runs a-b, overload and c-d.
    if ((!run.empty() && b.YtGap[p][t][sub]) || overload) flush();
    run.push_back({pt.x + dx, pt.y});
    if (overload) flush();
  }
  flush();
}

// Minimum and maximum without the mean: each run of points filled as one band.
void DrawEnvelope(HDC dc, int t, int dx) {
  // Polygon uses the pen and brush selected by the caller, so both must be set for the trace
  // before this is called.
  std::vector<POINT> poly;
  for (const std::vector<YtPoint>& run : YtEnvelopePolygons(t, OverloadBreaks(), dx)) {
    poly.clear();
    for (const YtPoint& p : run) poly.push_back({p.x, p.y});
    Polygon(dc, poly.data(), static_cast<int>(poly.size()));
  }
}

void DrawBars(HDC dc, int t, int sub, HBRUSH brush, int dx) {
  const YtRecorderState& s = YtState();
  const RecorderBuffers& b = YtBuffers();
  const int n = s.PointCount < kYtPointSlots ? s.PointCount : kYtPointSlots;
  // Bars reach from their point to this row, which may lie above or below the point.
  const int base = YtBarBaseLine();
  RECT client;
  GetClientRect(g_rec.window, &client);
  const int limit = s.PlotRight > client.right - 5 ? s.PlotRight : client.right - 5;
  int parity = 0;
  // Bars alternate between the brush and white. The parity ties the pattern to the sample number,
  // so a bar keeps its fill while the file scrolls: a start of 2.5 at an interval of 0.5 is sample
  // 5, odd, and the first bar is white. The small addend keeps a quotient just below a whole
  // number from being rounded down.
  if (ProgramRecorderHost().FileMode() && s.SampleInterval > 0)
    parity = static_cast<int>(std::floor(s.WindowStart / s.SampleInterval + 1e-7)) & 1;
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  for (int p = 0; p < n; ++p) {
    const YtPoint& pt = b.YtPoints[t][sub][p];
    if (pt.y == kYtNoRow) continue;
    const int x = pt.x;
    // Borders lie halfway between neighbours. For points at x = 100, 110 and 120, the middle bar
    // runs from 105 to 115, and the last one ends half a spacing on, at 125. A single point gets
    // two pixels.
    const int left = p > 0 ? (b.YtPoints[t][sub][p - 1].x + x) / 2 : x;
    int right;
    if (p + 1 < n)
      right = (x + b.YtPoints[t][sub][p + 1].x) / 2;
    else
      right = p > 0 ? x + (x - b.YtPoints[t][sub][p - 1].x) / 2 : x + 2;
    if (right > limit) right = limit;
    // Applied after the right limit, so even a crowded or cut bar stays two pixels wide.
    if (right - left < 2) right = left + 2;
    int top = pt.y, bottom = base;
    // An overloaded value gets a short mark at its point instead of a bar down to the base line.
    if (OverloadBreaks() && b.YtOverload[p][t][sub]) bottom = top + 2;
    // A point below the base line would give an upside-down rectangle, hence the swap. One is
    // added to the bottom because FillRect leaves out the lower edge.
    if (top > bottom) std::swap(top, bottom);
    RECT r = {left + dx, top, right + dx, bottom + 1};
    FillRect(dc, &r, ((p + parity) & 1) ? white : brush);
  }
}

void DrawTrigger(HDC dc, int t, int textHeight, bool* drawn) {
  const YtRecorderState& s = YtState();
  const RecorderBuffers& b = YtBuffers();
  const int channel = YtTraces().Slots[t].Channel;
  const int tp = s.TriggerPoint;
  // The mark belongs to the trace whose channel is the trigger channel. If that is not shown, or
  // has no value at the trigger, drawn stays as it was and the paint can place its substitute
  // mark.
  if (tp < 0 || tp >= s.PointCount || channel != ProgramRecorderHost().TriggerChannel()) return;
  const YtPoint& pt = b.YtPoints[t][1][tp];
  if (pt.y == kYtNoRow) return;
  int x = pt.x;
  // Keeps the letter inside the plot, with 15 pixels of room at the right edge.
  if (x < s.PlotLeft + 1) x = s.PlotLeft + 1;
  if (x > s.PlotRight - 15) x = s.PlotRight - 15;
  const int y = YtTriggerTextY(pt.y, textHeight);
  const UINT old = SetTextAlign(dc, TA_CENTER | TA_TOP);
  TextOutA(dc, x, y, "T", 1);
  SetTextAlign(dc, old);
  *drawn = true;
}

// Gathers the divisions with their kinds first and draws them afterwards, because the choice of
// which kinds get grid lines depends on how many there are.
void DrawValueAxis(HDC dc, const int* ticks, int tickCount) {
  const YtRecorderState& s = YtState();
  const ChannelScaleStateTable& scales = ChannelScales();
  const int top = s.PlotMidY - s.PlotHalfHeight, bottom = s.PlotMidY + s.PlotHalfHeight;
  const int base = ChannelModel().Display.RangeBaseDigit;
  const int n = ValueDivisions();
  Line(dc, s.PlotLeft, top, s.PlotLeft, bottom + 1);
  struct Division {
    int y, kind;  // kind 0 minor, 1 medium, 2 major
  };
  std::vector<Division> divs;
  int lengthOverride = 0;
  // Traces with scales of their own share one axis here, so their grids are merged: the first
  // trace with an axis sets the reference and the others are compared with it.
  if (scales.SharedAxisStyle == kAxisUser) {
    int L = 0, F = 0, M = 10, m = 5;
    bool found = false, mixed = false, clash = false;
    for (int t = 0; t < s.TraceCount; ++t) {
      const ChannelScaleState& cs = scales.Channels[YtTraces().Slots[t].Channel];
      if (cs.FullScale == 0) continue;
      int l2, f2;
      // A channel without a user scale counts as 61 lines for the range bases 3 and 6 and as 21
      // otherwise, starting at 0.
      if (cs.UserScaleOn) {
        l2 = cs.GridLines;
        f2 = cs.GridFirst;
      } else {
        l2 = (base == 3 || base == 6) ? 61 : 21;
        f2 = 0;
      }
      // The major and minor steps come from the first trace as well; without a user scale they
      // stay at 10 and 5.
      if (!found) {
        found = true;
        L = l2;
        F = f2;
        if (cs.UserScaleOn) {
          M = cs.GridMajor;
          m = cs.GridMinor;
        }
        continue;
      }
      // Different first lines merely shorten the marks. A clash of the line counts ends the
      // comparison, as the inner divisions then cannot serve all traces.
      if (f2 != F) mixed = true;
      if (l2 != L && CompareGridSteps(L - 1, l2 - 1) < 0) {
        clash = true;
        break;
      }
    }
    // Fewer than two lines leave no step to divide by further down. The axis then shows its ends
    // and middle, with nine grid rows at tenths of the height.
    if (!found || L < 2) {
      for (int y : {s.PlotMidY, top, bottom}) Line(dc, s.PlotLeft - 8, y, s.PlotLeft, y);
      for (int i = 1; i <= 9; ++i) DrawGridMarks(dc, ticks, tickCount, bottom - 2 * s.PlotHalfHeight * i / 10);
      return;
    }
    for (int i = 0; i < L; ++i) {
      int kind = 0;
      if (i == 0 || i == L - 1 || (M > 0 && (i - F) % M == 0))
        kind = 2;
      else if (m > 0 && (i - F) % m == 0)
        kind = 1;
      else if (L >= 62)
        continue;
      // After a clash only the two ends remain, which hold for any line count.
      if (clash && i != 0 && i != L - 1) continue;
      divs.push_back({bottom - 2 * s.PlotHalfHeight * i / (L - 1), kind});
    }
    // When the grids do not fully agree, equal short marks avoid suggesting major divisions that
    // hold for one trace only.
    if (mixed || clash) lengthOverride = 3;
  } else {
    const bool bipolar = scales.SharedAxisStyle == kAxisBipolar;
    for (int i = 0; i <= n; ++i) {
      const int kind = i % 10 == 0 ? 2 : i % 5 == 0 ? 1 : 0;
      // A bipolar axis counts its divisions outward from the middle in both directions, other axes
      // once from the bottom to the top.
      if (bipolar) {
        divs.push_back({s.PlotMidY - s.PlotHalfHeight * i / n, kind});
        divs.push_back({s.PlotMidY + s.PlotHalfHeight * i / n, kind});
      } else {
        divs.push_back({bottom - 2 * s.PlotHalfHeight * i / n, kind});
      }
    }
  }
  int majors = 0, mediums = 0;
  for (const Division& d : divs) {
    majors += d.kind == 2;
    mediums += d.kind == 1;
  }
  const int g = GridLevel(majors, mediums, static_cast<int>(divs.size()));
  static const int kLength[3] = {3, 5, 8};
  for (const Division& d : divs) {
    const int length = lengthOverride ? lengthOverride : kLength[d.kind];
    Line(dc, s.PlotLeft - length, d.y, s.PlotLeft, d.y);
    // Every division gets its mark, but only kinds from the chosen level upward get grid marks,
    // which thins out a dense grid.
    if (d.kind >= g) DrawGridMarks(dc, ticks, tickCount, d.y);
  }
}

// Traces whose full scale is 0 have no value axis and take no scale row, so this can be less than
// the trace count.
int AxisCount() {
  const YtRecorderState& s = YtState();
  int axes = 0;
  for (int t = 0; t < s.TraceCount; ++t)
    if (ChannelScales().Channels[YtTraces().Slots[t].Channel].FullScale != 0) ++axes;
  return axes;
}

// The value-scale rows that stand whole: above the time axis's texts and
// apart from one another.
ScaleRowsShown ShownRows(int h) {
  // Names, zero text and scale texts go by the same rows; a change to the arguments has to reach
  // ZeroText as well.
  const YtRecorderState& s = YtState();
  return ShownScaleRows(AxisCount(), s.TraceCount, s.PlotMidY - s.PlotHalfHeight,
                        s.PlotMidY + s.PlotHalfHeight, h, s.TimeAxisY);
}

// The zero's "0" beside the plot at row y, where it keeps clear of the rows.
void ZeroText(HDC dc, int y, int h) {
  const YtRecorderState& s = YtState();
  if (!ClearOfScaleRows(ShownRows(h), AxisCount(), s.TraceCount, s.PlotMidY - s.PlotHalfHeight,
                        s.PlotMidY + s.PlotHalfHeight, h, y))
    return;
  UINT old = SetTextAlign(dc, TA_LEFT | TA_TOP);
  TextOutA(dc, s.ScaleColumns[6], y, "0", 1);
  SetTextAlign(dc, old);
}

void DrawScaleTexts(HDC dc, int colour, int h) {
  YtRecorderState& s = YtState();
  const ChannelScaleStateTable& scales = ChannelScales();
  const int top = s.PlotMidY - s.PlotHalfHeight, bottom = s.PlotMidY + s.PlotHalfHeight;
  const int* col = s.ScaleColumns;
  // Counts the rows used, not the traces: a trace without an axis leaves no empty row behind.
  int k = 0;
  s.NameRowHeight = h;
  // OnLeftDown tests clicks against these rows. Rows that are not drawn this time stay at -1 and
  // cannot be hit.
  for (int t = 0; t < kYtMaxTraces; ++t) s.NameRowY[t][0] = s.NameRowY[t][1] = -1;
  const ScaleRowsShown shown = ShownRows(h);
  SetBkMode(dc, TRANSPARENT);
  for (int t = 0; t < s.TraceCount; ++t) {
    const int channel = YtTraces().Slots[t].Channel;
    const ChannelScaleState& cs = scales.Channels[channel];
    if (cs.FullScale == 0) continue;
    const bool calc = channel >= kInputChannels;
    // No further upper row stands whole, so the remaining traces get no scale texts.
    if (k >= shown.upper) break;
    // On a bipolar axis, an input channel whose range has a function row but is not signed gets no
    // lower row.
    const bool lowerRow = shown.lower && (calc || scales.SharedAxisStyle != kAxisBipolar ||
                                          FunctionRow(cs.AxisRange) == nullptr || RangeSigned(cs.AxisRange));
    for (int row = 0; row < 2; ++row) {
      if (row == 1 && !lowerRow) continue;
      const int y = ScaleRowY(row, k, s.TraceCount, top, bottom, h);
      s.NameRowY[t][row] = y;
      if (colour) {
        HBRUSH swatch = CreateSolidBrush(ChannelColour(channel));
        SIZE sp;
        GetTextExtentPoint32A(dc, " ", 1, &sp);
        RECT r = {col[6], y, col[6] + sp.cx, y + h};
        FillRect(dc, &r, swatch);
        DeleteObject(swatch);
      }
      char word[kYtAxisTextSize], unit[kUnitTextSize + kLutLabelSize + 2];
      YtScaleRowTexts(t, row, word, sizeof word, unit, sizeof unit);
      UINT old = SetTextAlign(dc, TA_RIGHT | TA_TOP);
      TextOutA(dc, col[0] + col[1], y, word, static_cast<int>(strlen(word)));
      TextOutA(dc, col[2] + col[3], y, unit, static_cast<int>(strlen(unit)));
      SetTextAlign(dc, old);
      // Calculated channels have no coupling, so the symbol is drawn for input channels only.
      if (!calc) DrawCouplingSymbol(dc, col[4], y + 2, cs.Coupling);
    }
    ++k;
  }
}

void DrawTraceNames(HDC dc, int colour, int h) {
  YtRecorderState& s = YtState();
  const int* col = s.ScaleColumns;
  // Without colour the names double as the key to the line patterns, so several traces are enough
  // to want them. Otherwise a calculated channel or a labelled input channel is needed.
  bool wanted = colour == 0 && s.TraceCount > 1;
  for (int t = 0; t < s.TraceCount && !wanted; ++t) {
    const int c = YtTraces().Slots[t].Channel;
    wanted = c >= kInputChannels || InputChannelLabel(c, 0)[0] != 0;
  }
  // Hint regions of the last paint go first.
  SetHintRegion(g_rec.window, nullptr, -1, nullptr);
  g_rec.hintCount = 0;
  // Emptied before the early returns, so that a click cannot hit names that are no longer shown.
  s.ChannelArea = {0, 0, 0, 0};
  if (!wanted) return;
  // The block is centred on the plot: four traces at height 16 around y = 200 cover 168 to 232.
  const int blockTop = s.PlotMidY - s.TraceCount * h / 2;
  const int blockBottom = blockTop + s.TraceCount * h;
  // The start values lie far outside the window, so without scale rows they set no limit. The loop
  // finds the lower edge of the upper rows and the upper edge of the lower ones.
  int lastUpper = -10000, firstLower = 100000;
  for (int t = 0; t < s.TraceCount; ++t) {
    if (s.NameRowY[t][0] >= 0 && s.NameRowY[t][0] + h > lastUpper) lastUpper = s.NameRowY[t][0] + h;
    if (s.NameRowY[t][1] >= 0 && s.NameRowY[t][1] < firstLower) firstLower = s.NameRowY[t][1];
  }
  // Between the rows, and above the time axis's texts in a low plot.
  if (blockTop < lastUpper || blockBottom > firstLower || blockTop < s.ClientRect.top ||
      blockBottom > s.TimeAxisY)
    return;
  // Starts without height and grows with each name drawn below, so the clickable area ends at the
  // last name.
  s.ChannelArea = {col[7], blockTop, col[9] + col[10], blockTop};
  for (int t = 0; t < s.TraceCount; ++t) {
    const int c = YtTraces().Slots[t].Channel;
    const int y = blockTop + t * h;
    const char* label = c >= kInputChannels ? CalcChannelLabel(c - kInputChannels) : InputChannelLabel(c, 1);
    UINT old = SetTextAlign(dc, TA_LEFT | TA_TOP);
    TextOutA(dc, col[9], y, label, static_cast<int>(strlen(label)));
    SetTextAlign(dc, old);
    if (colour) {
      HBRUSH swatch = CreateSolidBrush(ChannelColour(c));
      RECT r = {col[7], y, col[7] + col[8], y + h};
      FillRect(dc, &r, swatch);
      DeleteObject(swatch);
    } else {
      // Without colour the name is underlined with the trace's own pen, which shows its line
      // pattern.
      HGDIOBJ oldPen = SelectObject(dc, TracePen(0, c));
      Line(dc, col[7], y + h - 1, col[9] + col[10], y + h - 1);
      SelectObject(dc, oldPen);
    }
    RECT hint = {col[7], y, col[9] + col[10], y + Ui.lineHeight};
    SetHintRegion(g_rec.window, &hint, c, nullptr);
    ++g_rec.hintCount;
    s.ChannelArea.bottom = y + h;
  }
}

}  // namespace

// Serves the screen and the print-out alike; without colour it turns to the monochrome pens. The
// order is part of the result: grid and first label pass lie under the traces, the second label
// pass above them, and the inverted cursors and band come last, so that later inversions meet the
// same pixels.
void PaintYtRecorder(HDC dc, int colour) {
  YtRecorderState& s = YtState();
  RowCursorState& cursor = RowCursor();
  const bool file = ProgramRecorderHost().FileMode() != 0;
  // A shown file keeps the cursor where it is. In live mode a cursor that has not been placed
  // follows the last point, unless there is none yet (-1).
  if (file)
    cursor.Placed = 1;
  else if (!cursor.Placed && cursor.LastIndex != -1)
    cursor.Index = cursor.LastIndex;
  if (Shell.palette) {
    SelectPalette(dc, Shell.palette, FALSE);
    RealizePalette(dc);
  }
  const int h = TextHeight(dc);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  SetBkMode(dc, TRANSPARENT);
  const int top = s.PlotMidY - s.PlotHalfHeight, bottom = s.PlotMidY + s.PlotHalfHeight;

  // Time axis.
  std::vector<int> ticks;
  {
    AxisDc canvas(dc);
    TimeAxisRequest r;
    double start = s.WindowStart, end = s.WindowEnd;
    // In this display mode the axis counts from the file's beginning time: a window from 5 seconds
    // with a beginning at 36000 is labelled from 36005.
    if (TimeDisplayMode()) {
      start += FileHost().BegTime();
      end += FileHost().BegTime();
    }
    r.start = ToAxisTime(start);
    r.end = ToAxisTime(end);
    r.labelBaseline = s.TimeAxisY + Ui.lineHeight + 2;
    r.left = s.PlotLeft + 1;
    r.right = s.PlotRight;
    r.lastLabelRoom = s.ClientRect.right - s.PlotRight;
    r.unitX = -(s.PlotLeft - 4);
    r.unitY = s.TimeAxisY + Ui.lineHeight + 2;
    r.dayCount = !TimeDisplayMode();
    char unit[kUnitLabelSize] = {};
    // A narrow plot or an empty time span gets no axis. The tick list then stays empty, and the
    // grid calls receive a count of 0.
    if (s.PlotRight - s.PlotLeft > kMinAxisPixels && end > start) BuildTimeAxis(&canvas, r, &ticks, unit);
    // Only positive ticks get a mark here; negative ones matter to the grid alone.
    for (int x : ticks)
      if (x > 0) Line(dc, x, s.TimeAxisY - 3, x, s.TimeAxisY + Ui.lineHeight + 1);
  }
  const int tickCount = static_cast<int>(ticks.size());
  const int* tickData = ticks.empty() ? nullptr : ticks.data();

  // Frame.
  HGDIOBJ oldPen = SelectObject(dc, FramePen(colour));
  Line(dc, s.PlotLeft, top, s.PlotRight + 5, top);
  Line(dc, s.PlotLeft, bottom, s.PlotRight + 5, bottom);

  // Zero line.
  const ChannelScaleStateTable& scales = ChannelScales();
  if (scales.SharedAxisStyle == kAxisBipolar) {
    Line(dc, s.PlotLeft - 5, s.PlotMidY, s.PlotRight + 5, s.PlotMidY);
    ZeroText(dc, s.PlotMidY - h / 2, h);
  } else if (scales.SharedAxisStyle == kAxisUser) {
    const int y = YtCommonZeroY();
    // A negative row means that the traces have no common zero.
    if (y >= 0) {
      Line(dc, s.PlotLeft - 8, y, s.PlotRight + 5, y);
      // The text must stay away from the scale rows: with half height 100, two traces and text
      // height 16, zero may lie less than 100 - 48 = 52 pixels from the middle.
      if (std::abs(s.PlotMidY - y) < s.PlotHalfHeight - (s.TraceCount + 1) * h) ZeroText(dc, y - h / 2, h);
    }
  }
  SelectObject(dc, GetStockObject(BLACK_PEN));

  // Value axis and grid.
  DrawValueAxis(dc, tickData, tickCount);
  // The negative row asks for the vertical grid lines at the time ticks.
  DrawGridMarks(dc, tickData, tickCount, -1);

  DrawRecorderLabels(dc, 0);
  // Reference lines of scaled channels.
  {
    uint32_t scaled = 0;
    // One bit per channel whose scaling entry has mode 1; only these are offered for reference
    // lines.
    for (int c = 0; c < kChannelCount; ++c)
      if (Settings().ScaleDefs.Entries[c].Mode == 1) scaled |= 1u << c;
    for (const YtReferenceLine& ref : YtReferenceLines(scaled)) {
      HPEN dotted = CreatePen(PS_DOT, 1, ChannelColour(ref.channel));
      HGDIOBJ was = dotted ? SelectObject(dc, dotted) : nullptr;
      Line(dc, ref.left, ref.y, ref.right, ref.y);
      if (dotted) {
        SelectObject(dc, was);
        DeleteObject(dotted);
      }
    }
  }

  // A time-shift band drags one trace sideways.
  const YtShiftDrag drag = YtTimeShiftDrag();

  // Traces.
  const bool oneTrace = YtOptions().OneTraceIndex >= 0;
  bool triggerDrawn = false;
  // A clip region is in device units: the corners go through the mapping, so
  // that a print-out drawn at an offset is cut at the plot, as on screen.
  POINT corners[2] = {{s.PlotLeft + 1, top - 2}, {s.PlotRight + 1, bottom + 3}};
  LPtoDP(dc, corners, 2);
  HRGN clip = CreateRectRgn(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
  for (int t = 0; t < s.TraceCount && t < kYtMaxTraces; ++t) {
    const int c = YtTraces().Slots[t].Channel;
    // Pen, brush and clipping chosen for one trace must not reach the next, so the context is
    // saved here and restored at the end of the pass.
    PushDC(dc);
    SelectClipRgn(dc, clip);
    HBRUSH brush = nullptr;
    if (oneTrace) {
      if (colour) {
        SelectObject(dc, g_rec.pens[ChannelColors()[c] & 15]);
        brush = CreateSolidBrush(ChannelColour(c));
      } else {
        SelectObject(dc, g_rec.pens[32]);
        // A stock brush, unlike the ones made by CreateSolidBrush; the deletion at the end of the
        // pass tells the two cases apart by colour and mode.
        brush = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
      }
    } else {
      if (HPEN pen = TracePen(colour, c)) SelectObject(dc, pen);
      // Several traces without colour get no brush, because filled shapes would hide one another.
      if (colour || s.TraceCount == 1) brush = CreateSolidBrush(colour ? ChannelColour(c) : RGB(0, 0, 0));
      if (brush) SelectObject(dc, brush);
    }
    int subs[3];
    const int count = ShownSubs(c, subs);
    // Only the trace being dragged is drawn sideways; its stored points stay as they are.
    const int dx = t == drag.trace ? drag.offset : 0;
    if (oneTrace) {
      DrawBars(dc, t, subs[0], brush ? brush : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), dx);
    } else if (c < kInputChannels && YtOptions().SubTraceMask == 5 && (colour || s.TraceCount == 1)) {
      DrawEnvelope(dc, t, dx);
    } else {
      for (int i = 0; i < count; ++i) DrawLines(dc, t, subs[i], dx);
    }
    // Clipping ends before the trigger letter, so that it is not cut at the plot's edge.
    SelectClipRgn(dc, nullptr);
    DrawTrigger(dc, t, h, &triggerDrawn);
    PopDC(dc);
    // The brush is deleted after PopDC has taken it out of the context.
    if (brush && (colour || !oneTrace)) DeleteObject(brush);
  }
  DeleteObject(clip);
  DrawRecorderLabels(dc, 1);
  // No trace carried the trigger letter, so it goes near the top of the plot at the trigger's
  // column, provided that column is in view.
  if (!triggerDrawn && s.TriggerPoint >= 0 && s.TriggerPoint < s.PointCount && s.TraceCount > 0) {
    const int x = YtBuffers().YtPoints[s.TraceCount - 1][1][s.TriggerPoint].x;
    if (x >= s.PlotLeft + 1 && x <= s.PlotRight - 15) {
      UINT old = SetTextAlign(dc, TA_CENTER | TA_TOP);
      TextOutA(dc, x, top + 5, "T", 1);
      SetTextAlign(dc, old);
    }
  }

  DrawScaleTexts(dc, colour, h);
  DrawTraceNames(dc, colour, h);
  SelectObject(dc, oldPen);
  DrawYtCursors(dc);
  DrawBand(dc);
}

namespace {

// ---------------------------------------------------------------------------
// Window

void InvalidateRecorderPlot(HWND w) {
  // Leaves out the scale texts left of the plot, which saves flicker. It is therefore enough only
  // while the scales are unchanged; the strip below them belongs to the time axis and is included.
  if (ViewRepaintHeld()) return;
  const YtRecorderState& s = YtState();
  RECT plot = {s.PlotLeft + 1, s.ClientRect.top, s.ClientRect.right, s.ClientRect.bottom};
  InvalidateRect(w, &plot, TRUE);
  RECT corner = {0, s.TimeAxisY, s.PlotLeft, s.ClientRect.bottom};
  InvalidateRect(w, &corner, TRUE);
}

void InvalidateAll(HWND w) {
  if (ViewRepaintHeld()) return;
  InvalidateRect(w, nullptr, TRUE);
}

void RepaintAfterRebuild(HWND w) {
  // The scale area is repainted only when the snapshot reports that the scales differ from the
  // last ones.
  if (RefreshScaleSnapshot())
    InvalidateAll(w);
  else
    InvalidateRecorderPlot(w);
}

void UpdateScrollBar(HWND w) {
  const YtScrollBar bar = RecorderScrollBar();
  SCROLLINFO si = {};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_POS;
  si.nMin = 0;
  si.nMax = bar.max;
  si.nPos = bar.pos;
  SetScrollInfo(w, SB_HORZ, &si, TRUE);
}

void UpdateZoomMenu() {
  if (!ZoomMenuApplies()) return;
  HMENU menu = Shell.mainWindow ? GetMenu(Shell.mainWindow) : nullptr;
  if (menu) {
    for (int id : {kZoomUndo, kZoomDefault, kZoomWhole, kZoomIn2, kZoomIn10, kZoomIn100, kZoomOut2, kZoomOut10,
                   kZoomOut100})
      EnableMenuItem(menu, id, MF_BYCOMMAND | (ZoomCommandAllowed(id) ? MF_ENABLED : MF_GRAYED));
    DrawMenuBar(Shell.mainWindow);
  }
  if (Shell.toolbar) {
    SendMessageA(Shell.toolbar, TB_ENABLEBUTTON, kZoomDefault, TRUE);
    SendMessageA(Shell.toolbar, TB_ENABLEBUTTON, kZoomWhole, TRUE);
    // The two buttons show the zoom state as pressed or released, so they are set again after each
    // layout.
    SendMessageA(Shell.toolbar, TB_CHECKBUTTON, kZoomDefault, ZoomDefaultPressed());
    SendMessageA(Shell.toolbar, TB_CHECKBUTTON, kZoomWhole, ZoomWholePressed());
  }
}

void PlaceTraceButton(HWND w) {
  if (!g_rec.traceButton) return;
  RECT c;
  GetClientRect(w, &c);
  // The same corner rectangle as at creation in OnCreate; the two must be changed together.
  MoveWindow(g_rec.traceButton, c.right - 8 * Ui.digitWidth, c.bottom - 2 * Ui.lineHeight, 8 * Ui.digitWidth,
             2 * Ui.lineHeight, TRUE);
}

// Takes over the channels to show and prepares pens and symbol. The plot itself is laid out later,
// in OnSize.
int OnCreate(HWND w) {
  YtRecorderState& s = YtState();
  g_rec.window = w;
  s.TriggerPoint = -1;
  g_rec.hintCount = 0;
  BindProgramRecorderHost();
  ViewChannelSets& sets = ChannelModel().ViewSets;
  ViewChannelSlot taken[kRecorderSlots];
  bool calc = false;
  uint32_t mask = 0;
  const int count = TakeShownViewSet(ProgramRecorderHost().FileMode() != 0, sets.RecorderInput, sets.RecorderCalc,
                                     kRecorderSlots, taken, &calc, &mask);
  // Returning -1 makes Windows give up the creation and destroy the window, so a recorder without
  // traces does not appear.
  if (count == 0) return -1;
  for (int i = 0; i < kRecorderSlots; ++i) YtTraces().Slots[i] = ActiveViewSet[i] = taken[i];
  s.TraceCount = count;

  int& index = YtOptions().OneTraceIndex;
  if (g_rec.traceButton) g_rec.traceButton = nullptr;
  // One-trace mode saves the full set, since the trace button steps through it, and then moves the
  // chosen trace to slot 0 and disables the other slots.
  if (index >= 0) {
    for (int i = 0; i < count; ++i) s.SavedTraces[i] = taken[i];
    s.SavedTraceCount = count;
    // The stored index may come from a larger set and falls back to the first trace.
    if (index >= count) index = 0;
    YtTraces().Slots[0] = ActiveViewSet[0] = taken[index];
    for (int i = 1; i < kRecorderSlots; ++i) YtTraces().Slots[i].Enabled = ActiveViewSet[i].Enabled = 0;
    s.TraceCount = 1;
    s.LevelText[0] = 0;
    if (count > 1 && !Minimised()) {
      // The button names the trace that comes next, and the last wraps around: with three traces
      // and index 2 it shows trace 0.
      const ViewChannelSlot& next = taken[index + 1 < count ? index + 1 : 0];
      char word[8] = {}, label[16], caption[40];
      LoadStringX(6032, word, sizeof word);
      word[3] = 0;
      const int stored = next.Channel < kInputChannels ? Recording().slotMap[next.Channel] : 0;
      TraceButtonLabel(next, stored, label, sizeof label);
      std::snprintf(caption, sizeof caption, "\xBB%s%s", word, label);
      RECT c;
      GetClientRect(w, &c);
      g_rec.traceButton = CreateWindowA("BUTTON", caption, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                                        c.right - 8 * Ui.digitWidth, c.bottom - 2 * Ui.lineHeight,
                                        8 * Ui.digitWidth, 2 * Ui.lineHeight, w,
                                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTraceButtonId)),
                                        Shell.instance, nullptr);
      if (g_rec.traceButton) {
        SendMessageA(g_rec.traceButton, WM_SETFONT, reinterpret_cast<WPARAM>(Ui.UiFont), 0);
        SetWindowHint(g_rec.traceButton, 12051, w);
      }
    }
  }
  HDC dc = GetDCFont(w);
  CreatePenSet(dc, g_rec.pens, 1);
  ReleaseDCFont(w, dc);
  ClearPointTimes();
  ClearPanelStats();
  g_rec.symbol = LoadBitmapA(Shell.instance, "SYMB");
  return 0;
}

void OnDestroy(HWND w) {
  // The window may be closed during a drag and must not keep the mouse.
  if (GetCapture() == w) ReleaseCapture();
  DeselectRecorderLabel();
  if (Shell.mainWindow) DrawMenuBar(Shell.mainWindow);
  if (Shell.toolbar) {
    SendMessageA(Shell.toolbar, TB_ENABLEBUTTON, kZoomDefault, FALSE);
    SendMessageA(Shell.toolbar, TB_ENABLEBUTTON, kZoomWhole, FALSE);
  }
  YtState().BandStart = -1;
  // The counterpart of the pen set made in OnCreate; the zero asks for release.
  CreatePenSet(nullptr, g_rec.pens, 0);
  if (g_rec.symbol) DeleteObject(g_rec.symbol);
  g_rec.symbol = nullptr;
  if (g_rec.traceButton) {
    RemoveWindowHint(g_rec.traceButton);
    DestroyWindow(g_rec.traceButton);
  }
  g_rec.traceButton = nullptr;
  SetHintRegion(w, nullptr, -1, nullptr);
  g_rec.hintCount = 0;
  // Cleared last, because the hint calls above and the exported functions go by this handle.
  if (g_rec.window == w) g_rec.window = nullptr;
}

// Lays out the plot for the current client size. Zooms and new time windows also come through
// here, as their callers send WM_SIZE with an unchanged size.
void OnSize(HWND w) {
  if (Minimised()) return;
  BindProgramRecorderHost();
  RECT c;
  GetClientRect(w, &c);
  HDC dc = GetDCFont(w);
  auto width = [&](const char* text) {
    SIZE sz;
    GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &sz);
    return static_cast<int>(sz.cx);
  };
  YtLayoutInput in = {{c.left, c.top, c.right, c.bottom}, Ui.lineHeight, width(" "), width("-0.000E-00"),
                      width("Off/On") + width("M")};
  ReleaseDCFont(w, dc);
  // If the layout fails, the data is closed and the window destroyed. The return must follow at
  // once, as nothing after it may touch the window.
  if (LayoutRecorder(in) != kLayoutOk) {
    PostCloseData();
    DestroyWindow(w);
    return;
  }
  UpdateScrollBar(w);
  YtPanel().StatsFirstRecord = YtPanel().StatsLastRecord = -1;  // the panel computes afresh
  YtState().CursorGap = YtState().SecondCursor - RowCursor().Index;
  UpdateZoomMenu();
  PlaceTraceButton(w);
}

// Moves the cursors and the level without a repaint, by inverting the old lines away and the new
// ones in. Key moves pass -1 for y, mouse moves the row of the mouse.
void MoveCursorsDrawn(HWND w, int first, int second, int y) {
  if (Minimised()) return;
  // A pending paint must be finished first. Otherwise the old lines may not be on the screen, and
  // drawing them again would add them instead of removing them.
  UpdateWindow(w);
  HDC dc = GetDCFont(w);
  const int32_t oldIndex = RowCursor().Index, oldSecond = YtState().SecondCursor, oldLevel = YtState().LevelPos;
  // This writes the new positions into the shared state; false means that nothing is to be
  // redrawn.
  if (!ApplyCursorMove(first, second, y)) {
    ReleaseDCFont(w, dc);
    return;
  }
  // Erase the old lines (XOR) and draw the new ones.
  const int32_t newIndex = RowCursor().Index, newSecond = YtState().SecondCursor, newLevel = YtState().LevelPos;
  // DrawYtCursors reads the shared state, so the old positions are put back for the erasing pass
  // and the new ones afterwards.
  RowCursor().Index = oldIndex;
  YtState().SecondCursor = oldSecond;
  YtState().LevelPos = oldLevel;
  DrawYtCursors(dc);
  RowCursor().Index = newIndex;
  YtState().SecondCursor = newSecond;
  YtState().CursorGap = newSecond - newIndex;
  YtState().LevelPos = newLevel;
  DrawYtCursors(dc);
  ReleaseDCFont(w, dc);
  Panel(cmd::kNewData);
}

void Scroll(HWND w, int code, int thumb) {
  // Scrolling needs a shown file or program state 1.
  if (Minimised() || (Program.state != 1 && !ProgramRecorderHost().FileMode())) return;
  BindProgramRecorderHost();
  const int result = ScrollRecorder(code, thumb);
  // A failed read of the new window ends the display of the data; other results without movement
  // leave the picture alone.
  if (result == kScrollFailed) {
    PostCloseData();
    return;
  }
  if (result != kScrollMoved) return;
  UpdateScrollBar(w);
  RepaintAfterRebuild(w);
  // Painted at once, so the plot and the panel's values change together even while the scroll bar
  // is being dragged.
  UpdateWindow(w);
  Panel(cmd::kNewData);
}

void OnKey(HWND w, WPARAM key) {
  // A selected label has first claim on the arrow keys; without one they move the cursors.
  if (RecorderLabelKey(w, key)) return;
  // Channel keys belong to the panel, which opens the scale dialog. It returns unused letters in
  // upper case, and those above 'J' pass this test and end in the switch.
  if ((key >= 0x30 && key <= 0x39) || (key >= 0x41 && key <= 0x4A) || (key >= 0x61 && key <= 0x7A)) {
    DeselectRecorderLabel();
    if (ViewPresent[kPanelSlot]) SendMessageA(ViewWindows[kPanelSlot], WM_KEYDOWN, key, 0);
    return;
  }
  YtRecorderState& s = YtState();
  if (key == VK_SPACE || key == VK_PRIOR || key == VK_NEXT || key == VK_HOME || key == VK_END) DeselectRecorderLabel();
  switch (key) {
    // Exchanges the two cursors, so the other one is moved from now on.
    case VK_TAB: MoveCursorsDrawn(w, s.SecondCursor, RowCursor().Index, -1); break;
    case VK_RETURN:
      // The command goes to this window, whose handler passes it to the panel, and there the new
      // check is read.
      if (ToggleRecorderStatsBox()) SendMessageA(w, WM_COMMAND, cmd::kNewData, 0);
      break;
    case VK_SPACE: SendMessageA(Shell.mainWindow, WM_KEYDOWN, key, 0); break;
    case VK_PRIOR: Scroll(w, kScrollPageBack, 0); break;
    case VK_NEXT: Scroll(w, kScrollPageForward, 0); break;
    case VK_HOME:
      // Scrolls first, then moves the cursor, because the index counts within the window that is
      // shown after the scroll.
      Scroll(w, kScrollTop, 0);
      if (RowCursor().Index != 0) MoveCursorsDrawn(w, 0, s.SecondCursor, -1);
      break;
    case VK_END:
      Scroll(w, kScrollBottom, 0);
      if (RowCursor().LastIndex >= 0 && RowCursor().Index != RowCursor().LastIndex)
        MoveCursorsDrawn(w, RowCursor().LastIndex, s.SecondCursor, -1);
      break;
    case VK_LEFT:
    case VK_RIGHT: {
      const int dir = key == VK_LEFT ? -1 : 1;
      const int32_t p = CursorStep(dir);
      // No point lies further in this direction within the window, so the time window moves by a
      // line instead of the cursor.
      if (p < 0)
        Scroll(w, dir < 0 ? kScrollLineBack : kScrollLineForward, 0);
      else
        MoveCursorsDrawn(w, p, s.SecondCursor, -1);
      break;
    }
    case VK_UP:
    case VK_DOWN:
      if (YtOptions().OneTraceIndex >= 0) {
        // The level runs from 0 to 10000 and grows upward while rows grow downward, so the up key
        // takes one from y.
        if ((key == VK_UP && s.LevelPos < 10000) || (key == VK_DOWN && s.LevelPos > 0))
          MoveCursorsDrawn(w, RowCursor().Index, s.SecondCursor, LevelToY() + (key == VK_UP ? -1 : 1));
      }
      break;
    default: break;
  }
}

void OnLeftDown(HWND w, int x, int y) {
  if (Minimised()) return;
  YtRecorderState& s = YtState();
  const int32_t p = PointFromMouse(x, y, kPointNearest);
  if (p >= 0) {
    const int32_t first = RowCursor().Index, second = s.SecondCursor;
    // The nearer cursor moves. With cursors at 10 and 50, a click at point 35 moves the second,
    // being 15 away against 25; at equal distance the first one moves.
    if (std::abs(second - p) < std::abs(first - p))
      MoveCursorsDrawn(w, p, first, y);
    else
      MoveCursorsDrawn(w, p, second, y);
    return;
  }
  if (x < s.PlotLeft - 2) {
    for (int t = 0; t < s.TraceCount; ++t)
      for (int row = 0; row < 2; ++row) {
        const int ry = s.NameRowY[t][row];
        if (ry >= 0 && y >= ry && y < ry + s.NameRowHeight) {
          const int c = YtTraces().Slots[t].Channel;
          // The row is turned into the key the panel expects: channel 2 becomes '3', channel 9
          // '0', and the first calculated channel 'A'. Click and key thus open the same scale
          // dialog.
          const WPARAM k = c >= kInputChannels ? 'A' + (c - kInputChannels) : c == 9 ? '0' : '1' + c;
          if (ViewPresent[kPanelSlot]) SendMessageA(ViewWindows[kPanelSlot], WM_KEYDOWN, k, 0);
          return;
        }
      }
    // The area is left by the last paint; while it is empty, no click can fall into it.
    const YtRect& a = s.ChannelArea;
    if (x >= a.left && x < a.right && y >= a.top && y < a.bottom)
      SendMessageA(Shell.mainWindow, WM_COMMAND, cmd::kDisplaySetup, 0);
  }
}

// ---------------------------------------------------------------------------
// Measuring band

bool BandActive() { return YtState().BandStart >= 0; }
// The band follows the keys the mouse message reports, so a drag is read
// the same whether it comes from the hand or from a script.
bool BandKeys(WPARAM keys) { return (keys & (MK_SHIFT | MK_CONTROL)) != 0; }
// A value zoom spans rows, the other modes span columns, so the mouse position is read along the
// matching axis.
int BandPointKind() { return YtState().BandMode == kBandValueZoom ? kPointPixelY : kPointPixelX; }

void SetBandCursor() {
  static const LPCSTR kShapes[4] = {IDC_CROSS, IDC_SIZEALL, IDC_SIZEWE, IDC_SIZENS};
  // A mode outside the table gets the arrow.
  const int mode = YtState().BandMode;
  SetCursor(LoadCursorA(nullptr, mode >= 0 && mode < 4 ? kShapes[mode] : IDC_ARROW));
}

// Erases the old outline and shows the new band: the whole window when the
// paint must draw it (a time-shift band moves its trace).
void SetBand(HWND w, int32_t a, int32_t b) {
  HDC dc = GetDCFont(w);
  // The outline is erased before the ends change, because DrawBand works from the stored ends. Two
  // ends of -1 remove the band.
  DrawBand(dc);
  const bool whole = SetBandEnds(a, b);
  if (!whole) DrawBand(dc);
  ReleaseDCFont(w, dc);
  if (whole) {
    InvalidateAll(w);
    UpdateWindow(w);
  }
}

void TrackBand(HWND w, int32_t start, int32_t end, bool ctrl) {
  YtRecorderState& s = YtState();
  // Pressing or releasing Ctrl during the drag can change the mode, so it is worked out anew on
  // each move.
  const int mode = TrackedBandMode(s.BandMode, ctrl);
  if (mode != s.BandMode) {
    s.BandMode = mode;
    SetBandCursor();
  }
  SetBand(w, start, end);
}

// Shift or Ctrl with the right button on a shown file starts a band in the
// mouse mode of the right-button menu.
bool OnRightDown(HWND w, WPARAM keys, int x, int y) {
  // True means that a band has started and the message is used up; on false the right button keeps
  // its normal meaning.
  YtRecorderState& s = YtState();
  if (Minimised() || !ProgramRecorderHost().FileMode() || !BandKeys(keys)) return false;
  if (!BandMayStart(true, RecorderLabelSelected())) return false;
  const int mode = Program.rightMenuMode;
  if (mode != kBandZoomIn && mode != kBandTimeShift && mode != kBandValueZoom) return false;
  // Stored before the point is read, because BandPointKind looks at the mode.
  s.BandMode = mode;
  const int32_t p = PointFromMouse(x, y, BandPointKind(), Minimised());
  if (p < 0) return false;
  // Captured so that the release arrives even when the mouse has left the window.
  SetCapture(w);
  s.BandAnchorY = y;
  s.ShiftPreselect = -1;
  SetBandCursor();
  // The band starts with both ends on the same point.
  TrackBand(w, p, p, (keys & MK_CONTROL) != 0);
  return true;
}

void OnBandMove(HWND w, WPARAM keys, int x, int y) {
  const int32_t p = PointFromMouse(x, y, BandPointKind(), Minimised());
  // A position that gives no point leaves the band as it is.
  if (p < 0) return;
  if ((keys & MK_RBUTTON) && BandKeys(keys)) {
    TrackBand(w, YtState().BandStart, p, (keys & MK_CONTROL) != 0);
    return;
  }
  // The button or the key was let go without a release message for the band, so it is dropped. It
  // ends before the capture does, so WM_CAPTURECHANGED finds no band to cancel.
  SetBand(w, -1, -1);
  if (GetCapture() == w) ReleaseCapture();
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

void OnRightUp(HWND w) {
  {
    // The outline has to go while the ends are still stored, that is, before ReleaseBand.
    HDC dc = GetDCFont(w);
    DrawBand(dc);
    ReleaseDCFont(w, dc);
  }
  // Read before the release for the same reason: the test for a time shift below needs the mode of
  // the finished drag.
  const int mode = YtState().BandMode;
  const YtBandRelease r = ReleaseBand();
  if (GetCapture() == w) ReleaseCapture();
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  if (mode == kBandTimeShift) InvalidateAll(w);  // the dragged trace goes back
  if (Minimised()) return;
  if (r.kind == YtBandRelease::kZoomed) {
    RowCursor().OwnerView = kOwnerYtRecorder;
    RECT c;
    GetClientRect(w, &c);
    // A zoom changes the time window but not the window size. The size message forces a fresh
    // layout, and the rebuild must follow it, as the points depend on that layout.
    SendMessageA(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
    SendMessageA(w, WM_COMMAND, cmd::kRebuildView, 0);
  } else if (r.kind == YtBandRelease::kShift) {
    OpenTimeShiftFromBand(w, r.shift);
  } else if (r.kind == YtBandRelease::kValueZoom) {
    OpenValueZoomDialog(Shell.mainWindow ? Shell.mainWindow : w, r.top, r.bottom);
  }
}

// The result -1 means that the command is unknown here, and the window procedure then passes it
// on.
LRESULT OnCommand(HWND w, int command, LPARAM lp) {
  switch (command) {
    case kZoomUndo:
    case kZoomDefault:
    case kZoomWhole:
    case kZoomIn2:
    case kZoomIn10:
    case kZoomIn100:
    case kZoomOut2:
    case kZoomOut10:
    case kZoomOut100: {
      DeselectRecorderLabel();
      const int changed = ZoomCommand(command);
      // The views are created again and lay the window out around the cursor.
      if (changed) RowCursor().OwnerView = kOwnerRelayout;
      return changed;
    }
    case cmd::kNewData: {
      DeselectRecorderLabel();
      bool changed = false;
      ChannelModelState& m = ChannelModel();
      // Bit 0x80 in a channel's change word marks new values. If no channel has it, the plot stays
      // and only the panel is refreshed.
      if (m.Channels)
        for (int c = 0; c < kChannelCount; ++c) changed |= (m.Channels->Published(c).ChangeWord & 0x80) != 0;
      if (changed) {
        BindProgramRecorderHost();
        BuildYtPlot();
        if (!Minimised()) {
          RepaintAfterRebuild(w);
          UpdateWindow(w);
        }
      }
      Panel(cmd::kNewData);
      return 0;
    }
    case 6002: {
      // The pens are released and made again, and the whole window is repainted with the new set;
      // the points stay as they are.
      CreatePenSet(nullptr, g_rec.pens, 0);
      HDC dc = GetDCFont(w);
      CreatePenSet(dc, g_rec.pens, 1);
      ReleaseDCFont(w, dc);
      if (!Minimised()) {
        InvalidateAll(w);
        UpdateWindow(w);
      }
      return 0;
    }
    case cmd::kRebuildView:
      // A nonzero lp skips the rebuild and asks for a repaint alone.
      if (lp == 0) {
        DeselectRecorderLabel();
        BindProgramRecorderHost();
        BuildYtPlot();
        if (Minimised()) return 0;
        // The result is not needed, as the whole window is repainted anyway, but the snapshot must
        // be current for the next comparison.
        RefreshScaleSnapshot();
      }
      InvalidateAll(w);
      UpdateWindow(w);
      Panel(cmd::kRebuildView);
      return 0;
    case cmd::kLabelsFirst:
    case cmd::kLabelsFirst + 1:
    case cmd::kLabelsFirst + 2:
    case cmd::kLabelsLast: return RecLabelCommand(w, command);
    case kTraceButtonId: {
      const int index = YtOptions().OneTraceIndex;
      // With three saved traces the index runs 0, 1, 2 and then 0 again.
      const int next = index + 1 < YtState().SavedTraceCount ? index + 1 : 0;
      YtOptions().OneTraceIndex = next;
      // Posted, so the button's click has been dealt with before the main window acts on the
      // change.
      PostMessageA(Shell.mainWindow, WM_COMMAND, cmd::kOneTrace, next);
      return 0;
    }
    default: return -1;
  }
}

}  // namespace

HWND RecorderWindow() { return g_rec.window; }

void MoveRecorderCursors(int first, int second, int y) {
  if (g_rec.window) MoveCursorsDrawn(g_rec.window, first, second, y);
}

void RepaintRecorderAfterRebuild() {
  // Minimised there is nothing to show, and restoring the window brings its own paint.
  if (!g_rec.window || Minimised()) return;
  RepaintAfterRebuild(g_rec.window);
  UpdateWindow(g_rec.window);
}

namespace {

// A shown recorder lays itself out again for a new time window and rebuilds.
void RelayoutShownRecorder() {
  if (!g_rec.window || !IsWindow(g_rec.window)) return;
  RECT c;
  GetClientRect(g_rec.window, &c);
  SendMessageA(g_rec.window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
  // The layout may have failed and destroyed the window, which clears the handle, so it is checked
  // again.
  if (g_rec.window) SendMessageA(g_rec.window, WM_COMMAND, cmd::kRebuildView, 0);
}

}  // namespace

void RecorderTimeAxisChanged(int mode) {
  BindProgramRecorderHost();
  InitRecorderTimeAxis(mode);
  // Mode 0 only sets up the time axis; other modes also bring a recorder that is already open up
  // to date.
  if (mode != 0) RelayoutShownRecorder();
}

void ZoomRecorderWhole() {
  BindProgramRecorderHost();
  if (ZoomCommand(kZoomWhole)) RelayoutShownRecorder();
}

// Sets the order in which input is offered: an active band comes first, then the labels, then the
// cursors. Messages that nobody takes reach DefWindowProcA.
extern "C" LRESULT CALLBACK RecorderWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: return OnCreate(w);
    case WM_DESTROY:
      OnDestroy(w);
      break;
    case WM_SIZE:
      OnSize(w);
      return 0;
    case WM_PAINT: {
      if (Minimised()) break;
      PAINTSTRUCT ps;
      HDC dc = BeginPaintFont(w, &ps);
      // Drawing is skipped while repainting is held, but the paint request is still answered, so
      // it does not come again at once.
      if (!ViewRepaintHeld()) PaintYtRecorder(dc, IsColorDC(dc));
      EndPaintFont(w, &ps);
      return 0;
    }
    case WM_KEYDOWN:
      // Keys are swallowed during a drag, since scrolling or moving cursors would shift the plot
      // under the band.
      if (!BandActive()) OnKey(w, wp);
      return 0;
    case WM_HSCROLL: {
      int code = -1;
      switch (LOWORD(wp)) {
        case SB_LINELEFT: code = kScrollLineBack; break;
        case SB_LINERIGHT: code = kScrollLineForward; break;
        case SB_PAGELEFT: code = kScrollPageBack; break;
        case SB_PAGERIGHT: code = kScrollPageForward; break;
        case SB_THUMBPOSITION: code = kScrollThumbPosition; break;
        case SB_THUMBTRACK: code = kScrollThumbTrack; break;
        default: break;
      }
      DeselectRecorderLabel();
      // The scroll bar's position is passed along for the thumb codes; codes that are not listed
      // stay at -1 and do nothing.
      if (code >= 0 && !BandActive()) Scroll(w, code, static_cast<short>(HIWORD(wp)));
      return 0;
    }
    case WM_MOUSEWHEEL: {
      if (Minimised() || GetCapture() == w) return 0;
      // A notch is 120 units, so 240 gives 2. Fast turns are limited: -600 gives -5 and is held at
      // -3.
      int notches = static_cast<short>(HIWORD(wp)) / 120;
      if (notches < -3) notches = -3;
      if (notches > 3) notches = 3;
      // Shift turns the wheel into a zoom. A zoom that changed something needs layout and rebuild
      // in this order, as after a band zoom.
      if (LOWORD(wp) & MK_SHIFT) {
        DeselectRecorderLabel();
        if (WheelZoom(notches)) {
          RowCursor().OwnerView = kOwnerYtRecorder;
          RECT c;
          GetClientRect(w, &c);
          SendMessageA(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
          SendMessageA(w, WM_COMMAND, cmd::kRebuildView, 0);
        }
      } else {
        Scroll(w, notches >= 1 ? kScrollLineBack : kScrollLineForward, 0);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (BandActive()) {
        OnBandMove(w, wp, static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
        return 0;
      }
      if (RecorderLabelMouse(w, msg, static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)))) return 0;
      // Dragging with the left button moves the first cursor and leaves the second where it is.
      if (wp & MK_LBUTTON) {
        const int32_t p = PointFromMouse(static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)), kPointNearest,
                                         Minimised());
        if (p >= 0) MoveCursorsDrawn(w, p, YtState().SecondCursor, static_cast<short>(HIWORD(lp)));
      }
      break;
    case WM_LBUTTONDOWN:
      SetFocus(w);
      if (BandActive()) return 0;
      if (RecorderLabelMouse(w, msg, static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)))) return 0;
      OnLeftDown(w, static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
      return 0;
    case WM_LBUTTONUP:
      if (RecorderLabelMouse(w, msg, static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)))) return 0;
      break;
    case WM_RBUTTONDOWN:
      if (OnRightDown(w, wp, static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)))) return 0;
      break;
    case WM_RBUTTONUP:
      // Without a band the release opens the right-button menu at the point.
      if (BandActive()) OnRightUp(w);
      else ShowRightMenuFrom(w, lp);
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the mouse: the band cannot end as dragged.
      if (BandActive() && reinterpret_cast<HWND>(lp) != w) SetBand(w, -1, -1);
      break;
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(wp) == w && BandActive() && !Minimised()) {
        SetBandCursor();
        // TRUE stops Windows from setting the class cursor over the band's cursor.
        return TRUE;
      }
      break;
    case WM_LBUTTONDBLCLK: {
      if (BandActive()) return 0;
      // A label under the point is selected and its drag starts as for a
      // click; elsewhere the selection goes and both cursors move there.
      if (RecorderLabelMouse(w, WM_LBUTTONDOWN, static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))))
        return 0;
      const int32_t p = PointFromMouse(static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)), kPointNearest,
                                       Minimised());
      if (p >= 0) MoveCursorsDrawn(w, p, p, static_cast<short>(HIWORD(lp)));
      return 0;
    }
    case WM_COMMAND: {
      const LRESULT r = OnCommand(w, LOWORD(wp), lp);
      // Other results, zero included, are final; -1 alone goes on to the default handling.
      if (r != -1) return r;
      break;
    }
    default: break;
  }
  return DefWindowProcA(w, msg, wp, lp);
}
