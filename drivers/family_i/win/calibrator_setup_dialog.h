// The set-up window of the calibrator 74C ("KAL74SETUP_DLG") and of the
// meter 73I ("K73SETUP_DLG") with their sensor, ramp, interval, send and
// print-title dialogs, opened from the multimeter set-up window.
#pragma once

#include <windows.h>

#include "acquisition/comm_port.h"
#include "common/driver_text.h"

// model: 0 the calibrator 74C, 1 the meter 73I. port: the multimeter
// window's port (NULL: none, or demonstration mode when that window runs in
// it).
void RunCalibratorSetupDialog(HWND owner, HINSTANCE module, ComPort* port, LoadStringFn texts, int model);

extern "C" {
INT_PTR CALLBACK Kal74SetupProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK SetSensorProcKal(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK DownLoadSelectProcKal(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK RampProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK IntProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK PrintParamProc74C(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
}
