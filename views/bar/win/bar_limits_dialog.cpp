/*
 * Runs the dialog in which a limit set is chosen and the user's set is edited, loaded or saved.
 * The list selection drives the other controls: FillLimitControls shows the selected set and
 * enables the fields for the user's set alone. Edits stay in the controls until TakeUserFields has
 * accepted every shown field, which OK and Save both require for the user's set. Apart from
 * correcting an invalid index at the start, the dialog changes the current set on OK only. A set
 * that was loaded or saved stays stored even after Cancel.
 */
#include "views/bar/win/bar_limits_dialog.h"

#include <cstdio>

#include "core/shell/win/file_dialogs_win.h"
#include "core/shell/win/language_win.h"
#include "core/shell/win/ui_win.h"
#include "common/settings_helpers.h"
#include "core/model/channel_model.h"
#include "core/model/language_store.h"
#include "core/settings/settings_state.h"
#include "views/bar/harmonic_limits.h"
#include "views/common/win/view_windows_win.h"

namespace {

// The four radio ids must stay consecutive, since FillLimitControls walks them as a range and
// CheckRadioButton clears ranges. The field of an order has the id kFirstEdit + order, so order 50
// is 4062.
enum : int {
  kTemplate = 4010,
  kSetList = 4011,
  kFirstEdit = 4012,  // + order
  kLoadButton = 4007,
  kSaveButton = 4008,
  kCurrentRadio = 4080,
  kVoltageRadio = 4081,
  kPercentRadio = 4082,
  kAbsoluteRadio = 4083,
  kWaveformBox = 4084,
  kOutOfRangeText = 4091,
  kUserSetText = 4092,
  kOpenFailText = 6001,
  kCreateFailText = 6003,
  kBadFileText = 6006,
  kBarWindowSlot = 16,
};

void Enable(HWND dialog, int control, bool on) {
  if (HWND item = GetDlgItem(dialog, control)) EnableWindow(item, on ? TRUE : FALSE);
}

int SelectedSet(HWND dialog) {
  // Without a selection the list gives CB_ERR, which is negative and so counts as set 0.
  const LRESULT s = SendDlgItemMessageA(dialog, kSetList, CB_GETCURSEL, 0, 0);
  return s >= 0 && s < kLimitSetCount ? static_cast<int>(s) : 0;
}

bool FamilyK() { return ChannelModel().Family == kFamilyK; }

// Refills the controls from the stored set, so numbers typed into the user's fields but not yet
// stored are lost when the selection changes.
void FillLimitControls(HWND dialog) {
  const int s = SelectedSet(dialog);
  const bool editable = s == kUserLimitSet;
  const HarmonicLimitSet set = LimitSetOf(s);
  Enable(dialog, kSaveButton, editable);
  for (int id = kCurrentRadio; id <= kAbsoluteRadio; ++id) Enable(dialog, id, editable);
  CheckRadioButton(dialog, kCurrentRadio, kVoltageRadio, set.Quantity ? kVoltageRadio : kCurrentRadio);
  CheckRadioButton(dialog, kPercentRadio, kAbsoluteRadio, set.Mode ? kAbsoluteRadio : kPercentRadio);
  for (int n = 0; n < kShownLimitOrders; ++n) {
    // Skipped before LimitFieldShown could hide it, so a control with this id is left untouched.
    if (n == 1) continue;
    HWND edit = GetDlgItem(dialog, kFirstEdit + n);
    if (!edit) continue;
    const bool shown = LimitFieldShown(n, FamilyK());
    ShowWindow(edit, shown ? SW_SHOW : SW_HIDE);
    if (!shown) continue;
    EnableWindow(edit, editable ? TRUE : FALSE);
    SetWindowTextA(edit, LimitFieldText(set.Limits[n], DecimalSeparator()).c_str());
  }
}

// Reads the user set's fields; false (after message 4091, the field focused)
// when one is out of range. Fields hidden for family K keep their limits.
bool TakeUserFields(HWND dialog) {
  // Starting from the stored set keeps the limits of orders without a field, 51 to 99 among them.
  HarmonicLimitSet set = UserLimitSet();
  set.Quantity = IsDlgButtonChecked(dialog, kVoltageRadio) == BST_CHECKED ? 1 : 0;
  // The mode is taken before the fields because ReadLimitField needs its range; a number left
  // unchanged is judged by the newly chosen mode.
  set.Mode = IsDlgButtonChecked(dialog, kAbsoluteRadio) == BST_CHECKED ? 1 : 0;
  for (int n = 0; n < kShownLimitOrders; ++n) {
    if (!LimitFieldShown(n, FamilyK())) continue;
    char text[49] = {};
    GetDlgItemTextA(dialog, kFirstEdit + n, text, sizeof text);
    float limit = 0;
    if (ReadLimitField(text, set.Mode, &limit) != kLimitFieldOk) {
      MsgBoxId(dialog, MB_ICONERROR, kOutOfRangeText, n);
      SetFocus(GetDlgItem(dialog, kFirstEdit + n));
      return false;
    }
    set.Limits[n] = limit;
  }
  // Reached only when all shown fields passed, so one bad field leaves the stored set as it was,
  // including the fields read before it.
  StoreUserLimitSet(set);
  return true;
}

void Init(HWND dialog) {
  DlgInitTexts(dialog, kTemplate);
  FftSettings& f = Settings().Fft;
  // The index is corrected in the settings themselves; with an invalid one CB_SETCURSEL below
  // would leave the list without a selection.
  if (f.LimitSet < 0 || f.LimitSet >= kLimitSetCount) f.LimitSet = 0;
  HWND list = GetDlgItem(dialog, kSetList);
  // Names are added in set order and the user's set last, so that the list position is the set
  // index. This holds as long as the list does not sort its entries.
  for (int i = 0; i < kUserLimitSet; ++i)
    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(BuiltInLimitSetName(i)));
  char user[64] = {};
  LoadStringX(kUserSetText, user, sizeof user);
  SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(user));
  SendMessageA(list, CB_SETCURSEL, f.LimitSet, 0);
  FillLimitControls(dialog);
  // No family opens the waveform window, so its option is not offered.
  CheckDlgButton(dialog, kWaveformBox, f.WindowPos[0] ? BST_CHECKED : BST_UNCHECKED);
  Enable(dialog, kWaveformBox, false);
}

}  // namespace

// Writes the stored set, not the controls, so SetupBarProc calls TakeUserFields first. An empty
// path after the file dialog ends the call without a message.
void SaveFftLimits(HWND owner) {
  char path[MAX_PATH] = {};
  SaveFileDlg(nullptr, owner, path, ".MDB", 0);
  if (!path[0]) return;
  if (WriteFftLimitsFile(path, UserLimitSet()) != kFftLimitsOk)
    MsgBoxId(owner, MB_ICONEXCLAMATION, kCreateFailText, path);
}

int LoadFftLimits(HWND owner) {
  char path[MAX_PATH] = {};
  OpenFileDlg(nullptr, owner, path, ".MDB", 0);
  if (!path[0]) return 0;
  HarmonicLimitSet set = UserLimitSet();
  switch (ReadFftLimitsFile(path, &set)) {
    case kFftLimitsOk: StoreUserLimitSet(set); return 1;
    case kFftLimitsCannotOpen: MsgBoxId(owner, MB_ICONEXCLAMATION, kOpenFailText, path); return 0;
    default: MsgBoxId(owner, MB_ICONERROR, kBadFileText, path, ".MDB"); return 0;
  }
}

extern "C" INT_PTR CALLBACK SetupBarProc(HWND dialog, UINT message, WPARAM wp, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      Init(dialog);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wp), code = HIWORD(wp);
      switch (id) {
        case kSetList:
          if (code == CBN_SELCHANGE) FillLimitControls(dialog);
          return TRUE;
        case kSaveButton:
        case IDOK: {
          const int s = SelectedSet(dialog);
          // A refused field keeps the dialog open, with the message already shown. For a built-in
          // set the fields are not read at all.
          if (s == kUserLimitSet && !TakeUserFields(dialog)) return TRUE;
          if (id == kSaveButton) {
            SaveFftLimits(dialog);
            return TRUE;
          }
          Settings().Fft.LimitSet = s;
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case kLoadButton:
          if (LoadFftLimits(dialog)) {
            // CB_SETCURSEL sends no CBN_SELCHANGE, so the controls have to be refilled explicitly.
            SendDlgItemMessageA(dialog, kSetList, CB_SETCURSEL, kUserLimitSet, 0);
            FillLimitControls(dialog);
          }
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
      }
      break;
    }
  }
  return FALSE;
}

void SetupBar() {
  ShowDialog(kTemplate, Shell.mainWindow, SetupBarProc);
  // Done after Cancel too, because Load or Save may have changed the user's set by then.
  if (ViewWindows[kBarWindowSlot]) RefreshViewWindows(-1);
}
