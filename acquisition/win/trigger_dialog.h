// The trigger and recording set-up dialog (5300): trigger mode, start time,
// pre-trigger share, two limits per input channel and the numbered recording
// files. Its rules live in acquisition/trigger_setup.h.
#pragma once

#include <windows.h>

// Set by the caller: a measurement is online (the dialog is read-only then).
extern int TriggerDialogOnline;

extern "C" INT_PTR CALLBACK STriggerDlgProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);

// The start fields: 1 adjusted (shown again), 0 taken or cleared, -1 refused
// (the message is shown).
int ParseTriggerStart(HWND dialog, const char* date, const char* time);
// The selected mode (0..5); with update the start and pre-trigger controls
// follow it.
int SetTriggerModeControls(HWND dialog, int update);
