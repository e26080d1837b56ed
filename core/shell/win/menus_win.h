// The main menu's states, the right-button menu and its set-up dialog.
#pragma once

#include <windows.h>

struct MenuContext;

void SetMenuState(int state);
// Lays the main window's menu bar out again after its menu changed; a hidden
// main window (while the program starts) does so when it is shown.
void RedrawMainMenuBar();
void ShowRightMenu(LPARAM point);
// The same for a point in a child window's client coordinates.
void ShowRightMenuFrom(HWND window, LPARAM point);
void SetReadMemoryMenuText();
// The menu state's facts of the views and the print-outs (which views stand,
// their labels, the printer, the event list), filled in by the program: the
// shell sits below them. Until it is installed no view stands.
void SetMenuViewFacts(void (*fill)(MenuContext* c));
extern "C" INT_PTR CALLBACK SetupRightMenuProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
