// The main menu's states, the right-button menu and its set-up dialog.
#pragma once

#include <windows.h>

void SetMenuState(int state);
void ShowRightMenu(LPARAM point);
void SetReadMemoryMenuText();
extern "C" INT_PTR CALLBACK SetupRightMenuProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
