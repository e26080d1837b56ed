// The connection advice dialog (3900): the user says what is connected to
// each channel and which interfaces are at hand; PlanAdvice decides, and this
// procedure shows the plan. OK takes the plan into the settings and, in live
// mode, into the acquisition session's channel map; Yes programs the planned
// devices over the bus first.
#include "acquisition/win/advice_dialog.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "acquisition/advice_program.h"
#include "acquisition/connection_advice.h"
#include "acquisition/link_state.h"
#include "acquisition/links_host.h"
#include "acquisition/remote_link.h"
#include "core/shell/win/ui_win.h"
#include "core/model/channel_model.h"
#include "core/model/interval_text.h"
#include "core/model/language_store.h"

// Turns the state of the controls into an AdviceInput, has PlanAdvice answer it and writes the
// answer back into the same controls. InitDialog fills the controls from the settings record and
// runs the first Plan; later AdviceDialogProc calls Plan when a choice, a count, the interval or a
// box changes. The latest plan stays in g_advice, where ShowHelp and OnOk read it. OnOk packs the
// plan into the settings and, without memory mode, into the link state, then sets the flag below
// for the opener to read.
int AdviceChannelSetupChanged = 0;

namespace {

// The help, choice, advice and kind ids are the first of a run with one control per row, the count
// id the first of a run per kind: row r is at base + r. AdviceDialogProc turns an id back into its
// row the same way, so the runs must not overlap.
enum : int {
  kDialogId = 3900,
  kHelpButton = 3901,
  kChoiceList = 3911,
  kAdviceLine = 3921,
  kKindLabel = 3931,
  kCountEdit = 3941,
  kIntervalList = 3951,
  kModemBox = 3952,
  kMemoryBox = 3953,
  kMessageList = 3954,
  kYesButton = 6,
  // A command the dialog posts to itself, handled in AdviceDialogProc like a control's id.
  kShowModeMessage = 3900,
};

// One static instance serves each opening of the dialog, so InitDialog must reset the range, the
// interval and the planning flag.
struct AdviceDialogState {
  int rangeLow = -1, rangeHigh = -1;  // the interval list's range
  int interval = 18;                  // t, kept as the planner adjusts it
  AdvicePlan plan{};
  bool planning = false;  // the planner writes the controls: no new planning
};
AdviceDialogState g_advice;

void LoadText(int id, char* out, int size) { LoadStringX(id, out, size); }

std::string IntervalText(int index) {
  char text[kElapsedTextSize];
  FormatElapsed(text, sizeof text, kIntervalSteps[index]);
  return text;
}

// A control that the dialog does not have is skipped.
void Enable(HWND dialog, int control, bool on) {
  if (HWND item = GetDlgItem(dialog, control)) EnableWindow(item, on ? TRUE : FALSE);
}

// An advice line: its text with the arguments (numbers or interval texts).
std::string AdviceLine(const AdviceRow& row, int resultIndex) {
  // A row without a text gives an empty line, which also wipes what an earlier plan showed there.
  if (!row.TextId) return "";
  char format[300];
  LoadStringX(row.TextId, format, sizeof format);
  std::string args[3];
  for (int i = 0; i < row.ArgCount; ++i)
    args[i] = row.Args[i].IsInterval ? IntervalText(row.Args[i].Value) : std::to_string(row.Args[i].Value);
  char text[600];
  // Numbers have become strings too, so the loaded format must use %s for them. All three strings
  // are passed each time; printf ignores those the format does not name.
  std::snprintf(text, sizeof text, format, args[0].c_str(), args[1].c_str(), args[2].c_str());
  char expanded[600];
  ExpandTextRefs(text, IntervalText(resultIndex).c_str(), LoadText, expanded, sizeof expanded);
  return expanded;
}

// List position 0 stands for interval index low, so index and position differ by low: with low 4,
// index 18 is position 14. The range is kept because Plan needs it to turn a selection back into
// an index.
void FillIntervalList(HWND dialog, int low, int high, int select) {
  SendDlgItemMessageA(dialog, kIntervalList, CB_RESETCONTENT, 0, 0);
  for (int i = low; i <= high; ++i)
    SendDlgItemMessageA(dialog, kIntervalList, CB_ADDSTRING, 0,
                        reinterpret_cast<LPARAM>(IntervalText(i).c_str()));
  g_advice.rangeLow = low;
  g_advice.rangeHigh = high;
  SendDlgItemMessageA(dialog, kIntervalList, CB_SETCURSEL, static_cast<WPARAM>(select - low), 0);
}

void Plan(HWND dialog) {
  // A notification raised while the plan is being written into the controls would lead back here;
  // the flag drops that nested call.
  if (g_advice.planning) return;
  g_advice.planning = true;
  AdviceInput in{};
  for (int r = 0; r < kAdviceRows; ++r) {
    LRESULT sel = SendDlgItemMessageA(dialog, kChoiceList + r, CB_GETCURSEL, 0, 0);
    // No selection (CB_ERR, -1) counts as entry 0, like nothing chosen.
    in.Choices[r] = sel > 0 ? static_cast<int>(sel) : 0;
  }
  for (int k = 0; k < kAdviceKinds; ++k) {
    BOOL read = FALSE;
    UINT v = GetDlgItemInt(dialog, kCountEdit + k, &read, FALSE);
    in.Counts[k] = read ? static_cast<int>(v > 100000 ? 100000 : v) : 0;
  }
  in.Modem = IsDlgButtonChecked(dialog, kModemBox) == BST_CHECKED;
  in.Memory = IsDlgButtonChecked(dialog, kMemoryBox) == BST_CHECKED;
  Enable(dialog, kCountEdit, !in.Modem);
  const int low = in.Memory ? kAdviceIndexHalfMs : kAdviceIndex50Ms;
  const int high = in.Memory ? kAdviceIndex600s : kAdviceIndexHour;
  LRESULT sel = SendDlgItemMessageA(dialog, kIntervalList, CB_GETCURSEL, 0, 0);
  // The selection must be converted with the range the list was filled with, so this comes before
  // any refill. On the first run rangeLow is -1 and the preset interval stands.
  if (sel >= 0 && g_advice.rangeLow >= 0) g_advice.interval = g_advice.rangeLow + static_cast<int>(sel);
  // A change of the memory box can leave the old index outside the new range; it then moves to the
  // nearer end.
  int t = g_advice.interval < low ? low : g_advice.interval > high ? high : g_advice.interval;
  if (low != g_advice.rangeLow || high != g_advice.rangeHigh) FillIntervalList(dialog, low, high, t);
  in.Interval = t;
  // The memory interval goes into the settings during planning already, not first at OK.
  if (in.Memory) AdviceSettings().Interval = t;

  const AdvicePlan p = PlanAdvice(in);
  g_advice.plan = p;
  for (int r = 0; r < kAdviceRows; ++r) {
    const AdviceRow& row = p.Rows[r];
    if (p.Choices[r] != in.Choices[r])
      SendDlgItemMessageA(dialog, kChoiceList + r, CB_SETCURSEL, static_cast<WPARAM>(p.Choices[r]), 0);
    Enable(dialog, kChoiceList + r, row.Enabled != 0);
    char kind[128] = "";
    if (row.Kind >= 0) LoadStringX(8609 + row.Kind, kind, sizeof kind);
    SetDlgItemTextA(dialog, kKindLabel + r, kind);
    SetDlgItemTextA(dialog, kAdviceLine + r, AdviceLine(row, p.ResultIndex).c_str());
    Enable(dialog, kHelpButton + r, row.Help != 0);
  }
  g_advice.interval = p.Interval;
  SendDlgItemMessageA(dialog, kIntervalList, CB_SETCURSEL, static_cast<WPARAM>(p.Interval - low), 0);
  SendDlgItemMessageA(dialog, kMessageList, LB_RESETCONTENT, 0, 0);
  for (int id : p.Messages) {
    if (!id) continue;
    char format[400], text[600];
    LoadStringX(id, format, sizeof format);
    // These texts have a place for the interval. The others pass through "%s", so that a percent
    // sign in them is printed as it stands.
    if (id >= 8673 && id <= 8677)
      std::snprintf(text, sizeof text, format, IntervalText(p.Interval).c_str());
    else
      std::snprintf(text, sizeof text, "%s", format);
    for (char* c = text; *c; ++c)
      if (*c == '\r' || *c == '\n') *c = ' ';
    SendDlgItemMessageA(dialog, kMessageList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  Enable(dialog, IDOK, p.Valid != 0);
  Enable(dialog, kYesButton, p.Valid != 0);
  g_advice.planning = false;
}

// Takes the help of the last plan, not of the present selection. The id list ends at a 0 or after
// nine entries; empty texts are left out, and with none left no box appears.
void ShowHelp(HWND dialog, int row) {
  const int* ids = AdviceHelpTexts(g_advice.plan.Rows[row].Help);
  std::string text;
  for (int i = 0; i < 9 && ids[i]; ++i) {
    char line[300];
    LoadStringX(ids[i], line, sizeof line);
    if (!line[0]) continue;
    text += "     ";
    text += line;
    text += "\r\n";
  }
  if (!text.empty()) MessageBoxA(dialog, text.c_str(), ProgramCaption(), MB_OK | MB_ICONINFORMATION);
}

void InitDialog(HWND dialog) {
  Links().DialogOpened(dialog, kDialogId);
  AdviceSettingsRecord& s = AdviceSettings();
  const double current = Links().SamplingInterval();
  // Without a valid sampling interval the list starts at one second. In memory mode the stored
  // interval wins, after an index outside the memory range has been replaced.
  int t = current > 0 ? RateIndexOf(current) : kAdviceIndexOneSecond;
  if (s.Interval < kAdviceIndexHalfMs || s.Interval > kAdviceIndex600s) s.Interval = t;
  if (s.Memory) t = s.Interval;
  CheckDlgButton(dialog, kMemoryBox, s.Memory ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kModemBox, LinkConnectionType() != kConnectionDirect ? BST_CHECKED : BST_UNCHECKED);
  // Closes the gaps between stored choices: 0, 3, 0, 5 fills the first rows with 3, 5 and leaves
  // the rest at 0.
  int packed[kAdviceRows] = {};
  for (int r = 0, n = 0; r < kAdviceRows; ++r)
    if (s.Choices[r] > 0) packed[n++] = s.Choices[r];
  for (int r = 0; r < kAdviceRows; ++r) {
    for (int c = 0; c <= 6; ++c) {
      char text[128];
      LoadStringX(8602 + c, text, sizeof text);
      SendDlgItemMessageA(dialog, kChoiceList + r, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    SendDlgItemMessageA(dialog, kChoiceList + r, CB_SETCURSEL, static_cast<WPARAM>(packed[r]), 0);
  }
  for (int k = 0; k < kAdviceKinds; ++k) {
    SendDlgItemMessageA(dialog, kCountEdit + k, EM_LIMITTEXT, 4, 0);
    if (s.Counts[k] > 0)
      SetDlgItemInt(dialog, kCountEdit + k, static_cast<UINT>(s.Counts[k]), FALSE);
    else
      SetDlgItemTextA(dialog, kCountEdit + k, "");
  }
  // Filling the count fields can send EN_CHANGE and so run Plan early. Resetting here makes the
  // Plan below ignore the list's selection, refill the list and start from t.
  g_advice.rangeLow = g_advice.rangeHigh = -1;
  g_advice.interval = t;
  g_advice.planning = false;
  Plan(dialog);
  // Posted rather than sent, so the message box waits until the initialization has returned.
  PostMessageA(dialog, WM_COMMAND, kShowModeMessage, 0);
}

// OK takes the plan; Yes also programs the planned devices first (and a
// Cancel or a failure there keeps the dialog open).
void OnOk(HWND dialog, bool program) {
  const AdvicePlan p = g_advice.plan;
  if (!p.Valid) return;
  AdviceSettingsRecord& s = AdviceSettings();
  // The settings are written before the hang-up and the programming, so they stay changed even
  // when one of these keeps the dialog open.
  s.Memory = IsDlgButtonChecked(dialog, kMemoryBox) == BST_CHECKED;
  s.Interval = p.Interval;
  int n = 0;
  for (int r = 0; r < kAdviceRows; ++r) s.Choices[r] = 0;
  for (int r = 0; r < kAdviceRows; ++r)
    if (p.Choices[r] > 0) s.Choices[n++] = p.Choices[r];
  for (int k = 0; k < kAdviceKinds; ++k) {
    BOOL read = FALSE;
    UINT v = GetDlgItemInt(dialog, kCountEdit + k, &read, FALSE);
    // Counts up to 1000 are stored; 1001 to 9999, which the field still accepts, are stored as 0.
    s.Counts[k] = read && v <= 1000 ? static_cast<int>(v) : 0;
  }
  const bool modem = IsDlgButtonChecked(dialog, kModemBox) == BST_CHECKED;
  SetLinkConnectionType(modem ? kConnectionModem : kConnectionDirect);
  // Leaving the modem link needs a hang-up first, and the state is read again afterwards to see
  // whether it succeeded.
  if (!modem && RemoteLink().State > kRemoteConnecting) {
    HangUpConnection(1);
    if (RemoteLink().State > kRemoteConnecting) {
      // Still connected: the modem link stays the connection.
      SetLinkConnectionType(kConnectionModem);
      return;
    }
  }
  if (program) {
    Links().WaitCursor(1);
    const int done = AdviceProgramPlan(p, s.Memory != 0, modem, dialog);
    Links().WaitCursor(0);
    if (!done) return;
  }
  // In memory mode the link mode, interval and channel map stay untouched and the flag is not set.
  if (!s.Memory) {
    SetLinkMode(p.Mode == 1 ? kLinkModeAdapter : kLinkModeSendMode);
    ChannelHost().SetSamplingInterval(kIntervalSteps[p.Interval]);
    int32_t entries[kAdviceRows];
    uint32_t mask = 0;
    int count = AdviceChannelMap(p.Choices, entries, &mask);
    for (int i = 0; i < count; ++i) SetLinkChannelSource(i, entries[i]);
    // An empty mask would switch off each channel, so the present one is kept.
    if (mask) SetLinkChannelMask(mask);
    AdviceChannelSetupChanged = 1;
  }
  EndDialog(dialog, IDOK);
}

}  // namespace

extern "C" INT_PTR CALLBACK AdviceDialogProc(HWND dialog, UINT message, WPARAM wp, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: InitDialog(dialog); return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wp), code = HIWORD(wp);
      if (id >= kChoiceList && id < kChoiceList + kAdviceRows) {
        if (code == CBN_SELCHANGE) Plan(dialog);
        return TRUE;
      }
      if (id >= kCountEdit && id < kCountEdit + kAdviceKinds) {
        if (code == EN_CHANGE) Plan(dialog);
        return TRUE;
      }
      if (id >= kHelpButton && id < kHelpButton + kAdviceRows) {
        ShowHelp(dialog, id - kHelpButton);
        return TRUE;
      }
      switch (id) {
        case kIntervalList:
          if (code == CBN_SELCHANGE) Plan(dialog);
          return TRUE;
        case kModemBox: Plan(dialog); return TRUE;
        case kMemoryBox:
          Plan(dialog);
          PostMessageA(dialog, WM_COMMAND, kShowModeMessage, 0);
          return TRUE;
        case kShowModeMessage:
          MsgBoxId(dialog, MB_OK | MB_ICONINFORMATION,
                   IsDlgButtonChecked(dialog, kMemoryBox) == BST_CHECKED ? 8629 : 8630);
          return TRUE;
        case IDOK: OnOk(dialog, false); return TRUE;
        case kYesButton: OnOk(dialog, true); return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
      }
      break;
    }
    case WM_DESTROY: Links().DialogClosed(dialog); break;
  }
  return FALSE;
}
