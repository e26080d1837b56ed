// The language on the Windows side: menus built from tables of text ids,
// switching the language at run time, the language dialog and the dialogs'
// texts.
#pragma once

#include <windows.h>

#include "core/shell/menu_state.h"

HMENU BuildMenu(MenuItemDef* table, int first);
void FreeMenuPopups(MenuItemDef* table, int count);
void DestroyMainMenu();
void RemoveFamilyMenuItems();
int SelectLanguage(int i);
// The language dialog (3030): 1 when another language was chosen; it is then
// the current one.
int ChooseLanguage();
extern "C" INT_PTR CALLBACK SLanguageDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// Localises a dialog by its template id and marks its title with the
// program caption.
void DlgInitTexts(HWND dialog, int templateId);
// Short labels of the status line and views (21 texts).
const char* ShortLabel(int textId);
