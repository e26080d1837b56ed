// The channel windows of view mode 1 (window class "MultChWCl"): each shows
// one channel like the face of a handheld meter. The records, the refresh
// rules and the geometry are views/channels/channel_display; this file paints what
// they give and handles the window's messages and its three buttons.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "acquisition/lut_tables.h"
#include "views/channels/win/channel_windows_win.h"
#include "core/shell/win/menus_win.h"
#include "views/common/win/scale_dialogs_win.h"
#include "core/shell/win/status_bar_win.h"
#include "core/shell/win/ui_win.h"
#include "views/common/win/view_procs.h"
#include "views/common/win/view_windows_win.h"
#include "core/formula/calc_channels.h"
#include "core/model/channel_model.h"
#include "core/model/colors_table.h"
#include "core/model/language_store.h"
#include "core/model/time_base.h"
#include "core/settings/settings_state.h"
#include "core/shell/command_support.h"
#include "core/shell/menu_commands.h"
#include "core/shell/toolbar_table.h"
#include "views/channels/channel_display.h"
#include "views/common/view_windows.h"

namespace {

// The font table holds 21 arc fonts (0..20) and the unit font (21), hence 22 entries. The button
// table holds three buttons for each of four window positions, 4 x 3 = 12. The buttons' command
// numbers run from kButtonBase to kButtonBase + 2, and ChannelWndProc turns them into bits 0 to 2.
enum : int {
  kFontCount = 22,
  kUprightFont = 10,
  kUnitFont = 21,
  kButtonBase = 9001,
  kSwitchButton = 6105,
  kRepaintCommand = 6002,
  kScaleCommand = 6004,
  kButtonDialogCommand = 9999,
  kButtonTableSize = 12,
};

const COLORREF kInk = RGB(0, 128, 0);
const COLORREF kRed = RGB(255, 0, 0);
constexpr double kPi = 3.14159265358979323846;

// A subclassed value-line button, kept at index position * 3 + i. previous is the procedure that
// MultiButtonProc hands messages on to, and active says that the entry may be found by its window
// handle.
struct ButtonEntry {
  HWND window;
  WNDPROC previous;
  int active;
  int focus;
};

// One instance serves the channel windows together: the first window created loads the bitmaps and
// fonts, the last one destroyed frees them, and windowCount decides which that is. The fonts fit
// one cell size at a time, so printing replaces them and has to fit them to a window again
// afterwards.
struct ChannelWinState {
  int windowCount = 0;
  HDC memory = nullptr;
  HBITMAP firstBitmap = nullptr;
  HBITMAP dig = nullptr, acdc = nullptr, mode = nullptr, events = nullptr, frame = nullptr, pointer = nullptr;
  HFONT fonts[kFontCount] = {};
  ButtonEntry buttons[kButtonTableSize] = {};
  HWND switchButtons[4] = {};
  int colour = 1;  // the DC being painted is a colour display
  // The boxes that the last paint's scale texts (and in style 2 the digit
  // cell) took: the title and the label keep clear of them.
  TextBox taken[kMaxScaleLabels + 2] = {};
  int takenCount = 0;
};
ChannelWinState g_cw;

bool Minimised() { return Shell.mainWindow && IsIconic(Shell.mainWindow); }

// The channel number lives in the window's extra bytes at offset 0. It reads -1 from WM_NCCREATE
// until OnCreate accepts a channel, so callers test the result before they index with it.
int ChannelOf(HWND w) { return static_cast<int>(GetWindowLongPtrA(w, 0)); }

GridCell ClientCell(HWND w) {
  RECT r;
  GetClientRect(w, &r);
  return GridCell{r.left, r.top, r.right, r.bottom};
}

int WindowPosition(HWND w) {
  for (int s = 0; s < 4; ++s)
    if (ViewPresent[s] && ViewWindows[s] == w) return s;
  return -1;
}

// Checks two limits: the channels that exist at present (inputs plus calculated ones) and the size
// of the channel tables. The count is asked at the time of the call, so a window's stored channel
// stops being valid when the count falls below it.
int ValidChannel(int c) { return c >= 0 && c < kInputChannels + CalcChannelCount() && c < kChannelCount; }

COLORREF ChannelColour(int c) {
  int i = ChannelColors()[c];
  if (i < 0 || i >= kColorCount) i = 0;
  return RGB(ColorTable[i].r, ColorTable[i].g, ColorTable[i].b);
}

// ---------------------------------------------------------------------------
// Shared resources

struct MeasureContext {
  HDC dc;
};

// The negative height asks GDI for that character height without the internal leading, so the line
// height measured afterwards can come out larger than size.Height; FitScaleFont corrects this by
// shrinking. The escapement is in tenths of a degree, counter-clockwise. The caller owns the font
// and gets null on failure.
HFONT MakeFont(FontSize size, int escapement) {
  return CreateFontA(-size.Height, size.Width, escapement, escapement, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET,
                     OUT_STROKE_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_ROMAN | VARIABLE_PITCH,
                     "Times New Roman");
}

// The measuring callback of FitScaleFont: it builds the candidate font, reads the width of "0" and
// the line height, and deletes the font again. On failure it returns false and leaves w and h
// unset.
bool MeasureFont(void* context, FontSize size, int* w, int* h) {
  HDC dc = static_cast<MeasureContext*>(context)->dc;
  HFONT f = MakeFont(size, 0);
  if (!f) return false;
  HGDIOBJ old = SelectObject(dc, f);
  SIZE s;
  GetTextExtentPoint32A(dc, "0", 1, &s);
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  DeleteObject(f);
  *w = s.cx;
  *h = tm.tmHeight;
  return true;
}

// Entries are cleared as they are deleted, so a second call does nothing and the drawing code sees
// null for a font that is gone.
void DeleteScaleFonts() {
  for (HFONT& f : g_cw.fonts) {
    if (f) DeleteObject(f);
    f = nullptr;
  }
}

// With a cell: the 22 fonts fitted to it; without: deletes them.
void CreateScaleFonts(const GridCell* cell) {
  DeleteScaleFonts();
  if (!cell) return;
  HDC screen = GetDC(nullptr);
  MeasureContext m{screen};
  const FontSize start{GridHeight(*cell, 35), GridWidth(*cell, 14)};
  const FontSize upright = FitScaleFont(start, GridWidth(*cell, 14), GridHeight(*cell, 35), MeasureFont, &m);
  ReleaseDC(nullptr, screen);
  g_cw.fonts[kUprightFont] = MakeFont(upright, 0);
  // Without the upright font no other is made: the table stays empty, and the texts that need
  // these fonts are left out.
  if (!g_cw.fonts[kUprightFont]) return;
  // Font i is turned by (10 - i) * 4.5 degrees, given in tenths: font 0 gets 450, font 10 is
  // upright and already made, font 20 gets -450. DrawArcLabel uses the same formula for the box it
  // notes, so the two have to change together.
  for (int i = 0; i <= 20; ++i)
    if (i != kUprightFont) g_cw.fonts[i] = MakeFont(upright, static_cast<int>(std::lround((10 - i) * 45.0)));
  // The unit font: 2/5 of the upright font for family R, 2/3 for the others.
  const int num = 2, den = ChannelModel().Family == kFamilyR ? 5 : 3;
  FontSize unit{upright.Height * num / den, upright.Width * num / den};
  // The integer division can reach 0: height 2 in family R gives 2 * 2 / 5 = 0. CreateFont reads a
  // height of 0 as its default size, which would put a normal-sized unit into a tiny window.
  if (unit.Height < 1) unit.Height = 1;
  if (unit.Width < 1) unit.Width = 1;
  g_cw.fonts[kUnitFont] = MakeFont(unit, 0);
}

void CreateSharedResources(HWND w) {
  HDC screen = GetDC(nullptr);
  g_cw.memory = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  g_cw.dig = LoadBitmapA(Shell.instance, "dig");
  g_cw.acdc = LoadBitmapA(Shell.instance, "acdc");
  g_cw.mode = LoadBitmapA(Shell.instance, "mode");
  g_cw.events = LoadBitmapA(Shell.instance, "events");
  g_cw.frame = LoadBitmapA(Shell.instance, "frame");
  g_cw.pointer = LoadBitmapA(Shell.instance, "pointer");
  // The pointer bitmap stays selected in the memory DC as long as the DC lives. DrawPointer copies
  // from it without selecting anything, so code that selects another strip has to put it back, as
  // BlitGlyph does. firstBitmap keeps the DC's own bitmap for the clean-up.
  if (g_cw.memory && g_cw.pointer)
    g_cw.firstBitmap = static_cast<HBITMAP>(SelectObject(g_cw.memory, g_cw.pointer));
  const GridCell cell = ClientCell(w);
  CreateScaleFonts(&cell);
}

// Undoes CreateSharedResources in the order GDI needs: the DC's own bitmap goes back in, which
// frees the pointer bitmap for deletion, then the DC goes, then the bitmaps and fonts. The handles
// are cleared, so a later first window starts from an empty state.
void FreeSharedResources() {
  if (g_cw.memory) {
    if (g_cw.firstBitmap) SelectObject(g_cw.memory, g_cw.firstBitmap);
    DeleteDC(g_cw.memory);
  }
  g_cw.memory = nullptr;
  g_cw.firstBitmap = nullptr;
  HBITMAP* maps[] = {&g_cw.dig, &g_cw.acdc, &g_cw.mode, &g_cw.events, &g_cw.frame, &g_cw.pointer};
  for (HBITMAP* b : maps) {
    if (*b) DeleteObject(*b);
    *b = nullptr;
  }
  DeleteScaleFonts();
}

// Copies part of a monochrome strip: ink in the given colour, paper white.
void BlitGlyph(HDC dc, HBITMAP strip, int x, int y, int w, int h, int sx, int sy, int sw, int sh, COLORREF ink) {
  // A cell shrunk to nothing is skipped, and so is a negative size, which StretchBlt would draw
  // mirrored.
  if (!strip || !g_cw.memory || w <= 0 || h <= 0) return;
  HGDIOBJ old = SelectObject(g_cw.memory, strip);
  // For a monochrome source GDI draws 0 bits in the destination's text colour and 1 bits in its
  // background colour, so these two calls tint the strip. They are undone at the end because
  // callers go on writing text with the same DC.
  const COLORREF oldText = SetTextColor(dc, ink);
  const COLORREF oldBk = SetBkColor(dc, RGB(255, 255, 255));
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchBlt(dc, x, y, w, h, g_cw.memory, sx, sy, sw, sh, SRCCOPY);
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBk);
  SelectObject(g_cw.memory, old);
}

void DrawGlyphCell(HDC dc, const GridCell& cell, HBITMAP strip, int gx, int gy, int cw, int ch, int index) {
  // In a strip one cell follows another at its unscaled grid size, so coupling glyph 3 of width 40
  // starts at source column 120. The destination is scaled to the window, the source is not.
  BlitGlyph(dc, strip, GridX(cell, gx), GridY(cell, gy), GridWidth(cell, cw), GridHeight(cell, ch), cw * index, 0,
            cw, ch, g_cw.colour ? kInk : RGB(0, 0, 0));
}

void FillWhite(HDC dc, int l, int t, int r, int b) {
  RECT rc = {l, t, r, b};
  FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

int FontHeight(HDC dc) {
  TEXTMETRICA tm;
  return GetTextMetricsA(dc, &tm) ? tm.tmHeight : Ui.lineHeight;
}

// ---------------------------------------------------------------------------
// Drawing

void DrawDigitalPart(HDC dc, const GridCell& client, int c) {
  const int style = ChannelWindowStyle();
  // DrawPointer calls this in both pointer styles when it erases a needle; style 1 has no digits,
  // so nothing happens there.
  if (Minimised() || style == 1) return;
  const GridCell cell = style == 2 ? Style2DigitCell(client) : client;
  const ChannelDisplayRecord& rec = DisplayRecord(c);
  const COLORREF ink = g_cw.colour ? kInk : RGB(0, 0, 0);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(255, 255, 255));
  // The digits' area first: a digit or point that is no longer shown goes.
  // A calculated channel's formula line lies inside it and is written after.
  FillWhite(dc, GridX(cell, 18), GridY(cell, 62), GridX(cell, 255), GridY(cell, 124));
  FillWhite(dc, GridX(cell, 255), GridY(cell, 69), GridX(cell, 306), GridY(cell, 124));
  if (c >= kInputChannels) {
    const CalcDefinition* def = CalcDefinitionAt(c - kInputChannels);
    SIZE x;
    GetTextExtentPoint32A(dc, "X", 1, &x);
    // The room is counted in widths of "X" and capped at 49 characters, which text[64] holds. With
    // room 20, a formula longer than 16 characters is cut to 20 - 7 = 13, which with "f()=" and
    // "..." makes 20. With a room of 7 nothing of a cut formula would remain, so the line needs at
    // least 8.
    int room = x.cx > 0 ? (GridX(cell, 295) - GridX(cell, 18)) / x.cx : 0;
    if (room > 49) room = 49;
    if (def && room >= 8) {
      char text[64];
      const int len = static_cast<int>(strlen(def->Formula));
      if (len > room - 4)
        snprintf(text, sizeof text, "f()=%.*s...", room - 7, def->Formula);
      else
        snprintf(text, sizeof text, "f()=%s", def->Formula);
      SetTextColor(dc, ink);
      FillWhite(dc, GridX(cell, 18), GridY(cell, 69), GridX(cell, 295), GridY(cell, 69) + Ui.lineHeight + 2);
      TextOutA(dc, GridX(cell, 18), GridY(cell, 69), text, static_cast<int>(strlen(text)));
    }
  }
  // A record without digits stops here, after the area was cleared: old digits disappear and a
  // calculated channel keeps its formula line.
  if (!rec.Digital.Shown) return;
  // Letters in bitmaps are drawn only where they stay legible; the unit is
  // then written as text below.
  const bool glyphs = GlyphCellsLegible(cell);
  if (c < kInputChannels && glyphs) {
    if (rec.Digital.CouplingGlyph < 4) DrawGlyphCell(dc, cell, g_cw.acdc, 255, 69, 40, 10, rec.Digital.CouplingGlyph);
    if (rec.Digital.ModeGlyph >= 0 && rec.Digital.ModeGlyph < 21)
      DrawGlyphCell(dc, cell, g_cw.mode, 255, 93, 40, 30, rec.Digital.ModeGlyph);
    if (rec.Digital.EventGlyph >= 0 && rec.Digital.EventGlyph < 5)
      DrawGlyphCell(dc, cell, g_cw.events, 265, 81, 28, 10, rec.Digital.EventGlyph);
  }
  const char* unit = DigitUnitText(rec, glyphs);
  if (unit[0] && g_cw.fonts[kUnitFont]) {
    // The unit stands whole and legible, in its own font or the UI font.
    const int n = static_cast<int>(strlen(unit));
    // These two are measured while the UI font is still selected; after SelectObject the same
    // calls measure the unit font. The box offered to UnitTextFont is 48 grid columns wide and
    // reaches from row 93 to row 123.
    const int uiWidth = DcTextWidth(dc, unit, n), uiHeight = FontHeight(dc);
    HGDIOBJ old = SelectObject(dc, g_cw.fonts[kUnitFont]);
    const int font = UnitTextFont(DcTextWidth(dc, unit, n), FontHeight(dc), uiWidth, uiHeight,
                                  GridWidth(cell, 48), GridY(cell, 123) - GridY(cell, 93));
    if (font != kUnitOwnFont) SelectObject(dc, old);
    if (font != kUnitLeftOut) {
      SetTextColor(dc, ink);
      // FontHeight measures whichever of the two fonts was left selected, so the text's bottom
      // meets row 123 in both cases.
      TextOutA(dc, GridX(cell, 255), GridY(cell, 123) - FontHeight(dc), unit, n);
    }
    SelectObject(dc, old);
  }
  // Two entries more than the digit slots: the sign at index 0 and the decimal point at n + 1,
  // which is why the loop below runs to n + 1. A box of width 0 is passed over.
  DigitBox boxes[kDigitSlots + 2];
  int n = c >= kInputChannels ? 11 : ChannelModel().DisplayDigits[c];
  n = DigitBoxes(cell, rec.Digital, n, boxes, kDigitSlots + 2);
  for (int i = 0; i <= n + 1; ++i) {
    const DigitBox& b = boxes[i];
    if (b.W > 0) BlitGlyph(dc, g_cw.dig, b.X, b.Y, b.W, b.H, b.SrcX, b.SrcY, b.SrcW, b.SrcH, ink);
  }
}

void DrawValueLines(HDC dc, const GridCell& cell, int c) {
  if (Minimised() || ChannelWindowStyle() != 0) return;
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, RGB(255, 255, 255));
  SetBkMode(dc, OPAQUE);
  const ChannelDisplayRecord& rec = DisplayRecord(c);
  const int x = GridX(cell, rec.RangeIndex == FunctionEntryCount() ? 130 : 135);
  SIZE sample, extra, blank;
  // The value box gets its width from sample text and not from the value, so the opaque fill
  // behind a short value also wipes the rest of a longer one drawn before.
  const char* widthTemplate = "0000000.-E-00";
  GetTextExtentPoint32A(dc, widthTemplate, static_cast<int>(strlen(widthTemplate)), &sample);
  GetTextExtentPoint32A(dc, " XXXX", 5, &extra);
  GetTextExtentPoint32A(dc, " ", 1, &blank);
  const int box = sample.cx + extra.cx;
  const int right = GridX(cell, 317);
  auto width = [dc](const char* text) {
    SIZE size = {0, 0};
    GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &size);
    return static_cast<int>(size.cx);
  };
  // A low window shows fewer lines, each whole.
  const int shown = ValueLinesShown(cell.Bottom - cell.Top, Ui.lineHeight);
  for (int i = 0; i < 3; ++i) {
    if (!(shown & (1 << i))) continue;
    char value[80], time[80];
    FormatValueLine(c, i, value, sizeof value, time, sizeof time);
    const int y = GridY(cell, 18 * i + 9);
    RECT r = {x, y, x + box, y + Ui.lineHeight + 2};
    ExtTextOutA(dc, x, y, ETO_CLIPPED | ETO_OPAQUE, &r, value, static_cast<UINT>(strlen(value)), nullptr);
    // The time keeps its whole text: where the usual box is too narrow it
    // moves left into the value box's unused part, or shows the time of day.
    const char* timeOfDay = strchr(time, ' ');
    // The first blank parts date and time of day: "2026.12.15 04:30:00" gives "04:30:00". An empty
    // time has no blank, and then both texts are empty.
    timeOfDay = timeOfDay ? timeOfDay + 1 : time;
    const LineTimePlace place =
        PlaceLineTime(x, box, width(value), blank.cx, right, width(time), width(timeOfDay));
    if (place.width > 0) {
      const char* shown = place.timeOfDayOnly ? timeOfDay : time;
      RECT rt = {place.left, y, place.left + place.width, y + Ui.lineHeight + 2};
      ExtTextOutA(dc, place.left, y, ETO_CLIPPED | ETO_OPAQUE, &rt, shown, static_cast<UINT>(strlen(shown)),
                  nullptr);
    } else {
      // No room for a whole time: the usual place is cleared of an earlier one.
      RECT rt = {x + box, y, right, y + Ui.lineHeight + 2};
      if (rt.right > rt.left) ExtTextOutA(dc, rt.left, y, ETO_CLIPPED | ETO_OPAQUE, &rt, "", 0, nullptr);
    }
  }
}

// Draws the part of one ray between two radii, thickened sideways: bit i of mask adds a copy moved
// by kOffsets[i] pixels. Mask 1 gives a single line, 3 adds the pixel to its left, and 7 gives
// three side by side. A ray shrunk to one point is skipped.
void NeedleRay(HDC dc, const GridCell& cell, double v, double r1, double r2, COLORREF colour, int mask) {
  const PixelPoint a = NeedlePoint(cell, v, r1), b = NeedlePoint(cell, v, r2);
  if (!dc || (a.X == b.X && a.Y == b.Y) || !mask) return;
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  static const int kOffsets[7] = {0, -1, 1, -2, 2, -3, 3};
  for (int i = 0; i < 7; ++i)
    if (mask & (1 << i)) {
      MoveToEx(dc, a.X + kOffsets[i], a.Y, nullptr);
      LineTo(dc, b.X + kOffsets[i], b.Y);
    }
  SelectObject(dc, old);
  DeleteObject(pen);
}

// A stretch of the arc in pixels along its length, not along x. Free and occupied spans are
// compared in this measure, so labels at different angles are tested as if they stood on a
// straight line.
struct Span {
  int left, right;
};

// The table has room for the scale labels, the unit and the digit cell; a box beyond its end is
// dropped. PaintChannelWindow sets the count back to 0 at the start of a paint.
void NoteTaken(const TextBox& box) {
  if (g_cw.takenCount < static_cast<int>(sizeof g_cw.taken / sizeof g_cw.taken[0]))
    g_cw.taken[g_cw.takenCount++] = box;
}

// Places a label on the arc; 0 when it does not fit in the free span, else
// 1 with the span it occupies (widened by 10 grid units on each side).
int DrawArcLabel(HDC dc, const GridCell& cell, const char* label, int pos, Span room, bool draw, Span* used) {
  char text[40];
  snprintf(text, sizeof text, "%s", label);
  for (char* p = text; *p; ++p)
    if (*p == ' ') {
      *p = 0;
      break;
    }
  {
    // The letter returned for an exponent is appended to what ExpToPrefix leaves of the number, so
    // "100E3" becomes "100k". The length test keeps a byte for the terminator.
    const char prefix = ExpToPrefix(text);
    if (prefix) {
      const size_t n = strlen(text);
      if (n + 1 < sizeof text) {
        text[n] = prefix;
        text[n + 1] = 0;
      }
    }
  }
  if (!g_cw.fonts[kUprightFont]) return 0;
  HGDIOBJ old = SelectObject(dc, g_cw.fonts[kUprightFont]);
  // The label's place is worked out as a length along a quarter circle of radius 172 grid units.
  // At one pixel per unit that is 172 * pi / 2 = 270, so v = 0.5 puts the centre at 135.
  const double arc = GridWidth(cell, 172) * kPi / 2;
  const int r172 = GridWidth(cell, 172);
  double v = (pos - kScaleLeft) / static_cast<double>(kScaleSpan);
  SIZE minus = {0, 0}, size;
  // A minus sign would push the digits to the right of their tick. v is therefore reduced by half
  // the sign's width, converted from pixels to a fraction of the arc: a sign 8 pixels wide moves
  // the label 4 pixels to the left.
  if (text[0] == '-') {
    GetTextExtentPoint32A(dc, "-", 1, &minus);
    if (r172 > 0) v -= (static_cast<double>(minus.cx) / r172) * (2 / kPi) * 0.5;
  }
  GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &size);
  int h = static_cast<int>(v * arc);
  int left = h - size.cx / 2, right = h + size.cx / 2;
  SelectObject(dc, old);
  if (!(left > room.left) || !(right < room.right)) return 0;
  // A label may hang over the arc's end by 27 grid units, not counting a minus sign on the left;
  // what exceeds that moves it inward, and v is derived again so that angle and font follow. At
  // one pixel per unit, a label 80 wide at v = 0 starts at -40, so h grows by 13 and it starts at
  // -27.
  const int margin = GridWidth(cell, 27);
  if (left + minus.cx < -margin) {
    h += -margin - (left + minus.cx);
    v = arc > 0 ? h / arc : v;
  } else if (right > margin + arc) {
    h -= right - (margin + static_cast<int>(arc));
    v = arc > 0 ? h / arc : v;
  }
  left = h - size.cx / 2;
  right = h + size.cx / 2;
  if (draw) {
    // When the turned font could not be made the upright one serves, and the box noted below is
    // then computed for angle 0. The noting has to happen while this font is selected, because
    // FontHeight reads it from the DC.
    const int font = g_cw.fonts[ArcLabelFont(v)] ? ArcLabelFont(v) : kUprightFont;
    HGDIOBJ o = SelectObject(dc, g_cw.fonts[font]);
    const PixelPoint p = NeedlePoint(cell, v, 172);
    const UINT align = SetTextAlign(dc, TA_CENTER | TA_BOTTOM);
    SetBkMode(dc, TRANSPARENT);
    NoteTaken(TurnedTextBox(p.X, p.Y, size.cx, FontHeight(dc), (10 - font) * 4.5));
    TextOutA(dc, p.X, p.Y, text, static_cast<int>(strlen(text)));
    SetTextAlign(dc, align);
    SelectObject(dc, o);
  }
  used->left = left - GridWidth(cell, 10);
  used->right = right + GridWidth(cell, 10);
  return 1;
}

void DrawTickMark(HDC dc, const GridCell& cell, int pos, int kind, int outside, const TextBox* labels,
                  int labelCount) {
  if (kind < 0) return;
  // Kinds above 3 share the longest tick of 15 rows. The rectangle covers the three columns x - 1
  // to x + 1, since FillRect leaves out the right edge, and it is empty where a label leaves no
  // room above the box's bottom line.
  static const int kHeights[4] = {5, 7, 10, 15};
  const int h = kHeights[kind > 3 ? 3 : kind];
  const int x = GridX(cell, pos);
  const int bottom = GridY(cell, 173);
  RECT r = {x - 1, TickTopBelowLabels(x - 1, x + 2, GridY(cell, 173 - h), bottom, labels, labelCount), x + 2,
            bottom};
  if (r.top >= r.bottom) return;
  HBRUSH b = CreateSolidBrush(outside && g_cw.colour ? kRed : RGB(0, 0, 0));
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// The label text as drawn: calculated channels show number, prefix and unit.
void LabelText(int c, const ScaleLabel& l, char* out, int size) {
  if (c >= kInputChannels)
    CalcScaleLabelText(c - kInputChannels, l.Text, out, size);
  else
    snprintf(out, size, "%s", l.Text);
}

void DrawScale(HDC dc, const GridCell& cell, int c, bool labels) {
  const int style = ChannelWindowStyle();
  const ChannelDisplayRecord& rec = DisplayRecord(c);
  const AnalogScale& s = rec.Scale;
  // The box is filled white along with its frame, which wipes the old labels and ticks, so the bar
  // scale can be redrawn without erasing the window.
  if (style == 0) {
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    Rectangle(dc, GridX(cell, 5), GridY(cell, 138), GridX(cell, 312) + 1, GridY(cell, 173) + 1);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
  }
  // The code below needs a first and a last label that differ. Without them style 0 is left with
  // the empty box, and the pointer styles draw no scale.
  if (!s.Built || s.LabelCount < 2) return;
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  if (style == 0) {
    // Both ends are candidates, and a middle label is added when label 1 reads "0". With three
    // labels last is 2, and last / 2 = 1 is that zero. An entry of -1 keeps width 0, which
    // PlaceBarLabels takes as no label.
    const int last = s.LabelCount - 1;
    int which[3] = {0, -1, last};
    if (!strcmp(s.Labels[1].Text, "0")) which[1] = last / 2;
    char texts[3][48] = {};
    int centres[3] = {}, widths[3] = {};
    for (int k = 0; k < 3; ++k) {
      if (which[k] < 0) continue;
      LabelText(c, s.Labels[which[k]], texts[k], sizeof texts[k]);
      widths[k] = DcTextWidth(dc, texts[k], static_cast<int>(strlen(texts[k])));
      centres[k] = GridX(cell, s.Labels[which[k]].Pos);
    }
    // Labels stand whole inside the box and apart; ticks stop below them.
    const int top = GridY(cell, 141), lineHeight = FontHeight(dc);
    RowText places[3];
    PlaceBarLabels(centres, widths, GridX(cell, 5), GridX(cell, 312), top, GridY(cell, 173), lineHeight,
                   DcTextWidth(dc, " ", 1), places);
    TextBox shown[3];
    int shownCount = 0;
    for (int k = 0; k < 3; ++k) {
      if (!places[k].Shown) continue;
      TextOutA(dc, places[k].Left, top, texts[k], static_cast<int>(strlen(texts[k])));
      shown[shownCount++] = {places[k].Left, top, places[k].Left + places[k].Width, top + lineHeight};
    }
    for (int t = 0; t < s.TickCount && t < kMaxScaleTicks; ++t)
      DrawTickMark(dc, cell, s.Ticks[t].Pos, s.Ticks[t].Kind, s.Ticks[t].OutsideLimits, shown, shownCount);
    return;
  }
  for (int t = 0; t < s.TickCount && t < kMaxScaleTicks; ++t) {
    const ScaleTick& tick = s.Ticks[t];
    if (tick.Pos <= 54 || tick.Pos > kScaleRight || tick.Kind < 0) continue;
    // Ticks start at radius 145 and the longest ends at 170, just inside the label radius of 172.
    // Kinds 0 and 1 are one pixel wide, kind 2 is two and kind 3 is three.
    static const int kLength[4] = {8, 14, 20, 25};
    static const int kMask[4] = {1, 1, 3, 7};
    const int kind = tick.Kind > 3 ? 3 : tick.Kind;
    NeedleRay(dc, cell, (tick.Pos - kScaleLeft) / static_cast<double>(kScaleSpan), 145, 145 + kLength[kind],
              tick.OutsideLimits && g_cw.colour ? kRed : RGB(0, 0, 0), kMask[kind]);
  }
  // The unit: what follows the first word of the label that carries it.
  const ScaleLabel& unitLabel = s.Labels[0].CarriesUnit ? s.Labels[0] : s.Labels[s.LabelCount - 1];
  const char* unit = strchr(unitLabel.Text, ' ');
  if (unit && g_cw.fonts[kUprightFont]) {
    while (*unit == ' ') ++unit;
    HGDIOBJ old = SelectObject(dc, g_cw.fonts[kUprightFont]);
    const UINT align = SetTextAlign(dc, TA_CENTER | TA_TOP);
    const int w = DcTextWidth(dc, unit, static_cast<int>(strlen(unit)));
    // The unit is drawn with or without the labels, but noted in a full paint alone. Redraws after
    // an erased needle would otherwise fill the table of taken boxes with repeats.
    if (labels)
      NoteTaken({GridX(cell, 159) - w / 2 - 1, GridY(cell, 89), GridX(cell, 159) + w / 2 + 2,
                 GridY(cell, 89) + FontHeight(dc)});
    TextOutA(dc, GridX(cell, 159), GridY(cell, 89), unit, static_cast<int>(strlen(unit)));
    SetTextAlign(dc, align);
    SelectObject(dc, old);
  }
  // The call without labels comes from DrawPointer, clipped to an erased needle. The needle ends
  // at radius 171 and the labels are placed at 172, so they are not drawn again.
  if (!labels) return;
  // The end labels are placed first, in a practically unbounded span, and so win over the inner
  // ones. If one cannot be drawn, its span is set far outside, which leaves the room on that side
  // open.
  const Span open{-100000, 100000};
  Span first{}, lastSpan{};
  const int last = s.LabelCount - 1;
  if (!DrawArcLabel(dc, cell, s.Labels[0].Text, s.Labels[0].Pos, open, true, &first)) first = {-100000, -100000};
  if (!DrawArcLabel(dc, cell, s.Labels[last].Text, s.Labels[last].Pos, open, true, &lastSpan))
    lastSpan = {100000, 100000};
  Span left{first.right, lastSpan.left};
  int zero = -1;
  for (int i = 1; i < last; ++i)
    if (!strcmp(s.Labels[i].Text, "0")) {
      zero = i;
      break;
    }
  Span zeroSpan{};
  if (zero > 0 && DrawArcLabel(dc, cell, s.Labels[zero].Text, s.Labels[zero].Pos, left, true, &zeroSpan)) {
    // True when zero is the middle label, such as index 4 of 9, where f = 1 tries labels 3 and 5.
    // Both are measured with draw false before either is drawn, since a drawn label cannot be
    // taken back and a lone one would break the symmetry. A pair that does not fit leaves inL and
    // inR alone, so the next is tried against the same bounds.
    if (2 * zero + 1 == s.LabelCount) {
      // Symmetric: pairs outward, each pair only when both fit.
      Span inL{zeroSpan.left, zeroSpan.left}, inR{zeroSpan.right, zeroSpan.right};
      for (int f = 1; f <= zero - 2; ++f) {
        Span a{}, b{};
        const bool fitA = DrawArcLabel(dc, cell, s.Labels[zero - f].Text, s.Labels[zero - f].Pos,
                                       Span{first.right, inL.left}, false, &a);
        const bool fitB = DrawArcLabel(dc, cell, s.Labels[zero + f].Text, s.Labels[zero + f].Pos,
                                       Span{inR.right, lastSpan.left}, false, &b);
        if (fitA && fitB) {
          DrawArcLabel(dc, cell, s.Labels[zero - f].Text, s.Labels[zero - f].Pos, Span{first.right, inL.left}, true,
                       &a);
          DrawArcLabel(dc, cell, s.Labels[zero + f].Text, s.Labels[zero + f].Pos, Span{inR.right, lastSpan.left},
                       true, &b);
          inL = a;
          inR = b;
        }
      }
      return;
    }
    left.right = zeroSpan.left;
  }
  // The first loop fills the room from the low end towards the zero, the second from the high end
  // down to it. Without a zero, stop equals last: the first loop covers the inner labels and the
  // second has none. A label that does not fit is skipped, and the next one is tried in the same
  // room.
  const int stop = zero > 0 ? zero : last;
  Span room = left;
  for (int i = 1; i < stop; ++i) {
    Span u{};
    if (DrawArcLabel(dc, cell, s.Labels[i].Text, s.Labels[i].Pos, room, true, &u)) room.left = u.right;
  }
  room = Span{zero > 0 ? zeroSpan.right : room.left, lastSpan.left};
  for (int i = last - 1; i > stop; --i) {
    Span u{};
    if (DrawArcLabel(dc, cell, s.Labels[i].Text, s.Labels[i].Pos, room, true, &u)) room.right = u.left;
  }
}

// A state below 0 erases the pointer at pos, 1 draws it as an alarm, other values draw it black.
// Erasing works from the position it was drawn at, which is why Refresh passes the old one.
void DrawPointer(HDC dc, const GridCell& cell, int c, int pos, int state) {
  if (Minimised() || pos == kPointerNone) return;
  const int style = ChannelWindowStyle();
  if (style != 0) {
    const double v = PointerFraction(pos);
    const COLORREF colour =
        state < 0 ? RGB(255, 255, 255) : (state == 1 && g_cw.colour ? kRed : RGB(0, 0, 0));
    // The needle is thin beyond radius 125, where the ticks lie, and three pixels wide from there
    // in to 20. Erasing draws the same two lines in white, so both uses depend on equal radii and
    // masks.
    NeedleRay(dc, cell, v, 125, 171, colour, 1);
    NeedleRay(dc, cell, v, 125, 20, colour, 7);
    if (state < 0) {
      // What the old needle covered is drawn again inside its outline.
      const PixelPoint a = NeedlePoint(cell, v, 171), b = NeedlePoint(cell, v, 20);
      // The white lines also hit ticks, unit and digits. A clip of 5 pixels to either side limits
      // the redraw to that strip, and RestoreDC takes it off again. SelectClipRgn works on a copy,
      // so the region is deleted separately.
      POINT quad[4] = {{a.X - 5, a.Y}, {a.X + 5, a.Y}, {b.X + 5, b.Y}, {b.X - 5, b.Y}};
      HRGN region = CreatePolygonRgn(quad, 4, WINDING);
      const int saved = SaveDC(dc);
      if (region) SelectClipRgn(dc, region);
      DrawScale(dc, cell, c, false);
      DrawDigitalPart(dc, cell, c);
      RestoreDC(dc, saved);
      if (region) DeleteObject(region);
    }
    return;
  }
  // Odd sizes give the marker a middle column: 8 units at one pixel each become 9, four on either
  // side of the centre.
  int w = GridWidth(cell, 8) | 1, h = GridHeight(cell, 15) | 1;
  const int top = GridY(cell, 175);
  // The bitmap is copied unscaled, so a larger window shows a larger part of it. On the scale the
  // part is centred on column 60, columns 56 to 64 for w = 9. The markers for below and above are
  // cut from the left edge and up to column 120, both centred on row 60.
  int x, sx, sy;
  if (pos == kPointerBelow) {
    x = GridX(cell, 20) - w / 2;
    sx = 0;
    sy = 60 - h / 2;
  } else if (pos == kPointerAbove) {
    x = GridX(cell, 300) - w / 2;
    sx = 121 - w;
    sy = 60 - h / 2;
  } else {
    x = GridX(cell, pos) - w / 2;
    sx = 60 - w / 2;
    sy = 0;
  }
  if (state < 0) {
    FillWhite(dc, x, top, x + w, top + h);
    return;
  }
  const COLORREF oldText = SetTextColor(dc, state == 1 && g_cw.colour ? kRed : RGB(0, 0, 0));
  const COLORREF oldBk = SetBkColor(dc, RGB(255, 255, 255));
  BitBlt(dc, x, top, w, h, g_cw.memory, sx, sy, SRCCOPY);
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBk);
}

void TitleText(int c, char* title, int size) {
  // Numbers count from 1: index 0 gives the word with " 1", and the first calculated channel gives
  // it with "#A".
  char word[8] = {};
  LoadStringX(6032, word, 4);
  if (c < kInputChannels)
    snprintf(title, static_cast<size_t>(size), "%s %2d", word, c + 1);
  else
    snprintf(title, static_cast<size_t>(size), "%s #%c", word, 'A' + (c - kInputChannels));
}

// Whether the value-line buttons and the title of channel c stand whole in
// the cell; dc holds the UI font, the buttons' font.
ChannelTopParts TopParts(HDC dc, const GridCell& cell, int c) {
  // CreateButtons and PaintTitle both ask this function, so buttons and title are judged by the
  // same measurements.
  char title[40];
  TitleText(c, title, sizeof title);
  int widest = 0;
  for (int i = 0; i < 3; ++i) {
    char caption[8] = {};
    LoadStringX(6029 + i, caption, 5);
    widest = std::max(widest, DcTextWidth(dc, caption, static_cast<int>(strlen(caption))));
  }
  // A check-box button draws its box, a gap of about a character and the
  // caption inside a focus frame.
  const int checkBox = GetSystemMetrics(SM_CXMENUCHECK) + 2 * DcTextWidth(dc, " ", 1);
  return ChannelTopShown(cell.Right - cell.Left, cell.Bottom - cell.Top, ChannelWindowStyle() == 0,
                         DcTextWidth(dc, title, static_cast<int>(strlen(title))), widest, checkBox,
                         Ui.lineHeight);
}

// The title, the colour swatch and the channel label at the top left. Each
// stands whole clear of the buttons, the value lines and what the scale and
// the digits took (g_cw.taken), or is left out.
void PaintTitle(HDC dc, const GridCell& cell, int c) {
  char title[40];
  TitleText(c, title, sizeof title);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  const ChannelTopParts top = TopParts(dc, cell, c);
  const int right = GridX(cell, top.labelRight);
  const int lineHeight = Ui.lineHeight;
  const int titleX = GridX(cell, 12), titleY = GridY(cell, 7);
  const int titleWidth = DcTextWidth(dc, title, static_cast<int>(strlen(title)));
  const int titleRoom =
      RoomBeforeBoxes(titleX, titleY, titleY + lineHeight, cell.Right, g_cw.taken, g_cw.takenCount);
  if (top.title && titleX + titleWidth <= titleRoom)
    TextOutA(dc, titleX, titleY, title, static_cast<int>(strlen(title)));
  int y = titleY + lineHeight;
  const TextBox swatchBox{GridX(cell, 10), y, GridX(cell, 50), y + GridHeight(cell, 10)};
  bool swatch = false;
  // The swatch needs its full 40 grid units clear of other boxes. When it is left out, the label
  // moves up into its row, to y instead of 12 grid units below.
  if (c < kInputChannels && g_cw.colour &&
      RoomBeforeBoxes(swatchBox.Left, swatchBox.Top, swatchBox.Bottom, cell.Right, g_cw.taken,
                      g_cw.takenCount) >= swatchBox.Right) {
    HBRUSH b = CreateSolidBrush(ChannelColour(c));
    HGDIOBJ ob = SelectObject(dc, b);
    HGDIOBJ op = SelectObject(dc, GetStockObject(BLACK_PEN));
    Rectangle(dc, swatchBox.Left, swatchBox.Top, swatchBox.Right, swatchBox.Bottom);
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(b);
    swatch = true;
  }
  char full[64] = "", name[64] = "";
  // An input channel supplies its numbered label and its bare name, the shorter choice for a
  // narrow room. A calculated channel supplies one label, so its short form stays empty.
  if (c < kInputChannels) {
    snprintf(full, sizeof full, "%s", InputChannelLabel(c, 1));
    snprintf(name, sizeof name, "%s", InputChannelLabel(c, 0));
  } else if (const char* calc = CalcChannelLabel(c - kInputChannels)) {
    snprintf(full, sizeof full, "%s", calc);
  }
  const int labelX = GridX(cell, 6), labelY = swatch ? y + GridHeight(cell, 12) : y;
  const int room =
      RoomBeforeBoxes(labelX, labelY, labelY + lineHeight, right, g_cw.taken, g_cw.takenCount) - labelX;
  int n = 0;
  const char* shown = ChannelLabelToShow(full, name, room, DcTextWidth, dc, &n);
  if (n > 0) TextOutA(dc, labelX, labelY, shown, n);
}

void PaintChannelWindow(HDC dc, const GridCell& cell, int c, int colour) {
  if (Minimised()) return;
  // The drawing routines read this flag to choose between colour and black. It is set for the DC
  // at hand, since screen windows and prints share the same state.
  g_cw.colour = colour;
  const int style = ChannelWindowStyle();
  // The top's texts come last: they keep clear of the frame, the digits and
  // the scale texts noted on the way.
  g_cw.takenCount = 0;
  if (style == 0) {
    BlitGlyph(dc, g_cw.frame, GridX(cell, 5), GridY(cell, 62), GridWidth(cell, 307), GridHeight(cell, 72), 0, 0,
              307, 72, RGB(0, 0, 0));
    // In style 0 one box stands for the whole area from the frame's top at row 62 to the scale
    // box's bottom at row 173; the labels inside are not noted singly.
    NoteTaken({GridX(cell, 5), GridY(cell, 62), GridX(cell, 312) + 1, GridY(cell, 173) + 1});
  } else if (style == 2) {
    const GridCell digits = Style2DigitCell(cell);
    NoteTaken({GridX(digits, 18), GridY(digits, 62), GridX(digits, 306), GridY(digits, 124)});
  }
  DrawDigitalPart(dc, cell, c);
  DrawValueLines(dc, cell, c);
  DrawScale(dc, cell, c, true);
  PaintTitle(dc, cell, c);
  const ChannelDisplayRecord& rec = DisplayRecord(c);
  if (rec.PointerPos != kPointerNone) DrawPointer(dc, cell, c, rec.PointerPos, rec.PointerAlarm);
}

// ---------------------------------------------------------------------------
// Commands

void Refresh(HWND w, int c) {
  const int style = ChannelWindowStyle();
  // The record is brought up to date before the test for a minimised program, so while it is an
  // icon just the drawing is skipped.
  const ChannelRefresh r = RefreshChannel(c, style, GetTimeNow(1));
  if (Minimised()) return;
  HDC dc = GetDCFont(w);
  if (!dc) return;
  g_cw.colour = IsColorDC(dc);
  const GridCell cell = ClientCell(w);
  if (r.valueLines) DrawValueLines(dc, cell, c);
  if (r.digits) DrawDigitalPart(dc, cell, c);
  if (r.scaleChanged) {
    // The scale command's handler fetches and releases a DC of its own, so this one is given back
    // first and a new one taken after it. SendMessage returns when the handler is done, so the
    // pointer below is drawn on the new scale.
    ReleaseDCFont(w, dc);
    SendMessageA(w, WM_COMMAND, kScaleCommand, 0);
    dc = GetDCFont(w);
    if (!dc) return;
  }
  const ChannelDisplayRecord& rec = DisplayRecord(c);
  if (r.movePointer) {
    // The old pointer goes first: erasing a needle paints white and redraws scale and digits,
    // which would damage a new needle drawn before it.
    if (r.oldPos != kPointerNone) DrawPointer(dc, cell, c, r.oldPos, -1);
    DrawPointer(dc, cell, c, rec.PointerPos, rec.PointerAlarm);
  } else if (r.redrawPointer) {
    DrawPointer(dc, cell, c, rec.PointerPos, rec.PointerAlarm);
  }
  ReleaseDCFont(w, dc);
}

// Finds the first visible window and then the next hidden one after it, wrapping round at the last
// slot: with slot 1 visible, slot 2 is tried first. The new window is shown before the old one is
// hidden, so the view is not empty in between. If no hidden window turns up, nothing changes.
void ShowNextWindow() {
  int visible = -1;
  for (int s = 0; s < kViewSlotCount; ++s)
    if (ViewPresent[s] && IsWindowVisible(ViewWindows[s])) {
      visible = s;
      break;
    }
  if (visible < 0) return;
  for (int step = 1; step <= 16; ++step) {
    const int s = (visible + step) % kViewSlotCount;
    if (ViewPresent[s] && ViewWindows[s] && !IsWindowVisible(ViewWindows[s])) {
      ShowWindow(ViewWindows[s], SW_SHOWNORMAL);
      ShowWindow(ViewWindows[visible], SW_HIDE);
      return;
    }
  }
}

LRESULT CALLBACK MultiButtonProc(HWND w, UINT m, WPARAM wp, LPARAM lp);

void CreateButtons(HWND w, int position, int c) {
  // Buttons whose captions would be cut ("M") are left out of a small window.
  HDC dc = GetDCFont(w);
  if (!dc) return;
  const bool fit = TopParts(dc, ClientCell(w), c).buttons;
  ReleaseDCFont(w, dc);
  if (!fit) return;
  for (int i = 0; i < 3; ++i) {
    char caption[8] = {};
    LoadStringX(6029 + i, caption, 5);
    const GridCell cell = ClientCell(w);
    HWND b = CreateWindowA("BUTTON", caption, WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_CHECKBOX,
                           GridX(cell, 70), GridY(cell, 5 + 18 * i), GridWidth(cell, 50), GridHeight(cell, 16), w,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(kButtonBase + i)), Shell.instance, nullptr);
    if (!b) continue;
    if (Ui.UiFont) SendMessageA(b, WM_SETFONT, reinterpret_cast<WPARAM>(Ui.UiFont), 0);
    // Position 2 with button 1 uses entry 7; OnDestroy finds the entries by the same formula.
    ButtonEntry& e = g_cw.buttons[position * 3 + i];
    e.window = b;
    e.previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(b, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MultiButtonProc)));
    // Set after previous is stored, because MultiButtonProc forwards to previous once it finds an
    // entry active.
    e.active = 1;
    bool anyFocus = false;
    for (const ButtonEntry& x : g_cw.buttons) anyFocus = anyFocus || x.focus;
    if (!anyFocus) e.focus = 1;
    SetWindowHint(b, 12057 + i, w);
  }
}

void CreateSwitchButton(HWND w, int position) {
  // The caption names the window after this one, wrapping from the last to the first: position 3
  // of 4 names position 0. OnCreate calls this with more than one window, so the divisor is not 0.
  const int next = (position + 1) % ChannelWindowCount;
  const int nc = ActiveViewSet[next].Channel;
  char word[32] = {}, text[48];
  LoadStringX(6032, word, 29);
  if (nc < kInputChannels)
    snprintf(text, sizeof text, "> %s %2d", word, nc + 1);
  else
    snprintf(text, sizeof text, "> %s #%c", word, 'A' + (nc - kInputChannels));
  HDC dc = GetDCFont(w);
  SIZE s = {80, 13};
  if (dc) {
    GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &s);
    ReleaseDCFont(w, dc);
  }
  RECT r;
  GetClientRect(w, &r);
  const int bw = s.cx + 20, bh = 2 * Ui.lineHeight;
  HWND b = CreateWindowA("BUTTON", text, WS_CHILD | WS_VISIBLE, r.right - 5 - bw, r.bottom - 5 - bh, bw, bh, w,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(kSwitchButton)), Shell.instance, nullptr);
  if (b && Ui.UiFont) SendMessageA(b, WM_SETFONT, reinterpret_cast<WPARAM>(Ui.UiFont), 0);
  g_cw.switchButtons[position] = b;
}

void OnCreate(HWND w) {
  // During WM_CREATE the creator has not yet received the handle, so the position comes from
  // NewChannelWindowPos and not from WindowPosition. Without a valid channel the extra bytes stay
  // at -1 and the window is not counted; OnDestroy relies on that to leave the count alone.
  const int position = NewChannelWindowPos;
  const int c = position >= 0 && position < 4 ? ActiveViewSet[position].Channel : -1;
  if (c < 0 || c >= kInputChannels + CalcChannelCount() || c >= kChannelCount) return;
  SetWindowLongPtrA(w, 0, c);
  SetViewHintProvider(kHintChannelWindows, ChannelWndHint);
  if (ChannelWindowStyle() == 0) CreateButtons(w, position, c);
  if (g_cw.windowCount == 0) CreateSharedResources(w);
  ++g_cw.windowCount;
  if (ChannelWindowCount > 1 && Settings().View.SingleChannelWindow) CreateSwitchButton(w, position);
}

void OnDestroy(HWND w) {
  const int position = WindowPosition(w);
  if (position >= 0) {
    for (int i = 0; i < 3; ++i) {
      ButtonEntry& e = g_cw.buttons[position * 3 + i];
      if (!e.active && !e.window) continue;
      if (e.window) {
        RemoveWindowHint(e.window);
        // A parent gets WM_DESTROY before its children are destroyed, so the button still exists
        // here. Putting its own procedure back first keeps MultiButtonProc out of its last
        // messages.
        if (e.previous) SetWindowLongPtrA(e.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(e.previous));
        DestroyWindow(e.window);
      }
      e = ButtonEntry{};
    }
    if (g_cw.switchButtons[position]) DestroyWindow(g_cw.switchButtons[position]);
    g_cw.switchButtons[position] = nullptr;
  }
  if (ChannelOf(w) < 0) return;
  if (--g_cw.windowCount <= 0) {
    g_cw.windowCount = 0;
    FreeSharedResources();
  }
}

int ButtonIndex(HWND b) {
  for (int i = 0; i < kButtonTableSize; ++i)
    if (g_cw.buttons[i].active && g_cw.buttons[i].window == b) return i;
  return -1;
}

LRESULT CALLBACK MultiButtonProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // An inactive entry is not found, so what a button receives after its WM_DESTROY goes to
  // DefWindowProcA.
  const int i = ButtonIndex(w);
  if (i < 0) return DefWindowProcA(w, m, wp, lp);
  const WNDPROC previous = g_cw.buttons[i].previous;
  switch (m) {
    case WM_DESTROY: g_cw.buttons[i].active = 0; break;
    case WM_SETFOCUS:
      for (ButtonEntry& e : g_cw.buttons) e.focus = 0;
      g_cw.buttons[i].focus = 1;
      break;
    case WM_KEYDOWN:
      if (wp == VK_TAB) {
        // Stepping by 11 modulo 12 is one step back: from 0 to 11, from 5 to 4. Eleven rounds
        // visit the other entries once and stop at the first live button, which may belong to
        // another channel window.
        const int step = GetKeyState(VK_SHIFT) < 0 ? kButtonTableSize - 1 : 1;
        for (int k = 1, j = i; k <= 11; ++k) {
          j = (j + step) % kButtonTableSize;
          if (g_cw.buttons[j].active && g_cw.buttons[j].window) {
            SetFocus(g_cw.buttons[j].window);
            break;
          }
        }
        return 0;
      }
      // A check box is worked by Space, so Return is handed on as Space, going down here and
      // coming up under WM_KEYUP; both halves are needed for a click. Space itself goes to the
      // main window.
      if (wp == VK_RETURN) return CallWindowProcA(previous, w, WM_KEYDOWN, VK_SPACE, lp);
      if (wp == VK_SPACE) {
        if (Shell.mainWindow) SendMessageA(Shell.mainWindow, WM_KEYDOWN, wp, lp);
        return 0;
      }
      {
        int key = static_cast<int>(wp);
        if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
        // Keys 1 to 9 give channels 0 to 8, 0 gives 9, and A to J give the calculated channels
        // from kInputChannels on. The first present window with that channel opens its scale
        // dialog; the key then still goes on to the button's own procedure.
        int channel = -1;
        if (key >= '1' && key <= '9') channel = key - '1';
        if (key == '0') channel = 9;
        if (key >= 'A' && key <= 'J') channel = kInputChannels + key - 'A';
        if (channel >= 0) {
          for (int s = 0; s < 4; ++s)
            if (ActiveViewSet[s].Enabled && ActiveViewSet[s].Channel == channel && ViewPresent[s]) {
              SendMessageA(ViewWindows[s], WM_COMMAND, kButtonDialogCommand, 0);
              break;
            }
        }
      }
      break;
    case WM_KEYUP:
      if (wp == VK_RETURN) return CallWindowProcA(previous, w, WM_KEYUP, VK_SPACE, lp);
      break;
    default: break;
  }
  return CallWindowProcA(previous, w, m, wp, lp);
}

void OnClick(HWND w, int c, int x, int y) {
  if (Minimised()) return;
  const GridCell cell = ClientCell(w);
  // The top left corner, where title and label stand, is tested first, so a click there does not
  // reach the scale dialog in the pointer styles either.
  if (x < GridX(cell, 70) && y < GridY(cell, 62)) {
    // The channel set-up, once it is built; until then the title ignores clicks.
    if (Shell.mainWindow && !CommandNotBuilt(cmd::kDisplaySetup))
      SendMessageA(Shell.mainWindow, WM_COMMAND, cmd::kDisplaySetup, 0);
    return;
  }
  if (DisplayRecord(c).RangeIndex == 0) return;
  // The box's border counts as inside. kButtonDialogCommand sends a click at exactly its corner
  // (5, 138), which a strict comparison would turn away.
  if (ChannelWindowStyle() == 0 &&
      !(x >= GridX(cell, 5) && x <= GridX(cell, 312) && y >= GridY(cell, 138) && y <= GridY(cell, 173)))
    return;
  OpenChannelScaleDialog(Shell.mainWindow ? Shell.mainWindow : w, c);
  // The channel's scale may have changed: the next refresh draws it anew.
  if (ChannelModel().Channels && c < kChannelCount) ChannelModel().Channels->Published(c).ChangeWord |= 0x80;
  // The order matters: the change bit is already set in the published record when this command
  // makes Refresh read it, and the scale command then redraws the scale even if Refresh reported
  // no change.
  SendMessageA(w, WM_COMMAND, cmd::kNewData, 0);
  SendMessageA(w, WM_COMMAND, kScaleCommand, 0);
}

}  // namespace

// Returns -1 with the channel's text in out, a hint number when the point lies over the scale, or
// 0 for no hint. out is emptied first, so it holds a valid string in the last two cases as long as
// size is above 0.
int ChannelWndHint(HWND window, LPARAM point, char* out, int size) {
  if (size > 0) out[0] = 0;
  for (int s = 0; s < ChannelWindowCount && s < 4; ++s) {
    if (!ViewPresent[s] || ViewWindows[s] != window) continue;
    const int c = ChannelOf(window);
    if (c < 0) return 0;
    const GridCell cell = ClientCell(window);
    const int x = static_cast<short>(LOWORD(point)), y = static_cast<short>(HIWORD(point));
    if (x >= GridX(cell, 6) && x < GridX(cell, 62) && y >= GridY(cell, 7) &&
        y < GridY(cell, 7) + 2 * Ui.lineHeight + GridHeight(cell, 12)) {
      GetChannelHintText(c, out, size);
      return -1;
    }
    // Over the scale (the whole window in the pointer styles, the bar-scale
    // box in style 0): the hint that a click opens its scale dialog.
    if (DisplayRecord(c).Scale.Built &&
        (ChannelWindowStyle() != 0 ||
         (x >= GridX(cell, 5) && x <= GridX(cell, 312) && y >= GridY(cell, 138) && y <= GridY(cell, 173))))
      return 12050;
    return 0;
  }
  return 0;
}

void PrintChannelWindows(HDC dc, int x, int y, int width, int height, int colour) {
  int enabled[4], n = 0;
  for (int s = 0; s < 4; ++s)
    if (ActiveViewSet[s].Enabled && ViewPresent[s]) enabled[n++] = s;
  // Painting needs the shared bitmaps and memory DC, which exist while at least one channel window
  // is counted.
  if (!n || !g_cw.windowCount) return;
  const int saved = SaveDC(dc);
  // One logical unit is made equal to one grid unit, and GDI stretches the result to the target
  // rectangle. Two cells of 318 at a pitch of 319 fit the 640 units across, and two of 190 at a
  // pitch of 191 fit the 384 down.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetViewportOrgEx(dc, x, y, nullptr);
  SetViewportExtEx(dc, width, height, nullptr);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetWindowExtEx(dc, 640, 384, nullptr);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  GridCell unit{0, 0, kGridWidth, kGridHeight};
  // Font sizes are logical units here, so the shared fonts are fitted to the plain grid. The
  // windows' fonts are gone from now until the loop at the end makes them again.
  CreateScaleFonts(&unit);
  static const char* const kCaptions[3] = {"Min", "Max", "Last"};
  for (int k = 0; k < n; ++k) {
    const int s = enabled[k];
    const int c = ActiveViewSet[s].Channel;
    if (!ValidChannel(c)) continue;
    // A single channel is set near the middle. Otherwise k counts from left to right and then
    // down: k = 2 lands at (0, 191).
    const int left = n == 1 ? 159 : (k % 2) * 319, top = n == 1 ? 95 : (k / 2) * 191;
    const GridCell cell{left, top, left + kGridWidth, top + kGridHeight};
    POINT corners[2] = {{cell.Left, cell.Top}, {cell.Right, cell.Bottom}};
    // Clip regions are measured in device units, so the cell's corners are converted first.
    LPtoDP(dc, corners, 2);
    HRGN clip = CreateRectRgn(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    const int inner = SaveDC(dc);
    SelectClipRgn(dc, clip);
    PaintChannelWindow(dc, cell, c, colour);
    if (ChannelWindowStyle() == 0)
      for (int i = 0; i < 3; ++i) {
        char caption[8] = {};
        LoadStringX(6029 + i, caption, 5);
        if (!caption[0]) snprintf(caption, sizeof caption, "%s", kCaptions[i]);
        TextOutA(dc, cell.Left + 80, cell.Top + 18 * i + 9, caption, static_cast<int>(strlen(caption)));
      }
    RestoreDC(dc, inner);
    DeleteObject(clip);
    // Drawn after RestoreDC has lifted the cell's clip, so the outline is not cut, and with no
    // brush, which leaves the contents alone.
    HGDIOBJ ob = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, cell.Left, cell.Top, cell.Right, cell.Bottom);
    SelectObject(dc, ob);
  }
  RestoreDC(dc, saved);
  // At least one window is present at this point, so the screen gets fonts fitted to a real client
  // area again.
  for (int s = 3; s >= 0; --s)
    if (ViewPresent[s]) {
      const GridCell cell = ClientCell(ViewWindows[s]);
      CreateScaleFonts(&cell);
      break;
    }
}

extern "C" LRESULT CALLBACK ChannelWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_NCCREATE:
      // Extra bytes start as 0, which would read as channel 0 if WM_CREATE turned the window down.
      SetWindowLongPtrA(w, 0, -1);  // no channel until WM_CREATE finds one
      break;
    case WM_CREATE: OnCreate(w); return 0;
    case WM_DESTROY: OnDestroy(w); return 0;
    case WM_SETFOCUS:
      if (Shell.mainWindow) SetFocus(Shell.mainWindow);
      return 0;
    case WM_SIZE: {
      const GridCell cell = ClientCell(w);
      // The fonts are shared, so just the window at position 0 refits them. An empty client area
      // gives no size to fit to and is passed over.
      if (g_cw.windowCount && cell.Right > 0 && cell.Bottom > 0 && WindowPosition(w) == 0) CreateScaleFonts(&cell);
      break;
    }
    case WM_PAINT: {
      const int c = ChannelOf(w);
      // DefWindowProcA then validates the update region; returning 0 without that would bring
      // WM_PAINT again and again.
      if (!ValidChannel(c)) break;
      PAINTSTRUCT ps;
      HDC dc = BeginPaintFont(w, &ps);
      if (dc) PaintChannelWindow(dc, ClientCell(w), c, IsColorDC(dc));
      EndPaintFont(w, &ps);
      return 0;
    }
    case WM_COMMAND: {
      const int c = ChannelOf(w);
      const int id = LOWORD(wp);
      if (!ValidChannel(c)) break;
      switch (id) {
        case cmd::kNewData: Refresh(w, c); return 0;
        case kRepaintCommand:
          if (!Minimised()) {
            InvalidateRect(w, nullptr, FALSE);
            UpdateWindow(w);
          }
          return 0;
        case kScaleCommand:
          if (Minimised()) return 0;
          if (ChannelWindowStyle() != 0) {
            // The pointer styles have no box that is filled before drawing, so the background is
            // erased and the whole window painted anew.
            InvalidateRect(w, nullptr, TRUE);
            UpdateWindow(w);
          } else {
            HDC dc = GetDCFont(w);
            if (dc) {
              g_cw.colour = IsColorDC(dc);
              DrawScale(dc, ClientCell(w), c, true);
              const ChannelDisplayRecord& rec = DisplayRecord(c);
              if (rec.PointerPos != kPointerNone) DrawPointer(dc, ClientCell(w), c, rec.PointerPos, rec.PointerAlarm);
              ReleaseDCFont(w, dc);
            }
          }
          return 0;
        case kSwitchButton:
          if (Program.viewMode == 1 && ChannelWindowCount > 1 && Settings().View.SingleChannelWindow)
            ShowNextWindow();
          return 0;
        case kButtonBase:
        case kButtonBase + 1:
        case kButtonBase + 2:
          // The bit number is the button's offset, so command 9002 sets bit 1. It goes into the
          // working record, while OnClick sets its bit in the published one.
          if (ChannelModel().Channels && c < kChannelCount)
            ChannelModel().Channels->Working(c).ChangeWord |= 1u << (id - kButtonBase);
          if (Shell.mainWindow) SetFocus(Shell.mainWindow);
          return 0;
        case kButtonDialogCommand: {
          if (Minimised()) return 0;
          const GridCell cell = ClientCell(w);
          // Stands in for a mouse click on the corner of the scale box, so keyboard and mouse
          // reach the dialog by the same path and the same tests.
          SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(GridX(cell, 5), GridY(cell, 138)));
          return 0;
        }
        default: break;
      }
      break;
    }
    case WM_RBUTTONUP: ShowRightMenuFrom(w, lp); return 0;
    case WM_LBUTTONUP: {
      const int c = ChannelOf(w);
      if (ValidChannel(c)) OnClick(w, c, static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
      return 0;
    }
    default: break;
  }
  return DefWindowProcA(w, m, wp, lp);
}
