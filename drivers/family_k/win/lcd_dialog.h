// SETLCD: chooses which data point each of the device's ten LCD lines shows.
#pragma once

#include <windows.h>

#include "common/driver_text.h"

// State the set-up dialog shares with its sub-dialogs.
struct SetupDialogShared {
  int displayLine = 0;    // LCD line 0..9 whose value the set-up dialog shows
  int subDialogOpen = 0;  // the set-up dialog's timer rests while set
};
SetupDialogShared& SetupShared();

extern "C" INT_PTR __stdcall SetLCDProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Runs SETLCD modally over the owner.
INT_PTR OpenSetLcdDialog(HWND owner);
