// The harmonic limits dialog (4010) of the bar display: choose one of the
// limit sets, edit the user's set, save it to and load it from ".MDB" files.
#pragma once

#include <windows.h>

// Runs the dialog over the main window; rebuilds the views when the bar
// display stands.
void SetupBar();
extern "C" INT_PTR CALLBACK SetupBarProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
// The user set into a ".MDB" file chosen by the user.
void SaveFftLimits(HWND owner);
// The user set from a ".MDB" file chosen by the user: 0 cancelled or not
// opened, else 1 (a refused file keeps the user set and gives 0).
int LoadFftLimits(HWND owner);
