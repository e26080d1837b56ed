// The adapter unit set-up dialog (4201) with its send (4202) and line-speed
// (3730) dialogs.
#pragma once

#include <windows.h>

extern "C" INT_PTR CALLBACK SetupAkkuDlg(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// Runs dialog 4201 modally on the units of the current port.
void RunAkkuSetupDialog(HWND owner);
