// The main window "MultMWCl": its messages, the 100 ms timer loop, scrolling
// of the fixed view layout, minimum sizes and the copy of a screen area.
#include <windows.h>
#include <commctrl.h>
#include <dde.h>

#include "acquisition/acq_session.h"
#include "acquisition/acq_step.h"
#include "acquisition/driver_host.h"
#include "acquisition/live_records.h"
#include "acquisition/remote_link.h"
#include "common/settings_helpers.h"
#include "core/formula/calc_channels.h"
#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_save.h"
#include "core/datafile/mdf_writer.h"
#include "common/text_ids.h"
#include "core/settings/settings_state.h"
#include "views/print/win/print_job_win.h"
#include "app/app.h"
#include "core/shell/win/demo_show_win.h"
#include "core/model/channel_model.h"
#include "core/shell/command_support.h"
#include "core/shell/main_window_rules.h"
#include "core/shell/menu_commands.h"
#include "core/settings/settings_file.h"
#include "core/model/time_base.h"
#include "acquisition/win/dde_server_win.h"
#include "core/shell/win/language_win.h"
#include "acquisition/win/lut_host_win.h"
#include "core/shell/win/menus_win.h"
#include "core/shell/win/start_panel_win.h"
#include "readout/readout_state.h"
#include "core/shell/win/status_bar_win.h"
#include "core/shell/win/status_line_win.h"
#include "core/shell/win/toolbar_win.h"
#include "core/shell/win/ui_win.h"
#include "views/common/win/view_windows_win.h"
#include "views/common/win/view_procs.h"

MainWindowState MainWin;

namespace {

// The timer that tries a close again which came while a command was still
// running (timer 1 is the main timer).
constexpr UINT_PTR kCloseLaterTimer = 2;
// Commands in progress: a command that shows a dialog or a message box (the
// program's or a driver's) runs that dialog's message loop, in which a close
// request is dispatched too.
int g_commandsRunning = 0;

// Whether a close must wait: a close that comes while a command still runs
// (its dialog's loop dispatched it) or while a dialog disables the window
// would unload the driver and destroy the window under the running command,
// which then returns into freed code.
bool CloseMustWait(HWND window) { return g_commandsRunning > 0 || !IsWindowEnabled(window); }

DWORD MainStyle(HWND window) { return static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)); }

// Closes the data before the program ends, asking what the close command
// asks. A running show's data are the show's: they go without a question,
// as the show's end discards them, and the show ends before the window
// goes, so that the user's settings are saved, not the show's.
void CloseDataForExit(HWND window) {
  if (Program.ShowState == 3) {
    if (Program.state != 0) MainWndCommand(window, cmd::kCloseNoSave, 0);
    EndDemoShowForExit();
    return;
  }
  if (Program.state != 0) MainWndCommand(window, cmd::kClose, 0);
}

// Warnings raised by the examination run after the words were written back,
// so that the commands' answers change the live words.
struct RaisedWarnings {
  int commands[4];
  int count;
};

void RaiseWarning(int command, void* ctx) {
  auto* raised = static_cast<RaisedWarnings*>(ctx);
  if (raised->count < 4) raised->commands[raised->count++] = command;
}

void ExamineAcquisitionWarnings() {
  WarningWords words;
  words.unitChange = AcqWarnings().UnitChangeWarning;
  words.recordWrite = RecordingWriter().warningWord;
  words.noData = AcqWarnings().NoDataWarning;
  words.dataLoss = AcqWarnings().DataLossWarning;
  RaisedWarnings raised = {{}, 0};
  ExamineWarnings(words, MainWin.suppressNoData, &MainWin.warningBox, RaiseWarning, &raised,
                  &AcqWarnings().SlowDataMask);
  AcqWarnings().UnitChangeWarning = words.unitChange;
  RecordingWriter().warningWord = words.recordWrite;
  AcqWarnings().NoDataWarning = words.noData;
  AcqWarnings().DataLossWarning = words.dataLoss;
  for (int i = 0; i < raised.count; ++i) MainWndCommand(Shell.mainWindow, raised.commands[i], 0);
}

void StoreRepeatSeries(const RepeatSeries& series) {
  AutoRecordSetup& numbered = FileHost().AutoSetup();
  numbered.FilesToWrite = series.counter;
  numbered.FileNumber = series.fileNumber;
}

// What the timer's acquisition and end-of-recording steps do in the program.
class ProgramTimerHost : public TimerStepHost {
 public:
  ProgramTimerHost(HWND window, const RepeatSeries& series) : window_(window), series_(series) {}
  double Now() override { return GetTimeNow(1); }
  double FloorSecond(double t) override { return FloorTime(t); }
  void AcquireSamples() override { ::AcquireSamples(); }
  void RedrawStatusTime() override { ::RedrawStatusLine(window_, 0); }
  RecordingEndInput RecordingEnd() override {
    RecordingEndInput in;
    in.recording = Program.recording;
    // Repeat recordings are the numbered files of the trigger and recording
    // set-up, with a file count armed when the measurement started.
    in.repeatMode = RepeatModeOn(FileHost().AutoSetup().AutoNaming, Program.repeatAtStart);
    const RecordingTriggerState& trigger = FileHost().Trigger();
    in.triggerMode = trigger.Mode;
    in.countdown = trigger.Countdown;
    in.recordsWritten = Recording().recordCount;
    in.ringSize = Settings().Recording.RecordCount;
    return in;
  }
  void StopRecording(int how) override { MainWndCommand(window_, cmd::kStopRecording, how); }
  int SaveAutomatic() override { return SaveRecording(window_, 2); }
  long MarkSaved() override {
    Recording().recordCount = -Recording().recordCount;
    Program.records = Recording().recordCount;
    return Recording().recordCount;
  }
  int ResetDataCaches() override { return GetDataRecord(-1, nullptr, 0); }
  void ExtendRecorderTimeAxis() override {}  // the Y-t recorder keeps its own axis until it is built
  void StartNextRecording() override {
    // The next file is named and counted from the series as it stands now.
    StoreRepeatSeries(series_);
    startedNext = true;
    ::ResetAcquisition();
    MainWndCommand(window_, cmd::kStartRecording, 0);
  }
  void ShowRecordingDone() override { MsgBoxIdTask(MB_ICONINFORMATION | MB_OK, text_id::kRecordingDone); }
  void RedrawStatusLine() override { ::RedrawStatusLine(window_, 1); }

  bool startedNext = false;  // the next file's start took the series over

 private:
  HWND window_;
  const RepeatSeries& series_;
};

void TimerStep(HWND window) {
  Now() = GetTimeNow(1);
  // The clean-up after a show takes the tick while it has work.
  if (AnswerDemoBoxes(0)) return;
  if (Program.demo && Program.ShowState == 3 && DemoShowPopupWindow() && !MainWin.stepRunning) {
    MainWin.stepRunning = 1;
    int input = DrvDemoTick();
    MainWin.stepRunning = 0;
    DemoShowControl(input);
  }
  if (Now() > MainWin.nextSecond) {
    DrvCheckIC();
    MainWin.nextSecond = Now() + 1.0;
  }
  ShowCommLeds(0);
  if (Program.printing || Program.suspend) return;
  ExamineAcquisitionWarnings();
  LutTimerStep();
  TimerLoopState loop;
  loop.stepRunning = MainWin.stepRunning;
  loop.lastStep = MainWin.lastStep;
  loop.lastShownSecond = MainWin.lastShownSecond;
  RepeatSeries series;
  // The series runs on the numbered files' own count and number, which the
  // recording writer names each file by.
  AutoRecordSetup& numbered = FileHost().AutoSetup();
  series.counter = numbered.FilesToWrite;
  series.fileNumber = numbered.FileNumber;
  series.atStart = Program.repeatAtStart;
  ProgramTimerHost host(window, series);
  // The flag is set in MainWin while the step runs, so that a nested tick
  // (message boxes, saving) sees it.
  MainWin.stepRunning = 1;
  int ran = RunTimerSteps(loop, series, Now(), host);
  MainWin.stepRunning = loop.stepRunning;
  if (!ran) return;
  MainWin.lastStep = loop.lastStep;
  MainWin.lastShownSecond = loop.lastShownSecond;
  if (!host.startedNext) StoreRepeatSeries(series);
}

void OnScroll(HWND window, int bar, WPARAM wp) {
  int& pos = bar == SB_HORZ ? Shell.scrollX : Shell.scrollY;
  int max = bar == SB_HORZ ? Shell.scrollMaxX : Shell.scrollMaxY;
  if (max <= 0) return;
  int next = ScrollPosFromCode(max, pos, static_cast<uint32_t>(wp));
  if (next == pos) return;
  int delta = pos - next;
  pos = next;
  SetScrollPos(window, bar, pos, TRUE);
  InvalidateRect(window, nullptr, TRUE);
  if (bar == SB_HORZ)
    ScrollViewsBy(delta, 0);
  else
    ScrollViewsBy(0, delta);
}

void OnSize(HWND window, WPARAM wp) {
  if (wp == SIZE_MINIMIZED) {
    SetMainTitle(0);
    return;
  }
  SetMainTitle(1);
  if (!Shell.sizing) {
    Shell.sizing = 1;
    UpdateScrollRanges(window);
    EnsureMinWindowSize(window);
    if (Program.state != 0) {
      DestroyViewWindows();
      CreateViewWindows();
    }
    InvalidateRect(window, nullptr, TRUE);
    PlaceStatusBar(window);
    if (!Program.demo) StartPanel(2);
    Shell.sizing = 0;
  }
  CreateToolbar();
}

void OnKeyDown(HWND window, WPARAM key, LPARAM lp) {
  if (key == VK_ESCAPE && RemoteLink().State > kRemoteConnecting) {
    // Esc offers to hang up the modem or network-box line.
    HangUpConnection(1);
    return;
  }
  if ((key == VK_INSERT || key == 'C') && (GetKeyState(VK_CONTROL) & 0x8000)) {
    CopyCommand(cmd::kCopy, 0);
    return;
  }
  if (key == VK_SPACE) {
    // The space bar takes a manual sample when the button is there.
    HWND manual = GetDlgItem(window, cmd::kManualSample);
    if (manual) SendMessageA(manual, BM_CLICK, 0, 0);
    return;
  }
  if (key == VK_SHIFT) {
    MainWin.shift = 1;
    return;
  }
  if (key == VK_TAB) {
    HWND selector = GetDlgItem(window, cmd::kDataSetSelector);
    if (selector && Recording().dataSetCount > 1) {
      SendMessageA(selector, CB_SHOWDROPDOWN, TRUE, 0);
      SetFocus(selector);
    }
    return;
  }
  for (int slot : {10, 14, 12, 16})
    if (ViewPresent[slot]) {
      SendMessageA(ViewWindows[slot], WM_KEYDOWN, key, lp);
      return;
    }
}

}  // namespace

void GetMinTrackSize(HWND window, POINT* out) {
  MinSize m = MinClientSize(Program.state, Program.viewMode, 1);
  RECT r = {0, 0, m.widthChars * Ui.digitWidth, m.heightLines * Ui.lineHeight + Shell.toolbarHeight};
  AdjustWindowRect(&r, MainStyle(window), TRUE);
  out->x = r.right - r.left;
  out->y = r.bottom - r.top;
}

void EnsureMinWindowSize(HWND window) {
  if (!window || IsZoomed(window)) return;
  MinSize m = MinClientSize(Program.state, Program.viewMode, 0);
  int needW = m.widthChars * Ui.digitWidth, needH = m.heightLines * Ui.lineHeight + Shell.toolbarHeight;
  RECT client, frame;
  GetClientRect(window, &client);
  int dx = needW - client.right, dy = needH - client.bottom;
  if (dx <= 0 && dy <= 0) return;
  GetWindowRect(window, &frame);
  SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left + (dx > 0 ? dx : 0),
               frame.bottom - frame.top + (dy > 0 ? dy : 0), SWP_NOMOVE | SWP_NOZORDER);
}

void UpdateScrollRanges(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  DWORD style = MainStyle(window);
  int vBar = GetSystemMetrics(SM_CXVSCROLL), hBar = GetSystemMetrics(SM_CYHSCROLL);
  int w = client.right + ((style & WS_VSCROLL) ? vBar : 0);
  int h = client.bottom + ((style & WS_HSCROLL) ? hBar : 0);
  ScrollRanges r =
      ComputeScrollRanges(Shell.design.right, Shell.design.bottom, w, h, MainWin.fullSize, vBar, hBar);
  Shell.scrollMaxX = r.maxX;
  Shell.scrollMaxY = r.maxY;
  if (Shell.scrollX > r.maxX) Shell.scrollX = r.maxX;
  if (Shell.scrollY > r.maxY) Shell.scrollY = r.maxY;
  SetScrollRange(window, SB_HORZ, 0, r.maxX, FALSE);
  SetScrollRange(window, SB_VERT, 0, r.maxY, FALSE);
  SetScrollPos(window, SB_HORZ, Shell.scrollX, TRUE);
  SetScrollPos(window, SB_VERT, Shell.scrollY, TRUE);
  ShowScrollBar(window, SB_HORZ, r.maxX > 0);
  ShowScrollBar(window, SB_VERT, r.maxY > 0);
}

int ScrollViewsBy(int dx, int dy) {
  int moved = 0;
  for (int s = 0; s < 17; ++s) {
    if (!ViewPresent[s]) continue;
    RECT r;
    GetWindowRect(ViewWindows[s], &r);
    MapWindowPoints(nullptr, Shell.mainWindow, reinterpret_cast<POINT*>(&r), 2);
    SetWindowPos(ViewWindows[s], nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ++moved;
  }
  return moved;
}

void StartAreaCopy() {
  MainWin.savedCursor = GetCursor();
  SetCursor(MainWin.cursors[5] ? MainWin.cursors[5] : LoadCursor(nullptr, IDC_CROSS));
  SetCapture(Shell.mainWindow);
  MainWin.selection = 1;
}

void CopyCommand(int command, LPARAM lp) {
  if (Program.viewMode == 3 && ViewPresent[12] && !CommandNotBuilt(1302)) {
    SendMessageA(ViewWindows[12], WM_COMMAND, command, lp);
  } else if (MainWin.selection == 0) {
    StartAreaCopy();
  }
}

void DrawSelectionBox() {
  POINT a = MainWin.anchor, c = MainWin.current;
  if (a.x == c.x || a.y == c.y) return;
  ClientToScreen(Shell.mainWindow, &a);
  ClientToScreen(Shell.mainWindow, &c);
  HDC dc = GetDC(nullptr);
  HPEN pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  int oldRop = SetROP2(dc, R2_XORPEN);
  SetROP2(dc, R2_NOT);
  Rectangle(dc, a.x, a.y, c.x, c.y);
  SetROP2(dc, oldRop);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  ReleaseDC(nullptr, dc);
}

void CopyAreaToClipboard() {
  POINT a = MainWin.anchor, c = MainWin.current;
  ClientToScreen(Shell.mainWindow, &a);
  ClientToScreen(Shell.mainWindow, &c);
  int left = a.x < c.x ? a.x : c.x, top = a.y < c.y ? a.y : c.y;
  int w = abs(c.x - a.x), h = abs(c.y - a.y);
  if (w == 0 || h == 0) return;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, w, h, screen, left, top, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (!OpenClipboard(Shell.mainWindow)) {
    DeleteObject(bitmap);
    MessageBeep(MB_ICONEXCLAMATION);
    return;
  }
  EmptyClipboard();
  SetClipboardData(CF_BITMAP, bitmap);
  CloseClipboard();
}

LRESULT CALLBACK MainWndProc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  // Activation, focus, commands, menus and clicks break the hidden version
  // box's key sequence; key releases feed it (WM_KEYUP below).
  switch (msg) {
    case WM_ACTIVATE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_COMMAND:
    case WM_INITMENUPOPUP:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: CheckHiddenKeys(0); break;
  }
  switch (msg) {
    case WM_CREATE:
      Shell.mainWindow = window;
      MainWin.cursors[0] = LoadCursor(nullptr, IDC_UPARROW);
      MainWin.cursors[1] = LoadCursor(nullptr, IDC_ARROW);
      MainWin.cursors[2] = LoadCursor(nullptr, IDC_WAIT);
      for (int i = 1; i <= 8 && i + 2 < 12; ++i)
        MainWin.cursors[i + 2] = LoadCursorA(Shell.instance, MAKEINTRESOURCEA(i));
      MainWin.shift = 0;
      PlaceStatusBar(window);
      DefaultPrinterExists();
      return 0;
    case WM_WININICHANGE:
    case WM_DEVMODECHANGE:
      // The default printer may have come or gone: command 1006 follows.
      if (DefaultPrinterExists() && GetMenu(window)) EnableMenuItem(GetMenu(window), 1006, MF_BYCOMMAND | MF_ENABLED);
      SetMenuState(-1);
      break;
    case WM_DDE_INITIATE: DDEInitiate(window, reinterpret_cast<HWND>(wp), lp); return 0;
    case WM_DESTROY:
      MarkInstanceClosing(window, true);
      Program.suspend = 1;
      DDETerminateAll();
      if (Shell.settingsLoaded) SaveIniSettings(0);
      DestroyManualButton();
      DestroyDataSetSelector();
      if (Program.demo) DrvDemoFree();
      KillTimer(window, 1);
      KillTimer(window, kCloseLaterTimer);
      SetCommSession(window, kSessionClose);
      HangUpConnection(0);
      RecordSource(-1, 0, 0, 0);
      RecordSource(-2, 0, 0, 0);
      DropRecordCache();
      DestroyMainMenu();
      StartPanel(3);
      SelectPrinterDC(-1, 0);
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      MarkInstanceClosing(window, false);
      UnloadDriver();
      FreeGlobalBuffers();
      if (Shell.palette) DeleteObject(Shell.palette);
      Shell.palette = nullptr;
      for (int i = 3; i < 12; ++i)
        if (MainWin.cursors[i]) DestroyCursor(MainWin.cursors[i]);
      Shell.mainWindow = nullptr;
      break;
    case WM_SIZE: OnSize(window, wp); return 0;
    case WM_ACTIVATE:
      if (LOWORD(wp) != WA_INACTIVE && !Shell.painting && Program.ShowState == 0)
        InvalidateRect(window, nullptr, TRUE);
      break;
    case WM_PALETTECHANGED:
      if (!Shell.painting && Program.ShowState == 0) InvalidateRect(window, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: MainWin.shift = 0; break;
    case WM_PAINT: {
      Shell.painting = 1;
      PAINTSTRUCT ps;
      HDC dc = BeginPaintFont(window, &ps);
      DrawMainFrame(window, dc);
      if (Program.ShowState == 3) DrvDemoPaint(dc);
      if (Program.printing)
        Program.suspend = 2;
      else
        PaintStatusLine(dc, 1);
      EndPaintFont(window, &ps);
      Shell.painting = 0;
      return 0;
    }
    case WM_CLOSE:
      // The clean-up after a show holds the window disabled: it goes on at
      // once, and the close follows it with nothing left to ask.
      if (DemoCleanUpForExit()) MarkInstanceClosing(window, true);
      // Tried again once the command has ended.
      if (CloseMustWait(window)) {
        SetTimer(window, kCloseLaterTimer, 500, nullptr);
        return 0;
      }
      // A start meanwhile waits for this instance's end, also while the
      // close asks whether to save; an answer that keeps the program
      // running lets it show this window instead. The end may take a few
      // seconds before the settings are saved: under Wine with no window
      // manager (a prefix without the X11 driver's "Managed" set to N) the
      // window's hiding at its destruction waits about 2 s for one.
      MarkInstanceClosing(window, true);
      Program.suspend = 1;
      CloseDataForExit(window);
      if (Program.state == 0) {
        MainWndCommand(window, cmd::kExit, 0);
      } else {
        Program.suspend = 0;
        MarkInstanceClosing(window, false);
      }
      return 0;
    case WM_QUERYENDSESSION: CloseDataForExit(window); return Program.state == 0;
    case WM_GETMINMAXINFO:
      if (!IsIconic(window) && !IsZoomed(window) && Ui.UiFont) {
        POINT p;
        GetMinTrackSize(window, &p);
        reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = p;
      }
      return 0;
    case WM_DRAWITEM:
      if (wp == 0x1EE7 || reinterpret_cast<const DRAWITEMSTRUCT*>(lp)->hwndItem == Shell.statusBar) {
        DrawProgressPart(reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
        return TRUE;
      }
      break;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lp);
      if (header->code == TTN_NEEDTEXTA) {
        GetToolTipText(reinterpret_cast<NMTTDISPINFOA*>(lp));
        return 0;
      }
      break;
    }
    case WM_KEYDOWN: OnKeyDown(window, wp, lp); return 0;
    case WM_KEYUP:
      // Every other released key goes to the hidden version box's key tracker.
      if (wp == VK_SHIFT)
        MainWin.shift = 0;
      else if (wp != VK_SPACE)
        CheckHiddenKeys(static_cast<int>(wp));
      return 0;
    case WM_COMMAND: {
      if (LOWORD(wp) == 9998 && HIWORD(wp) == CBN_DROPDOWN) DataSetSelectorDropped(1);
      if (LOWORD(wp) == 9998 && HIWORD(wp) == CBN_CLOSEUP) DataSetSelectorDropped(0);
      // A command that reports "handled" (the demonstration queries)
      // answers with its result value.
      ++g_commandsRunning;
      const int handled = MainWndCommand(window, wp, lp);
      --g_commandsRunning;
      if (handled) return Program.commandResult;
      return 0;
    }
    case WM_SYSCOMMAND: {
      UINT code = static_cast<UINT>(wp & 0xFFF0);
      if ((code == SC_MINIMIZE || code == SC_MAXIMIZE || code == SC_MOVE || code == SC_RESTORE ||
           code == SC_SIZE) &&
          Program.ShowState != 4) {
        if (Program.demo) return 0;
        MainWndCommand(window, 0, 0);
      }
      break;
    }
    case WM_TIMER:
      if (wp == 1) TimerStep(window);
      if (wp == kCloseLaterTimer && !CloseMustWait(window)) {
        KillTimer(window, kCloseLaterTimer);
        PostMessageA(window, WM_CLOSE, 0, 0);
      }
      return 0;
    case WM_HSCROLL: OnScroll(window, SB_HORZ, wp); return 0;
    case WM_VSCROLL: OnScroll(window, SB_VERT, wp); return 0;
    case WM_INITMENUPOPUP: SetMenuState(-1); break;
    case WM_MOUSEMOVE:
      if (MainWin.selection == 2) {
        int x = static_cast<short>(LOWORD(lp)), y = static_cast<short>(HIWORD(lp));
        if (x > MainWin.anchor.x + 4 && y > MainWin.anchor.y + 4) {
          DrawSelectionBox();
          MainWin.current = {x, y};
          DrawSelectionBox();
        }
      }
      return 0;
    case WM_LBUTTONDOWN:
      if (MainWin.selection == 1) {
        MainWin.selection = 2;
        MainWin.anchor = MainWin.current = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        POINT p = {MainWin.anchor.x + 10, MainWin.anchor.y + 10};
        ClientToScreen(window, &p);
        SetCursorPos(p.x, p.y);
        DrawSelectionBox();
        if (MainWin.cursors[9]) SetCursor(MainWin.cursors[9]);
      }
      return 0;
    case WM_LBUTTONUP:
      if (MainWin.selection == 2) {
        MainWin.selection = 0;
        SetCursor(MainWin.savedCursor);
        DrawSelectionBox();
        CopyAreaToClipboard();
      }
      if (GetCapture() == window) ReleaseCapture();
      return 0;
    case WM_MOUSEWHEEL:
      // The wheel scrolls the logger, else the Y-t recorder, under the pointer.
      if (GetFocus() == window) {
        POINT p = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        for (int slot : {12, 10}) {
          if (!ViewPresent[slot]) continue;
          RECT r;
          GetWindowRect(ViewWindows[slot], &r);
          if (PtInRect(&r, p)) SendMessageA(ViewWindows[slot], WM_MOUSEWHEEL, wp, lp);
          break;
        }
      }
      return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      if (MainWin.selection) {
        MainWin.selection = 0;
        SetCursor(MainWin.savedCursor);
      }
      if (GetCapture() == window) ReleaseCapture();
      if (msg == WM_RBUTTONUP) ShowRightMenu(lp);
      return 0;
  }
  return DefWindowProcA(window, msg, wp, lp);
}
