// Placeholders until the dialogs are built: each closes at once as cancelled.
#include "core/win/core_dialogs.h"

// Gives callers dialog procedures that end with IDCANCEL during WM_INITDIALOG, before any input,
// along with the shared values and function pointers that start in a neutral state.
double RateDialogValue = -1.0;
int RateDialogFixedInterval = 0;

namespace {
INT_PTR CancelAtOnce(HWND dialog, UINT message) {
  if (message == WM_INITDIALOG) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}
}  // namespace

extern "C" INT_PTR CALLBACK SetupRate(HWND dialog, UINT message, WPARAM, LPARAM) { return CancelAtOnce(dialog, message); }
extern "C" INT_PTR CALLBACK SetupSize(HWND dialog, UINT message, WPARAM, LPARAM) { return CancelAtOnce(dialog, message); }
extern "C" INT_PTR CALLBACK SCalcDlgProc(HWND dialog, UINT message, WPARAM, LPARAM) { return CancelAtOnce(dialog, message); }
int SetupCalc(HWND, int) { return 0; }

int RecordingSetupChanged = 0;
// Starts null, unlike CalcFileDialog, so it must be tested before a call.
void (*CalcRecreateViews)() = nullptr;
namespace {
// Empties the path, which must not be null, so the caller finds a terminated string.
int NoCalcFile(HWND, int, char* path) {
  path[0] = 0;
  return 0;
}
}  // namespace
int (*CalcFileDialog)(HWND owner, int save, char* path) = NoCalcFile;
