// Dialogs of the application core that the command dispatcher opens: the
// rate and size dialogs and the calculated-channel dialog. The decisions live
// in core/interval_text.h and core/calc_dialog_logic.h; the procedures here
// move texts between the controls and those functions.
#pragma once

#include <windows.h>

// Dialog 3200. The caller puts -(current interval) - 1 into RateDialogValue
// before opening it; OK leaves the chosen interval (0 or more) there, Cancel
// leaves it negative. OK also stores the change threshold and its flag in the
// recording settings.
extern "C" INT_PTR CALLBACK SetupRate(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
extern double RateDialogValue;
extern int RateDialogFixedInterval;  // set by callers that need a fixed interval

// Dialog 3300: the record count of a recording (the "size" setting).
extern "C" INT_PTR CALLBACK SetupSize(HWND dialog, UINT message, WPARAM wp, LPARAM lp);

// Set to 1 by the OK button of the rate dialog, and of the size dialog while
// no recording runs: the recording set-up was changed. Whoever acts on it
// clears it.
extern int RecordingSetupChanged;

// Dialog 4100 and its opener; SetupCalc returns non-zero when anything changed
// (definitions, colours, the two switches). showSwitch offers switch 4102
// (the views use their calculated channel sets).
extern "C" INT_PTR CALLBACK SCalcDlgProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
int SetupCalc(HWND owner, int showSwitch);

// Called by SetupCalc when the views must be recreated; by default it
// destroys and recreates the view windows (RefreshViewWindows (-1)).
extern void (*CalcRecreateViews)();

// The ".MDC" file choice of the calculated-channel dialog: save 0 open, 1
// save; 1 with the chosen full path in path (kCalcFilePath characters), 0
// when cancelled. The default shows the program's open and save dialogs.
enum : int { kCalcFilePath = 260 };
extern int (*CalcFileDialog)(HWND owner, int save, char* path);
