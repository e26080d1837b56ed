// The connection advice dialog (3900): how up to ten family I channels are
// wired, planned by acquisition/connection_advice.h.
#pragma once

#include <windows.h>

extern "C" INT_PTR CALLBACK AdviceDialogProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);

// Set when OK took a live plan into the channel map; whoever acts on it
// clears it.
extern int AdviceChannelSetupChanged;
