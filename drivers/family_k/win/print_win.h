// The family K printouts on a printer: the main program's printer callback
// gives the device context, or, when it gave none, the default printer.
#pragma once

#include <windows.h>

#include "drivers/family_k/point_names.h"

// The main program's GetPrinterDCfar.
typedef HDC(__stdcall* GetPrinterDcFn)();
void SetPrinterDcCallback(GetPrinterDcFn callback);
// With a callback: whatever it returns, 0 included; else the default
// printer's context without a dialog, 0 when there is none.
HDC GetPrinterDC();

// A printer page for the portable print job; deletes the context at the end.
class GdiPrintSurface : public PrintSurface {
 public:
  explicit GdiPrintSurface(HDC dc) : dc_(dc) {}
  ~GdiPrintSurface() override;
  int DotsPerInchX() override;
  int DotsPerInchY() override;
  int PageWidth() override;
  int PageHeight() override;
  int TextWidth(const char* text) override;
  int TextHeight(const char* text) override;
  bool StartDocument(const char* name) override;
  void StartPage() override;
  void EndPage() override;
  void EndDocument() override;
  void DrawText(int x, int y, const char* text) override;

 private:
  HDC dc_;
};

// The daily-values and statistics pages; no printer ends them silently.
void PrintDailyPageToPrinter(LoadStringFn texts);
void PrintStatisticsPageToPrinter(LoadStringFn texts);
