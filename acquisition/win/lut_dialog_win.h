// The linearisation table editor (dialog 4000): the points of one input
// channel's table as text, its function and label, loaded from and saved to
// ".MDL" files. The table arithmetic lives in acquisition/lut_tables.h.
#pragma once

#include <windows.h>

// The channel the dialog shows, set by the caller.
extern int LutDialogChannel;
// Set when the points, the function or the label were edited since the last
// load or save.
extern int LutTextEdited;

extern "C" INT_PTR CALLBACK SetupLutDlgProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);

// The file dialogs of the ".MDL" files; tests replace it. Returns 1 with a
// path chosen.
extern int (*LutFileDialog)(HWND owner, int save, char* path);

// Opens dialog 4000 for channel 0..9; returns the dialog's result.
INT_PTR OpenLutDialog(HWND owner, int channel);
