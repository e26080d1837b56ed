// The logger window (class "MultLogWCl", view slot 12) and its header panel
// (class "MultLogAdWCl", slot 13). The windows collect input and hand it to
// the logger's rules (views/logger/logger_view.h); the paint draws the page those
// return, and the export (views/logger/logger_export.h) writes the text that goes to
// the clipboard or into a file.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "common/win/draw_helpers.h"
#include "core/datafile/mdf_format.h"
#include "core/formula/calc_channels.h"
#include "core/model/colors_table.h"
#include "core/model/language_store.h"
#include "core/model/time_base.h"
#include "core/settings/settings_state.h"
#include "core/shell/menu_commands.h"
#include "core/shell/toolbar_table.h"
#include "views/logger/logger_export.h"
#include "views/logger/logger_host.h"
#include "views/logger/logger_view.h"
#include "views/common/view_channel_sets.h"
#include "views/common/view_state.h"
#include "views/common/view_windows.h"
#include "views/common/view_data_host.h"
#include "core/shell/win/file_dialogs_win.h"
#include "views/logger/win/logger_win.h"
#include "core/shell/win/menus_win.h"
#include "core/shell/win/status_bar_win.h"
#include "core/shell/win/ui_win.h"
#include "views/common/win/view_procs.h"
#include "views/common/win/view_windows_win.h"

namespace {

// String ids start at kTextTimeHeading. kTextSubValueFirst is the first of three consecutive ids,
// and kCursorTimeCommand is a WM_COMMAND id that the table sends to the header so that it redraws
// the cursor time alone.
enum : int {
  kTimerId = 1111,
  kCursorTimeCommand = 9999,
  kTextTimeHeading = 6051,
  kTextSubValueFirst = 6036,
  kTextClipQuestion = 7240,
  kTextClipTooMany = 7241,
  kTextWriteError = 6004,
  kTextNoMemory = 6042,
};

// Holds what the portable LoggerLayout cannot: the Win32 handles and the page buffer. A page takes
// about 86 KB (160 rows of 8 + 52 + 12 * 40 = 540 bytes), too much to put on the stack at each
// paint. lastPoint packs the pointer position of a running selection so that the timer can replay
// it.
struct LoggerWindows {
  HWND window = nullptr;
  HPEN dotPen = nullptr;
  HCURSOR savedCursor = nullptr;
  LPARAM lastPoint = 0;
  LoggerPage page;
};
// Created on first use and never deleted, so a window message that arrives late in the shutdown
// still finds it.
LoggerWindows& W() {
  static LoggerWindows* w = new LoggerWindows();
  return *w;
}

bool Minimised() { return Shell.mainWindow && IsIconic(Shell.mainWindow); }
// With no host bound this is false, so the window then behaves as in live mode.
bool FileMode() { return LoggerData() && LoggerData()->FileMode(); }

HWND Header() { return ViewPresent[kSlotLoggerHeader] ? ViewWindows[kSlotLoggerHeader] : nullptr; }
// Sent, not posted: the header has handled the command when this returns. Does nothing without a
// header.
void HeaderCommand(int command) {
  if (HWND h = Header()) SendMessageA(h, WM_COMMAND, command, 0);
}

// The record access follows the program state; the logger's own state
// stands beside it.
void BindHost() {
  BindProgramRecorderHost();
  ProgramLogger();
}

int TextWidth(HDC dc, const char* text) {
  SIZE s = {};
  GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &s);
  return s.cx;
}
int LineHeight(HDC dc) {
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  return tm.tmHeight;
}
void Text(HDC dc, int x, int y, const char* text) { TextOutA(dc, x, y, text, static_cast<int>(strlen(text))); }

// The mask keeps the table index within 0 .. 15. The header also passes calculated channels, whose
// numbers follow those of the inputs.
COLORREF ChannelColour(int channel) {
  const ColorRgb& c = ColorTable[ChannelColors()[channel] & 15];
  return RGB(c.r, c.g, c.b);
}

// ---------------------------------------------------------------------------
// Table

void UpdateScrollBars(HWND w) {
  const LoggerLayout& L = Logger();
  SCROLLINFO si = {};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_POS;
  // The range is the number of hidden columns: 12 columns with 5 visible give positions 0 .. 7.
  // With all of them visible the range is empty and Windows hides the bar.
  si.nMax = L.ColumnCount - L.VisibleColumns;
  si.nPos = L.HorzPos;
  SetScrollInfo(w, SB_HORZ, &si, TRUE);
  if (FileMode()) {
    si.nMax = L.ScrollMax;
    si.nPos = LoggerScrollPos();
    SetScrollInfo(w, SB_VERT, &si, TRUE);
  } else {
    ShowScrollBar(w, SB_VERT, FALSE);
  }
}

// Redraws the frames without touching the texts: white frames on each row erase the old cursor,
// then come the dotted cursor frame and the trigger line. The null brush keeps Rectangle from
// filling over the cells.
void PaintRowFrames(HDC dc, HWND w) {
  const LoggerLayout& L = Logger();
  const int32_t cursor = ClampCursorRow();
  RECT c;
  GetClientRect(w, &c);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(WHITE_PEN));
  // A rectangle's bottom edge is exclusive.
  for (int r = 0; r < L.Rows; ++r) Rectangle(dc, 0, LoggerFrameTop(r), c.right - 1, LoggerFrameBottom(r) + 1);
  if (cursor >= 0) {
    SelectObject(dc, W().dotPen ? W().dotPen : GetStockObject(BLACK_PEN));
    Rectangle(dc, 0, LoggerFrameTop(cursor), c.right - 1, LoggerFrameBottom(cursor) + 1);
  }
  // The line lies on the top frame line of the row after the trigger row, and is drawn last
  // because that row's white frame would erase it.
  if (L.TriggerRow >= 0 && L.TriggerRow < L.Rows) {
    SelectObject(dc, GetStockObject(BLACK_PEN));
    const int y = LoggerFrameTop(L.TriggerRow + 1);
    MoveToEx(dc, 0, y, nullptr);
    LineTo(dc, c.right - 1, y);
  }
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  // ClampCursorRow has settled the cursor time above, so the header can show it now.
  HeaderCommand(kCursorTimeCommand);
}

}  // namespace

// Serves both WM_PAINT and the print hook. Only kPageNotPainted stops it; after a read error the
// rows of the page are still drawn. BindHost comes first because BuildLoggerPage reads through the
// host.
void PaintLoggerTable(HDC dc) {
  HWND w = W().window;
  if (!w) return;
  BindHost();
  LoggerLayout& L = Logger();
  LoggerPage& page = W().page;
  const int status = BuildLoggerPage(&page);
  if (status == kPageNotPainted) return;
  const int width = L.TimeColumnWidth + L.VisibleColumns * L.ColumnWidth;
  // One bitmap of a single row's height is reused for each row, which avoids flicker. It is made
  // compatible with dc, since a fresh memory DC holds a monochrome bitmap and would yield another
  // one.
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bitmap = mem ? CreateCompatibleBitmap(dc, width, L.RowHeight) : nullptr;
  if (!bitmap) {
    if (mem) DeleteDC(mem);
    return;
  }
  HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
  HGDIOBJ oldFont = SelectObject(mem, Ui.UiFont ? Ui.UiFont : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(mem, TRANSPARENT);
  const RECT row = {0, 0, width, L.RowHeight};
  for (int r = 0; r < page.RowCount; ++r) {
    const LoggerRow& p = page.Rows[r];
    // A row without a time stays white even when its record lies in the selection.
    const bool selected = p.HasTime && p.Selected;
    FillRect(mem, &row, static_cast<HBRUSH>(GetStockObject(selected ? BLACK_BRUSH : WHITE_BRUSH)));
    SetTextColor(mem, selected ? RGB(255, 255, 255) : RGB(0, 0, 0));
    if (p.HasTime) {
      Text(mem, 6, 0, p.TimeText);
      for (int i = 0; i < L.VisibleColumns; ++i)
        Text(mem, L.TimeColumnWidth + i * L.ColumnWidth + L.Spread, 0, p.Cells[i]);
    }
    // The copy is RowHeight high and starts at the text, so it also covers the two frame lines
    // below it. That is why the frames can be drawn only after all rows are copied.
    BitBlt(dc, 0, LoggerRowTop(r), width, L.RowHeight, mem, 0, 0, SRCCOPY);
  }
  // The bitmap must be out of the DC before DeleteObject, which fails on a selected bitmap.
  SelectObject(mem, oldFont);
  SelectObject(mem, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(mem);
  // Must come after BuildLoggerPage, which sets LastIndex, and before the frames, which show the
  // cursor it may move.
  FollowNewestRow();
  PaintRowFrames(dc, w);
}

namespace {

void RedrawFrames(HWND w) {
  if (Minimised()) return;
  HDC dc = GetDCFont(w);
  PaintRowFrames(dc, w);
  ReleaseDCFont(w, dc);
}

// Index and RecordOffset are set together, and Placed marks the cursor as set. Only the frames are
// redrawn, so the row must lie on the page shown now.
void SetCursorRow(HWND w, int32_t row) {
  if (Minimised()) return;
  RowCursor().Index = RowCursor().RecordOffset = row;
  RowCursor().Placed = 1;
  RedrawFrames(w);
}

// Nothing is erased first because the rows paint their own background. UpdateWindow paints at
// once, so unless the repaint is held, the page data such as LastIndex belongs to the new position
// when this returns.
void RepaintTable(HWND w) {
  if (ViewRepaintHeld()) return;
  InvalidateRect(w, nullptr, FALSE);
  UpdateWindow(w);
}

// Works only in file mode with a scroll range. Windows does not move the scroll box itself, so it
// is set here; a scroll that changes nothing causes no repaint.
void ScrollRows(HWND w, int code, int thumb) {
  if (Minimised() || !FileMode() || Logger().ScrollMax <= 0) return;
  BindHost();
  if (!ScrollLoggerRows(code, thumb)) return;
  SetScrollPos(w, SB_VERT, LoggerScrollPos(), TRUE);
  RepaintTable(w);
}

void ScrollColumns(HWND w, int code, int thumb) {
  if (Minimised() || !ScrollLoggerColumns(code, thumb)) return;
  SetScrollPos(w, SB_HORZ, Logger().HorzPos, TRUE);
  RepaintTable(w);
  // The header takes its columns from the same HorzPos and would otherwise stand over the wrong
  // values.
  HeaderCommand(cmd::kRebuildView);
}

// First stage of a selection: the next left press in OnPointer turns it into a drag. The capture
// is taken already here, and the old mouse cursor is kept for EndSelection. Both ends at -1 mean
// that no row is selected.
void ArmRowSelection(HWND w, int target) {
  LoggerLayout& L = Logger();
  HCURSOR armed = LoadCursorA(Shell.instance, MAKEINTRESOURCEA(3));
  W().savedCursor = SetCursor(armed ? armed : LoadCursor(nullptr, IDC_CROSS));
  SetCapture(w);
  L.SelStart = L.SelEnd = -1;
  L.SelMode = kSelectArmed;
  L.SelTarget = target;
}

void InvalidateBands(HWND w, const RowBand* bands, int count) {
  RECT c;
  GetClientRect(w, &c);
  for (int i = 0; i < count; ++i) {
    // The end row is excluded, so its top is the lower edge: the band {2, 5} covers rows 2, 3 and
    // 4.
    RECT r = {0, LoggerRowTop(bands[i].first), c.right, LoggerRowTop(bands[i].end)};
    InvalidateRect(w, &r, FALSE);
  }
}

// start and end are absolute record numbers, while the returned bands are rows of the page. -1, -1
// clears the selection.
void SelectRows(HWND w, int32_t start, int32_t end) {
  RowBand bands[2];
  const int n = SetRowSelection(start, end, bands);
  InvalidateBands(w, bands, n);
}

// Resets the mouse cursor and the mode only. SelStart and SelEnd stay, because OnLeftUp still
// exports them; callers release the capture and clear the rows themselves.
void EndSelection() {
  LoggerLayout& L = Logger();
  if (L.SelMode != kSelectNone && W().savedCursor) SetCursor(W().savedCursor);
  L.SelMode = kSelectNone;
}

// The upper and lower lines beyond which a drag pages the table.
void TriggerLines(HWND w, int* upper, int* lower) {
  RECT view, c;
  GetViewRect(&view, Shell.fullSize);
  POINT top = {0, 0};
  MapWindowPoints(w, Shell.mainWindow, &top, 1);
  // t is how far the table's top lies below the top of the view area, negative when it lies above.
  // With a RowHeight of 18, t = 0 puts the upper line at 9 and t = -30 at 39; t = 20 would give
  // -11 and is raised to 0.
  const int t = top.y - view.top;
  *upper = Logger().RowHeight / 2 - t;
  if (*upper < 0) *upper = 0;
  // The lower line lies above the client bottom by the main window's remaining scroll distance:
  // bottom 400, maximum 100 and position 60 give 360.
  GetClientRect(w, &c);
  *lower = c.bottom - (Shell.scrollMaxY - Shell.scrollY);
}

// Handles the left press, moves with the button held, and the timer's replay of the last point. It
// moves the cursor row and, during a selection, also pages the table and extends the selection.
void OnPointer(HWND w, int x, int y, bool down) {
  (void)x;
  if (Minimised()) return;
  LoggerLayout& L = Logger();
  RowCursor().Placed = 1;
  int32_t row = LoggerRowAt(y);
  if (down && L.SelMode == kSelectArmed) {
    L.SelMode = kSelectDragging;
    HCURSOR drag = LoadCursorA(Shell.instance, MAKEINTRESOURCEA(4));
    SetCursor(drag ? drag : LoadCursor(nullptr, IDC_SIZENS));
    // Both ends start at the record under the pointer. They are absolute numbers, so the anchor
    // keeps its record when the drag pages the table.
    SelectRows(w, ViewPosition() + row, ViewPosition() + row);
  }
  // Runs for the press that starts the drag as well, since the mode has just changed above.
  if (L.SelMode == kSelectDragging) {
    int upper, lower;
    TriggerLines(w, &upper, &lower);
    if (y < upper)
      ScrollRows(w, kLogPageUp, 0);
    else if (y >= lower)
      ScrollRows(w, kLogPageDown, 0);
    // The row is read again because the paging above may have rebuilt the page and changed the
    // LastIndex that limits it.
    row = LoggerRowAt(y);
    // SelStart stays the anchor. A drag upwards leaves the end below the start, and the code that
    // uses the selection has to allow for that.
    SelectRows(w, L.SelStart, ViewPosition() + row);
    UpdateWindow(w);
  }
  // Kept for WM_TIMER, which repeats this call while the pointer rests.
  if (L.SelMode != kSelectNone) W().lastPoint = MAKELPARAM(x, y);
  if (row != RowCursor().Index) {
    RowCursor().Index = RowCursor().RecordOffset = row;
    RedrawFrames(w);
  }
}

void OnLeftUp(HWND w) {
  LoggerLayout& L = Logger();
  ReleaseCapture();
  // Must be evaluated before EndSelection resets the mode. A selection that was armed but never
  // dragged ends without an export.
  const bool copy = L.SelMode == kSelectDragging && L.SelStart >= 0 && L.SelEnd >= 0;
  EndSelection();
  if (copy) {
    if (L.SelTarget == kSelectCopy)
      ExportLoggerRows(w, 0);
    else
      SendMessageA(Shell.mainWindow, WM_COMMAND, cmd::kPrintSelection, 0);
  }
  // Cleared only now: the export and the print command, which is sent and not posted, run while
  // the rows are still selected.
  SelectRows(w, -1, -1);
}

// KeyScrolling is set around the scroll calls so that ScrollLoggerRows does not hold the cursor on
// its record. The Ctrl combinations return before that, so the flag cannot stay set.
void OnKey(HWND w, WPARAM key) {
  LoggerLayout& L = Logger();
  // The high bit of GetKeyState marks a pressed key, which makes the value negative.
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  if (ctrl && (key == VK_INSERT || key == 'C')) {
    if (FileMode() && L.SelMode == kSelectNone) ArmRowSelection(w, kSelectCopy);
    return;
  }
  L.KeyScrolling = 1;
  RowCursorState& c = RowCursor();
  switch (key) {
    case VK_SPACE: SendMessageA(Shell.mainWindow, WM_KEYDOWN, key, 0); break;
    case VK_PRIOR: ScrollRows(w, kLogPageUp, 0); break;
    case VK_NEXT: ScrollRows(w, kLogPageDown, 0); break;
    case VK_HOME:
      ScrollRows(w, kLogTop, 0);
      // Tested after the scroll, which may have moved the cursor and does nothing when the page is
      // already at the top.
      if (c.Index != 0) SetCursorRow(w, 0);
      break;
    case VK_END:
      ScrollRows(w, kLogBottom, 0);
      // LastIndex is read after the scroll, since the repaint rebuilds the page. A negative value
      // means that there is no row to go to.
      if (c.LastIndex >= 0 && c.Index != c.LastIndex) SetCursorRow(w, c.LastIndex);
      break;
    case VK_UP:
      if (c.Index > 0)
        SetCursorRow(w, c.Index - 1);
      else
        ScrollRows(w, kLogLineUp, 0);
      break;
    case VK_DOWN:
      // Two limits apply, the page height and the last filled row. With 20 rows and LastIndex 4
      // the cursor stops at row 4, and the next press tries to scroll.
      if (c.Index < L.Rows - 1 && c.Index < c.LastIndex)
        SetCursorRow(w, c.Index + 1);
      else
        ScrollRows(w, kLogLineDown, 0);
      break;
    default: break;
  }
  L.KeyScrolling = 0;
}

// The sample text that sets the column width depends on CalcSet, so OnCreate must set that flag
// before it calls this.
void Layout(HWND w) {
  LoggerLayout& L = Logger();
  RECT c;
  GetClientRect(w, &c);
  HDC dc = GetDCFont(w);
  const ChannelModelState& m = ChannelModel();
  LoggerMetrics metrics = {c.right, c.bottom, TextWidth(dc, "00:00:000"),
                           TextWidth(dc, L.CalcSet ? m.CalcWidthTemplate : m.InputWidthTemplate), LineHeight(dc)};
  ReleaseDCFont(w, dc);
  LayoutLogger(metrics);
}


// The order matters: the host is bound before FileMode is asked, the columns are chosen before the
// layout, and the layout gives the row and column counts that the page position and the scroll
// bars need.
int OnCreate(HWND w) {
  LoggerLayout& L = Logger();
  W().window = w;
  SetViewHintProvider(kHintLogger, LoggerHint);
  BindHost();
  L.SelMode = kSelectNone;
  L.SelStart = L.SelEnd = -1;
  L.TriggerRow = -1;
  L.HintCount = 0;
  ViewChannelSets& sets = ChannelModel().ViewSets;
  ViewChannelSlot taken[kLoggerSlots];
  bool calc = false;
  uint32_t mask = 0;
  const int count = TakeShownViewSet(FileMode(), sets.LoggerInput, sets.LoggerCalc, kLoggerSlots, taken, &calc, &mask,
                                     true);
  L.CalcSet = calc;
  // An empty mask leaves nothing to show. Returning -1 from WM_CREATE makes the window creation
  // fail.
  if (SetLoggerColumns(taken, count, mask) == 0) return -1;
  // Publishes the list in use, which may be the single fallback column and not the slots taken.
  for (int i = 0; i < kLoggerSlots; ++i) ActiveViewSet[i] = L.Columns[i];
  Layout(w);
  PlaceLoggerPage();
  UpdateScrollBars(w);
  W().dotPen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
  // Every 200 ms; it has an effect only during a drag.
  SetTimer(w, kTimerId, 200, nullptr);
  return 0;
}

void OnDestroy(HWND w) {
  KillTimer(w, kTimerId);
  if (GetCapture() == w) ReleaseCapture();
  if (W().dotPen) DeleteObject(W().dotPen);
  W().dotPen = nullptr;
  Logger().SelMode = kSelectNone;
  // Cleared only when it is this window, so that the end of an older table does not unregister a
  // newer one.
  if (W().window == w) W().window = nullptr;
}

// Looks only at channels in the view's mask; bit c stands for input channel c.
bool ChannelsChanged() {
  ChannelModelState& m = ChannelModel();
  if (!m.Channels) return false;
  for (int c = 0; c < kInputChannels; ++c)
    if ((Logger().ChannelMask & (1u << c)) && (m.Channels->Published(c).ChangeWord & 0x80)) return true;
  return false;
}

// Returns -1 for a command it does not handle, which the window procedure then passes on to
// DefWindowProcA.
LRESULT OnCommand(HWND w, int command) {
  LoggerLayout& L = Logger();
  switch (command) {
    case cmd::kPrintList:
    case cmd::kCopy:
      // The command only arms the selection; the copy or print follows when the drag ends. While a
      // selection is running it is ignored.
      if (FileMode() && L.SelMode == kSelectNone)
        ArmRowSelection(w, command == cmd::kPrintList ? kSelectPrint : kSelectCopy);
      return 0;
    case cmd::kCopyTable:
    case cmd::kExportText:
      if (FileMode() && L.SelMode == kSelectNone && AbsRecordCount() > 0) {
        // The whole recording is exported as a temporary selection with both ends included: 500
        // records become 0 .. 499. The export has finished when it returns, so the selection can
        // be cleared right after it.
        L.SelStart = 0;
        L.SelEnd = AbsRecordCount() - 1;
        ExportLoggerRows(w, command == cmd::kExportText);
        L.SelStart = L.SelEnd = -1;
      }
      return 0;
    case cmd::kNewData:
      // While the program is minimised the change words are left as they are, so the changes are
      // not lost for a later command.
      if (!Minimised()) {
        if (ChannelsChanged()) {
          ChannelModelState& m = ChannelModel();
          for (int c = 0; c < kInputChannels; ++c) m.Channels->Published(c).ChangeWord = 0;
          RepaintTable(w);
        }
        HeaderCommand(cmd::kNewData);
      }
      return 0;
    case cmd::kRebuildView:
      RepaintTable(w);
      HeaderCommand(cmd::kRebuildView);
      return 0;
    default: return -1;
  }
}

// Serves both scroll bars, since the horizontal codes have the same values as the vertical ones.
// Thumb tracking and release map to one code, so the table follows the drag. -1, as for
// SB_ENDSCROLL, is ignored by the callers.
int ScrollCode(WORD code) {
  switch (code) {
    case SB_LINEUP: return kLogLineUp;
    case SB_LINEDOWN: return kLogLineDown;
    case SB_PAGEUP: return kLogPageUp;
    case SB_PAGEDOWN: return kLogPageDown;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: return kLogThumb;
    case SB_TOP: return kLogTop;
    case SB_BOTTOM: return kLogBottom;
    default: return -1;
  }
}

}  // namespace

extern "C" LRESULT CALLBACK LoggerWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: return OnCreate(w);
    case WM_DESTROY: OnDestroy(w); break;
    case WM_SIZE:
      if (!Minimised() && W().window == w) {
        Layout(w);
        // Needs the new row count from Layout: a taller page can leave the old position beyond the
        // last full page.
        ClampViewPosition();
        PlaceLoggerPage();
        UpdateScrollBars(w);
        InvalidateRect(w, nullptr, TRUE);
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Begin and end are called even when nothing is drawn, because they validate the window;
      // otherwise Windows would send WM_PAINT again and again.
      HDC dc = BeginPaintFont(w, &ps);
      if (!Minimised() && !ViewRepaintHeld()) PaintLoggerTable(dc);
      EndPaintFont(w, &ps);
      return 0;
    }
    case WM_VSCROLL: {
      const int code = ScrollCode(LOWORD(wp));
      if (code >= 0) ScrollRows(w, code, HIWORD(wp));
      return 0;
    }
    case WM_HSCROLL: {
      const int code = ScrollCode(LOWORD(wp));
      if (code >= 0) ScrollColumns(w, code, HIWORD(wp));
      return 0;
    }
    case WM_KEYDOWN: OnKey(w, wp); return 0;
    case WM_LBUTTONDOWN:
      SetFocus(w);
      // The casts to short keep the sign. With the capture held, the pointer can be above the
      // table: 0xFFF6 is -10, not 65526.
      OnPointer(w, static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)), true);
      return 0;
    case WM_MOUSEMOVE:
      if (!(wp & MK_LBUTTON)) break;
      OnPointer(w, static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)), false);
      return 0;
    case WM_TIMER:
      // Replays the last point so that a pointer resting beyond a trigger line keeps paging
      // without mouse moves.
      if (wp == kTimerId && !Minimised() && FileMode() && GetCapture() == w && Logger().SelMode == kSelectDragging)
        OnPointer(w, static_cast<short>(LOWORD(W().lastPoint)), static_cast<short>(HIWORD(W().lastPoint)), false);
      return 0;
    case WM_LBUTTONUP: OnLeftUp(w); return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      // Either right button message cancels a running selection, but the menu opens only on
      // release.
      if (Logger().SelMode != kSelectNone) {
        EndSelection();
        ReleaseCapture();
        SelectRows(w, -1, -1);
      }
      if (msg == WM_RBUTTONUP) ShowRightMenuFrom(w, lp);
      return 0;
    case WM_MOUSEWHEEL: {
      // The captured mouse belongs to a selection, and the wheel must not scroll the table under
      // it.
      if (Minimised() || GetCapture() == w) return 0;
      const int n = WheelLines(static_cast<short>(HIWORD(wp)));
      // Each line is a scroll with its own repaint; n = -2 gives two lines down.
      for (int i = 0; i < (n < 0 ? -n : n); ++i) ScrollRows(w, n > 0 ? kLogLineUp : kLogLineDown, 0);
      return 0;
    }
    case WM_COMMAND: {
      const LRESULT r = OnCommand(w, LOWORD(wp));
      if (r != -1) return r;
      break;
    }
    default: break;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

// ---------------------------------------------------------------------------
// Header panel

namespace {

void LoadHeaderTexts() {
  LoggerLayout& L = Logger();
  // Sub-values 0 .. 2 use the ids 6036 .. 6038.
  for (int i = 0; i < 3; ++i) LoadStringX(kTextSubValueFirst + i, L.SubLabels[i], kLoggerLabelSize);
  LoadStringX(kTextTimeHeading, L.TimeHeading, kLoggerLabelSize);
}

// i counts visible columns. The formula must match the cell positions in PaintLoggerTable, or the
// heads drift from their values: with a time column of 80, a column width of 60 and a spread of 5,
// column 2 starts at 205.
int ColumnX(int i) {
  const LoggerLayout& L = Logger();
  return L.TimeColumnWidth + i * L.ColumnWidth + L.Spread;
}

}  // namespace

// Used by the full header paint and alone on kCursorTimeCommand. Both boxes are cleared first, so
// nothing of an earlier text remains. A negative CursorTime leaves them blank.
void PaintCursorTime(HDC dc) {
  const int h = Ui.lineHeight;
  char date[kTimeTextSize] = "", time[kTimeTextSize] = "";
  if (Logger().CursorTime >= 0)
    SplitCursorTime(FormatTime(Logger().CursorTime, nullptr, 0), TimeDisplayMode(), date, sizeof date, time,
                    sizeof time);
  // Fixed sample texts give the widths, so the cleared boxes do not depend on the current time
  // text.
  const int dateWidth = TextWidth(dc, "2000/08/08"), timeWidth = TextWidth(dc, "99:99:99.000000");
  RECT box = {2, h + 8, 2 + dateWidth, h + 8 + LineHeight(dc)};
  FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  box = {2, 2 * h + 12, 2 + timeWidth, 2 * h + 12 + LineHeight(dc)};
  FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetBkColor(dc, RGB(255, 255, 255));
  SetTextColor(dc, RGB(0, 0, 0));
  if (date[0]) DrawTextFit(dc, 2, h + 8, dateWidth, date, TA_LEFT);
  if (time[0]) DrawTextFit(dc, 2, 2 * h + 12, timeWidth, time, TA_LEFT);
}

void PaintLoggerHeader(HDC dc, int colour) {
  LoggerLayout& L = Logger();
  LoggerHost* host = LoggerData();
  if (!host) return;
  const int h = Ui.lineHeight;
  // The tops of the label, unit, colour bar and sub-value lines; a line height of 16 gives 4, 24,
  // 44 and 64.
  const int lines[4] = {4, h + 8, 2 * h + 12, 3 * h + 16};
  if (Shell.palette) {
    SelectPalette(dc, Shell.palette, FALSE);
    RealizePalette(dc);
  }
  SetBkColor(dc, RGB(255, 255, 255));
  SetTextColor(dc, RGB(0, 0, 0));
  Text(dc, 6, 4, L.TimeHeading);
  SampleValue current[kInputChannels];
  for (int c = 0; c < kInputChannels; ++c) {
    host->CurrentReading(c, &current[c]);
    // An empty reading keeps the function remembered earlier, which LastShownFunction falls back
    // on.
    if (current[c].State != kStateEmpty) L.LastFunction[c] = current[c].Range;
  }
  const bool subs = host->ValueLines() > 1;
  // The second test matters when fewer columns are left than are visible.
  for (int i = 0; i < L.VisibleColumns && L.HorzPos + i < L.ColumnCount; ++i) {
    const ViewChannelSlot& col = L.Columns[L.HorzPos + i];
    if (col.Channel < kInputChannels && subs) {
      // A sub-value outside 0 .. 2 is labelled as 1.
      const int sub = col.SubValue >= 0 && col.SubValue <= 2 ? col.SubValue : 1;
      DrawTextFit(dc, ColumnX(i), lines[3], L.BaseColumnWidth, L.SubLabels[sub], TA_CENTER);
    }
  }
  HeaderGroup groups[kLoggerMaxColumns];
  const int n = HeaderGroups(groups, kLoggerMaxColumns);
  for (int g = 0; g < n; ++g) {
    // A group runs from the left edge of its first column to the right edge of its last, so
    // neighbouring columns of one channel share a label, unit and bar.
    const int x0 = ColumnX(groups[g].first), x1 = ColumnX(groups[g].last) + L.BaseColumnWidth;
    const int channel = groups[g].channel;
    RECT bar = {x0, lines[2], x1, 3 * h + 12};
    HBRUSH brush = CreateSolidBrush(colour ? ChannelColour(channel) : RGB(0, 0, 0));
    FillRect(dc, &bar, brush);
    DeleteObject(brush);
    char unit[kLoggerCellSize] = "";
    char label[kLoggerCellSize * 2] = "";
    if (channel >= kInputChannels) {
      // Calculated channels are numbered after the inputs, so kInputChannels + 2 is calculated
      // channel 2.
      std::snprintf(label, sizeof label, "%s", host->CalcLabel(channel - kInputChannels));
      std::snprintf(unit, sizeof unit, "%s", host->CalcUnit(channel - kInputChannels));
    } else {
      InputHeadLabel(channel, x1 - x0, DcTextWidth, dc, label, sizeof label);
      InputUnitText(current[channel], L.LastFunction[channel], host->LinearisationUnit(channel), unit, sizeof unit);
    }
    DrawTextFit(dc, x0, lines[0], x1 - x0, label, TA_CENTER);
    DrawTextFit(dc, x0, lines[1], x1 - x0, unit, TA_CENTER);
  }
  PaintCursorTime(dc);
}

namespace {

// For an empty reading the stored function is returned, so a comparison with LastFunction finds no
// change.
int LastShownFunction(int c) {
  SampleValue v = {};
  if (LoggerData()) LoggerData()->CurrentReading(c, &v);
  return v.State == kStateEmpty ? Logger().LastFunction[c] : v.Range;
}

}  // namespace

extern "C" LRESULT CALLBACK LoggerAddWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      LoadHeaderTexts();
      for (int32_t& f : Logger().LastFunction) f = -1;
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaintFont(w, &ps);
      if (!Minimised() && !ViewRepaintHeld()) PaintLoggerHeader(dc, IsColorDC(dc));
      EndPaintFont(w, &ps);
      return 0;
    }
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case cmd::kNewData: {
          if (ViewRepaintHeld()) return 0;
          bool changed = false;
          ChannelModelState& m = ChannelModel();
          for (int c = 0; c < kInputChannels && m.Channels; ++c)
            if ((Logger().ChannelMask & (1u << c)) && m.Channels->Published(c).ChangeWord &&
                LastShownFunction(c) != Logger().LastFunction[c])
              changed = true;
          if (changed) {
            RECT r;
            GetClientRect(w, &r);
            // Ends where the sub-value labels begin, since these do not depend on the readings.
            r.bottom = 3 * Ui.lineHeight + 16;
            InvalidateRect(w, &r, TRUE);
          }
          UpdateWindow(w);
          return 0;
        }
        case 6002:
        case cmd::kRebuildView:
          if (Minimised() || (LOWORD(wp) == cmd::kRebuildView && ViewRepaintHeld())) return 0;
          InvalidateRect(w, nullptr, TRUE);
          UpdateWindow(w);
          return 0;
        case kCursorTimeCommand: {
          if (Minimised()) return 0;
          // Draws straight into the window, so a cursor move costs only the two time boxes and not
          // a whole header paint.
          HDC dc = GetDCFont(w);
          PaintCursorTime(dc);
          ReleaseDCFont(w, dc);
          return 0;
        }
        default: break;
      }
      break;
    case WM_KEYDOWN:
      // The cursor and the scrolling belong to the table, so keys also work while the header has
      // the focus.
      if (W().window) SendMessageA(W().window, WM_KEYDOWN, wp, lp);
      return 0;
    case WM_LBUTTONDOWN:
      if (Logger().SelMode == kSelectNone && !Minimised())
        SendMessageA(Shell.mainWindow, WM_COMMAND, cmd::kDisplaySetup, 0);
      return 0;
    default: break;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

// ---------------------------------------------------------------------------
// Print hook

void PrintLoggerView(HDC dc, int x, int y, int colour) {
  // Prints the header at y and the table right below it, using the windows' own paint functions.
  // The lambda returns the height it used; without a header the table starts at y.
  HWND table = W().window, header = Header();
  if (!table) return;
  auto draw = [&](HWND window, int top, bool isHeader) {
    RECT c;
    GetClientRect(window, &c);
    const int saved = SaveDC(dc);
    // Equal window and viewport extents give a scale of 1:1, so only the origin moves. The paint
    // functions can go on drawing from 0, 0.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, c.right, c.bottom, nullptr);
    SetViewportExtEx(dc, c.right, c.bottom, nullptr);
    SetViewportOrgEx(dc, x, top, nullptr);
    HGDIOBJ font = SelectObject(dc, Ui.UiFont ? Ui.UiFont : GetStockObject(DEFAULT_GUI_FONT));
    if (isHeader)
      PaintLoggerHeader(dc, colour);
    else
      PaintLoggerTable(dc);
    SelectObject(dc, font);
    HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    // The border lies one unit outside the client area and so covers none of the content.
    Rectangle(dc, -1, -1, c.right + 1, c.bottom + 1);
    SelectObject(dc, brush);
    SelectObject(dc, pen);
    RestoreDC(dc, saved);
    return static_cast<int>(c.bottom);
  };
  int top = y;
  if (header) top += draw(header, y, true);
  draw(table, top, false);
}

// ---------------------------------------------------------------------------
// Export

namespace {

// The clipboard block: a movable global memory block, grown when the text
// would not fit.
struct GlobalClipBlock : ClipBlock {
  // The block may move, so data is loaded again and pointers into the old block must not be kept.
  // If the reallocation fails, the old block stays valid under handle and is locked again, and the
  // owner still has one block to free.
  bool Grow(size_t want) override {
    if (want <= size) return true;
    GlobalUnlock(handle);
    HGLOBAL bigger = GlobalReAlloc(handle, want, GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (bigger) handle = bigger;
    data = static_cast<char*>(GlobalLock(handle));
    if (!bigger || !data) return false;
    size = want;
    return true;
  }
  // There is no destructor: CopyToClipboard must free the block or hand it to the clipboard.
  HGLOBAL handle = nullptr;
};

// Plans the range and size, asks where needed, writes the text into a global block and gives that
// to the clipboard. Each early exit after the allocation has to free the block and reset the wait
// cursor if it is set.
void CopyToClipboard(HWND owner) {
  const LoggerLayout& L = Logger();
  ClipPlan plan = PlanClipboardCopy(L.SelStart, L.SelEnd, L.ColumnCount,
                                    static_cast<int>(strlen(ChannelModel().CalcWidthTemplate)), TimeDisplayMode());
  if (plan.cut) MsgBoxId(owner, MB_YESNO | MB_ICONQUESTION, kTextClipTooMany, static_cast<long>(plan.requested));
  if (plan.tooLarge) {
    MsgBoxIdTask(MB_ICONEXCLAMATION | MB_OK, kTextNoMemory);
    return;
  }
  // end is excluded, so the difference is the number of rows. Closing the box without Yes cancels
  // the copy.
  if (plan.ask && MsgBoxId(owner, MB_YESNO | MB_ICONQUESTION, kTextClipQuestion,
                           static_cast<long>(plan.end - plan.first)) != IDYES)
    return;
  GlobalClipBlock block;
  block.handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, plan.size);
  block.data = block.handle ? static_cast<char*>(GlobalLock(block.handle)) : nullptr;
  if (!block.data) {
    if (block.handle) GlobalFree(block.handle);
    MsgBoxIdTask(MB_ICONEXCLAMATION | MB_OK, kTextNoMemory);
    return;
  }
  block.size = plan.size;
  SetWaitCursor(1);
  const int result = WriteLoggerExport(plan.first, plan.end, block);
  // Grow may have replaced the handle, so it is taken from the block again. The memory must be
  // unlocked before it goes to the clipboard.
  GlobalUnlock(block.handle);
  block.data = nullptr;
  if (result != kExportDone) {
    GlobalFree(block.handle);
    SetWaitCursor(0);
    // For this sink a failed write means that the block could not grow, hence the memory message.
    // Other results end without one here.
    if (result == kExportWriteFailed) MsgBoxIdTask(MB_ICONEXCLAMATION | MB_OK, kTextNoMemory);
    return;
  }
  // Cuts the block to the text and one byte for the terminating zero that CF_TEXT requires.
  HGLOBAL fitted = GlobalReAlloc(block.handle, block.length + 1, GMEM_MOVEABLE);
  if (!fitted) {
    GlobalFree(block.handle);
    SetWaitCursor(0);
    MsgBoxIdTask(MB_ICONEXCLAMATION | MB_OK, kTextNoMemory);
    return;
  }
  if (!OpenClipboard(owner)) {
    GlobalFree(fitted);
    SetWaitCursor(0);
    MessageBeep(MB_ICONEXCLAMATION);
    return;
  }
  EmptyClipboard();
  // Once SetClipboardData succeeds the system owns the memory and it must not be freed here; only
  // after a failure is it still ours.
  if (!SetClipboardData(CF_TEXT, fitted)) GlobalFree(fitted);
  CloseClipboard();
  SetWaitCursor(0);
}

void ExportToFile(HWND owner) {
  const LoggerLayout& L = Logger();
  // A drag upwards leaves the start above the end. From 12 to 7 this gives first 7 and end 13,
  // with end excluded: six records.
  const int32_t first = L.SelStart < L.SelEnd ? L.SelStart : L.SelEnd;
  const int32_t end = (L.SelStart < L.SelEnd ? L.SelEnd : L.SelStart) + 1;
  char path[300] = "";
  // After a failed open or write the user is told and gets the dialog again. A complete export, an
  // empty path or any other result leaves the loop.
  for (;;) {
    SaveFileDlg(Shell.instance, owner, path, ".TXT", 0);
    if (!path[0]) return;
    // Binary mode, so the line ends reach the file exactly as the export writes them.
    FILE* f = std::fopen(path, "wb");
    if (!f) {
      MsgBoxId(owner, MB_ICONEXCLAMATION | MB_OK, kTextWriteError, path);
      continue;
    }
    SetWaitCursor(1);
    FileSink sink(f);
    const int result = WriteLoggerExport(first < 0 ? 0 : first, end, sink);
    // A buffered write can fail only when the file is closed (a full disk).
    const bool closed = std::fclose(f) == 0;
    SetWaitCursor(0);
    if (result == kExportDone && closed) return;
    // A file that does not hold the whole export is not left behind.
    std::remove(path);
    if (result == kExportWriteFailed || (result == kExportDone && !closed)) {
      MsgBoxId(owner, MB_ICONEXCLAMATION | MB_OK, kTextWriteError, path);
      continue;
    }
    return;
  }
}

}  // namespace

// Exports the rows from SelStart to SelEnd, so callers must set these first and clear them
// afterwards. Does nothing in live mode.
void ExportLoggerRows(HWND owner, int toFile) {
  if (!FileMode()) return;
  BindHost();
  if (toFile)
    ExportToFile(owner);
  else
    CopyToClipboard(owner);
}

// Registered by OnCreate as the logger's hint source. Returns -1 when out holds a hint and 0 when
// there is none; with a positive size, out is terminated in either case.
int LoggerHint(HWND window, LPARAM point, char* out, int size) {
  if (size <= 0) return 0;
  out[0] = 0;
  HWND table = W().window, header = Header();
  if (!table || !header || !window) return 0;
  const LoggerLayout& L = Logger();
  if (window == table) {
    const int row = HintRowAt(static_cast<short>(HIWORD(point)));
    if (row < 0) return 0;
    snprintf(out, static_cast<size_t>(size), "%s", L.Hints[row]);
    return -1;
  }
  if (window == header) {
    const int column = HintColumnAt(static_cast<short>(LOWORD(point)));
    if (column < 0) return 0;
    // HintColumnAt counts visible columns, so HorzPos is added to reach the column list.
    GetChannelHintText(L.Columns[L.HorzPos + column].Channel, out, size);
    return -1;
  }
  return 0;
}
