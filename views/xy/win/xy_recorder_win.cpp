// The X-Y recorder's plot window (class "MultXyRecWCl", view slot 14) and
// its side panel (class "MultXyRecAdWCl", slot 15). The windows collect input
// and hand it to the recorder's rules (views/xy/xy_window_rules.h), the point
// store (views/xy/xy_points.h) and the labels (views/xy/xy_labels.h); the
// paints draw what they left.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/shell/win/language_win.h"
#include "core/shell/win/menus_win.h"
#include "core/shell/win/start_panel_win.h"
#include "core/shell/win/status_bar_win.h"
#include "core/shell/win/ui_win.h"
#include "core/datafile/mdf_format.h"
#include "core/formula/calc_channels.h"
#include "core/model/colors_table.h"
#include "core/model/language_store.h"
#include "core/model/time_base.h"
#include "core/settings/settings_state.h"
#include "core/shell/menu_commands.h"
#include "core/shell/toolbar_table.h"
#include "views/common/channel_scales.h"
#include "views/common/scale_copies.h"
#include "views/common/view_data_host.h"
#include "views/common/view_state.h"
#include "views/common/win/scale_dialogs_win.h"
#include "views/common/win/view_procs.h"
#include "views/common/win/view_windows_win.h"
#include "views/xy/xy_labels.h"
#include "views/xy/xy_panel.h"
#include "views/xy/xy_points.h"
#include "views/xy/xy_ticks.h"
#include "views/common/text_room.h"
#include "views/xy/xy_window_rules.h"
#include "views/xy/win/xy_recorder_win.h"

namespace {

// The slots index ViewPresent and ViewWindows. The three styles are the raw numbers kept in the
// settings, and DrawStyle() checks them as one range, so they must stay consecutive with
// kStyleDots lowest and kStyleSymbols highest.
enum : int { kPlotSlot = 14, kPanelSlot = 15, kStyleDots = 1081, kStyleLines = 1082, kStyleSymbols = 1083 };
// Indexed by slot: the first curve is drawn with 'o', the second with '+', the third with 'v'.
// Slot 0 is the X axis; wherever a slot's mark is drawn it gets a blank instead of the '.' here.
const char kSymbols[] = ".o+v";

struct Row {
  int32_t left, right, top, bottom;
};

// State that a paint leaves behind for the input handlers. Layout() fills client and columns,
// ScaleTexts() the name rows and the two limits, and Legend() the legend span and hints; clicks
// and status-bar hints are then tested against these rectangles. So hit tests always refer to the
// last paint, not to the current settings.
struct PlotWindow {
  HWND window = nullptr;
  // Entries 0 to 15 are the curve pens in colour, by colour index; 16 to 31 are the same indices
  // for line curves without colour; 32 draws the frame and a single curve without colour. Entry 16
  // also draws the crosshair.
  HPEN pens[33] = {};
  int32_t columns[11] = {};
  XyClientRect client = {0, 0, 0, 0};
  // Per slot the upper row at [0] and the lower one at [1]. A top of 0 means the row was not
  // drawn, and InRow() then never matches it.
  Row nameRows[kXySlots][2] = {};
  int32_t legendTop = 0, legendBottom = 0;  // 0: no legend
  int32_t upperEnd = 0, lowerStart = 0;      // what the Y scale texts take
  // One legend row and the channel it names. Only the first hintCount entries count; older ones
  // behind them may be stale.
  struct Hint {
    int32_t left, right, top, bottom, channel;
  } hints[kXySlots] = {};
  int hintCount = 0;
};
PlotWindow g_plot;

// The panel's window and its loaded headings. h and w are the font size of the last panel paint; h
// is what clicks and hints use to turn a y into a block, and the start value 16 serves until the
// first paint.
struct PanelWindow {
  HWND window = nullptr;
  char heads[7][8] = {};
  int h = 16, w = 8;
};
PanelWindow g_panel;

// Without a main window this is false, so the callers carry on as for an open one.
bool Minimised() { return Shell.mainWindow && IsIconic(Shell.mainWindow); }
bool FileMode() { return ProgramRecorderHost().FileMode() != 0; }

// The mask keeps the index within the 16 entries used from the colour table, the same index that
// selects the curve pens.
COLORREF ChannelRgb(int channel) {
  const ColorRgb& c = ColorTable[ChannelColors()[channel] & 15];
  return RGB(c.r, c.g, c.b);
}

// SendMessage returns only after the panel has handled the command, so the recorder's state must
// be complete before this call. With no panel shown it does nothing.
void ToPanel(int command) {
  if (ViewPresent[kPanelSlot]) SendMessageA(ViewWindows[kPanelSlot], WM_COMMAND, command, 0);
}

// Counts the X slot too: 3 means the X axis and two curves. Hence the loops over curves start at
// 1, and fewer than 2 slots leave nothing to plot.
int SlotCount() { return XyShownSlots().Count; }
int Channel(int slot) { return XyShownSlots().Slots[slot].Channel; }
// A stored value outside the three styles falls back to lines, so the callers need to handle only
// those three.
int DrawStyle() {
  const int s = Settings().XyRecorder.DrawStyle;
  return s >= kStyleDots && s <= kStyleSymbols ? s : kStyleLines;
}

int TextWidth(HDC dc, const char* text) {
  SIZE s = {};
  GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &s);
  return s.cx;
}
int TextHeight(HDC dc) {
  TEXTMETRICA tm = {};
  GetTextMetricsA(dc, &tm);
  return tm.tmHeight;
}
// The widest character's width, not the average, so columns spaced by it have room for any single
// character.
int MaxCharWidth(HDC dc) {
  TEXTMETRICA tm = {};
  GetTextMetricsA(dc, &tm);
  return tm.tmMaxCharWidth;
}
void Text(HDC dc, int x, int y, const char* text) {
  TextOutA(dc, x, y, text, static_cast<int>(std::strlen(text)));
}
void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

// The first word of a text.
void FirstWord(const char* in, char* out, int size) {
  while (*in == ' ') ++in;
  // Copies up to the next blank and cuts at size - 1 characters, so the end mark always fits: "
  // -5.0 V" gives "-5.0", and an all-blank text gives an empty word.
  int n = 0;
  while (in[n] && in[n] != ' ' && n < size - 1) {
    out[n] = in[n];
    ++n;
  }
  out[n] = 0;
}

// ---------------------------------------------------------------------------
// Labels on a DC

struct LabelDc : XyLabelCanvas {
  // Lends the label code a device context without owning it; whoever made the DC releases it,
  // after the last use of this object.
  explicit LabelDc(HDC d) : dc(d) {}
  // The :: is needed here and below: inside the struct the plain name means the member, not the
  // measuring function of the same name.
  int TextWidth(const char* text) override { return ::TextWidth(dc, text); }
  int TextHeight() override { return ::TextHeight(dc); }
  void Frame(int left, int top, int right, int bottom) override { Rectangle(dc, left, top, right, bottom); }
  // Colours and background mode are saved and put back, because the paint goes on with the same DC
  // after the labels. A selected label is white on black. The rectangle's width cuts off longer
  // text, and DT_NOPREFIX keeps an '&' as typed.
  void Text(int x, int y, int width, const char* text, bool selected) override {
    const COLORREF fg = GetTextColor(dc), bg = GetBkColor(dc);
    const int mode = GetBkMode(dc);
    SetBkMode(dc, OPAQUE);
    if (selected) {
      SetTextColor(dc, RGB(255, 255, 255));
      SetBkColor(dc, RGB(0, 0, 0));
    }
    RECT r = {x, y, x + width, y + ::TextHeight(dc)};
    DrawTextA(dc, text, -1, &r, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    SetTextColor(dc, fg);
    SetBkColor(dc, bg);
    SetBkMode(dc, mode);
  }
  HDC dc;
};

// What the label rules may ask of the plot window. Registered in OnCreate() and withdrawn in
// OnDestroy(); most calls also check the window handle, as the object itself outlives the window.
struct LabelHooks : XyLabelWindow {
  void Invalidate(const int32_t box[4]) override {
    if (!g_plot.window) return;
    RECT r = {box[0], box[1], box[2], box[3]};
    InvalidateRect(g_plot.window, &r, TRUE);
  }
  void InvalidateAll() override {
    if (g_plot.window) InvalidateRect(g_plot.window, nullptr, TRUE);
  }
  void EndDrag() override {
    // Capture is released only when this window holds it, so another window's capture is left
    // alone.
    if (g_plot.window && GetCapture() == g_plot.window) ReleaseCapture();
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  }
  void Relayout() override {
    if (!g_plot.window) return;
    HDC dc = GetDCFont(g_plot.window);
    LabelDc canvas(dc);
    // Runs the label code with -1, which is neither of the two layers PaintXyRec() draws (0 and
    // 1), and then has any invalid area painted at once.
    DrawXyLabels(canvas, -1);
    ReleaseDCFont(g_plot.window, dc);
    UpdateWindow(g_plot.window);
  }
  void SelectionChanged() override { SetMenuState(-1); }
};
LabelHooks g_labelHooks;

// ---------------------------------------------------------------------------
// Paint

int TickLength(int kind) { return kind == kXyTickMajor ? 8 : kind == kXyTickMedium ? 5 : 3; }

// Draws in XOR, so a second call with the same state removes the first. Between drawing and
// erasing, the crosshair position, the selected entry, the readouts and the screen points must
// therefore stay unchanged. 32767 stands for a crosshair that has no position yet.
void DrawXyCrosshair(HDC dc) {
  const XyRecState& s = XyState();
  if (!XyPlotUsable() || s.CrosshairX == 32767) return;
  const int old = SetROP2(dc, R2_XORPEN);
  SelectObject(dc, g_plot.pens[16] ? g_plot.pens[16] : GetStockObject(WHITE_PEN));
  const int x = s.CrosshairX, y = s.CrosshairY;
  Line(dc, x, s.PlotTop, x, s.PlotBottom + 4);
  Line(dc, s.PlotLeft - 4, y, s.PlotRight, y);
  SelectObject(dc, GetStockObject(WHITE_PEN));
  Line(dc, x + 1, s.PlotTop - 6, x + 5, s.PlotTop - 10);
  Line(dc, x, s.PlotTop - 5, x - 5, s.PlotTop - 10);
  int drawn[kXySlots] = {};
  int count = 0;
  if (s.SelectedEntry >= 0)
    for (int slot = 1; slot < SlotCount(); ++slot) {
      if (!XyReadout()[slot].Valid) continue;
      const XyScreenPoint& p = XyScreen().Parts[slot][s.SelectedEntry];
      // Only curves whose point lies exactly under the vertical line get a mark; otherwise the
      // mark would point beside the curve.
      if (p.x != x) continue;
      // Two curves can share a pixel row. Drawing the same mark twice in XOR would wipe it out, so
      // each y is marked once.
      bool seen = false;
      for (int k = 0; k < count; ++k) seen = seen || drawn[k] == p.y;
      if (seen) continue;
      drawn[count++] = p.y;
      Line(dc, x - 5, p.y, x + 5, p.y);
      Line(dc, s.PlotRight + 5, p.y, s.PlotRight + 10, p.y + 5);
      Line(dc, s.PlotRight + 6, p.y - 1, s.PlotRight + 10, p.y - 5);
    }
  SetROP2(dc, old);
  SelectObject(dc, GetStockObject(BLACK_PEN));
}

// Turns the stored offsets into pixels, draws each curve and keeps the pixel positions in
// XyScreen(), where the crosshair code looks them up. While the crosshair is not placed it is also
// moved onto the cursor point here, so this must run before the crosshair is drawn.
void DrawPoints(HDC dc, int colour) {
  XyRecState& s = XyState();
  const XyRingSet& rings = XyRings();
  XyScreenPoints& screen = XyScreen();
  const int style = DrawStyle();
  const int w = MaxCharWidth(dc), h = TextHeight(dc);
  const int ix = XyRingOf(0);
  const int32_t n = s.StoreCount;
  bool crossSet = false;
  if (style == kStyleSymbols) SetBkMode(dc, TRANSPARENT);
  for (int slot = 1; slot < SlotCount(); ++slot) {
    const int c = Channel(slot);
    const int iy = XyRingOf(slot);
    const COLORREF dot = colour ? ChannelRgb(c) : RGB(0, 0, 0);
    HGDIOBJ pen = GetStockObject(BLACK_PEN);
    // In colour the pen follows the channel's colour. Without colour a single curve takes pen 32,
    // and several take a pen by colour index; dots and symbols keep the black stock pen.
    if (colour && g_plot.pens[ChannelColors()[c] & 15])
      pen = g_plot.pens[ChannelColors()[c] & 15];
    else if (!colour && style == kStyleLines)
      pen = g_plot.pens[SlotCount() == 2 ? 32 : 16 + (ChannelColors()[c] & 15)];
    SelectObject(dc, pen);
    if (style == kStyleSymbols) SetTextColor(dc, dot);
    int k = 0, lastX = 0, lastY = 0;
    int32_t e = s.Tail;
    // Walks the ring from Tail up to, but not including, Head, with XyNext() handling the wrap.
    // The count m ends the loop after one full round even if Head is not met.
    for (int32_t m = 0; m < n && e != s.Head; ++m, e = XyNext(e, n)) {
      const int32_t ox = rings.Rings[ix][e].Offset, oy = rings.Rings[iy][e].Offset;
      // A point needs both coordinates. In line style a skipped one leaves no gap: the curve joins
      // its neighbours directly.
      if (ox == kXyNoPoint || oy == kXyNoPoint) continue;
      const XySlotScale& ax = s.Slots[0];
      const XySlotScale& ay = s.Slots[slot];
      // Offsets marked as beyond the scale are put 2 pixels outside the plot's half width or
      // height, so a line still shows which way the curve leaves. Others are divided down and
      // added to the origin: offset 500, divisor 4 and origin 200 give x = 325. A divisor of 0
      // counts as 1.
      const int x = ox == kXyAbove   ? s.MidX + s.HalfWidth + 2
                    : ox == kXyBelow ? s.MidX - s.HalfWidth - 2
                                     : ox / (ax.AxisDivisor ? ax.AxisDivisor : 1) + ax.AxisOrigin;
      // Screen y grows downwards, so the scaled offset is subtracted: origin 200, offset 500 and
      // divisor 4 give y = 75.
      const int y = oy == kXyAbove   ? s.MidY - s.HalfHeight - 2
                    : oy == kXyBelow ? s.MidY + s.HalfHeight + 2
                                     : ay.AxisOrigin - oy / (ay.AxisDivisor ? ay.AxisDivisor : 1);
      if (style == kStyleLines) {
        // In line style part 0 is a scratch list of the current curve's points, packed without
        // gaps and overwritten by the next curve. The parts from 1 on are indexed by store entry
        // instead.
        screen.Parts[0][k] = {x, y};
      } else if (style == kStyleSymbols) {
        // A symbol is drawn only when it is more than a character's width or height away from the
        // last one drawn, so dense points do not run into a blot. With w = 10, a point 6 pixels to
        // the right at the same height is left out.
        if (std::abs(x - lastX) > w || std::abs(y - lastY) > h) {
          const char sym[2] = {kSymbols[slot], 0};
          Text(dc, x - w / 2, y - h / 2, sym);
          lastX = x;
          lastY = y;
        }
      } else {
        SetPixel(dc, x, y, dot);
      }
      // Stored for every valid point, even one whose symbol was left out, so the crosshair can
      // still find it.
      screen.Parts[slot][e] = {x, y};
      ++k;
      // The first curve with a point at the cursor entry sets the crosshair; the curve of
      // CursorChannel overrides it whenever its turn comes.
      if (!s.CrosshairPlaced && e == s.CursorPoint && (!crossSet || c == s.CursorChannel)) {
        s.CrosshairX = x;
        s.CrosshairY = y;
        crossSet = true;
      }
    }
    if (style == kStyleLines) {
      if (k >= 2) {
        // Static because a full ring of points is large for the stack. The copy turns the stored
        // points into the POINT type that Polyline takes.
        static POINT line[kXyRingEntries];
        for (int i = 0; i < k; ++i) line[i] = {screen.Parts[0][i].x, screen.Parts[0][i].y};
        Polyline(dc, line, k);
      } else if (k == 1) {
        SetPixel(dc, screen.Parts[0][0].x, screen.Parts[0][0].y, dot);
      }
    }
  }
  SetBkMode(dc, OPAQUE);
  SetTextColor(dc, RGB(0, 0, 0));
}

// The x of the X axis's zero line: the middle of a bipolar axis, the zero of
// a user scale when it lies on the plot; -1 without one.
int XZeroLine() {
  const XyRecState& s = XyState();
  const ChannelScaleState& cx = ChannelScales().Channels[Channel(0)];
  if (cx.FullScale == 0) return -1;
  if (cx.AxisStyle == kAxisBipolar) return s.MidX;
  if (cx.AxisStyle != kAxisUser || cx.UserMaxMilli == cx.UserMinMilli) return -1;
  // The zero's share of the plot width, in 64 bits because the product can exceed 32. With min
  // -2000, max 8000 and a half width of 200 it is 2000 * 400 / 10000 = 80 pixels from the left
  // edge. A zero outside the range gives -1.
  const long long z =
      -static_cast<long long>(cx.UserMinMilli) * 2 * s.HalfWidth / (cx.UserMaxMilli - cx.UserMinMilli);
  return z >= 0 && z <= 2 * s.HalfWidth ? s.PlotLeft + static_cast<int>(z) : -1;
}
// Where the zero's "0" stands under the plot: at a bipolar axis's middle, at
// a user scale's zero near the middle; -1 for none.
int XZeroX() {
  const XyRecState& s = XyState();
  const int zx = XZeroLine();
  if (zx < 0) return -1;
  if (ChannelScales().Channels[Channel(0)].AxisStyle == kAxisBipolar) return zx;
  // Only a zero within the middle half of the plot gets its "0", which leaves both ends to the end
  // values. With a half width of 200 it must lie less than 100 pixels from the middle.
  return std::abs(zx - s.MidX) < s.HalfWidth / 2 ? zx : -1;
}

// Counts only curves whose channel has a scale. ScaleTexts() skips the others without using up a
// row, so both must apply the same test.
int AxisCount() {
  int axes = 0;
  for (int slot = 1; slot < SlotCount(); ++slot)
    if (ChannelScales().Channels[Channel(slot)].FullScale != 0) ++axes;
  return axes;
}
// The Y scale rows that stand whole: above the X values under the plot and
// apart from one another.
ScaleRowsShown ShownRows(int h) {
  const XyRecState& s = XyState();
  // The last argument is where the X values' row starts, 15 pixels under the plot; ScaleTexts()
  // and Legend() use the same distance.
  return ShownScaleRows(AxisCount(), SlotCount() - 1, s.PlotTop, s.PlotBottom, h, s.PlotBottom + 15);
}

// Writes the high and low end of each Y scale beside the plot and the X values under it, recording
// the rows for hit tests. It must run before Legend(), which reads upperEnd and lowerStart to find
// free space.
void ScaleTexts(HDC dc, int colour) {
  const XyRecState& s = XyState();
  const ChannelScaleStateTable& table = ChannelScales();
  const int h = TextHeight(dc), w = MaxCharWidth(dc);
  // All rows are cleared first, so a channel that no longer gets a row cannot be clicked at its
  // old place.
  for (auto& rows : g_plot.nameRows)
    for (Row& r : rows) r = {2, s.PlotLeft + w - 20, 0, 0};
  int k = 0;
  g_plot.upperEnd = g_plot.lowerStart = 0;
  SetBkColor(dc, RGB(255, 255, 255));
  const ScaleRowsShown shown = ShownRows(h);
  for (int slot = 1; slot < SlotCount(); ++slot) {
    const int c = Channel(slot);
    const ChannelScaleState& cs = table.Channels[c];
    if (cs.FullScale == 0) continue;
    // k counts the rows used, not the slots: once the upper rows that fit are filled, the
    // remaining channels get no texts and no click area.
    if (k >= shown.upper) break;
    const int yU = ScaleRowY(0, k, SlotCount() - 1, s.PlotTop, s.PlotBottom, h);
    const int yL = ScaleRowY(1, k, SlotCount() - 1, s.PlotTop, s.PlotBottom, h);
    ++k;
    // The coloured blank or symbol that ties a scale row to its curve. Without colour and symbols
    // it would say nothing, so it is left out.
    auto mark = [&](int y) {
      if (!colour && DrawStyle() != kStyleSymbols) return;
      const char sym[2] = {DrawStyle() == kStyleSymbols ? kSymbols[slot] : ' ', 0};
      SetTextColor(dc, RGB(255, 255, 255));
      SetBkColor(dc, colour ? ChannelRgb(c) : RGB(0, 0, 0));
      Text(dc, g_plot.columns[6], y, sym);
      SetTextColor(dc, RGB(0, 0, 0));
      SetBkColor(dc, RGB(255, 255, 255));
    };
    auto texts = [&](int y, const char* axisText) {
      char word[kYtAxisTextSize];
      // Only the number is wanted here; the unit stands in its own column, so numbers and units
      // each line up on the right.
      FirstWord(axisText, word, sizeof word);
      RECT r = {g_plot.columns[0], y, g_plot.columns[0] + g_plot.columns[1], y + h};
      DrawTextA(dc, word, -1, &r, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
      RECT u = {g_plot.columns[2], y, g_plot.columns[2] + g_plot.columns[3], y + h};
      DrawTextA(dc, cs.UnitText, -1, &u, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
    };
    mark(yU);
    g_plot.nameRows[slot][0].top = yU;
    g_plot.nameRows[slot][0].bottom = yU + h;
    texts(yU, cs.AxisHighText);
    g_plot.upperEnd = yU + h;
    // The low end is left out when the lower rows do not fit, and for an input channel with an
    // unsigned range on a shared bipolar axis, whose range has no negative end.
    if (shown.lower &&
        (c >= kInputChannels || table.SharedAxisStyle != kAxisBipolar || RangeSigned(cs.AxisRange))) {
      mark(yL);
      g_plot.nameRows[slot][1].top = yL;
      g_plot.nameRows[slot][1].bottom = yL + h;
      texts(yL, cs.AxisLowText);
      if (!g_plot.lowerStart) g_plot.lowerStart = yL;
    }
  }
  // X texts.
  const int c0 = Channel(0);
  const ChannelScaleState& x = table.Channels[c0];
  if (x.FullScale == 0) return;
  const int yX = s.PlotBottom + 15;
  const int sp = TextWidth(dc, " ");
  if (colour) {
    SetBkColor(dc, ChannelRgb(c0));
    Text(dc, s.PlotLeft, yX, " ");
    SetBkColor(dc, RGB(255, 255, 255));
  }
  // The whole strip under the plot answers clicks for the X channel, including the space between
  // its texts.
  g_plot.nameRows[0][0] = {s.PlotLeft, s.PlotRight, yX, yX + h};
  // The row under the plot: the low end's value after the swatch, the high
  // end's at the right and the zero's "0" between them, each whole and
  // apart; the ends go first.
  char texts[3][2 * kYtAxisTextSize] = {}, word[kYtAxisTextSize];
  RowText row[3];
  FirstWord(x.AxisLowText, word, sizeof word);
  // As for the Y scales, an unsigned input on a bipolar axis gets no low-end value; its text then
  // stays empty.
  if (c0 >= kInputChannels || x.AxisStyle != kAxisBipolar || RangeSigned(x.AxisRange)) {
    std::snprintf(texts[0], sizeof texts[0], "%s %s", word, x.UnitText);
    row[0].Width = TextWidth(dc, texts[0]);
  }
  // The swatch is a blank wide; a blank more keeps the text off it.
  row[0].Left = s.PlotLeft + 2 * sp;
  FirstWord(x.AxisHighText, word, sizeof word);
  std::snprintf(texts[1], sizeof texts[1], "%s %s", word, x.UnitText);
  row[1].Width = TextWidth(dc, texts[1]);
  // Right-aligned to the plot: with PlotRight 500 and a text 60 wide it starts at 440.
  row[1].Left = s.PlotRight - row[1].Width;
  const int zeroX = XZeroX();
  if (zeroX >= 0) {
    std::snprintf(texts[2], sizeof texts[2], "0");
    row[2].Width = TextWidth(dc, texts[2]);
    row[2].Left = zeroX - row[2].Width / 2;
  }
  PlaceRowTexts(row, 3, s.PlotLeft, s.PlotRight + 15, sp);
  for (int i = 0; i < 3; ++i)
    if (row[i].Shown) Text(dc, row[i].Left, yX, texts[i]);
}

// The legend of channel names in the middle of the scale strip, with the
// hint rectangles the status bar reads.
void Legend(HDC dc, int colour) {
  const XyRecState& s = XyState();
  const int h = TextHeight(dc);
  const int style = DrawStyle();
  // Cleared before any early return, so a legend that is not drawn leaves neither a click area nor
  // hints.
  g_plot.legendTop = g_plot.legendBottom = 0;
  g_plot.hintCount = 0;
  // Without colour, several line curves can be told apart only by the legend's pen samples.
  // Otherwise a legend appears once a shown channel is a calculated one or an input that has a
  // label.
  bool wanted = !colour && style == kStyleLines && SlotCount() > 2;
  for (int slot = 0; slot < SlotCount() && !wanted; ++slot) {
    const int c = Channel(slot);
    wanted = c >= kInputChannels || InputChannelLabel(c, 0)[0] != 0;
  }
  if (!wanted) return;
  // Centred on the middle of the plot: MidY 200, three slots and a text height of 16 give rows
  // from 176 to 224.
  const int top = s.MidY - SlotCount() * h / 2, bottom = top + SlotCount() * h;
  // Between the rows, and above the X values in a low plot.
  if (top <= g_plot.upperEnd || (g_plot.lowerStart && bottom >= g_plot.lowerStart) || top < 0 ||
      bottom > s.PlotBottom + 15)
    return;
  const int32_t* col = g_plot.columns;
  for (int slot = 0; slot < SlotCount(); ++slot) {
    const int c = Channel(slot);
    const int y = top + slot * h;
    const char* name = c >= kInputChannels ? CalcChannelLabel(c - kInputChannels) : InputChannelLabel(c, 1);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    RECT r = {col[9], y, col[9] + col[10], y + h};
    DrawTextA(dc, name, -1, &r, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    if (colour || style == kStyleSymbols) {
      // A curve in symbol style shows its symbol; every other swatch is two blanks, so that only
      // the background colour is seen.
      const char mark[3] = {slot > 0 && style == kStyleSymbols ? kSymbols[slot] : ' ',
                            slot > 0 && style == kStyleSymbols ? '\0' : ' ', 0};
      SetTextColor(dc, RGB(255, 255, 255));
      SetBkColor(dc, colour ? ChannelRgb(c) : RGB(0, 0, 0));
      RECT m = {col[7], y, col[7] + col[8], y + h};
      DrawTextA(dc, mark, -1, &m, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
      SetTextColor(dc, RGB(0, 0, 0));
      SetBkColor(dc, RGB(255, 255, 255));
    } else if (style == kStyleLines && slot > 0) {
      // The name is underlined with the curve's own pen, chosen by the same rule as in
      // DrawPoints(); the two must change together.
      HGDIOBJ old = SelectObject(dc, g_plot.pens[SlotCount() == 2 ? 32 : 16 + (ChannelColors()[c] & 15)]);
      Line(dc, col[7], y + h - 1, col[9] + col[10], y + h - 1);
      SelectObject(dc, old);
    }
    // The check above let through only a top greater than 0, so 0 can safely mean that there is no
    // legend.
    if (!g_plot.legendTop) g_plot.legendTop = y;
    g_plot.legendBottom = y + h;
    if (g_plot.hintCount < kXySlots)
      g_plot.hints[g_plot.hintCount++] = {col[7], col[9] + col[10], y, y + h, c};
  }
}

// Paints the whole plot, for the screen and for printing alike. The order matters: back labels
// first, then frame, axes, curves and texts, front labels over them, and the crosshair last,
// because its XOR must act on the finished picture to be removable.
void PaintXyRec(HDC dc, int colour) {
  // Done before the early return, so labels do not count as shown when nothing is painted.
  UnshowXyLabels();
  XyRecState& s = XyState();
  if (!XyPlotUsable() || SlotCount() < 2) return;
  if (Shell.palette) {
    SelectPalette(dc, Shell.palette, FALSE);
    RealizePalette(dc);
  }
  LabelDc labels(dc);
  DrawXyLabels(labels, 0);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  const int h = TextHeight(dc);
  HGDIOBJ frame = colour || !g_plot.pens[32] ? GetStockObject(BLACK_PEN) : g_plot.pens[32];
  SelectObject(dc, frame);
  // The frame runs one pixel outside the plot, so points on the plot's edge do not overdraw it.
  // The fifth corner repeats the first to close it.
  const POINT box[5] = {{s.PlotLeft - 1, s.PlotBottom + 1},
                        {s.PlotLeft - 1, s.PlotTop - 1},
                        {s.PlotRight + 1, s.PlotTop - 1},
                        {s.PlotRight + 1, s.PlotBottom + 1},
                        {s.PlotLeft - 1, s.PlotBottom + 1}};
  Polyline(dc, box, 5);
  const ChannelScaleStateTable& table = ChannelScales();
  // X axis.
  XyTicks xt;
  const ChannelScaleState& cx = table.Channels[Channel(0)];
  if (cx.FullScale != 0) {
    const int mode = cx.AxisStyle;
    // The zero's "0" goes with the X values under the plot (ScaleTexts).
    const int zx = XZeroLine();
    if (zx >= 0) Line(dc, zx, s.PlotBottom + 5, zx, s.PlotTop - 5);
    // The X ticks run rightwards from the left edge (1); the Y ticks below run upwards from the
    // bottom edge (-1), as screen y grows downwards.
    XyAxisTicks(xt, mode, s.PlotLeft, s.HalfWidth, 1, cx);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    for (int i = 0; i < xt.Count; ++i)
      Line(dc, xt.Pos[i], s.PlotBottom + TickLength(xt.Kind[i]), xt.Pos[i], s.PlotBottom);
  }
  int32_t columns[kXyGridColumns];
  const int columnCount = XyGridColumns(xt, columns);
  // Y zero line and ticks.
  SelectObject(dc, frame);
  const int shared = table.SharedAxisStyle;
  int yChannels[kXySlots] = {};
  // Slot numbers move down by one here: yChannels[0] is the channel of slot 1.
  for (int slot = 1; slot < SlotCount(); ++slot) yChannels[slot - 1] = Channel(slot);
  const int yCount = SlotCount() - 1;
  // The zero's "0" beside the plot, where it keeps clear of the scale rows.
  const auto zeroText = [&](int y) {
    if (ClearOfScaleRows(ShownRows(h), AxisCount(), yCount, s.PlotTop, s.PlotBottom, h, y))
      Text(dc, s.PlotLeft - 20, y, "0");
  };
  if (shared == kAxisBipolar) {
    Line(dc, s.PlotLeft - 5, s.MidY, s.PlotRight + 5, s.MidY);
    zeroText(s.MidY - h / 2);
  } else if (shared == kAxisUser) {
    // The zero common to all curves, as a height above the plot's bottom; negative when there is
    // none to draw.
    const int32_t z = XyCommonZero(yChannels, yCount, s.HalfHeight);
    if (z >= 0) {
      const int y = s.PlotBottom - z;
      Line(dc, s.PlotLeft - 5, y, s.PlotRight + 5, y);
      // Near the top or bottom the "0" is dropped in favour of the scale rows. With a half height
      // of 150, three slots and a text height of 16 it needs to lie within 150 - 64 = 86 pixels of
      // the middle.
      if (std::abs(y - s.MidY) < s.HalfHeight - (SlotCount() + 1) * h) zeroText(y - h / 2);
    }
  }
  SelectObject(dc, GetStockObject(BLACK_PEN));
  XyTicks yt;
  bool noYScale = false;
  if (shared == kAxisUser) {
    const XyYGrid g = ChooseXyYGrid(yChannels, yCount, ChannelModel().Display.RangeBaseDigit);
    if (!g.Any) {
      noYScale = true;
      // With no usable Y grid the axis still gets ticks at its middle and both ends.
      for (int y : {s.MidY, s.MidY - s.HalfHeight, s.MidY + s.HalfHeight}) yt.Add(y, kXyTickMajor);
    } else {
      // Carries the chosen common grid in a blank scale state, because XyAxisTicks() takes its
      // grid from one; no real channel's scale is changed.
      ChannelScaleState grid = ChannelScaleState();
      grid.GridLines = g.Lines;
      grid.GridFirst = g.First;
      grid.GridMajor = g.Major;
      grid.GridMinor = g.Minor;
      XyAxisTicks(yt, kAxisUser, s.PlotBottom, s.HalfHeight, -1, grid);
      // Axes whose grids clash share only the end ticks; with either mark
      // no tick claims a longer length.
      if (g.Clash && yt.Count > 2) {
        yt.Pos[1] = yt.Pos[yt.Count - 1];
        yt.Kind[1] = yt.Kind[yt.Count - 1];
        yt.Count = 2;
      }
      if (g.Clash || g.Mixed)
        for (int i = 0; i < yt.Count; ++i) yt.Kind[i] = kXyTickMinor;
    }
  } else {
    XyAxisTicks(yt, shared, s.PlotBottom, s.HalfHeight, -1, ChannelScaleState());
  }
  for (int i = 0; i < yt.Count; ++i)
    Line(dc, s.PlotLeft - TickLength(yt.Kind[i]), yt.Pos[i], s.PlotLeft, yt.Pos[i]);
  if (DrawStyle() == kStyleLines) {
    if (noYScale) {
      // Without a Y scale the grid is nine even dot rows: a half height of 150 puts them 30, 60
      // and so on up to 270 pixels above the bottom.
      for (int i = 1; i <= 9; ++i)
        for (int j = 0; j < columnCount; ++j)
          SetPixel(dc, columns[j], s.PlotBottom - static_cast<int>(2LL * s.HalfHeight * i / 10), RGB(0, 0, 0));
    } else {
      const int yLevel = yt.GridLevel();
      for (int j = 0; j < yt.Count; ++j) {
        // Only ticks of the chosen level and above get grid dots. This compares the kinds by
        // number, so their order carries meaning.
        if (yt.Kind[j] < yLevel) continue;
        for (int i = 0; i < columnCount; ++i) SetPixel(dc, columns[i], yt.Pos[j], RGB(0, 0, 0));
      }
    }
  }
  DrawPoints(dc, colour);
  ScaleTexts(dc, colour);
  Legend(dc, colour);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DrawXyLabels(labels, 1);
  // In file mode the crosshair stays where the first paint put it. With live data it goes on
  // following the cursor point at each paint until the user moves it.
  if (FileMode()) s.CrosshairPlaced = 1;
  PickXyCrosshairPoint();
  DrawXyCrosshair(dc);
}

// ---------------------------------------------------------------------------
// Plot window

void Repaint(bool wholeWindow) {
  if (Minimised() || !g_plot.window) return;
  if (ViewRepaintHeld()) return;
  if (wholeWindow) {
    InvalidateRect(g_plot.window, nullptr, TRUE);
  } else {
    const XyClientRect r = XyRepaintRect(g_plot.client);
    RECT rc = {r.left, r.top, r.right, r.bottom};
    InvalidateRect(g_plot.window, &rc, TRUE);
  }
  UpdateWindow(g_plot.window);
}

void RepaintAfterBuild() {
  // If the scales changed, the texts around the plot are out of date too, so the whole window is
  // repainted and not just the plot's part.
  const bool changed = RefreshScaleSnapshot();
  Repaint(changed);
}

// Moves the crosshair without repainting the plot: the old one is XORed away, the state changed
// and the new one drawn. The panel is told afterwards, so it shows the readings at the new place.
void MoveXyCrosshair(HWND w, int32_t x, int32_t y) {
  XyRecState& s = XyState();
  if (x == s.CrosshairX && y == s.CrosshairY) return;
  // Any pending paint must come first; otherwise the erase would toggle pixels that are not on the
  // screen yet or are about to be repainted.
  UpdateWindow(w);
  HDC dc = GetDCFont(w);
  if (!Minimised()) DrawXyCrosshair(dc);
  s.CrosshairX = x;
  s.CrosshairY = y;
  // Must stay between the two drawings: the erase still needs the old pick, while the new
  // crosshair needs the new one for its marks.
  PickXyCrosshairPoint();
  if (!Minimised()) DrawXyCrosshair(dc);
  s.CrosshairPlaced = 1;
  ReleaseDCFont(w, dc);
  ToPanel(cmd::kNewData);
}

// Leaves the crosshair alone when XySnapTarget() finds nothing to snap to.
void SnapXyCrosshair(HWND w, int32_t x, int32_t y) {
  int32_t tx, ty;
  if (XySnapTarget(x, y, &tx, &ty)) MoveXyCrosshair(w, tx, ty);
}

// For live data range and position stay 0, and Windows hides a scroll bar whose range is empty.
void SetScrollBar(HWND w, bool file) {
  SCROLLINFO si = {};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_POS;
  if (file) {
    const XyScrollBar bar =
        XyScrollBarFor(ProgramRecorderHost().RecordCount(), XyPointCount(), ViewPosition());
    si.nMax = bar.Max;
    si.nPos = bar.Pos;
  }
  SetScrollInfo(w, SB_HORZ, &si, TRUE);
}

// Serves the scroll bar and the paging keys, in file mode only. The scroll range is read back
// because a thumb position means something only in relation to it.
void ScrollTo(HWND w, XyScrollRequest request, int thumb) {
  if (!FileMode() || Minimised()) return;
  SelectXyLabel(-1);
  const int32_t n = XyPointCount();
  const int32_t records = ProgramRecorderHost().RecordCount();
  SCROLLINFO si = {};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE;
  GetScrollInfo(w, SB_HORZ, &si);
  const int32_t p = ViewPosition();
  const int32_t next = XyScrollStart(request, p, records, n, thumb, si.nMax);
  if (next == p) return;
  // The new start is set and clamped before the scroll bar and the points are brought up to date,
  // since both depend on it. Every axis is marked for rescaling, as other records come into view.
  XyState().RescaleMask = kXyRescaleAll;
  ViewPosition() = next;
  ClampXyWindowStart();
  SetScrollBar(w, true);
  BuildXyRecPoints();
  RepaintAfterBuild();
  ToPanel(cmd::kNewData);
}

// Recomputes everything that depends on the window's size. The font is measured first, because the
// plot takes what the text columns leave. A minimised window keeps its old layout.
void Layout(HWND w) {
  if (Minimised()) return;
  RECT c;
  GetClientRect(w, &c);
  g_plot.client = {c.left, c.top, c.right, c.bottom};
  HDC dc = GetDCFont(w);
  const int sp = TextWidth(dc, " ");
  // The samples are wide texts that the columns must hold, so that values do not spill into their
  // neighbours.
  LayoutScaleColumnsAt(g_plot.columns, sp, TextWidth(dc, "-0.000E-00"),
                       TextWidth(dc, "Off/On") + TextWidth(dc, "M"), false);
  ReleaseDCFont(w, dc);
  LayoutXyPlot(g_plot.client, g_plot.columns[6], sp);
  XyRecState& s = XyState();
  BindProgramRecorderHost();
  if (FileMode()) {
    RecentreXyWindow();
    SetScrollBar(w, true);
  } else {
    s.CrosshairPlaced = 0;
    SetScrollBar(w, false);
  }
  // A crosshair that never had a place starts in the middle of the plot. That is only a default:
  // while CrosshairPlaced is 0 the next paint may move it to the cursor point.
  if (s.CrosshairX == 32767) {
    s.CrosshairX = s.MidX;
    s.CrosshairY = s.MidY;
  }
  // The picked entry belonged to the old geometry, so it is dropped along with any label drag
  // still under way.
  s.SelectedEntry = -1;
  s.RescaleMask = kXyRescaleAll;
  RowCursor().OwnerView = kOwnerXyRecorder;
  Settings().Labels.LabelDragging = 0;
}

int ChannelKey(int channel) { return XyKeyOfChannel(channel); }

// Chooses the channels to show and prepares pens and labels. A result of -1 makes Windows give up
// creating the window.
int OnCreate(HWND w) {
  g_plot.window = w;
  BindProgramRecorderHost();
  XyRecState& s = XyState();
  // An empty store gets one entry marked as having no point in each ring, so a read of entry 0
  // does not take old data for a reading.
  if (s.Head == s.Tail)
    for (auto& ring : XyRings().Rings) {
      ring[0].Offset = kXyNoPoint;
      ring[0].Time = 0;
      ring[0].RecordOffset = -1;
      ring[0].Value.State = kStateEmpty;
    }
  const bool file = FileMode();
  const int calmode = Settings().View.CalcDisplayMode;
  // Bit 2 of the mode selects calculated channels for live data, bit 1 for a file: a mode of 2
  // shows them live only, 3 in both cases.
  const bool calc = ((calmode & 2) && !file) || ((calmode & 1) && file);
  ViewChannelSets& sets = ChannelModel().ViewSets;
  ViewChannelSlot* set = calc ? sets.XyCalc : sets.XyInput;
  const uint32_t available = Program.state == 2 ? LiveMask() : FileMask();
  int32_t masks[kCalcChannels] = {};
  const int calcCount = calc ? CalcChannelCount() : 0;
  for (int k = 0; k < calcCount && k < kCalcChannels; ++k) masks[k] = CalcInputMask(k);
  ViewChannelSlot chosen[kXySlots];
  uint32_t refused = 0;
  const int count = ChooseXySlots(set, available, calcCount, masks, chosen, &refused);
  // Each refused calculated channel is named to the user by its letter, the first one being 'A',
  // and switched off in the stored set, so the choice is not offered again next time.
  for (int slot = 0; slot < kXySlots; ++slot)
    if (refused & (1u << slot)) {
      MsgBoxId(Shell.mainWindow, MB_ICONERROR | MB_OK, 7315, 'A' + set[slot].Channel - kInputChannels);
      set[slot].Enabled = 0;
    }
  if (count == 0) return -1;
  XySlotList& list = XyShownSlots();
  list = XySlotList();
  // All slots are copied, used or not, so nothing of an earlier selection remains; Count says how
  // many are shown.
  for (int slot = 0; slot < kXySlots; ++slot) list.Slots[slot] = ActiveViewSet[slot] = chosen[slot];
  list.Count = count;
  HDC dc = GetDCFont(w);
  CreatePenSet(dc, g_plot.pens, 1);
  ReleaseDCFont(w, dc);
  s.CalcRebuild = 1;
  s.LastRecordRead = -1;
  SetXyLabelWindow(&g_labelHooks);
  return 0;
}

// Undoes OnCreate(). The label is deselected while the hooks are still registered, and the window
// handle is cleared last, because the steps before it use the window.
void OnDestroy(HWND w) {
  if (GetCapture() == w) ReleaseCapture();
  SelectXyLabel(-1);
  XyRecState& s = XyState();
  // The record under the crosshair is handed to the shared row cursor, but only if the entry
  // really has one; -1 marks an entry without a record.
  if (s.SelectedEntry >= 0 && XyRings().Rings[0][s.SelectedEntry].RecordOffset >= 0)
    RowCursor().RecordOffset = XyRings().Rings[0][s.SelectedEntry].RecordOffset;
  s.SelectedEntry = -1;
  HDC dc = GetDCFont(w);
  CreatePenSet(dc, g_plot.pens, 0);
  ReleaseDCFont(w, dc);
  SetXyLabelWindow(nullptr);
  g_plot.window = nullptr;
}

// Bit 0x80 of a channel's change word marks new data. Without published channels the answer is
// true, so the points are built rather than left stale.
bool AnyChannelChanged() {
  ChannelModelState& m = ChannelModel();
  if (!m.Channels) return true;
  for (int c = 0; c < kChannelCount; ++c)
    if (m.Channels->Published(c).ChangeWord & 0x80) return true;
  return false;
}

// Labels can be edited only on a file, and not while a recording runs.
bool LabelCommandsApply() { return FileMode() && !Program.recording; }

void LabelDialog(HWND w, int index);

void OnCommand(HWND w, int id) {
  switch (id) {
    case cmd::kNewData:
      SelectXyLabel(-1);
      BindProgramRecorderHost();
      if (AnyChannelChanged()) {
        // Built even when minimised, so the point store keeps up; only the painting is skipped.
        // The panel is told even if no channel changed.
        BuildXyRecPoints();
        if (Minimised()) return;
        RepaintAfterBuild();
      }
      ToPanel(cmd::kNewData);
      return;
    case 6002: {
      HDC dc = GetDCFont(w);
      // The old pens are freed before the new ones are made in the same array; the curves then
      // need a full repaint to show them.
      CreatePenSet(dc, g_plot.pens, 0);
      CreatePenSet(dc, g_plot.pens, 1);
      ReleaseDCFont(w, dc);
      Repaint(true);
      return;
    }
    case cmd::kRebuildView:
      SelectXyLabel(-1);
      BindProgramRecorderHost();
      BuildXyRecPoints();
      if (Minimised()) return;
      // The result is not needed, as the whole window is repainted anyway. The call still matters:
      // it brings the snapshot up to date for the next comparison.
      RefreshScaleSnapshot();
      Repaint(true);
      ToPanel(cmd::kRebuildView);
      return;
    case 1072:
      if (!LabelCommandsApply()) return;
      if (XyNewLabelAllowed()) {
        MsgBoxId(w, MB_ICONERROR | MB_OK, kXyLabelTooMany);
        return;
      }
      if (Settings().Labels.XySelected >= 0) {
        SelectXyLabel(-1);
        // Paints the deselected label before the dialog opens over the window.
        UpdateWindow(w);
      }
      LabelDialog(w, -1);
      return;
    case 1073:
      if (LabelCommandsApply()) SelectNextXyLabel();
      return;
    case 1074:
      if (LabelCommandsApply() && Settings().Labels.XySelected >= 0)
        LabelDialog(w, Settings().Labels.XySelected);
      return;
    case 1075:
      if (LabelCommandsApply() && Settings().Labels.XySelected >= 0) DeleteXyLabel();
      return;
    default: return;
  }
}

// Remembers where the drag began and takes the mouse, so moves outside the window still arrive. A
// second start during a drag is ignored and keeps the first point.
void StartLabelDrag(HWND w, int32_t x, int32_t y) {
  RecorderLabels& labels = Settings().Labels;
  if (labels.LabelDragging) return;
  labels.LabelDragging = 1;
  labels.LabelDragPoint[0] = x;
  labels.LabelDragPoint[1] = y;
  SetCapture(w);
  SetCursor(LoadCursorA(nullptr, IDC_SIZEALL));
}

bool InRow(const Row& r, int32_t x, int32_t y) {
  // The top test rejects rows that were not drawn; right and bottom are exclusive, so adjoining
  // rows never both match.
  return r.top > 0 && x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

LRESULT OnLeftDown(HWND w, WPARAM wp, LPARAM lp) {
  // The casts keep the sign: with the mouse captured, a position left of the window arrives as
  // 0xFFFB and must become -5, not 65531. The same holds for the other mouse handlers.
  const int32_t x = static_cast<int16_t>(LOWORD(lp)), y = static_cast<int16_t>(HIWORD(lp));
  RecorderLabels& labels = Settings().Labels;
  // A press on the selected label starts a drag. This comes before the deselection below, which
  // would otherwise lose the label; a press on any other spot deselects it.
  if (labels.XySelected >= 0 && FindXyLabel(x, y) == labels.XySelected) {
    StartLabelDrag(w, x, y);
    return 0;
  }
  SelectXyLabel(-1);
  int32_t px, py;
  if (XyPlotPoint(x, y, &px, &py, Minimised())) {
    SetCapture(w);
    MoveXyCrosshair(w, px, py);
    return 0;
  }
  for (int slot = 0; slot < SlotCount(); ++slot)
    for (const Row& r : g_plot.nameRows[slot])
      if (InRow(r, x, y)) {
        if (ViewPresent[kPanelSlot])
          SendMessageA(ViewWindows[kPanelSlot], WM_KEYDOWN, ChannelKey(Channel(slot)), 0);
        return 0;
      }
  // The legend of channel names opens the display set-up, where the shown
  // channels are chosen. The views may be made anew meanwhile: nothing of
  // this window is touched after it.
  if (g_plot.legendTop && y >= g_plot.legendTop && y < g_plot.legendBottom) {
    if (Shell.mainWindow) SendMessageA(Shell.mainWindow, WM_COMMAND, cmd::kDisplaySetup, 0);
    return 0;
  }
  return DefWindowProcA(w, WM_LBUTTONDOWN, wp, lp);
}

void OnKey(HWND w, WPARAM key) {
  RecorderLabels& labels = Settings().Labels;
  XyRecState& s = XyState();
  if (key == VK_DELETE && labels.XySelected >= 0 && LabelCommandsApply()) {
    // Goes through the command, so the key and the menu entry share one path and its checks.
    SendMessageA(w, WM_COMMAND, 1075, 0);
    return;
  }
  if ((key >= 0x30 && key <= 0x39) || (key >= 0x41 && key <= 0x4A) || (key >= 0x61 && key <= 0x7A)) {
    SelectXyLabel(-1);
    if (ViewPresent[kPanelSlot]) SendMessageA(ViewWindows[kPanelSlot], WM_KEYDOWN, key, 0);
    return;
  }
  switch (key) {
    case VK_TAB:
      SelectXyLabel(-1);
      SnapXyCrosshair(w, s.CrosshairX, s.CrosshairY);
      return;
    case VK_SPACE:
      SelectXyLabel(-1);
      if (Shell.mainWindow) SendMessageA(Shell.mainWindow, WM_KEYDOWN, key, 0);
      return;
    case VK_PRIOR: ScrollTo(w, kXyPageUp, 0); return;
    case VK_NEXT: ScrollTo(w, kXyPageDown, 0); return;
    case VK_HOME: ScrollTo(w, kXyHome, 0); return;
    case VK_END: ScrollTo(w, kXyEnd, 0); return;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      // The arrows move a selected label first; only if none took the key does the crosshair move,
      // one pixel at a time and never beyond the plot's edges.
      if (!labels.LabelDragging && MoveXyLabel(static_cast<int>(key), 0, 0)) return;
      if (key == VK_LEFT && s.CrosshairX > s.PlotLeft) MoveXyCrosshair(w, s.CrosshairX - 1, s.CrosshairY);
      if (key == VK_UP && s.CrosshairY > s.PlotTop) MoveXyCrosshair(w, s.CrosshairX, s.CrosshairY - 1);
      if (key == VK_RIGHT && s.CrosshairX < s.PlotRight) MoveXyCrosshair(w, s.CrosshairX + 1, s.CrosshairY);
      if (key == VK_DOWN && s.CrosshairY < s.PlotBottom) MoveXyCrosshair(w, s.CrosshairX, s.CrosshairY + 1);
      return;
    default: return;
  }
}

// Status-bar hint of the plot window and the panel.
int XyRecHint(HWND window, LPARAM point, char* out, int size) {
  // The plot's hints stand also when a narrow main window left the panel out.
  if (!g_plot.window) return 0;
  // The result is a hint's number, 0 for no hint, or -1 when the text itself was written to out.
  // Labels are tested first, since they can lie over the scale rows.
  const int32_t x = static_cast<int16_t>(LOWORD(point)), y = static_cast<int16_t>(HIWORD(point));
  if (g_panel.window && window == g_panel.window) return XyPanelBlockAt(y, g_panel.h) >= 0 ? 12050 : 0;
  if (window != g_plot.window) return 0;
  const int label = FindXyLabel(x, y);
  if (label >= 0) return label == Settings().Labels.XySelected ? 12054 : 12053;
  for (int slot = 0; slot < SlotCount(); ++slot)
    for (const Row& r : g_plot.nameRows[slot])
      if (InRow(r, x, y)) return 12050;
  for (int k = 0; k < g_plot.hintCount; ++k) {
    const PlotWindow::Hint& r = g_plot.hints[k];
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
      GetChannelHintText(r.channel, out, size);
      return -1;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Label dialog 3830

int g_dialogLabel = -1;

INT_PTR CALLBACK ProcXyrLabelDialog(HWND dialog, UINT message, WPARAM wp, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      DlgInitTexts(dialog, 3830);
      // Matches the buffer read on OK, which has one more byte for the end mark.
      SendDlgItemMessageA(dialog, 3821, EM_LIMITTEXT, kRecLabelTextSize, 0);
      if (g_dialogLabel >= 0) {
        const XyLabel& l = Settings().Labels.Xy[g_dialogLabel];
        SetDlgItemTextA(dialog, 3821, l.Text);
        CheckDlgButton(dialog, 3824, (l.Flags & kLabelFramed) ? BST_CHECKED : BST_UNCHECKED);
        CheckRadioButton(dialog, 3825, 3826, (l.Flags & kLabelInFront) ? 3825 : 3826);
      } else {
        // A new label stands in front unless the user chooses otherwise.
        CheckRadioButton(dialog, 3825, 3826, 3825);
      }
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        char text[kRecLabelTextSize + 1] = {};
        GetDlgItemTextA(dialog, 3821, text, sizeof text);
        const int message =
            ApplyXyLabelDialog(g_dialogLabel, text, IsDlgButtonChecked(dialog, 3824) == BST_CHECKED,
                               IsDlgButtonChecked(dialog, 3825) == BST_CHECKED);
        // A nonzero result is the number of an error message. The dialog stays open with the
        // user's input, so it can be corrected.
        if (message) {
          MsgBoxId(dialog, MB_ICONERROR | MB_OK, message);
          return TRUE;
        }
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

void LabelDialog(HWND w, int index) {
  // The dialog procedure takes its label from this variable, so it must be set before the dialog
  // is shown; -1 means a new label.
  g_dialogLabel = index;
  ShowDialog(3830, w, ProcXyrLabelDialog);
}

// ---------------------------------------------------------------------------
// Side panel

// What the block of one slot shows besides its heads.
struct PanelSlotTexts {
  char number[8];        // the channel's number, or "#" and its letter
  const char* userMark;  // "M" while the channel's user scale is on
  char range[128];       // the axis range with unit and coupling
  bool valueLines;       // the three value lines are shown
  char lines[3][64];     // minimum, mean and maximum
  char value[128];       // at the crosshair: the point's reading or the axis value
  bool onPoint;          // the crosshair sits on a point of the slot
};

// Gathers a slot's texts in one place, so the painted panel and the text given to other programs
// agree.
void SlotTexts(int slot, PanelSlotTexts& t) {
  const int c = Channel(slot);
  const ChannelScaleState& cs = ChannelScales().Channels[c];
  if (c < kInputChannels)
    std::snprintf(t.number, sizeof t.number, "%d", Recording().slotMap[c] + 1);
  else
    std::snprintf(t.number, sizeof t.number, "#%c", 'A' + c - kInputChannels);
  t.userMark = cs.UserScaleOn == 1 ? "M" : " ";
  XyRangeLineText(c, t.range, sizeof t.range);
  t.valueLines = c < kInputChannels && Recording().vNum == 3;
  for (int k = 0; k < 3; ++k) {
    t.lines[k][0] = 0;
    if (t.valueLines) XyLiveValueText(c, k, t.lines[k], sizeof t.lines[k]);
  }
  const XyReadoutRecord& r = XyReadout()[slot];
  // With no reading under the crosshair, the value shown is that of the axis at the crosshair's
  // position.
  t.onPoint = r.Valid && r.Value.State != kStateEmpty;
  if (t.onPoint)
    XyReadoutValueText(c, r.Value, t.value, sizeof t.value);
  else
    XyAxisValueText(slot, t.value, sizeof t.value);
}

// The panel's texts for other programs, one line per slot: the channel, the
// range line, the value at the crosshair and the three value lines, apart
// by tabs.
std::string PanelText() {
  std::string text;
  for (int slot = 0; slot < SlotCount(); ++slot) {
    PanelSlotTexts t;
    SlotTexts(slot, t);
    text += std::string(t.number) + "\t" + t.range + "\t" + t.value;
    for (const char* line : t.lines) text += std::string("\t") + line;
    text += "\r\n";
  }
  return text;
}

// Fills the rest of the field with the background colour as it writes. The panel is repainted
// without erasing, so this is what removes a longer old text.
void OpaqueText(HDC dc, int x, int y, int right, int h, const char* text) {
  RECT r = {x, y, right, y + h};
  ExtTextOutA(dc, x, y, ETO_OPAQUE, &r, text, static_cast<UINT>(std::strlen(text)), nullptr);
}

void PaintXyRecPanel(HDC dc, int colour) {
  if (Shell.palette) {
    SelectPalette(dc, Shell.palette, FALSE);
    RealizePalette(dc);
  }
  SelectObject(dc, GetStockObject(BLACK_PEN));
  const int h = TextHeight(dc), w = MaxCharWidth(dc);
  // Kept for the hit tests, which must divide the panel by the same text height as this paint.
  g_panel.h = h;
  g_panel.w = w;
  RECT client;
  GetClientRect(g_panel.window, &client);
  SetBkColor(dc, RGB(255, 255, 255));
  SetTextColor(dc, RGB(0, 0, 0));
  bool timeShown = false;
  const int xv = 5 + 7 * w;
  for (int slot = 0; slot < SlotCount(); ++slot) {
    const int c = Channel(slot);
    // Blocks are six and a half rows apart. With a text height of 16 the first starts at 56, the
    // next at 160 and 264.
    const int y0 = 3 * h + h / 2 + (13 * slot * h) / 2;
    Line(dc, 0, y0 - h / 4, client.right, y0 - h / 4);
    Text(dc, 5, y0, g_panel.heads[0]);
    if (c < kInputChannels) {
      // These headings stand in rows 2 to 5 of the block: the value at the crosshair, then the
      // three value lines drawn below in rows 3 to 5. Calculated channels have only the first.
      for (int k = 0; k < 4; ++k) Text(dc, 5, y0 + (2 + k) * h, g_panel.heads[2 + k]);
    } else {
      Text(dc, 5, y0 + 2 * h, g_panel.heads[2]);
    }
    if (colour || DrawStyle() == kStyleSymbols) {
      const char sym[2] = {DrawStyle() == kStyleSymbols && slot >= 1 ? kSymbols[slot] : ' ', 0};
      SetTextColor(dc, RGB(255, 255, 255));
      SetBkColor(dc, colour ? ChannelRgb(c) : RGB(0, 0, 0));
      Text(dc, 5 + 7 * w, y0, sym);
      SetTextColor(dc, RGB(0, 0, 0));
      SetBkColor(dc, RGB(255, 255, 255));
    }
    PanelSlotTexts t;
    SlotTexts(slot, t);
    Text(dc, 5 + 9 * w, y0, t.number);
    Text(dc, 5 + 11 * w, y0, t.userMark);
    Text(dc, 5 + 14 * w, y0, slot == 0 ? "X" : " ");
    OpaqueText(dc, 5, y0 + h, client.right, h, t.range);
    if (t.valueLines)
      for (int k = 0; k < 3; ++k) OpaqueText(dc, xv, y0 + (3 + k) * h, client.right, h, t.lines[k]);
    // The first slot on a point gives the time of its point.
    if (t.onPoint && !timeShown) {
      timeShown = true;
      OpaqueText(dc, 5, h / 2, 5 + 7 * w, h, g_panel.heads[6]);
      char first[kTimeTextSize], second[kTimeTextSize];
      XyTimeTexts(XyReadout()[slot].Time, first, second, kTimeTextSize);
      OpaqueText(dc, xv, h / 2, client.right, h, first);
      OpaqueText(dc, xv, h / 2 + h, client.right, h, second);
    }
    OpaqueText(dc, xv, y0 + 2 * h, client.right, h, t.value);
  }
  // With no slot on a point, both time rows are blanked, heading included, so no old time stays on
  // view.
  if (!timeShown) OpaqueText(dc, 0, h / 2, client.right, 2 * h, "");
}

// Opens the scale dialog for a channel key, but only for a channel shown here. The dialog works on
// the copy made by PrepareScaleCopy(), whose result also decides which of the two dialogs is used.
void PanelChannelKey(int key) {
  const int c = XyChannelOfKey(key);
  if (c < 0 || Minimised()) return;
  bool shown = false;
  for (int slot = 0; slot < SlotCount(); ++slot) shown = shown || Channel(slot) == c;
  if (!shown) return;
  const int kind = PrepareScaleCopy(c);
  if (kind == kScaleCopyNone) return;
  ScaleDialogChannel = c;
  // Cleared first, so the result of an earlier dialog is not taken for this one's.
  ScaleDialogResult = 0;
  if (kind == kScaleCopyCalc)
    ShowDialog(3102, g_panel.window, SetupScaleRangeCalc);
  else
    ShowDialog(3101, g_panel.window, SetupScaleRange);
  if (!ScaleDialogResult) return;
  // A changed scale: the channel's user scale as the dialog stored it, the
  // axes start afresh and the plot is built again.
  TakeUserScale(c);
  XyState().RescaleMask = kXyRescaleAll;
  if (ViewPresent[kPlotSlot]) SendMessageA(ViewWindows[kPlotSlot], WM_COMMAND, cmd::kRebuildView, 0);
}

}  // namespace

// Prints the plot with the panel to its right, using the same paint functions as the screen. Both
// windows must exist, since their client sizes set the size of the picture.
void PrintXyRecPicture(HDC dc, int x, int y, int colour) {
  if (!g_plot.window || !g_panel.window) return;
  RECT plot, panel;
  GetClientRect(g_plot.window, &plot);
  GetClientRect(g_panel.window, &panel);
  const int w1 = plot.right - plot.left, h1 = plot.bottom - plot.top;
  const int w2 = panel.right - panel.left, h2 = panel.bottom - panel.top;
  HPEN black = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc, black);
  // Must be set before the extents, which Windows ignores in the default mapping mode.
  const int oldMode = SetMapMode(dc, MM_ANISOTROPIC);
  // Moves the origin so the paint can use its usual client coordinates. Both extents are equal, so
  // one window pixel becomes one device unit; an empty window counts as 1, as an extent of 0 is
  // not allowed.
  auto part = [&](int left, const RECT& client, int w, int h, void (*paint)(HDC, int)) {
    SetViewportOrgEx(dc, left, y, nullptr);
    SetViewportExtEx(dc, w > 0 ? w : 1, h > 0 ? h : 1, nullptr);
    SetWindowOrgEx(dc, client.left, client.top, nullptr);
    SetWindowExtEx(dc, w > 0 ? w : 1, h > 0 ? h : 1, nullptr);
    paint(dc, colour);
    // The paint leaves its own pen selected, so the border's pen is chosen again; the empty brush
    // keeps the border from filling over the picture.
    SelectObject(dc, black);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, client.left, client.top, client.right, client.bottom);
  };
  part(x, plot, w1, h1, PaintXyRec);
  // The panel starts where the plot ends: a plot 600 wide printed at x = 50 puts it at 650.
  part(x + w1, panel, w2, h2, PaintXyRecPanel);
  SetMapMode(dc, oldMode);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  // The pen must be out of the DC before it is deleted.
  SelectObject(dc, oldPen);
  DeleteObject(black);
}

extern "C" LRESULT CALLBACK XyRecWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_CREATE: return OnCreate(w);
    case WM_DESTROY: OnDestroy(w); break;
    case WM_SIZE: Layout(w); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      if (Minimised()) break;
      HDC dc = BeginPaintFont(w, &ps);
      // Even when repaints are held, the begin and end calls run: they mark the area as painted,
      // without which Windows would keep sending WM_PAINT.
      if (!ViewRepaintHeld()) PaintXyRec(dc, IsColorDC(dc));
      EndPaintFont(w, &ps);
      return 0;
    }
    case WM_COMMAND: OnCommand(w, LOWORD(wp)); return 0;
    case WM_HSCROLL:
      switch (LOWORD(wp)) {
        case SB_LINEUP: ScrollTo(w, kXyLineUp, 0); break;
        case SB_LINEDOWN: ScrollTo(w, kXyLineDown, 0); break;
        case SB_PAGEUP: ScrollTo(w, kXyPageUp, 0); break;
        case SB_PAGEDOWN: ScrollTo(w, kXyPageDown, 0); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: ScrollTo(w, kXyThumb, HIWORD(wp)); break;
        default: break;
      }
      return 0;
    case WM_KEYDOWN: OnKey(w, wp); return 0;
    case WM_LBUTTONDOWN: return OnLeftDown(w, wp, lp);
    case WM_MOUSEMOVE:
      if (wp & MK_LBUTTON) {
        const int32_t x = static_cast<int16_t>(LOWORD(lp)), y = static_cast<int16_t>(HIWORD(lp));
        // With the button held, the move belongs either to the label drag or to the crosshair.
        // Outside the plot the crosshair stays where it last was.
        if (Settings().Labels.LabelDragging) {
          MoveXyLabel(0, x, y);
        } else {
          int32_t px, py;
          if (XyPlotPoint(x, y, &px, &py, Minimised())) MoveXyCrosshair(w, px, py);
        }
      }
      break;
    case WM_LBUTTONUP: {
      RecorderLabels& labels = Settings().Labels;
      // The end of a label drag stops here, so dropping a label does not also move the crosshair.
      if (labels.LabelDragging) {
        labels.LabelDragging = 0;
        ReleaseCapture();
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        return 0;
      }
      const bool held = GetCapture() == w;
      if (held) ReleaseCapture();
      if (Minimised()) break;
      const int32_t x = static_cast<int16_t>(LOWORD(lp)), y = static_cast<int16_t>(HIWORD(lp));
      int32_t px, py;
      if (XyPlotPoint(x, y, &px, &py)) {
        SnapXyCrosshair(w, px, py);
        return 0;
      }
      // Released outside the plot after a press inside: the crosshair snaps from its last place
      // instead.
      if (held) {
        SnapXyCrosshair(w, XyState().CrosshairX, XyState().CrosshairY);
        return 0;
      }
      break;
    }
    case WM_LBUTTONDBLCLK:
      if (!Minimised() && !Settings().Labels.LabelDragging) {
        const int32_t x = static_cast<int16_t>(LOWORD(lp)), y = static_cast<int16_t>(HIWORD(lp));
        // A double click selects the label under the mouse and starts dragging it at once; on an
        // empty spot it only deselects.
        if (SelectXyLabel(FindXyLabel(x, y)) >= 0) StartLabelDrag(w, x, y);
      }
      return 0;
    case WM_RBUTTONUP: ShowRightMenu(lp); break;
    case WM_SETCURSOR:
      if (Settings().Labels.LabelDragging && !Minimised()) {
        SetCursor(LoadCursorA(nullptr, IDC_SIZEALL));
        // TRUE ends the handling here; the default would put the window class's cursor back during
        // the drag.
        return TRUE;
      }
      break;
    default: break;
  }
  return DefWindowProcA(w, m, wp, lp);
}

extern "C" LRESULT CALLBACK XyRecAddWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_CREATE: {
      g_panel.window = w;
      // The order fixes which heading stands in which row of PaintXyRecPanel(); entry 6 heads the
      // time of the point.
      static const int kHeads[7] = {6046, 6047, 6051, 6048, 6049, 6050, 6012};
      for (int i = 0; i < 7; ++i) LoadStringX(kHeads[i], g_panel.heads[i], sizeof g_panel.heads[i]);
      SetViewHintProvider(kHintXyRecorder, XyRecHint);
      return 0;
    }
    case WM_DESTROY:
      // Only the window on record clears the state, so the end of another panel window does not
      // cut off the current one.
      if (g_panel.window == w) {
        g_panel.window = nullptr;
        SetViewHintProvider(kHintXyRecorder, nullptr);
      }
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      if (Minimised()) break;
      HDC dc = BeginPaintFont(w, &ps);
      if (!ViewRepaintHeld()) PaintXyRecPanel(dc, IsColorDC(dc));
      EndPaintFont(w, &ps);
      return 0;
    }
    // Both messages are answered from a freshly built text, so other programs read the current
    // values without waiting for a paint.
    case WM_GETTEXTLENGTH:
    case WM_GETTEXT: {
      const std::string text = PanelText();
      return ReplyWindowText(m, wp, lp, text.data(), text.size());
    }
    case WM_COMMAND:
      if (LOWORD(wp) == cmd::kNewData || LOWORD(wp) == cmd::kRebuildView) {
        if (!Minimised() && !ViewRepaintHeld()) {
          // No erasing, which avoids flicker; the opaque texts of the paint cover the old ones.
          InvalidateRect(w, nullptr, FALSE);
          UpdateWindow(w);
        }
        return 0;
      }
      break;
    case WM_KEYDOWN:
      if (XyChannelOfKey(static_cast<int>(wp)) >= 0) {
        PanelChannelKey(static_cast<int>(wp));
        return 0;
      }
      // Keys that name no channel go to the plot, so scrolling and crosshair keys also work while
      // the panel has the focus.
      if (ViewPresent[kPlotSlot]) SendMessageA(ViewWindows[kPlotSlot], WM_KEYDOWN, wp, lp);
      return 0;
    case WM_LBUTTONDOWN:
      if (!Minimised()) {
        const int slot = XyPanelBlockAt(static_cast<int16_t>(HIWORD(lp)), g_panel.h);
        // A click on a block takes the same path as the channel's key.
        if (slot >= 0) PanelChannelKey(XyKeyOfChannel(Channel(slot)));
      }
      return 0;
    case WM_RBUTTONUP: ShowRightMenu(lp); return 0;
    default: break;
  }
  return DefWindowProcA(w, m, wp, lp);
}
