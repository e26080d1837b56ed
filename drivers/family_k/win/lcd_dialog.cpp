/*
 * Runs the SETLCD dialog, in which combo 1001 picks an LCD line and list 1211 the data point for
 * it. A list choice goes through StoreLcdSelection at once, and SelectLineCode moves the list's
 * mark back to what the parameter table holds whenever the line or the table changes. The chosen
 * line lives in g_shared, so the set-up dialog sees the same one.
 */
#include "drivers/family_k/win/lcd_dialog.h"

#include <cstdio>

#include "common/win/driver_dialogs.h"
#include "drivers/family_k/data_points.h"
#include "drivers/family_k/found_devices.h"
#include "drivers/family_k/point_names.h"
#include "drivers/family_k/win/dialog_texts.h"

namespace {

SetupDialogShared g_shared;

HINSTANCE OwnModule() {
  HMODULE module = nullptr;
  // Looking the module up by the address of one of its own functions finds this library rather
  // than the host program, and the dialog template is loaded from there. The reference count is
  // left alone, so no FreeLibrary is due.
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&OwnModule), &module);
  return module;
}

void SelectLineCode(HWND dialog) {
  int line = g_shared.displayLine;
  int code = ParameterTable()[kParLcd1 + line].raw;
  SendDlgItemMessageA(dialog, 1211, LB_SETCURSEL, SelectLcdListEntry(code), 0);
}

void FillLcdList(HWND dialog) {
  HWND list = GetDlgItem(dialog, 1211);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  RECT r;
  GetClientRect(list, &r);
  // Tab stops at 3/10 and 8/10 of the list's width, in dialog units.
  int units = LOWORD(GetDialogBaseUnits());
  // Four horizontal dialog units make one base unit: 400 pixels at a base of 8 give 200 units,
  // with stops at 60 and 160.
  int width = units > 0 ? (r.right - r.left) * 4 / units : 0;
  int stops[2] = {width * 3 / 10, width * 8 / 10};
  SendMessageA(list, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops));
  for (const SelectableEntry& e : LcdListEntries())
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.text));
  SelectLineCode(dialog);
}

}  // namespace

SetupDialogShared& SetupShared() { return g_shared; }

extern "C" INT_PTR __stdcall SetLCDProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      EnableDlgItem(dialog, 1151, CurrentDeviceAddress() >= 0);
      g_shared.subDialogOpen = 1;
      CenterDlgHorz(dialog);
      LoadDlgTexts(dialog, family_k::kLcdTexts, sizeof family_k::kLcdTexts / sizeof family_k::kLcdTexts[0],
                   DriverTexts());
      for (int i = 1; i <= kLcdLines; ++i) {
        char number[8];
        snprintf(number, sizeof number, "%d", i);
        SendDlgItemMessageA(dialog, 1001, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(number));
      }
      // The line is used as an offset into the parameter table, so a value outside 0..9 falls back
      // to the first line.
      if (g_shared.displayLine < 0 || g_shared.displayLine >= kLcdLines) g_shared.displayLine = 0;
      SendDlgItemMessageA(dialog, 1001, CB_SETCURSEL, g_shared.displayLine, 0);
      FillLcdList(dialog);
      return TRUE;
    }
    case WM_COMMAND: {
      int control = LOWORD(wParam), code = HIWORD(wParam);
      if (control == 1001 && code == CBN_CLOSEUP) {
        int line = static_cast<int>(SendDlgItemMessageA(dialog, 1001, CB_GETCURSEL, 0, 0));
        // CB_GETCURSEL gives -1 when nothing is selected; the range check drops that too.
        if (line >= 0 && line < kLcdLines && line != g_shared.displayLine) {
          g_shared.displayLine = line;
          SelectLineCode(dialog);
        }
        return TRUE;
      }
      if (control == 1211 && code == LBN_SELCHANGE) {
        int index = static_cast<int>(SendDlgItemMessageA(dialog, 1211, LB_GETCURSEL, 0, 0));
        StoreLcdSelection(g_shared.displayLine, index);
        return TRUE;
      }
      if (control == 1151 && code == BN_CLICKED) {
        HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
        SendLcdTable();
        SetCursor(old);
        return TRUE;
      }
      if (control == 1152 && code == BN_CLICKED) {
        ResetLcdDefaults();
        SelectLineCode(dialog);
        return TRUE;
      }
      // Both buttons just close: choices were stored when they were made, so Cancel takes nothing
      // back.
      if (control == IDCANCEL || control == IDOK) {
        g_shared.subDialogOpen = 0;
        EndDialog(dialog, control);
        return TRUE;
      }
      break;
    }
    case WM_DESTROY:
      g_shared.subDialogOpen = 0;
      break;
    default:
      break;
  }
  return FALSE;
}

INT_PTR OpenSetLcdDialog(HWND owner) {
  return DialogBoxParamA(OwnModule(), "SETLCD", owner, SetLCDProc, 0);
}
