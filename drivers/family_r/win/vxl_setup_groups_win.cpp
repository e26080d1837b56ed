// The parameter groups' controls and the sub-dialogs of the family R set-up:
// sensor, energy, mains, harmonics and trigger. They change only the settings
// model; nothing goes to the meter.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "common/platform.h"
#include "common/win/driver_dialogs.h"
#include "drivers/family_r/vxl_setup_rules.h"
#include "drivers/family_r/win/dialog_texts.h"
#include "drivers/family_r/win/vxl_setup_win.h"

namespace {

// One instance, g_controls, serves all the group dialogs. FillGroupControls, GroupCommand and
// GroupSpin share it, so a mark or a spin state left by one call is still there for the next.
struct GroupControls {
  // Raised while the controls are being written. Setting a field's text sends EN_CHANGE just as
  // typing does, and without the flag GroupCommand would take it for the user's entry.
  bool refreshing = false;
  // Number fields the user changed since they got the focus.
  int dirty[8] = {};
  // Just the first dirtyCount entries of dirty are valid; what lies behind them is left over.
  int dirtyCount = 0;
  VxlSpinState spin;
};
GroupControls g_controls;

constexpr int kTextAutomatic = 20337;

void MarkDirty(int control) {
  for (int i = 0; i < g_controls.dirtyCount; ++i)
    if (g_controls.dirty[i] == control) return;
  if (g_controls.dirtyCount < 8) g_controls.dirty[g_controls.dirtyCount++] = control;
}

// Tells whether the field was marked and removes the mark in the same step, so one entry is taken
// over once. The last entry fills the gap: taking a from {a, b, c} leaves {c, b}, which is fine as
// the order carries no meaning.
bool TakeDirty(int control) {
  for (int i = 0; i < g_controls.dirtyCount; ++i)
    if (g_controls.dirty[i] == control) {
      g_controls.dirty[i] = g_controls.dirty[--g_controls.dirtyCount];
      return true;
    }
  return false;
}

// The parameter of the group behind a control (or its spin) on the current
// model; -1 when none exists there.
int ParamOfControl(int group, int control, bool spin) {
  const int model = VxlSettingsModel().Model;
  for (int i = 0; i < kVxlParamCount; ++i) {
    const ParamDescriptor& p = VxlParam(i);
    if (p.Group != group || !VxlParamExists(i, model)) continue;
    // A descriptor without a spin or control holds 0 there, so 0 must not match. If several
    // descriptors fit, the lowest index wins.
    if ((spin ? p.SpinControl : p.Control) == control && control != 0) return i;
  }
  return -1;
}

// A parameter can exist on the model and still not be offered. The lead resistance has such a
// further condition; the others depend on the model alone.
bool Offered(int param) {
  const ParamDescriptor& p = VxlParam(param);
  if (strcmp(p.Key, "Lead R") == 0) return LeadResistanceOffered();
  return true;
}

void FillList(HWND dialog, int param) {
  const ParamDescriptor& p = VxlParam(param);
  const VxlSettings& s = VxlSettingsModel();
  HWND box = GetDlgItem(dialog, p.Control);
  SendMessageA(box, CB_RESETCONTENT, 0, 0);
  int count = VxlChoiceCount(param);
  int modeCount = 0;
  const int* modes = VxlModelModes(s.Model, &modeCount);
  for (int k = 0; k < count; ++k) {
    char text[100];
    // With a ListSource the line's text follows the model's mode number, not its place. If
    // modes[1] is 3, the second line takes text TextId + 3; a plain list takes TextId + 1 there.
    VxlText(p.ListSource ? p.TextId + modes[k] : p.TextId + k, text, sizeof text);
    SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  // The stored value serves directly as the list position. One outside the list leaves the box
  // without a selection.
  SendMessageA(box, CB_SETCURSEL, s.Values[param], 0);
  EnableWindow(box, TRUE);
}

void FillNumber(HWND dialog, int param) {
  const ParamDescriptor& p = VxlParam(param);
  char text[100];
  VxlNumberText(p, VxlSettingsModel().Values[param], RegionalDecimalChar(), text, sizeof text);
  SetDlgItemTextA(dialog, p.Control, text);
  HWND field = GetDlgItem(dialog, p.Control);
  EnableWindow(field, TRUE);
  // A model-1 meter with software 1.00 or older keeps its cable capacitance.
  const bool locked = strcmp(p.Key, "CableC") == 0 && CableCLocked();
  // Read-only instead of disabled, so the value can still be focused and copied. GroupCommand
  // tests this same style before it takes an entry.
  SendMessageA(field, EM_SETREADONLY, locked ? TRUE : FALSE, 0);
  if (p.SpinControl) EnableDlgItem(dialog, p.SpinControl, locked ? FALSE : TRUE);
}

}  // namespace

bool VxlRefreshing() { return g_controls.refreshing; }
void SetVxlRefreshing(bool on) { g_controls.refreshing = on; }

void ShowUnavailable(HWND dialog, int control, int spin) {
  HWND item = GetDlgItem(dialog, control);
  if (!item) return;
  char name[32] = "";
  GetClassNameA(item, name, sizeof name);
  // The window class decides how the dashes get in: a drop-down list shows only text that is one
  // of its entries, so the dashes become its single entry and are selected.
  if (_stricmp(name, "ComboBox") == 0) {
    SendMessageA(item, CB_RESETCONTENT, 0, 0);
    SendMessageA(item, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("- - - -"));
    SendMessageA(item, CB_SETCURSEL, 0, 0);
  } else {
    SetWindowTextA(item, "- - - -");
  }
  EnableWindow(item, FALSE);
  if (spin) EnableDlgItem(dialog, spin, FALSE);
}

void FillGroupControls(HWND dialog, int group) {
  // The former state is put back at the end instead of false, so a caller that has raised the flag
  // for a larger refresh keeps it raised.
  const bool was = g_controls.refreshing;
  g_controls.refreshing = true;
  // Every control of the group once: filled by the parameter that exists on
  // the model (a control may belong to one of several per-model
  // descriptors), else shown as unavailable.
  for (int i = 0; i < kVxlParamCount; ++i) {
    const ParamDescriptor& p = VxlParam(i);
    if (p.Group != group || !p.Control || !GetDlgItem(dialog, p.Control)) continue;
    bool before = false;
    // Several descriptors may name the same control. The first one handles it and the later ones
    // are skipped; otherwise a descriptor of another model could treat the control a second time.
    for (int j = 0; j < i; ++j) before = before || (VxlParam(j).Group == group && VxlParam(j).Control == p.Control);
    if (before) continue;
    int param = ParamOfControl(group, p.Control, false);
    if (param < 0 || !Offered(param)) {
      ShowUnavailable(dialog, p.Control, p.SpinControl);
    } else if (VxlParam(param).Kind == kVxlList) {
      FillList(dialog, param);
    } else {
      FillNumber(dialog, param);
    }
  }
  g_controls.refreshing = was;
}

// A list choice goes into the model at once. A number takes two steps: EN_CHANGE marks the field,
// and EN_KILLFOCUS reads it if it is marked. True tells the caller to refill the group, because
// one value may change what the other controls offer.
bool GroupCommand(HWND dialog, int group, int control, int code) {
  if (g_controls.refreshing) return false;
  int param = ParamOfControl(group, control, false);
  if (param < 0) return false;
  const ParamDescriptor& p = VxlParam(param);
  VxlSettings& s = VxlSettingsModel();
  if (p.Kind == kVxlList) {
    if (code != CBN_SELCHANGE && code != CBN_CLOSEUP) return false;
    int choice = static_cast<int>(SendDlgItemMessageA(dialog, control, CB_GETCURSEL, 0, 0));
    // CB_GETCURSEL gives -1 when nothing is selected, and that must not reach the model.
    if (choice < 0 || choice >= VxlChoiceCount(param)) return false;
    // The mode list goes through its own setter, which takes the position in the list and not the
    // mode number.
    if (p.ListSource)
      SetSettingsModeByPosition(choice);
    else
      s.Values[param] = choice;
    return true;
  }
  // False keeps the caller from refilling the group, which would overwrite the field while the
  // user is still typing.
  if (code == EN_CHANGE) {
    MarkDirty(control);
    return false;
  }
  // The mark is tested last, so other notifications don't use it up. A field that was merely
  // passed through has no mark, and its text is not read back into the model.
  if (code != EN_KILLFOCUS || !TakeDirty(control)) return false;
  if (GetWindowLongA(GetDlgItem(dialog, control), GWL_STYLE) & ES_READONLY) return false;
  char text[100] = "";
  GetDlgItemTextA(dialog, control, text, 99);
  VxlEnterNumber(p, text, &s.Values[param]);
  // Redrawn either way: an entry that is no number shows the value kept.
  return true;
}

bool GroupSpin(HWND dialog, int group, HWND spin, int code) {
  const int spinId = GetDlgCtrlID(spin);
  // Releasing the spin button ends the run of steps held in g_controls.spin. No value changes, so
  // no refresh is asked for.
  if (code == SB_ENDSCROLL) {
    VxlSpinEnd(g_controls.spin);
    return false;
  }
  if (code != SB_LINEUP && code != SB_LINEDOWN) return false;
  int param = ParamOfControl(group, spinId, true);
  if (param < 0 || !IsWindowEnabled(spin) || !Offered(param)) return false;
  const ParamDescriptor& p = VxlParam(param);
  VxlSettings& s = VxlSettingsModel();
  // A value typed but not yet entered counts first.
  if (TakeDirty(p.Control)) {
    char text[100] = "";
    GetDlgItemTextA(dialog, p.Control, text, 99);
    // With 20 typed over a stored 10, an upward step starts from 20. The mark is gone by now, so a
    // later EN_KILLFOCUS doesn't enter the field a second time.
    VxlEnterNumber(p, text, &s.Values[param]);
  }
  return VxlSpinStep(g_controls.spin, spinId, p, &s.Values[param], code == SB_LINEUP ? 1 : -1,
                     PlatformTickCount());
}

// ---------------------------------------------------------------------------
// Sub-dialogs

namespace {

struct SubDialog {
  int group;
  const DlgTextPair* texts;
  int textCount;
};

// The table must be a true array where the macro is used; for a pointer the sizeof division would
// give a wrong count.
#define VXL_SUB(group, table) SubDialog{group, table, static_cast<int>(sizeof table / sizeof table[0])}

// Fits VxlText to the callback form LoadDlgTexts expects, which wants the length back. An unknown
// id gives an empty text and 0.
int __stdcall TextOfId(int id, char* out, int size) {
  VxlText(id, out, size);
  return static_cast<int>(strlen(out));
}

// Common procedure of the five sub-dialogs. Each handler that reports a change is followed by a
// refill of the whole group from the model, so the controls show the stored values and not the raw
// input.
INT_PTR SubDialogProc(const SubDialog& sub, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      CenterDlgHorz(dialog);
      LoadDlgTexts(dialog, sub.texts, sub.textCount, TextOfId);
      FillGroupControls(dialog, sub.group);
      return TRUE;
    case WM_COMMAND: {
      const int control = LOWORD(wParam), code = HIWORD(wParam);
      // IDOK doesn't close the dialog. The made-up EN_KILLFOCUS passes the same tests as a real
      // one, so it does nothing if a list, a button or an unchanged field has the focus.
      if (control == IDOK) {
        // Enter in a number field enters the number.
        if (GroupCommand(dialog, sub.group, GetDlgCtrlID(GetFocus()), EN_KILLFOCUS))
          FillGroupControls(dialog, sub.group);
        return TRUE;
      }
      if (control == IDCANCEL) {
        // Closing discards nothing: a number still being typed is entered first, while its field
        // exists. No refill follows, as the dialog is about to go.
        GroupCommand(dialog, sub.group, GetDlgCtrlID(GetFocus()), EN_KILLFOCUS);
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      if (GroupCommand(dialog, sub.group, control, code)) FillGroupControls(dialog, sub.group);
      return TRUE;
    }
    case WM_VSCROLL:
      // lParam is the spin's window; it is null when the message comes from the dialog's own
      // scroll bar.
      if (lParam && GroupSpin(dialog, sub.group, reinterpret_cast<HWND>(lParam), LOWORD(wParam)))
        FillGroupControls(dialog, sub.group);
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

extern "C" {

// The five procedures differ in two things: the group number, which is compared with the Group
// field of the descriptors, and the table of texts for their template.
INT_PTR __stdcall SetSensorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SubDialogProc(VXL_SUB(1, family_r::kSensorTexts), dialog, message, wParam, lParam);
}
INT_PTR __stdcall SetEnergyProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SubDialogProc(VXL_SUB(2, family_r::kEnergyTexts), dialog, message, wParam, lParam);
}
INT_PTR __stdcall SetMainsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SubDialogProc(VXL_SUB(3, family_r::kMainsTexts), dialog, message, wParam, lParam);
}
INT_PTR __stdcall SetHarmProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SubDialogProc(VXL_SUB(4, family_r::kHarmTexts), dialog, message, wParam, lParam);
}
INT_PTR __stdcall SetTrigProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return SubDialogProc(VXL_SUB(5, family_r::kTrigTexts), dialog, message, wParam, lParam);
}

}  // extern "C"
