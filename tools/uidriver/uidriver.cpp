// uidriver: drives a running program from outside, as Windows UI tests do.
//
//   uidriver wait CLASS [ms]              waits for a top-level window of CLASS
//   uidriver gone CLASS [ms]              waits until no such window is left
//   uidriver child CLASS CHILDCLASS       0 when the window has such a child
//   uidriver menu-text CLASS ID           prints the menu item's text
//   uidriver menu-state CLASS ID          prints "grey" and/or "checked" or "enabled"
//   uidriver button-state CLASS ID        the same for the window's toolbar button (1 when the
//                                         program's thread does not answer within 60 s)
//   uidriver command CLASS ID             posts WM_COMMAND ID
//   uidriver command-sent CLASS ID        sends WM_COMMAND ID, as a button of the window does, and
//                                         returns once the window has taken it up: the command has
//                                         ended or waits in a window of its own (at most 60 s)
//   uidriver close CLASS                  posts WM_CLOSE
//   uidriver title CLASS                  prints the window title
//   uidriver box CAPTION [ms]             waits for a box and prints its text; a box with one button
//                                         (a message) is answered with it, and the command waits
//                                         until the box has closed (1 when it stays 10 s); a question
//                                         (a box with a choice) is left as it is: 3
//   uidriver answer CAPTION ID [ms]       the same, answering with button ID (1 OK, 2 Cancel, 6 Yes,
//                                         7 No); a box without that button is left as it is: 3
//   uidriver answer-next CAPTION ID NEXT [ms]
//                                         answers the box as `answer` does, then waits (ms at most) for
//                                         a shown box of the same caption whose text begins with NEXT;
//                                         prints the first box's text, the next one's, and last the line
//                                         "ms SHOWN NEXT": the milliseconds from the command's start until
//                                         the first box showed and from the answer until the next showed,
//                                         timed here, so that no start or pipe of a script counts in them
//   uidriver list-items CAPTION ID        prints the entries of a dialog's list box, one a line,
//                                         with "*" before the selected ones
//   uidriver list-pick CAPTION ID INDEX   selects one entry and tells the dialog (LBN_SELCHANGE); returns
//                                         once the dialog has taken it up, as deep-press does
//   uidriver list-mark CAPTION ID INDEX 0|1
//                                         sets or clears the selection of one entry of a list
//                                         box with several selections and tells the dialog
//   uidriver shell-link FILE.lnk          prints a shortcut's target, working folder,
//                                         description and icon, read through IShellLink
//   uidriver dialog-text CAPTION ID       prints a control's text of a dialog
//   uidriver dialog-state CAPTION ID      prints "enabled" or "grey", and " checked" for a checked button
//   uidriver click CAPTION ID [TIMES]     clicks a button of a dialog (TIMES clicks queued at once)
//   uidriver shot-dialog CAPTION ID FILE  saves the screen area of the dialog that has control ID
//   uidriver shot CLASS FILE.bmp          saves the window's picture
//                                         (every picture is taken once the screen holds still,
//                                         within 5 s)
//   uidriver shot-menu CLASS FILE.bmp     saves the picture of the window's menu bar
//   uidriver shot-child CLASS CHILD FILE  saves the client area of the window's first child of class CHILD
//   uidriver child-post CLASS CHILD MSG WPARAM LPARAM
//                                         posts a message (numbers) to that child
//   uidriver child-send CLASS CHILD MSG WPARAM LPARAM
//                                         sends it and returns once the child has handled it
//                                         (1 when it has not within 10 s)
//   uidriver child-text CLASS CHILD [ID]  prints that child's text (WM_GETTEXT), or that of
//                                         its control ID
//   uidriver child-click CLASS CHILD ID   clicks the button ID inside that child
//   uidriver child-hover CLASS CHILD X Y  moves the mouse pointer to a client point of that child
//   uidriver child-menu CLASS CHILD X Y   a right click at a client point of that child: waits for
//                                         a popup menu, prints its left, top and bottom edges and the
//                                         screen's bottom relative to the clicked point on the
//                                         screen ("dx dtop dbottom dscreen"), then closes it
//   uidriver keys CLASS TEXT              posts the key releases of TEXT's letters and digits
//   uidriver key CLASS VK                 posts a press and release of the virtual key VK
//   uidriver resize CLASS WIDTH HEIGHT    gives the window a new outer size
//   uidriver move CLASS X Y               moves the window's top left corner to the screen point
//   uidriver right-gap CLASS ID           prints the pixels between a child's right edge and the client's
//   uidriver dialogs any                  prints the captions of the shown dialogs
//   uidriver dialogs hidden               prints the captions of the dialogs that exist but are not shown
//   uidriver clipboard FILE               writes the clipboard's CF_TEXT bytes (without the zero) to FILE
//   uidriver deep-text CAPTION ID         prints a control's text anywhere inside a dialog
//   uidriver deep-set CAPTION ID TEXT     sets that control's text
//   uidriver deep-click CAPTION ID        clicks that button
//   uidriver deep-press CAPTION ID        clicks that button and returns once the dialog has taken the
//                                         click up: the command it started has ended or waits in a
//                                         window of its own (at most 60 s)
//   uidriver deep-key CAPTION CLASS VK    presses a key in the dialog's first control of CLASS
//   uidriver deep-combo CAPTION ID        prints "selection count text" of a dialog's combo box
//   uidriver deep-combo-items CAPTION ID  prints the entries of a dialog's combo box, one a line
//   uidriver deep-combo-pick CAPTION ID INDEX
//                                         selects an entry and tells the dialog (CBN_CLOSEUP); returns
//                                         once the dialog has taken it up, as deep-press does
//   uidriver deep-texts CAPTION ID...     prints each control's text (a combo box: its selected entry),
//                                         one a line
//   uidriver deep-type CAPTION ID TEXT    sets an edit's text as typed and leaves it (EN_KILLFOCUS);
//                                         returns once the dialog has taken it up, as deep-press does
//   uidriver deep-state CAPTION ID        prints "enabled" or "grey", and "checked" when it is
//   uidriver combo CLASS ID               prints "selection count text" of a window's combo box
//   uidriver combo-pick CLASS ID INDEX    selects an entry and tells the window (CBN_CLOSEUP), as
//                                         deep-combo-pick does
//   uidriver combo-items CLASS ID         prints the entries of a window's combo box, one a line
//   uidriver dlg-dump CAPTION ID...       prints "ID|state|text" for each control of the dialog that
//                                         has the first ID (a message box of the same caption is
//                                         passed over): state "enabled" or "grey", and " hidden";
//                                         a combo box's text is its selected entry; line ends
//                                         show as '/'
//   uidriver dlg-enter CAPTION ID TEXT    types TEXT into that field and leaves it (EN_KILLFOCUS),
//                                         then prints what the field shows
//   uidriver dlg-hold CAPTION SPIN FIELD CODE CHANGES
//                                         holds an arrow of the scroll bar SPIN (CODE 0 up, 1 down:
//                                         one WM_VSCROLL every 50 ms, SB_ENDSCROLL at the end) until
//                                         FIELD changed CHANGES times (at most 20 s); prints the texts
//                                         it showed, then "gap" and the shortest time between two
//                                         changes in ms
//   uidriver ask CLASS QUERY TARGET       sends the demonstration query (1909 or 1910) for TARGET,
//                                         prints the answer and where the pointer is: "button"
//                                         (the centre of TARGET's toolbar button), "control"
//                                         (the centre of a dialog control TARGET) or "x y"
//
// Exit code 0 on success, 1 when the window or item is not there, 2 on bad use, 3 for a box that
// the command does not answer.
// With VT_UI_OWN_FOLDER set, windows of programs started from a folder beside
// the driver's own folder (another check's) are not found, listed or answered.
//
//   uidriver serve                        runs the commands that come on standard input, so that
//                                         a script starts Wine once instead of once a command:
//                                         each command is its argument count and its arguments,
//                                         each ended by a zero byte; its output follows on
//                                         standard output, then a line of the byte 0x1E and the
//                                         exit code. Ends at the end of the input.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>

namespace {

// The folder part of a path: up to its last backslash.
std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of('\\');
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// Whether w belongs to another check. The end-to-end checks run side by side
// on one display, each from a folder of its own beside the others'; with
// VT_UI_OWN_FOLDER set, the driver passes over the windows of programs
// started from such a sibling of its own folder, so that one check never
// reads, clicks or counts another check's windows.
bool OtherChecksWindow(HWND w) {
  static const bool on = getenv("VT_UI_OWN_FOLDER") != nullptr;
  if (!on) return false;
  static std::string own, parent;
  if (own.empty()) {
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, sizeof path);
    own = FolderOf(path);
    parent = FolderOf(own);
  }
  DWORD process = 0;
  GetWindowThreadProcessId(w, &process);
  // Bound at run time: the headers' Windows version predates it.
  using ImageName = BOOL(WINAPI*)(HANDLE, DWORD, LPSTR, PDWORD);
  static const auto imageName = reinterpret_cast<ImageName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "QueryFullProcessImageNameA")));
  if (!imageName) return false;
  const DWORD kQueryLimited = 0x1000;  // PROCESS_QUERY_LIMITED_INFORMATION
  HANDLE h = OpenProcess(kQueryLimited, FALSE, process);
  if (!h) return false;
  char image[MAX_PATH] = "";
  DWORD size = sizeof image;
  const bool named = imageName(h, 0, image, &size) != 0;
  CloseHandle(h);
  if (!named) return false;
  const std::string folder = FolderOf(image);
  return _stricmp(folder.c_str(), own.c_str()) != 0 && _stricmp(FolderOf(folder).c_str(), parent.c_str()) == 0;
}

// The first top-level window after `after` of that class and caption that
// is not another check's (FindWindowEx passes over none).
HWND FindTop(const char* cls, const char* caption, HWND after = nullptr) {
  for (HWND w = FindWindowExA(nullptr, after, cls, caption); w; w = FindWindowExA(nullptr, w, cls, caption))
    if (!OtherChecksWindow(w)) return w;
  return nullptr;
}

HWND WaitFor(const char* cls, const char* caption, int ms) {
  DWORD start = GetTickCount();
  for (;;) {
    HWND w = FindTop(cls, caption);
    if (w) return w;
    if (static_cast<int>(GetTickCount() - start) >= ms) return nullptr;
    Sleep(100);
  }
}

BOOL CALLBACK BoxStatic(HWND w, LPARAM lp);

// A message box among the dialogs of that caption: one with the box's text
// control (a program's own dialog may carry the same caption), and among
// those the one that shows the button (when one is named): a dialog's
// unnamed texts carry the same number as the box's text. Without such a
// button within the time, the first box found.
HWND WaitForBox(const char* caption, int ms, int button = 0) {
  DWORD start = GetTickCount();
  for (;;) {
    HWND first = nullptr;
    for (HWND w = FindTop("#32770", caption); w; w = FindTop("#32770", caption, w)) {
      HWND text = GetDlgItem(w, 0xFFFF);
      if (!text || !IsWindowVisible(w)) continue;
      HWND shown = button ? GetDlgItem(w, button) : nullptr;
      if (!button || (shown && IsWindowVisible(shown))) return w;
      if (!first) first = w;
    }
    if (static_cast<int>(GetTickCount() - start) >= ms) return first;
    Sleep(100);
  }
}

// How long a window may take to handle a message sent to it.
const int kSendMs = 10000;
// How long the program's thread may stay busy with one piece of work (a
// save, a conversion) before it answers again.
const int kBusyMs = 60000;

// Sends a message to a window of the program without waiting for it, as a
// control sends its notifications, and returns once the window has taken it
// up: a message sent after it is answered in order, so the answer comes once
// the message's work has ended or runs a message loop of its own (a box, a
// dialog), which is up by then. A message posted instead could still wait in
// the queue when the caller next looks at the window, which then seems to
// have done nothing. false when the window does not answer within kBusyMs.
bool TakenUp(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!SendNotifyMessageA(window, message, wParam, lParam)) return false;
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, kBusyMs, &ignored) != 0;
}

// How long an answered box may take to close.
const int kBoxCloseMs = 10000;

// Waits until the window is gone or hidden (a dialog that ends is hidden,
// then destroyed); false when it still shows after ms.
bool WaitClosed(HWND w, int ms) {
  const DWORD start = GetTickCount();
  while (IsWindow(w) && IsWindowVisible(w)) {
    if (static_cast<int>(GetTickCount() - start) >= ms) return false;
    Sleep(20);
  }
  return true;
}

// A shown dialog of that caption.
HWND WaitForShown(const char* caption, int ms) {
  DWORD start = GetTickCount();
  for (;;) {
    for (HWND w = FindTop("#32770", caption); w; w = FindTop("#32770", caption, w))
      if (IsWindowVisible(w)) return w;
    if (static_cast<int>(GetTickCount() - start) >= ms) return nullptr;
    Sleep(100);
  }
}

// The dialog of that caption that has a control ID.
HWND WaitForDialogWith(const char* caption, int id, int ms) {
  DWORD start = GetTickCount();
  for (;;) {
    for (HWND w = FindTop("#32770", caption); w; w = FindTop("#32770", caption, w))
      if (GetDlgItem(w, id)) return w;
    if (static_cast<int>(GetTickCount() - start) >= ms) return nullptr;
    Sleep(100);
  }
}

HMENU FindItemMenu(HMENU menu, UINT id) {
  int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    if (GetMenuItemID(menu, i) == id) return menu;
    HMENU sub = GetSubMenu(menu, i);
    if (sub) {
      HMENU found = FindItemMenu(sub, id);
      if (found) return found;
    }
  }
  return nullptr;
}

struct ChildSearch {
  const char* cls;
  HWND found;
};

BOOL CALLBACK MatchChild(HWND w, LPARAM lp) {
  auto* s = reinterpret_cast<ChildSearch*>(lp);
  char name[128];
  GetClassNameA(w, name, sizeof name);
  if (_stricmp(name, s->cls) == 0) {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}

// Collects the shown push buttons of a box.
BOOL CALLBACK ShownButton(HWND w, LPARAM lp) {
  char name[64];
  GetClassNameA(w, name, sizeof name);
  if (_stricmp(name, "Button") == 0 && IsWindowVisible(w))
    reinterpret_cast<std::vector<HWND>*>(lp)->push_back(w);
  return TRUE;
}

BOOL CALLBACK BoxStatic(HWND w, LPARAM lp) {
  char name[64];
  GetClassNameA(w, name, sizeof name);
  if (_stricmp(name, "Static") == 0 && GetDlgCtrlID(w) == 0xFFFF) {
    GetWindowTextA(w, reinterpret_cast<char*>(lp), 1024);
    return FALSE;
  }
  return TRUE;
}

// Saves the screen rectangle r, which shows window w, as a 24-bit BMP.
int SaveArea(HWND w, RECT r, const char* path);

int SaveShot(HWND w, const char* path) {
  RECT r;
  GetWindowRect(w, &r);
  return SaveArea(w, r, path);
}

// The menu bar: the band of the menu's height right above the client area.
// Menus are private to their process under Wine, so a test compares the
// band's pictures to see the menus change.
int SaveMenuBar(HWND w, const char* path) {
  RECT client;
  GetClientRect(w, &client);
  POINT origin = {0, 0};
  ClientToScreen(w, &origin);
  RECT band = {origin.x, origin.y - GetSystemMetrics(SM_CYMENU), origin.x + client.right, origin.y};
  return SaveArea(w, band, path);
}

// Whether a visible window of another process lies above top and over r.
// The tests share one display, so another check's window can stand over
// the one a picture is taken of.
bool CoveredByOthers(HWND top, const RECT& r) {
  DWORD own = 0;
  GetWindowThreadProcessId(top, &own);
  for (HWND h = GetWindow(top, GW_HWNDPREV); h; h = GetWindow(h, GW_HWNDPREV)) {
    DWORD process = 0;
    GetWindowThreadProcessId(h, &process);
    RECT other, both;
    if (process != own && IsWindowVisible(h) && GetWindowRect(h, &other) && IntersectRect(&both, &other, &r))
      return true;
  }
  return false;
}

BOOL CALLBACK ChildNeedsPaint(HWND w, LPARAM lp) {
  if (IsWindowVisible(w) && GetUpdateRect(w, nullptr, FALSE)) *reinterpret_cast<bool*>(lp) = true;
  return TRUE;
}

// Whether the window or one of its children has an area still to paint.
bool NeedsPaint(HWND top) {
  bool pending = GetUpdateRect(top, nullptr, FALSE) != FALSE;
  if (!pending) EnumChildWindows(top, ChildNeedsPaint, reinterpret_cast<LPARAM>(&pending));
  return pending;
}

// Brings w's top-level window above every other window while it is covered
// (bounded, about 5 s) and waits (bounded, about 5 s) until its program has
// painted what was hidden.
// Returns whether it was raised: it then stays topmost until LowerAgain.
bool Uncover(HWND w, const RECT& r) {
  HWND top = GetAncestor(w, GA_ROOT);
  if (!top || !CoveredByOthers(top, r)) return false;
  for (int i = 0; i < 50; ++i) {
    SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (!CoveredByOthers(top, r)) break;
    Sleep(100);
  }
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(top, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored);
  // The uncovered parts reach the program as areas to paint a moment after
  // the raise; then it paints them (a picture waits for it to hold still).
  Sleep(300);
  for (int i = 0; i < 50 && NeedsPaint(top); ++i) Sleep(100);
  return true;
}

void LowerAgain(HWND w) {
  SetWindowPos(GetAncestor(w, GA_ROOT), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The screen's pixels of r as a bottom-up 24-bit picture, rows padded to 4 bytes.
std::vector<char> Capture(const RECT& r) {
  const int width = r.right - r.left, height = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // The window as it shows on the screen (Wine's PrintWindow draws nothing).
  BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFOHEADER info = {sizeof info, width, height, 1, 24, BI_RGB};
  std::vector<char> bits(static_cast<size_t>((width * 3 + 3) & ~3) * height);
  GetDIBits(memory, bitmap, 0, height, bits.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return bits;
}

// How long a picture may wait for the window to hold still.
const int kSteadyMs = 5000;

// The picture of r once it holds still: a window that draws a new value in
// steps (a pointer wiped, then drawn at its new place) shows neither while it
// draws, and a raised window repaints what was covered piece by piece. Two
// captures 100 ms apart, with the program's thread answering in between (so
// a drawing it was doing is done), must be equal; a window that moves all the
// time is taken as it is after kSteadyMs.
std::vector<char> SteadyCapture(HWND w, const RECT& r) {
  HWND top = GetAncestor(w, GA_ROOT);
  const DWORD start = GetTickCount();
  std::vector<char> last = Capture(r);
  for (;;) {
    Sleep(100);
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(top, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored);
    std::vector<char> now = Capture(r);
    if (now == last || static_cast<int>(GetTickCount() - start) >= kSteadyMs) return now;
    last.swap(now);
  }
}

int SaveArea(HWND w, RECT r, const char* path) {
  const bool raised = Uncover(w, r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  const std::vector<char> bits = SteadyCapture(w, r);
  if (raised) LowerAgain(w);
  BITMAPINFOHEADER info = {sizeof info, width, height, 1, 24, BI_RGB};
  FILE* f = fopen(path, "wb");
  if (!f) return 1;
  BITMAPFILEHEADER header = {0x4D42, static_cast<DWORD>(sizeof header + sizeof info + bits.size()), 0, 0,
                             sizeof header + sizeof info};
  fwrite(&header, sizeof header, 1, f);
  fwrite(&info, sizeof info, 1, f);
  fwrite(bits.data(), 1, bits.size(), f);
  return fclose(f) == 0 ? 0 : 1;
}

struct DeepSearch {
  int id;
  const char* cls;
  HWND found;
};

BOOL CALLBACK MatchDeep(HWND w, LPARAM lp) {
  auto* s = reinterpret_cast<DeepSearch*>(lp);
  if (s->cls) {
    char name[128];
    GetClassNameA(w, name, sizeof name);
    if (_stricmp(name, s->cls) != 0) return TRUE;
  } else if (GetDlgCtrlID(w) != s->id) {
    return TRUE;
  }
  s->found = w;
  return FALSE;
}

// A control anywhere below a dialog (EnumChildWindows walks all descendants).
HWND DeepControl(HWND dialog, int id, const char* cls) {
  DeepSearch s = {id, cls, nullptr};
  EnumChildWindows(dialog, MatchDeep, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

// lp 0 lists the shown dialogs, 1 the hidden ones.
BOOL CALLBACK ListDialog(HWND w, LPARAM lp) {
  char name[64], text[256];
  GetClassNameA(w, name, sizeof name);
  if ((IsWindowVisible(w) ? 0 : 1) == lp && strcmp(name, "#32770") == 0 && !OtherChecksWindow(w)) {
    GetWindowTextA(w, text, sizeof text);
    printf("%s\n", text);
  }
  return TRUE;
}

// A control's text. GetWindowText does not send WM_GETTEXT to a window of
// another process (it answers from the caption the window manager keeps,
// which edit controls never set), so the message is sent.
void ControlText(HWND control, char* text, int size) {
  text[0] = 0;
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutA(control, WM_GETTEXT, size, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                           &copied))
    text[0] = 0;
  text[size - 1] = 0;
}

// An entry of a combo box. Under Wine an ANSI CB_GETLBTEXT to another process
// brings back only the first character, so the entry is asked for in UTF-16
// and converted; the selected entry is also the combo box's own text.
void ComboEntryText(HWND combo, int index, char* text, int size) {
  text[0] = 0;
  LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, index, 0);
  if (length == CB_ERR || length < 0) return;
  wchar_t wide[512] = L"";
  if (length < 512 && SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(wide)) != CB_ERR)
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, size, nullptr, nullptr);
  text[size - 1] = 0;
  if (static_cast<LRESULT>(strlen(text)) < length && SendMessageA(combo, CB_GETCURSEL, 0, 0) == index)
    ControlText(combo, text, size);
}

int ComboOn(HWND owner, HWND combo, const char* op, int argc, char** argv);

int DeepOperation(const char* op, int argc, char** argv) {
  HWND dialog = WaitFor("#32770", argv[2], 5000);
  if (!dialog) return 1;
  if (!strcmp(op, "deep-key")) {
    if (argc < 5) return 2;
    HWND control = DeepControl(dialog, 0, argv[3]);
    if (!control) return 1;
    WPARAM key = static_cast<WPARAM>(atoi(argv[4]));
    PostMessageA(control, WM_KEYDOWN, key, 1);
    PostMessageA(control, WM_KEYUP, key, 0xC0000001);
    return 0;
  }
  if (!strcmp(op, "deep-texts")) {
    for (int i = 3; i < argc; ++i) {
      HWND c = DeepControl(dialog, atoi(argv[i]), nullptr);
      char text[1024] = "", name[32] = "";
      if (c) GetClassNameA(c, name, sizeof name);
      const int selection = c && !_stricmp(name, "ComboBox") ? static_cast<int>(SendMessageA(c, CB_GETCURSEL, 0, 0)) : -1;
      if (selection >= 0) ComboEntryText(c, selection, text, sizeof text);
      else if (c) ControlText(c, text, sizeof text);
      printf("%s\n", text);
    }
    return 0;
  }
  HWND control = DeepControl(dialog, atoi(argv[3]), nullptr);
  if (!control) return 1;
  if (!strcmp(op, "deep-text")) {
    char text[1024];
    ControlText(control, text, sizeof text);
    printf("%s\n", text);
    return 0;
  }
  if (!strcmp(op, "deep-set")) {
    if (argc < 5) return 2;
    return SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[4])) ? 0 : 1;
  }
  if (!strcmp(op, "deep-click")) return PostMessageA(control, BM_CLICK, 0, 0) ? 0 : 1;
  if (!strcmp(op, "deep-press")) return TakenUp(control, BM_CLICK, 0, 0) ? 0 : 1;
  if (!strcmp(op, "deep-type")) {
    if (argc < 5) return 2;
    SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[4]));
    SendMessageA(control, EM_SETMODIFY, TRUE, 0);
    return TakenUp(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), EN_KILLFOCUS),
                   reinterpret_cast<LPARAM>(control))
               ? 0
               : 1;
  }
  if (!strcmp(op, "deep-state")) {
    printf("%s%s\n", IsWindowEnabled(control) ? "enabled" : "grey",
           SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? " checked" : "");
    return 0;
  }
  if (!strncmp(op, "deep-combo", 10)) return ComboOn(GetParent(control), control, op + 5, argc, argv);
  return 2;
}

// op is "combo", "combo-items" or "combo-pick" (argv[4] the index).
int ComboOn(HWND owner, HWND combo, const char* op, int argc, char** argv) {
  if (!strcmp(op, "combo")) {
    int selection = static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
    int count = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    char text[512] = "";
    if (selection >= 0) ComboEntryText(combo, selection, text, sizeof text);
    printf("%d %d %s\n", selection, count, text);
    return 0;
  }
  if (!strcmp(op, "combo-items")) {
    int count = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      char text[512];
      ComboEntryText(combo, i, text, sizeof text);
      printf("%s\n", text);
    }
    return 0;
  }
  if (argc < 5) return 2;
  if (SendMessageA(combo, CB_SETCURSEL, atoi(argv[4]), 0) == CB_ERR) return 1;
  return TakenUp(owner, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_CLOSEUP), reinterpret_cast<LPARAM>(combo))
             ? 0
             : 1;
}

int ComboOperation(const char* op, int argc, char** argv) {
  HWND w = FindTop(argv[2], nullptr);
  if (!w) return 1;
  HWND combo = GetDlgItem(w, atoi(argv[3]));
  if (!combo) return 1;
  return ComboOn(w, combo, op, argc, argv);
}

// The rectangle of a toolbar button of another process, in screen
// coordinates: TB_GETRECT writes into memory of the toolbar's process.
bool RemoteButtonRect(HWND toolbar, int command, RECT* out) {
  DWORD pid = 0;
  GetWindowThreadProcessId(toolbar, &pid);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!process) return false;
  bool ok = false;
  void* remote = VirtualAllocEx(process, nullptr, sizeof(RECT), MEM_COMMIT, PAGE_READWRITE);
  if (remote) {
    SIZE_T read = 0;
    if (SendMessageA(toolbar, TB_GETRECT, command, reinterpret_cast<LPARAM>(remote)) &&
        ReadProcessMemory(process, remote, out, sizeof(RECT), &read) && read == sizeof(RECT)) {
      MapWindowPoints(toolbar, nullptr, reinterpret_cast<POINT*>(out), 2);
      ok = true;
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  }
  CloseHandle(process);
  return ok;
}

std::string PointerPlace(HWND w, int target, POINT at) {
  ChildSearch s = {"ToolbarWindow32", nullptr};
  EnumChildWindows(w, MatchChild, reinterpret_cast<LPARAM>(&s));
  RECT r;
  if (s.found && RemoteButtonRect(s.found, target, &r) && at.x == (r.left + r.right) / 2 &&
      at.y == (r.top + r.bottom) / 2)
    return "button";
  HWND popup = GetLastActivePopup(w);
  HWND control = popup && popup != w ? GetDlgItem(popup, target) : nullptr;
  if (control && GetWindowRect(control, &r) && at.x == (r.left + r.right) / 2 &&
      at.y == (r.top + r.bottom) / 2)
    return "control";
  return std::to_string(at.x) + " " + std::to_string(at.y);
}

// The clipboard's text as another program of the prefix reads it.
int SaveClipboardText(const char* path) {
  if (!OpenClipboard(nullptr)) return 1;
  int result = 1;
  HANDLE data = GetClipboardData(CF_TEXT);
  const char* text = data ? static_cast<const char*>(GlobalLock(data)) : nullptr;
  if (text) {
    FILE* f = fopen(path, "wb");
    if (f) {
      const size_t n = strnlen(text, GlobalSize(data));
      result = fwrite(text, 1, n, f) == n && fclose(f) == 0 ? 0 : 1;
    }
    GlobalUnlock(data);
  }
  CloseClipboard();
  return result;
}

// An entry of a list box of another process, asked for in UTF-16 (see
// ComboEntryText).
void ListEntryText(HWND list, int index, char* text, int size) {
  text[0] = 0;
  LRESULT length = SendMessageW(list, LB_GETTEXTLEN, index, 0);
  wchar_t wide[512] = L"";
  if (length == LB_ERR || length < 0 || length >= 512) return;
  if (SendMessageW(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(wide)) != LB_ERR)
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, size, nullptr, nullptr);
  text[size - 1] = 0;
}

int ListOperation(const char* op, int argc, char** argv) {
  const int id = atoi(argv[3]);
  HWND dialog = WaitForDialogWith(argv[2], id, 5000);
  HWND list = dialog ? GetDlgItem(dialog, id) : nullptr;
  if (!list) return 1;
  if (!strcmp(op, "list-items")) {
    const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      char text[512];
      ListEntryText(list, i, text, sizeof text);
      printf("%s%s\n", SendMessageA(list, LB_GETSEL, i, 0) > 0 ? "*" : "", text);
    }
    return 0;
  }
  if (argc < 5) return 2;
  const int index = atoi(argv[4]);
  if (!strcmp(op, "list-pick")) {
    if (SendMessageA(list, LB_SETCURSEL, index, 0) == LB_ERR) return 1;
  } else if (!strcmp(op, "list-mark")) {
    if (argc < 6) return 2;
    if (SendMessageA(list, LB_SETSEL, atoi(argv[5]) ? TRUE : FALSE, index) == LB_ERR) return 1;
  } else {
    return 2;
  }
  return TakenUp(dialog, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list)) ? 0 : 1;
}

// Operations on a control of the dialog (of that caption) that has it; a
// message box of the same caption is passed over.
int DialogControlOperation(const char* op, int argc, char** argv) {
  const int id = atoi(argv[3]);
  HWND dialog = WaitForDialogWith(argv[2], id, 5000);
  HWND control = dialog ? GetDlgItem(dialog, id) : nullptr;
  if (!control) return 1;
  if (!strcmp(op, "dlg-dump")) {
    for (int i = 3; i < argc; ++i) {
      HWND item = GetDlgItem(dialog, atoi(argv[i]));
      if (!item) {
        printf("%s|missing|\n", argv[i]);
        continue;
      }
      char name[32] = "", text[1024] = "";
      GetClassNameA(item, name, sizeof name);
      const int selection = static_cast<int>(SendMessageA(item, CB_GETCURSEL, 0, 0));
      if (_stricmp(name, "ComboBox") == 0) {
        if (selection >= 0) ComboEntryText(item, selection, text, sizeof text);
      } else {
        ControlText(item, text, sizeof text);
      }
      for (char* c = text; *c; ++c)
        if (*c == '\r' || *c == '\n') *c = '/';
      printf("%s|%s%s|%s\n", argv[i], IsWindowEnabled(item) ? "enabled" : "grey",
             IsWindowVisible(item) ? "" : " hidden", text);
    }
    return 0;
  }
  if (argc < 5) return 2;
  if (!strcmp(op, "dlg-enter")) {
    SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[4]));
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(dialog, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(control),
                        SMTO_ABORTIFHUNG, 5000, &ignored);
    char text[1024];
    ControlText(control, text, sizeof text);
    printf("%s\n", text);
    return 0;
  }
  if (!strcmp(op, "dlg-hold")) {
    if (argc < 7) return 2;
    HWND field = GetDlgItem(dialog, atoi(argv[4]));
    if (!field) return 1;
    const int code = atoi(argv[5]), changes = atoi(argv[6]);
    char last[256], text[256];
    ControlText(field, last, sizeof last);
    int seen = 0;
    DWORD previous = 0, gap = 0xFFFFFFFF;
    const DWORD start = GetTickCount();
    while (seen < changes && GetTickCount() - start < 20000) {
      DWORD_PTR ignored = 0;
      SendMessageTimeoutA(dialog, WM_VSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(control),
                          SMTO_ABORTIFHUNG, 5000, &ignored);
      ControlText(field, text, sizeof text);
      if (strcmp(text, last) != 0) {
        const DWORD now = GetTickCount();
        if (seen > 0 && now - previous < gap) gap = now - previous;
        previous = now;
        ++seen;
        printf("%s ", text);
        strcpy(last, text);
      }
      Sleep(50);
    }
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(dialog, WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(control),
                        SMTO_ABORTIFHUNG, 5000, &ignored);
    printf("gap %lu\n", static_cast<unsigned long>(gap == 0xFFFFFFFF ? 0 : gap));
    return seen == changes ? 0 : 1;
  }
  return 2;
}

int PrintShellLink(const char* file) {
  if (FAILED(CoInitialize(nullptr))) return 1;
  int result = 1;
  IShellLinkA* link = nullptr;
  IPersistFile* persist = nullptr;
  wchar_t wide[MAX_PATH + 1];
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                 reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
      MultiByteToWideChar(CP_ACP, 0, file, -1, wide, MAX_PATH + 1) > 0 && SUCCEEDED(persist->Load(wide, STGM_READ))) {
    char path[MAX_PATH + 1] = "", folder[MAX_PATH + 1] = "", description[MAX_PATH + 1] = "", icon[MAX_PATH + 1] = "";
    int iconIndex = -1;
    link->GetPath(path, sizeof path, nullptr, SLGP_RAWPATH);
    link->GetWorkingDirectory(folder, sizeof folder);
    link->GetDescription(description, sizeof description);
    link->GetIconLocation(icon, sizeof icon, &iconIndex);
    printf("path=%s\nfolder=%s\ndescription=%s\nicon=%s,%d\n", path, folder, description, icon, iconIndex);
    result = 0;
  }
  if (persist) persist->Release();
  if (link) link->Release();
  CoUninitialize();
  return result;
}

// The text of a box, empty when it has none.
std::string BoxText(HWND box) {
  char text[1024] = "";
  EnumChildWindows(box, BoxStatic, reinterpret_cast<LPARAM>(text));
  return text;
}

// answer-next CAPTION ID NEXT [ms]: a box answered and the one that follows
// it, with the times that they took to show. Polled every 10 ms: the times
// are meant to show the program's own delay.
int AnswerNext(int argc, char** argv) {
  const char* caption = argv[2];
  const int button = atoi(argv[3]);
  const std::string next = argv[4];
  const int ms = argc > 5 ? atoi(argv[5]) : 10000;
  const DWORD begun = GetTickCount();
  auto shows = [button](HWND box) {
    HWND item = box ? GetDlgItem(box, button) : nullptr;
    return item && IsWindowVisible(item);
  };
  HWND box = WaitForBox(caption, 0, button);
  while (!shows(box) && static_cast<int>(GetTickCount() - begun) < ms) {
    Sleep(10);
    box = WaitForBox(caption, 0, button);
  }
  if (!box) return 1;
  const DWORD shown = GetTickCount();
  printf("%s\n", BoxText(box).c_str());
  fflush(stdout);
  // As with `answer`: a box without that button is left as it is.
  if (!shows(box)) return 3;
  const DWORD answered = GetTickCount();
  PostMessageA(box, WM_COMMAND, static_cast<WPARAM>(button), 0);
  for (;;) {
    for (HWND w = FindTop("#32770", caption); w; w = FindTop("#32770", caption, w)) {
      if (w == box || !IsWindowVisible(w) || !GetDlgItem(w, 0xFFFF)) continue;
      const std::string text = BoxText(w);
      if (text.compare(0, next.size(), next) != 0) continue;
      printf("%s\nms %lu %lu\n", text.c_str(), static_cast<unsigned long>(shown - begun),
             static_cast<unsigned long>(GetTickCount() - answered));
      return 0;
    }
    if (static_cast<int>(GetTickCount() - answered) >= ms) return 1;
    Sleep(10);
  }
}

}  // namespace

int RunCommand(int argc, char** argv) {
  if (argc < 3) return 2;
  const char* op = argv[1];
  const char* target = argv[2];
  int ms = argc > 3 ? atoi(argv[3]) : 10000;
  if (!strcmp(op, "clipboard")) return SaveClipboardText(target);
  if (!strcmp(op, "wait")) return WaitFor(target, nullptr, ms) ? 0 : 1;
  if (!strcmp(op, "gone")) {
    DWORD start = GetTickCount();
    while (FindTop(target, nullptr)) {
      if (static_cast<int>(GetTickCount() - start) >= ms) return 1;
      Sleep(100);
    }
    return 0;
  }
  if (!strcmp(op, "shell-link")) return PrintShellLink(target);
  if (!strcmp(op, "box") || !strcmp(op, "answer")) {
    const bool answer = !strcmp(op, "answer");
    if (answer && argc < 4) return 2;
    // A box is told from a dialog of the same caption by its text control.
    // Only a shown one counts: a box exists before its text is set and it
    // is shown, and one read then would print an empty text.
    HWND box = answer ? WaitForBox(target, argc > 4 ? atoi(argv[4]) : 10000, atoi(argv[3]))
                      : WaitForShown(target, ms);
    if (!box) return 1;
    printf("%s\n", BoxText(box).c_str());
    fflush(stdout);
    // A button that the box does not show is no answer: posted anyway, the
    // box would end with it, and a question would pass as declined. The
    // caller sees the box that it did not expect.
    int button = 0;
    if (answer) {
      button = atoi(argv[3]);
      HWND shown = GetDlgItem(box, button);
      if (!shown || !IsWindowVisible(shown)) return 3;
    } else {
      std::vector<HWND> buttons;
      EnumChildWindows(box, ShownButton, reinterpret_cast<LPARAM>(&buttons));
      if (buttons.size() != 1) return 3;
      button = GetDlgCtrlID(buttons[0]);
    }
    PostMessageA(box, WM_COMMAND, static_cast<WPARAM>(button), 0);
    // Answered only once the box has closed: a command that reads the boxes
    // right after must not find this one again and take it for the next.
    return WaitClosed(box, kBoxCloseMs) ? 0 : 1;
  }
  if (!strcmp(op, "answer-next")) return argc < 5 ? 2 : AnswerNext(argc, argv);
  if (!strncmp(op, "list-", 5)) return argc < 4 ? 2 : ListOperation(op, argc, argv);
  if (!strcmp(op, "dialogs")) {
    EnumWindows(ListDialog, strcmp(target, "hidden") == 0 ? 1 : 0);
    return 0;
  }
  if (!strncmp(op, "deep-", 5)) return argc < 4 ? 2 : DeepOperation(op, argc, argv);
  if (!strncmp(op, "dlg-", 4)) return argc < 4 ? 2 : DialogControlOperation(op, argc, argv);
  if (!strncmp(op, "combo", 5)) return argc < 4 ? 2 : ComboOperation(op, argc, argv);
  if (!strcmp(op, "shot-dialog")) {
    if (argc < 5) return 2;
    HWND dialog = WaitForDialogWith(target, atoi(argv[3]), 5000);
    return dialog ? SaveShot(dialog, argv[4]) : 1;
  }
  if (!strcmp(op, "dialog-text") || !strcmp(op, "click") || !strcmp(op, "dialog-state")) {
    if (argc < 4) return 2;
    // The dialog of that caption that has the control: a message box may
    // carry the same caption.
    HWND dialog = WaitForDialogWith(target, atoi(argv[3]), 5000);
    if (!dialog) return 1;
    HWND item = GetDlgItem(dialog, atoi(argv[3]));
    if (!item) return 1;
    if (!strcmp(op, "click")) {
      // Clicks queued together reach the program before its next timer.
      const int times = argc > 4 ? atoi(argv[4]) : 1;
      for (int i = 0; i < times; ++i) PostMessageA(item, BM_CLICK, 0, 0);
      return 0;
    }
    if (!strcmp(op, "dialog-state")) {
      const LRESULT check = SendMessageA(item, BM_GETCHECK, 0, 0);
      printf("%s%s\n", IsWindowEnabled(item) ? "enabled" : "grey", check == BST_CHECKED ? " checked" : "");
      return 0;
    }
    char text[1024];
    ControlText(item, text, sizeof text);
    printf("%s\n", text);
    return 0;
  }
  HWND w = FindTop(target, nullptr);
  if (!w) return 1;
  if (!strcmp(op, "close")) return PostMessageA(w, WM_CLOSE, 0, 0) ? 0 : 1;
  if (!strcmp(op, "title")) {
    char text[512];
    GetWindowTextA(w, text, sizeof text);
    printf("%s\n", text);
    return 0;
  }
  if (argc < 4) return 2;
  if (!strcmp(op, "child")) {
    ChildSearch s = {argv[3], nullptr};
    EnumChildWindows(w, MatchChild, reinterpret_cast<LPARAM>(&s));
    return s.found && IsWindowVisible(s.found) ? 0 : 1;
  }
  if (!strcmp(op, "shot")) return SaveShot(w, argv[3]);
  if (!strcmp(op, "shot-child") || !strcmp(op, "child-post") || !strcmp(op, "child-send") ||
      !strcmp(op, "child-text") || !strcmp(op, "child-click") || !strcmp(op, "child-hover") ||
      !strcmp(op, "child-menu")) {
    ChildSearch s = {argv[3], nullptr};
    EnumChildWindows(w, MatchChild, reinterpret_cast<LPARAM>(&s));
    if (!s.found) return 1;
    if (!strcmp(op, "child-click")) {
      if (argc < 5) return 2;
      HWND item = GetDlgItem(s.found, atoi(argv[4]));
      return item && PostMessageA(item, BM_CLICK, 0, 0) ? 0 : 1;
    }
    if (!strcmp(op, "child-text")) {
      static char text[8192];
      DWORD_PTR got = 0;
      HWND from = argc >= 5 ? GetDlgItem(s.found, atoi(argv[4])) : s.found;
      if (!from) return 1;
      if (!SendMessageTimeoutA(from, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                               5000, &got))
        return 1;
      text[got < sizeof text ? got : sizeof text - 1] = 0;
      printf("%s\n", text);
      return 0;
    }
    if (!strcmp(op, "child-hover")) {
      // A real pointer move, so the program sees it as the user's mouse
      // (its mouse hook included), not as a posted message.
      if (argc < 6) return 2;
      POINT p = {atoi(argv[4]), atoi(argv[5])};
      ClientToScreen(s.found, &p);
      // The pointer must rest on this window, not on another check's.
      const RECT spot = {p.x, p.y, p.x + 1, p.y + 1};
      const bool raised = Uncover(s.found, spot);
      const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
      if (width <= 1 || height <= 1) return 1;
      INPUT in = {};
      in.type = INPUT_MOUSE;
      in.mi.dx = MulDiv(p.x, 65535, width - 1);
      in.mi.dy = MulDiv(p.y, 65535, height - 1);
      in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
      const bool moved = SendInput(1, &in, sizeof in) == 1;
      if (raised) {
        Sleep(300);  // the program takes the move while its window is on top
        LowerAgain(s.found);
      }
      return moved ? 0 : 1;
    }
    if (!strcmp(op, "child-menu")) {
      if (argc < 6) return 2;
      const int x = atoi(argv[4]), y = atoi(argv[5]);
      PostMessageA(s.found, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, y));
      PostMessageA(s.found, WM_RBUTTONUP, 0, MAKELPARAM(x, y));
      HWND menu = nullptr;
      for (int i = 0; i < 50 && !menu; ++i) {
        menu = FindTop("#32768", nullptr);
        if (menu && !IsWindowVisible(menu)) menu = nullptr;
        if (!menu) Sleep(100);
      }
      if (!menu) return 1;
      POINT p = {x, y};
      ClientToScreen(s.found, &p);
      RECT r;
      GetWindowRect(menu, &r);
      printf("%ld %ld %ld %ld\n", static_cast<long>(r.left - p.x), static_cast<long>(r.top - p.y),
             static_cast<long>(r.bottom - p.y), static_cast<long>(GetSystemMetrics(SM_CYSCREEN) - p.y));
      fflush(stdout);
      PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 1);
      PostMessageA(w, WM_CANCELMODE, 0, 0);
      for (int i = 0; i < 50 && IsWindowVisible(menu); ++i) Sleep(100);
      return 0;
    }
    if (!strcmp(op, "child-send")) {
      // Returns once the child has handled the message: what it did is done.
      if (argc < 7) return 2;
      DWORD_PTR ignored = 0;
      return SendMessageTimeoutA(s.found, strtoul(argv[4], nullptr, 0), strtoul(argv[5], nullptr, 0),
                                 strtol(argv[6], nullptr, 0), SMTO_NORMAL, kSendMs, &ignored)
                 ? 0
                 : 1;
    }
    if (!strcmp(op, "child-post")) {
      if (argc < 7) return 2;
      return PostMessageA(s.found, strtoul(argv[4], nullptr, 0), strtoul(argv[5], nullptr, 0),
                          strtol(argv[6], nullptr, 0))
                 ? 0
                 : 1;
    }
    if (argc < 5) return 2;
    RECT client;
    GetClientRect(s.found, &client);
    POINT origin = {0, 0};
    ClientToScreen(s.found, &origin);
    RECT area = {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    return SaveArea(s.found, area, argv[4]);
  }
  if (!strcmp(op, "keys")) {
    // Releases of letter and digit keys, as the window sees typing.
    for (const char* k = argv[3]; *k; ++k) {
      WPARAM key = static_cast<WPARAM>(toupper(static_cast<unsigned char>(*k)));
      if (!PostMessageA(w, WM_KEYUP, key, 0xC0000001)) return 1;
    }
    return 0;
  }
  if (!strcmp(op, "key")) {
    // One press and release of a virtual key, sent to the window itself.
    WPARAM key = static_cast<WPARAM>(strtol(argv[3], nullptr, 0));
    if (!PostMessageA(w, WM_KEYDOWN, key, 1)) return 1;
    return PostMessageA(w, WM_KEYUP, key, 0xC0000001) ? 0 : 1;
  }
  if (!strcmp(op, "shot-menu")) return SaveMenuBar(w, argv[3]);
  if (!strcmp(op, "resize")) {
    if (argc < 5) return 2;
    return SetWindowPos(w, nullptr, 0, 0, atoi(argv[3]), atoi(argv[4]), SWP_NOMOVE | SWP_NOZORDER) ? 0 : 1;
  }
  if (!strcmp(op, "move")) {
    if (argc < 5) return 2;
    return SetWindowPos(w, nullptr, atoi(argv[3]), atoi(argv[4]), 0, 0, SWP_NOSIZE | SWP_NOZORDER) ? 0 : 1;
  }
  if (!strcmp(op, "right-gap")) {
    HWND item = GetDlgItem(w, atoi(argv[3]));
    if (!item) return 1;
    RECT client, r;
    GetClientRect(w, &client);
    GetWindowRect(item, &r);
    MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&r), 2);
    printf("%ld\n", static_cast<long>(client.right - r.right));
    return 0;
  }
  if (!strcmp(op, "ask")) {
    if (argc < 5) return 2;
    const int target = atoi(argv[4]);
    LRESULT answer = SendMessageA(w, WM_COMMAND, static_cast<WPARAM>(atoi(argv[3])), MAKELPARAM(1, target));
    POINT at;
    GetCursorPos(&at);
    printf("%ld %s\n", static_cast<long>(answer), PointerPlace(w, target, at).c_str());
    return 0;
  }
  UINT id = static_cast<UINT>(atoi(argv[3]));
  if (!strcmp(op, "command")) return PostMessageA(w, WM_COMMAND, id, 0) ? 0 : 1;
  if (!strcmp(op, "command-sent")) return TakenUp(w, WM_COMMAND, id, 0) ? 0 : 1;
  if (!strcmp(op, "button-state")) {
    // Menus are private to their process under Wine; toolbar buttons answer
    // TB_GETSTATE across processes.
    ChildSearch s = {"ToolbarWindow32", nullptr};
    EnumChildWindows(w, MatchChild, reinterpret_cast<LPARAM>(&s));
    if (!s.found) return 1;
    // Answered by the program's own thread: once it answers, the work that
    // thread was doing is done. A program that does not answer within the
    // bound fails the command.
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutA(s.found, TB_GETSTATE, id, 0, SMTO_NORMAL, kBusyMs, &answer)) return 1;
    const LRESULT state = static_cast<LRESULT>(answer);
    if (state < 0) return 1;
    printf("%s%s\n", (state & TBSTATE_ENABLED) ? "enabled" : "grey",
           (state & TBSTATE_CHECKED) ? " checked" : "");
    return 0;
  }
  HMENU menu = GetMenu(w);
  HMENU holder = menu ? FindItemMenu(menu, id) : nullptr;
  if (!holder) return 1;
  if (!strcmp(op, "menu-text")) {
    char text[256];
    GetMenuStringA(holder, id, text, sizeof text, MF_BYCOMMAND);
    printf("%s\n", text);
    return 0;
  }
  if (!strcmp(op, "menu-state")) {
    UINT state = GetMenuState(holder, id, MF_BYCOMMAND);
    printf("%s%s\n", (state & (MF_GRAYED | MF_DISABLED)) ? "grey" : "enabled",
           (state & MF_CHECKED) ? " checked" : "");
    return 0;
  }
  return 2;
}

namespace {

// Reads one string ended by a zero byte; false at the end of the input.
bool ReadField(std::string* field) {
  field->clear();
  for (;;) {
    const int c = getchar();
    if (c == EOF) return false;
    if (c == 0) return true;
    field->push_back(static_cast<char>(c));
  }
}

int Serve() {
  _setmode(_fileno(stdin), _O_BINARY);
  std::string count;
  while (ReadField(&count)) {
    const int n = atoi(count.c_str());
    std::vector<std::string> fields(1, "uidriver");
    bool complete = n >= 0 && n < 64;
    for (int i = 0; complete && i < n; ++i) {
      fields.emplace_back();
      complete = ReadField(&fields.back());
    }
    if (!complete) return 2;
    std::vector<char*> args;
    for (std::string& f : fields) args.push_back(&f[0]);
    args.push_back(nullptr);
    const int code = RunCommand(static_cast<int>(fields.size()), args.data());
    printf("\x1e%d\n", code);
    fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && !strcmp(argv[1], "serve")) return Serve();
  return RunCommand(argc, argv);
}
