// Dialog 3970: one time offset per input channel of the open recording. The
// states of its controls come from views/yt/time_offsets.h.
#pragma once

#include <windows.h>

extern "C" INT_PTR CALLBACK RcShiftDlgProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);

// Opens the dialog with a proposed common shift (0 from the menu) and the
// channel a band dragged (-1 none). When OK was pressed, the record access
// applies the new offsets and the views are redrawn; returns 1 then.
int RunTimeShiftDialog(HWND owner, double preset, int preselect);

// The Y-t recorder's time-shift band was released: the dialog with the
// band's length as common shift, or message 6161 when the data allows none.
void OpenTimeShiftFromBand(HWND owner, double shift);

// Command 1214: the dialog without a proposed shift, or message 6161.
void OpenTimeShiftCommand(HWND owner);
