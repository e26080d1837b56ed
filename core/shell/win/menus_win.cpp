// Menu state on the real menu bar, the right-button popup and the toolbar.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "common/text_ids.h"
#include "core/model/time_base.h"
#include "core/model/channel_model.h"
#include "core/model/language_store.h"
#include "core/datafile/mdf_format.h"
#include "core/shell/menu_commands.h"
#include "core/shell/win/menus_win.h"
#include "core/shell/win/language_win.h"
#include "core/shell/win/toolbar_win.h"
#include "core/shell/win/ui_win.h"

namespace {

// The popup handle is only valid inside ShowRightMenu. The working items are the set-up dialog's
// copy, which reaches the real list on OK.
struct MenusWinState {
  HMENU popup = nullptr;  // the right-button menu while it is built and shown
  RightMenuItem working[kRightMenuItems];
  void (*viewFacts)(MenuContext* c) = nullptr;
};
MenusWinState g_menus;

// Carries out the actions ApplyMenuState decides on, for the menu bar with the toolbar or for the
// right-button menu alone. Without a menu the item calls do nothing, while the tool buttons are
// still updated.
class WindowsMenuSink : public MenuSink {
 public:
  explicit WindowsMenuSink(HMENU menu, bool popup) : menu_(menu), popup_(popup) {}
  void Item(int id, int action) override {
    if (!menu_) return;
    switch (action) {
      case kMenuEnable: EnableMenuItem(menu_, id, MF_BYCOMMAND | MF_ENABLED); break;
      case kMenuGrey: EnableMenuItem(menu_, id, MF_BYCOMMAND | MF_GRAYED); break;
      case kMenuCheck: CheckMenuItem(menu_, id, MF_BYCOMMAND | MF_CHECKED); break;
      case kMenuUncheck: CheckMenuItem(menu_, id, MF_BYCOMMAND | MF_UNCHECKED); break;
      case kMenuGreyUncheck:
        EnableMenuItem(menu_, id, MF_BYCOMMAND | MF_GRAYED);
        CheckMenuItem(menu_, id, MF_BYCOMMAND | MF_UNCHECKED);
        break;
      case kMenuEnableCheck:
        EnableMenuItem(menu_, id, MF_BYCOMMAND | MF_ENABLED);
        CheckMenuItem(menu_, id, MF_BYCOMMAND | MF_CHECKED);
        break;
    }
  }
  void Button(int id, int action) override {
    if (popup_) return;
    switch (action) {
      case kMenuEnable: EnableToolButton(id, 1); break;
      case kMenuGrey: EnableToolButton(id, 0); break;
      case kMenuCheck: CheckToolButton(id, 1); break;
      case kMenuUncheck: CheckToolButton(id, 0); break;
      case kMenuGreyUncheck:
        EnableToolButton(id, 0);
        CheckToolButton(id, 0);
        break;
      case kMenuEnableCheck:
        EnableToolButton(id, 1);
        CheckToolButton(id, 1);
        break;
    }
  }
  void TopMenus(int enable) override {
    if (!menu_ || popup_) return;
    // The top menus are addressed by position, because a popup entry carries a sub-menu handle and
    // no command id.
    for (int i = 0; i < 6; ++i) EnableMenuItem(menu_, i, MF_BYPOSITION | (enable ? MF_ENABLED : MF_GRAYED));
  }

 private:
  HMENU menu_;
  bool popup_;
};

// Gathers the program's state afresh for each SetMenuState, so that ApplyMenuState gets its facts
// from one structure.
MenuContext CurrentContext() {
  MenuContext c;
  c.programState = Program.state;
  c.viewMode = Program.viewMode;
  c.family = ChannelModel().Family;
  c.familyEnabled = FamilyEnabled;
  c.demoMode = Program.demo;
  c.showState = Program.ShowState;
  c.recording = Program.recording;
  c.paused = Program.paused;
  // The data file's record keeps the counts of the data shown; the writer
  // counts a running recording's records there.
  const RecordingInfo& data = Recording();
  c.records = data.recordCount;
  c.fileBlocks = data.bNum;
  c.dataTypeCode = data.type;
  c.dataSets = data.dataSetCount;
  // A running continuous print-out marks the main window (its engine window's class name).
  c.contPrinting = Shell.mainWindow && GetPropA(Shell.mainWindow, "MultPrnCont") != nullptr;
  c.storedDataView = Program.StoredDataView;
  c.liveHarmonics = Program.LiveHarmonicsMode;
  c.clockTimes = TimeDisplayMode();
  c.mouse = GetSystemMetrics(SM_MOUSEPRESENT) ? 1 : Program.mouse;
  c.toolbarExists = Shell.toolbar != nullptr;
  c.toolbarShown = ShowToolbar(-1) == 1;
  c.fullSize = Shell.fullSize;
  c.currentLanguage = LanguageStore().current;
  c.languageAvailable = LanguageStore().available;
  c.buildingPopup = Program.buildingPopup;
  // Runs last, so the installed function sees the fields above already filled in and may replace
  // them.
  if (g_menus.viewFacts) g_menus.viewFacts(&c);
  return c;
}

}  // namespace

void SetMenuViewFacts(void (*fill)(MenuContext* c)) { g_menus.viewFacts = fill; }

// Program.buildingPopup decides the target: the right-button menu while it is set, otherwise the
// main window's menu bar with the toolbar.
void SetMenuState(int state) {
  HMENU menu =
      Program.buildingPopup ? g_menus.popup : (Shell.mainWindow ? GetMenu(Shell.mainWindow) : nullptr);
  WindowsMenuSink sink(menu, Program.buildingPopup != 0);
  ApplyMenuState(state, CurrentContext(), sink);
  if (!Program.buildingPopup && menu) RedrawMainMenuBar();
}

void RedrawMainMenuBar() {
  if (Shell.mainWindow && IsWindowVisible(Shell.mainWindow)) DrawMenuBar(Shell.mainWindow);
}

// The store's text is used as a format with one string argument. A family with a file extension
// gets it in brackets with a blank after it, so "abc" goes in as "(abc) "; without an extension
// nothing is inserted, not even the blank.
void SetReadMemoryMenuText() {
  HMENU menu = Shell.mainWindow ? GetMenu(Shell.mainWindow) : nullptr;
  if (!menu) return;
  char format[100], extension[16], text[160];
  LoadStringX(text_id::kReadMemoryNamed, format, sizeof format);
  const char* ext = MemoryFileExtension(ChannelModel().Family);
  if (ext[0])
    snprintf(extension, sizeof extension, "(%s) ", ext);
  else
    extension[0] = 0;
  snprintf(text, sizeof text, format, extension);
  // ModifyMenu also resets the item to enabled and unchecked, so the menu state has to be applied
  // afterwards, as SelectLanguage does.
  ModifyMenuA(menu, cmd::kReadMemory2, MF_BYCOMMAND | MF_STRING, cmd::kReadMemory2, text);
}

// Builds the menu anew on each call, sets its states, removes the items the user has hidden, and
// shows it. The point is in the main window's client coordinates.
void ShowRightMenu(LPARAM point) {
  if (!Shell.mainWindow || IsIconic(Shell.mainWindow)) return;
  int count;
  MenuItemDef* table = RightMenuTable(&count);
  g_menus.popup = BuildMenu(table, 1);
  if (!g_menus.popup) return;
  // Stays set until TrackPopupMenu returns, so any SetMenuState made while the menu is open still
  // goes to the popup.
  Program.buildingPopup = 1;
  SetMenuState(-1);
  int mode = Program.rightMenuMode;
  for (int id : {cmd::kMouseZoom, cmd::kMouseCursor, cmd::kMouseLabels})
    CheckMenuItem(g_menus.popup, id, MF_BYCOMMAND | MF_UNCHECKED);
  // Of the three mouse items exactly one ends up checked: mode 2 is zoom, 3 is labels, and any
  // other value is the cursor.
  const int checked = mode == 2 ? cmd::kMouseZoom : mode == 3 ? cmd::kMouseLabels : cmd::kMouseCursor;
  CheckMenuItem(g_menus.popup, checked, MF_BYCOMMAND | MF_CHECKED);
  int removals[100];
  int n = RightMenuRemovals(RightMenuItems(), removals, 100);
  for (int i = 0; i < n; ++i) DeleteMenu(g_menus.popup, removals[i], MF_BYCOMMAND);
  // The cast to short keeps the sign: a low word of 0xFFFF becomes -1 and not 65535, as happens
  // left of or above the client area.
  POINT p = {static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point))};
  ClientToScreen(Shell.mainWindow, &p);
  // Returns once the menu is closed; the chosen command reaches the main window as WM_COMMAND.
  TrackPopupMenu(g_menus.popup, TPM_LEFTALIGN | TPM_LEFTBUTTON, p.x, p.y, 0, Shell.mainWindow, nullptr);
  Program.buildingPopup = 0;
  DestroyMenu(g_menus.popup);
  g_menus.popup = nullptr;
  // DestroyMenu has taken the sub-menus along, so their handles in the table are cleared.
  for (int i = 0; i < count; ++i)
    if (table[i].flags == kMenuPopup) table[i].command = 0;
}

// The mapped point is packed into 16-bit halves again; ShowRightMenu restores the sign of negative
// values.
void ShowRightMenuFrom(HWND window, LPARAM point) {
  POINT p = {static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point))};
  if (Shell.mainWindow) MapWindowPoints(window, Shell.mainWindow, &p, 1);
  ShowRightMenu(MAKELPARAM(p.x, p.y));
}

namespace {

// Menu text of a command without '&' and cut at a tab, after three blanks.
void ItemText(int command, char* out, int size) {
  int count;
  MenuItemDef* table = MainMenuTable(&count);
  char text[100] = "";
  // Only rows with flags 0 are compared, because the command of a popup row holds a menu handle.
  // The right-button table is searched only if the main menu yields no text.
  for (int i = 0; i < count; ++i)
    if (table[i].flags == 0 && static_cast<int>(table[i].command) == command) {
      LoadStringX(static_cast<int>(table[i].text), text, sizeof text);
      break;
    }
  if (!text[0]) {
    MenuItemDef* right = RightMenuTable(&count);
    for (int i = 0; i < count; ++i)
      if (right[i].flags == 0 && static_cast<int>(right[i].command) == command) {
        LoadStringX(static_cast<int>(right[i].text), text, sizeof text);
        break;
      }
  }
  char* tab = strchr(text, '\t');
  if (tab) *tab = 0;
  int n = snprintf(out, size, "   ");
  // "&Open\tCtrl+O" has become "&Open" at the tab and comes out as "   Open". The limit leaves
  // room for the closing zero.
  for (const char* p = text; *p && n < size - 1; ++p)
    if (*p != '&') out[n++] = *p;
  out[n] = 0;
}

// Rebuilds both lists from the working copy: 3981 holds the hidden items and 3982 the shown ones.
// Each row carries its index into the working copy as item data, so the row's place in the list
// does not matter.
void FillRightMenuLists(HWND dialog) {
  SendDlgItemMessageA(dialog, 3981, LB_RESETCONTENT, 0, 0);
  SendDlgItemMessageA(dialog, 3982, LB_RESETCONTENT, 0, 0);
  for (int i = 0; i < kRightMenuItems; ++i) {
    char text[110];
    ItemText(g_menus.working[i].command, text, sizeof text);
    int list = g_menus.working[i].shown ? 3982 : 3981;
    LRESULT at = SendDlgItemMessageA(dialog, list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (at >= 0) SendDlgItemMessageA(dialog, list, LB_SETITEMDATA, at, i);
  }
}

// Changes only the working copy during the loop and refills the lists afterwards, since refilling
// earlier would shift the rows still to be checked.
void MoveSelected(HWND dialog, int list, int shown) {
  int n = static_cast<int>(SendDlgItemMessageA(dialog, list, LB_GETCOUNT, 0, 0));
  for (int k = 0; k < n; ++k)
    if (SendDlgItemMessageA(dialog, list, LB_GETSEL, k, 0) > 0) {
      int i = static_cast<int>(SendDlgItemMessageA(dialog, list, LB_GETITEMDATA, k, 0));
      if (i >= 0 && i < kRightMenuItems) g_menus.working[i].shown = shown;
    }
  FillRightMenuLists(dialog);
}

}  // namespace

// Edits a copy, so Cancel leaves the real items untouched and OK writes them all back at once.
// RightMenuItems must point to kRightMenuItems entries for both copies.
extern "C" INT_PTR CALLBACK SetupRightMenuProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      DlgInitTexts(dialog, static_cast<int>(lp));
      memcpy(g_menus.working, RightMenuItems(), sizeof g_menus.working);
      FillRightMenuLists(dialog);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case 3983: MoveSelected(dialog, 3981, 1); return TRUE;
        case 3984: MoveSelected(dialog, 3982, 0); return TRUE;
        case IDOK:
          memcpy(RightMenuItems(), g_menus.working, sizeof g_menus.working);
          EndDialog(dialog, 1);
          return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
      }
      break;
  }
  return FALSE;
}
