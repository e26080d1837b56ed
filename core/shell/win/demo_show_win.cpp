#include "core/shell/win/demo_show_win.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/shell/win/menus_win.h"
#include "core/shell/win/toolbar_win.h"
#include "core/shell/win/ui_win.h"
#include "common/settings_helpers.h"
#include "core/model/channel_model.h"
#include "core/model/language_store.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_state.h"
#include "core/shell/command_line.h"
#include "core/shell/demo_show.h"
#include "core/shell/dispatcher.h"
#include "core/shell/main_window_rules.h"
#include "core/shell/win/start_panel_win.h"
#include "core/shell/menu_commands.h"
#include "core/shell/trace_log.h"

namespace {

constexpr int kStopButton = 1903;
constexpr int kPopupStopId = 1903;
constexpr int kBusyText = 6167;
constexpr int kStopText = 8002;

using DemoHelpFn = int(WINAPI*)(HWND, HINSTANCE, void*, int);
using DemoSetupFn = void(WINAPI*)(const char*, char*, int);

struct DemoShowWindows {
  HWND popup = nullptr;
  HWND stop = nullptr;
  int stopKey = 0;
  DemoPopupText text;
  int lastTour = 0;
  DemoBoxAnswerer answerer;
  int controlling = 0;
  // The show was started from the start panel, which comes back at its end.
  bool fromStartPanel = false;
  DemoShowHooks hooks;
};
DemoShowWindows g_demo;

void* DriverEntry(const char* name) { return g_demo.hooks.DriverEntry ? g_demo.hooks.DriverEntry(name) : nullptr; }

int LineHeight() { return Ui.lineHeight < 10 ? 10 : Ui.lineHeight; }

// The settings reader's source while the show loads its settings.
int AskDriverSetting(const char* key, char* value, int size) {
  auto setup = reinterpret_cast<DemoSetupFn>(DriverEntry("DemoSetup"));
  if (setup) setup(key, value, size);
  return 0;
}

// The driver's settings for the show; the user's were taken aside when the
// show was chosen.
void LoadDemoSettings() {
  DemoSettings().demoMode = 1;
  DemoSettings().source = AskDriverSetting;
  DemoSettings().loadingShow = 1;
  LoadIniSettings(1, 0);
  DemoSettings().loadingShow = 0;
}

// Places the popup 10 pixels inside the main window's bottom right corner
// with rounded corners, and its stop button inside its own corner.
void PlacePopup(int height) {
  RECT main;
  GetWindowRect(Shell.mainWindow, &main);
  const int width = (main.right - main.left) / 2;
  // Raised anew at every text: a dialog of the tour that closes activates the
  // main window, and Wine then stacks it above the popup although the popup
  // is topmost; asking for topmost again alone changes nothing there.
  SetWindowPos(g_demo.popup, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowPos(g_demo.popup, HWND_TOPMOST, main.right - 10 - width, main.bottom - 10 - height, width, height,
               SWP_NOACTIVATE);
  SetWindowRgn(g_demo.popup, CreateRoundRectRgn(0, 0, width + 1, height + 1, 20, 20), TRUE);
  if (g_demo.stop) {
    RECT b;
    GetWindowRect(g_demo.stop, &b);
    const int bw = b.right - b.left, bh = b.bottom - b.top;
    MoveWindow(g_demo.stop, width - 10 - bw, height - 10 - bh, bw, bh, TRUE);
  }
}

int CreateShowPopup() {
  const int h = LineHeight();
  g_demo.text = DemoPopupText();
  g_demo.popup = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "MultRemoteWCl", "", WS_POPUP, 0, 0, 100,
                                 4 * h + 3 * h / 2, Shell.mainWindow, nullptr, Shell.instance, nullptr);
  if (!g_demo.popup) return 0;
  PlacePopup(4 * h + 3 * h / 2);
  ShowWindow(g_demo.popup, SW_SHOWNOACTIVATE);
  SetWindowPos(Shell.mainWindow, g_demo.popup, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return 1;
}

// The toolbar follows its setting, and the window is painted with the
// settings now in force.
void ShowWithSettings() {
  ShowToolbar(Settings().View.ScreenFlags[1] ? 1 : 0);
  InvalidateRect(Shell.mainWindow, nullptr, TRUE);
}

bool ProgramBusy(HWND window) {
  HWND popup = GetLastActivePopup(window);
  return Program.state != 0 || (popup && popup != window);
}

class ProgramBoxHost : public DemoBoxHost {
 public:
  bool ProgramIdle() override { return Program.state == 0; }
  void CloseFile() override {
    if (g_demo.hooks.CloseFile) g_demo.hooks.CloseFile();
  }
  uintptr_t OpenBox() override {
    HWND popup = GetLastActivePopup(Shell.mainWindow);
    if (!popup || popup == Shell.mainWindow || popup == g_demo.popup) return 0;
    return reinterpret_cast<uintptr_t>(popup);
  }
  void PressButton(uintptr_t box, int id) override {
    HWND control = GetDlgItem(reinterpret_cast<HWND>(box), id);
    if (!control) return;
    SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    Sleep(300);
    SendMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  }
  void EndBox(uintptr_t box) override { EndDialog(reinterpret_cast<HWND>(box), 1); }
  void Trace(const char* line) override { Tescik("%s", line); }
  void EnableMain(bool enable) override { EnableWindow(Shell.mainWindow, enable); }
  void WaitCursor(bool wait) override { SetCursor(LoadCursor(nullptr, wait ? IDC_WAIT : IDC_ARROW)); }
  void RestartShow() override { PostMessageA(Shell.mainWindow, WM_COMMAND, cmd::kDemoShow, 0); }
  void RestoreSettings() override {
    RestoreIniSnapshot();
    ShowWithSettings();
  }
  void CleanUpEnded() override {
    // A show started from the start panel leaves it as it found it.
    if (StartPanelBackAfterShow(g_demo.fromStartPanel, Program.demo, Program.state, AutoModeLetter()) &&
        Program.ShowState == 4) {
      Program.ShowState = 0;
      StartPanel(1);
    }
    g_demo.fromStartPanel = false;
  }
};

void PaintPopup(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT r;
  GetClientRect(window, &r);
  const int colours = GetDeviceCaps(dc, NUMCOLORS);
  if (colours > 4 || colours <= 0) {
    HBRUSH brush = CreateSolidBrush(g_demo.text.highlight ? RGB(255, 255, 128) : RGB(128, 255, 128));
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
    HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
    RoundRect(dc, r.left + 1, r.top + 1, r.right, r.bottom, 20, 20);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
  }
  HGDIOBJ oldFont = Ui.UiFont ? SelectObject(dc, Ui.UiFont) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  const DemoPopupLayout layout = LayoutDemoPopup(g_demo.text, LineHeight());
  if (layout.titleTop >= 0)
    TextOutA(dc, 10, layout.titleTop, g_demo.text.title, static_cast<int>(strlen(g_demo.text.title)));
  for (int i = 0; i < kDemoPopupLines; ++i) {
    const char* line = g_demo.text.lines[i];
    if (layout.lineTop[i] >= 0) TextOutA(dc, 10, layout.lineTop[i], line, static_cast<int>(strlen(line)));
  }
  if (oldFont) SelectObject(dc, oldFont);
  EndPaint(window, &ps);
}

}  // namespace

DemoShowHooks& DemoShowUi() { return g_demo.hooks; }

HWND DemoShowPopupWindow() { return g_demo.popup; }

LRESULT CALLBACK RemoteWndProc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: {
      const int h = LineHeight();
      char text[49] = {};
      LoadStringX(kStopText, text, sizeof text);
      HDC dc = GetDC(window);
      HGDIOBJ old = Ui.UiFont ? SelectObject(dc, Ui.UiFont) : nullptr;
      SIZE x = {8, 8};
      GetTextExtentPoint32A(dc, "X", 1, &x);
      if (old) SelectObject(dc, old);
      ReleaseDC(window, dc);
      const int bh = h * 3 / 2 < 10 ? 10 : h * 3 / 2, bw = 10 * x.cx < 40 ? 40 : 10 * x.cx;
      g_demo.stop = CreateWindowA("BUTTON", text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, bw, bh, window,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPopupStopId)), Shell.instance,
                                  nullptr);
      if (g_demo.stop && Ui.UiFont) SendMessageA(g_demo.stop, WM_SETFONT, reinterpret_cast<WPARAM>(Ui.UiFont), 0);
      g_demo.stopKey = ButtonAccelKey(text);
      return 0;
    }
    case WM_PAINT: PaintPopup(window); return 0;
    case WM_KEYDOWN:
      if (g_demo.stopKey && static_cast<int>(wp) == g_demo.stopKey)
        PostMessageA(Shell.mainWindow, WM_COMMAND, kStopButton, 0);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wp) == kPopupStopId) PostMessageA(Shell.mainWindow, WM_COMMAND, kStopButton, 0);
      return 0;
    case WM_DESTROY:
      g_demo.popup = nullptr;
      g_demo.stop = nullptr;
      return 0;
    default: return DefWindowProcA(window, msg, wp, lp);
  }
}

void DestroyDemoPopup() {
  if (g_demo.popup && IsWindow(g_demo.popup)) DestroyWindow(g_demo.popup);
  g_demo.popup = nullptr;
  g_demo.stop = nullptr;
}

int StartDemoShow(HWND window) {
  // From the start panel (state 0) too: the panel goes only when a show starts.
  if (Program.demo || (Program.ShowState != 4 && Program.ShowState != 0)) return 0;
  if (ProgramBusy(window)) {
    MsgBoxId(window, MB_ICONWARNING | MB_OK, kBusyText);
    return 0;
  }
  auto help = reinterpret_cast<DemoHelpFn>(DriverEntry("DemoHelp"));
  if (!help) return 0;
  const int chosen = help(window, Shell.instance, reinterpret_cast<void*>(&LoadStringXfar), g_demo.lastTour);
  // A cancel starts nothing. "Show all" (-2) plays the pages, which go on
  // into the tour that follows them; any other answer is the chosen tour,
  // which the driver plays from its next tick.
  if (chosen == -1) return 1;
  // The user's settings go aside first: a show that could not bring them
  // back would leave its own in their place, so it does not start (a
  // message has said why).
  if (!TakeIniSnapshot()) return 1;
  if (chosen >= 0) g_demo.lastTour = chosen;
  g_demo.answerer.restart = 1;
  const int was = Program.ShowState;
  Program.ShowState = 3;
  SetMenuState(1000);
  if (!CreateShowPopup()) {
    Program.ShowState = was;
    RestoreIniSnapshot();
    return 0;
  }
  g_demo.fromStartPanel = was == 0;
  if (was == 0) StartPanel(3);
  Program.demo = 1;
  SetFocus(window);
  LoadDemoSettings();
  if (chosen == -2 && !(g_demo.hooks.StartPages && g_demo.hooks.StartPages(LanguageStore().current))) {
    DemoShowControl(4);
    return 1;
  }
  ShowWithSettings();
  return 1;
}

int DemoShowControl(int input) {
  // The pages are done and the tour takes the window over: the last page
  // was drawn across the main window's client area, views included, so all
  // of it is painted again at once, not only what the views cover.
  if (input == kDemoPagesDoneTourBegins) {
    RedrawWindow(Shell.mainWindow, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return 0;
  }
  // The pages ending without a tour end the show like its end code.
  if (input != 4 && input != 2) return 0;
  if (Program.ShowState == 4 || g_demo.controlling) return 0;
  g_demo.controlling = 1;
  const int was = Program.ShowState;
  Program.ShowState = 4;
  if (was != 3) SetMenuState(1000);
  SetFocus(Shell.mainWindow);
  // The show's recording, still open, is closed by the clean-up that
  // follows: the user's settings come back at its end.
  g_demo.answerer.settingsWaiting = was == 3 && Program.state != 0;
  if (g_demo.hooks.FreeShow) g_demo.hooks.FreeShow();
  DemoSettings().demoMode = 0;
  if (g_demo.hooks.LoadDriver) g_demo.hooks.LoadDriver(ChannelModel().Family);
  SetMenuState(1000);
  ShowWithSettings();
  if (was == 3) AnswerDemoBoxes(1);
  g_demo.controlling = 0;
  return 1;
}

int EndDemoShowForExit() {
  if (Program.ShowState != 3 || g_demo.controlling) return 0;
  g_demo.controlling = 1;
  Program.ShowState = 4;
  // The popup goes, the driver lets its show go and the settings taken
  // aside at the start come back, before the closing window saves them.
  if (g_demo.hooks.FreeShow) g_demo.hooks.FreeShow();
  DemoSettings().demoMode = 0;
  g_demo.controlling = 0;
  return 1;
}

void RestoreShowSettings() {
  if (!g_demo.answerer.settingsWaiting) RestoreIniSnapshot();
}

int DemoCleanUpForExit() { return CleanUpForExit(g_demo.answerer) ? 1 : 0; }

void ShowDemoText(int id, int mode) {
  if (!g_demo.popup) return;
  char text[512] = {};
  if (id != 1) LoadStringX(id, text, sizeof text);
  RECT client;
  GetClientRect(g_demo.popup, &client);
  HDC dc = GetDC(g_demo.popup);
  HGDIOBJ old = Ui.UiFont ? SelectObject(dc, Ui.UiFont) : nullptr;
  ShowDemoTextIn(g_demo.text, id, mode, text, client.right - 20, [dc](const char* t, int n) {
    SIZE s = {0, 0};
    GetTextExtentPoint32A(dc, t, n, &s);
    return static_cast<int>(s.cx);
  });
  if (old) SelectObject(dc, old);
  ReleaseDC(g_demo.popup, dc);
  PlacePopup(DemoPopupHeight(g_demo.text, LineHeight()));
  if (mode == 0) {
    g_demo.text.highlight = 1;
    InvalidateRect(g_demo.popup, nullptr, TRUE);
    UpdateWindow(g_demo.popup);
    Sleep(500);
    g_demo.text.highlight = 0;
  }
  InvalidateRect(g_demo.popup, nullptr, TRUE);
  g_demo.text.firstMove = 1;
}

void MoveDemoCursor(int x, int y) {
  if (g_demo.text.firstMove && g_demo.popup) {
    RECT r;
    GetWindowRect(g_demo.popup, &r);
    SetCursorPos(r.left, r.top);
    g_demo.text.firstMove = 0;
  }
  if (!g_demo.popup) return;
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  POINT start;
  GetCursorPos(&start);
  const int delay = DemoCursorStepDelay(start.x, start.y, x, y);
  for (int i = 0; i <= kDemoCursorSteps; ++i) {
    SetCursorPos(DemoCursorStep(start.x, x, i), DemoCursorStep(start.y, y, i));
    Sleep(i < kDemoCursorSteps ? delay : kDemoCursorRestMs);
  }
}

int AnswerDemoBoxes(int start) {
  ProgramBoxHost host;
  if (start) {
    StartAnsweringBoxes(g_demo.answerer, host, GetTickCount());
    return 1;
  }
  return AnswerDemoBoxesTick(g_demo.answerer, host, GetTickCount());
}
