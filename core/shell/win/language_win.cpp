// The language store's Windows side: menus built from tables of text ids,
// switching the language at run time, the language dialog and the dialogs'
// texts.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "common/text_ids.h"
#include "core/shell/language_dialog_texts.h"
#include "core/model/language_store.h"
#include "core/shell/menu_commands.h"
#include "core/shell/win/language_win.h"
#include "core/shell/win/menus_win.h"
#include "core/shell/win/ui_win.h"

namespace {

// The length is the index at which SelectLanguage cuts the loaded text, so it must stay below the
// 30 bytes of a label.
struct ShortLabelRow {
  int id;
  int length;
};
// Row k belongs to g_lang.labels[k]. The ids are not in ascending order, so ShortLabel searches
// the rows one by one.
const ShortLabelRow kShortLabels[21] = {
    {6012, 6},  {6013, 20}, {6014, 16}, {6016, 20}, {6017, 13}, {6018, 20}, {6019, 8},
    {6020, 8},  {6021, 6},  {6022, 8},  {6023, 8},  {6024, 17}, {6025, 6},  {6057, 5},
    {6058, 10}, {6064, 5},  {6015, 16}, {6092, 15}, {6093, 15}, {6128, 20}, {6129, 20}};

struct LanguageWinState {
  int cursor = 0;  // the builder's position in its table
  char labels[21][30] = {};
  int selection = 0;  // the language dialog's choice
  int accepted = 0;
};
LanguageWinState g_lang;

// Builds one menu level from a flat table in which a popup row is followed by its own rows up to a
// kMenuEnd row. The recursion shares g_lang.cursor: the inner call stops on its end row, and the
// outer loop's increment then steps past it.
HMENU BuildLevel(MenuItemDef* table, bool popup) {
  HMENU menu = popup ? CreatePopupMenu() : CreateMenu();
  if (!menu) return nullptr;
  for (int guard = 0; guard < 1000; ++guard) {
    // The reference stays on the popup row while the recursion moves the cursor, so the flags and
    // text used below are still that row's own.
    MenuItemDef& e = table[g_lang.cursor];
    if (e.flags == kMenuEnd) break;
    UINT_PTR idOrMenu = e.command;
    if (e.flags == kMenuPopup) {
      ++g_lang.cursor;
      HMENU sub = BuildLevel(table, true);
      // The handle is kept in the table and goes stale once the menu is destroyed, so whoever
      // destroys the menu must also clear it.
      e.command = reinterpret_cast<uintptr_t>(sub);
      idOrMenu = reinterpret_cast<UINT_PTR>(sub);
      if (!sub) {
        ++g_lang.cursor;
        continue;
      }
    }
    char text[100] = "";
    // Values from 0x10000 up are pointers to finished text and smaller ones are text ids: 6012
    // would be loaded from the language store. Zero leaves the text empty, as for a separator.
    if (e.text >= 0x10000)
      snprintf(text, sizeof text, "%s", reinterpret_cast<const char*>(e.text));
    else if (e.text)
      LoadStringX(static_cast<int>(e.text), text, 99);
    UINT flags = e.flags == kMenuSeparator ? MF_SEPARATOR : e.flags == kMenuPopup ? MF_POPUP : MF_STRING;
    AppendMenuA(menu, flags, idOrMenu, text);
    ++g_lang.cursor;
  }
  return menu;
}

}  // namespace

// Passing 1 starts at the table's first row; any other value leaves the cursor where the previous
// build stopped.
HMENU BuildMenu(MenuItemDef* table, int first) {
  if (first == 1) g_lang.cursor = 0;
  // The menu bar is a menu; every other table builds a popup.
  return BuildLevel(table, table != MainMenuTable(nullptr));
}

void FreeMenuPopups(MenuItemDef* table, int count) {
  for (int i = 0; i < count; ++i) {
    if (table[i].flags == kMenuPopup && table[i].command) {
      // A sub-menu still attached to its parent goes with it; destroying a
      // destroyed handle is harmless.
      DestroyMenu(reinterpret_cast<HMENU>(table[i].command));
      table[i].command = 0;
    }
  }
}

// Detaches the menu bar before destroying it, so the window never holds a dead handle. DestroyMenu
// takes the attached sub-menus along, which leaves only their stored handles to clear; this is
// done even without a main window.
void DestroyMainMenu() {
  int count;
  MenuItemDef* table = MainMenuTable(&count);
  HMENU menu = Shell.mainWindow ? GetMenu(Shell.mainWindow) : nullptr;
  if (menu) {
    SetMenu(Shell.mainWindow, nullptr);
    DestroyMenu(menu);
  }
  for (int i = 0; i < count; ++i)
    if (table[i].flags == kMenuPopup) table[i].command = 0;
}

// Works on the menu attached to the main window, so it must run after SetMenu. Each rebuilt menu
// has all the table's families again and needs this anew.
void RemoveFamilyMenuItems() {
  HMENU menu = Shell.mainWindow ? GetMenu(Shell.mainWindow) : nullptr;
  if (!menu) return;
  for (int f = 0; f < 19; ++f)
    if (!FamilyEnabled[f]) DeleteMenu(menu, cmd::kFamilyBase + f, MF_BYCOMMAND);
}

// The pointer leads into g_lang.labels, whose text the next SelectLanguage overwrites. An unknown
// id gives an empty string.
const char* ShortLabel(int textId) {
  for (int i = 0; i < 21; ++i)
    if (kShortLabels[i].id == textId) return g_lang.labels[i];
  return "";
}

// Loads the language file, then rebuilds everything that holds its texts. If loading fails it
// tries the start-up language once; if that fails too, the main window is destroyed and the result
// is 0. A result of 1 can therefore mean the start-up language, and LanguageStore().current tells
// which one is in use.
int SelectLanguage(int i) {
  char path[kMaxPath + 16];
  LanguagePath(path, i);
  // A file already loaded (at start-up the one LoadFirstLanguage read) is
  // kept; any other is read afresh.
  if (!LanguageStore().block || strcmp(path, LanguageStore().path) != 0) LoadDlsFile(nullptr);
  DestroyMainMenu();
  if (!LoadDlsFile(path)) {
    if (i != LanguageStore().startup) return SelectLanguage(LanguageStore().startup);
    if (Shell.mainWindow) DestroyWindow(Shell.mainWindow);
    return 0;
  }
  HMENU menu = BuildMenu(MainMenuTable(nullptr), 1);
  if (!Shell.accelerators) Shell.accelerators = LoadAcceleratorsA(Shell.instance, "Multimeter");
  if (Shell.mainWindow) {
    SetMenu(Shell.mainWindow, menu);
    RemoveFamilyMenuItems();
    RedrawMainMenuBar();
  }
  // Must be set before SetMenuState, because the menu context reads the current language from
  // here.
  LanguageStore().current = i;
  SetReadMemoryMenuText();
  // A rebuilt menu has lost its greyed and checked items, so the idle state is applied first and
  // the state of the current view on top of it.
  SetMenuState(cmd::kIdleMenuState);
  if (Program.viewMode == 3)
    SetMenuState(cmd::kLogger);
  else if (Program.viewMode == 2)
    SetMenuState(cmd::kYtRecorder);
  else if (Program.viewMode == 4)
    SetMenuState(cmd::kXyRecorder);
  for (int k = 0; k < 21; ++k) {
    char text[30];
    LoadStringX(kShortLabels[k].id, text, sizeof text);
    // A longer text is cut and a shorter one keeps its own end: the label for 6012 holds at most 6
    // characters.
    text[kShortLabels[k].length] = 0;
    strcpy(g_lang.labels[k], text);
  }
  return 1;
}

extern "C" INT_PTR CALLBACK SLanguageDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      DlgInitTexts(dialog, static_cast<int>(lp));
      HWND list = GetDlgItem(dialog, 5371);
      // A position still at -1 after the loop, when the current language is not listed, makes
      // LB_SETCURSEL clear the selection.
      int position = -1, added = 0;
      for (int i = 0; i < kLanguageCount; ++i) {
        if (!LanguageStore().available[i]) continue;
        char name[20];
        LoadStringX(kLanguageNameBase + i, name, sizeof name);
        LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        if (at < 0) {
          // A list box error counts like an empty list, so the dialog reports it and closes.
          added = -1;
          break;
        }
        if (i == LanguageStore().current) position = static_cast<int>(at);
        ++added;
      }
      if (added <= 0) {
        MsgBoxId(dialog, MB_ICONINFORMATION | MB_OK, text_id::kNoLanguages);
        EndDialog(dialog, 0);
        return TRUE;
      }
      SendMessageA(list, LB_SETCURSEL, position, 0);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        g_lang.accepted = 1;
        int selected = static_cast<int>(SendDlgItemMessageA(dialog, 5371, LB_GETCURSEL, 0, 0));
        if (selected < 0) return TRUE;
        // Only available languages are listed, so the row is counted off among them: with
        // languages 0, 2 and 3 available, row 1 is language 2. This needs a list box that keeps
        // the order of insertion.
        for (int i = 0, n = 0; i < kLanguageCount; ++i) {
          if (!LanguageStore().available[i]) continue;
          if (n++ == selected) g_lang.selection = i;
        }
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

// Only records the choice as current; loading its file and rebuilding the menus is left to
// SelectLanguage. Cancelling, or choosing the current language again, gives 0 and changes nothing.
int ChooseLanguage() {
  g_lang.accepted = 0;
  g_lang.selection = LanguageStore().current;
  ScanLanguageFiles(0);
  INT_PTR result = ShowDialog(3030, Shell.mainWindow, SLanguageDlgProc);
  if (result == 1 && g_lang.accepted && g_lang.selection != LanguageStore().current) {
    LanguageStore().current = g_lang.selection;
    return 1;
  }
  return 0;
}

void DlgInitTexts(HWND dialog, int templateId) {
  const DialogTextRow* row = FindDialogTextRow(templateId);
  if (row) {
    char text[150];
    if (row->captionId) {
      LoadStringX(row->captionId, text, 149);
      // A text that comes back empty shows as "###", so a gap in the language file is visible on
      // screen.
      SetWindowTextA(dialog, text[0] ? text : "###");
    }
    for (int i = 0; i < row->count && i < 99; ++i) {
      HWND control = GetDlgItem(dialog, row->pairs[i].controlId);
      if (!control) continue;
      LoadStringX(row->pairs[i].textId, text, 149);
      SetWindowTextA(control, text[0] ? text : "###");
    }
  }
  // The hook dialog of an open or save dialog is a child of the system's
  // dialog: the title to mark is its parent's.
  HWND titled = dialog;
  HWND parent = GetParent(dialog);
  char parentClass[16] = "";
  // For a dialog that is not a child, GetParent gives the owner, whose title must not be changed;
  // hence the style test. "#32770" is the window class of Windows dialogs.
  if (parent && (GetWindowLongA(dialog, GWL_STYLE) & WS_CHILD))
    GetClassNameA(parent, parentClass, sizeof parentClass);
  if (strcmp(parentClass, "#32770") == 0) titled = parent;
  SetDialogTitle(titled);
}
