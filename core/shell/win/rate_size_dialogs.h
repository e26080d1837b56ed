// The sampling interval dialog (3200) and the recording size dialog (3300).
// The decisions live in core/model/interval_text.h; the procedures move texts
// between the controls and those functions.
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
