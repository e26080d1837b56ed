/*
 * Runs a print job from the printer choice to the closing message. BeginPrintJob gets a printer
 * DC, disables the owner and opens the modeless progress dialog; the start and end calls for
 * document and pages record refusals in the shared job state, and FinishPrintJob reads that state
 * to end or abort the document. ShowPrintProgress stores a value, has the dialog display it and
 * then runs AbortProc, which pumps messages so that the Stop button works. Destroying the dialog
 * is what sets the abort flag, so closing it by any route cancels a job still in progress.
 */
#include "views/print/win/print_job_win.h"

#include <commdlg.h>

#include <cstdio>
#include <cstring>

#include "acquisition/acq_session.h"
#include "core/model/language_store.h"
#include "views/print/print_progress.h"
#include "core/shell/win/language_win.h"
#include "core/shell/win/ui_win.h"

namespace {

enum : int {
  kPictureDialog = 3031,
  kContinuousDialog = 3032,
  kButton = 1,
  kBar1 = 7103,
  kBar2 = 7104,
  kPageNumber = 7105,
  kSpeedValue = 7106,
  kSpeedUnit = 7109,
  kFlagsDefault = PD_RETURNDEFAULT | PD_RETURNDC,
  // Copies and collating are left to the driver through the DEVMODE, so print-outs need no copy
  // loop of their own.
  kFlagsPrint = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION | PD_USEDEVMODECOPIESANDCOLLATE,
  kFlagsSetup = PD_PRINTSETUP | PD_HIDEPRINTTOFILE | PD_NOSELECTION | PD_USEDEVMODECOPIESANDCOLLATE,
};
static_assert(kFlagsDefault == 0x500, "default printer flags");
static_assert(kFlagsPrint == 0x4010C, "print dialog flags");

// The kept printer choice: owned here, handed to the print dialogs.
struct PrinterSettings {
  // Null until PrintDlgA first fills it in; handing it back on the next call is what keeps the
  // user's choice.
  HGLOBAL devMode = nullptr;
  HGLOBAL devNames = nullptr;
};
PrinterSettings g_printer;
PrintJobState g_job;
ContinuousProgressSource g_continuous = nullptr;
// Result of the latest probe by DefaultPrinterExists; 0 until that has run.
int g_printerPresent = 0;

// Clears the handle as well, so a second call does nothing.
void FreeKept(HGLOBAL* handle) {
  if (*handle) GlobalFree(*handle);
  *handle = nullptr;
}

void ReportPrintFailure(const char* detail) { MsgBoxIdTask(MB_ICONEXCLAMATION | MB_OK, kTextPrintFailed, detail ? detail : ""); }

// 1 is portrait and 2 landscape; 0 or less leaves the kept orientation alone. Without a kept
// DEVMODE there is nothing to change, and the dialog opens with the printer's own setting.
void SetOrientation(int orientation) {
  if (orientation <= 0 || !g_printer.devMode) return;
  if (DEVMODEA* mode = static_cast<DEVMODEA*>(GlobalLock(g_printer.devMode))) {
    mode->dmOrientation = static_cast<short>(orientation);
    GlobalUnlock(g_printer.devMode);
  }
}

void ShowProgressLine(HWND dialog, int kind) {
  char picture[69], listing[69], finishing[101], page[101], line[128];
  LoadStringX(kTextPictureProgress, picture, sizeof picture);
  LoadStringX(kTextListingProgress, listing, sizeof listing);
  LoadStringX(kTextFinishing, finishing, sizeof finishing);
  LoadStringX(kTextPageWord, page, sizeof page);
  // The texts are passed by position, so their order must match the structure's fields.
  FormatProgressLine({picture, listing, finishing, page}, kind, g_job.progress, line, sizeof line);
  SetDlgItemTextA(dialog, kPrintProgressLineId, line);
}

// The frame's inner rectangle in the dialog's client coordinates.
RECT BarFrame(HWND dialog, int control) {
  RECT r = {};
  HWND frame = GetDlgItem(dialog, control);
  // A missing control gives an empty rectangle, which PaintBars skips.
  if (!frame) return r;
  GetWindowRect(frame, &r);
  // Shrinks the frame to leave its border visible: edges 100 and 300 become 101 and 298, a bar 197
  // pixels wide.
  r.left += 1;
  r.top += 1;
  r.right -= 2;
  r.bottom -= 2;
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Cuts the frame at the fill width: a frame from 10 to 210 with fill 50 gives 10 to 60 filled and
// 60 to 210 empty.
void SplitBar(const RECT& frame, int fill, RECT* filled, RECT* empty) {
  *filled = frame;
  filled->right = frame.left + fill;
  *empty = frame;
  empty->left = frame.left + fill;
}

// Serves both WM_PAINT and ShowContinuous from the rectangles kept in the job state. Even entries
// are filled parts and odd ones empty parts; a marker of -1 is not drawn. After a stop request
// nothing is painted, as the bars have given way to the finishing text.
void PaintBars(HWND dialog, HDC dc) {
  if (!g_job.filled || !g_job.empty || g_job.stopRequested) return;
  for (int i = 0; i < 4; ++i) {
    const RECT& r = g_job.bars[i];
    if (r.left < r.right) FillRect(dc, &r, (i % 2 == 0) ? g_job.filled : g_job.empty);
  }
  const RECT& bar1 = g_job.bars[0];
  for (int k = 0; k < 2; ++k) {
    if (g_job.marker[k] < 0) continue;
    MoveToEx(dc, bar1.left + g_job.marker[k], bar1.top, nullptr);
    LineTo(dc, bar1.left + g_job.marker[k], bar1.bottom);
  }
  (void)dialog;
}

void ShowContinuous(HWND dialog) {
  ContinuousProgressInfo info;
  // Without an installed source the defaults stand: page 0 and empty texts.
  if (g_continuous) g_continuous(&info);
  SetDlgItemInt(dialog, kPageNumber, info.page, TRUE);
  SetDlgItemTextA(dialog, kSpeedValue, info.speed);
  SetDlgItemTextA(dialog, kSpeedUnit, info.unit);
  if (!g_job.filled || !g_job.empty) return;
  RECT frame1 = BarFrame(dialog, kBar1), frame2 = BarFrame(dialog, kBar2);
  int w1 = frame1.right - frame1.left, w2 = frame2.right - frame2.left;
  ProgressBarFill bar = PageBarFill(g_job.progress, info.pageWidth, w1, info.rangeStart, info.rangeEnd);
  SplitBar(frame1, bar.fill, &g_job.bars[0], &g_job.bars[1]);
  SplitBar(frame2, NextPageBarFill(g_job.progress, info.pageWidth, w2), &g_job.bars[2], &g_job.bars[3]);
  g_job.marker[0] = bar.marker[0];
  g_job.marker[1] = bar.marker[1];
  // Painted at once instead of waiting for WM_PAINT; the stored rectangles let a later WM_PAINT
  // repeat the same picture.
  if (HDC dc = GetDC(dialog)) {
    PaintBars(dialog, dc);
    ReleaseDC(dialog, dc);
  }
}

}  // namespace

PrintJobState& PrintJob() { return g_job; }

void SetContinuousProgressSource(ContinuousProgressSource source) { g_continuous = source; }

// Null means a cancel or failure in modes 0 and 1, but is also the normal result of modes below 0
// and of mode 2. A DC that is returned belongs to the caller, who must delete it.
HDC SelectPrinterDC(int mode, int orientation) {
  if (mode <= 0) {
    // PD_RETURNDEFAULT requires both handles to be null on entry, so the kept choice is given up
    // before asking for the default printer.
    FreeKept(&g_printer.devMode);
    FreeKept(&g_printer.devNames);
    if (mode < 0) return nullptr;
  }
  PRINTDLGA pd;
  std::memset(&pd, 0, sizeof pd);
  pd.lStructSize = sizeof pd;
  if (mode == 0) {
    pd.Flags = kFlagsDefault;
  } else if (mode == 1) {
    SetOrientation(orientation);
    pd.Flags = kFlagsPrint;
    pd.hDevMode = g_printer.devMode;
    pd.hDevNames = g_printer.devNames;
  } else {
    pd.Flags = kFlagsSetup;
    pd.hwndOwner = GetFocus();
    pd.hInstance = Shell.instance;
    pd.hDevMode = g_printer.devMode;
    pd.hDevNames = g_printer.devNames;
  }
  if (!PrintDlgA(&pd)) return nullptr;
  // The dialog may have freed or replaced the handles it was given.
  g_printer.devMode = pd.hDevMode;
  g_printer.devNames = pd.hDevNames;
  // The set-up dialog serves only to update the handles stored above, so a DC is not passed on.
  if (mode == 2) {
    if (pd.hDC) DeleteDC(pd.hDC);
    return nullptr;
  }
  return pd.hDC;
}

extern "C" HDC GetPrinterDCfar() { return SelectPrinterDC(1, 0); }

// The probe goes through mode 0 and so also replaces the kept printer settings with those of the
// default printer.
int DefaultPrinterExists() {
  HDC dc = SelectPrinterDC(0, 0);
  g_printerPresent = dc != nullptr;
  if (dc) DeleteDC(dc);
  return g_printerPresent;
}

int PrinterPresent() { return g_printerPresent; }

// On success the caller must finish with FinishPrintJob, which enables the owner again and deletes
// the DC. A cancelled print dialog ends in the failure message too.
HDC BeginPrintJob(HWND owner, HINSTANCE instance, const char* detail, int orientation) {
  // Still 1 from the previous job, whose dialog set it on being destroyed; left so, the new job
  // would count as aborted from the start.
  g_job.abortFlag = 0;
  g_job.failed = 0;
  HDC dc = SelectPrinterDC(1, orientation == -2 ? 2 : orientation);
  if (!dc) {
    ReportPrintFailure(detail);
    return nullptr;
  }
  // A modeless dialog does not disable its owner, and AbortProc dispatches messages during the
  // job, so without this the user could start other commands meanwhile.
  if (owner) EnableWindow(owner, FALSE);
  const int templateId = orientation == -2 ? kContinuousDialog : kPictureDialog;
  // WM_INITDIALOG runs before the handle is stored in the job state; the template number travels
  // along as its parameter to select the texts.
  g_job.dialog = CreateDialogParamA(instance, MAKEINTRESOURCEA(templateId), owner, PrintDlgProc, templateId);
  if (g_job.dialog) {
    SetWindowTextA(g_job.dialog, ProgramCaption());
    ShowWindow(g_job.dialog, SW_SHOW);
    UpdateWindow(g_job.dialog);
  }
  // The owner is enabled before the dialog is destroyed, so that Windows can activate it again.
  if (!g_job.dialog || SetAbortProc(dc, AbortProc) == SP_ERROR) {
    if (owner) EnableWindow(owner, TRUE);
    if (g_job.dialog) DestroyWindow(g_job.dialog);
    DeleteDC(dc);
    ReportPrintFailure(detail);
    return nullptr;
  }
  return dc;
}

// The failure mark stays set until the next BeginPrintJob, so callers may simply stop and leave
// the rest to FinishPrintJob.
int StartPrintDocument(HDC printer) {
  DOCINFOA doc;
  std::memset(&doc, 0, sizeof doc);
  doc.cbSize = sizeof doc;
  doc.lpszDocName = ProgramCaption();
  const int result = StartDocA(printer, &doc);
  if (result <= 0) g_job.failed = 1;
  return result;
}

int StartPrintPage(HDC printer) {
  const int result = StartPage(printer);
  if (result <= 0) g_job.failed = 1;
  return result;
}

int EndPrintPage(HDC printer) {
  const int result = EndPage(printer);
  if (result <= 0) g_job.failed = 1;
  return result;
}

void FinishPrintJob(HDC printer, HWND owner, const char* detail) {
  bool failed = false;
  // A job the user stopped is aborted, not ended: GDI would fail its EndDoc,
  // but a driver that never asks the abort procedure would print it whole.
  // So is a job whose document or page the printer refused: its pages are
  // incomplete, and ending it would report success.
  if (g_job.abortFlag || g_job.failed || EndDoc(printer) <= 0) {
    AbortDoc(printer);
    failed = true;
  }
  if (owner) EnableWindow(owner, TRUE);
  // Must come after the flags were read: destroying the dialog sets abortFlag, and a good job
  // would otherwise be aborted. The handle is null when the user has already closed the dialog.
  CloseProgressDialog(g_job.dialog);
  DeleteDC(printer);
  if (failed) ReportPrintFailure(detail);
}

// Accepts null, as happens after a cancel, and still gives the parent window back its input and
// focus.
void CloseProgressDialog(HWND dialog) {
  if (dialog) DestroyWindow(dialog);
  if (!Shell.mainWindow) return;
  HWND parent = static_cast<HWND>(GetMsgBoxParent(Shell.mainWindow));
  if (!parent) parent = Shell.mainWindow;
  EnableWindow(parent, TRUE);
  SetFocus(parent);
}

// The value goes through the job state, the kind through the message. Since messages are pumped
// here, the abort flag may be set on return and callers have to test it.
void ShowPrintProgress(int value, int kind) {
  g_job.progress = value;
  if (!g_job.abortFlag && g_job.dialog) SendMessageA(g_job.dialog, WM_COMMAND, kPrintProgressCommand, kind);
  // The progress dialog's Stop button is served at every step, also with
  // printer drivers that never call the abort procedure while spooling.
  if (!g_job.abortFlag && g_job.dialog && !g_job.insideAbortProc) AbortProc(nullptr, 0);
}

// Handles waiting messages for all windows of the thread, until none is left or one of them sets
// the abort flag. FALSE tells GDI to cancel the document. The insideAbortProc mark keeps
// ShowPrintProgress from entering again out of a handled message.
extern "C" BOOL CALLBACK AbortProc(HDC, int) {
  g_job.insideAbortProc = 1;
  MSG msg;
  while (!g_job.abortFlag && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // Gives the modeless dialog its keyboard handling; the handle is tested on each turn because a
    // message may have destroyed the dialog.
    if (g_job.dialog && IsDialogMessageA(g_job.dialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  g_job.insideAbortProc = 0;
  return g_job.abortFlag ? FALSE : TRUE;
}

extern "C" INT_PTR CALLBACK PrintDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      g_job.filled = CreateSolidBrush(RGB(0, 128, 0));
      g_job.empty = CreateSolidBrush(RGB(192, 192, 192));
      // Without both brushes PaintBars draws nothing, so the empty frames are hidden.
      if (!g_job.filled || !g_job.empty) {
        ShowWindow(GetDlgItem(dialog, kBar1), SW_HIDE);
        ShowWindow(GetDlgItem(dialog, kBar2), SW_HIDE);
      }
      for (RECT& r : g_job.bars) SetRectEmpty(&r);
      g_job.marker[0] = g_job.marker[1] = -1;
      DlgInitTexts(dialog, static_cast<int>(lp));
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(dialog, &ps);
      PaintBars(dialog, dc);
      EndPaint(dialog, &ps);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == kPrintProgressCommand) {
        if (static_cast<int>(lp) == kProgressContinuous)
          ShowContinuous(dialog);
        else
          ShowProgressLine(dialog, static_cast<int>(lp));
        return TRUE;
      }
      // Esc arrives as IDCANCEL and acts like the button. During a continuous print-out the first
      // press only requests a stop and shows the finishing text; a second press closes the dialog
      // and so aborts the job.
      if (LOWORD(wp) == kButton || LOWORD(wp) == IDCANCEL) {
        if (g_job.abortFlag) return TRUE;
        if (g_job.continuousRunning && !g_job.stopRequested) {
          g_job.stopRequested = 1;
          ShowWindow(GetDlgItem(dialog, kBar1), SW_HIDE);
          ShowWindow(GetDlgItem(dialog, kBar2), SW_HIDE);
          char text[101];
          LoadStringX(kTextFinishing, text, sizeof text);
          SetDlgItemTextA(dialog, kPrintProgressLineId, text);
          InvalidateRect(dialog, nullptr, TRUE);
          return TRUE;
        }
        CloseProgressDialog(dialog);
        return TRUE;
      }
      break;
    // Runs inside DestroyWindow, so the flag is set as soon as CloseProgressDialog returns to its
    // caller. Clearing the brushes makes PaintBars do nothing from here on.
    case WM_DESTROY:
      g_job.abortFlag = 1;
      g_job.dialog = nullptr;
      if (g_job.filled) DeleteObject(g_job.filled);
      if (g_job.empty) DeleteObject(g_job.empty);
      g_job.filled = g_job.empty = nullptr;
      return TRUE;
  }
  return FALSE;
}
