/*
 * Prints a page by wrapping the printer's device context in a GDI surface that lives for that one
 * page, and gives up quietly when no context is available.
 */
#include "drivers/family_k/win/print_win.h"

namespace {
GetPrinterDcFn g_printerDc = nullptr;
}  // namespace

void SetPrinterDcCallback(GetPrinterDcFn callback) { g_printerDc = callback; }

HDC GetPrinterDC() { return DriverPrinterDc(g_printerDc); }

void PrintDailyPageToPrinter(LoadStringFn texts) {
  HDC dc = GetPrinterDC();
  if (!dc) return;
  GdiPrintSurface surface(dc);
  PrintDailyPage(&surface, texts);
}

void PrintStatisticsPageToPrinter(LoadStringFn texts) {
  HDC dc = GetPrinterDC();
  if (!dc) return;
  GdiPrintSurface surface(dc);
  PrintStatisticsPage(&surface, texts);
}
