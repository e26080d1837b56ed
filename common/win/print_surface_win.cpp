/*
 * Finds a printer's device context and draws a print job on it through GDI. DriverPrinterDc
 * supplies a context, and a GdiPrintSurface built on one owns it until its destructor deletes it.
 * A job starts the document, brackets each page with StartPage and EndPage, and then ends the
 * document. Sizes and positions are in the context's own units.
 */
#include "common/win/print_surface_win.h"

#include <commdlg.h>

#include <cstring>

namespace {
SIZE Extent(HDC dc, const char* text) {
  SIZE size = {0, 0};
  GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &size);
  return size;
}
}  // namespace

HDC DriverPrinterDc(GetPrinterDcFn callback) {
  if (callback) return callback();
  PRINTDLGA pd = {};
  pd.lStructSize = sizeof pd;
  // PD_RETURNDEFAULT needs hDevMode and hDevNames null on entry, hence the zeroed struct. Both may
  // come back allocated and are freed here; the context passes to the caller.
  pd.Flags = PD_RETURNDC | PD_RETURNDEFAULT;
  if (!PrintDlgA(&pd)) return nullptr;
  if (pd.hDevMode) GlobalFree(pd.hDevMode);
  if (pd.hDevNames) GlobalFree(pd.hDevNames);
  return pd.hDC;
}

GdiPrintSurface::~GdiPrintSurface() {
  if (dc_) DeleteDC(dc_);
}
int GdiPrintSurface::DotsPerInchX() { return GetDeviceCaps(dc_, LOGPIXELSX); }
int GdiPrintSurface::DotsPerInchY() { return GetDeviceCaps(dc_, LOGPIXELSY); }
int GdiPrintSurface::PageWidth() { return GetDeviceCaps(dc_, HORZRES); }
int GdiPrintSurface::PageHeight() { return GetDeviceCaps(dc_, VERTRES); }
int GdiPrintSurface::TextWidth(const char* text) { return Extent(dc_, text).cx; }
int GdiPrintSurface::TextHeight(const char* text) { return Extent(dc_, text).cy; }
bool GdiPrintSurface::StartDocument(const char* name) {
  DOCINFOA info = {};
  info.cbSize = sizeof info;
  info.lpszDocName = name;
  return StartDocA(dc_, &info) > 0;
}
void GdiPrintSurface::StartPage() { ::StartPage(dc_); }
void GdiPrintSurface::EndPage() { ::EndPage(dc_); }
void GdiPrintSurface::EndDocument() { EndDoc(dc_); }
void GdiPrintSurface::DrawText(int x, int y, const char* text) {
  TextOutA(dc_, x, y, text, static_cast<int>(strlen(text)));
}
