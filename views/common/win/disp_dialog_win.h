// The display-channel dialog (5202) and the default channel lists of the views.
#pragma once

#include <windows.h>

extern "C" {
INT_PTR CALLBACK SCalcDispDlgProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK SInpDispDlgProc(HWND, UINT, WPARAM, LPARAM);
}
// Opens the calculated or the input dialog, as "calmode" says.
void OpenDisplayChannelDialog(HWND owner);
// Default lists from the offered channels: mode 0 also resets the options
// and rebuilds the views when data is shown; mode -1 only fills the lists.
void ApplyDefaultDispSets(int mode);

struct DispViewOptions;
// The Y-t recorder keeps the trace and grid options that the dialog edits
// (sub-traces, the one trace, the grid); the program hands them over, as
// the views' common part knows no single view. Without them the dialog
// starts from the defaults.
struct DispDialogHooks {
  void (*ReadRecorderOptions)(DispViewOptions* options) = nullptr;
  void (*StoreRecorderOptions)(const DispViewOptions& options) = nullptr;
};
DispDialogHooks& DispDialogUi();
