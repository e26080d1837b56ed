// The edit pages of the set-up dialog: the ratings and thresholds
// (PARAMETERS) with the ratio calculator (RATIOCALC), the relay (RELAIS),
// and the routines that show the data points in them, in the memory
// definition and in the device identity.
#pragma once

#include <windows.h>

extern "C" {
INT_PTR __stdcall ParamsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR __stdcall RelaisProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR __stdcall CalcProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
}

// The page's rows (ratings or relay); every spin ranges -10000..10000 at 0.
void SelectEditPage(HWND dialog, bool relay);
// A scroll message of one of the page's spins.
void PageScroll(HWND dialog, int code, HWND spin);
// The text of an edit that was changed goes into its row.
void ReadPageEdit(HWND dialog, int control);
void ShowParameterLabels(HWND dialog);
void ShowParameterValues(HWND dialog);
void ShowRelayLabels(HWND dialog);
void ShowRelayValues(HWND dialog);
void ShowMemoryLabels(HWND dialog);
void ShowMemoryValues(HWND dialog);
// PHSEL from the five phase boxes.
void ReadPhaseSelectionBoxes(HWND dialog);
// Serial number and program version (or "- - - -") and the option boxes.
void ShowDeviceIdentity(HWND dialog, bool valid);
// The focused edit, when it holds a change not yet stored, is stored.
void StoreFocusedEdit(HWND dialog);
