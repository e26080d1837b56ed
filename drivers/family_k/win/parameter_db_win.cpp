// DATABASE (a parameter set of the tables into a database file) and FETCHDB
// (the sets of a database file, one loaded into the tables).
#include <windows.h>

#include <string>
#include <vector>

#include "common/win/driver_dialogs.h"
#include "drivers/family_k/found_devices.h"
#include "drivers/family_k/parameter_db.h"
#include "drivers/family_k/point_names.h"
#include "drivers/family_k/win/dialog_texts.h"
#include "drivers/family_k/win/lcd_dialog.h"
#include "drivers/family_k/win/setup_dialog_win.h"

extern "C" INT_PTR __stdcall SaveDBFProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" INT_PTR __stdcall LoadDBFProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

namespace {

// The row of zeros ends the table for the hint callback.
const HintRow kSaveHints[] = {{1154, 28850, 1}, {1154, 28851, 1}, {0, 0, 0}};

template <size_t N>
int Count(const DlgTextPair (&)[N]) {
  return static_cast<int>(N);
}

// The save dialog's file: a chosen name without "P" in front (and not of
// 8 characters) is offered one.
void CheckDatabaseName(char* path) {
  if (DatabaseNameNeedsPrefix(path) && AskYesNo(27608, 27609, DriverTexts()))
    PrefixDatabaseName(path, sizeof ParameterDb().path);
}

// Button 1152 starts the save, so it is enabled only while a path is set.
void ShowSavePath(HWND dialog) {
  SetDlgItemTextA(dialog, 1132, ParameterDb().path);
  EnableDlgItem(dialog, 1152, ParameterDb().path[0] != 0);
}

void SaveToDatabase(HWND dialog) {
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  const int clear = IsDlgButtonChecked(dialog, 1154) == BST_CHECKED ? 1 : 0;
  // Each step runs only if the one before it succeeded, except the close below: it stands first in
  // its expression and so runs after a failed open or store as well.
  int ok = OpenParameterDb(ParameterDb().path, clear, nullptr);
  ok = ok && StoreParameterSet(0);
  // Only a closed table holds its records: its header is written last.
  ok = CloseParameterDb() && ok;
  SetCursor(old);
  // The clear option holds for one attempt. If the save fails and the dialog stays open, a second
  // try passes 0 unless the box is ticked again.
  CheckDlgButton(dialog, 1154, BST_UNCHECKED);
  // The box appears after success too; only the text differs, 27626 for success and 27625 for
  // failure.
  ShowWarning(ok ? 27626 : 27625, 27627, DriverTexts());
  if (ok) {
    SetupShared().subDialogOpen = 0;
    EndDialog(dialog, 1);
  }
}

// Asks for a database file and lists its sets: 1 listed, 0 no file chosen,
// -1 the file holds no readable set (warned; the table is closed).
int ChooseAndList(HWND dialog) {
  // The choice is made on a local copy, so a cancelled chooser or an unreadable file leaves the
  // remembered path as it was.
  char path[MAX_PATH + 1];
  lstrcpynA(path, ParameterDb().path, sizeof path);
  if (!ChooseFile(dialog, path, 28500, 28502, "dbf", FALSE, FALSE, "p", DriverTexts())) return 0;
  std::vector<std::string> sets;
  // Emptied before the file is read, so sets of the previous file cannot stay on show when the new
  // one fails.
  SendDlgItemMessageA(dialog, 1211, LB_RESETCONTENT, 0, 0);
  if (!ListParameterSets(path, &sets)) {
    ShowWarning(27623, 27624, DriverTexts());
    return -1;
  }
  // The path is remembered only now that the file has proved to hold sets.
  lstrcpynA(ParameterDb().path, path, sizeof ParameterDb().path);
  for (const std::string& set : sets)
    SendDlgItemMessageA(dialog, 1211, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(set.c_str()));
  SendDlgItemMessageA(dialog, 1211, LB_SETCURSEL, 0, 0);
  SetDlgItemTextA(dialog, 1132, path);
  SetFocus(GetDlgItem(dialog, 1211));
  return 1;
}

// The common way out of FETCHDB: ChooseAndList leaves the table in use for a later load, so it is
// closed here before the dialog ends.
void EndLoad(HWND dialog, INT_PTR result) {
  CloseParameterDb();
  SetupShared().subDialogOpen = 0;
  EndDialog(dialog, result);
}

}  // namespace

extern "C" INT_PTR __stdcall SaveDBFProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SetupShared().subDialogOpen = 1;
      CenterDlgHorz(dialog);
      LoadDlgTexts(dialog, family_k::kSaveTexts, Count(family_k::kSaveTexts), DriverTexts());
      ShowSavePath(dialog);
      CheckDlgButton(dialog, 1154, BST_CHECKED);
      if (SetupDialog().tips) SetupDialog().tips(dialog, kSaveHints);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case 1151: {
          char path[MAX_PATH + 1];
          lstrcpynA(path, ParameterDb().path, sizeof path);
          if (ChooseFile(dialog, path, 28501, 28502, "dbf", TRUE, FALSE, "p", DriverTexts())) {
            CheckDatabaseName(path);
            lstrcpynA(ParameterDb().path, path, sizeof ParameterDb().path);
          }
          // Runs after a cancelled chooser too, and then just shows the old path again.
          ShowSavePath(dialog);
          return TRUE;
        }
        case 1152:
          if (ParameterDb().path[0]) SaveToDatabase(dialog);
          return TRUE;
        case IDCANCEL:
          SetupShared().subDialogOpen = 0;
          EndDialog(dialog, 0);
          return TRUE;
        default: break;
      }
      break;
    case WM_DESTROY:
      if (SetupDialog().tips) SetupDialog().tips(dialog, nullptr);
      SetupShared().subDialogOpen = 0;
      break;
    default: break;
  }
  return FALSE;
}

// The file is asked for while the dialog is still being set up, and the dialog ends at once if
// there is nothing to list. After that the listed table stays in use until a set is loaded,
// another file is chosen or the dialog is cancelled.
extern "C" INT_PTR __stdcall LoadDBFProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SetupShared().subDialogOpen = 1;
      CenterDlgHorz(dialog);
      LoadDlgTexts(dialog, family_k::kLoadTexts, Count(family_k::kLoadTexts), DriverTexts());
      SetDlgItemTextA(dialog, 1132, "");
      if (ChooseAndList(dialog) <= 0) EndLoad(dialog, 0);
      // FALSE keeps the focus that ChooseAndList gave to the list; TRUE would let Windows move it
      // to the first control.
      return FALSE;
    case WM_COMMAND: {
      const int control = LOWORD(wParam), code = HIWORD(wParam);
      if (control == IDOK || (control == 1211 && code == LBN_DBLCLK)) {
        HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
        const int index = static_cast<int>(SendDlgItemMessageA(dialog, 1211, LB_GETCURSEL, 0, 0));
        // Source 3 marks values that came from a database, and 0 says that the tables hold no
        // known set. The dialog ends with 1 in both cases, so the outcome has to be read from
        // parameterSource.
        FoundDevices().parameterSource = LoadParameterSet(index) ? 3 : 0;
        // The values now belong to a file and not to a device on the bus, so no device stays
        // selected.
        FoundDevices().current = -1;
        SetCursor(old);
        EndLoad(dialog, 1);
        return TRUE;
      }
      // A cancelled chooser returns 0 and leaves the present list usable; only -1 ends the dialog.
      if (control == 1151 && code == BN_CLICKED) {
        // Another file: its sets replace the list; a file without any
        // leaves the dialog with nothing to load.
        if (ChooseAndList(dialog) < 0) EndLoad(dialog, 0);
        return TRUE;
      }
      if (control == IDCANCEL) {
        EndLoad(dialog, 0);
        return TRUE;
      }
      break;
    }
    case WM_DESTROY: SetupShared().subDialogOpen = 0; break;
    default: break;
  }
  return FALSE;
}
