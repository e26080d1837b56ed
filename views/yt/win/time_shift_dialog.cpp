// The per-channel time offset dialog (3970): a thin procedure over the state
// of views/yt/time_offsets.h. The record access applies the accepted offsets.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/model/language_store.h"
#include "core/model/time_base.h"
#include "views/yt/time_offsets.h"
#include "views/common/view_state.h"
#include "views/common/view_data_host.h"
#include "views/yt/yt_recorder.h"
#include "core/shell/win/language_win.h"
#include "views/yt/win/time_shift_dialog.h"
#include "views/yt/win/yt_recorder_win.h"
#include "views/common/win/view_windows_win.h"
#include "core/shell/win/ui_win.h"

namespace {

enum : int {
  kTemplate = 3970,
  kCheckFirst = 3500,
  kCommonEdit = 3510,
  kCommonMark = 3511,
  kMarkFirst = 3595,
  kNewFirst = 3710,
  kCurrentFirst = 11000,
  kResetButton = 7,
  kTooFarText = 6160,
  kChannelText = 6032,
  kNotHereText = 6161,
};

struct ShiftModule {
  ShiftDialogState state;
  double preset = 0;
  int preselect = -1;
  uint32_t lastMask = 0;  // channels of the last accepted shift, for the program run
  bool busy = false;
  char tooFar[29] = {};
};
ShiftModule g_shift;

void Enable(HWND dialog, int control, bool on) {
  if (HWND item = GetDlgItem(dialog, control)) EnableWindow(item, on ? TRUE : FALSE);
}

const char* MarkText(ShiftMark mark) { return mark == kShiftMarkTooFar ? g_shift.tooFar : ShiftMarkText(mark); }

// Writes the state into the controls; the edits' own change notices are
// held off meanwhile. The common edit is written only when asked, so typing
// in it keeps the caret.
void Show(HWND dialog, bool commonText) {
  const ShiftDialogState& d = g_shift.state;
  g_shift.busy = true;
  if (commonText) SetDlgItemTextA(dialog, kCommonEdit, d.commonText);
  SetDlgItemTextA(dialog, kCommonMark, MarkText(d.commonMark));
  for (int c = 0; c < kInputChannels; ++c) {
    const bool present = (d.channelMask >> c) & 1u;
    CheckDlgButton(dialog, kCheckFirst + c, d.checked[c] ? BST_CHECKED : BST_UNCHECKED);
    Enable(dialog, kCheckFirst + c, present && d.boxEnabled[c]);
    Enable(dialog, kNewFirst + c, present && d.editEnabled[c]);
    char now[kShiftTextSize] = {};
    GetDlgItemTextA(dialog, kNewFirst + c, now, sizeof now);
    if (std::strcmp(now, d.newText[c]) != 0) SetDlgItemTextA(dialog, kNewFirst + c, d.newText[c]);
    SetDlgItemTextA(dialog, kMarkFirst + c, present ? MarkText(d.marks[c]) : "");
  }
  Enable(dialog, IDOK, d.okEnabled);
  g_shift.busy = false;
}

void Init(HWND dialog) {
  DlgInitTexts(dialog, kTemplate);
  LoadStringX(kTooFarText, g_shift.tooFar, sizeof g_shift.tooFar);
  ShiftDialogState& d = g_shift.state;
  d = ShiftDialogState();
  d.channelMask = FileMask() & 0x3FF;
  const RecordingInfo& r = Recording();
  for (int c = 0; c < kInputChannels; ++c) d.current[c] = r.channelTimeOffsets[c];
  d.limit = YtState().ShiftLimit;
  d.resolution = ProgramRecorderHost().TypeTimeResolution();
  char word[4] = {};
  LoadStringX(kChannelText, word, sizeof word);
  for (int c = 0; c < kInputChannels; ++c) {
    char caption[16];
    std::snprintf(caption, sizeof caption, "%s%d.", word, c + 1);
    SetDlgItemTextA(dialog, kCheckFirst + c, caption);
    SetDlgItemTextA(dialog, kCurrentFirst + c,
                    (d.channelMask >> c) & 1u ? FormatTime(d.current[c], nullptr, 14) : "");
  }
  ShiftDialogInit(&d, g_shift.preset, g_shift.preselect, g_shift.lastMask);
  Show(dialog, true);
}

void Accept(HWND dialog) {
  double offsets[kInputChannels];
  RecordingInfo& r = Recording();
  for (int c = 0; c < kInputChannels; ++c) offsets[c] = r.channelTimeOffsets[c];
  g_shift.lastMask = ShiftDialogAccept(g_shift.state, offsets);
  for (int c = 0; c < kInputChannels; ++c)
    if ((g_shift.lastMask >> c) & 1u) r.channelTimeOffsets[c] = offsets[c];
  EndDialog(dialog, 1);
}

}  // namespace

extern "C" INT_PTR CALLBACK RcShiftDlgProc(HWND dialog, UINT message, WPARAM wp, LPARAM) {
  ShiftDialogState& d = g_shift.state;
  switch (message) {
    case WM_INITDIALOG:
      Init(dialog);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wp), code = HIWORD(wp);
      if (id == IDOK) {
        if (d.okEnabled) Accept(dialog);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      if (id == kResetButton) {
        ShiftDialogReset(&d, g_shift.preset);
        Show(dialog, true);
        return TRUE;
      }
      if (g_shift.busy) return FALSE;
      if (id == kCommonEdit && code == EN_CHANGE) {
        GetDlgItemTextA(dialog, kCommonEdit, d.commonText, kShiftTextSize);
        ShiftCommonUpdate(&d);
        Show(dialog, false);
        return TRUE;
      }
      if (id >= kCheckFirst && id < kCheckFirst + kInputChannels && code == BN_CLICKED) {
        d.checked[id - kCheckFirst] = IsDlgButtonChecked(dialog, id) == BST_CHECKED;
        ShiftCommonUpdate(&d);
        Show(dialog, false);
        return TRUE;
      }
      if (id >= kNewFirst && id < kNewFirst + kInputChannels && code == EN_CHANGE) {
        GetDlgItemTextA(dialog, id, d.newText[id - kNewFirst], kShiftTextSize);
        ShiftChannelUpdate(&d, true);
        Show(dialog, false);
        return TRUE;
      }
      return FALSE;
    }
    default: return FALSE;
  }
}

int RunTimeShiftDialog(HWND owner, double preset, int preselect) {
  g_shift.preset = preset;
  g_shift.preselect = preselect;
  if (ShowDialog(kTemplate, owner, RcShiftDlgProc) != 1) return 0;
  // The record access re-reads the recording with the offsets; the shifted
  // image may be longer, so the recorder's time axis takes its new length
  // (its record-time cache goes with the old image) and the views are built
  // again from it.
  RowCursor().OwnerView = kOwnerYtRecorder;
  static uint8_t record[kMaxRecordBytes];
  GetDataRecord(-3, record, 0);
  Recording().dataModified = 1;
  RecorderTimeAxisChanged(2);
  RefreshViewWindows(1);
  return 1;
}

namespace {
// The dialog when the shown data allows a shift; message 6161 when only a
// saved recording would.
void OpenTimeShift(HWND owner, double preset, int preselect) {
  if (TimeShiftAllowed(0)) {
    RunTimeShiftDialog(owner, preset, preselect);
  } else if (TimeShiftAllowed(1)) {
    MsgBoxId(owner, MB_OK | MB_ICONWARNING, kNotHereText);
  }
}
}  // namespace

void OpenTimeShiftFromBand(HWND owner, double shift) { OpenTimeShift(owner, shift, YtState().ShiftPreselect); }

void OpenTimeShiftCommand(HWND owner) {
  // The recorder's host follows the program state, with or without a
  // recorder window.
  BindProgramRecorderHost();
  OpenTimeShift(owner, 0, -1);
}
