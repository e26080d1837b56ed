// Printer choice and the one print job that may run at a time: the kept
// printer settings and the print dialogs, the job's start and end, the abort
// procedure and the modeless progress dialogs 3031 (picture, listing, event
// list) and 3032 (continuous print-out). Every print-out of the program, and
// through GetPrinterDCfar every driver library, prints through here.
#pragma once

#include <windows.h>

// The state of the one print job (shared by all print-outs).
struct PrintJobState {
  int abortFlag = 0;         // 1 once the user cancelled or the dialog was destroyed
  int progress = 0;          // percent 0..100, -1 while finishing; continuous: x of the newest sample
  HWND dialog = nullptr;     // the progress dialog, none when closed
  int insideAbortProc = 0;   // 1 while AbortProc pumps messages
  int stopRequested = 0;     // continuous print-out: finish the page and stop
  int continuousRunning = 0; // a continuous print-out runs (its button first requests a stop)
  int failed = 0;            // the printer refused the document or a page: the job is aborted
  HBRUSH filled = nullptr, empty = nullptr;
  RECT bars[4] = {};         // bar 1 filled and empty, bar 2 filled and empty (client coordinates)
  int marker[2] = {-1, -1};  // marker x offsets in bar 1
};
PrintJobState& PrintJob();

// What the continuous print-out shows in dialog 3032 (WM_COMMAND 7100 kind
// 2); the continuous print-out installs the source while it runs.
struct ContinuousProgressInfo {
  int page = 0;
  char speed[32] = "";
  char unit[16] = "";
  int pageWidth = 0;             // printer pixels of one page
  int rangeStart = 0, rangeEnd = 0;  // the page's drawing range
};
using ContinuousProgressSource = void (*)(ContinuousProgressInfo* info);
void SetContinuousProgressSource(ContinuousProgressSource source);

// mode < 0 frees the kept settings and gives none; 0 the default printer
// without a dialog; 1 the print dialog (orientation > 0 sets the kept
// DEVMODE's orientation first); 2 the printer set-up dialog (always none).
HDC SelectPrinterDC(int mode, int orientation);
// The print dialog with the kept settings; 0 when the user cancels. Handed
// to every driver library through its PRINTERDCFUN.
extern "C" HDC GetPrinterDCfar();
// Probes the default printer (mode 0; the DC is deleted at once) and
// remembers whether there is one: at the main window's creation and when the
// system's printer settings change. Without one command 1006 is grey.
int DefaultPrinterExists();
int PrinterPresent();

// Starts a job: the print dialog, then the disabled owner and the progress
// dialog (3032 for orientation -2, the continuous print-out's landscape,
// else 3031). None after message 6009 with the detail text.
HDC BeginPrintJob(HWND owner, HINSTANCE instance, const char* detail, int orientation);
// StartDoc with the program caption as the document name; StartPage and
// EndPage. A failure (<= 0) marks the job failed: FinishPrintJob then
// aborts the document and reports message 6009.
int StartPrintDocument(HDC printer);
int StartPrintPage(HDC printer);
int EndPrintPage(HDC printer);
// Ends the document (AbortDoc when the job was stopped or failed, or EndDoc
// fails), enables the owner, closes the progress dialog, deletes the DC;
// message 6009 after a failure.
void FinishPrintJob(HDC printer, HWND owner, const char* detail);
void CloseProgressDialog(HWND dialog);
// Sends WM_COMMAND 7100 with the kind to the progress dialog unless the job
// was aborted.
void ShowPrintProgress(int value, int kind);

extern "C" BOOL CALLBACK AbortProc(HDC printer, int error);
extern "C" INT_PTR CALLBACK PrintDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
