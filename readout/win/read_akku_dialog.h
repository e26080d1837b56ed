// The memory read-out dialog of families A, I and R (templates 4203 and 6113).
#pragma once

#include <windows.h>

extern "C" INT_PTR CALLBACK ReadAkkuDlg(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

// Runs the dialog for the family (0, 8 or 17); with openFileAtOnce it asks
// for a memory file to convert at once. The records of the data file that a
// conversion wrote, or 0.
int RunAkkuReadDialog(HWND owner, int family, int openFileAtOnce);
