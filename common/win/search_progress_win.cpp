#include "common/win/search_progress_win.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/text_ids/bus.h"

namespace {

constexpr int kLineControl = 100;

struct SearchProgressState {
  int depth = 0;
  bool cancelled = false;
  HWND window = nullptr;
  HWND owner = nullptr;
  bool ownerDisabled = false;  // the window disabled it and enables it again
  DWORD start = 0;
  int shownSeconds = -1;
  char line[256] = "";
};
SearchProgressState g_search;

void ShowSeconds() {
  if (!g_search.window) return;
  const int seconds = static_cast<int>((GetTickCount() - g_search.start) / 1000);
  if (seconds == g_search.shownSeconds) return;
  g_search.shownSeconds = seconds;
  char text[300];
  std::snprintf(text, sizeof text, g_search.line, seconds);
  SetDlgItemTextA(g_search.window, kLineControl, text);
}

INT_PTR CALLBACK SearchProgressProc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDCANCEL) {
        g_search.cancelled = true;
        EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE: g_search.cancelled = true; return TRUE;
    default: return FALSE;
  }
}

// Appends a WORD-aligned piece of a dialog template.
void Put(std::vector<WORD>& t, WORD w) { t.push_back(w); }
void PutDword(std::vector<WORD>& t, DWORD d) {
  t.push_back(LOWORD(d));
  t.push_back(HIWORD(d));
}
void PutText(std::vector<WORD>& t, const wchar_t* s) {
  for (; *s; ++s) t.push_back(static_cast<WORD>(*s));
  t.push_back(0);
}
void AlignDword(std::vector<WORD>& t) {
  if (t.size() % 2) t.push_back(0);
}
// One item: style, position and size in dialog units, id, class atom
// (0x0080 button, 0x0082 static), empty text, no creation data.
void PutItem(std::vector<WORD>& t, DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom) {
  AlignDword(t);
  PutDword(t, style | WS_CHILD | WS_VISIBLE);
  PutDword(t, 0);
  Put(t, static_cast<WORD>(x));
  Put(t, static_cast<WORD>(y));
  Put(t, static_cast<WORD>(cx));
  Put(t, static_cast<WORD>(cy));
  Put(t, id);
  Put(t, 0xFFFF);
  Put(t, atom);
  Put(t, 0);
  Put(t, 0);
}

// The window from a template in memory (no resource of the module that
// links this helper is needed): a line of text and the Cancel button.
HWND CreateProgressWindow(HWND owner, const SearchProgressTexts& texts) {
  std::vector<WORD> t;
  PutDword(t, DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
  PutDword(t, 0);
  Put(t, 2);  // items
  Put(t, 0);
  Put(t, 0);
  Put(t, 200);
  Put(t, 58);
  Put(t, 0);  // no menu
  Put(t, 0);  // the dialog class
  PutText(t, L"");
  Put(t, 8);
  PutText(t, L"MS Shell Dlg");
  PutItem(t, SS_LEFT, 8, 8, 184, 20, kLineControl, 0x0082);
  PutItem(t, BS_DEFPUSHBUTTON | WS_TABSTOP, 75, 36, 50, 14, IDCANCEL, 0x0080);
  HWND window = CreateDialogIndirectParamA(
      GetModuleHandleA(nullptr), reinterpret_cast<LPCDLGTEMPLATEA>(t.data()), owner, SearchProgressProc, 0);
  if (!window) return nullptr;
  SetWindowTextA(window, texts.caption ? texts.caption : "");
  SetDlgItemTextA(window, IDCANCEL, texts.cancel ? texts.cancel : "");
  SetFocus(GetDlgItem(window, IDCANCEL));
  return window;
}

// The window's own messages (its button and text included), and the paints
// of every window; input for the program's other windows stays queued.
void PumpProgressWindow() {
  HWND targets[3] = {g_search.window, GetDlgItem(g_search.window, IDCANCEL),
                     GetDlgItem(g_search.window, kLineControl)};
  for (HWND target : targets) {
    MSG m;
    for (int n = 0; target && n < 100 && PeekMessageA(&m, target, 0, 0, PM_REMOVE); ++n) {
      if (IsDialogMessageA(g_search.window, &m)) continue;
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  MSG m;
  for (int n = 0; n < 100 && PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++n)
    DispatchMessageA(&m);
}

}  // namespace

void SearchProgressBegin(bool longSearch, HWND owner, const SearchProgressTexts& texts) {
  if (g_search.depth++ == 0) {
    g_search.cancelled = false;
    g_search.start = GetTickCount();
    g_search.shownSeconds = -1;
  }
  if (!longSearch || g_search.window) return;
  if (!owner) owner = GetActiveWindow();
  std::snprintf(g_search.line, sizeof g_search.line, "%s", texts.line ? texts.line : "");
  g_search.window = CreateProgressWindow(owner, texts);
  if (!g_search.window) return;
  g_search.owner = owner;
  g_search.ownerDisabled = owner && IsWindowEnabled(owner);
  if (g_search.ownerDisabled) EnableWindow(owner, FALSE);
  ShowSeconds();
  UpdateWindow(g_search.window);
  PumpProgressWindow();
}

void SearchProgressBeginWithTexts(bool longSearch, LoadStringFn texts) {
  char caption[100] = "", line[256] = "", cancel[60] = "";
  if (texts) {
    texts(text_id::kBusSearchCaption, caption, sizeof caption);
    texts(text_id::kBusSearchProgress, line, sizeof line);
    texts(text_id::kBusSearchCancel, cancel, sizeof cancel);
  }
  SearchProgressBegin(longSearch && texts, nullptr, SearchProgressTexts{caption, line, cancel});
}

bool SearchProgressGoesOn() {
  if (g_search.window && !g_search.cancelled) {
    ShowSeconds();
    PumpProgressWindow();
  }
  return !g_search.cancelled;
}

void SearchProgressEnd() {
  if (g_search.depth == 0 || --g_search.depth > 0) return;
  if (g_search.window) {
    // The owner first, so that the activation goes back to it and not to
    // another program's window.
    if (g_search.ownerDisabled) EnableWindow(g_search.owner, TRUE);
    DestroyWindow(g_search.window);
  }
  g_search = SearchProgressState();
}
