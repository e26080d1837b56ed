// The family R set-up dialog (VXL_SETUP_DLG): search the meters, read one
// meter's settings, edit them, keep them in set-up files, send them, and the
// meter's own commands. The rules it follows are in vxl_setup_rules.h and
// vxl_settings.h; this file moves them between the settings model and the
// controls.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/platform.h"
#include "common/text_helpers.h"
#include "common/win/driver_dialogs.h"
#include "drivers/family_r/vxl_device_commands.h"
#include "drivers/family_r/vxl_link.h"
#include "drivers/family_r/vxl_setup_rules.h"
#include "drivers/family_r/win/dialog_texts.h"
#include "drivers/family_r/win/vxl_setup_win.h"

namespace {

using FileNameFn = int(__stdcall*)(HWND owner, int save, char* path, const char* comment, const char* list);

constexpr int kWeekdayBase = 20001;
constexpr int kTextAutomatic = 20337;
constexpr int kTitleSetup = 20302;
constexpr int kTitleMeter = 20248;
constexpr int kTitleClock = 20244;
constexpr int kTitleSetupFile = 20323;
constexpr UINT_PTR kStatusTimer = 1;
constexpr int kSendToModel = 3;  // SENDNUM_DLG's result for "to all meters of this model"

// The Windows side of the set-up's surroundings.
class WinSetupHost : public VxlSetupHost {
 public:
  // Set by RunVxlSetupDialog for the time the dialog is open and null otherwise, in which case
  // Text gives empty strings.
  LoadStringFn texts = nullptr;
  // The buffer is made empty before the callback and ended after it, so the caller gets a
  // terminated string even if the callback writes nothing or fills the buffer to the last byte.
  void Text(int id, char* out, int size) override {
    if (size <= 0) return;
    out[0] = 0;
    if (texts) texts(id, out, size);
    out[size - 1] = 0;
  }
  int Box(const char* text, const char* title, unsigned type) override {
    return MessageBoxA(GetFocus(), text, title, type);
  }
  VxlWallClock LocalTime() override {
    SYSTEMTIME st;
    GetLocalTime(&st);
    VxlWallClock c;
    c.Year = st.wYear, c.Month = st.wMonth, c.Day = st.wDay, c.Hour = st.wHour, c.Minute = st.wMinute;
    c.Second = st.wSecond, c.Millisecond = st.wMilliseconds, c.Weekday = st.wDayOfWeek;
    return c;
  }
};

// State that the dialog procedures and their callers share, since the dialogs are opened with a
// parameter of 0. There is one instance, so only one set-up dialog can run at a time.
struct SetupWindow {
  WinSetupHost host;
  FileNameFn fileName = nullptr;
  HCURSOR storingOn = nullptr, storingOff = nullptr;
  char personalText[16] = "";
  // Written by SendParamsSelectProc just before it ends with IDOK and read by Send; it has no
  // meaning after another result.
  int sendAddress = 0;
};
SetupWindow g_setup;

// Adapts VxlText to the shared dialog helpers, which want the length back. The size must be above
// 0: otherwise VxlText leaves the buffer untouched and strlen would read whatever is there.
int __stdcall TextOfId(int id, char* out, int size) {
  VxlText(id, out, size);
  return static_cast<int>(strlen(out));
}

void Warn(int textId, int titleId) { ShowWarning(textId, titleId, TextOfId); }
bool Ask(int textId, int titleId) { return AskYesNo(textId, titleId, TextOfId) != 0; }

// A device operation: the wait cursor, and no status queries in between (a
// box shown inside would let the timer through).
class Operation {
 public:
  // The old Busy value is saved before it is set to 1, and the destructor puts that value back
  // instead of 0. So an Operation inside a sub-dialog or a timer round, where Busy is already 1,
  // does not let the timer in when it ends.
  Operation() : busy_(VxlDialog().Busy), cursor_(SetCursor(LoadCursor(nullptr, IDC_WAIT))) { VxlDialog().Busy = 1; }
  ~Operation() {
    VxlDialog().Busy = busy_;
    SetCursor(cursor_);
  }

 private:
  int busy_;
  HCURSOR cursor_;
};

// Must succeed before a query or command goes to the chosen meter. The device index is passed
// negated, so index 2 goes to OpenPortSel as -2, and a result below 0 means failure. Without a
// chosen device the result is false and no port is touched.
bool SelectDialogDevice() {
  const int device = VxlDialog().DialogDevice;
  if (device >= 0 && VxlLink().PortCode < 0) return true;  // a meter of the demonstration
  return device >= 0 && OpenPortSel(-device) >= 0;
}

void ClockText(int64_t seconds, char* out, int size) {
  FormatClockText(out, size, static_cast<double>(seconds), kWeekdayBase, TextOfId);
}

// Windows counts months from 1 and the conversion from 0, so January goes in as 0.
void PcClockText(char* out, int size) {
  VxlWallClock c = g_setup.host.LocalTime();
  ClockText(SecondsFromCalendar(c.Year, c.Month - 1, c.Day, c.Hour, c.Minute, c.Second), out, size);
}

// The static control only shows the cursor. Both handles stay with g_setup, which frees them in
// WM_DESTROY.
void SetStoringImage(HWND dialog, bool storing) {
  HCURSOR image = storing ? g_setup.storingOn : g_setup.storingOff;
  SendDlgItemMessageA(dialog, 1180, STM_SETIMAGE, IMAGE_CURSOR, reinterpret_cast<LPARAM>(image));
}

// Takes the rules once and applies them to the buttons and the device list, so it must run again
// after a change of device, settings state or store and relative flags.
void ApplyEnables(HWND dialog) {
  const VxlSetupEnables e = VxlSetupControlRules();
  const struct {
    int id;
    bool on;
  } items[] = {{1015, e.DeviceList}, {1152, e.Read},       {1153, e.SetClock},     {1154, e.SetAllClocks},
               {1155, e.Send},       {1158, e.Reset},      {1159, e.Defaults},     {1161, e.ClearMemory},
               {1162, e.Load},       {1163, e.Save},       {1157, e.Sensor},       {1181, e.Energy},
               {1182, e.Mains},      {1183, e.Harmonics},  {1184, e.Trigger},      {1176, e.RelativeOn},
               {1177, e.RelativeOff}, {1178, e.StoreOn},   {1179, e.StoreOff},     {1185, e.Personalize}};
  for (const auto& item : items) EnableDlgItem(dialog, item.id, item.on ? TRUE : FALSE);
  // The clamp factor field is touched only when settings are loaded and their model has this
  // parameter. Otherwise it keeps the state that RefreshControls gave it.
  if (VxlDialog().SettingsState != kVxlSettingsNone && VxlParamIndex("ClipF", VxlSettingsModel().Model) >= 0)
    EnableDlgItem(dialog, 1004, e.ClampFactor ? TRUE : FALSE);
  ShowWindow(GetDlgItem(dialog, 1164), SW_HIDE);
  SetStoringImage(dialog, e.StoringShown);
}

// Rebuilds both range lists from the current mode. The refreshing flag is up meanwhile, so
// MainCommand ignores notifications that the refill causes and does not store them as the user's
// choice.
void FillRangeLists(HWND dialog) {
  const VxlSettings& s = VxlSettingsModel();
  SetVxlRefreshing(true);
  // Done before the lists are fetched, so that the stored indexes fit the mode when CB_SETCURSEL
  // uses them below.
  ClampRangeIndexes(s.Mode);
  VxlModeRanges e = CurrentModeRanges(s.Mode);
  const VxlRangeList* lists[2] = {&e.First, &e.Second};
  const int controls[2] = {1010, 1008};
  for (int k = 0; k < 2; ++k) {
    // The test for a negative mode also guards the use of s.Mode as an array index further down; a
    // list without entries is shown as unavailable.
    if (s.Mode < 0 || lists[k]->Count <= 0) {
      ShowUnavailable(dialog, controls[k], 0);
      continue;
    }
    HWND box = GetDlgItem(dialog, controls[k]);
    SendMessageA(box, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < lists[k]->Count; ++i) {
      char text[64];
      // An empty name stands for the automatic range and gets its text from the language file.
      if (lists[k]->Names[i][0])
        CopyBounded(text, lists[k]->Names[i], sizeof text);
      else
        VxlText(kTextAutomatic, text, sizeof text);
      SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    SendMessageA(box, CB_SETCURSEL, s.Ranges[s.Mode][k], 0);
    EnableWindow(box, TRUE);
  }
  SetVxlRefreshing(false);
}

// Brings the whole dialog in line with the settings model and the chosen device. It sends the
// meter nothing, so it can follow any change, and it ends with ApplyEnables because filling the
// controls also changes their state.
void RefreshControls(HWND dialog) {
  VxlDialogState& d = VxlDialog();
  VxlSettings& s = VxlSettingsModel();
  const bool loaded = d.SettingsState != kVxlSettingsNone;
  SetVxlRefreshing(true);
  if (loaded) {
    // Both rules run before the controls are filled, so that the fill already shows their effect.
    ApplyClipChoiceCount();
    ApplyClampFactorRule();
    // Models 5 and 6 have a thermocouple input only.
    int sensor = VxlParamIndex("Sensor", s.Model);
    if ((s.Model == 5 || s.Model == 6) && sensor >= 0) s.Values[sensor] = 2;
    FillGroupControls(dialog, 0);
    FillRangeLists(dialog);
  } else {
    const int group0[][2] = {{1007, 0}, {1004, 0}, {1030, 1112}, {1009, 0}, {1021, 1111}, {1029, 1113}};
    for (const auto& c : group0) ShowUnavailable(dialog, c[0], c[1]);
    ShowUnavailable(dialog, 1010, 0);
    ShowUnavailable(dialog, 1008, 0);
    for (int id : {1074, 1101, 1103, 1081}) SetDlgItemTextA(dialog, id, "- - - -");
  }
  // The name of a found meter comes first, then the model name of the loaded settings, for example
  // from a file opened with no meter chosen. The dashes stay when there is neither.
  char name[128] = "- - - -";
  const int device = d.DialogDevice;
  if (device >= 0 && device < VxlLink().DeviceCount)
    CopyBounded(name, VxlLink().Devices[device].Name, sizeof name);
  else if (loaded)
    VxlText(VxlModelNameText(s.Model), name, sizeof name);
  SetDlgItemTextA(dialog, 1079, name);
  ApplyEnables(dialog);
  SetVxlRefreshing(false);
}

// The meter's clock, battery, software and memory, then its store and
// relative flags. A failed query asks whether to go on; No stops the queries
// until the next action of the user; Yes leaves the rest to the next round.
void StatusRefresh(HWND dialog, bool userAction) {
  VxlDialogState& d = VxlDialog();
  // Only an action of the user lifts the stop. The timer passes false, so after a No it goes on
  // updating the PC clock but does not ask the meter again.
  if (userAction) d.StopQueries = 0;
  char text[128];
  PcClockText(text, sizeof text);
  SetDlgItemTextA(dialog, 1072, text);
  const int model = DialogDeviceModel();
  // The meter is asked only once settings are loaded and the device's model is known; before that
  // a round just shows the PC time.
  if (d.SettingsState != kVxlSettingsNone && model >= 0 && !d.StopQueries) {
    Operation operation;
    // In the demonstration there is no meter to ask, so the PC time still in text also serves as
    // the meter's time.
    if (VxlLink().PortCode < 0) {
      SetDlgItemTextA(dialog, 1074, text);
    } else {
      bool ok = SelectDialogDevice();
      int64_t seconds = 0;
      // Each step runs only if those before it succeeded, and stores its own result in ok. If the
      // battery query fails, software, memory and flags are not asked, their fields keep the old
      // text, and the user gets one question instead of four.
      if (ok && (ok = ReadDeviceClock(&seconds) != 0)) ClockText(seconds, text, sizeof text);
      SetDlgItemTextA(dialog, 1074, ok ? text : "- - - -");
      if (ok && (ok = ReadBatteryText(text, sizeof text) != 0)) SetDlgItemTextA(dialog, 1101, text);
      if (ok && (ok = ReadSoftwareText(text, sizeof text) != 0)) SetDlgItemTextA(dialog, 1103, text);
      // A model without a store skips the memory query with ok still true, so its flags are read
      // all the same.
      if (ok && VxlModelHasStore(model) && (ok = ReadMemoryText(text, sizeof text) != 0))
        SetDlgItemTextA(dialog, 1081, text);
      // Read into locals first, so that a failed query leaves the last known flags in the dialog
      // state.
      int store = 0, relative = 0;
      if (ok && (ok = ReadStatusFlags(model, &store, &relative) != 0)) {
        d.StoreFlag = store;
        d.RelativeFlag = relative;
      }
      if (!ok && !Ask(20255, kTitleSetup)) d.StopQueries = 1;
    }
  }
  ApplyEnables(dialog);
}

// Searches again and rebuilds the device list, trying to keep the position that was chosen before.
void Search(HWND dialog) {
  VxlDialogState& d = VxlDialog();
  const int before = d.DialogDevice;
  {
    // The block ends the wait cursor and the busy state before the warning at the end can appear.
    Operation operation;
    CloseDevicePorts(-1);
    ScanDevicePorts();
  }
  const VxlLinkState& link = VxlLink();
  HWND list = GetDlgItem(dialog, 1015);
  SendMessageA(list, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < link.DeviceCount; ++i) {
    char number[16];
    snprintf(number, sizeof number, "%d", link.Devices[i].Address);
    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(number));
  }
  char count[16] = "";
  if (link.DeviceCount > 0) snprintf(count, sizeof count, "%d", link.DeviceCount);
  SetDlgItemTextA(dialog, 1078, count);
  int device = -1;
  // Keeps the old position if it still exists, else takes the last one. With 2 meters found, a
  // former 3 becomes 1, a former 1 stays 1, and a former -1 becomes 0. With none found the device
  // is -1, which also clears the list's selection.
  if (link.DeviceCount > 0) device = before < 0 ? 0 : (before < link.DeviceCount ? before : link.DeviceCount - 1);
  ChooseDialogDevice(device);
  SendMessageA(list, CB_SETCURSEL, device, 0);
  RefreshControls(dialog);
  if (link.DeviceCount == 0) Warn(7777, 20242);
}

// Replaces the settings model with the chosen meter's settings. Models 8 and 9 are turned away
// with a message before anything is sent.
void ReadSettings(HWND dialog) {
  VxlDialogState& d = VxlDialog();
  const int model = DialogDeviceModel();
  if (model == 8 || model == 9) {
    Warn(20357, kTitleSetup);
    return;
  }
  int ok;
  {
    Operation operation;
    ok = ReadDeviceSettings(d.DialogDevice);
  }
  // After a failed read the state falls back to none, and RefreshControls then shows dashes
  // instead of half-read values. The comment is cleared because it belongs to a set-up file, not
  // to the meter.
  d.SettingsState = ok ? kVxlSettingsFromMeter : kVxlSettingsNone;
  d.Comment[0] = 0;
  SetDlgItemTextA(dialog, 1026, "");
  if (!ok) VxlShowLastError();
  // Has to come after SettingsState is set, since StatusRefresh asks the meter only when settings
  // are loaded.
  StatusRefresh(dialog, true);
  RefreshControls(dialog);
}

// Sets the clock of the chosen meter or of every found meter, after a question. A No leaves
// without a status round.
void SetClocks(HWND dialog, bool all) {
  if (!Ask(all ? 20245 : 20243, kTitleClock)) return;
  bool ok = true;
  {
    Operation operation;
    const VxlLinkState& link = VxlLink();
    if (!all) {
      const int device = VxlDialog().DialogDevice;
      ok = device >= 0 && SetDeviceClock(link.Devices[device].Address);
    } else {
      // A failure does not end the loop: the other meters still get their time, and one warning
      // follows for them all. Models 8 and 9 are skipped without counting as failures.
      for (int i = 0; i < link.DeviceCount; ++i)
        if (link.Devices[i].Model != 8 && link.Devices[i].Model != 9 && !SetDeviceClock(link.Devices[i].Address))
          ok = false;
    }
  }
  if (!ok) Warn(20246, kTitleClock);
  StatusRefresh(dialog, true);
}

// A meter command with an optional question before it and a warning after a
// failure; pauseMs lets the meter settle before its state is asked.
void MeterCommand(HWND dialog, const char* command, int askId, int failId, int pauseMs) {
  // An askId of 0 means no question, as for the relative and store commands. After a No nothing is
  // sent or refreshed.
  if (askId && !Ask(askId, kTitleMeter)) return;
  bool ok;
  {
    Operation operation;
    // The command goes out only if the port could be selected. The pause lies inside the
    // Operation, so no timer query reaches the meter while it settles.
    ok = SelectDialogDevice() && VxlDeviceCommand(command);
    if (pauseMs) VxlWait(pauseMs);
  }
  if (!ok) Warn(failId, kTitleMeter);
  StatusRefresh(dialog, true);
  RefreshControls(dialog);
}

void LoadFile(HWND dialog) {
  VxlDialogState& d = VxlDialog();
  char list[200] = "";
  const int model = DialogDeviceModel();
  // With a meter chosen only its model's files are offered. If that model has no extension the
  // list stays empty, and the function leaves before the file dialog.
  if (model >= 0) {
    CopyBounded(list, VxlSetupExtension(model) ? VxlSetupExtension(model) : "", sizeof list);
  } else {
    // Without a meter the extensions of all models that have one are joined with "|", with no bar
    // at either end.
    for (int m = 0; m < kVxlModelCount; ++m) {
      const char* extension = VxlSetupExtension(m);
      if (!extension) continue;
      if (list[0]) AppendBounded(list, "|", sizeof list);
      AppendBounded(list, extension, sizeof list);
    }
  }
  char path[MAX_PATH + 1];
  CopyBounded(path, d.FileName, sizeof path);
  if (!g_setup.fileName || !list[0] || !g_setup.fileName(dialog, 0, path, nullptr, list) || !path[0]) return;
  // A refused or failed load leaves the remembered file name and the settings state as they were.
  if (!LoadSetupFile(path, d.SettingsState == kVxlSettingsNone, d.Comment, model)) return;
  CopyBounded(d.FileName, path, sizeof d.FileName);
  d.SettingsState = kVxlSettingsFromFile;
  SetDlgItemTextA(dialog, 1026, d.Comment);
  StatusRefresh(dialog, true);
  RefreshControls(dialog);
}

// Writes the settings model and the comment to a file. The extension follows the model of the
// settings, which need not be that of the chosen meter when they came from a file.
void SaveFile(HWND dialog) {
  VxlDialogState& d = VxlDialog();
  // The comment is not tracked while it is typed, so the field must be read before the file is
  // named and written.
  GetDlgItemTextA(dialog, 1026, d.Comment, kVxlCommentSize);
  const char* extension = VxlSetupExtension(VxlSettingsModel().Model);
  char path[MAX_PATH + 1];
  CopyBounded(path, d.FileName, sizeof path);
  if (!g_setup.fileName || !extension || !g_setup.fileName(dialog, 1, path, d.Comment, extension) || !path[0])
    return;
  if (!SaveSetupFile(path, d.Comment)) {
    char text[600], title[128];
    VxlTextWith(6003, path, text, sizeof text);
    VxlText(kTitleSetupFile, title, sizeof title);
    MessageBoxA(dialog, text, title, MB_OK | MB_ICONWARNING);
    return;
  }
  // Reached only after a successful save, so the next file dialog starts from a name that worked.
  CopyBounded(d.FileName, path, sizeof d.FileName);
}

// A modal dialog still dispatches the main dialog's timer messages. Busy is held at 1 for the
// sub-dialog's whole life, so no status round talks to the meter behind it.
INT_PTR RunSubDialog(HWND dialog, const char* name, DLGPROC procedure) {
  VxlDialogState& d = VxlDialog();
  const int busy = d.Busy;
  d.Busy = 1;
  INT_PTR result = DialogBoxParamA(VxlModule(), name, dialog, procedure, 0);
  d.Busy = busy;
  return result;
}

}  // namespace

extern "C" INT_PTR __stdcall SetSensorProc(HWND, UINT, WPARAM, LPARAM);
extern "C" INT_PTR __stdcall SetEnergyProc(HWND, UINT, WPARAM, LPARAM);
extern "C" INT_PTR __stdcall SetMainsProc(HWND, UINT, WPARAM, LPARAM);
extern "C" INT_PTR __stdcall SetHarmProc(HWND, UINT, WPARAM, LPARAM);
extern "C" INT_PTR __stdcall SetTrigProc(HWND, UINT, WPARAM, LPARAM);

// Asks where the settings go. It ends with IDOK and the address in g_setup.sendAddress, with
// kSendToModel for all meters of the chosen model, or with IDCANCEL.
extern "C" INT_PTR __stdcall SendParamsSelectProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      CenterDlgHorz(dialog);
      LoadDlgTexts(dialog, family_r::kSendTexts, sizeof family_r::kSendTexts / sizeof family_r::kSendTexts[0],
                   TextOfId);
      SendDlgItemMessageA(dialog, 1011, EM_LIMITTEXT, 8, 0);
      const int device = VxlDialog().DialogDevice;
      if (device >= 0 && device < VxlLink().DeviceCount) {
        char number[16];
        snprintf(number, sizeof number, "%d", VxlLink().Devices[device].Address);
        SetDlgItemTextA(dialog, 1011, number);
      }
      // Sending to a model starts from the chosen device, so without one the button is off and
      // only an address can be given.
      EnableDlgItem(dialog, 1151, device >= 0 ? TRUE : FALSE);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: {
          char text[16] = "";
          // The size of 9 is the field's limit of 8 characters and the closing zero.
          GetDlgItemTextA(dialog, 1011, text, 9);
          TrimBlanks(text);
          char* end = nullptr;
          // The end pointer shows whether the whole text was a number: "12a" stops at the "a" and
          // is refused, "16" is a number but out of range, and " 7 " passes as 7 once its blanks
          // are trimmed.
          long address = strtol(text, &end, 10);
          // Only a bus address: anything else keeps the dialog open.
          if (!text[0] || *end || address < 1 || address > 15) {
            MessageBeep(MB_ICONWARNING);
            SetFocus(GetDlgItem(dialog, 1011));
            return TRUE;
          }
          g_setup.sendAddress = static_cast<int>(address);
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case 1151: EndDialog(dialog, kSendToModel); return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
      }
      break;
  }
  return FALSE;
}

extern "C" INT_PTR __stdcall PersonalizeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      CenterDlgHorz(dialog);
      LoadDlgTexts(dialog, family_r::kPersonalTexts,
                   sizeof family_r::kPersonalTexts / sizeof family_r::kPersonalTexts[0], TextOfId);
      SendDlgItemMessageA(dialog, 1021, EM_LIMITTEXT, 6, 0);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == 1021 && HIWORD(wParam) == EN_CHANGE) {
        // Only what the meter's seven-segment display can show.
        char text[16] = "", shown[16];
        GetDlgItemTextA(dialog, 1021, text, sizeof text);
        DWORD start = 0;
        // The caret position goes into the filter and comes back adjusted, so typing in the middle
        // of the text can go on after characters were changed.
        SendDlgItemMessageA(dialog, 1021, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
        int caret = 0;
        PersonalizeFilter(text, static_cast<int>(start), shown, sizeof shown, &caret);
        // Writing the field raises EN_CHANGE again. The comparison ends that cycle, as the second
        // pass finds nothing to change.
        if (strcmp(text, shown) != 0) {
          SetDlgItemTextA(dialog, 1021, shown);  // comes back here with the text unchanged
          SendDlgItemMessageA(dialog, 1021, EM_SETSEL, caret, caret);
        }
        return TRUE;
      }
      if (LOWORD(wParam) == IDOK) {
        // The size of 7 is six characters and the closing zero.
        GetDlgItemTextA(dialog, 1021, g_setup.personalText, 7);
        // Repeats until the text is sent or the user declines a retry. The dialog ends with IDOK
        // in both cases, so MainCommand drops the loaded settings either way.
        for (;;) {
          bool ok;
          {
            Operation operation;
            ok = SelectDialogDevice() && SendPersonalText(g_setup.personalText);
          }
          if (ok) break;
          char text[256], title[128];
          VxlText(20300, text, sizeof text);
          VxlText(20389, title, sizeof title);
          if (MessageBoxA(GetFocus(), text, title, MB_RETRYCANCEL | MB_ICONERROR) != IDRETRY) break;
        }
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

namespace {

// Runs the choice dialog first and sends only after it has closed. A cancelled choice sends
// nothing but still gets a status round.
void Send(HWND dialog) {
  const INT_PTR choice = RunSubDialog(dialog, "SENDNUM_DLG", SendParamsSelectProc);
  if (choice == IDOK || choice == kSendToModel) {
    bool ok;
    {
      Operation operation;
      ok = choice == IDOK ? SendDeviceSettings(g_setup.sendAddress) != 0
                          : SendSettingsToModel(VxlDialog().DialogDevice) != 0;
    }
    if (!ok) Warn(choice == IDOK ? 20300 : 20301, kTitleMeter);
  }
  StatusRefresh(dialog, true);
}

// Handles one notification of the main dialog; false hands it back to Windows as not processed.
// The lists and the number fields come first because their codes are not button clicks.
bool MainCommand(HWND dialog, int control, int code) {
  VxlDialogState& d = VxlDialog();
  if (control == 1015) {
    // Only the closing of the list counts as a choice of meter, so scrolling through it does not
    // switch devices.
    if (code != CBN_CLOSEUP || VxlRefreshing()) return true;
    int device = static_cast<int>(SendDlgItemMessageA(dialog, 1015, CB_GETCURSEL, 0, 0));
    if (device >= 0 && device != d.DialogDevice) {
      ChooseDialogDevice(device);
      RefreshControls(dialog);
      StatusRefresh(dialog, true);
    }
    return true;
  }
  if (control == 1010 || control == 1008) {
    if (VxlRefreshing()) return true;
    // A choice counts as it is made (with the keyboard the list may stay
    // closed); closing the list shows the coupled range too.
    if (code == CBN_SELCHANGE || code == CBN_CLOSEUP) {
      int index = static_cast<int>(SendDlgItemMessageA(dialog, control, CB_GETCURSEL, 0, 0));
      SetRangeIndex(VxlSettingsModel().Mode, control == 1010 ? 0 : 1, index);
    }
    if (code == CBN_CLOSEUP) FillRangeLists(dialog);
    return true;
  }
  if (GroupCommand(dialog, 0, control, code)) {
    RefreshControls(dialog);
    return true;
  }
  // From here on only button clicks matter; each one also lifts a stop of the status queries.
  if (code != BN_CLICKED) return false;
  d.StopQueries = 0;
  switch (control) {
    case 1151: Search(dialog); break;
    case 1152: ReadSettings(dialog); break;
    case 1153: SetClocks(dialog, false); break;
    case 1154: SetClocks(dialog, true); break;
    case 1155: Send(dialog); break;
    case 1157: RunSubDialog(dialog, "SENSOR_DLG", SetSensorProc); break;
    case 1181: RunSubDialog(dialog, "ENERGY_DLG", SetEnergyProc); break;
    case 1182: RunSubDialog(dialog, "MAINS_DLG", SetMainsProc); break;
    case 1183: RunSubDialog(dialog, "HARM_DLG", SetHarmProc); break;
    case 1184: RunSubDialog(dialog, "TRIG_DLG", SetTrigProc); break;
    case 1185:
      // The loaded settings no longer count after this, and the refresh at the end of the function
      // then shows the fields as unavailable until they are read or loaded again.
      if (RunSubDialog(dialog, "PERSONALIZE_DLG", PersonalizeProc) == IDOK) d.SettingsState = kVxlSettingsNone;
      break;
    case 1158: MeterCommand(dialog, "RST", 20250, 20251, 500); return true;
    case 1159: MeterCommand(dialog, "SET:DEF", 20252, 20253, 500); return true;
    case 1161: MeterCommand(dialog, "DEL:MEM", 20247, 20249, 0); return true;
    case 1176: MeterCommand(dialog, "REL:ON", 0, 20249, 500); return true;
    case 1177: MeterCommand(dialog, "REL:OFF", 0, 20249, 500); return true;
    case 1178: MeterCommand(dialog, "STORE:ON", 0, 20249, 500); return true;
    case 1179: MeterCommand(dialog, "STORE:OFF", 0, 20249, 500); return true;
    case 1162: LoadFile(dialog); return true;
    case 1163: SaveFile(dialog); return true;
    default: return false;
  }
  // Reached after a break only. Buttons 1151 to 1155 have done their own refresh; the sub-dialogs,
  // 1157 and 1181 to 1185, get theirs here, as they may have changed the settings.
  if (control >= 1157) {
    StatusRefresh(dialog, true);
    RefreshControls(dialog);
  }
  return true;
}

}  // namespace

extern "C" INT_PTR __stdcall VXL_SetupProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      g_setup.storingOn = static_cast<HCURSOR>(LoadImageA(VxlModule(), "ICONRECON", IMAGE_CURSOR, 16, 16, 0));
      g_setup.storingOff = static_cast<HCURSOR>(LoadImageA(VxlModule(), "ICONRECOFF", IMAGE_CURSOR, 16, 16, 0));
      // The dialog opens with no port, no device and no settings, so the RefreshControls below
      // fills it with dashes until the user searches or loads a file.
      CloseDevicePorts(-1);
      ChooseDialogDevice(-1);
      CenterDlgHorz(dialog);
      LoadDlgTexts(dialog, family_r::kMainTexts, sizeof family_r::kMainTexts / sizeof family_r::kMainTexts[0],
                   TextOfId);
      SendDlgItemMessageA(dialog, 1026, EM_LIMITTEXT, kVxlCommentSize - 1, 0);
      RefreshControls(dialog);
      char text[128];
      // Shown at once, because the first timer round comes only after five seconds.
      PcClockText(text, sizeof text);
      SetDlgItemTextA(dialog, 1072, text);
      SetTimer(dialog, kStatusTimer, 5000, nullptr);
      return TRUE;
    }
    case WM_TIMER:
      // Timer messages also arrive while a sub-dialog or message box is open. A round is skipped
      // while Busy is set, so it can't cut into an exchange with the meter.
      if (wParam == kStatusTimer && !VxlDialog().Busy) {
        // StatusRefresh raises Busy itself only around its queries; setting it here covers the
        // whole round. It can go back to plain 0 because the test has just found it 0.
        VxlDialog().Busy = 1;
        StatusRefresh(dialog, false);
        VxlDialog().Busy = 0;
      }
      return TRUE;
    case WM_COMMAND: {
      const int control = LOWORD(wParam), code = HIWORD(wParam);
      if (control == IDCANCEL) {
        KillTimer(dialog, kStatusTimer);
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      // Enter arrives as IDOK and must not close the dialog; only IDCANCEL ends it.
      if (control == IDOK) {
        // Enter in a number field enters the number.
        if (GroupCommand(dialog, 0, GetDlgCtrlID(GetFocus()), EN_KILLFOCUS)) RefreshControls(dialog);
        return TRUE;
      }
      return MainCommand(dialog, control, code) ? TRUE : FALSE;
    }
    case WM_VSCROLL:
      // lParam holds the spin control's window; it is null for a scroll bar of the dialog itself,
      // which is ignored.
      if (lParam && GroupSpin(dialog, 0, reinterpret_cast<HWND>(lParam), LOWORD(wParam))) RefreshControls(dialog);
      return TRUE;
    case WM_DESTROY:
      // The image is taken off the control before the cursors are destroyed, so the control is not
      // left with a dead handle.
      SendDlgItemMessageA(dialog, 1180, STM_SETIMAGE, IMAGE_CURSOR, 0);
      if (g_setup.storingOn) DestroyCursor(g_setup.storingOn);
      if (g_setup.storingOff) DestroyCursor(g_setup.storingOff);
      g_setup.storingOn = g_setup.storingOff = nullptr;
      return FALSE;
    default: return FALSE;
  }
}

void VxlText(int id, char* out, int size) { g_setup.host.Text(id, out, size); }

// Finds the module that contains this function, so the templates and cursors are taken from the
// library and not from the main program. The reference count is left alone, so no release is
// needed.
HINSTANCE VxlModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&VxlModule), &module);
  return module;
}

// Sets up the link and the dialog state, runs the dialog and returns when it has closed. A port
// list must have ten entries.
void RunVxlSetupDialog(HWND owner, LoadStringFn texts, int portCode, void* fileNameCallback, const int32_t* portList) {
  VxlLinkState& link = VxlLink();
  link.PortCode = portCode;
  link.HavePortList = portList ? 1 : 0;
  for (int i = 0; i < 10; ++i) link.PortList[i] = portList ? portList[i] : 0;
  g_setup.host.texts = texts;
  g_setup.fileName = reinterpret_cast<FileNameFn>(fileNameCallback);
  // The former host is kept and put back after the ports are closed, so code running during the
  // close still has this one.
  VxlSetupHost* old = SetVxlSetupHost(&g_setup.host);
  VxlDialogState& d = VxlDialog();
  // The dialog state outlives the dialog, so it is reset here; otherwise a second opening would
  // start with the last one's settings state, device and flags.
  d.SettingsState = kVxlSettingsNone;
  d.DialogDevice = -1;
  d.Busy = 0;
  d.StopQueries = 0;
  d.StoreFlag = d.RelativeFlag = 0;
  DialogBoxParamA(VxlModule(), "VXL_SETUP_DLG", owner, VXL_SetupProc, 0);
  CloseDevicePorts(-1);
  SetVxlSetupHost(old);
  g_setup.host.texts = nullptr;
}
