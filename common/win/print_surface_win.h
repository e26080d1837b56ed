// The drivers' printer: the main program's printer callback gives the device
// context, or, without a callback, the default printer; and a printer page
// for the portable print jobs.
#pragma once

#include <windows.h>

#include "common/print_surface.h"

// The main program's GetPrinterDCfar.
typedef HDC(__stdcall* GetPrinterDcFn)();
// With a callback: whatever it returns (0: the user cancelled its print
// dialog); else the default printer's context without a dialog, 0 when
// there is none.
HDC DriverPrinterDc(GetPrinterDcFn callback);

// A printer page; deletes the context at the end.
class GdiPrintSurface : public PrintSurface {
 public:
  explicit GdiPrintSurface(HDC dc) : dc_(dc) {}
  ~GdiPrintSurface() override;
  GdiPrintSurface(const GdiPrintSurface&) = delete;
  GdiPrintSurface& operator=(const GdiPrintSurface&) = delete;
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
