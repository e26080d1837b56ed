// Window-bound parts of the links: the owner of message boxes and the bus
// address dialog (template 11400).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "acquisition/acq_session.h"
#include "acquisition/driver_host.h"

// Picks the owner window for message boxes and runs the editor of the bus address table. A box
// goes to the main window's last active popup unless that is a progress window, else to the
// caller's window, or to none if that window is gone. The editor writes to the live table: opening
// it saves a working copy, OK stores and checks the fields, and Cancel copies the saved values
// back.
WindowRef GetMsgBoxParent(WindowRef window) {
  HWND chosen = static_cast<HWND>(window);
  HWND main = static_cast<HWND>(Links().MainWindow());
  if (main && IsWindow(main)) {
    HWND popup = GetLastActivePopup(main);
    if (popup && IsWindow(popup) && !Links().IsProgressWindow(popup)) chosen = popup;
  }
  if (chosen && !IsWindow(chosen)) return nullptr;
  return chosen;
}

namespace {

constexpr int kFirstAddressField = 3595;
constexpr int kDefaultsCommand = 5208;

void ShowAddressTable(HWND dialog) {
  for (int i = 0; i < kAdrTabSize; ++i) {
    char text[16] = "";
    // Negative entries show as an empty field, which ReadAddressField turns back into -1.
    if (AdrTab()[i] >= 0) snprintf(text, sizeof text, "%d", static_cast<int>(AdrTab()[i]));
    SetDlgItemTextA(dialog, kFirstAddressField + i, text);
  }
}

// A field without a number becomes -1, a negative number 0.
int32_t ReadAddressField(HWND dialog, int i) {
  char text[32] = "";
  GetDlgItemTextA(dialog, kFirstAddressField + i, text, sizeof text);
  char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  char* end = nullptr;
  long value = strtol(p, &end, 10);
  if (end == p) return -1;
  // Values are capped at 100000: "250000" gives 100000, "-5" gives 0 and "12x" gives 12.
  return value < 0 ? 0 : static_cast<int32_t>(value > 100000 ? 100000 : value);
}

INT_PTR CALLBACK SetupAdrTabProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      Links().DialogOpened(dialog, 11400);
      memcpy(AdrTabWorkingCopy(), AdrTab(), sizeof AdrTabWorkingCopy());
      ShowAddressTable(dialog);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: {
          for (int i = 0; i < kAdrTabSize; ++i) AdrTab()[i] = ReadAddressField(dialog, i);
          int faulty = CheckAdrTab(1, dialog);
          if (faulty > 0) {
            // The result counts from 1, so 1 focuses field 3595 and 3 focuses 3597. The refused
            // values are already in the live table; Cancel still restores the old ones.
            SetFocus(GetDlgItem(dialog, kFirstAddressField - 1 + faulty));
            return TRUE;
          }
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL:
          memcpy(AdrTab(), AdrTabWorkingCopy(), sizeof AdrTabWorkingCopy());
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        case kDefaultsCommand:
          CheckAdrTab(0, nullptr);
          ShowAddressTable(dialog);
          return TRUE;
      }
      break;
    case WM_DESTROY:
      Links().DialogClosed(dialog);
      break;
  }
  return FALSE;
}

}  // namespace

void* AdrTabDialogProc() { return reinterpret_cast<void*>(&SetupAdrTabProc); }
