// The rate dialog (3200) and the size dialog (3300): thin procedures over the
// decisions of core/interval_text.h.
#include <windows.h>

#include <cmath>
#include <cstdio>

#include "common/text_ids.h"
#include "core/model/interval_text.h"
#include "core/model/language_store.h"
#include "core/datafile/mdf_format.h"
#include "core/settings/settings_state.h"
#include "core/shell/win/rate_size_dialogs.h"
#include "core/shell/win/language_win.h"
#include "core/shell/win/status_bar_win.h"
#include "core/shell/win/ui_win.h"

// Read when the rate dialog opens and replaced only when its OK accepts the input; Cancel leaves
// it as it was.
double RateDialogValue = -1.0;
int RateDialogFixedInterval = 0;
// Set to 1 by the OK buttons; the dialogs never clear it.
int RecordingSetupChanged = 0;

namespace {

constexpr int kRateDialogId = 3200;
constexpr int kSizeDialogId = 3300;
constexpr int kEditTextSize = 20;  // the edits are read with at most 19 characters
constexpr int kStepUpText = 23072;
constexpr int kStepDownText = 23073;

struct RateDialogState {
  RateDialogModel model;
};
// Outlives the dialog, and InitRateDialog fills it anew at each opening, so nothing carries over
// from a cancelled one.
RateDialogState g_rate;

// Taking the array by reference lets only a buffer of exactly kEditTextSize be passed. Clearing it
// first gives an empty text if the control cannot be read.
void ReadEdit(HWND dialog, int control, char (&text)[kEditTextSize]) {
  text[0] = 0;
  GetDlgItemTextA(dialog, control, text, kEditTextSize);
}

void EnableControl(HWND dialog, int control, bool on) {
  HWND item = GetDlgItem(dialog, control);
  if (item) EnableWindow(item, on ? TRUE : FALSE);
}

void ShowInterval(HWND dialog, double seconds) {
  char text[kElapsedTextSize];
  FormatElapsed(text, sizeof text, seconds);
  SetDlgItemTextA(dialog, kRateIntervalEdit, text);
}

void ShowNumber(HWND dialog, int control, long value) {
  char text[kEditTextSize];
  snprintf(text, sizeof text, "%ld", value);
  SetDlgItemTextA(dialog, control, text);
}

// The radio buttons and the enabled state of both groups follow the model.
void ApplyRateModel(HWND dialog) {
  const RateDialogModel& m = g_rate.model;
  // CheckRadioButton clears every button in the id range but the chosen one, so the three ids must
  // lie between these two ends with no other control among them.
  CheckRadioButton(dialog, kRateEveryReading, kRateFixedWithThreshold, m.checkedRadio);
  EnableControl(dialog, kRateEveryReading, m.everyReadingEnabled);
  EnableControl(dialog, kRateIntervalEdit, m.intervalEnabled);
  EnableControl(dialog, kStepUpButton, m.intervalEnabled);
  EnableControl(dialog, kStepDownButton, m.intervalEnabled);
  EnableControl(dialog, kRateThresholdEdit, m.thresholdEnabled);
  EnableControl(dialog, kThresholdUpButton, m.thresholdEnabled);
  EnableControl(dialog, kThresholdDownButton, m.thresholdEnabled);
}

// The threshold step buttons have no row of their own in the dialog text
// table; they carry the same "+" and "-" as the interval step buttons.
void SetThresholdStepTexts(HWND dialog) {
  char text[20];
  LoadStringX(kStepUpText, text, sizeof text);
  SetDlgItemTextA(dialog, kThresholdUpButton, text);
  LoadStringX(kStepDownText, text, sizeof text);
  SetDlgItemTextA(dialog, kThresholdDownButton, text);
}

// Fills the dialog from the settings and the public values. The interval field shows
// LastInterval(), whichever radio button is checked. ApplyRateModel comes last because it needs
// the finished model.
void InitRateDialog(HWND dialog, int templateId) {
  DlgInitTexts(dialog, templateId);
  DlgInitTip(dialog, templateId);
  SetThresholdStepTexts(dialog);
  RecordingSettings& rec = Settings().Recording;
  g_rate.model = RateDialogInit(RateDialogValue, RateDialogFixedInterval != 0, rec.ThresholdOn != 0, rec.Threshold);
  // The same limit as in ReadEdit, so what the user can type is also read back in full.
  SendDlgItemMessageA(dialog, kRateIntervalEdit, EM_LIMITTEXT, kEditTextSize - 1, 0);
  SendDlgItemMessageA(dialog, kRateThresholdEdit, EM_LIMITTEXT, kEditTextSize - 1, 0);
  ShowInterval(dialog, LastInterval());
  ShowNumber(dialog, kRateThresholdEdit, rec.Threshold);
  ApplyRateModel(dialog);
}

// Compares the magnitude with a small bound instead of testing for exact zero: 0.0 means no
// interval, while -1.0 counts as chosen just like 1.0.
bool IntervalChosen() { return std::fabs(g_rate.model.working) >= 1e-7; }

// RateDialogOk checks both fields together before any setting is stored. Refused input brings a
// message and leaves the dialog open with the old interval and threshold still in force.
void RateOk(HWND dialog) {
  RecordingSetupChanged = 1;
  char interval[kEditTextSize], threshold[kEditTextSize];
  ReadEdit(dialog, kRateIntervalEdit, interval);
  ReadEdit(dialog, kRateThresholdEdit, threshold);
  RateDialogResult r = RateDialogOk(g_rate.model, interval, threshold);
  if (!r.accepted) {
    // The threshold message takes its limits as numbers, 0 and kMaxChangeThreshold; the other
    // messages take the limits as texts from the result.
    if (r.messageId == text_id::kThresholdOutOfRange)
      MsgBoxId(dialog, MB_OK | MB_ICONWARNING, r.messageId, 0, kMaxChangeThreshold);
    else
      MsgBoxId(dialog, MB_OK | MB_ICONWARNING, r.messageId, r.minimumText, r.maximumText);
    return;
  }
  RateDialogValue = r.value;
  RecordingSettings& rec = Settings().Recording;
  // Both forms of the threshold come from the same result and must be stored together to stay in
  // step.
  rec.Threshold = r.threshold;
  rec.Threshold10 = r.thresholdTenfold;
  rec.ThresholdOn = r.thresholdFlag ? 1 : 0;
  EndDialog(dialog, IDOK);
}

// The step buttons start from the text now in the field, so a value typed but not yet confirmed is
// stepped as well. The model changes only through the radio buttons.
void RateCommand(HWND dialog, int id) {
  char text[kEditTextSize];
  switch (id) {
    case kRateEveryReading:
    case kRateFixedInterval:
    case kRateFixedWithThreshold:
      RateDialogSelect(&g_rate.model, id);
      ApplyRateModel(dialog);
      break;
    case kStepUpButton:
    case kStepDownButton:
      // Without an interval the step buttons have nothing to change, so the click is ignored.
      if (!IntervalChosen()) break;
      ReadEdit(dialog, kRateIntervalEdit, text);
      ShowInterval(dialog, id == kStepUpButton ? RateIntervalUp(text) : RateIntervalDown(text));
      break;
    case kThresholdUpButton:
    case kThresholdDownButton:
      if (!g_rate.model.thresholdOn) break;
      ReadEdit(dialog, kRateThresholdEdit, text);
      ShowNumber(dialog, kRateThresholdEdit,
                 id == kThresholdUpButton ? ThresholdUp(text) : ThresholdDown(text));
      break;
    case IDOK: RateOk(dialog); break;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); break;
    default: break;
  }
}

bool RecordingRuns() { return Recording().recordingFlag != 0; }

void InitSizeDialog(HWND dialog, int templateId) {
  DlgInitTexts(dialog, templateId);
  DlgInitTip(dialog, templateId);
  SendDlgItemMessageA(dialog, kSizeCountEdit, EM_LIMITTEXT, kEditTextSize - 1, 0);
  ShowNumber(dialog, kSizeCountEdit, Settings().Recording.RecordCount);
  // The count is still shown during a recording, but it can be neither typed nor stepped.
  if (RecordingRuns()) {
    // The ring of a running recording has its size already.
    EnableControl(dialog, kSizeCountEdit, false);
    EnableControl(dialog, kStepUpButton, false);
    EnableControl(dialog, kStepDownButton, false);
  }
}

// During a recording the field is locked, so OK merely stores the count shown and does not report
// a changed set-up. A refused count keeps the dialog open and the stored one unchanged.
void SizeOk(HWND dialog) {
  if (!RecordingRuns()) RecordingSetupChanged = 1;
  char text[kEditTextSize];
  ReadEdit(dialog, kSizeCountEdit, text);
  SizeDialogResult r = SizeDialogOk(text);
  if (!r.accepted) {
    MsgBoxId(dialog, MB_OK | MB_ICONWARNING, r.messageId, static_cast<long>(kMinRecordCount),
             static_cast<long>(kMaxRecordCount));
    return;
  }
  Settings().Recording.RecordCount = r.count;
  EndDialog(dialog, IDOK);
}

void SizeCommand(HWND dialog, int id) {
  char text[kEditTextSize];
  switch (id) {
    case kStepUpButton:
    case kStepDownButton:
      ReadEdit(dialog, kSizeCountEdit, text);
      // The new count goes only into the field; the setting follows when OK accepts it.
      ShowNumber(dialog, kSizeCountEdit, id == kStepUpButton ? RecordCountUp(text) : RecordCountDown(text));
      break;
    case IDOK: SizeOk(dialog); break;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); break;
    default: break;
  }
}

// The two dialogs answer the same messages; only their set-up and buttons differ.
INT_PTR IntervalDialogMessage(HWND dialog, UINT message, WPARAM wp, LPARAM lp, int templateId,
                              void (*init)(HWND, int), void (*command)(HWND, int)) {
  switch (message) {
    // The template id comes with the message, and a zero falls back to the dialog's own id.
    case WM_INITDIALOG: init(dialog, lp ? static_cast<int>(lp) : templateId); return TRUE;
    case WM_COMMAND:
      // Notifications from the edit fields, such as a changed text, arrive here too and are
      // dropped by this test. Enter and Esc pass it, because they come as IDOK and IDCANCEL with
      // the same zero high word as a click.
      if (HIWORD(wp) == BN_CLICKED) command(dialog, LOWORD(wp));
      return TRUE;
    // Called with id 0 as the counterpart of the DlgInitTip call in the set-up. FALSE leaves the
    // rest of the message to Windows.
    case WM_DESTROY: DlgInitTip(dialog, 0); return FALSE;
    default: return FALSE;
  }
}

}  // namespace

extern "C" INT_PTR CALLBACK SetupRate(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  return IntervalDialogMessage(dialog, message, wp, lp, kRateDialogId, InitRateDialog, RateCommand);
}

extern "C" INT_PTR CALLBACK SetupSize(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  return IntervalDialogMessage(dialog, message, wp, lp, kSizeDialogId, InitSizeDialog, SizeCommand);
}
