/*
 * Prints the current view by drawing it into an off-screen bitmap and stretching that bitmap onto
 * the printer page. PrintViewPicture asks for the title, opens the job and creates the bitmap; for
 * a page it draws title, status line and view, hands the bitmap to StretchPage and has PageViewOn
 * scroll on until the view stops moving. StretchPage cuts bitmap and page into matching spans, and
 * StretchBandToPrinter transfers one cell. A cancel arrives through the shared print job, whose
 * abort flag can change whenever progress is shown and is therefore tested after a row and after a
 * page.
 */
#include "views/print/win/picture_print_win.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/win/draw_helpers.h"
#include "core/model/language_store.h"
#include "views/common/view_state.h"
#include "views/common/view_windows.h"
#include "views/print/picture_layout.h"
#include "views/print/print_progress.h"
#include "views/print/print_title.h"
#include "views/print/win/print_job_win.h"
#include "views/print/win/print_title_win.h"
#include "views/bar/win/bar_win.h"
#include "views/channels/win/channel_windows_win.h"
#include "views/common/win/view_windows_win.h"
#include "views/logger/win/logger_win.h"
#include "views/xy/win/xy_recorder_win.h"
#include "views/yt/win/yt_panel_win.h"
#include "core/shell/win/language_win.h"
#include "core/shell/win/status_line_win.h"
#include "core/shell/win/ui_win.h"

namespace {

// Capacity of the row and column arrays in StretchPage, also handed to CutPictureSpans as its
// limit.
constexpr int kMaxSpans = 12;

// Gives null for view mode 1 and for a view that is absent or whose window is gone; PageViewOn
// then reports no movement, which ends a page-by-page print-out.
HWND CurrentViewWindow() {
  int slot = -1;
  switch (Program.viewMode) {
    case 2: slot = kSlotYtRecorder; break;
    case 3: slot = kSlotLogger; break;
    case 4: slot = kSlotXyRecorder; break;
    case 5: slot = kSlotBar; break;
    default: return nullptr;
  }
  HWND w = ViewPresent[slot] ? ViewWindows[slot] : nullptr;
  return w && IsWindow(w) ? w : nullptr;
}

// Only mode 1 passes a width and height on; the other print hooks get just the origin. An unknown
// mode draws nothing.
void DrawView(HDC memory, int x, int y, int w, int h, int colour) {
  switch (Program.viewMode) {
    case 1: PrintChannelWindows(memory, x, y, w, h, colour); break;
    case 2: PrintYtRecorder(memory, x, y, colour); break;
    case 3: PrintLoggerView(memory, x, y, colour); break;
    case 4: PrintXyRecPicture(memory, x, y, colour); break;
    case 5: PrintBarView(memory, x, y, colour); break;
  }
}

// Stretches the picture onto the page cell by cell; 1, or the failed cell's
// result (0 when the job was aborted).
int StretchPage(HDC screen, HDC memory, HDC printer, const PictureBitmap& b, const PictureArea& area, int pageKind) {
  PictureSpan rows[kMaxSpans], columns[kMaxSpans];
  const int nRows = CutPictureSpans(area.height, b.height, rows, kMaxSpans);
  const int nColumns = CutPictureSpans(area.width, b.width, columns, kMaxSpans);
  for (int r = 0; r < nRows; ++r) {
    for (int c = 0; c < nColumns; ++c) {
      // A cell pairs a source span in bitmap pixels with a destination span in printer pixels.
      int result = StretchBandToPrinter(screen, memory, printer, columns[c].s, rows[r].s, columns[c].sl, rows[r].sl,
                                        columns[c].d, rows[r].d, columns[c].dl, rows[r].dl);
      if (result <= 0) {
        ReportPrintError(result);
        return result;
      }
    }
    ShowPrintProgress(PictureProgress(rows[r].d + rows[r].dl, area.height), pageKind);
    // Showing progress pumps window messages, so a click on the Stop button takes effect here,
    // between two rows of cells.
    if (PrintJob().abortFlag) return 0;
  }
  return 1;
}

}  // namespace

// The codes follow GDI's spooler errors: -2 and -3 stand for a cancelled job and stay silent,
// while -1, -4 and -5 add a detail text. Another code, such as 0, gives the bare failure message.
void ReportPrintError(int code) {
  int detailId = 0;
  switch (code) {
    case -1: detailId = 7200; break;
    case -4: detailId = 7201; break;
    case -5: detailId = 7202; break;
    case -2:
    case -3: return;
  }
  char detail[100] = "";
  if (detailId) {
    // The line break takes the first byte, so the text is loaded one byte further on with one byte
    // less room.
    detail[0] = '\n';
    LoadStringX(detailId, detail + 1, sizeof detail - 1);
  }
  MsgBoxIdTask(MB_ICONEXCLAMATION | MB_OK, kTextPrintFailed, detail);
}

// Moves the view by sending it a key. SendMessageA returns only after the view has handled the
// key, so the positions before and after can be compared; when the key no longer moves the view
// the result is 0.
int PageViewOn(int next) {
  HWND view = CurrentViewWindow();
  if (!view) return 0;
  // The first shown record; the bar display shows one record, at its
  // offset from there.
  auto position = []() {
    return ViewPosition() + (Program.viewMode == 5 ? RowCursor().RecordOffset : 0);
  };
  const int32_t before = position();
  WPARAM key = VK_HOME;
  if (next) key = Program.viewMode == 5 ? VK_DOWN : VK_NEXT;
  SendMessageA(view, WM_KEYDOWN, key, 0);
  return position() != before;
}

// Copies one cell into a bitmap of its own, reads it back as a device-independent bitmap and
// stretches that onto the printer. Gives -5 when a GDI object, the memory or the bits cannot be
// had.
int StretchBandToPrinter(HDC screen, HDC memory, HDC printer, int sx, int sy, int sw, int sh, int dx, int dy,
                         int dw, int dh) {
  HDC band = CreateCompatibleDC(screen);
  HBITMAP bitmap = band ? CreateCompatibleBitmap(screen, sw, sh) : nullptr;
  if (!band || !bitmap) {
    if (bitmap) DeleteObject(bitmap);
    if (band) DeleteDC(band);
    return -5;
  }
  HGDIOBJ old = SelectObject(band, bitmap);
  BitBlt(band, 0, 0, sw, sh, memory, sx, sy, SRCCOPY);
  // GetDIBits requires a bitmap that is not selected into a device context, so it is taken out
  // first.
  SelectObject(band, old);

  BITMAP bm;
  GetObjectA(bitmap, sizeof bm, &bm);
  BITMAPINFOHEADER header;
  std::memset(&header, 0, sizeof header);
  header.biSize = sizeof header;
  header.biWidth = bm.bmWidth;
  header.biHeight = bm.bmHeight;
  header.biPlanes = 1;
  header.biBitCount = static_cast<WORD>(bm.bmPlanes * bm.bmBitsPixel);
  header.biCompression = BI_RGB;
  int result = -5;
  const int table = DibColorTableBytes(header.biSize, header.biBitCount, header.biClrUsed);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof header + table);
  if (block) {
    auto* info = static_cast<BITMAPINFO*>(GlobalLock(block));
    std::memcpy(info, &header, sizeof header);
    // With a null bits pointer GetDIBits only fills in the header; the image size has to be read
    // from it before the header is overwritten below.
    GetDIBits(band, bitmap, 0, sh, nullptr, info, DIB_RGB_COLORS);
    DWORD image = info->bmiHeader.biSizeImage;
    // The size query may turn a 16 or 32-bit header into BI_BITFIELDS; the
    // bits are asked for as plain RGB, as the header was built.
    std::memcpy(info, &header, sizeof header);
    // Fallback when no size was reported: rows are padded to 32 bits. A row of 101 pixels at 24
    // bits has 2424 bits, which gives (2424 + 31) / 32 = 76 words or 304 bytes.
    if (!image)
      image = static_cast<DWORD>(header.biHeight) * (((header.biWidth * header.biBitCount) + 31) / 32) * 4;
    // GetDIBits may have reported a colour count: the table keeps its size
    // by the header it filled in.
    const int useTable = table;
    // Growing may move the block, so it is unlocked first and both pointers are fetched anew. If
    // growing fails, the old block stays valid and is still freed at the end.
    GlobalUnlock(block);
    HGLOBAL grown = GlobalReAlloc(block, sizeof header + useTable + image, GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (grown) {
      block = grown;
      info = static_cast<BITMAPINFO*>(GlobalLock(block));
      BYTE* bits = reinterpret_cast<BYTE*>(info) + sizeof header + useTable;
      if (GetDIBits(band, bitmap, 0, sh, bits, info, DIB_RGB_COLORS)) {
        StretchDIBits(printer, dx, dy, dw, dh, 0, 0, sw, sh, bits, info, DIB_RGB_COLORS, SRCCOPY);
        result = 1;
      }
      GlobalUnlock(block);
    }
    GlobalFree(block);
  }
  DeleteObject(bitmap);
  DeleteDC(band);
  return result;
}

void PrintViewPicture() {
  PrintTitleState& title = PrintTitle();
  // Page-by-page printing is offered only for a stopped recording with records, in the views
  // PageViewOn can scroll. A cancelled dialog gives back the value passed in, -2 or 0, hence the
  // test for <= 0.
  const bool pages = Program.state != 0 && Program.records != 0 && !Program.recording && Program.viewMode >= 2 &&
                     Program.viewMode <= 5;
  if (AskPrintTitle(pages ? -2 : 0) <= 0) return;
  const bool several = title.printMode == 2;

  HWND main = Shell.mainWindow;
  HDC printer = BeginPrintJob(main, Shell.instance, "", 0);
  if (!printer) return;
  int pageKind = several ? kProgressPageBase + 1 : kProgressPicture;
  ShowPrintProgress(0, pageKind);
  if (GetDeviceCaps(printer, TECHNOLOGY) == DT_PLOTTER) {
    ReportPrintError(1111);
    FinishPrintJob(printer, main, "");
    return;
  }
  const int dpiX = GetDeviceCaps(printer, LOGPIXELSX), dpiY = GetDeviceCaps(printer, LOGPIXELSY);
  const PictureArea area =
      PictureAreaOf(GetDeviceCaps(printer, HORZRES), GetDeviceCaps(printer, VERTRES), dpiX, dpiY);
  RECT bounds = {dpiX / 2, dpiY / 2, dpiX / 2 + area.width, dpiY / 2 + area.height};
  Escape(printer, SET_BOUNDS, sizeof bounds, reinterpret_cast<LPCSTR>(&bounds), nullptr);
  // A refused document or page marks the job failed, so FinishPrintJob aborts it and shows the
  // message; nothing is reported here.
  if (StartPrintDocument(printer) <= 0 || StartPrintPage(printer) <= 0) {
    FinishPrintJob(printer, main, "");
    return;
  }

  HDC screen = GetDCFont(main);
  RECT view;
  GetViewRect(&view, 0);
  const PictureBitmap b = PictureBitmapOf(GetTextHeight(screen), Ui.StatusLineHeight, view.right - view.left,
                                          view.bottom - view.top);
  HDC memory = CreateCompatibleDC(screen);
  // Made from the screen DC: a new memory DC holds a monochrome bitmap, and one compatible with it
  // would lose the colours.
  HBITMAP bitmap = memory ? CreateCompatibleBitmap(screen, b.width, b.height) : nullptr;
  if (!memory || !bitmap) {
    ReportPrintError(-1);
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    ReleaseDCFont(main, screen);
    FinishPrintJob(printer, main, "");
    return;
  }
  HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
  if (Shell.palette) {
    SelectPalette(memory, Shell.palette, TRUE);
    RealizePalette(memory);
  }
  // The views are laid out at the fixed size for the whole print-out.
  RECT client;
  GetClientRect(main, &client);
  bool relaid = false;
  if (Shell.fullSize && (client.right != Shell.design.right - Shell.design.left ||
                         client.bottom != Shell.design.bottom - Shell.design.top)) {
    Shell.fullSize = 0;
    SendMessageA(main, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    relaid = true;
  }
  // Done after the new layout, so that the first page starts at the beginning of the recording.
  if (several) PageViewOn(0);

  const int colour = IsColorDC(printer);
  for (;;) {
    Program.printing = 1;
    PushDC(memory);
    SelectObject(memory, Ui.UiFont);
    RECT all = {0, 0, b.width, b.height};
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(memory, RGB(0, 0, 0));
    SetBkMode(memory, TRANSPARENT);
    TextOutA(memory, b.offX, b.offY, title.title, static_cast<int>(std::strlen(title.title)));
    const int scrollX = Shell.scrollX, scrollY = Shell.scrollY;
    Shell.scrollX = Shell.scrollY = 0;
    // Shifts up by the toolbar height, so that what is painted at y = toolbarHeight lands two text
    // lines below the margin. With offY 16, lineHeight 16 and toolbarHeight 30 the origin is 18,
    // and y 30 falls on 48.
    SetViewportOrgEx(memory, b.offX, b.offY + 2 * b.lineHeight - Shell.toolbarHeight, nullptr);
    PaintStatusLine(memory, 2);
    Shell.scrollX = scrollX;
    Shell.scrollY = scrollY;
    SetViewportOrgEx(memory, 0, 0, nullptr);
    SetTextColor(memory, RGB(0, 0, 0));
    DrawView(memory, b.offX, b.offY + b.headerHeight, b.viewWidth, b.viewHeight - b.headerHeight, colour);
    // Cleared before stretching, because that pumps messages and a window repainted meanwhile must
    // not see the printing flag.
    Program.printing = 0;
    // StretchBandToPrinter reads the bitmap by plain pixel positions, so any mapping left by the
    // drawing has to be undone.
    SetMapMode(memory, MM_TEXT);
    SetViewportOrgEx(memory, 0, 0, nullptr);
    SetWindowOrgEx(memory, 0, 0, nullptr);

    int stretched = StretchPage(screen, memory, printer, b, area, pageKind);
    if (stretched > 0) {
      ShowPrintProgress(-1, pageKind);
      if (EndPrintPage(printer) <= 0) stretched = 0;
    }
    PopDC(memory);
    // PageViewOn comes last because it moves the view: it runs only when the finished page was
    // good and another one is wanted.
    if (!several || PrintJob().abortFlag || stretched <= 0 || !PageViewOn(1)) break;
    ++pageKind;
    if (StartPrintPage(printer) <= 0) break;
  }

  // Sends the client size saved before the loop, so the views return to the layout they had.
  if (relaid) {
    Shell.fullSize = 1;
    SendMessageA(main, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  }
  // GDI does not delete a bitmap that is still selected, so the old one goes back in first.
  SelectObject(memory, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDCFont(main, screen);
  FinishPrintJob(printer, main, "");
}
