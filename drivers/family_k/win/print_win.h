// The family K printouts on a printer: the main program's printer callback
// gives the device context, or, when it gave none, the default printer.
#pragma once

#include <windows.h>

#include "common/win/print_surface_win.h"
#include "drivers/family_k/point_names.h"

void SetPrinterDcCallback(GetPrinterDcFn callback);
// With a callback: whatever it returns, 0 included; else the default
// printer's context without a dialog, 0 when there is none.
HDC GetPrinterDC();

// The daily-values and statistics pages; no printer ends them silently.
void PrintDailyPageToPrinter(LoadStringFn texts);
void PrintStatisticsPageToPrinter(LoadStringFn texts);
