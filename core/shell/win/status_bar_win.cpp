// The status bar with its hint, busy text and progress part, the registry of
// hint regions and the thread's mouse and keyboard hooks.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>

#include "common/text_ids.h"
#include "common/win/gdi_holders.h"
#include "core/model/language_store.h"
#include "core/shell/win/status_bar_win.h"
#include "core/shell/win/ui_win.h"
#include "core/shell/menu_commands.h"

namespace {

constexpr int kStatusBarId = 0x1EE7;

struct StatusBarWinState {
  HHOOK mouseHook = nullptr;
  HHOOK keyboardHook = nullptr;
  char stepFormat[50] = {};
  int firstStep = 0;
  int readOut = 0;
  int readOutKind = 1;  // set by the read-out before each step
  StatusBarModel model;
  HintRegistry hints;
};
StatusBarWinState g_sb;
// These names refer into g_sb. PlaceStatusBar resets the model by assigning to it, so the
// references stay valid.
StatusBarModel& StatusBar = g_sb.model;
HintRegistry& Hints = g_sb.hints;

// The first part gets its text, while the owner-drawn second part is only told to draw itself
// again. UpdateWindow paints at once, so a busy text appears even while the program fetches no
// messages.
void Repaint() {
  if (!Shell.statusBar) return;
  SendMessageA(Shell.statusBar, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(StatusBar.part0.c_str()));
  SendMessageA(Shell.statusBar, SB_SETTEXTA, 1 | SBT_OWNERDRAW, 0);
  UpdateWindow(Shell.statusBar);
}

void Lookup(int id, char* out, int size) { LoadStringX(id, out, size); }

// Returning 1 swallows a mouse message. The show's rule comes first; moves then feed the hints and
// are passed on even during a busy text, while other mouse messages are swallowed as long as a
// text with kBusyCancel is up.
LRESULT CALLBACK MouseHookProc(int code, WPARAM wp, LPARAM lp) {
  if (code == HC_ACTION) {
    const auto* info = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lp);
    // During a show only the show's popup takes clicks (its stop button).
    if (Program.ShowState == 3 && wp >= WM_LBUTTONDOWN && wp <= WM_MBUTTONDBLCLK) {
      char name[32] = {};
      GetClassNameA(info->hwnd ? GetAncestor(info->hwnd, GA_ROOT) : nullptr, name, sizeof name);
      if (strcmp(name, "MultRemoteWCl") != 0) return 1;
    }
    if (wp == WM_MOUSEMOVE || wp == WM_NCMOUSEMOVE) {
      POINT p = info->pt;
      HWND window = info->hwnd;
      if (window) {
        // The hook reports screen coordinates; hint regions are kept relative to their window's
        // client area.
        ScreenToClient(window, &p);
        ShowHintAt(window, MAKELPARAM(p.x, p.y));
      }
    } else if (Shell.statusBar && (StatusBar.mode & kBusyCancel)) {
      return 1;
    }
  }
  return CallNextHookEx(g_sb.mouseHook, code, wp, lp);
}

LRESULT CALLBACK KeyboardHookProc(int code, WPARAM wp, LPARAM lp) {
  if (code == HC_ACTION) {
    if (Program.ShowState == 3) {
      // The stop command is posted, not sent, so the hook returns before the command is carried
      // out.
      if (wp == VK_ESCAPE && Shell.mainWindow) PostMessageA(Shell.mainWindow, WM_COMMAND, cmd::kDemoStop, 0);
      return 1;
    }
    if (Shell.statusBar && (StatusBar.mode & kBusyCancel)) {
      if (wp == VK_ESCAPE) SetStatusText(0, 0);
      return 1;
    }
  }
  return CallNextHookEx(g_sb.keyboardHook, code, wp, lp);
}

}  // namespace

// The first call only creates the bar and starts with an empty registry and model; placing it
// takes a further call, which is also the one to make after a resize.
void PlaceStatusBar(HWND main) {
  if (!Shell.statusBar) {
    Hints.regions.clear();
    StatusBar = StatusBarModel();
    Shell.statusBar = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, main,
                                      reinterpret_cast<HMENU>(kStatusBarId), Shell.instance, nullptr);
    if (!Shell.statusBar) return;
    // These are the right edges of the parts, so the progress part is 100 pixels wide; -1 extends
    // the last part to the window's edge.
    int parts[3] = {610, 710, -1};
    SendMessageA(Shell.statusBar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts));
    SendMessageA(Shell.statusBar, SB_SETTEXTA, 1 | SBT_OWNERDRAW, 0);
    return;
  }
  RECT client, bar;
  GetClientRect(main, &client);
  GetWindowRect(Shell.statusBar, &bar);
  int height = StatusBarHeight();
  int y = client.bottom - height;
  if (y < 0) y = 0;
  // Keeps the height above zero: with an empty client area y becomes -10 and the bar is 10 high.
  // With a client height of 15 and a bar of 23, y is 0 and the bar gets 15.
  if (y >= client.bottom) y = client.bottom - 10;
  MoveWindow(Shell.statusBar, client.left, y, client.right - client.left, client.bottom - y, TRUE);
}

int StatusBarHeight() {
  if (!Shell.statusBar) return 0;
  RECT r;
  GetWindowRect(Shell.statusBar, &r);
  int h = r.bottom - r.top;
  return h < 10 ? 10 : h;
}

void SetStatusText(int mode, int id, const char* literal) {
  if (!Shell.statusBar) return;
  StatusSetText(StatusBar, mode, id, literal, Lookup);
  Repaint();
}

void ClearStatusHint() { SetStatusText(kBusyHint, 0); }

void SetStatusProgress(int perMille) {
  if (Shell.statusBar && StatusSetProgress(StatusBar, perMille)) Repaint();
}

void DrawProgressPart(const DRAWITEMSTRUCT* item) {
  RECT r = item->rcItem;
  r.left += 2;
  r.right -= 2;
  r.top += 2;
  r.bottom -= 1;
  // The split is the x where the finished part ends. At either end one of the two rectangles would
  // be empty and is skipped.
  int split = ProgressSplit(StatusBar, r.left, r.right);
  HDC dc = item->hDC;
  if (split > r.left) {
    RECT done = {r.left, r.top, split, r.bottom};
    OwnedBrush green(CreateSolidBrush(RGB(128, 255, 128)));
    FillRect(dc, &done, green.get());
  }
  if (split < r.right) {
    RECT rest = {split, r.top, r.right, r.bottom};
    FillRect(dc, &rest, GetSysColorBrush(COLOR_BTNFACE));
  }
  char text[16];
  ProgressText(StatusBar, text, sizeof text);
  if (text[0]) {
    SetBkMode(dc, TRANSPARENT);
    DrawTextA(dc, text, -1, &r, DT_CENTER | DT_TOP | DT_SINGLELINE);
  }
}

// Lets a long job handle its waiting messages. The result 1 tells the job that no busy text is up
// any more, as after Escape; 0 means go on, also when there is no status bar. The mode is tested
// before each message because a dispatched one may end the busy state.
int PumpBusyMessages() {
  if (!Shell.statusBar) return 0;
  MSG msg;
  while (StatusBar.mode != 0 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE && (StatusBar.mode & kBusyCancel)) {
      SetStatusText(0, 0);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return (StatusBar.mode & kBusyText) ? 0 : 1;
}

// Step 1 chooses the text format and must come before the steps that print with it; step 0 ends
// the display. Later steps take a count from zero in the low word of value and the percentage in
// the high word.
void ShowReadProgress(int step, int value) {
  if (step == 0) {
    SetWaitCursor(0);
    SetStatusText(0, 0);
    g_sb.readOut = 0;
    return;
  }
  SetWaitCursor(1);
  if (step == 1) {
    const int format = g_sb.readOutKind == 0   ? text_id::kReadUnitStep
                       : g_sb.readOutKind == 2 ? text_id::kReadRecordStep
                                               : text_id::kReadBlockStep;
    LoadStringX(format, g_sb.stepFormat, sizeof g_sb.stepFormat);
    g_sb.firstStep = 1;
    g_sb.readOut = 1;
    return;
  }
  char text[120];
  // A value of 0x00320004 shows number 5 and 50 percent, passed on as 500 per mille. A high word
  // of 1000 or more means that no percentage is known.
  snprintf(text, sizeof text, g_sb.stepFormat, (value & 0xFFFF) + 1);
  int percent = (value >> 16) & 0xFFFF;
  bool withPercent = percent < 1000;
  // The mode gains 4 when a percentage follows and 16 on each step after the first: 10, 14, 26 or
  // 30.
  int mode = g_sb.firstStep ? (withPercent ? 14 : 10) : (withPercent ? 30 : 26);
  g_sb.firstStep = 0;
  SetStatusText(mode, 0, text);
  if (withPercent) SetStatusProgress(percent * 10);
}

void SetReadOutKind(int kind) { g_sb.readOutKind = kind; }

int ReadOutActive() { return g_sb.readOut; }

void SetHintRegion(HWND window, const RECT* rect, int id, HWND owner) {
  int r[4];
  if (rect) {
    r[0] = rect->left;
    r[1] = rect->top;
    r[2] = rect->right;
    r[3] = rect->bottom;
  }
  // Changing the registry may also drop the hint on show; the bar is redrawn only if that
  // happened.
  int before = StatusBar.hintId;
  SetHintRegionModel(Hints, StatusBar, window, rect ? r : nullptr, id, owner);
  if (before != StatusBar.hintId) Repaint();
}

void SetWindowHint(HWND window, int id, HWND owner) {
  if (!window) return;
  RECT r;
  GetClientRect(window, &r);
  SetHintRegion(window, &r, id, owner);
}

void RemoveWindowHint(HWND window) {
  if (!window) return;
  int before = StatusBar.hintId;
  RemoveWindowHintsModel(Hints, StatusBar, window);
  if (before != StatusBar.hintId) Repaint();
}

void SetControlHint(HWND dialog, int control, int id) {
  HWND item = GetDlgItem(dialog, control);
  if (item) SetWindowHint(item, id, dialog);
}

void SetHintRect(HWND window, int x, int y, int width, int height, int id, HWND owner) {
  // Regions are at least 10 pixels wide and high, so even an empty text keeps a spot for the
  // mouse.
  RECT r = {x, y, x + (width > 10 ? width : 10), y + (height > 10 ? height : 10)};
  SetHintRegion(window, &r, id, owner);
}

void SetHintRectChoice(HWND window, int x, int y, int width, int height, int n, int index, const int* ids,
                       HWND owner) {
  // The hints of one place exclude each other, so the others are removed before the chosen one is
  // set. An index outside 0 to n - 1 removes them all.
  for (int i = 0; i < n; ++i)
    if (i != index) SetHintRegion(window, nullptr, ids[i], owner);
  if (index >= 0 && index < n) SetHintRect(window, x, y, width, height, ids[index], owner);
}

namespace {

void RegisterHintRows(HWND dialog, const DlgHintEntry* rows) {
  // A row with control 0 ends the table, and 100 rows are the limit. A row covers count
  // consecutive controls: control 3010 with count 15 reaches 3024.
  for (int i = 0; rows && i < 100 && rows[i].control; ++i)
    for (int k = 0; k < rows[i].count; ++k) SetControlHint(dialog, rows[i].control + k, rows[i].textId);
}

}  // namespace

extern "C" void __stdcall DlgInitTipFar(HWND dialog, const DlgHintEntry* rows) {
  if (!rows) {
    SetHintRegion(nullptr, nullptr, 0, dialog);
    return;
  }
  RegisterHintRows(dialog, rows);
}

void DlgInitTip(HWND dialog, int templateId) {
  if (templateId == 0) {
    SetHintRegion(nullptr, nullptr, 0, dialog);
    return;
  }
  RegisterHintRows(dialog, DialogHintTable(templateId));
}

namespace {
ViewHintProvider g_viewHints[kViewHintSlots] = {};

// Asks the views in slot order; the first that answers ends the search.
// Returns 1 when a view answered (and the hint is shown), 0 when none did.
int AskViewHints(HWND window, LPARAM point) {
  char text[256];
  for (ViewHintProvider provider : g_viewHints) {
    if (!provider) continue;
    text[0] = 0;
    const int id = provider(window, point, text, static_cast<int>(sizeof text));
    if (id == 0) continue;
    text[sizeof text - 1] = 0;
    // All literal hints share the id -1, so their texts must be compared too; equal hints are not
    // drawn again on every mouse move.
    const bool same = id == StatusBar.hintId && (id != -1 || StatusBar.hintText == text);
    if (!same) {
      if (id == -1)
        SetStatusText(kBusyHint, 0, text);
      else
        SetStatusText(kBusyHint, id);
    }
    StatusBar.hintWindow = window;
    return 1;
  }
  return 0;
}
}  // namespace

void SetViewHintProvider(int slot, ViewHintProvider provider) {
  if (slot >= 0 && slot < kViewHintSlots) g_viewHints[slot] = provider;
}

// Searches the view providers, the window's own regions, those of its parent, and last the regions
// of other windows it owns. While a busy text is up no hint replaces it.
void ShowHintAt(HWND window, LPARAM point) {
  if (!Shell.statusBar || (StatusBar.mode & kBusyText)) return;
  if (AskViewHints(window, point)) return;
  // The casts to short keep negative coordinates: 0xFFFF becomes -1, not 65535.
  int x = static_cast<short>(LOWORD(point)), y = static_cast<short>(HIWORD(point));
  const HintRegion* found = FindHintRegion(Hints, window, x, y);
  HWND target = window;
  if (!found) {
    HWND parent = GetParent(window);
    if (parent) {
      POINT p = {x, y};
      MapWindowPoints(window, parent, &p, 1);
      const HintRegion* h = FindHintRegion(Hints, parent, p.x, p.y);
      if (h && h->owner != parent) {
        found = h;
        target = parent;
      }
    }
  }
  if (!found) {
    // Mouse messages over plain labels or disabled controls go to the dialog, so the controls
    // registered with it as owner are tested here. IsWindow skips entries whose window no longer
    // exists.
    for (const HintRegion& h : Hints.regions) {
      if (h.owner != window || !IsWindow(static_cast<HWND>(const_cast<void*>(h.window))) ||
          !IsWindowVisible(static_cast<HWND>(const_cast<void*>(h.window))))
        continue;
      POINT p = {x, y};
      MapWindowPoints(window, static_cast<HWND>(const_cast<void*>(h.window)), &p, 1);
      if (p.x >= h.left && p.x <= h.right && p.y >= h.top && p.y <= h.bottom) {
        found = &h;
        target = static_cast<HWND>(const_cast<void*>(h.window));
        break;
      }
    }
  }
  if (!found) {
    if (StatusBar.hintId) ClearStatusHint();
    return;
  }
  if (found->id == StatusBar.hintId) {
    StatusBar.hintWindow = target;
    return;
  }
  SetStatusText(kBusyHint, found->id);
  StatusBar.hintWindow = target;
}

// The hook covers only the calling thread, so this must run on the thread that owns the windows.
// The stored handle makes repeated calls harmless.
void InstallMouseHook(int on) {
  if (on && !g_sb.mouseHook)
    g_sb.mouseHook = SetWindowsHookExA(WH_MOUSE, MouseHookProc, nullptr, GetCurrentThreadId());
  if (!on && g_sb.mouseHook) {
    UnhookWindowsHookEx(g_sb.mouseHook);
    g_sb.mouseHook = nullptr;
  }
}

void InstallKeyboardHook(int on) {
  if (on && !g_sb.keyboardHook)
    g_sb.keyboardHook = SetWindowsHookExA(WH_KEYBOARD, KeyboardHookProc, nullptr, GetCurrentThreadId());
  if (!on && g_sb.keyboardHook) {
    UnhookWindowsHookEx(g_sb.keyboardHook);
    g_sb.keyboardHook = nullptr;
  }
}
