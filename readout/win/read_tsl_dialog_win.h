// The memory read-out dialog of families K and O and the progress of a
// family K read: the dialog procedures exported by name, the progress
// callback handed to the family K driver, and the program's entry.
#pragma once

#include <windows.h>

extern "C" INT_PTR CALLBACK ReadTslDlg(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
extern "C" INT_PTR CALLBACK TslInfPrcDlg(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// The family K read's progress: 1 asks the driver to stop.
extern "C" int __stdcall TslInfProc(unsigned count, double bytes);

// Runs the dialog for the selected family (10 or 14); with openAtStart it
// begins with its open-file dialog (command 1061). The number of records of
// the data file a conversion wrote, 0 when none was written.
int RunReadTslDialog(int openAtStart);
