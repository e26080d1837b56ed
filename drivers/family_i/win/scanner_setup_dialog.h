// The scanner set-up window ("SCANSETUP_DLG") and its trigger, sensor and
// send dialogs; the library's exports SCANSETUPFUN, which opens it, and
// SETALLSCANNERTIME.
#pragma once

#include <windows.h>

#include "acquisition/comm_port.h"
#include "drivers/family_i/win/meter_setup_dialog.h"

extern "C" {
INT_PTR CALLBACK ScannerSetupProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK TriggerProcSC(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK SetSensorProcSC(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK DownLoadSelectProcSC(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
// The window on the multimeter window's port (NULL: none, or demonstration
// mode when the multimeter window runs in it).
void __stdcall SCANSETUPFUN(HWND owner, HINSTANCE module, ComPort* port, LoadStringFn texts, GetFnameFn getFname);
// Every scanner's clock; 0 without a port.
int __stdcall SETALLSCANNERTIME(ComPort* port);
}
