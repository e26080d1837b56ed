// The display-channel dialog (template 5202) and the default channel lists.
// The dialog moves its controls to and from DispDialogModel; the rules are
// in views/common/view_channel_sets.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "core/formula/calc_channels.h"
#include "core/datafile/mdf_format.h"
#include "core/model/channel_model.h"
#include "core/model/language_store.h"
#include "core/settings/settings_state.h"
#include "views/common/view_channel_sets.h"
#include "views/common/view_state.h"
#include "views/common/win/disp_dialog_win.h"
#include "core/shell/win/language_win.h"
#include "core/shell/win/ui_win.h"
#include "views/common/win/view_windows_win.h"

namespace {

// Most ids are the first of a run: the control of slot or choice i is the base plus i, so the
// template must number each run without gaps.
enum : int {
  kTemplate = 5202,
  kRecCheck = 3610,
  kRecList = 3620,
  kSubMin = 3630,
  kOneTraceBox = 3633,
  kGridRadio = 3635,
  kXyCheck2 = 3642,
  kXyList01 = 3650,
  kXyList23 = 3652,
  kDrawRadio = 3660,
  kPointEdit = 3301,
  kPointUp = 3041,
  kPointDown = 3042,
  kWinCheck = 3670,
  kWinList = 3680,
  kLayoutRadio = 3690,
  kSingleBox = 3693,
  kLogCheck = 3550,
  kLogList = 3565,
  kLogSub = 3580,
  kFillMean = 5206,
  kFillAll = 5207,
  kFillDefaults = 5208,
};

// One static instance serves both dialog procedures. Each opening fills ctx and model anew, while
// the hooks stay from one opening to the next.
struct DispDialogState {
  DispSetContext ctx;
  DispDialogModel model;
  DispDialogHooks hooks;
};
DispDialogState g_disp;

// Collects the options from two places: the Y-t recorder's through the hook, the others from the
// settings. Without a hook the recorder's part keeps the defaults of DispViewOptions.
DispViewOptions CurrentOptions() {
  DispViewOptions o;
  if (g_disp.hooks.ReadRecorderOptions) g_disp.hooks.ReadRecorderOptions(&o);
  o.xyDrawStyle = Settings().XyRecorder.DrawStyle;
  o.xyPointCount = Settings().XyRecorder.PointCount;
  o.windowLayout = Settings().View.ChannelWindowStyle;
  o.singleWindow = Settings().View.SingleChannelWindow;
  return o;
}

// The counterpart of CurrentOptions. Callers start from CurrentOptions and pass the changed copy
// here, so fields they did not touch are written back unchanged.
void StoreOptions(const DispViewOptions& o) {
  if (g_disp.hooks.StoreRecorderOptions) g_disp.hooks.StoreRecorderOptions(o);
  Settings().XyRecorder.DrawStyle = o.xyDrawStyle;
  Settings().XyRecorder.PointCount = o.xyPointCount;
  Settings().View.ChannelWindowStyle = o.windowLayout;
  Settings().View.SingleChannelWindow = o.singleWindow;
}

// The channel mask the dialogs offer: the live one while measuring, else the
// file's; all ten when it is empty.
uint32_t OfferedMask() {
  const uint32_t mask = Program.StoredDataView ? FileMask() : LiveMask();
  return mask ? mask : 0x3FF;
}

DispApplyState ApplyState() {
  DispApplyState st;
  st.sourceOpen = Program.state != 0;
  st.liveMode = !Program.StoredDataView;
  st.calmode = Settings().View.CalcDisplayMode;
  st.xyIsCurrentView = Program.viewMode == 4;
  return st;
}

// The old windows go before the new ones are made, and the relayout mark is set in between, so it
// is already in place when the new views lay themselves out.
void RebuildViews(const DispApplyResult& r) {
  if (!r.rebuildViews) return;
  DestroyViewWindows();
  if (r.relayoutXy) RowCursor().OwnerView = kOwnerRelayout;
  CreateViewWindows();
}

int Checked(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }
void Check(HWND d, int id, int on) { CheckDlgButton(d, id, on ? BST_CHECKED : BST_UNCHECKED); }
// Gives -1 (CB_ERR) when nothing is selected, so list positions in the model can be negative.
// Select with -1 clears the selection again.
int Selection(HWND d, int id) { return static_cast<int>(SendDlgItemMessageA(d, id, CB_GETCURSEL, 0, 0)); }
void Select(HWND d, int id, int pos) { SendDlgItemMessageA(d, id, CB_SETCURSEL, pos, 0); }

// Adds the entries in the order of ListPosToChannel, since the model stores positions in this list
// and not channel numbers. Channels from kInputChannels up are calculated ones and are labelled by
// their index above that limit.
void FillChannelList(HWND d, int id) {
  const DispSetContext& ctx = g_disp.ctx;
  SendDlgItemMessageA(d, id, CB_RESETCONTENT, 0, 0);
  for (int pos = 0; pos < ChannelListCount(ctx); ++pos) {
    const int c = ListPosToChannel(ctx, pos);
    const char* label = c >= kInputChannels ? CalcChannelLabel(c - kInputChannels) : InputChannelLabel(c, 1);
    SendDlgItemMessageA(d, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
  }
}

// Three entries are added even when the texts are not wanted. They are then blank, but positions 0
// to 2 still exist for Select and Selection.
void FillSubList(HWND d, int id) {
  SendDlgItemMessageA(d, id, CB_RESETCONTENT, 0, 0);
  for (int k = 0; k < 3; ++k) {
    char text[40] = {};
    if (g_disp.model.subListsFilled) LoadStringX(6036 + k, text, sizeof text);
    SendDlgItemMessageA(d, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
}

void ShowPointCount(HWND d, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  SetDlgItemTextA(d, kPointEdit, text);
}

// Reads leading digits and ignores what follows, so "12x" counts as 12.
int ReadPointCount(HWND d) {
  char text[32] = {};
  GetDlgItemTextA(d, kPointEdit, text, sizeof text);
  return static_cast<int>(std::strtol(text, nullptr, 10));  // no number counts as 0
}

// A check id of 0 means that the slot has no check box, and only its list is set.
void ShowSlot(HWND d, int check, int list, const DispSlotControl& c) {
  if (check) Check(d, check, c.checked);
  Select(d, list, c.listPos);
}

// The model into the controls.
void ShowModel(HWND d) {
  const DispDialogModel& m = g_disp.model;
  for (int i = 0; i < kRecorderSlots; ++i) ShowSlot(d, kRecCheck + i, kRecList + i, m.recorder[i]);
  // The first two X-Y slots have no check box. Slot 1 uses list 3651 alone, while slot 3 uses
  // check box 3643 and list 3653.
  for (int i = 0; i < kXyRecorderSlots; ++i)
    ShowSlot(d, i >= 2 ? kXyCheck2 + i - 2 : 0, i < 2 ? kXyList01 + i : kXyList23 + i - 2, m.xy[i]);
  for (int i = 0; i < kChannelWindowSlots; ++i) ShowSlot(d, kWinCheck + i, kWinList + i, m.windows[i]);
  for (int i = 0; i < kLoggerSlots; ++i) {
    ShowSlot(d, kLogCheck + i, kLogList + i, m.logger[i]);
    Select(d, kLogSub + i, m.logger[i].subPos);
    EnableWindow(GetDlgItem(d, kLogSub + i), m.logger[i].subEnabled);
  }
  // Bit k of the mask belongs to box k: a mask of 5 checks 3630 and 3632 and clears 3631.
  for (int k = 0; k < 3; ++k) Check(d, kSubMin + k, (m.subTraceMask >> k) & 1);
  Check(d, kOneTraceBox, m.oneTrace);
  for (int k = 0; k < 3; ++k) Check(d, kGridRadio + k, m.gridStyle == k);
  // The draw style is kept as 1081 to 1083, not 0 to 2, so button k stands for 1081 + k. ReadModel
  // maps it back the same way.
  for (int k = 0; k < 3; ++k) Check(d, kDrawRadio + k, m.xyDrawStyle == 1081 + k);
  ShowPointCount(d, m.xyPointCount);
  for (int k = 0; k < 3; ++k) Check(d, kLayoutRadio + k, m.windowLayout == k);
  Check(d, kSingleBox, m.singleWindow);
}

// The controls into the model.
void ReadModel(HWND d) {
  DispDialogModel& m = g_disp.model;
  auto read = [&](DispSlotControl& c, int check, int list) {
    if (check) c.checked = Checked(d, check);
    c.listPos = Selection(d, list);
  };
  for (int i = 0; i < kRecorderSlots; ++i) read(m.recorder[i], kRecCheck + i, kRecList + i);
  for (int i = 0; i < kXyRecorderSlots; ++i)
    read(m.xy[i], i >= 2 ? kXyCheck2 + i - 2 : 0, i < 2 ? kXyList01 + i : kXyList23 + i - 2);
  for (int i = 0; i < kChannelWindowSlots; ++i) read(m.windows[i], kWinCheck + i, kWinList + i);
  for (int i = 0; i < kLoggerSlots; ++i) {
    read(m.logger[i], kLogCheck + i, kLogList + i);
    m.logger[i].subPos = Selection(d, kLogSub + i);
  }
  // The bits are or-ed in one by one, so the old mask has to be cleared first or an unchecked box
  // would stay set.
  m.subTraceMask = 0;
  for (int k = 0; k < 3; ++k) m.subTraceMask |= Checked(d, kSubMin + k) << k;
  m.oneTrace = Checked(d, kOneTraceBox);
  // When no button of a radio group is checked, the first choice is taken: 0 here and for the
  // layout, 1081 for the draw style.
  m.gridStyle = Checked(d, kGridRadio + 2) ? 2 : Checked(d, kGridRadio + 1) ? 1 : 0;
  m.xyDrawStyle = Checked(d, kDrawRadio + 1) ? 1082 : Checked(d, kDrawRadio + 2) ? 1083 : 1081;
  m.xyPointCount = ReadPointCount(d);
  m.windowLayout = Checked(d, kLayoutRadio + 1) ? 1 : Checked(d, kLayoutRadio + 2) ? 2 : 0;
  m.singleWindow = Checked(d, kSingleBox);
}

// The order matters. The context must be complete before OpenDispDialog builds the model from it,
// the lists need both (FillSubList reads subListsFilled), and ShowModel comes last because a
// position can be selected only once its entry exists.
void InitDialog(HWND d, int calc) {
  DlgInitTexts(d, kTemplate);
  DispSetContext& ctx = g_disp.ctx;
  ctx = DispSetContext();
  ctx.calcDialog = calc;
  ctx.calcCount = calc ? CalcChannelCount() : 0;
  ctx.offeredInputs = OfferedInputCount(ChannelModel().Family, ChannelHost().LinkMode());
  ctx.offeredMask = OfferedMask();
  // With no data source open there is no recording to ask, so three values per channel are
  // assumed.
  ctx.valuesPerChannel = Program.state == 0 ? 3 : Recording().vNum;
  ctx.recordingRunning = Program.recording;
  OpenDispDialog(ctx, ChannelModel().ViewSets, CurrentOptions(), &g_disp.model);
  for (int i = 0; i < kRecorderSlots; ++i) FillChannelList(d, kRecList + i);
  for (int i = 0; i < 2; ++i) FillChannelList(d, kXyList01 + i);
  for (int i = 0; i < 2; ++i) FillChannelList(d, kXyList23 + i);
  for (int i = 0; i < kChannelWindowSlots; ++i) FillChannelList(d, kWinList + i);
  for (int i = 0; i < kLoggerSlots; ++i) {
    FillChannelList(d, kLogList + i);
    FillSubList(d, kLogSub + i);
  }
  if (!g_disp.model.showFillButtons) {
    ShowWindow(GetDlgItem(d, kFillMean), SW_HIDE);
    ShowWindow(GetDlgItem(d, kFillAll), SW_HIDE);
  }
  if (!g_disp.model.xyCountEnabled)
    for (int id : {kPointEdit, kPointUp, kPointDown}) EnableWindow(GetDlgItem(d, id), FALSE);
  ShowModel(d);
}

// The shared procedure of both dialogs; calc tells which one is running. TRUE reports a message as
// handled, and on WM_INITDIALOG it also lets Windows set the initial focus.
INT_PTR DialogMessage(HWND d, UINT message, WPARAM wp, LPARAM, int calc) {
  switch (message) {
    case WM_INITDIALOG:
      InitDialog(d, calc);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wp);
      const int code = HIWORD(wp);
      // Must stand before the BN_CLICKED test, which would reject this notification. Only the
      // enabled state of the sub-value list in the same slot changes; the model takes the new
      // selection later, in ReadModel.
      if (id >= kLogList && id < kLogList + kLoggerSlots && code == CBN_SELCHANGE) {
        EnableWindow(GetDlgItem(d, kLogSub + id - kLogList), LoggerSubEnabled(g_disp.ctx, Selection(d, id)));
        return TRUE;
      }
      // Drops the other notifications, such as those the edit box sends when its text changes.
      if (code != BN_CLICKED) return FALSE;
      switch (id) {
        case kPointUp: ShowPointCount(d, PointCountUp(ReadPointCount(d))); break;
        case kPointDown: ShowPointCount(d, PointCountDown(ReadPointCount(d))); break;
        case kFillMean:
        case kFillAll:
        case kFillDefaults:
          // The controls are read first so that edits made since the dialog opened survive the
          // fill, which works on the model. ShowModel then brings the result back to the screen.
          ReadModel(d);
          if (id == kFillMean) FillLoggerMean(g_disp.ctx, &g_disp.model);
          if (id == kFillAll) FillLoggerAll(g_disp.ctx, &g_disp.model);
          if (id == kFillDefaults) FillDefaults(g_disp.ctx, &g_disp.model);
          ShowModel(d);
          break;
        // The options are stored before the views are rebuilt, so the new windows find the new
        // settings. EndDialog only marks the dialog for closing, so the rebuild still runs inside
        // this message.
        case IDOK: {
          ReadModel(d);
          DispViewOptions o = CurrentOptions();
          const DispApplyResult r = ApplyDispDialog(g_disp.ctx, g_disp.model, ChannelModel().ViewSets, &o, ApplyState());
          StoreOptions(o);
          EndDialog(d, 1);
          RebuildViews(r);
          break;
        }
        // Nothing is stored: edits and fills so far are only in the controls and the model, which
        // the next opening builds anew.
        case IDCANCEL: EndDialog(d, 1); break;
        default: break;
      }
      return TRUE;
    }
    default: return FALSE;
  }
}

}  // namespace

// Gives the hooks by reference so the caller can install them. A hook left null is skipped.
DispDialogHooks& DispDialogUi() { return g_disp.hooks; }

extern "C" INT_PTR CALLBACK SCalcDispDlgProc(HWND d, UINT m, WPARAM wp, LPARAM lp) {
  return DialogMessage(d, m, wp, lp, 1);
}

extern "C" INT_PTR CALLBACK SInpDispDlgProc(HWND d, UINT m, WPARAM wp, LPARAM lp) {
  return DialogMessage(d, m, wp, lp, 0);
}

// The calculated display mode picks the procedure; both use the same template and differ only in
// the calc flag they pass on.
void OpenDisplayChannelDialog(HWND owner) {
  ShowDialog(kTemplate, owner, Settings().View.CalcDisplayMode ? SCalcDispDlgProc : SInpDispDlgProc);
}

// Applies default sets without a dialog, so it uses neither the stored context nor the model and
// passes the mask and state directly. As on OK, options are stored before the rebuild.
void ApplyDefaultDispSets(int mode) {
  DispViewOptions o = CurrentOptions();
  const DispApplyResult r =
      SetDefaultDispSets(mode, OfferedMask(), ChannelModel().ViewSets, &o, ApplyState(), Program.recording);
  StoreOptions(o);
  RebuildViews(r);
}
