// The set-up dialog's view of the found devices: the current device's bus
// address and the device combo box with its count.
#pragma once

#include <windows.h>

// The current device's address as "%d", or an empty text.
void ShowCurrentAddress(HWND dialog, int control);
// One entry per found address and a last entry "-"; the count control shows
// the count ("" for none). Reads the current device's LCD lines. The current
// index (cut to the count), or -1 when no device is found.
int FillDeviceCombo(HWND dialog, int combo, int countControl);
