// The multimeter set-up window of the family I library ("IDD_K74Setup") and
// its trigger, sensor, generator and send dialogs: the program's instrument
// set-up command opens it through ECONENTRY.
#pragma once

#include <windows.h>

#include "acquisition/comm_port.h"
#include "common/driver_text.h"
#include "drivers/family_i/win/bus_search_win.h"
#include "drivers/family_i/win/setup_dialog_common.h"

// Port code: below 0 demonstration mode, 0 to 999 a serial port index that
// the dialog opens itself, 1000 and above the program's open link. Returns
// the serial port index in force when the window closes (-1 for the
// program's link).
int RunMeterSetupDialog(HWND owner, HINSTANCE module, int portCode, ComPort* programPort, LoadStringFn texts,
                        Set64in75Fn set64in75, GetFnameFn getFname);

extern "C" {
INT_PTR CALLBACK K74SetupProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK TriggerProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK SetSensorProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK SetGeneratorProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK DownLoadSelectProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK PrintParamProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
}

// The print-title dialog and the multimeter print-out on the program's
// printer (its callback; 0 from it prints nothing) or the default printer.
void RunMeterPrint(HWND owner);
