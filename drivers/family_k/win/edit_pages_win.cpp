/*
 * Runs the ratings, relay and ratio calculator dialogs and moves values between their controls and
 * the shared data point tables. Opening a page selects its rows, sets up its spins and shows
 * labels and values. Later input goes through PageCommand or PageScroll into the selected rows,
 * and PageCommand then shows the whole page again from the tables. The selected page and the
 * subDialogOpen flag are shared state, so a page must be selected before its input is handled and
 * the selection put back when the relay page goes.
 */
#include "drivers/family_k/win/edit_pages_win.h"

#include <cstdio>

#include "common/win/driver_dialogs.h"
#include "drivers/family_k/data_points.h"
#include "drivers/family_k/point_names.h"
#include "drivers/family_k/setup_rules.h"
#include "drivers/family_k/win/dialog_texts.h"
#include "drivers/family_k/win/lcd_dialog.h"
#include "drivers/family_k/win/stored_pages_win.h"

namespace {

constexpr char kNoValue[] = "- - - -";

// Takes the array by reference so that N comes from its type; a table reduced to a pointer would
// not compile.
template <size_t N>
int Count(const DlgTextPair (&)[N]) {
  return static_cast<int>(N);
}

void ShowRows(HWND dialog, DataPoint* rows, int n, bool labels) {
  for (int i = 0; i < n; ++i) {
    if (labels)
      ShowDataPointLabel(rows[i], dialog);
    else
      ShowDataPointValue(rows[i], dialog);
  }
}

// Compares the window class without regard to case. If the class name cannot be read, the text
// stays empty and the answer is false.
bool IsEdit(HWND control) {
  char name[16] = "";
  GetClassNameA(control, name, sizeof name);
  return lstrcmpiA(name, "Edit") == 0;
}

void ShowPage(HWND dialog) {
  if (EditPageIsRelay())
    ShowRelayValues(dialog);
  else
    ShowParameterValues(dialog);
}

void CloseSubDialog(HWND dialog) {
  SetupShared().subDialogOpen = 0;
  EndDialog(dialog, 1);
}

// The page dialogs share their handling: spins, edits that lose the focus
// after a change, combo choices; the page is shown again after each.
INT_PTR PageCommand(HWND dialog, WPARAM wParam) {
  const int control = LOWORD(wParam), code = HIWORD(wParam);
  HWND item = GetDlgItem(dialog, control);
  if (code == EN_KILLFOCUS && item && IsEdit(item)) {
    // Only a changed edit is stored, but the page is shown again either way, so the edit returns
    // to the text held by its row.
    if (SendMessageA(item, EM_GETMODIFY, 0, 0)) ReadPageEdit(dialog, control);
    ShowPage(dialog);
    return TRUE;
  }
  if (code == CBN_CLOSEUP) {
    const int choice = static_cast<int>(SendMessageA(item, CB_GETCURSEL, 0, 0));
    // CB_GETCURSEL gives -1 when nothing is selected; that must not reach a row as a value.
    if (choice >= 0) {
      if (EditPageIsRelay() && control == 1003)
        SetRelayModeValue(choice);
      else
        SetPageValueByControl(control, choice);
    }
    ShowPage(dialog);
    return TRUE;
  }
  // OK and Cancel do the same: neither discards changes. Enter or Esc can arrive while an edit
  // still has the focus, without EN_KILLFOCUS, so its text is stored first.
  if (control == IDCANCEL || control == IDOK) {
    StoreFocusedEdit(dialog);
    CloseSubDialog(dialog);
    return TRUE;
  }
  return FALSE;
}

// The voltage and current pairs of the calculator.
bool ApplyRatioDialog(HWND dialog) {
  char text[4][32];
  // Controls 1011 and 1012 hold the voltage pair, 1013 and 1014 the current pair. Both must
  // compute before ApplyRatios runs, so a bad current pair leaves the voltage unapplied too.
  for (int i = 0; i < 4; ++i) GetDlgItemTextA(dialog, 1011 + i, text[i], sizeof text[i]);
  const RatioResult voltage = ComputeRatio({text[0], text[1], 0.01, 100, 400, 0, 65535.0 * 100});
  if (!voltage.ok) return false;
  const RatioResult current = ComputeRatio({text[2], text[3], 1, 1, 5, 1, 65535.0});
  if (!current.ok) return false;
  return ApplyRatios(voltage, current) != 0;
}

}  // namespace

void SelectEditPage(HWND dialog, bool relay) {
  SelectEditPageRows(relay);
  DataPoint* rows = ParameterTable() + (relay ? kParRstat : 0);
  const int n = relay ? kRelayCount : kParameterCount;
  for (int i = 0; i < n; ++i) {
    if (rows[i].format == 8 || !rows[i].spinControl) continue;
    HWND spin = GetDlgItem(dialog, rows[i].spinControl);
    if (!spin) continue;
    // The position holds no value: PageScroll works from the scroll code and puts the position
    // back to 0 after each message.
    SetScrollRange(spin, SB_CTL, -10000, 10000, FALSE);
    SetScrollPos(spin, SB_CTL, 0, TRUE);
  }
}

void PageScroll(HWND dialog, int code, HWND spin) {
  // A null handle means that the message came from a window's own scroll bar, not from a spin
  // control.
  if (!spin) return;
  const SpinOutcome out = SpinStep(GetDlgCtrlID(spin), code);
  if (out.row && out.show) SetDlgItemTextA(dialog, out.row->valueControl, out.text);
  SetScrollPos(spin, SB_CTL, 0, TRUE);
}

void ReadPageEdit(HWND dialog, int control) {
  // Clearing the flag keeps the same change from being stored again by a later EN_KILLFOCUS or
  // StoreFocusedEdit.
  SendDlgItemMessageA(dialog, control, EM_SETMODIFY, FALSE, 0);
  char text[100] = "";
  GetDlgItemTextA(dialog, control, text, sizeof text);
  SetPageValueText(control, text);
}

void StoreFocusedEdit(HWND dialog) {
  HWND focus = GetFocus();
  // The edit must be a direct child of the dialog. One inside a combo box has the combo as its
  // parent and is passed over.
  if (!focus || GetParent(focus) != dialog || !IsEdit(focus)) return;
  if (SendMessageA(focus, EM_GETMODIFY, 0, 0) && PageRowByValueControl(GetDlgCtrlID(focus)))
    ReadPageEdit(dialog, GetDlgCtrlID(focus));
}

void ShowParameterLabels(HWND dialog) { ShowRows(dialog, ParameterTable(), kParameterCount, true); }
void ShowParameterValues(HWND dialog) { ShowRows(dialog, ParameterTable(), kParameterCount, false); }

void ShowRelayLabels(HWND dialog) { ShowRows(dialog, ParameterTable() + kParRstat, kRelayCount + 1, true); }

void ShowRelayValues(HWND dialog) {
  DataPoint* relay = ParameterTable() + kParRstat;
  ShowRows(dialog, relay, kRelayCount + 1, false);
  // The pulse length counts only in the pulse mode.
  const BOOL pulse = ParameterTable()[kParRplsmd].raw == 1;
  // relay[2] is the third row from kParRstat, so reordering those rows would switch the wrong edit
  // and spin.
  EnableDlgItem(dialog, relay[2].valueControl, pulse);
  EnableDlgItem(dialog, relay[2].spinControl, pulse);
}

void ShowMemoryLabels(HWND dialog) {
  ShowRows(dialog, ParameterTable() + kParMemory, kMemoryRows, true);
  ShowRows(dialog, ModeSubFields(), kModeSubFieldRows, true);
}

void ShowMemoryValues(HWND dialog) {
  ShowRows(dialog, ParameterTable() + kParMemory, kMemoryRows, false);
  ShowRows(dialog, ModeSubFields(), kModeSubFieldRows, false);
  bool boxes[5];
  // The phase setting is kept as one raw number; PhaseBoxesOf spreads it over five flags, flag i
  // belonging to control 1041 + i. ReadPhaseSelectionBoxes must keep that order.
  PhaseBoxesOf(ParameterTable()[kParPhsel].raw, boxes);
  for (int i = 0; i < 5; ++i) CheckDlgButton(dialog, 1041 + i, boxes[i] ? BST_CHECKED : BST_UNCHECKED);
}

void ReadPhaseSelectionBoxes(HWND dialog) {
  bool boxes[5];
  for (int i = 0; i < 5; ++i) boxes[i] = IsDlgButtonChecked(dialog, 1041 + i) == BST_CHECKED;
  ReadPhaseSelection(boxes);
}

void ShowDeviceIdentity(HWND dialog, bool valid) {
  const DataPoint* live = LiveTable();
  SetDlgItemTextA(dialog, 1014, valid ? live[kLiveSnr].valueText : kNoValue);
  SetDlgItemTextA(dialog, 1019, valid ? live[kLivePver].valueText : kNoValue);
  // Each of the low four bits drives one box: 5 (binary 0101) checks 1041 and 1043. Without a
  // valid device, 0 clears all four.
  const int typ = valid ? live[kLiveTyp].raw : 0;
  for (int i = 0; i < 4; ++i) CheckDlgButton(dialog, 1041 + i, (typ >> i) & 1 ? BST_CHECKED : BST_UNCHECKED);
}

extern "C" INT_PTR __stdcall ParamsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SetupShared().subDialogOpen = 1;
      CenterDlgHorz(dialog);
      LoadDlgTexts(dialog, family_k::kParamsTexts, Count(family_k::kParamsTexts), DriverTexts());
      SelectEditPage(dialog, false);
      ShowParameterLabels(dialog);
      ShowParameterValues(dialog);
      return TRUE;
    case WM_VSCROLL:
      PageScroll(dialog, LOWORD(wParam), reinterpret_cast<HWND>(lParam));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == 1151 && HIWORD(wParam) == BN_CLICKED) {
        // A pending edit must be in its row before the calculator changes the table, because the
        // values are shown afresh afterwards.
        StoreFocusedEdit(dialog);
        DialogBoxParamA(reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE)), "RATIOCALC",
                        dialog, CalcProc, 0);
        // The calculator has closed but this page is still open, so the flag must stay 1 until the
        // page itself ends.
        SetupShared().subDialogOpen = 1;
        ShowParameterValues(dialog);
        return TRUE;
      }
      return PageCommand(dialog, wParam);
    case WM_DESTROY: SetupShared().subDialogOpen = 0; break;
    default: break;
  }
  return FALSE;
}

extern "C" INT_PTR __stdcall RelaisProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SetupShared().subDialogOpen = 1;
      CenterDlgHorz(dialog);
      LoadDlgTexts(dialog, family_k::kRelaisTexts, Count(family_k::kRelaisTexts), DriverTexts());
      SelectEditPage(dialog, true);
      ShowRelayLabels(dialog);
      ShowRelayValues(dialog);
      return TRUE;
    case WM_VSCROLL:
      PageScroll(dialog, LOWORD(wParam), reinterpret_cast<HWND>(lParam));
      return TRUE;
    case WM_COMMAND: return PageCommand(dialog, wParam);
    case WM_DESTROY:
      SetupShared().subDialogOpen = 0;
      // Back to the ratings rows; otherwise EditPageIsRelay would still answer for the closed
      // page.
      SelectEditPageRows(false);
      break;
    default: break;
  }
  return FALSE;
}

extern "C" INT_PTR __stdcall CalcProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SetupShared().subDialogOpen = 1;
      CenterDlgHorz(dialog);
      LoadDlgTexts(dialog, family_k::kCalcTexts, Count(family_k::kCalcTexts), DriverTexts());
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        // Input that cannot be applied leaves the calculator open for correction. Cancel ends it
        // without touching the table.
        if (ApplyRatioDialog(dialog)) EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      break;
    default: break;
  }
  return FALSE;
}
