// Dialogs of the application core that the command dispatcher opens: the
// rate and size dialogs and the calculated-channel dialog.
#pragma once

#include <windows.h>

// Dialog 3200. The caller puts -(current interval) - 1 into RateDialogValue
// before opening it; OK leaves the chosen interval (0 or more) there.
INT_PTR CALLBACK SetupRate(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
extern double RateDialogValue;
extern int RateDialogFixedInterval;  // set by callers that need a fixed interval

// Dialog 3300: the record count of a recording.
INT_PTR CALLBACK SetupSize(HWND dialog, UINT message, WPARAM wp, LPARAM lp);

// Dialog 4100 and its opener; SetupCalc returns non-zero when anything changed.
INT_PTR CALLBACK SCalcDlgProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
int SetupCalc(HWND owner, int showSwitch);
