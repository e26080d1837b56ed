// The main menu's states, the right-button menu and its set-up dialog.
#pragma once

#include <windows.h>

void SetMenuState(int state);
// Lays the main window's menu bar out again after its menu changed; a hidden
// main window (while the program starts) does so when it is shown.
void RedrawMainMenuBar();
void ShowRightMenu(LPARAM point);
// The same for a point in a child window's client coordinates.
void ShowRightMenuFrom(HWND window, LPARAM point);
void SetReadMemoryMenuText();
extern "C" INT_PTR CALLBACK SetupRightMenuProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
