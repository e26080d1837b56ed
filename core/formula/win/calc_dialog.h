// The calculated-channel dialog (4100). The decisions live in
// core/formula/calc_dialog_logic.h; the procedure moves texts between the
// controls and those functions.
#pragma once

#include <windows.h>

// Dialog 4100 and its opener; SetupCalc returns non-zero when anything changed
// (definitions, colours, the two switches). showSwitch offers switch 4102
// (the views use their calculated channel sets).
extern "C" INT_PTR CALLBACK SCalcDlgProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
int SetupCalc(HWND owner, int showSwitch);

// Called by SetupCalc when the views must be recreated; the program points
// it at the view windows' rebuild (the views sit above the formulas).
extern void (*CalcRecreateViews)();

// The ".MDC" file choice of the calculated-channel dialog: save 0 open, 1
// save; 1 with the chosen full path in path (kCalcFilePath characters), 0
// when cancelled. The default shows the program's open and save dialogs.
enum : int { kCalcFilePath = 260 };
extern int (*CalcFileDialog)(HWND owner, int save, char* path);
