// The bar display window (class "MultBarWCl"): one record of harmonics as one
// bar per order in one or two panes. The window collects input and hands it
// to the bar display's rules (views/bar/bar_rules.h, bar_data.h); the paint
// draws the state of the last data build.
#include "views/bar/win/bar_win.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/shell/win/language_win.h"
#include "core/shell/win/menus_win.h"
#include "core/shell/win/status_bar_win.h"
#include "core/shell/win/ui_win.h"
#include "common/win/draw_helpers.h"
#include "core/datafile/mdf_format.h"
#include "core/formula/calc_channels.h"
#include "core/model/colors_table.h"
#include "core/model/language_store.h"
#include "core/model/time_base.h"
#include "core/settings/settings_state.h"
#include "core/shell/menu_commands.h"
#include "views/bar/bar_data.h"
#include "views/bar/bar_rules.h"
#include "views/bar/harmonic_limits.h"
#include "views/common/view_data_host.h"
#include "views/common/view_state.h"
#include "views/common/win/view_procs.h"
#include "views/common/win/view_windows_win.h"

namespace {

enum : int {
  kScaleDialog = 3105,
  kScaleEdit = 3110,
  kScaleUnits = 3150,
  kScaleChannel = 3160,
  kScaleAuto = 3170,
  kScaleFixed = 3180,
  kTextLastPhase = 6151,
  kHintPhase = 12062,
};

// State kept between messages. LayoutWindow fills layout, client, h and w, and data build,
// painting and hit tests read them, so a new size has to go through OnSize first. h is the text
// height and w the width of "0" in pixels; 13 and 7 stand in until the first layout.
struct BarWindow {
  HWND window = nullptr;
  HWND channelButton[kBarPanes] = {};
  HWND phaseButton = nullptr;
  BarLayout layout = {};
  RECT client = {};
  int h = 13, w = 7;
  int scalePane = 0;  // the pane of the open scale dialog
};
// One instance, created on first use and never deleted, so it outlives the window and can describe
// one bar window at a time.
BarWindow& W() {
  static BarWindow* w = new BarWindow();
  return *w;
}

bool Minimised() { return Shell.mainWindow && IsIconic(Shell.mainWindow); }
int Family() { return ChannelModel().Family; }
int PerBlock() { return Recording().lChn; }
bool FileMode() { return YtHost() && YtHost()->FileMode(); }

// The open recording's records, one harmonic order (block) at a time, with
// the channel slots of the phase selection.
class ProgramBarSource : public BarRecordSource {
 public:
  void SelectBlock(int block) override { Recording().blockSelector = block; }
  int ReadRecord(int32_t n) override {
    // The phase is handed over through the shared recording state just before each read, so a
    // phase changed since the last read takes effect.
    Recording().valueGroupSelector = BarState().Phase;
    return YtHost()->Records()->ReadRecord(n);
  }
  double RecordTime() override { return YtHost()->Records()->RecordTime(); }
  void RecordValue(int channel, int sub, SampleValue* out) override {
    YtHost()->Records()->RecordValue(channel, sub, out);
  }
  int DisplayWidth(int channel) override {
    // Input channels have digits of their own; other channel numbers, negative ones included, use
    // the common setting.
    return channel >= 0 && channel < kInputChannels ? ChannelModel().DisplayDigits[channel] : ChannelModel().Digits;
  }
};

// A channel's label without the order: the record access's block selection
// -1 leaves it out.
std::string PaneLabel(int channel, int withNumber) {
  if (channel < 0 || channel >= kInputChannels) return "";
  // The block selector is shared state in which SelectBarOrder keeps the selected order, so it is
  // saved here and put back after the label is made.
  const int32_t block = Recording().blockSelector;
  Recording().blockSelector = -1;
  std::string label = InputChannelLabel(channel, withNumber);
  Recording().blockSelector = block;
  return label;
}

// A channel button's text: the channel's name, or its numbered label when the
// channel has no name (a button of only "»»" would not say which channel).
std::string ButtonText(int channel) {
  std::string name = PaneLabel(channel, 0);
  if (name.empty()) name = PaneLabel(channel, 1);
  return BarChannelButtonText(name.c_str());
}

int TextWidth(HDC dc, const char* text) {
  SIZE s = {};
  GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &s);
  return s.cx;
}
void Text(HDC dc, int x, int y, const char* text) { TextOutA(dc, x, y, text, static_cast<int>(strlen(text))); }

COLORREF ChannelColour(int channel) {
  // The mask keeps the table index within 0 to 15; a stored 17 gives entry 1.
  const ColorRgb& c = ColorTable[ChannelColors()[channel] & 15];
  return RGB(c.r, c.g, c.b);
}

int32_t CurrentRecord() { return ViewCursorRecord(); }
int32_t RecordCount() { return YtHost() ? YtHost()->RecordCount() : 0; }

// ---------------------------------------------------------------------------
// Channels, layout, buttons

void ChooseChannels() {
  // Settles the phase and the channels of the panes in the shared display state. OnSize calls this
  // before LayoutWindow, which takes its pane and order counts from that state.
  BarDisplayState& s = BarState();
  const uint32_t mask = YtHost() ? YtHost()->ChannelMask() : 0;
  int rows[4] = {-1, -1, -1, -1};
  if (ChannelModel().Channels)
    for (int c = 0; c < 4; ++c) {
      const FunctionEntry* f = FunctionRow(ChannelModel().Channels->Published(c).Slots[1].Range);
      // Channels without a function row are passed on as -1, and so are all four when there is no
      // channel model.
      rows[c] = f ? f->Quantity : -1;
    }
  const int family = Family();
  // The phase is corrected and stored first, because the channel choice below takes it as input.
  s.Phase = BarPhaseFor(family, s.Phase, PerBlock(), Recording().bNum);
  const BarChannelChoice choice = ChooseBarChannels(family, s.Phase, mask, rows, CurrentLimitSet().Quantity);
  ApplyBarChannels(&s, choice, family, Recording().bNum, mask);
}

void LayoutWindow(HWND w) {
  BarWindow& b = W();
  GetClientRect(w, &b.client);
  HDC dc = GetDCFont(w);
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  b.h = tm.tmHeight;
  b.w = TextWidth(dc, "0");
  // The readout columns are as wide as these sample texts in the window's font. A readout format
  // that grows longer than its sample needs a longer sample here.
  b.layout = LayoutBar(b.client.left, b.client.top, b.client.right, b.client.bottom, b.h, b.w, BarState().PaneCount,
                       BarState().OrderCount, TextWidth(dc, "01: 0.000 mA"), TextWidth(dc, "01: 0.000 mA ( 0.000 A)"),
                       TextWidth(dc, " 100.00% ( 100.0%)"));
  ReleaseDCFont(w, dc);
}

void UpdateScrollBar(HWND w) {
  SCROLLINFO si = {};
  si.cbSize = sizeof si;
  // SIF_DISABLENOSCROLL keeps the scroll bar visible but disabled when there is nothing to scroll,
  // so the client area does not change its height with the record count.
  si.fMask = SIF_RANGE | SIF_POS | SIF_DISABLENOSCROLL;
  const int32_t count = RecordCount();
  // A negative count stands for its magnitude: 10 and -10 both give positions 0 to 9. A count of 0
  // gives -1, which the next line raises to 0.
  si.nMax = count < 0 ? -count - 1 : count - 1;
  if (si.nMax < 0) si.nMax = 0;
  si.nPos = CurrentRecord();
  SetScrollInfo(w, SB_HORZ, &si, TRUE);
}

// Looks the button up by its id first, so the repeated calls from OnSize relabel and move an
// existing button instead of creating a second one. Gives null when the creation fails.
HWND MakeButton(HWND w, int id, const char* text, int x, int y, int width, int height) {
  HWND button = GetDlgItem(w, id);
  if (!button)
    button = CreateWindowA("BUTTON", text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, x, y, width, height, w,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Shell.instance, nullptr);
  else {
    SetWindowTextA(button, text);
    MoveWindow(button, x, y, width, height, TRUE);
  }
  if (button) SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(Ui.UiFont), FALSE);
  return button;
}

std::string PhaseText() {
  char last[64];
  LoadStringX(kTextLastPhase, last, sizeof last);
  return BarPhaseButtonText(BarState().Phase, last);
}

void PlaceButtons(HWND w) {
  BarWindow& b = W();
  const BarDisplayState& s = BarState();
  const int family = Family(), perBlock = PerBlock(), h = b.h;
  const RECT& c = b.client;
  // The two kinds of button exclude each other: family R with more than 2 per block gets a channel
  // button for each pane, and other cases with several blocks and more than 4 per block get one
  // phase button.
  if (family == kFamilyR && perBlock > 2) {
    HDC dc = GetDCFont(w);
    int widest = 0;
    // Measures the text of each selectable channel and gives the buttons the widest one, so
    // NextBarChannel can change a text without resizing its button.
    for (int k = 0; k < perBlock && k < kInputChannels; ++k) {
      const int width = TextWidth(dc, ButtonText(k).c_str());
      if (width > widest) widest = width;
    }
    ReleaseDCFont(w, dc);
    // (p + 1) * PaneHeight is the lower edge of pane p, and the button ends 2 pixels above it.
    // With h = 13 it is 19 pixels high and starts 21 above the edge.
    for (int p = 0; p < kBarPanes; ++p)
      b.channelButton[p] =
          MakeButton(w, kBarChannelButton + p, ButtonText(s.Pane[p].Channel).c_str(),
                     c.right - widest - 2 * h, (p + 1) * b.layout.PaneHeight - 3 * h / 2 - 2, 2 * h + widest,
                     3 * h / 2);
  } else if (Recording().bNum > 1 && perBlock > 4) {
    b.phaseButton = MakeButton(w, kBarPhaseButton, PhaseText().c_str(), c.right - 4 * h, c.bottom - 2 * h, 4 * h,
                               2 * h);
    SetControlHint(w, kBarPhaseButton, kHintPhase);
  }
}

// Builds the data of the current record, then repaints. The build runs even while the window is
// minimised or repainting is held; just the drawing is skipped, so a later paint finds current
// data.
void Rebuild(HWND w) {
  ChannelModelState& m = ChannelModel();
  if (m.Channels)
    for (int c = 0; c < kChannelCount; ++c) m.Channels->Published(c).ChangeWord = 0;
  ProgramBarSource source;
  const int family = Family();
  if (BuildBarData(&BarState(), &source, CurrentRecord(), family, W().layout) < 0) PostCloseData();
  if (Minimised() || ViewRepaintHeld()) return;
  InvalidateRect(w, nullptr, TRUE);
  // Sends WM_PAINT at once instead of waiting for an empty message queue, so each step is drawn
  // while a key is held down.
  UpdateWindow(w);
}

// The order of the calls matters: the channel choice comes before the layout that uses its counts,
// the buttons are placed from the layout, and the data build takes the layout as input.
void OnSize(HWND w) {
  if (Minimised()) return;
  ChooseChannels();
  LayoutWindow(w);
  UpdateScrollBar(w);
  SetMenuState(-1);
  PlaceButtons(w);
  Rebuild(w);
}

// ---------------------------------------------------------------------------
// Navigation

void InvalidateBand(HWND w, int32_t y, BOOL erase) {
  // The bottom of the rectangle is exclusive, so the band covers h + 1 pixel rows starting at y.
  RECT r = {W().client.left, y, W().client.right, y + W().h + 1};
  InvalidateRect(w, &r, erase);
}

// Needs no data build, because the display state holds the values of all orders; redrawing the
// readout and marker rows of the panes is enough. An order out of range changes nothing.
void SelectBarOrder(HWND w, int order) {
  BarDisplayState& s = BarState();
  if (order < 0 || order >= s.OrderCount) return;
  s.SelectedOrder = order;
  Recording().blockSelector = order;
  const BarLayout& l = W().layout;
  for (int p = 0; p < s.PaneCount; ++p) {
    InvalidateBand(w, p * l.PaneHeight + l.ReadoutY, FALSE);
    InvalidateBand(w, p * l.PaneHeight + l.AxisRowY, TRUE);
  }
}

void StepRecord(HWND w, int step, int32_t thumb) {
  if (!FileMode() || Minimised()) return;
  const int32_t current = CurrentRecord();
  const int32_t next = BarStepRecord(step, current, RecordCount(), thumb);
  // When the step leads nowhere, as Home does on the first record, nothing is read or redrawn.
  if (next == current) return;
  // The shared position must be set before kNewData is sent: the message is handled before
  // SendMessageA returns, and Rebuild asks for the current record then.
  ViewPosition() = 0;
  RowCursor().RecordOffset = next;
  SetScrollPos(w, SB_HORZ, next, TRUE);
  SendMessageA(w, WM_COMMAND, cmd::kNewData, 0);
}

void NextBarPhase(HWND w) {
  BarDisplayState& s = BarState();
  // A clicked push button takes the keyboard focus, so it is handed to the main window for the
  // keys that follow.
  if (Shell.mainWindow) SetFocus(Shell.mainWindow);
  const int family = Family(), perBlock = PerBlock();
  // The leading :: picks the rule function of the global namespace; unqualified, the lookup would
  // stop at this function of the same name.
  s.Phase = ::NextBarPhase(family, s.Phase, perBlock);
  // For family K these two phases refresh the views as a whole instead of just loading new data;
  // with perBlock = 12 they are 0 and 3. The new phase is stored already, so the refresh works
  // with it.
  if (family == kFamilyK && (s.Phase == 0 || s.Phase == perBlock / 4)) {
    RefreshViewWindows(-1);
    return;
  }
  if (W().phaseButton) SetWindowTextA(W().phaseButton, PhaseText().c_str());
  SendMessageA(w, WM_COMMAND, cmd::kNewData, 0);
}

void NextBarChannel(HWND w, int pane) {
  BarDisplayState& s = BarState();
  // 1 - pane is the other pane, which relies on there being exactly two. Its channel goes into the
  // choice as well.
  s.Pane[pane].Channel = ::NextBarChannel(s.Pane[pane].Channel, s.Pane[1 - pane].Channel, PerBlock());
  if (W().channelButton[pane])
    SetWindowTextA(W().channelButton[pane], ButtonText(s.Pane[pane].Channel).c_str());
  SendMessageA(w, WM_COMMAND, cmd::kNewData, 0);
}

void OpenBarScaleDlg(HWND w, int pane);

void OnKey(HWND w, WPARAM key) {
  switch (key) {
    case VK_PRIOR: StepRecord(w, kBarPageBack, 0); break;
    case VK_NEXT: StepRecord(w, kBarPageOn, 0); break;
    case VK_HOME: StepRecord(w, kBarFirst, 0); break;
    case VK_END: StepRecord(w, kBarLast, 0); break;
    case VK_UP: StepRecord(w, kBarLineBack, 0); break;
    case VK_DOWN: StepRecord(w, kBarLineOn, 0); break;
    // The neighbouring order is passed unchecked, since SelectBarOrder refuses -1 and OrderCount.
    // The selection therefore stops at both ends and does not wrap.
    case VK_LEFT: SelectBarOrder(w, BarState().SelectedOrder - 1); break;
    case VK_RIGHT: SelectBarOrder(w, BarState().SelectedOrder + 1); break;
    case VK_TAB:
      if (W().phaseButton) NextBarPhase(w);
      break;
    default: break;
  }
}

void OnPointer(HWND w, int x) {
  const int order = BarOrderAt(W().layout, x);
  // Comparing with the selected order avoids a repaint for every mouse move while the pointer is
  // dragged within one bar.
  if (order >= 0 && order != BarState().SelectedOrder) SelectBarOrder(w, order);
}

int BarHint(HWND window, LPARAM point, char*, int) {
  // The stored layout describes the current bar window, so a question about another window gets 0,
  // no hint.
  if (!window || window != W().window) return 0;
  return BarHintId(W().layout, BarState().PaneCount, static_cast<short>(LOWORD(point)),
                   static_cast<short>(HIWORD(point)));
}

// Gives -1 for codes without a step, such as SB_ENDSCROLL, and the window procedure then does
// nothing. `*thumb` is written for the two thumb codes only.
int ScrollStep(HWND w, WORD code, int32_t* thumb) {
  switch (code) {
    case SB_LINELEFT: return kBarLineBack;
    case SB_LINERIGHT: return kBarLineOn;
    case SB_PAGELEFT: return kBarPageBack;
    case SB_PAGERIGHT: return kBarPageOn;
    case SB_LEFT: return kBarFirst;
    case SB_RIGHT: return kBarLast;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      // The 32-bit track position: the message's own holds 16 bits.
      SCROLLINFO si = {};
      si.cbSize = sizeof si;
      si.fMask = SIF_TRACKPOS;
      GetScrollInfo(w, SB_HORZ, &si);
      *thumb = si.nTrackPos;
      return kBarThumb;
    }
    default: return -1;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Painting

namespace {

// Owns the pens and the brush of one PaintPane call. GDI does not delete an object that is still
// selected into a device context, so stock objects have to be selected again before this goes out
// of scope.
struct BarTools {
  HPEN red = nullptr, grey = nullptr, outline = nullptr;
  HBRUSH fill = nullptr;
  ~BarTools() {
    for (HGDIOBJ o : {static_cast<HGDIOBJ>(red), static_cast<HGDIOBJ>(grey), static_cast<HGDIOBJ>(outline),
                      static_cast<HGDIOBJ>(fill)})
      if (o) DeleteObject(o);
  }
};

// LineTo leaves the current position at (x1, y1), and the limit line in PaintPane continues from
// there.
void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

// Rounds to the nearest pixel with halves away from zero: 25 at a factor of 0.5 gives 13.
int Scaled(int32_t v, double factor) { return static_cast<int>(std::lround(v * factor)); }

// A clipped bar shows its excess beyond full scale hollow.
void MarkBarOverRange(HDC dc, const RECT& bar, int height, int fullHeight, bool upward) {
  // Bars up to 3 pixels wide, or no more than one pixel too high, stay solid. For a baseline at
  // 200, a height of 120 and a full height of 100, the bar starts at row 80 and rows 81 to 100
  // turn white, which leaves its outline standing.
  if (height <= fullHeight + 1 || bar.right - bar.left <= 3) return;
  RECT inside = {bar.left + 1, 0, bar.right - 1, 0};
  if (upward) {
    inside.top = bar.top + 1;
    inside.bottom = bar.bottom - fullHeight;
  } else {
    inside.top = bar.top + fullHeight + 1;
    inside.bottom = bar.bottom - 1;
  }
  if (inside.bottom > inside.top) FillRect(dc, &inside, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

// Draws `text` left-aligned, red when asked; the colour returns to black.
void Field(HDC dc, int x, int y, const std::string& text, bool red, int colour) {
  // Without colour the request for red is ignored and the text stays black.
  SetTextColor(dc, red && colour ? RGB(255, 0, 0) : RGB(0, 0, 0));
  Text(dc, x, y, text.c_str());
  SetTextColor(dc, RGB(0, 0, 0));
}

// Draws one pane from the state of the last build. It expects the black pen and the white brush to
// be selected, as PaintBarDisplay does, and leaves them selected for the next pane.
void PaintPane(HDC dc, int p, int colour, const HarmonicLimitSet& set) {
  const BarWindow& b = W();
  const BarLayout& l = b.layout;
  const BarDisplayState& s = BarState();
  const BarPane& pane = s.Pane[p];
  const int family = Family(), top = p * l.PaneHeight, bw = l.BarWidth, xb = l.BarsX;
  // A signed pane has bars on both sides of the zero line, so that line is moved up by
  // SignedShift. Axis, ticks and bars all use the same factor, which keeps them aligned.
  const double factor = pane.Signed ? l.SignedFactor : 1.0;
  const int y0 = top + l.BaseY - (pane.Signed ? l.SignedShift : 0);
  const int full = Scaled(l.MaxHeight, factor);
  // Applies to the second pane only: it leaves out the bar of order 1 and the red marks below bars
  // over their limit, and changes the readout.
  const bool special = s.Special && p == 1;

  Line(dc, b.client.left, top + l.PaneHeight - 1, b.client.right, top + l.PaneHeight - 1);
  Line(dc, xb, y0, xb, y0 - full);
  if (pane.Signed) Line(dc, xb, y0, xb, y0 + full);
  Line(dc, xb, y0, xb + l.BarsWidth, y0);
  for (int n = 0; n < s.OrderCount; ++n)
    Line(dc, l.BarX[n] + bw / 2, top + l.OrderMarkY, l.BarX[n] + bw / 2, top + l.OrderMarkY + l.TickLength);

  if (pane.Channel >= 0) {
    // A label wider than its column ("Channel1: Current") breaks at its
    // blanks into right-aligned lines, so that it is neither cut at the
    // window's left edge nor drawn outside a printed picture's frame; the
    // scale text follows on the next line.
    RECT label = {l.LabelX, top + l.LabelTop, l.LabelX + l.LabelWidth, top + l.LabelTop + b.h};
    for (const std::string& line : WrapTextOnDc(dc, PaneLabel(pane.Channel, 1).c_str(), l.LabelWidth)) {
      DrawTextA(dc, line.c_str(), -1, &label, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
      OffsetRect(&label, 0, b.h);
    }
    if (pane.ScaleText[0])
      DrawTextA(dc, pane.ScaleText, -1, &label, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
  }

  // Tick lengths follow the bar width: bars of 4 pixels give 2 and 3, and from 6 pixels on the
  // lengths are 3 and 5.
  const int minorLength = bw / 2 < 3 ? bw / 2 : 3, majorLength = bw <= 5 ? bw - 1 : 5;
  auto ticks = [&](const int32_t* offsets, int count, int length) {
    for (int i = 0; i < count; ++i) {
      const int t = Scaled(offsets[i], factor);
      Line(dc, xb, y0 - t, xb + length, y0 - t);
      if (pane.Signed) Line(dc, xb, y0 + t, xb + length, y0 + t);
    }
  };
  ticks(pane.Ticks.Minor, pane.Ticks.MinorCount, minorLength);
  ticks(pane.Ticks.Major, pane.Ticks.MajorCount, majorLength);

  BarTools tools;
  const bool tinted = colour && pane.Channel >= 0;
  // Bars under 3 pixels get no fill. Under 5 the outline takes the channel's colour, since a black
  // one would cover most of the bar: at 4 pixels only 2 inner columns remain.
  if (bw >= 3) tools.fill = CreateSolidBrush(tinted ? ChannelColour(pane.Channel) : RGB(128, 128, 128));
  if (bw < 5 && tinted) tools.outline = CreatePen(PS_SOLID, 1, ChannelColour(pane.Channel));
  tools.red = CreatePen(PS_SOLID, 1, colour ? RGB(255, 0, 0) : RGB(0, 0, 0));
  tools.grey = CreatePen(PS_SOLID, 1, colour ? RGB(128, 128, 128) : RGB(0, 0, 0));
  HGDIOBJ black = GetStockObject(BLACK_PEN);
  const bool limits = family == kFamilyK && pane.LimitFlag && pane.PerMille >= 1;
  bool previous = false;
  int previousX = 0, previousY = 0;
  const float divisor = s.Divisor[p];
  // The channel test is part of the loop condition, so a pane without a channel draws neither bars
  // nor limits.
  for (int n = 0; n < s.OrderCount && pane.Channel >= 0; ++n) {
    const int x = l.BarX[n];
    int barTop = 0;
    if (!(special && n == 1)) {
      if (pane.Valid[n] && pane.Value[n] != 0) {
        int height = Scaled(pane.Height[n], factor);
        // A value that is not zero gets at least one pixel, so that it differs from a true zero,
        // which draws no bar.
        if (height < 1) height = 1;
        const bool up = pane.Value[n] >= 0;
        // GDI leaves out the right column and the bottom row, hence the added 1. With y0 = 200 and
        // a height of 30, an upward bar covers rows 170 to 200 and a downward one 200 to 230, both
        // including the zero line.
        RECT bar = {x, up ? y0 - height : y0, x + bw, up ? y0 + 1 : y0 + height + 1};
        SelectObject(dc, tools.outline ? static_cast<HGDIOBJ>(tools.outline) : black);
        SelectObject(dc, tools.fill ? static_cast<HGDIOBJ>(tools.fill) : GetStockObject(NULL_BRUSH));
        Rectangle(dc, bar.left, bar.top, bar.right, bar.bottom);
        SelectObject(dc, black);
        MarkBarOverRange(dc, bar, height, full, up);
        // Stays 0 unless an upward bar was drawn; LimitLineY gets it together with the position of
        // the base line.
        if (up) barTop = y0 - height;
      } else if (!pane.Valid[n]) {
        // An invalid value is shown as a cross of the bar's width just above the zero line, which
        // tells it from a zero.
        Line(dc, x, y0 - 1, x + bw, y0 - 1 - bw);
        Line(dc, x + bw, y0 - 1, x, y0 - 1 - bw);
      }
    }
    // An order without a limit ends the run, so the next limit starts a new line instead of being
    // joined across the gap. The bound on n is tested before Limits is indexed.
    if (!limits || n == 1 || n >= kLimitOrders || !(set.Limits[n] > 0)) {
      previous = false;
      continue;
    }
    const int y = LimitLineY(set, n, pane, divisor, l, barTop, top + l.BaseY);
    SelectObject(dc, tools.grey ? static_cast<HGDIOBJ>(tools.grey) : black);
    // The limit line is flat over each bar, half a bar width beyond both sides, and slanted in
    // between. With x = 100 and bw = 10 the flat part runs from 95 to 115.
    if (previous)
      Line(dc, previousX, previousY, x - bw / 2, y);
    else
      MoveToEx(dc, x - bw / 2, y, nullptr);
    LineTo(dc, x + bw + bw / 2, y);
    previous = true;
    previousX = x + bw + bw / 2;
    previousY = y;
    // An order over its limit gets a short red line right below its order mark.
    if (!special && pane.Valid[n] && OverBarLimit(set, n, pane, divisor)) {
      SelectObject(dc, tools.red ? static_cast<HGDIOBJ>(tools.red) : black);
      const int ty = top + l.OrderMarkY + l.TickLength;
      Line(dc, x, ty, x + bw, ty);
    }
    SelectObject(dc, black);
  }
  SelectObject(dc, GetStockObject(WHITE_BRUSH));

  const int y = top + l.ReadoutY;
  // Made even for a pane without a channel, because the red flags also decide the colour of the
  // selection marker below.
  const BarReadout r = BarReadoutTexts(pane, p, s.SelectedOrder, family, special, set, divisor);
  if (pane.Channel >= 0) {
    Field(dc, l.FundamentalX, y, r.Fundamental, false, colour);
    Field(dc, l.SelectedX, y, r.Selected, r.SelectedRed, colour);
    Field(dc, l.PercentX, y, r.Percent, r.PercentRed, colour);
  }

  const int sel = s.SelectedOrder;
  // The check protects the index into BarX when the selected order lies outside the orders now
  // shown.
  if (sel >= 0 && sel < s.OrderCount) {
    const int tipX = l.BarX[sel] + bw / 2, tipY = top + l.AxisRowY;
    // The tip is the upper corner and points at the middle of the selected bar; the marker is one
    // text row high.
    POINT tri[3] = {{tipX, tipY}, {tipX - b.w / 2, tipY + b.h}, {tipX + b.w / 2, tipY + b.h}};
    const bool red = colour && (r.SelectedRed || r.PercentRed);
    HGDIOBJ pen = red ? static_cast<HGDIOBJ>(tools.red) : black;
    HBRUSH brush = red ? CreateSolidBrush(RGB(255, 0, 0)) : nullptr;
    SelectObject(dc, pen ? pen : black);
    SelectObject(dc, brush ? static_cast<HGDIOBJ>(brush) : GetStockObject(BLACK_BRUSH));
    Polygon(dc, tri, 3);
    SelectObject(dc, black);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    // The white stock brush is selected just before, as GDI would not delete a brush still in use.
    // Stock brushes must not reach this call, hence the null for black.
    if (brush) DeleteObject(brush);
  }
}

}  // namespace

// Serves the window and the printer alike: it draws the stored state with the stored layout and
// reads no record. The caller supplies the font, which should be the one the layout was measured
// with.
void PaintBarDisplay(HDC dc, int colour) {
  if (Shell.palette) {
    SelectPalette(dc, Shell.palette, FALSE);
    RealizePalette(dc);
  }
  const BarWindow& b = W();
  const BarLayout& l = b.layout;
  const HarmonicLimitSet set = CurrentLimitSet();
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
  HGDIOBJ brush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  for (int p = 0; p < BarState().PaneCount; ++p) PaintPane(dc, p, colour, set);
  const double time = BarState().RecordTime;
  // A negative record time leaves the time text out.
  if (time >= 0) {
    char second[64];
    Text(dc, l.TimeX, l.BottomLine, FormatTime(time, second, 0));
  }
  char line[64];
  const int32_t count = RecordCount();
  // Records are counted from 0 inside and from 1 in the text, so record 0 of 10 reads "Record 1 of
  // 10". A negative count is shown by its magnitude, as in UpdateScrollBar.
  snprintf(line, sizeof line, "Record %d of %d", static_cast<int>(CurrentRecord() + 1),
           static_cast<int>(count < 0 ? -count : count));
  Text(dc, l.RecordX, l.BottomLine, line);
  SelectObject(dc, brush);
  SelectObject(dc, pen);
}

void PrintBarView(HDC dc, int x, int y, int colour) {
  HWND window = W().window;
  if (!window) return;
  RECT c;
  GetClientRect(window, &c);
  const int saved = SaveDC(dc);
  SetMapMode(dc, MM_ANISOTROPIC);
  // Window and viewport extents are equal, so a unit stays one device pixel and the origin merely
  // shifts the picture to (x, y). The layout made for the window can thus be used unchanged.
  SetWindowExtEx(dc, c.right, c.bottom, nullptr);
  SetViewportExtEx(dc, c.right, c.bottom, nullptr);
  SetViewportOrgEx(dc, x, y, nullptr);
  HGDIOBJ font = SelectObject(dc, Ui.UiFont ? Ui.UiFont : GetStockObject(DEFAULT_GUI_FONT));
  PaintBarDisplay(dc, colour);
  SelectObject(dc, font);
  HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
  HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  // The frame lies just outside the client area, at -1 and at c.right and c.bottom, so it covers
  // nothing of the picture.
  Rectangle(dc, -1, -1, c.right + 1, c.bottom + 1);
  SelectObject(dc, brush);
  SelectObject(dc, pen);
  RestoreDC(dc, saved);
}

int GetBarChannels(ViewChannelSlot* out) {
  return GetBarChannels(BarState(), Settings().View.CalcDisplayMode, CalcChannelCount(), out);
}

// ---------------------------------------------------------------------------
// Scale dialog

namespace {

void EnableScaleFields(HWND d, bool on) {
  EnableWindow(GetDlgItem(d, kScaleEdit), on);
  EnableWindow(GetDlgItem(d, kScaleUnits), on);
}

// Family R offers "100%" while the fundamental has a text and is above 0.
bool OffersHundredPercent(const BarPane& pane) { return pane.Text[1][0] && pane.Value[1] > 0; }

}  // namespace

// Edits the pane named by W().scalePane, which OpenBarScaleDlg sets before showing the dialog. A
// Scale of 0 means automatic. The pane is written on OK alone, and the rebuild is left to
// OpenBarScaleDlg.
extern "C" INT_PTR CALLBACK SetBarScaleProc(HWND d, UINT msg, WPARAM wp, LPARAM) {
  BarDisplayState& s = BarState();
  const int p = W().scalePane;
  BarPane& pane = s.Pane[p];
  const int family = Family();
  switch (msg) {
    case WM_INITDIALOG: {
      DlgInitTexts(d, kScaleDialog);
      SetDlgItemTextA(d, kScaleChannel, PaneLabel(pane.Channel, 1).c_str());
      HWND list = GetDlgItem(d, kScaleUnits);
      if (family == kFamilyR) {
        // ReadBarScale gets the position in the list, so the percent entry has to be added before
        // the unit: percent is 0 and the unit is 1.
        if (OffersHundredPercent(pane)) SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("100%"));
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(BarPaneUnit(s, p, family)));
      } else {
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("%"));
        // Looks at the unit behind the blank in the text of order 1: "2.5 A" lets the unit be
        // offered, while a text ending in " %" leaves percent as the only choice.
        const char* unit = strchr(pane.Text[1], ' ');
        if (!(unit && unit[1] == '%'))
          SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p == 0 ? "A" : "V"));
      }
      const BarScaleEdit edit = BarScaleEditOf(pane.Scale);
      SetDlgItemTextA(d, kScaleEdit, edit.Text.c_str());
      SendMessageA(list, CB_SETCURSEL, edit.Item, 0);
      CheckRadioButton(d, kScaleAuto, kScaleFixed, pane.Scale == 0 ? kScaleAuto : kScaleFixed);
      EnableScaleFields(d, pane.Scale != 0);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kScaleAuto:
        case kScaleFixed: EnableScaleFields(d, LOWORD(wp) == kScaleFixed); return TRUE;
        case IDOK: {
          if (IsDlgButtonChecked(d, kScaleAuto) == BST_CHECKED) {
            pane.Scale = 0;
            EndDialog(d, IDOK);
            return TRUE;
          }
          char text[20];
          GetDlgItemTextA(d, kScaleEdit, text, sizeof text);
          const int item = static_cast<int>(SendDlgItemMessageA(d, kScaleUnits, CB_GETCURSEL, 0, 0));
          // Without "100%" the unit is the only entry and moves to position 0, which otherwise
          // means percent. `plain` tells ReadBarScale about the difference.
          const bool plain = family == kFamilyR && !OffersHundredPercent(pane);
          float setting;
          // A text that cannot be read keeps the dialog open and the old scale in place.
          if (!ReadBarScale(text, plain ? 0 : item, plain, &setting)) return TRUE;
          pane.Scale = setting;
          EndDialog(d, IDOK);
          return TRUE;
        }
        case IDCANCEL: EndDialog(d, IDCANCEL); return TRUE;
        default: break;
      }
      break;
    default: break;
  }
  return FALSE;
}

namespace {

void OpenBarScaleDlg(HWND w, int pane) {
  // Callers pass the result of a hit test unchecked, so a click outside the panes, or on a pane
  // without a channel, ends here.
  if (pane < 0 || pane >= BarState().PaneCount || BarState().Pane[pane].Channel < 0) return;
  W().scalePane = pane;
  ShowDialog(kScaleDialog, Shell.mainWindow, SetBarScaleProc);
  SendMessageA(w, WM_COMMAND, cmd::kNewData, 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Window procedure

extern "C" LRESULT CALLBACK BarWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      // The state outlives the window, so the button handles of an earlier window are cleared
      // before new buttons are made.
      W().window = w;
      W().phaseButton = nullptr;
      W().channelButton[0] = W().channelButton[1] = nullptr;
      BindProgramRecorderHost();
      SetViewHintProvider(kHintBar, BarHint);
      return 0;
    case WM_DESTROY:
      // The comparison keeps the end of an older window from clearing the handles of a newer one.
      if (W().window == w) {
        W().window = nullptr;
        W().phaseButton = nullptr;
        W().channelButton[0] = W().channelButton[1] = nullptr;
      }
      break;
    case WM_SIZE: OnSize(w); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaintFont(w, &ps);
      // Beginning and ending the paint stay outside this test: the update region must be validated
      // even when nothing is drawn, or Windows would keep sending WM_PAINT.
      if (!Minimised() && !ViewRepaintHeld()) PaintBarDisplay(dc, IsColorDC(dc));
      EndPaintFont(w, &ps);
      return 0;
    }
    case WM_HSCROLL: {
      int32_t thumb = 0;
      const int step = ScrollStep(w, LOWORD(wp), &thumb);
      if (step >= 0) StepRecord(w, step, thumb);
      return 0;
    }
    case WM_KEYDOWN: OnKey(w, wp); return 0;
    // Asks for all keys, so that Tab and the arrows reach OnKey even where a dialog message loop
    // would use them to move the focus.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_LBUTTONDOWN:
      SetFocus(w);
      // Mouse coordinates are signed 16-bit values: the cast turns 0xFFFF into -1, a point just
      // left of the window, instead of 65535.
      OnPointer(w, static_cast<short>(LOWORD(lp)));
      return 0;
    case WM_MOUSEMOVE:
      if (wp & MK_LBUTTON) OnPointer(w, static_cast<short>(LOWORD(lp)));
      return 0;
    case WM_LBUTTONUP:
      OpenBarScaleDlg(w, BarScalePaneAt(W().layout, BarState().PaneCount, static_cast<short>(LOWORD(lp)),
                                        static_cast<short>(HIWORD(lp))));
      return 0;
    case WM_RBUTTONUP: {
      POINT p = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
      // The menu is given a point in the main window's coordinates, not in those of this window.
      MapWindowPoints(w, Shell.mainWindow, &p, 1);
      ShowRightMenu(MAKELPARAM(p.x, p.y));
      return 0;
    }
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case cmd::kNewData:
        case cmd::kRebuildView: Rebuild(w); return 0;
        case kBarPhaseButton: NextBarPhase(w); return 0;
        case kBarChannelButton:
        // The two channel buttons have consecutive ids, so the difference to the first one is the
        // pane index.
        case kBarChannelButton + 1: NextBarChannel(w, LOWORD(wp) - kBarChannelButton); return 0;
        default: break;
      }
      break;
    default: break;
  }
  return DefWindowProcA(w, msg, wp, lp);
}
