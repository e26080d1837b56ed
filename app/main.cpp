// veltrano.exe: the entry point, the command line and the main initialisation.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/platform.h"
#include "common/settings_helpers.h"
#include "common/text_helpers.h"
#include "common/text_ids.h"
#include "app/app.h"
#include "core/shell/win/demo_show_win.h"
#include "acquisition/win/dde_server_win.h"
#include "core/model/channel_model.h"
#include "core/shell/command_line.h"
#include "core/model/language_store.h"
#include "core/datafile/mdf_format.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_state.h"
#include "core/model/time_base.h"
#include "core/shell/trace_log.h"
#include "core/shell/ui_utils.h"
#include "core/update/update_rules.h"
#include "core/shell/win/language_win.h"
#include "core/shell/win/menus_win.h"
#include "core/shell/win/start_panel_win.h"
#include "core/shell/win/status_bar_win.h"
#include "core/shell/win/toolbar_win.h"
#include "core/shell/win/ui_win.h"
#include "views/common/win/view_windows_win.h"
#include "views/xy/xy_points.h"
#include "views/print/win/cont_print_win.h"
#include "acquisition/driver_host.h"
#include "acquisition/acq_step.h"
#include "acquisition/live_records.h"
#include "acquisition/rx_rings.h"
#include "core/formula/calc_channels.h"
#include "views/yt/yt_recorder.h"
#include "core/shell/menu_commands.h"
#include "readout/readout_state.h"
#include "views/common/view_state.h"

namespace {

const char kMutexName[] = "VeltranoPrevInstanceMutexName";
// The mark of a main window whose instance is ending.
const char kClosingMark[] = "VeltranoClosing";
// How long a start waits for an instance that is ending: its close may
// still end conversations and links, or wait for an answer to its question.
constexpr DWORD kClosingWaitMs = 15000;
const char kLibraryPattern[] = "VELTD_*.DLL";
const int kEnabledFamilies[5] = {0, 8, 10, 14, 17};

struct StartupState {
  HANDLE mutex = nullptr;
  char programFolder[kMaxPath + 1] = {};
  int secondInstance = 0;
};
StartupState g_start;

void AtExitHandler() {
  LoadDlsFile(nullptr);
  UnloadDriver();
}

void PatternWith(char letter, char* out) {
  strcpy(out, kLibraryPattern);
  *strchr(out, '*') = letter;
}

bool ScanDriverLibraries() {
  bool any = false;
  for (int f : kEnabledFamilies) {
    char name[16], path[kMaxPath + 16];
    PatternWith(static_cast<char>('A' + f), name);
    MakePath(path, g_start.programFolder, name);
    FamilyEnabled[f] = GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
    if (FamilyEnabled[f]) {
      any = true;
      LogStartupStep("%c", 'A' + f);
    }
  }
  return any;
}

int FamilyKBaudIndex(int baud) {
  const int table[4] = {9600, 19200, 56000, 115200};
  int i = 3;
  while (i > 0 && table[i] > baud) --i;
  return i;
}

// Each switch word takes effect as it is cut from the command line.
void ActOnSwitchWord(int word, const char* rest) {
  switch (word) {
    case kWordDebugStop: MessageBoxA(nullptr, "DEBUGSTOP", "ZVis10", MB_OK | MB_ICONSTOP); break;
    case kWordDumpon:
      TraceLog().on = 1;
      TraceStartBanner("");
      Tescik("lpCmdLine <%s>\r\n", rest);
      break;
    case kWordSpecdll: TraceStartBanner("specdll"); break;
    case kWordSpecdl2: TraceStartBanner("specdl2"); break;
    case kWordDemo: TraceStartBanner("demo"); break;
  }
}

// The lock goes to a start that waits for this instance's end.
void ReleaseInstanceLock() {
  if (!g_start.mutex) return;
  ReleaseMutex(g_start.mutex);
  CloseHandle(g_start.mutex);
  g_start.mutex = nullptr;
}

bool LockTaken(DWORD waited) { return waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED; }

// Another instance holds the lock. While it is ending (its window marked
// as closing, or gone already) this start waits for it, kClosingWaitMs at
// most, and takes the lock over once it has ended: a start during an exit
// comes up instead of finding the closing window and ending without a
// word. false when the other instance runs on (or does not end in time);
// this start then shows its window and ends. An instance still starting
// (its window not yet shown) is waited for as well.
bool TakeOverFromEndingInstance(HANDLE lock) {
  const DWORD start = GetTickCount();
  DWORD pause = 0;
  for (;;) {
    if (LockTaken(WaitForSingleObject(lock, pause))) return true;
    HWND other = FindWindowA("MultMWCl", nullptr);
    if (other && IsWindowVisible(other) && !GetPropA(other, kClosingMark)) return false;
    if (GetTickCount() - start >= kClosingWaitMs) return false;
    pause = 100;
  }
}

}  // namespace

void MarkInstanceClosing(HWND window, bool closing) {
  if (!window) return;
  if (closing)
    SetPropA(window, kClosingMark, reinterpret_cast<HANDLE>(1));
  else
    RemovePropA(window, kClosingMark);
}

void TraceStartBanner(const char* label) {
  if (!TraceLog().on) return;
  char when[64];
  time_t now = time(nullptr);
  strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", localtime(&now));
  Tescik("\r\n==== %s Veltrano %d %s tick %lu\r\n", label, 622, when,
         static_cast<unsigned long>(GetTickCount()));
}

int RemoveFolderContents(const char* folder, int nested) {
  int result = 1;
  int skipped = 0;
  char pattern[kMaxPath + 8];
  snprintf(pattern, sizeof pattern, "%s\\*.*", folder);
  for (;;) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern, &data);
    if (find == INVALID_HANDLE_VALUE) break;
    bool deleted = false;
    int pass = 0;
    do {
      if (pass++ < skipped) continue;
      char path[kMaxPath + 8];
      snprintf(path, sizeof path, "%s\\%s", folder, data.cFileName);
      if (data.cFileName[0] == '.') {
        ++skipped;
        continue;
      }
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (!RemoveFolderContents(path, 1)) result = 0;
        if (!RemoveDirectoryA(path)) {
          ++skipped;
          continue;
        }
      } else {
        SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
        if (!DeleteFileA(path)) {
          ++skipped;
          result = 0;
          continue;
        }
      }
      deleted = true;
      break;
    } while (FindNextFileA(find, &data));
    FindClose(find);
    if (!deleted) break;  // the search restarts after every deletion
  }
  return result;
}

void RemoveSetupTempFolder() {
  char temp[kMaxPath], folder[kMaxPath + 16];
  if (!GetTempPathA(sizeof temp, temp)) return;
  snprintf(folder, sizeof folder, "%sZVisSetup", temp);
  if (GetFileAttributesA(folder) == INVALID_FILE_ATTRIBUTES) return;
  if (RemoveFolderContents(folder, 0)) RemoveDirectoryA(folder);
}

int RegisterMainClasses(HINSTANCE instance) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = RemoteWndProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = "MultRemoteWCl";
  if (!RegisterClassA(&wc)) return 0;
  wc.lpfnWndProc = MainWndProc;
  wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
  wc.lpszClassName = "MultMWCl";
  return RegisterClassA(&wc) != 0 && RegisterPrnContClass(instance);
}

// The buffers of main initialisation, made once for the run in this order:
// the global ones (the receive rings, the live records with the sample
// queues, the live history and the readings, the channel table), then the
// modules' (the Y-t recorder, the channel display records, the adapter
// image windows, the X-Y recorder, the calculated channels). The data-file
// code's record buffer, the linearisation tables and the data-set list are
// their modules' own storage. 0 as soon as one cannot be had.
int AllocateGlobalBuffers() {
  return AllocRxRings() && InitAcquisition() && AllocChannelTable() && AllocRecorderBuffers() &&
         AllocDisplayRecords() && AllocAkkuWindows() && AllocXyRecBuffers() && AllocCalcTokens(1);
}

// The module buffers first, then the global ones; each free takes a buffer
// that was never made.
void FreeGlobalBuffers() {
  FreeDisplayRecords();
  FreeAkkuWindows();
  FreeRecorderBuffers();
  FreeXyRecBuffers();
  AllocCalcTokens(0);
  FreeAcquisition();
  FreeRxRings();
  FreeChannelTable();
}

int InitApplication(HINSTANCE instance) {
  ResetRecordLayout();
  MainWin.fullSize = 0;
  Shell.scrollX = Shell.scrollY = Shell.scrollMaxX = Shell.scrollMaxY = 0;

  int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  HDC screen = GetDC(nullptr);
  SIZE eight;
  GetTextExtentPoint32A(screen, "8", 1, &eight);
  TEXTMETRICA tm;
  GetTextMetricsA(screen, &tm);
  int ok = CreateUiFont(screen, eight.cx, tm.tmHeight);
  ReleaseDC(nullptr, screen);
  if (!ok) return 0;

  double sx = eight.cx / 8.0, sy = tm.tmHeight / 12.0;
  if (sx < 1) sx = 1;
  if (sy < 1) sy = 1;
  double s = sx > sy ? sx : sy;
  int width = static_cast<int>(640 * s + 0.5), height = static_cast<int>(460 * s + 0.5);
  int maxW = GetSystemMetrics(SM_CXFULLSCREEN),
      maxH = GetSystemMetrics(SM_CYFULLSCREEN) - GetSystemMetrics(SM_CYMENU);
  if (width > maxW) width = maxW;
  if (height > maxH) height = maxH;
  Shell.design = {0, 0, width, height};

  // The scroll bars come when the size messages find the view area larger
  // than the window (UpdateScrollRanges); a window that starts with them
  // draws and removes them again at its first size.
  DWORD style = WS_CLIPCHILDREN | WS_MAXIMIZE | WS_BORDER | WS_DLGFRAME | WS_SYSMENU | WS_THICKFRAME |
                WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  RECT frame = Shell.design;
  AdjustWindowRect(&frame, style, TRUE);
  int fw = frame.right - frame.left, fh = frame.bottom - frame.top;
  bool maximise = fw > screenW || fh > screenH;
  Shell.mainWindow = CreateWindowA("MultMWCl", "", style & ~WS_MAXIMIZE, (screenW - fw) / 2,
                                   (screenH - fh) / 2, fw, fh, nullptr, nullptr, instance, nullptr);
  LogStartupStep("Win=%d\n", static_cast<int>(reinterpret_cast<intptr_t>(Shell.mainWindow)));
  if (!Shell.mainWindow) return 0;

  HDC dc = GetDC(nullptr);
  if (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) {
    auto* lp = static_cast<LOGPALETTE*>(calloc(1, sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY)));
    lp->palVersion = 0x300;
    lp->palNumEntries = 256;
    for (int i = 0; i < 256; ++i) {
      lp->palPalEntry[i].peRed = static_cast<BYTE>(i);
      lp->palPalEntry[i].peFlags = PC_EXPLICIT;
    }
    Shell.palette = CreatePalette(lp);
    free(lp);
  }
  ReleaseDC(nullptr, dc);
  // The window is set up while hidden and shown once, with its menu, toolbar,
  // title and start panel, at the end: every change to a shown window
  // repaints its frame. Only a window too large for the screen is shown
  // maximised now, as the view area below is cut to its client area.
  if (maximise) ShowWindow(Shell.mainWindow, SW_SHOWMAXIMIZED);

  LogStartupStep("Lib=");
  if (!ScanDriverLibraries()) {
    char pattern[16];
    PatternWith('?', pattern);
    MsgBoxIdTask(MB_ICONWARNING | MB_OK, text_id::kNoDriverLibrary, pattern);
    DestroyWindow(Shell.mainWindow);
    return 0;
  }
  LogStartupStep("\n");
  CreateToolbar();

  LogStartupStep("ReadS0\n");
  LoadIniSettings(0, 0);
  if (AutoModeLetter()) ChannelModel().Family = AutoKind() == 0 ? 10 : 12;

  if (!SelectLanguage(ScanLanguageFiles(LanguageStore().current))) return 0;
  RECT client;
  GetClientRect(Shell.mainWindow, &client);
  if (Shell.design.right > client.right) Shell.design.right = client.right;
  if (Shell.design.bottom > client.bottom) Shell.design.bottom = client.bottom;

  LogStartupStep("Alloc:\n");
  if (!AllocateGlobalBuffers()) return FailNoMemory();
  // The last release of a view repaint hold repaints what the views skipped.
  SetViewRepaintAll([] {
    if (Shell.mainWindow) RedrawWindow(Shell.mainWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  });

  LogStartupStep("V_Init\n");
  V_Init();
  MainWin.lastShownSecond = -1;
  LogStartupStep("C_Init\n");
  C_Init();

  LogStartupStep("ReadS1\n");
  LoadIniSettings(1, 0);
  // From now on closing the main window saves the settings, except after an
  // automatic run: it forces family K and the command line's link, and the
  // user's next interactive start must find the settings as they were.
  Shell.settingsLoaded = AutoModeLetter() == 0;

  if (AutoModeLetter()) {
    int type = 0;
    if (strncmp(AutoMode().linkText, "IP=", 3) == 0) {
      // The box named on the command line is the one to use (the connection
      // type needs its address first).
      type = 2;
      char* address = Settings().Link.NetBoxAddress;
      snprintf(address, sizeof Settings().Link.NetBoxAddress, "%.269s", AutoMode().linkText + 3);
    } else if (AutoMode().linkText[0]) {
      type = 1;
    }
    ChannelHost().SetConnectionType(type);
  }

  int named = ChannelModel().Family;
  int family = named;
  if (family < 0 || family > 18 || !FamilyEnabled[family]) {
    for (family = 0; family < 19 && !FamilyEnabled[family]; ++family) {}
  }
  if (family >= 19) family = named;  // ReadLib reports the family that cannot load
  ChannelModel().Family = family;
  LogStartupStep("ReadLib%d\n", family);
  if (!ReadLib(family)) return 0;

  if (AutoModeLetter()) {
    int needed = AutoKind() == 0 ? 10 : 12;
    if (family != needed) {
      char pattern[16];
      PatternWith(AutoKind() == 0 ? 'K' : 'M', pattern);
      MsgBoxIdTask(MB_ICONWARNING | MB_OK, text_id::kDriverMissing, pattern);
      return 0;
    }
    if (AutoMode().address < 2 || AutoMode().address > 254) {
      MsgBoxIdTask(MB_ICONWARNING | MB_OK, text_id::kBadBusAddress, AutoMode().address);
      return 0;
    }
    // The family K speed ("devbd") that the read-out and AUTOSETUP use; the
    // automatic mode never saves the settings, so it lasts for this run.
    if (AutoMode().baud > 0) DevbdSpeeds()[1] = FamilyKBaudIndex(AutoMode().baud);
    FILE* probe = fopen(AutoMode().resultName, "wb");
    if (!probe) {
      MsgBoxIdTask(MB_ICONWARNING | MB_OK, text_id::kMsgCannotCreate, AutoMode().resultName);
      return 0;
    }
    fclose(probe);
    remove(AutoMode().resultName);
  }

  LogStartupStep("M_Init\n");
  M_Init();
  if (family != named) ClearChannelData();
  // The X-Y recorder starts without points and takes one per live sample.
  ResetXyRecorder();
  SetXyPointSink(&AddXyRecPoint);
  // Rates of the settings line follow the family's time grid from now on,
  // before any data file installs its own limits.
  InstallDataFileIntervalLimits();

  LogStartupStep("COM_Init\nT_Init\n");
  SetTimer(Shell.mainWindow, 1, 100, nullptr);

  ShowToolbar(Settings().View.ScreenFlags[1] ? 1 : 0);
  SetMenuState(-1);
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  LogStartupStep("WShow\n");
  // The size message sets the full title and sizes the toolbar to the shown
  // settings (OnSize), so neither is done here before it.
  RECT r;
  GetClientRect(Shell.mainWindow, &r);
  SendMessageA(Shell.mainWindow, WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right, r.bottom));
  if (!Program.demo && !AutoModeLetter()) StartPanel(1);
  if (!IsWindowVisible(Shell.mainWindow)) {
    // The menu bar was left as it was while hidden: its layout follows the
    // final menu once, then the window shows.
    DrawMenuBar(Shell.mainWindow);
    ShowWindow(Shell.mainWindow, SW_SHOWNORMAL);
  }
  InvalidateRect(Shell.mainWindow, nullptr, TRUE);
  UpdateWindow(Shell.mainWindow);

  InstallMouseHook(1);
  InstallKeyboardHook(1);

  // Recordings of runs that did not end normally are offered first; the
  // automatic mode, which no one watches, leaves them for a later start.
  if (!AutoModeLetter()) PostMessageA(Shell.mainWindow, WM_COMMAND, cmd::kLeftoverRecordings, 0);

  // The update reminder, when its interval has passed since the last check
  // (the settings' "update" key, read above).
  const UpdateCheckSettings& update = Settings().Update;
  if (!Program.demo && !AutoModeLetter() &&
      UpdateReminderDue(update.Period, update.LastCheck, static_cast<int64_t>(time(nullptr))))
    PostMessageA(Shell.mainWindow, WM_COMMAND, cmd::kUpdateReminder, 0);
  return 1;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  InstallProgramHooks();
  static char line[4096];
  snprintf(line, sizeof line, "%s", commandLine ? commandLine : "");

  CutSwitchWords(line, ActOnSwitchWord);
  Program.demo = Switches().demo;
  DemoSettings().demoMode = Switches().demo;

  if (!ParseAutoCommandLine(line)) return 0;
  if (AutoMode().traceRequested) {
    TraceLog().on = 1;
    Switches().traceOff = 0;
    TraceStartBanner(AutoKind() == 0 ? "AUTO TSL" : "AUTO P83");
  }

  int exitCode = 0;
  bool autoFilesOpen = false;
  // The instance check comes before anything touches the result files, so
  // that a second start never wipes the running job's progress file. It is
  // one step: the lock is made, or found made by another instance, in one
  // call, so that of two starts at one moment only one passes. The first
  // instance holds the lock as its owner until its end, so that a start
  // that waits for it takes the lock over then.
  g_start.mutex = CreateMutexA(nullptr, TRUE, kMutexName);
  const bool another = g_start.mutex && GetLastError() == ERROR_ALREADY_EXISTS;
  if (another && !TakeOverFromEndingInstance(g_start.mutex)) {
    CloseHandle(g_start.mutex);
    g_start.mutex = nullptr;
    g_start.secondInstance = 1;
    HWND first = FindWindowA("MultMWCl", nullptr);
    if (first) {
      ShowWindow(first, SW_SHOWNORMAL);
      SetForegroundWindow(first);
    }
    if (AutoModeLetter()) {
      // Report "ERR" in our own progress file, unless a running job owns it.
      char progress[kMaxPath + 8];
      snprintf(progress, sizeof progress, "%s.~F~", AutoMode().resultName);
      if (GetFileAttributesA(progress) == INVALID_FILE_ATTRIBUTES)
        autoFilesOpen = OpenAutoProgressFile(Program.demo);
    }
  } else {
    if (AutoModeLetter() && !OpenAutoProgressFile(Program.demo)) {
      ReleaseInstanceLock();
      return 0;
    }
    autoFilesOpen = AutoModeLetter() != 0;
    char rest[16];
    snprintf(rest, sizeof rest, "%s", line);
    TrimBlanks(rest);
    if (strcasecmp(rest, "rap") == 0) {
      Switches().stepLog = 1;
      LogStartupStep(nullptr);
    }

    Shell.instance = instance;
    GetExeDir(g_start.programFolder);
    SetCurrentDirectoryA(g_start.programFolder);
    MakeIniPath();
    snprintf(LanguageStore().folder, sizeof LanguageStore().folder, "%s", g_start.programFolder);

    SetWaitCursor(1);
    int language = LoadFirstLanguage(AutoModeLetter() != 0);
    if (!language && AutoModeLetter()) SilentMessage(kNoLanguageFileText, 0);
    SetWaitCursor(0);
    bool registered =
        language && RegisterMainClasses(instance) && RegisterViewClasses(instance) && StartPanel(0);
    if (registered) {
      RegisterDDEClass(instance);  // without it the program simply runs with no DDE server
      RemoveSetupTempFolder();
      atexit(AtExitHandler);
      _putenv("TZ=GMT0");
      _tzset();
      Now() = GetTimeNow(0);
      InstallProgramHosts();
      if (InitApplication(instance)) {
        if (AutoModeLetter()) {
          const bool readOut = AutoModeLetter() == 'E' || AutoModeLetter() == 'S' || AutoModeLetter() == 'X';
          int command = readOut ? cmd::kReadMemory : cmd::kUnattendedRun;
          PostMessageA(Shell.mainWindow, WM_COMMAND, command, 0);
        } else {
          char data[kMaxPath + 8];
          GetCurrentDirectoryA(kMaxPath, data);
          strcat(data, "\\data");
          SetCurrentDirectoryA(data);
        }
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
          StartPanelInput(msg.message);
          if (Shell.mainWindow && Shell.accelerators &&
              TranslateAcceleratorA(Shell.mainWindow, Shell.accelerators, &msg))
            continue;
          TranslateMessage(&msg);
          DispatchMessageA(&msg);
        }
        exitCode = static_cast<int>(msg.wParam);
        if (Ui.UiFont) DeleteObject(Ui.UiFont);
        Ui.UiFont = nullptr;
      } else if (Shell.mainWindow) {
        DestroyWindow(Shell.mainWindow);
      }
    }
  }
  InstallMouseHook(0);
  InstallKeyboardHook(0);
  if (autoFilesOpen) FinishAutoProgressFile();
  ReleaseInstanceLock();
  return exitCode;
}
