// The trigger and recording set-up dialog (5300): a thin procedure over the
// rules of acquisition/trigger_setup.h. Nothing is stored until every entry
// has been read without fault, so a refused entry leaves the earlier
// settings as they were.
#include "acquisition/win/trigger_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "acquisition/links_host.h"
#include "acquisition/rec_trigger.h"
#include "acquisition/trigger_setup.h"
#include "core/shell/win/ui_win.h"
#include "core/datafile/mdf_host.h"
#include "core/model/channel_model.h"
#include "core/model/language_store.h"
#include "core/model/time_base.h"
#include "core/settings/settings_state.h"

// Runs the dialog that sets the recording trigger, the alarm limits and the numbered files.
// STriggerDlgProc routes the messages: InitDialog fills the controls from the settings, the mode
// radios go through SetTriggerModeControls, and OnOk reads the controls back. OnOk collects
// limits, mode, share and file choice in locals and stores them together at the end, so a refused
// entry leaves the dialog open for correction. The caller must set TriggerDialogOnline before
// opening, because it decides during initialisation whether the controls are usable.
int TriggerDialogOnline = 0;

namespace {

constexpr int kDialogId = 5300;
// The six radio ids are consecutive, and the mode is the id less this one: 5323 is mode 3.
constexpr int kFirstModeRadio = 5320;
constexpr int kLastModeRadio = 5325;
constexpr int kPreTriggerEdit = 5305;
constexpr int kDateEdit = 5306;
constexpr int kTimeEdit = 5307;
constexpr int kFilesBox = 5308;
constexpr int kFolderEdit = 5309;
constexpr int kNameEdit = 5310;
constexpr int kCountEdit = 5311;
constexpr int kTableBox = 5312;
// Base ids: channel i uses base + i. The three bases lie ten apart, so ten channels fit before the
// ranges would meet.
constexpr int kLowEdit = 5330;
constexpr int kHighEdit = 5340;
constexpr int kUnitList = 5350;
constexpr int kStepUp = 3041;
constexpr int kStepDown = 3042;
constexpr int kTextLower = 5301;
constexpr int kTextUpper = 5302;
constexpr int kTextPercent = 5303;
constexpr int kMsgBadLimit = 6061;
constexpr int kMsgBadShare = 6062;

// The unit texts behind the channels' lists. InitDialog fills them once; list entry 0 is percent
// and entry k + 1 is units[k], an order that OnOk relies on.
struct TriggerDialogState {
  char units[kMaxLimitUnits][kLimitUnitTextSize];
  int unitCount = 0;
};
TriggerDialogState g_trigger;

void Enable(HWND dialog, int control, bool on) {
  if (HWND item = GetDlgItem(dialog, control)) EnableWindow(item, on ? TRUE : FALSE);
}

// Reads at most size characters. The buffer starts as zeros, so a missing or empty control gives
// an empty string.
std::string Field(HWND dialog, int control, int size) {
  std::string text(static_cast<size_t>(size) + 1, '\0');
  GetDlgItemTextA(dialog, control, &text[0], size + 1);
  text.resize(std::strlen(text.c_str()));
  return text;
}

void ShowStart(HWND dialog, double start) {
  char timeText[kTimeTextSize] = "";
  const char* date = "";
  // A start of 0 or less means none is set, and both fields are then shown empty.
  if (start > 0) date = FormatTime(start, timeText, -4);
  SetDlgItemTextA(dialog, kDateEdit, date);
  SetDlgItemTextA(dialog, kTimeEdit, timeText);
}

// A limit's display text without its sign position's blank.
const char* LimitText(const SampleValue& v) {
  // An unset limit shows as an empty field, which ReadLimit turns back into an unset limit.
  if (v.State != kStateValid) return "";
  const char* t = v.Text;
  while (*t == ' ') ++t;
  return t;
}

// Fills channel i's unit list and selects the entry of its limits (or of its
// current reading). 0 when the list cannot be filled or selected.
int FillUnitList(HWND dialog, int i) {
  HWND list = GetDlgItem(dialog, kUnitList + i);
  if (!list) return 0;
  SendMessageA(list, CB_RESETCONTENT, 0, 0);
  char percent[64];
  LoadStringX(kTextPercent, percent, sizeof percent);
  // Percent goes in first so that it is entry 0 whatever units follow.
  if (SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(percent)) < 0) return 0;
  for (int k = 0; k < g_trigger.unitCount; ++k)
    if (SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(g_trigger.units[k])) < 0) return 0;
  const AlarmLimits& a = Settings().Alarms;
  const SampleValue* pick = nullptr;
  // Both limits of a channel share one list, and the low limit's unit wins when both are set.
  if (a.Low[i].State == kStateValid)
    pick = &a.Low[i];
  else if (a.High[i].State == kStateValid)
    pick = &a.High[i];
  int entry = 0;
  if (pick) {
    // Range 0 marks a limit held as a fraction of the measuring range, the form ReadLimit stores
    // for percent.
    entry = pick->Range == 0 ? 0 : LimitUnitEntryOf(*pick, g_trigger.units, g_trigger.unitCount);
  } else if (ChannelModel().Channels) {
    const SampleValue& now = ChannelModel().Channels->Published(i).Slots[kSlotNewest];
    // Without limits the newest reading proposes the unit; without a reading the list stays on
    // percent.
    if (now.State > kStateNoValue) entry = LimitUnitEntryOf(now, g_trigger.units, g_trigger.unitCount);
  }
  return SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(entry), 0) >= 0;
}

void StepShare(HWND dialog, int up) {
  // An empty or non-numeric field counts as 0, so stepping starts from there.
  int share = std::atoi(Field(dialog, kPreTriggerEdit, 8).c_str());
  share = up ? PreTriggerStepUp(share) : PreTriggerStepDown(share);
  SetDlgItemInt(dialog, kPreTriggerEdit, static_cast<UINT>(share), FALSE);
}

void InitDialog(HWND dialog) {
  Links().DialogOpened(dialog, kDialogId);
  const RecordingSettings& r = Settings().Recording;
  const AutoRecordSetup& series = FileHost().AutoSetup();
  ShowStart(dialog, TriggerSettings().StartTime);
  SetDlgItemInt(dialog, kPreTriggerEdit, static_cast<UINT>(r.TriggerOption), FALSE);
  CheckDlgButton(dialog, kFilesBox, series.AutoNaming ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kTableBox, r.TableTwin ? BST_CHECKED : BST_UNCHECKED);
  // The length limits match the sizes with which OnOk reads the fields, so nothing typed is cut
  // off later.
  SendDlgItemMessageA(dialog, kFolderEdit, EM_LIMITTEXT, kTriggerFolderSize, 0);
  SendDlgItemMessageA(dialog, kNameEdit, EM_LIMITTEXT, kTriggerBaseNameSize, 0);
  SendDlgItemMessageA(dialog, kCountEdit, EM_LIMITTEXT, 3, 0);
  SetDlgItemTextA(dialog, kFolderEdit, r.AutoDir);
  SetDlgItemTextA(dialog, kNameEdit, r.AutoName);
  // The stored count can be negative; the user sees its magnitude.
  SetDlgItemInt(dialog, kCountEdit, static_cast<UINT>(std::abs(r.AutoFileCount)), FALSE);
  int mode = r.TriggerMode >= 0 && r.TriggerMode <= 5 ? r.TriggerMode : 0;
  CheckRadioButton(dialog, kFirstModeRadio, kLastModeRadio, kFirstModeRadio + mode);
  // Called after the radio is checked, since it reads the mode from the buttons.
  SetTriggerModeControls(dialog, 1);

  // Must come before the loop, because FillUnitList copies these texts into each list.
  g_trigger.unitCount = LimitUnitEntries(g_trigger.units, kMaxLimitUnits);
  for (int i = 0; i < kInputChannels; ++i) {
    SendDlgItemMessageA(dialog, kLowEdit + i, EM_LIMITTEXT, kTriggerLimitTextSize, 0);
    SendDlgItemMessageA(dialog, kHighEdit + i, EM_LIMITTEXT, kTriggerLimitTextSize, 0);
    SetDlgItemTextA(dialog, kLowEdit + i, LimitText(Settings().Alarms.Low[i]));
    SetDlgItemTextA(dialog, kHighEdit + i, LimitText(Settings().Alarms.High[i]));
    if (!FillUnitList(dialog, i)) {
      EndDialog(dialog, IDCANCEL);
      return;
    }
  }
  if (TriggerDialogOnline) {
    // Read-only while a measurement runs: OK only closes.
    for (int i = 0; i < kInputChannels; ++i) {
      Enable(dialog, kLowEdit + i, false);
      Enable(dialog, kHighEdit + i, false);
      Enable(dialog, kUnitList + i, false);
    }
    for (int id = kFirstModeRadio; id <= kLastModeRadio; ++id) Enable(dialog, id, false);
    for (int id : {kFilesBox, kFolderEdit, kNameEdit, kCountEdit, kTableBox, kDateEdit, kTimeEdit,
                   kPreTriggerEdit, kStepUp, kStepDown})
      Enable(dialog, id, false);
  }
}

// Reads one limit; false after the message was shown.
bool ReadLimit(HWND dialog, int i, int high, int entry, const char* unit, SampleValue* out) {
  std::string text = Field(dialog, (high ? kHighEdit : kLowEdit) + i, kTriggerLimitTextSize);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  *out = SampleValue{};
  // An empty field is a valid answer and means no limit; out already holds the default value.
  if (text.empty()) return true;
  // The parser takes number and unit as one text: "12.5" with the list on "V" becomes "12.5 V".
  std::string full = text + " " + unit;
  bool ok = ParseLimitValue(out, full.c_str(), ChannelModel().Digits) == 0 && out->State == kStateValid;
  if (ok && entry == 0) {
    // Percent of the measuring range: function 0 and a fraction.
    ok = out->Value >= -200 && out->Value <= 200;
    out->Range = 0;
    out->Value /= 100;
  }
  if (ok) return true;
  char which[64];
  LoadStringX(high ? kTextUpper : kTextLower, which, sizeof which);
  MsgBoxId(dialog, MB_OK | MB_ICONWARNING, kMsgBadLimit, which, i + 1);
  SetFocus(GetDlgItem(dialog, (high ? kHighEdit : kLowEdit) + i));
  return false;
}

void OnOk(HWND dialog) {
  if (TriggerDialogOnline) {
    EndDialog(dialog, IDCANCEL);
    return;
  }
  SampleValue low[kInputChannels], high[kInputChannels];
  for (int i = 0; i < kInputChannels; ++i) {
    LRESULT entry = SendDlgItemMessageA(dialog, kUnitList + i, CB_GETCURSEL, 0, 0);
    // No selection means no unit to read the limits with, so the dialog closes without storing.
    if (entry < 0) {
      EndDialog(dialog, IDCANCEL);
      return;
    }
    // Entry 0 is percent, so list entry 3 is units[2].
    const char* unit = entry == 0 ? PercentLimitUnit() : g_trigger.units[entry - 1];
    if (!ReadLimit(dialog, i, 0, static_cast<int>(entry), unit, &low[i]) ||
        !ReadLimit(dialog, i, 1, static_cast<int>(entry), unit, &high[i]))
      return;
  }
  int mode = SetTriggerModeControls(dialog, 0);
  int share = Settings().Recording.TriggerOption;
  // The other modes skip the start fields and keep the stored share, whatever the controls show.
  if (mode == 1 || mode == 2 || mode == 5) {
    std::string date = Field(dialog, kDateEdit, 40), time = Field(dialog, kTimeEdit, 40);
    int r = ParseTriggerStart(dialog, date.c_str(), time.c_str());
    // Also taken when the start was adjusted (1): the dialog stays open so that the user sees the
    // new time and confirms it.
    if (r != 0) return;
    BOOL read = FALSE;
    share = static_cast<int>(GetDlgItemInt(dialog, kPreTriggerEdit, &read, TRUE));
    if (!read || share < 0 || share > 100) {
      MsgBoxId(dialog, MB_OK | MB_ICONWARNING, kMsgBadShare);
      SetFocus(GetDlgItem(dialog, kPreTriggerEdit));
      return;
    }
  }
  std::string folder = Field(dialog, kFolderEdit, kTriggerFolderSize);
  std::string name = Field(dialog, kNameEdit, kTriggerBaseNameSize);
  BOOL read = FALSE;
  int count = static_cast<int>(GetDlgItemInt(dialog, kCountEdit, &read, FALSE));
  if (!read) count = 0;
  const int on = IsDlgButtonChecked(dialog, kFilesBox) == BST_CHECKED;
  const int table = IsDlgButtonChecked(dialog, kTableBox) == BST_CHECKED;
  int first = FileHost().AutoSetup().FileNumber;
  if (on) {
    first = CheckAutoFileNames(dialog, folder.c_str(), name.c_str(), count);
    // A result below 1 is a refusal, and the dialog stays open.
    if (first < 1) return;
    // File numbers end at 999: from a first number of 990 at most 10 files remain.
    if (count > 1000 - first) count = 1000 - first;
  } else if (count < 1 || count > 999) {
    // With the numbered files off a bad count is no error; the stored one is kept.
    count = Settings().Recording.AutoFileCount;
  }
  // From here on nothing is refused, so limits, mode, share and file choice change together.
  for (int i = 0; i < kInputChannels; ++i) {
    Settings().Alarms.Low[i] = low[i];
    Settings().Alarms.High[i] = high[i];
  }
  Settings().Recording.TriggerMode = mode;
  Settings().Recording.TriggerOption = share;
  StoreAutoFileChoice({folder.c_str(), name.c_str(), count, first, on, table});
  EndDialog(dialog, IDOK);
}

}  // namespace

// Returns mode 0 when no radio is checked. With update 0 it is a plain query, as OnOk uses it.
int SetTriggerModeControls(HWND dialog, int update) {
  int mode = 0;
  for (int id = kFirstModeRadio; id <= kLastModeRadio; ++id)
    if (IsDlgButtonChecked(dialog, id) == BST_CHECKED) mode = id - kFirstModeRadio;
  if (update) {
    // Modes 3 and 4 take neither a start time nor a pre-trigger share, and an online dialog keeps
    // these controls disabled.
    const bool on = !TriggerDialogOnline && mode != 3 && mode != 4;
    for (int id : {kDateEdit, kTimeEdit, kPreTriggerEdit, kStepUp, kStepDown}) Enable(dialog, id, on);
  }
  return mode;
}

// Stores the start time itself, apart from OnOk's final block. Two of the messages also clear the
// stored start, before it is known whether the entry is refused.
int ParseTriggerStart(HWND dialog, const char* date, const char* time) {
  WallClock now;
  ReadWallClock(&now);
  TriggerStart r = ParseTriggerStartText(date, time, now);
  if (r.MessageId == 6066 || r.MessageId == 6067) TriggerSettings().StartTime = 0;
  if (r.Result < 0) {
    MsgBoxId(dialog, MB_OK | MB_ICONWARNING, r.MessageId);
    SetFocus(GetDlgItem(dialog, kDateEdit));
    return -1;
  }
  TriggerSettings().StartTime = r.Start;
  if (r.Result == 1) ShowStart(dialog, r.Start);
  return r.Result;
}

extern "C" INT_PTR CALLBACK STriggerDlgProc(HWND dialog, UINT message, WPARAM wp, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: InitDialog(dialog); return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK: OnOk(dialog); return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        case kStepUp: StepShare(dialog, 1); return TRUE;
        case kStepDown: StepShare(dialog, 0); return TRUE;
        default:
          if (LOWORD(wp) >= kFirstModeRadio && LOWORD(wp) <= kLastModeRadio)
            SetTriggerModeControls(dialog, 1);
          break;
      }
      break;
    // Pairs with DialogOpened in InitDialog. It hangs on destruction because OK, Cancel and a
    // failed initialisation all end there.
    case WM_DESTROY: Links().DialogClosed(dialog); break;
  }
  return FALSE;
}
