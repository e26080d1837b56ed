// The Y-t recorder's readout panel (class "MultYtRecAdWCl", view slot 11):
// per trace the statistics between the cursors and the values at the
// cursors, with the statistics check box in its head row. The rules and
// texts come from views/yt/yt_panel.h; this file measures, paints and forwards
// input. It also carries the print hook of the whole Y-t view.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/model/channel_model.h"
#include "core/model/colors_table.h"
#include "core/model/language_store.h"
#include "core/model/time_base.h"
#include "core/shell/menu_commands.h"
#include "views/common/view_state.h"
#include "views/common/view_windows.h"
#include "views/common/view_data_host.h"
#include "views/yt/yt_panel.h"
#include "views/yt/yt_plot.h"
#include "views/yt/yt_recorder.h"
#include "core/shell/win/menus_win.h"
#include "views/yt/win/yt_scale_dialogs_win.h"
#include "core/shell/win/status_bar_win.h"
#include "core/shell/win/ui_win.h"
#include "views/common/win/view_procs.h"
#include "views/common/win/view_windows_win.h"
#include "views/yt/win/yt_labels_win.h"
#include "views/yt/win/yt_panel_win.h"
#include "views/yt/win/yt_recorder_win.h"

namespace {

// Turns the recorder's stored results into a table and the user's input on that table into
// actions. MeasurePanel derives the columns from text widths; painting, row counting and click
// testing then read the same columns, so they agree on where a cell is. Commands end in Refresh,
// which in file mode updates the statistics between the cursors before it repaints. Keys and
// clicks open the scale dialog or move the recorder's cursors to an extreme, and the remaining
// keys go to the recorder window. The shared g_panel holds the client rectangle, which must be
// current before PaintPanel runs; printing replaces it for a moment.
enum : int { kStatsBoxId = 6101, kHeadTextSize = 16 };

// The client rectangle is a cached copy, set at creation and on WM_SIZE. It decides how many rows
// fit and where text is cut off, so a stale copy would show wrong rows.
struct PanelWindow {
  HWND window = nullptr;
  HWND statsBox = nullptr;
  RECT client = {};
};
PanelWindow g_panel;

// Asks the main window, not the panel. Without a main window the answer is false.
bool Minimised() { return Shell.mainWindow && IsIconic(Shell.mainWindow); }

bool FileMode() { return ProgramRecorderHost().FileMode() != 0; }

int Width(HDC dc, const char* text) {
  SIZE s;
  GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &s);
  return s.cx;
}

// The buffer must hold kHeadTextSize bytes: the load is given that size, and the cut writes index
// 9 even when the text is shorter.
void HeadText(int id, char* out) {
  LoadStringX(id, out, kHeadTextSize);
  out[9] = 0;  // head texts are at most 9 characters
}

// Runs from OnCreate before the check box is made, because the box takes its position and size
// from the columns laid out here.
void MeasurePanel(HWND w) {
  HDC dc = GetDCFont(w);
  char text[kHeadTextSize];
  YtPanelMetrics m = {};
  m.sp = Width(dc, " ");
  m.h = Ui.lineHeight;
  const ChannelModelState& model = ChannelModel();
  // Input and calculated channels share the value columns, so the wider of the two templates
  // counts. If both measure zero, a sample number gives the width instead.
  const int a = Width(dc, model.InputWidthTemplate), b = Width(dc, model.CalcWidthTemplate);
  m.v = a > b ? a : b;
  if (m.v <= 0) m.v = Width(dc, "-0.000E-00");
  m.numberMark = Width(dc, "#W ");
  m.mark = Width(dc, "M");
  HeadText(6046, text);
  m.channelHead = Width(dc, text);
  m.boxWidth = Width(dc, "W");
  HeadText(6048, text);
  m.statHead = Width(dc, text);
  HeadText(6051, text);
  // The sample time is 3600 * 24 * 99 + 0.999999 = 8553600.999999 seconds, 99 days and a full
  // fraction, so the room fits a long time text and does not depend on the current one.
  m.timeLine = Width(dc, text) + Width(dc, "\xABT(+)") + Width(dc, FormatTime(3600.0 * 24 * 99 + 0.999999, nullptr, 12)) +
               Width(dc, FormatTime(3600.0 * 24 * 99 + 0.999999, nullptr, 13));
  m.x = Width(dc, "X");
  ReleaseDCFont(w, dc);
  LayoutPanel(m, &YtPanel().Columns);
}

// A vertical rule down to the panel's bottom edge. It is a filled rectangle, so the pen selected
// in the device context plays no part.
void DrawPanelRule(HDC dc, int x, int top, int width) {
  RECT r = {x, top, x + width, g_panel.client.bottom};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

// A text in its cell; the cell is cleared first, as the panel repaints
// without erasing. The text stands whole in its cell inside the window or
// is left out (PanelTextX): a value cut at the window's edge ("-182.") would
// read as another value.
void TextIn(HDC dc, int x, int y, int width, const char* text, UINT align) {
  RECT r = {x, y, x + width, y + Ui.lineHeight + 2};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const int n = static_cast<int>(strlen(text));
  const int textX = PanelTextX(x, width, DcTextWidth(dc, text, n), align == DT_CENTER, g_panel.client.right);
  // A negative position means that the text does not fit. The cell has been cleared by then, so no
  // older value stays in it.
  if (textX >= 0) TextOutA(dc, textX, y, text, n);
}

// The first `count` trace rows that stand whole in the panel.
int ShownRows(int count) {
  return PanelRowsShown(YtPanel().Columns, Ui.lineHeight, g_panel.client.bottom - g_panel.client.top, count);
}

// Both record numbers at -1 mean that no statistics are held; the recorder sets them so when it is
// laid out again.
bool StatsShown() { return YtPanel().StatsFirstRecord >= 0 && YtPanel().StatsLastRecord >= 0; }

// The statistics texts of trace t: file statistics or the live sub-values.
bool StatTexts(int t, char out[3][kPanelTextSize]) {
  const int channel = YtTraces().Slots[t].Channel;
  if (FileMode()) {
    // On false the output texts are left unset, so a caller must not read them.
    if (!StatsShown()) return false;
    for (int k = 0; k < 3; ++k) FormatPanelStat(channel, YtPanel().PanelStats[t][k], out[k], kPanelTextSize);
    return true;
  }
  ChannelModelState& m = ChannelModel();
  // Live sub-values exist for input channels, and only once a record has arrived; a calculated
  // channel gets no statistics texts here.
  if (channel >= kInputChannels || !m.Channels || ProgramRecorderHost().RecordCount() == 0) return false;
  const ChannelRecord& r = m.Channels->Published(channel);
  // Minimum, value, maximum: index k is also the column, and the file statistics use the same
  // order.
  const SampleValue* subs[3] = {&r.IntMin, &r.IntValue, &r.IntMax};
  for (int k = 0; k < 3; ++k) FormatPanelStat(channel, *subs[k], out[k], kPanelTextSize);
  return true;
}

// Draws from stored state and computes no statistics. The rules come after the texts, so that the
// white fill of a cell cannot cover them.
void PaintPanel(HDC dc, int colour) {
  const YtPanelColumns& c = YtPanel().Columns;
  const YtRecorderState& s = YtState();
  if (Shell.palette) {
    SelectPalette(dc, Shell.palette, FALSE);
    RealizePalette(dc);
  }
  SetBkMode(dc, TRANSPARENT);
  char text[kHeadTextSize];
  HeadText(6046, text);
  TextIn(dc, c.ColourX, 1, c.NamesEnd - c.ColourX, text, DT_LEFT);
  for (int k = 0; k < 3; ++k) {
    // Text ids 6048, 6049 and 6050 head the three statistics columns.
    HeadText(6048 + k, text);
    TextIn(dc, c.HeadX + k * c.StatPitch, 1, c.HeadWidth, text, DT_CENTER);
  }
  char line[160];
  HeadText(6051, text);
  char times[120];
  FormatCursorTimeLine(times, sizeof times);
  std::snprintf(line, sizeof line, "%s%s", text, times);
  TextIn(dc, c.TimeLineX, 1, g_panel.client.right - c.TimeLineX, line, DT_LEFT);

  const int32_t first = RowCursor().Index, second = s.SecondCursor;
  // The cursors may stand in either order. With the first at 40 and the second at 12, lo is 12 and
  // hi is 40.
  const int32_t lo = first < second ? first : second, hi = first < second ? second : first;
  const int rows = ShownRows(s.TraceCount < kYtMaxTraces ? s.TraceCount : kYtMaxTraces);
  for (int t = 0; t < rows; ++t) {
    // OnLeftDown reverses this formula. With RowTop 20 and RowHeight 16, row 2 is written at y =
    // 20 + 3 + 32 = 55, and a click at 55 gives (55 - 20) / 16 = 2.
    const int y = c.RowTop + 3 + t * c.RowHeight;
    const int channel = YtTraces().Slots[t].Channel;
    char label[8];
    PanelChannelLabel(channel, label, sizeof label);
    TextOutA(dc, c.NumberX, y, label, static_cast<int>(strlen(label)));
    const char* mark = ChannelScales().Channels[channel].UserScaleOn ? "M" : " ";
    TextOutA(dc, c.MarkX, y, mark, 1);
    char cells[3][kPanelTextSize];
    if (StatTexts(t, cells))
      for (int k = 0; k < 3; ++k) TextIn(dc, c.StatX + k * c.StatPitch, y, c.StatWidth, cells[k], DT_CENTER);
    // The cells are reused for the cursor values; the statistics texts have been drawn by now.
    FormatCursorCells(t, lo, hi, cells);
    TextIn(dc, c.CursorValX, y, c.StatWidth, cells[0], DT_LEFT);
    TextIn(dc, c.Col2X, y, c.Col2Width, cells[1], DT_LEFT);
    TextIn(dc, c.Col3X, y, c.StatWidth, cells[2], DT_LEFT);
    if (colour) {
      const ColorRgb& rgb = ColorTable[ChannelColors()[channel] & 15];
      HBRUSH swatch = CreateSolidBrush(RGB(rgb.r, rgb.g, rgb.b));
      RECT r = {c.ColourX, y, c.ColourX + Width(dc, " "), y + Ui.lineHeight};
      FillRect(dc, &r, swatch);
      DeleteObject(swatch);
    }
  }
  // With one trace shown, the second row is free and takes the level. It appears only if two rows
  // stand whole in the panel.
  if (YtOptions().OneTraceIndex >= 0 && ShownRows(2) == 2) {
    const int y = c.RowTop + 3 + c.RowHeight;
    TextOutA(dc, c.NumberX, y, ">--<", 4);
    TextIn(dc, c.Col2X, y, c.Col2Width, s.LevelText, DT_CENTER);
  }
  DrawPanelRule(dc, c.NamesEnd, 0, 2);
  DrawPanelRule(dc, c.StatsEnd, 0, 2);
  DrawPanelRule(dc, c.StatX + c.StatWidth, c.RowTop, 1);
  DrawPanelRule(dc, c.StatX + c.StatPitch + c.StatWidth, c.RowTop, 1);
  DrawPanelRule(dc, c.Col2Sep, c.RowTop, 1);
  DrawPanelRule(dc, c.Col3Sep, c.RowTop, 2);
  MoveToEx(dc, 0, c.RowTop, nullptr);
  LineTo(dc, g_panel.client.right, c.RowTop);
}

// What the panel shows as plain text, one line per trace row shown with the
// cells separated by tabs: the window's text for screen readers and other
// programs (WM_GETTEXT).
std::string PanelText() {
  const YtRecorderState& s = YtState();
  const int32_t first = RowCursor().Index, second = s.SecondCursor;
  const int32_t lo = first < second ? first : second, hi = first < second ? second : first;
  std::string text;
  const int rows = ShownRows(s.TraceCount < kYtMaxTraces ? s.TraceCount : kYtMaxTraces);
  for (int t = 0; t < rows; ++t) {
    char label[8];
    PanelChannelLabel(YtTraces().Slots[t].Channel, label, sizeof label);
    text += label;
    char cells[3][kPanelTextSize];
    const bool stats = StatTexts(t, cells);
    // Missing statistics still write their three tabs, so a line has seven fields and the cursor
    // values keep their places.
    for (int k = 0; k < 3; ++k) text += std::string("\t") + (stats ? cells[k] : "");
    FormatCursorCells(t, lo, hi, cells);
    for (int k = 0; k < 3; ++k) text += std::string("\t") + cells[k];
    text += "\r\n";
  }
  return text;
}

// Polled during a long statistics run. It takes the waiting keyboard messages out of the queue, so
// keys other than Escape typed meanwhile are dropped.
bool EscapePressed() {
  MSG msg;
  bool escape = false;
  while (PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE))
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) escape = true;
  return escape;
}

// The statistics are brought up to date even while repainting is held; only the drawing waits.
void Refresh(HWND w, bool recompute) {
  if (Minimised()) return;
  if (recompute && FileMode()) {
    const int on = g_panel.statsBox && SendMessageA(g_panel.statsBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
    // After an abort the box loses its check. BM_SETCHECK sends the parent no click notification,
    // so this does not start another run.
    if (UpdateCursorStats(on, EscapePressed) == kStatsAborted && g_panel.statsBox &&
        IsWindowEnabled(g_panel.statsBox))
      PostMessageA(g_panel.statsBox, BM_SETCHECK, BST_UNCHECKED, 0);
  }
  if (ViewRepaintHeld()) return;
  InvalidateRect(w, nullptr, FALSE);
  UpdateWindow(w);
}

// Looks for an extreme of the channel and follows it with both cursors. If the search had to
// rebuild the plot, the recorder is repainted first and the panel then refreshes from the new
// plot.
void Seek(int kind, int channel) {
  HWND recorder = RecorderWindow();
  if (!recorder) return;
  int32_t point = -1;
  const int result = SeekExtreme(kind, channel, &point);
  if (result == kSeekBeep) {
    MessageBeep(MB_ICONHAND);
  } else if (result == kSeekMoved) {
    MoveRecorderCursors(point, point, -1);
  } else if (result == kSeekRebuilt) {
    RepaintRecorderAfterRebuild();
    if (g_panel.window) SendMessageA(g_panel.window, WM_COMMAND, cmd::kNewData, 0);
  }
}

void OnCreate(HWND w) {
  g_panel.window = w;
  SetViewHintProvider(kHintRecorder, RecorderHint);
  MeasurePanel(w);
  GetClientRect(w, &g_panel.client);
  const YtPanelColumns& c = YtPanel().Columns;
  g_panel.statsBox = CreateWindowA("BUTTON", "", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, c.BoxX, c.BoxY, c.BoxWidth,
                                   c.BoxHeight, w, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatsBoxId)),
                                   Shell.instance, nullptr);
  if (!g_panel.statsBox) return;
  SendMessageA(g_panel.statsBox, WM_SETFONT, reinterpret_cast<WPARAM>(Ui.UiFont), 0);
  // The check follows the stored option in file mode. In live mode the box is disabled, as Refresh
  // reads it for files only.
  if (FileMode())
    SendMessageA(g_panel.statsBox, BM_SETCHECK, YtPanel().StatsOn ? BST_CHECKED : BST_UNCHECKED, 0);
  else
    EnableWindow(g_panel.statsBox, FALSE);
  SetWindowHint(g_panel.statsBox, 12052, w);
}

void OnDestroy(HWND w) {
  if (g_panel.statsBox) {
    RemoveWindowHint(g_panel.statsBox);
    DestroyWindow(g_panel.statsBox);
  }
  g_panel.statsBox = nullptr;
  // The handle and the hint provider are cleared only if they still belong to this window, so a
  // panel created in the meantime keeps its own.
  if (g_panel.window == w) {
    g_panel.window = nullptr;
    SetViewHintProvider(kHintRecorder, nullptr);
  }
}

// The scale dialog of a shown trace's channel (none without an axis).
void OpenScaleDialog(int channel) {
  if (Minimised()) return;
  OpenYtScaleDialog(Shell.mainWindow ? Shell.mainWindow : g_panel.window, channel);
}

// '1' to '9' choose channels 0 to 8, '0' channel 9, and 'A' to 'J' the calculated channels: 'C' is
// 0x43, hence kInputChannels + 2.
void OnKey(WPARAM key) {
  // The fold also ends a loop. The recorder passes 0x61 to 0x7A to the panel, which returns what
  // it cannot use: 0x6B goes back as 0x4B, which the recorder keeps. Unfolded, it would go back
  // and forth without end.
  if (key >= 0x61 && key <= 0x7A) key -= 0x20;
  int channel = -1;
  if (key >= 0x41 && key <= 0x4A)
    channel = kInputChannels + static_cast<int>(key - 0x41);
  else if (key >= 0x31 && key <= 0x39)
    channel = static_cast<int>(key - 0x31);
  else if (key == 0x30)
    channel = 9;
  if (channel < 0) {
    if (RecorderWindow()) SendMessageA(RecorderWindow(), WM_KEYDOWN, key, 0);
    return;
  }
  for (int t = 0; t < YtState().TraceCount && t < kYtMaxTraces; ++t)
    if (YtTraces().Slots[t].Channel == channel) {
      OpenScaleDialog(channel);
      return;
    }
}

void OnLeftDown(int x, int y) {
  if (Minimised()) return;
  const YtPanelColumns& c = YtPanel().Columns;
  // Clicks in the head are ignored, and a row height of zero must not reach the division below.
  if (y < c.RowTop || c.RowHeight <= 0) return;
  const int row = (y - c.RowTop) / c.RowHeight;
  if (row >= YtState().TraceCount || row >= kYtMaxTraces) return;
  const int channel = YtTraces().Slots[row].Channel;
  // With NamesEnd 100 and StatPitch 60, x from 101 to 159 seeks the first column's extreme and 221
  // to 279 the third's, up to 100 opens the scale dialog, and the middle column does nothing.
  if (x > c.NamesEnd && x < c.NamesEnd + c.StatPitch)
    Seek(0, channel);
  else if (x > c.NamesEnd + 2 * c.StatPitch && x < c.NamesEnd + 3 * c.StatPitch)
    Seek(1, channel);
  else if (x <= c.NamesEnd)
    OpenScaleDialog(channel);
}

}  // namespace

// Setting the check by message does not notify the panel, so the caller must send the command that
// makes Refresh read it.
bool ToggleRecorderStatsBox() {
  HWND box = g_panel.statsBox;
  if (!box || !FileMode() || !IsWindowEnabled(box)) return false;
  const bool on = SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
  SendMessageA(box, BM_SETCHECK, on ? BST_UNCHECKED : BST_CHECKED, 0);
  return true;
}

HWND RecorderPanelWindow() { return g_panel.window; }

void PrintYtRecorder(HDC dc, int x, int y, int colour) {
  HWND recorder = RecorderWindow();
  if (!recorder) return;
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  const int oldMode = SetMapMode(dc, MM_ANISOTROPIC);
  POINT oldViewport, oldWindow;
  SIZE oldViewExt, oldWinExt;
  // Equal window and viewport extents keep the scale at 1:1 and move only the origin: an 800 by
  // 400 recorder at (100, 50) covers device points up to (900, 450). The returned height places
  // the panel below it.
  auto frameAt = [&](HWND w, int top, void (*paint)(HDC, int)) {
    RECT r;
    GetClientRect(w, &r);
    SetViewportOrgEx(dc, x, top, &oldViewport);
    SetWindowOrgEx(dc, r.left, r.top, &oldWindow);
    SetWindowExtEx(dc, r.right - r.left, r.bottom - r.top, &oldWinExt);
    SetViewportExtEx(dc, r.right - r.left, r.bottom - r.top, &oldViewExt);
    paint(dc, colour);
    // The painter may leave other objects selected. The null brush keeps the frame from filling
    // over what was just drawn.
    SelectObject(dc, pen);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    return static_cast<int>(r.bottom - r.top);
  };
  const int height = frameAt(recorder, y, PaintYtRecorder);
  if (g_panel.window) {
    // PaintPanel reads the cached client rectangle, so it is measured afresh for the print and put
    // back afterwards.
    const RECT saved = g_panel.client;
    GetClientRect(g_panel.window, &g_panel.client);
    frameAt(g_panel.window, y + height, PaintPanel);
    g_panel.client = saved;
  }
  SetViewportOrgEx(dc, oldViewport.x, oldViewport.y, nullptr);
  SetWindowOrgEx(dc, oldWindow.x, oldWindow.y, nullptr);
  SetMapMode(dc, oldMode);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

extern "C" LRESULT CALLBACK RecorderAddWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      OnCreate(w);
      return 0;
    case WM_DESTROY:
      OnDestroy(w);
      break;
    case WM_SIZE:
      GetClientRect(w, &g_panel.client);
      break;
    case WM_PAINT: {
      if (Minimised()) break;
      PAINTSTRUCT ps;
      HDC dc = BeginPaintFont(w, &ps);
      // While repainting is held, BeginPaintFont and EndPaintFont still run, so the paint request
      // is answered without drawing.
      if (!ViewRepaintHeld()) PaintPanel(dc, IsColorDC(dc));
      EndPaintFont(w, &ps);
      return 0;
    }
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kStatsBoxId:
          // A click gives the box the keyboard focus; it is handed back so that keys reach the
          // main window again.
          if (Shell.mainWindow) SetFocus(Shell.mainWindow);
          Refresh(w, true);
          return 0;
        case cmd::kNewData:
        case cmd::kRebuildView:
          Refresh(w, true);
          return 0;
        // Repaints without computing the statistics again.
        case 6002:
          Refresh(w, false);
          return 0;
        default: break;
      }
      break;
    case WM_KEYDOWN:
      OnKey(wp);
      return 0;
    case WM_GETTEXTLENGTH:
    case WM_GETTEXT: {
      const std::string text = PanelText();
      return ReplyWindowText(msg, wp, lp, text.data(), text.size());
    }
    case WM_LBUTTONDOWN:
      // The casts to short keep negative coordinates negative.
      OnLeftDown(static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
      return 0;
    case WM_RBUTTONUP: ShowRightMenuFrom(w, lp); return 0;
    default: break;
  }
  return DefWindowProcA(w, msg, wp, lp);
}
