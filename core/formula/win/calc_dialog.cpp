// The calculated-channel dialog (4100): a thin procedure over
// core/calc_dialog_logic.h and the definitions of core/calc_channels.h.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "common/text_ids.h"
#include "core/formula/calc_channels.h"
#include "core/formula/calc_dialog_logic.h"
#include "core/model/colors_table.h"
#include "core/datafile/mdf_format.h"
#include "core/settings/settings_state.h"
#include "core/formula/win/calc_dialog.h"
#include "core/shell/win/file_dialogs_win.h"
#include "core/shell/win/language_win.h"
#include "core/shell/win/start_panel_win.h"
#include "core/shell/win/status_bar_win.h"
#include "core/shell/win/ui_win.h"

namespace {

constexpr int kFieldSize = kMaxFormulaLength + 1;  // room for the longest field, the formula
constexpr int kMaxUnitEntries = 120;               // more than any family's function table has

struct CalcDialogState {
  int offered = 0;    // switch 4102 may be shown
  int selected = -1;  // the definition shown in the fields, -1 none
  int changed = 0;    // definitions or colours changed
  int recreate = 0;   // a deleted channel was used by the shown view
  int filling = 0;    // the fields are being set by the program, not typed
};
CalcDialogState g_calc;

// The program's open and save dialogs with the ".MDC" filter.
int ProgramCalcFileDialog(HWND owner, int save, char* path) {
  return ChooseProgramFile(owner, save, path, ".MDC");
}

// The formula is read with room beyond its limit: a text set past the edit
// limit is then refused as too long instead of being cut to a formula the
// user did not write.
constexpr int kFormulaReadSize = 4 * kMaxFormulaLength;

struct CalcFields {
  char name[kFieldSize];
  char formula[kFormulaReadSize];
  char unit[kFieldSize];
};

void ReadFields(HWND dialog, CalcFields* f) {
  GetDlgItemTextA(dialog, kCalcNameEdit, f->name, kMaxCalcNameLength + 1);
  GetDlgItemTextA(dialog, kCalcFormulaEdit, f->formula, sizeof f->formula);
  GetDlgItemTextA(dialog, kCalcUnitCombo, f->unit, kMaxCalcUnitLength + 1);
}

HWND Item(HWND dialog, int control) { return GetDlgItem(dialog, control); }

void FillUnitList(HWND dialog, const char* ownUnit) {
  HWND combo = Item(dialog, kCalcUnitCombo);
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  char units[kMaxUnitEntries][kMaxCalcUnitLength + 1];
  int n = BuildCalcUnitList(ownUnit, units, kMaxUnitEntries);
  for (int i = 0; i < n; ++i) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(units[i]));
  SetWindowTextA(combo, ownUnit);
}

// Shows definition k in the fields (k == -1: empty fields).
void ShowDefinition(HWND dialog, int k) {
  const CalcDefinition* d = CalcDefinitionAt(k);
  if (!d) k = -1;
  g_calc.filling = 1;
  SetDlgItemTextA(dialog, kCalcNameEdit, d ? d->Name : "");
  SetDlgItemTextA(dialog, kCalcFormulaEdit, d ? d->Formula : "");
  FillUnitList(dialog, d ? d->Unit : "");
  g_calc.filling = 0;
  g_calc.selected = k;
  SendDlgItemMessageA(dialog, kCalcList, LB_SETCURSEL, static_cast<WPARAM>(k), 0);
  HWND colour = Item(dialog, kCalcColorField);
  if (colour) {
    EnableWindow(colour, k >= 0 ? TRUE : FALSE);
    InvalidateRect(colour, nullptr, TRUE);
  }
}

void FillList(HWND dialog) {
  HWND list = Item(dialog, kCalcList);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  for (int k = 0; k < CalcChannelCount(); ++k)
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(CalcChannelLabel(k)));
}

// After the definitions changed: the list anew and definition k shown (the
// last one when k is beyond them).
void Refill(HWND dialog, int k) {
  FillList(dialog);
  if (k >= CalcChannelCount()) k = CalcChannelCount() - 1;
  ShowDefinition(dialog, k);
}

void FocusFormula(HWND dialog, int caret) {
  HWND edit = Item(dialog, kCalcFormulaEdit);
  SetFocus(edit);
  if (caret >= 0) SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(caret), caret);
}

// The store button: 1 when the fields were stored.
int StoreFields(HWND dialog) {
  CalcFields f;
  ReadFields(dialog, &f);
  CalcStoreResult r = StoreCalcFields(dialog, f.name, f.formula, f.unit);
  if (r.slot < 0) {
    if (r.caret >= 0) FocusFormula(dialog, r.caret);
    return 0;
  }
  g_calc.changed = 1;
  Refill(dialog, r.slot);
  return 1;
}

// Pending changes of the fields: Yes stores them, No drops them, Cancel stays.
// 1 when the caller may go on.
int KeepPendingChanges(HWND dialog) {
  CalcFields f;
  ReadFields(dialog, &f);
  if (!CalcFieldsChanged(g_calc.selected, f.name, f.formula, f.unit)) return 1;
  switch (MsgBoxId(dialog, MB_YESNOCANCEL | MB_ICONQUESTION, text_id::kCalcKeepChanges)) {
    case IDYES: return StoreFields(dialog);
    case IDNO: return 1;
    default: return 0;
  }
}

void SelectFromList(HWND dialog) {
  int k = static_cast<int>(SendDlgItemMessageA(dialog, kCalcList, LB_GETCURSEL, 0, 0));
  if (k == g_calc.selected) return;
  if (!KeepPendingChanges(dialog)) {
    SendDlgItemMessageA(dialog, kCalcList, LB_SETCURSEL, static_cast<WPARAM>(g_calc.selected), 0);
    return;
  }
  // Storing may have refilled the list; the clicked row still names the same
  // definition, since a new one is added at the end.
  ShowDefinition(dialog, k);
}

void Insert(HWND dialog, int control) {
  int back = 0;
  const char* text = CalcInsertText(control, &back);
  if (!text) return;
  HWND edit = Item(dialog, kCalcFormulaEdit);
  char formula[kFieldSize] = "";
  GetWindowTextA(edit, formula, kMaxFormulaLength + 1);
  DWORD start = 0, end = 0;
  SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  int caret = -1;
  if (InsertIntoFormula(formula, sizeof formula, static_cast<int>(start), static_cast<int>(end), text, back,
                        &caret)) {
    SetWindowTextA(edit, formula);
  }
  FocusFormula(dialog, caret);
}

// The view whose channel set bit DeleteCalcChannel reports for it.
int ShownViewSet() {
  switch (Program.viewMode) {
    case 1: return kCalcSetChannelWindows;
    case 2: return kCalcSetRecorder;
    case 3: return kCalcSetLogger;
    case 4: return kCalcSetXy;
    default: return 0;
  }
}

void DeleteSelected(HWND dialog) {
  const int k = g_calc.selected;
  const CalcDefinition* d = CalcDefinitionAt(k);
  if (!d) return;
  if (MsgBoxId(dialog, MB_OKCANCEL | MB_ICONQUESTION, text_id::kCalcDeleteOne, d->Name) != IDOK) return;
  int used = DeleteCalcChannel(k, &ChannelModel().ViewSets);
  if (used & ShownViewSet()) g_calc.recreate = 1;
  g_calc.changed = 1;
  Refill(dialog, k);
}

int AskDeleteAll(HWND dialog) {
  return MsgBoxId(dialog, MB_YESNO | MB_ICONQUESTION, text_id::kCalcDeleteAll) == IDYES;
}

void DeleteAll(HWND dialog) {
  if (!AskDeleteAll(dialog)) return;
  ClearCalcChannels();
  g_calc.changed = 1;
  Refill(dialog, -1);
}

void LoadFile(HWND dialog, int replace) {
  if (replace && CalcChannelCount() > 0 && !AskDeleteAll(dialog)) return;
  char path[kCalcFilePath + 1] = "";
  if (!CalcFileDialog(dialog, 0, path) || !path[0]) return;
  if (replace) ClearCalcChannels();
  LoadCalcFile(dialog, path);
  g_calc.changed = 1;
  Refill(dialog, replace ? 0 : (g_calc.selected >= 0 ? g_calc.selected : 0));
}

void SaveFile(HWND dialog) {
  char path[kCalcFilePath + 1] = "";
  if (!CalcFileDialog(dialog, 1, path) || !path[0]) return;
  SaveCalcFile(dialog, path);
}

void ChooseColour(HWND dialog) {
  if (g_calc.selected < 0) return;
  if (SetupColor(dialog, kInputChannels + g_calc.selected)) {
    g_calc.changed = 1;
    InvalidateRect(Item(dialog, kCalcColorField), nullptr, TRUE);
  }
}

int OpenFileType() { return Program.state == 1 ? Recording().type : -1; }

bool DisplayHasColours() {
  HDC screen = GetDC(nullptr);
  int colour = IsColorDC(screen);
  ReleaseDC(nullptr, screen);
  return colour != 0;
}

// Insert button captions: the channel names of the current language, the
// inserted texts of the others, functions without their parentheses.
void SetInsertCaptions(HWND dialog) {
  const int ranges[][2] = {{kCalcInsertChannelFirst, kInputChannels},
                           {kCalcInsertFunctionFirst, 12},
                           {kCalcInsertOperatorFirst, 10},
                           {kCalcInsertDigitFirst, 10},
                           {kCalcInsertPrefixFirst, 8},
                           {kCalcInsertPoint, 1}};
  for (const auto& range : ranges) {
    for (int id = range[0]; id < range[0] + range[1]; ++id) {
      int back = 0;
      const char* text = CalcInsertText(id, &back);
      if (!text) continue;
      char caption[16];
      snprintf(caption, sizeof caption, "%s", text);
      size_t n = strlen(caption);
      if (back && n >= 2) caption[n - 2] = 0;
      SetDlgItemTextA(dialog, id, caption);
    }
  }
}

void InitCalcDialog(HWND dialog, int templateId) {
  DlgInitTexts(dialog, templateId);
  DlgInitTip(dialog, templateId);
  g_calc.selected = -1;
  SetInsertCaptions(dialog);
  SendDlgItemMessageA(dialog, kCalcNameEdit, EM_LIMITTEXT, kMaxCalcNameLength, 0);
  SendDlgItemMessageA(dialog, kCalcFormulaEdit, EM_LIMITTEXT, kMaxFormulaLength, 0);
  SendDlgItemMessageA(dialog, kCalcUnitCombo, CB_LIMITTEXT, kMaxCalcUnitLength, 0);
  const bool showSwitch = CalcShowSwitchVisible(g_calc.offered, OpenFileType()) != 0;
  ShowWindow(Item(dialog, kCalcShowSwitch), showSwitch ? SW_SHOW : SW_HIDE);
  CheckDlgButton(dialog, kCalcShowSwitch, Settings().View.CalcDisplayMode ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kCalcSiSwitch, CalcSiPrefixes() ? BST_CHECKED : BST_UNCHECKED);
  if (!DisplayHasColours()) ShowWindow(Item(dialog, kCalcColorField), SW_HIDE);
  FillList(dialog);
  ShowDefinition(dialog, CalcChannelCount() > 0 ? 0 : -1);
}

// OK and Cancel: pending changes first, then the two switches.
void Close(HWND dialog, int id) {
  if (!KeepPendingChanges(dialog)) return;
  // The switch counts only where it is offered (shown).
  if (GetWindowLongA(Item(dialog, kCalcShowSwitch), GWL_STYLE) & WS_VISIBLE)
    Settings().View.CalcDisplayMode = IsDlgButtonChecked(dialog, kCalcShowSwitch) == BST_CHECKED ? 3 : 0;
  SetCalcSiPrefixes(IsDlgButtonChecked(dialog, kCalcSiSwitch) == BST_CHECKED);
  EndDialog(dialog, id);
}

void CalcCommand(HWND dialog, int id, int notification) {
  if (id == kCalcList) {
    if (notification == LBN_SELCHANGE) SelectFromList(dialog);
    return;
  }
  if (id == kCalcNameEdit) {
    if (notification == EN_CHANGE && !g_calc.filling) {
      char name[kMaxCalcNameLength + 1] = "";
      GetDlgItemTextA(dialog, kCalcNameEdit, name, sizeof name);
      CheckTypedCalcName(dialog, name);
    }
    return;
  }
  if (notification != BN_CLICKED) return;
  switch (id) {
    case kCalcStoreButton: StoreFields(dialog); break;
    case kCalcClearFormulaButton:
      SetDlgItemTextA(dialog, kCalcFormulaEdit, "");
      FocusFormula(dialog, -1);
      break;
    case kCalcDeleteButton: DeleteSelected(dialog); break;
    case kCalcDeleteAllButton: DeleteAll(dialog); break;
    case kCalcLoadReplaceButton: LoadFile(dialog, 1); break;
    case kCalcLoadAddButton: LoadFile(dialog, 0); break;
    case kCalcSaveButton: SaveFile(dialog); break;
    case kCalcColorField: ChooseColour(dialog); break;
    case IDOK:
    case IDCANCEL: Close(dialog, id); break;
    default: Insert(dialog, id); break;
  }
}

// The data shown: 2 live values, 1 stored data (a file, or the recording in
// the stored-data view), 0 none.
int DataShown() {
  if (Program.state == 2) return Program.StoredDataView ? 1 : 2;
  return Program.state == 1 ? 1 : 0;
}

}  // namespace

void (*CalcRecreateViews)() = nullptr;
int (*CalcFileDialog)(HWND owner, int save, char* path) = ProgramCalcFileDialog;

extern "C" INT_PTR CALLBACK SCalcDlgProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_INITDIALOG: InitCalcDialog(dialog, lp ? static_cast<int>(lp) : kCalcDialogId); return TRUE;
    case WM_COMMAND: CalcCommand(dialog, LOWORD(wp), HIWORD(wp)); return TRUE;
    case WM_DRAWITEM:
      if (wp == static_cast<WPARAM>(kCalcColorField) && g_calc.selected >= 0) {
        DrawColorButton(dialog, kCalcColorField, reinterpret_cast<const DRAWITEMSTRUCT*>(lp),
                        ChannelColors()[kInputChannels + g_calc.selected]);
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY: DlgInitTip(dialog, 0); return FALSE;
    default: return FALSE;
  }
}

int SetupCalc(HWND owner, int showSwitch) {
  const int oldMode = Settings().View.CalcDisplayMode;
  const int oldSi = CalcSiPrefixes();
  g_calc = CalcDialogState();
  g_calc.offered = showSwitch;
  ShowDialog(kCalcDialogId, owner, SCalcDlgProc);
  const int newMode = Settings().View.CalcDisplayMode;
  const int changed = g_calc.changed || newMode != oldMode || CalcSiPrefixes() != oldSi;
  if (!changed) return 0;
  CalcStateAtRecord(-1, nullptr, nullptr);
  const int shown = DataShown();
  if (CalcViewsNeedRecreating(changed, oldMode, newMode, shown) || (g_calc.recreate && shown))
    if (CalcRecreateViews) CalcRecreateViews();
  return 1;
}
