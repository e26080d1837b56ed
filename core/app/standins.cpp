// Services that later parts of the program provide, in the least form that
// lets the frame run: the command dispatcher answers the frame's own commands
// (exit, About, languages, layout, right-button menu), the driver host loads
// and checks the family's driver library, the acquisition step does nothing
// yet, and the views are plain windows. Each goes when its part is built.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "common/settings_helpers.h"
#include "common/text_ids.h"
#include "acquisition/links_host.h"
#include "core/app/app.h"
#include "core/channel_model.h"
#include "core/command_line.h"
#include "core/language_store.h"
#include "core/menu_commands.h"
#include "core/settings_keywords.h"
#include "core/settings_state.h"
#include "core/win/shell_win.h"
#include "core/win/view_procs.h"

namespace {

// The first count handles are blocks that are allocated and locked. The ten sizes of
// AllocateGlobalBuffers fit the 16 slots; more than 16 would need a larger array.
struct GlobalBuffers {
  HGLOBAL handles[16] = {};
  int count = 0;
};
GlobalBuffers g_buffers;

// The program's answers to the settings code: which families exist, and the
// keys whose values the frame keeps (language, right-button menu).
class ProgramSettingsHost : public StandInSettingsHost {
 public:
  // The range test comes first, so that a family outside 0 to 18 never indexes the table.
  int FamilyEnabled(int family) override { return family >= 0 && family < 19 && ::FamilyEnabled[family]; }
  // Takes the two keys the frame keeps and leaves the others to the base class. A language code
  // that is not known gives a negative index, and the current language stays.
  void ParseForeignValue(int key, int index, const char* text) override {
    if (key == kKeyLanguage) {
      int i = LanguageIndexOfCode(text);
      if (i >= 0) LanguageStore.current = i;
      return;
    }
    if (key == kKeyRmenu) {
      TextToRightMenu(text);
      return;
    }
    StandInSettingsHost::ParseForeignValue(key, index, text);
  }
  int FormatForeignValue(int key, int index, char* out, int size) override {
    if (key == kKeyLanguage) {
      snprintf(out, size, "%s", LanguageCode(LanguageStore.current));
      return 1;
    }
    // RightMenuToText is handed no size, so the room is checked here; with too small a buffer the
    // key falls through to the base class.
    if (key == kKeyRmenu && size > kRightMenuItems) {
      RightMenuToText(out);
      return 1;
    }
    return StandInSettingsHost::FormatForeignValue(key, index, out, size);
  }
};
ProgramSettingsHost g_settingsHost;

// The program's answers to the port layer and the driver host.
class ProgramLinksHost : public StandInLinksHost {
 public:
  int DemoMode() override { return Program.demo; }
  int ShowState() override { return Program.ShowState; }
  int AutoMode() override { return AutoModeLetter != 0; }
  // The leading :: reaches the global object, which this class's own AutoMode method would
  // otherwise hide.
  int AutoModeAddress() override { return ::AutoMode.address; }
  int TraceOff() override { return Switches.traceOff; }
  int OptionBits() override { return Switches.specialDriver; }
  double SamplingInterval() override { return ChannelHost().SamplingInterval(); }
  WindowRef MainWindow() override { return Shell.mainWindow; }
  void* ProgramInstance() override { return Shell.instance; }
  WindowRef FocusWindow() override { return GetFocus(); }
  void DestroyMainWindow() override {
    if (Shell.mainWindow) DestroyWindow(Shell.mainWindow);
  }
  void LoadText(int id, char* out, int size) override { LoadStringX(id, out, size); }
  // In the automatic mode the text goes to SilentMessage, whose result stands in for the button
  // pressed, and no box is opened here.
  int ShowMessage(WindowRef owner, int, const char* text, unsigned type) override {
    ClearStatusHint();
    if (AutoModeLetter) return SilentMessage(text, type);
    return MessageBoxA(static_cast<HWND>(owner), text, ::ProgramCaption, type);
  }
  void WaitCursor(int on) override { SetWaitCursor(on); }
  void ShowCommLeds() override { ::ShowCommLeds(0); }
  void ProgramFolder(char* out, int size) override {
    // GetExeDir is handed no size, so it fills a local buffer first; snprintf then cuts the folder
    // to the caller's size.
    char folder[kMaxPath + 1];
    GetExeDir(folder);
    snprintf(out, size, "%s", folder);
  }
  intptr_t RunDialog(WindowRef owner, int templateId, void* proc) override {
    return ShowDialog(templateId, static_cast<HWND>(owner), reinterpret_cast<DLGPROC>(proc));
  }
  // DialogClosed is the counterpart: it calls DlgInitTip again with 0 in place of the template's
  // number.
  void DialogOpened(WindowRef dialog, int templateId) override {
    DlgInitTexts(static_cast<HWND>(dialog), templateId);
    DlgInitTip(static_cast<HWND>(dialog), templateId);
  }
  void DialogClosed(WindowRef dialog) override { DlgInitTip(static_cast<HWND>(dialog), 0); }
  void* LoadStringCallback() override { return reinterpret_cast<void*>(&LoadStringXfar); }
  void LanguageFileName(char* out, int size) override { snprintf(out, size, "%s", LanguageStore.path); }
  void ProgramCaption(char* out, int size) override { snprintf(out, size, "%s", ::ProgramCaption); }
};
ProgramLinksHost g_linksHost;

// Sends the window a WM_SIZE with the size it already has, so that its layout is worked out again
// after a flag changed. A client rectangle starts at 0,0, so right and bottom are the width and
// height: an 800 by 600 area sends 800 and 600.
void ToggleLayout(HWND window) {
  RECT r;
  GetClientRect(window, &r);
  SendMessageA(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right, r.bottom));
  SetMenuState(-1);
}

}  // namespace

// Both hosts are objects at namespace scope, so the pointers handed over stay valid while the
// program runs. Code that asks a host must run after this.
void InstallProgramHosts() {
  SetSettingsHost(&g_settingsHost);
  SetLinksHost(&g_linksHost);
}

// Carries out one menu or toolbar command, taken from the low word of wp, and returns 0 whether it
// was known or not. Program.nesting counts the commands in progress, so a case has to leave by
// break: a return inside the switch would skip the decrement at the end.
int MainWndCommand(HWND window, WPARAM wp, LPARAM lp) {
  int command = LOWORD(wp);
  ++Program.nesting;
  // Outside the demo, a command that finds ShowState at 0 starts the panel before it is carried
  // out. The state is set before StartPanel runs, so a command handled meanwhile does not start it
  // again.
  if (!Program.demo && Program.ShowState == 0) {
    Program.ShowState = 4;
    StartPanel(3);
  }
  switch (command) {
    case cmd::kExit:
      SetMenuState(cmd::kExit);
      // While Program.state is not 0 the window stays, and the command has done no more than set
      // the menu state.
      if (Program.state == 0) DestroyWindow(window);
      break;
    case cmd::kAbout:
      ShowDialog(3420, window, ProcAbout);
      break;
    // The close is posted, not sent, so this command returns and the nesting count is back down
    // before WM_CLOSE is handled.
    case cmd::kReadMemory:
    case cmd::kUnattendedRun:
      // The read-out is not built yet: the automatic mode ends without success.
      if (AutoModeLetter) PostMessageA(window, WM_CLOSE, 0, 0);
      break;
    case cmd::kFullSize:
      // The window's flag leads and the setting copies it, so the two agree even if they differed
      // before. The layout comes last because both must hold the new value by then.
      MainWin.fullSize = !MainWin.fullSize;
      Settings().View.ScreenFlags[0] = MainWin.fullSize;
      ToggleLayout(window);
      break;
    case cmd::kToolbar:
      // Without a toolbar window the setting stays as it was, and no new layout is asked for.
      if (Shell.toolbar) {
        Settings().View.ScreenFlags[1] = !Settings().View.ScreenFlags[1];
        ShowToolbar(Settings().View.ScreenFlags[1]);
        ToggleLayout(window);
      }
      break;
    case 1531: Program.rightMenuMode = 2; break;
    case 1532: Program.rightMenuMode = 0; break;
    case 1534: Program.rightMenuMode = 3; break;
    case cmd::kRightMenuSetup: ShowDialog(3980, window, SetupRightMenuProc); break;
    case cmd::kChooseLanguage:
      // A choice that was not made leaves the language alone; the status line is redrawn in either
      // case.
      if (ChooseLanguage()) SelectLanguage(LanguageStore.current);
      RedrawStatusLine(window, 1);
      break;
    default:
      // The language commands are one unbroken range, and the offset is the language's index:
      // kLanguageBase + 2 picks language 2. Other unknown commands are ignored.
      if (command >= cmd::kLanguageBase && command < cmd::kLanguageBase + kLanguageCount) {
        int i = command - cmd::kLanguageBase;
        ScanLanguageFiles(0);
        // A language that is missing or already current is not selected again, but the menu, title
        // and window are still refreshed below.
        if (LanguageStore.available[i] && i != LanguageStore.current) {
          LanguageStore.current = i;
          SelectLanguage(i);
        }
        SetMenuState(command);
        SetMainTitle(1);
        InvalidateRect(window, nullptr, TRUE);
      }
      break;
  }
  --Program.nesting;
  return 0;
}

void AcquireSamples() {}

// All or nothing: returns 1 with every block and the channel table in place, or 0 with everything
// given back. Call it again only after FreeGlobalBuffers, since new handles are added behind those
// already counted.
int AllocateGlobalBuffers() {
  // The work buffers, receive rings, sample queues, live history, readings,
  // linearisation tables and data-set list, allocated once for the run.
  const SIZE_T sizes[] = {20000, 20000, 55000, 218880, 67200, 105600, 48000, 56320, 2620, 1480000};
  for (SIZE_T size : sizes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    // A block that was allocated but could not be locked is not in the list yet, so it is freed
    // here. If the fourth block fails, FreeGlobalBuffers then releases the three recorded ones.
    if (!h || !GlobalLock(h)) {
      if (h) GlobalFree(h);
      FreeGlobalBuffers();
      return 0;
    }
    // The block stays locked from here on, which keeps a moveable block at a fixed address until
    // FreeGlobalBuffers unlocks it.
    g_buffers.handles[g_buffers.count++] = h;
  }
  if (!AllocChannelTable()) {
    FreeGlobalBuffers();
    return 0;
  }
  return 1;
}

// Also the clean-up of a half-finished allocation, so FreeChannelTable is reached even when no
// table was made and has to accept that.
void FreeGlobalBuffers() {
  for (int i = 0; i < g_buffers.count; ++i) {
    GlobalUnlock(g_buffers.handles[i]);
    GlobalFree(g_buffers.handles[i]);
  }
  // With the count at 0, a second call frees no handle twice and a later allocation starts at the
  // first slot.
  g_buffers.count = 0;
  FreeChannelTable();
}

void ApplyAllScales() {}

extern "C" {
// These view procedures keep no state and leave each message to the system's default handling, so
// a view shows no more than its window class and style give it.
LRESULT CALLBACK ChannelWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }
LRESULT CALLBACK RecorderWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }
LRESULT CALLBACK RecorderAddWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }
LRESULT CALLBACK LoggerWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }
LRESULT CALLBACK LoggerAddWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }
LRESULT CALLBACK XyRecWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }
LRESULT CALLBACK XyRecAddWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }
LRESULT CALLBACK BarWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }
LRESULT CALLBACK BarScopeWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }
}
