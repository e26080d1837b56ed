// The family O set-up dialog ("SETUPDLG", k76SetupProc) and ECONENTRY, which
// opens it: port and baud rate of the line, the search for devices, a
// device's settings read, changed and sent, and the recording started,
// stopped or cleared for one device or for all. Every command runs while the
// dialog waits; the rules live in k76_setup.cpp.
#include <windows.h>

#include <cstdio>

#include "common/win/driver_dialogs.h"
#include "drivers/family_o/k76_link.h"
#include "drivers/family_o/k76_setup.h"
#include "drivers/family_o/win/dialog_texts.h"
#include "drivers/family_o/win/k76_trace_win.h"

namespace {

// k76SetupProc gets no state of its own (DialogBoxParamA passes 0), so what it works on lives
// here. RunK76SetupDialog sets the run's fields before the dialog opens; settings is reset by
// FillK76SettingCombos.
struct SetupDialogState {
  HINSTANCE instance = nullptr;
  LoadStringFn texts = nullptr;
  void* tipCallback = nullptr;  // kept, not called
  int noPort = 0;
  int portIndex = 1;
  int baudIndex = 1;
  int dialogState = 0;  // 0 nothing known, 1 devices found, 2 settings read
  int allDevices = 0;
  // The mode whose list combo 1004 holds. FillK76RangeCombo takes it as the previous mode, and a
  // chosen range is stored under it.
  int currentMode = 0;
  K76Settings settings = {};
};
SetupDialogState g_setup;

// Finds the module by the address of this function, so the dialog template is looked up in the
// library itself and not in the program that loaded it. The reference count stays as it is, so the
// handle must not be freed.
HINSTANCE OwnModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&OwnModule), &module);
  return module;
}

// Gives CB_ERR (-1) when the combo has no selection.
int Selected(HWND dialog, int combo) {
  return static_cast<int>(SendDlgItemMessageA(dialog, combo, CB_GETCURSEL, 0, 0));
}

void Select(HWND dialog, int combo, int entry) { SendDlgItemMessageA(dialog, combo, CB_SETCURSEL, entry, 0); }

void WaitCursor(bool on) { SetCursor(LoadCursor(nullptr, on ? IDC_WAIT : IDC_ARROW)); }

void K76MessageBox(int textId, int captionId, UINT type) {
  char text[100] = "", caption[50] = "";
  if (g_setup.texts) {
    g_setup.texts(textId, text, sizeof text);
    g_setup.texts(captionId, caption, sizeof caption);
  }
  MessageBoxA(GetFocus(), text, caption, type);
}

void UpdateK76SetupControls(HWND dialog) {
  for (int i = 0; i < K76StateControlCount; ++i) {
    const int control = K76StateControls[i];
    EnableDlgItem(dialog, control, K76ControlEnabled(control, g_setup.dialogState, g_setup.allDevices));
  }
}

// The range combo for mode m; the previous mode p shares its list when only
// the selection needs to change.
void FillK76RangeCombo(HWND dialog, int m, int p) {
  const int list = K76RangeListOfMode(m);
  if (list < 0) return;
  const int range = g_setup.settings.RangePerMode[m];
  // A p of -1 forces the full fill, which InitDialog needs because the combo is still empty.
  if (p >= 0 && K76RangeListOfMode(p) == list) {
    Select(dialog, 1004, range);
    return;
  }
  const K76RangeList& ranges = K76RangeLists[list];
  FillComboTexts(dialog, 1004, ranges.FirstText, ranges.Entries, TRUE, range, g_setup.texts);
}

void FillK76SettingCombos(HWND dialog) {
  // This also puts every range back to 0, so it has to run before FillK76RangeCombo reads
  // RangePerMode.
  ResetK76Settings(&g_setup.settings);
  for (const K76SettingRecord& record : K76SettingTable)
    FillComboTexts(dialog, record.Combo, record.FirstText, record.Entries, TRUE, record.DefaultEntry,
                   g_setup.texts);
}

// The setting combos show the settings (after a read).
void ShowK76Settings(HWND dialog) {
  // Combo 1004 is not in the table, so ReadSettings fills it separately.
  for (int i = 0; i < kK76SettingCount; ++i) Select(dialog, K76SettingTable[i].Combo, g_setup.settings.Selection[i]);
}

void FillK76DeviceCombo(HWND dialog) {
  const K76State& state = K76();
  SendDlgItemMessageA(dialog, 1011, CB_RESETCONTENT, 0, 0);
  char text[16];
  // Entries are added in slot order, because Command hands the chosen entry to SelectK76Slot as
  // the slot number.
  for (int i = 0; i < state.DeviceCount; ++i) {
    snprintf(text, sizeof text, "%d", state.Devices[i]);
    SendDlgItemMessageA(dialog, 1011, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  Select(dialog, 1011, 0);
  snprintf(text, sizeof text, "%d", state.DeviceCount);
  SetDlgItemTextA(dialog, 1133, text);
}

// A port or baud rate chosen: the line opened again when it changed, the
// device list emptied.
void ReopenLine(HWND dialog, bool changed) {
  if (changed && !g_setup.noPort) {
    // The old port is closed first: when just the baud rate changed the same COM port is opened
    // again, and Windows does not let a COM port be opened twice at once.
    CloseK76Port();
    K76().Port = OpenK76Port(g_setup.portIndex, g_setup.baudIndex);
  }
  g_setup.dialogState = 0;
  K76().DeviceCount = 0;
  FillK76DeviceCombo(dialog);
}

void SearchDevices(HWND dialog) {
  g_setup.dialogState = 0;
  SelectK76Slot(0);
  WaitCursor(true);
  const int found = DetectK76Devices();
  if (found == -2) K76MessageBox(29101, 29102, MB_OK);
  WaitCursor(false);
  if (found > 0)
    g_setup.dialogState = 1;
  else
    K76MessageBox(7777, 29102, MB_OK);
  FillK76DeviceCombo(dialog);
}

void ReadSettings(HWND dialog) {
  WaitCursor(true);
  // ReadK76Settings resets the settings before reading, so after a failed read the setting combos
  // show the defaults and the dialog falls back to state 0.
  g_setup.dialogState = ReadK76Settings(&g_setup.settings, g_setup.noPort) ? 2 : 0;
  WaitCursor(false);
  ShowK76Settings(dialog);
  if (g_setup.dialogState == 2) {
    // ShowK76Settings has already moved combo 1003 to the mode that was read, so the selection
    // here is the device's mode.
    const int mode = Selected(dialog, 1003);
    FillK76RangeCombo(dialog, mode, g_setup.currentMode);
    g_setup.currentMode = mode;
  }
}

void SendSettings(HWND dialog) {
  // The combos are the source: their entries are copied at the moment of sending. The range comes
  // from combo 1004 and belongs to currentMode.
  for (int i = 0; i < kK76SettingCount; ++i) g_setup.settings.Selection[i] = Selected(dialog, K76SettingTable[i].Combo);
  if (!g_setup.noPort) SendK76Settings(g_setup.settings, g_setup.currentMode, Selected(dialog, 1004));
}

// A combo's choice: the list closed on an entry, or an entry chosen with the
// keys while the list is closed.
bool Chosen(HWND dialog, int control, int code) {
  if (code == CBN_CLOSEUP) return true;
  // While the list is open, CBN_SELCHANGE is ignored, so walking through the entries does not
  // reopen the port at each one. Closing the list without a new choice counts as well, so callers
  // compare with the old value where that matters.
  return code == CBN_SELCHANGE && !SendDlgItemMessageA(dialog, control, CB_GETDROPPEDSTATE, 0, 0);
}

// Cases that may change dialogState or allDevices, or that run a command, leave by break and
// refresh the controls. Those that return early have changed neither of the two.
BOOL Command(HWND dialog, int control, int code) {
  switch (control) {
    case IDCANCEL: EndDialog(dialog, 1); return TRUE;
    case 1001:
    case 1002: {
      if (!Chosen(dialog, control, code)) return FALSE;
      const int selection = Selected(dialog, control);
      // A reference, so that the new index is already in g_setup when ReopenLine opens the port
      // with it.
      int& value = control == 1001 ? g_setup.portIndex : g_setup.baudIndex;
      // The same baud rate again changes nothing; the same port again
      // empties the device list.
      if (control == 1002 && selection == value) return TRUE;
      const bool changed = selection >= 0 && selection != value;
      if (changed) value = selection;
      ReopenLine(dialog, changed);
      break;
    }
    case 1003: {
      if (!Chosen(dialog, control, code)) return FALSE;
      const int mode = Selected(dialog, 1003);
      if (mode >= 0 && mode != g_setup.currentMode) {
        // The fill comes before currentMode is changed, since it compares the lists of the old and
        // the new mode.
        FillK76RangeCombo(dialog, mode, g_setup.currentMode);
        g_setup.currentMode = mode;
      }
      return TRUE;
    }
    case 1004: {
      if (!Chosen(dialog, control, code)) return FALSE;
      const int range = Selected(dialog, 1004);
      // Kept per mode, so coming back to a mode selects the range last chosen for it.
      if (range >= 0) g_setup.settings.RangePerMode[g_setup.currentMode] = range;
      return TRUE;
    }
    case 1011: {
      if (!Chosen(dialog, control, code)) return FALSE;
      const int slot = Selected(dialog, 1011);
      if (slot < 0 || slot == K76().CurrentSlot) return TRUE;
      // Settings read so far belong to the previous device, so state 2 may not survive a change of
      // slot.
      g_setup.dialogState = 1;
      SelectK76Slot(slot);
      break;
    }
    case 1141:
      if (code != BN_CLICKED) return FALSE;
      SendSettings(dialog);
      break;
    case 1142:
    case 1143:
    case 1144:
      if (code != BN_CLICKED) return FALSE;
      if (!g_setup.noPort) {
        const int action = control == 1142 ? kK76RunStart : control == 1143 ? kK76RunStop : kK76RunClear;
        // The measure-time combo decides the rate only in state 2; entry 3 of "13567" then gives
        // 6. In other states the default 5 is sent.
        const int rate = g_setup.dialogState == 2 ? K76StartRate(Selected(dialog, 1006)) : 5;
        SendK76RunCommand(action, g_setup.allDevices, rate);
      }
      break;
    case 1145:
      if (code != BN_CLICKED) return FALSE;
      ReadSettings(dialog);
      break;
    case 1146:
      if (code != BN_CLICKED) return FALSE;
      SearchDevices(dialog);
      break;
    case 1151:
      if (code != BN_CLICKED) return FALSE;
      g_setup.allDevices = IsDlgButtonChecked(dialog, 1151) == BST_CHECKED ? 1 : 0;
      break;
    default: return FALSE;
  }
  UpdateK76SetupControls(dialog);
  return TRUE;
}

void InitDialog(HWND dialog) {
  CenterDlgHorz(dialog);
  LoadDlgTexts(dialog, family_o::kSetupTexts, sizeof family_o::kSetupTexts / sizeof family_o::kSetupTexts[0],
               g_setup.texts);
  // The setting combos come first because their fill resets the ranges that the next line reads;
  // the controls are updated last, from the state set before the dialog opened.
  FillK76SettingCombos(dialog);
  FillK76RangeCombo(dialog, 0, -1);
  FillComboTexts(dialog, 1001, 29001, 8, TRUE, g_setup.portIndex, g_setup.texts);
  FillComboTexts(dialog, 1002, 29009, 3, TRUE, g_setup.baudIndex, g_setup.texts);
  FillK76DeviceCombo(dialog);
  UpdateK76SetupControls(dialog);
}

}  // namespace

extern "C" INT_PTR __stdcall k76SetupProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: InitDialog(dialog); return TRUE;
    case WM_COMMAND: return Command(dialog, LOWORD(wParam), HIWORD(wParam));
    default: return FALSE;
  }
}

// Runs the dialog modally and returns when it is closed. A negative port index means no-port mode:
// no line is opened here, port entry 1 is merely shown, and the caller's two indexes stay
// untouched.
void RunK76SetupDialog(HWND mainWindow, HINSTANCE instance, LoadStringFn texts, int* portIndex, int* baudIndex) {
  g_setup.instance = instance;
  g_setup.texts = texts;
  g_setup.noPort = *portIndex < 0 ? 1 : 0;
  g_setup.portIndex = g_setup.noPort ? 1 : *portIndex;
  // Indexes beyond 2 run the line at 19200 baud, the third entry.
  g_setup.baudIndex = *baudIndex >= 0 && *baudIndex <= 2 ? *baudIndex : 2;
  g_setup.dialogState = 0;
  g_setup.allDevices = 0;
  g_setup.currentMode = 0;
  // Devices of an earlier run are forgotten, so the dialog opens with an empty device list to
  // match state 0.
  K76().DeviceCount = 0;
  SelectK76Slot(0);
  if (!g_setup.noPort) {
    CloseK76Port();
    K76().Port = OpenK76Port(g_setup.portIndex, g_setup.baudIndex);
  }
  DialogBoxParamA(instance, "SETUPDLG", mainWindow, k76SetupProc, 0);
  CloseK76Port();
  if (!g_setup.noPort) {
    *portIndex = g_setup.portIndex;
    *baudIndex = g_setup.baudIndex;
  }
}

// Returns the port index chosen in the dialog, or a negative portIndex unchanged. The baud index
// goes back through baudIndex, which may be null; the dialog then starts at entry 1 and the choice
// is not reported.
extern "C" int __stdcall ECONENTRY(HWND mainWindow, LoadStringFn texts, int portIndex, int32_t* baudIndex,
                                   void* dialogTip) {
  g_setup.tipCallback = dialogTip;
  OpenK76Trace("SETUP");
  int port = portIndex;
  int baud = baudIndex ? *baudIndex : 1;
  RunK76SetupDialog(mainWindow, OwnModule(), texts, &port, &baud);
  CloseK76Trace();
  if (portIndex < 0) return portIndex;
  if (baudIndex) *baudIndex = baud;
  return port;
}
