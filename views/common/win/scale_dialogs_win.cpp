// The scale dialogs 3100 to 3104. The procedures move texts between the
// controls and the scale engine (views/common/scale_engine.h); what a text means and
// whether it is accepted is decided there.
#include "views/common/win/scale_dialogs_win.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/shell/win/language_win.h"
#include "core/shell/win/rate_size_dialogs.h"
#include "core/shell/win/ui_win.h"
#include "core/formula/calc_channels.h"
#include "core/model/channel_model.h"
#include "core/model/language_store.h"
#include "core/settings/settings_keywords.h"
#include "core/shell/menu_commands.h"
#include "core/settings/settings_state.h"
#include "core/shell/ui_utils.h"
#include "views/common/display_record.h"
#include "views/common/scale_engine.h"
#include "views/common/scale_texts.h"

// Brings a scale from the settings and display records into dialog controls and takes the edited
// texts back. The caller picks the channel, or fills the row table for 3104, and prepares the
// working records before a dialog opens. The init functions show those records; OK reads the
// controls, has the engine judge the texts and passes accepted ones on to the settings. A refused
// scale keeps the dialog open, and Cancel ends it with 0 without touching ScaleDialogResult. The
// open dialog and the recorder and filling flags are shared by all these dialogs, so one of them
// works at a time.
int ScaleDialogChannel = 0;
int ScaleDialogResult = 0;
// Row k belongs to working record kWorkRecord + k. The caller fills both before dialog 3104 opens,
// and the rows from Count on are disabled there.
ScaleRowTableState ScaleRowTable = {};

namespace {

// In dialog 3104 the row number is added to these ids, which is why the bases lie ten apart: row 2
// has its start edit at 3112, its end edit at 3122 and its automatic box at 3172. A row count
// above ten would make the ranges overlap.
enum : int {
  kStartEdit = 3110,
  kEndEdit = 3120,
  kLimitStartEdit = 3130,
  kLimitEndEdit = 3140,
  kUnitControl = 3150,
  kLabelControl = 3160,
  kAutomaticRadio = 3170,
  kManualRadio = 3180,
  kUnitLabel = 31284,
  kUnitLabelText = 23103,
  kRowDialog = 3104,
  kScaleTextChars = 9,  // the scale texts are read with at most 9 characters
  kUnitChars = 8,
};

namespace text_id {
constexpr int kLimitBandOutside = 6034;
constexpr int kScaleLimits = 6033;
constexpr int kCalcScaleUnreadable = 6090;
}  // namespace text_id

// The open scale dialog: the owner of the engine's messages.
HWND g_open = nullptr;
// 1 when the working record came in with a negative function index. ScaleRangeOk hands it on to
// the engine; the row dialog passes a fixed 1 instead.
int g_fromRecorder = 0;
int g_filling = 0;  // the dialog fills its edits: changes do not empty the limits

void LimitMessage(long lower, long upper) {
  MsgBoxId(g_open, MB_OK | MB_ICONWARNING, text_id::kScaleLimits, lower, upper);
}
void CalcMessage() { MsgBoxId(g_open, MB_OK | MB_ICONWARNING, text_id::kCalcScaleUnreadable); }

// Runs first in the init functions, so that a message the engine raises already has this dialog as
// its owner. The hooks are not taken out on closing; Closed only clears the owner.
void Opened(HWND dialog) {
  g_open = dialog;
  SetScaleLimitMessageHook(LimitMessage);
  SetCalcScaleMessageHook(CalcMessage);
}

// The input channels come first in the common numbering and the calculated ones follow, so a
// calculated channel's own index is channel - kInputChannels.
bool IsCalcChannel(int channel) { return channel >= kInputChannels && channel < kChannelCount; }

// The dialogs for a single channel use row 0.
ChannelDisplayRecord& Working(int row) { return DisplayRecord(kWorkRecord + row); }

// A control the template does not have is passed over, so callers can name the limit edits without
// asking whether this dialog has them.
void Enable(HWND dialog, int id, bool on) {
  HWND item = GetDlgItem(dialog, id);
  if (item) EnableWindow(item, on ? TRUE : FALSE);
}

// The buffer must hold chars + 1 bytes, as GetDlgItemTextA counts the closing zero in its size. A
// missing control reads as an empty text, which the OK functions rely on for absent limit edits.
void ReadText(HWND dialog, int id, char* out, int chars) {
  out[0] = 0;
  GetDlgItemTextA(dialog, id, out, chars + 1);
}

// Thousandths as the edits show them.
void ShowMilli(HWND dialog, int id, long milli) {
  char text[32];
  MsToText(text, milli);
  SetDlgItemTextA(dialog, id, text);
}

// Calculated channels keep their ends as doubles, not as thousandths, so they need their own way
// into the edits. ReadPrefixValue is the way back.
void ShowPrefixValue(HWND dialog, int id, double value) {
  char text[32];
  FormatPrefixValue(value, text, sizeof text);
  SetDlgItemTextA(dialog, id, text);
}

// A field of a calculated channel with its prefix letter made an exponent.
void ReadPrefixValue(HWND dialog, int id, char* out) {
  char field[kScaleFieldChars + 1];
  ReadText(dialog, id, field, kScaleFieldChars);
  PrefixFieldToText(field, out);
}

// A channel without a definition gives an empty text, so callers can show the result without a
// check.
const char* CalcUnit(int channel) {
  const CalcDefinition* def = CalcDefinitionAt(channel - kInputChannels);
  return def ? def->Unit : "";
}

// The linearisation table is the last entry of the function table. With 12 functions it has index
// 11, while index 12 stands for a calculated channel in RowIsCalc.
bool IsTableFunction(const ChannelDisplayRecord& w) {
  return ChannelModel().Functions && w.RangeIndex == ChannelModel().FunctionCount - 1;
}

// The unit list of an input channel: the table's label for the
// linearisation-table function, else one entry per prefix of the scale's
// quantity with the scale's unit. false when an entry did not land where it
// belongs or nothing could be selected.
bool FillUnitList(HWND dialog, int id, int channel, const ChannelDisplayRecord& w) {
  HWND list = GetDlgItem(dialog, id);
  if (!list) return false;
  SendMessageA(list, CB_RESETCONTENT, 0, 0);
  const ChannelModelState& m = ChannelModel();
  if (IsTableFunction(w)) {
    const char* label = channel >= 0 && channel < kInputChannels ? Settings().Luts.Entries[channel].Label : "";
    // The list was just emptied, so the single label must land at index 0; any other answer is an
    // error.
    if (SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label)) != 0) return false;
    return SendMessageA(list, CB_SETCURSEL, 0, 0) == 0;
  }
  const int q = w.Scale.QuantityRow;
  if (!m.Quantities || q < 0 || q >= m.QuantityCount) return false;
  const QuantityEntry& row = m.Quantities[q];
  // The first character of UnitText is the prefix and the rest is the unit. With the prefixes m
  // and k and the text "mV", the unit is V, the entries are "mV" and "kV", and entry 0 is
  // selected.
  const char* unit = w.Scale.UnitText[0] ? w.Scale.UnitText + 1 : "";
  int selected = -1;
  for (int i = 0; i < row.PrefixCount && i < kMaxPrefixes; ++i) {
    char text[16];
    snprintf(text, sizeof text, "%c%s", row.Prefixes[i], unit);
    // The returned position must equal i: a sorted list would put the entry elsewhere, and the
    // selected index would then point at another prefix. Error codes are negative and fail here
    // too.
    if (SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)) != i) return false;
    if (selected < 0 && row.Prefixes[i] == w.Scale.UnitText[0]) selected = i;
  }
  // The record's prefix is not among those of its quantity, so no entry would show the scale's
  // real unit.
  if (selected < 0) return false;
  return SendMessageA(list, CB_SETCURSEL, selected, 0) == selected;
}

// The unit passed to the engine: the table function's own unit text, so that
// the engine finds that function, or the list's text.
void ReadUnit(HWND dialog, int id, const ChannelDisplayRecord& w, char* out, int size) {
  if (IsTableFunction(w)) {
    snprintf(out, size, "%s", ChannelModel().Functions[ChannelModel().FunctionCount - 1].Unit);
    return;
  }
  char text[kUnitChars + 1];
  ReadText(dialog, id, text, kUnitChars);
  snprintf(out, size, "%s", text);
}

// The channel's scale becomes automatic again.
void MakeAutomatic(int channel) {
  if (channel < 0 || channel >= kChannelCount) return;
  // Only the marks are cleared, in the axis settings, the scale definition and the channel's own
  // display record, so that the three agree. The stored ends and texts stay.
  Settings().Axes.Entries[channel].Mode = 0;
  Settings().ScaleDefs.Entries[channel].Mode = 0;
  DisplayRecord(channel).Scale.UserScale = 0;
}

// The four ends of a scale in the order the edits show them: left and right
// end, limit at the left and at the right.
void ShowEnds(HWND dialog, int row, const AnalogScale& s, bool limits) {
  // A reversed scale has its high end on the left: with low 0 and high 5000 thousandths, the start
  // edit gets 5000 and the end edit 0. The limits swap in the same way.
  const bool rev = s.Reversed != 0;
  ShowMilli(dialog, kStartEdit + row, rev ? s.ScaleHighMilli : s.ScaleLowMilli);
  ShowMilli(dialog, kEndEdit + row, rev ? s.ScaleLowMilli : s.ScaleHighMilli);
  // The limit edits have no row offset, so a caller showing several rows passes false.
  if (!limits) return;
  ShowMilli(dialog, kLimitStartEdit, rev ? s.LimitHighMilli : s.LimitLowMilli);
  ShowMilli(dialog, kLimitEndEdit, rev ? s.LimitLowMilli : s.LimitHighMilli);
}

void ApplyManualState(HWND dialog, bool manual) {
  CheckRadioButton(dialog, kAutomaticRadio, kManualRadio, manual ? kManualRadio : kAutomaticRadio);
  // With an automatic scale the edits still show their values but cannot be changed.
  for (int id : {kStartEdit, kEndEdit, kLimitStartEdit, kLimitEndEdit}) Enable(dialog, id, manual);
  // Dialogs 3100 and 3101 choose the unit from a list; 3102 and 3103 only show it.
  char cls[16] = "";
  HWND unit = GetDlgItem(dialog, kUnitControl);
  // The class name tells a list from a plain text, as both kinds of dialog use the same control
  // id. If the control is missing, cls stays empty and nothing is enabled.
  if (unit) GetClassNameA(unit, cls, sizeof cls);
  if (!_stricmp(cls, "ComboBox")) Enable(dialog, kUnitControl, manual);
}

// A change of the start or end empties the limit beside it.
void EmptyLimitOnChange(HWND dialog, int id, int code) {
  // At OK an empty limit takes the text of the end beside it. After typing 10 as the start and
  // leaving the limit alone, the limit is 10 too, and not the one that belonged to the earlier
  // start.
  if (code != EN_CHANGE || g_filling) return;
  if (id == kStartEdit && GetDlgItem(dialog, kLimitStartEdit)) SetDlgItemTextA(dialog, kLimitStartEdit, "");
  if (id == kEndEdit && GetDlgItem(dialog, kLimitEndEdit)) SetDlgItemTextA(dialog, kLimitEndEdit, "");
}

// ---------------------------------------------------------------------------
// 3100 and 3101: an input channel

void InitScaleRange(HWND dialog, int templateId) {
  Opened(dialog);
  DlgInitTexts(dialog, templateId);
  char text[64];
  LoadStringX(kUnitLabelText, text, sizeof text);
  if (text[0] && GetDlgItem(dialog, kUnitLabel)) SetDlgItemTextA(dialog, kUnitLabel, text);
  const int channel = ScaleDialogChannel;
  ChannelDisplayRecord& w = Working(0);
  g_fromRecorder = 0;
  // The sign only carries the recorder mark. It is taken off before the unit list is filled,
  // because IsTableFunction compares the plain index: -4 becomes 4 with the flag at 1.
  if (w.RangeIndex < 0) {
    w.RangeIndex = -w.RangeIndex;
    g_fromRecorder = 1;
  }
  SetDlgItemTextA(dialog, kLabelControl, InputChannelLabel(channel, 1));
  for (int id : {kStartEdit, kEndEdit, kLimitStartEdit, kLimitEndEdit})
    SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, kScaleTextChars, 0);
  // Setting an edit's text sends EN_CHANGE before the call returns, so the flag covers the whole
  // filling.
  g_filling = 1;
  ShowEnds(dialog, 0, w.Scale, GetDlgItem(dialog, kLimitStartEdit) != nullptr);
  g_filling = 0;
  w.Scale.Built = 0;
  // Without a usable unit list the dialog ends with 0. As this happens during WM_INITDIALOG, it
  // closes before it is shown.
  if (!FillUnitList(dialog, kUnitControl, channel, w)) {
    EndDialog(dialog, 0);
    return;
  }
  ApplyManualState(dialog, w.Scale.UserScale != 0);
}

// With the manual button on, the engine first tries the texts on the working record, and only an
// accepted scale goes on to SetScaleRange and SetScaleDef. With the automatic button on, the edits
// are not read at all.
void ScaleRangeOk(HWND dialog) {
  RecordingSetupChanged = 1;
  const int channel = ScaleDialogChannel;
  ChannelDisplayRecord& w = Working(0);
  if (IsDlgButtonChecked(dialog, kManualRadio) == BST_CHECKED) {
    char t[4][kScaleTextChars + 1];
    const int ids[4] = {kStartEdit, kEndEdit, kLimitStartEdit, kLimitEndEdit};
    for (int i = 0; i < 4; ++i) ReadText(dialog, ids[i], t[i], kScaleTextChars);
    // Empty limits become equal to the ends. This also serves a template without limit edits,
    // whose texts ReadText leaves empty.
    if (!t[2][0]) std::memcpy(t[2], t[0], sizeof t[0]);
    if (!t[3][0]) std::memcpy(t[3], t[1], sizeof t[1]);
    char unit[16];
    ReadUnit(dialog, kUnitControl, w, unit, sizeof unit);
    const int r = ApplyScaleText(channel, &w, t[0], t[1], t[2], t[3], unit, g_fromRecorder, 1);
    // This refusal gets its message here. Any result other than kScaleApplied returns before
    // EndDialog, so the user can correct the texts.
    if (r == kScaleLimitOutside) MsgBoxId(dialog, MB_OK | MB_ICONWARNING, text_id::kLimitBandOutside);
    if (r != kScaleApplied) return;
    SetScaleRange(channel, t[0], t[1], t[2], t[3], unit, 1);
    SetScaleDef(channel, t[0], t[1], t[2], t[3], unit, 1);
  } else {
    MakeAutomatic(channel);
  }
  ScaleDialogResult = 1;
  EndDialog(dialog, 1);
}

// ---------------------------------------------------------------------------
// 3102 and 3103: a calculated channel

void InitScaleRangeCalc(HWND dialog, int templateId) {
  Opened(dialog);
  DlgInitTexts(dialog, templateId);
  const int channel = ScaleDialogChannel;
  ChannelDisplayRecord& w = Working(0);
  g_fromRecorder = 0;
  if (w.RangeIndex < 0) {
    w.RangeIndex = -w.RangeIndex;
    g_fromRecorder = 1;
  }
  SetDlgItemTextA(dialog, kUnitControl, CalcUnit(channel));
  SetDlgItemTextA(dialog, kLabelControl, CalcChannelLabel(channel - kInputChannels));
  g_filling = 1;
  // The ends come from the record's double values, low first; the Reversed mark plays no part
  // here.
  ShowPrefixValue(dialog, kStartEdit, w.Scale.ScaleLow);
  ShowPrefixValue(dialog, kEndEdit, w.Scale.ScaleHigh);
  if (GetDlgItem(dialog, kLimitStartEdit)) ShowPrefixValue(dialog, kLimitStartEdit, w.Scale.LimitLow);
  if (GetDlgItem(dialog, kLimitEndEdit)) ShowPrefixValue(dialog, kLimitEndEdit, w.Scale.LimitHigh);
  g_filling = 0;
  // EM_LIMITTEXT restricts typing only and does not cut the texts already set above.
  for (int id : {kStartEdit, kEndEdit, kLimitStartEdit, kLimitEndEdit})
    SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, kScaleFieldChars, 0);
  ApplyManualState(dialog, w.Scale.UserScale != 0);
}

// Works like ScaleRangeOk but without the working record and a unit: the one engine call judges
// the scale and applies it, and a result other than 1 leaves the dialog open.
void ScaleRangeCalcOk(HWND dialog) {
  RecordingSetupChanged = 1;
  const int channel = ScaleDialogChannel;
  if (IsDlgButtonChecked(dialog, kManualRadio) == BST_CHECKED) {
    // Zeroed so that the limits of a template without limit edits count as empty and take the end
    // texts below.
    char t[4][kPrefixTextSize] = {};
    ReadPrefixValue(dialog, kStartEdit, t[0]);
    ReadPrefixValue(dialog, kEndEdit, t[1]);
    if (GetDlgItem(dialog, kLimitStartEdit)) ReadPrefixValue(dialog, kLimitStartEdit, t[2]);
    if (GetDlgItem(dialog, kLimitEndEdit)) ReadPrefixValue(dialog, kLimitEndEdit, t[3]);
    if (!t[2][0]) std::memcpy(t[2], t[0], sizeof t[0]);
    if (!t[3][0]) std::memcpy(t[3], t[1], sizeof t[1]);
    if (ApplyCalcScale(1, channel, t[0], t[1], t[2], t[3], 1) != 1) return;
  } else {
    MakeAutomatic(channel);
  }
  ScaleDialogResult = 1;
  EndDialog(dialog, 1);
}

// Command handling shared by the dialogs for one channel; ok is the function that reads and
// applies the edits for that kind of channel. The limit edits need no case, as they are only read
// at OK.
INT_PTR ScaleCommand(HWND dialog, WPARAM wp, void (*ok)(HWND)) {
  const int id = LOWORD(wp);
  switch (id) {
    case kAutomaticRadio:
    case kManualRadio:
      Working(0).Scale.UserScale = id == kManualRadio ? 1 : 0;
      ApplyManualState(dialog, id == kManualRadio);
      return TRUE;
    case kStartEdit:
    case kEndEdit: EmptyLimitOnChange(dialog, id, HIWORD(wp)); return TRUE;
    case IDOK: ok(dialog); return TRUE;
    case IDCANCEL: EndDialog(dialog, 0); return TRUE;
    default: return FALSE;
  }
}

// ---------------------------------------------------------------------------
// 3104: the traces of the Y-t recorder

// The rows that take part in one OK, in row order, with their texts.
struct RowTexts {
  // The row in the dialog, which can differ from the entry's place in RowSet: with only rows 0 and
  // 2 checked, entry 1 has row 2.
  int row;
  // Nonzero when the row goes back to automatic; its texts are then ignored.
  int automatic;
  char t[2][kPrefixTextSize];
  char unit[16];
};
// Passed as the context to CheckRow and StoreRow, whose k counts the entries from 0 to count - 1
// and not the dialog's rows.
struct RowSet {
  HWND dialog;
  int count;
  RowTexts rows[kScaleRowMax];
};

int RowChannel(int row) { return ScaleRowTable.Channels[row]; }

// The index may still carry the recorder's minus sign when the dialog opens, hence the absolute
// value. Both the index and the channel number must say "calculated".
bool RowIsCalc(int row) {
  const int index = std::abs(Working(row).RangeIndex);
  return ChannelModel().Functions && index == ChannelModel().FunctionCount && IsCalcChannel(RowChannel(row));
}

// The start and end texts are also the limit texts of a row.
int CheckRow(int k, void* context) {
  RowSet& set = *static_cast<RowSet*>(context);
  const RowTexts& r = set.rows[k];
  if (r.automatic) return 0;
  const int channel = RowChannel(r.row);
  if (RowIsCalc(r.row)) {
    // Only a check: the scale of a calculated row is not applied before StoreRow. The message is
    // shown here, as this function just answers yes or no.
    if (CheckCalcScale(r.t[0], r.t[1], r.t[0], r.t[1])) return 0;
    CalcMessage();
    return -1;
  }
  ChannelDisplayRecord& w = Working(r.row);
  // The recorder argument is a fixed 1, as InitScaleRows does not set g_fromRecorder. Any result
  // but 0 is handed back as a refusal.
  const int result = ApplyScaleText(channel, &w, r.t[0], r.t[1], r.t[0], r.t[1], r.unit, 1, 1);
  if (result == kScaleLimitOutside) MsgBoxId(set.dialog, MB_OK | MB_ICONWARNING, text_id::kLimitBandOutside);
  return result;
}

// Runs for rows that CheckRow has let pass, with the same texts, so results are not looked at
// again. Input rows only need their settings written, as the check has already taken the texts
// through the engine.
void StoreRow(int k, void* context) {
  RowSet& set = *static_cast<RowSet*>(context);
  const RowTexts& r = set.rows[k];
  const int channel = RowChannel(r.row);
  if (r.automatic) {
    MakeAutomatic(channel);
  } else if (RowIsCalc(r.row)) {
    ApplyCalcScale(1, channel, r.t[0], r.t[1], r.t[0], r.t[1], 1);
  } else {
    SetScaleRange(channel, r.t[0], r.t[1], r.t[0], r.t[1], r.unit, 1);
    SetScaleDef(channel, r.t[0], r.t[1], r.t[0], r.t[1], r.unit, 1);
  }
}

// Fills up to six rows from the table and the working records. A row without a valid channel or
// unit list is switched off, and the dialog ends with 0 when no row is left.
void InitScaleRows(HWND dialog, int templateId) {
  Opened(dialog);
  DlgInitTexts(dialog, templateId);
  g_filling = 1;
  int usable = 0;
  for (int c = 0; c < kScaleRowMax; ++c) {
    bool use = false;
    SendDlgItemMessageA(dialog, kStartEdit + c, EM_LIMITTEXT, kScaleFieldChars, 0);
    SendDlgItemMessageA(dialog, kEndEdit + c, EM_LIMITTEXT, kScaleFieldChars, 0);
    if (c < ScaleRowTable.Count) {
      const int channel = RowChannel(c);
      ChannelDisplayRecord& w = Working(c);
      if (RowIsCalc(c)) {
        // Drops a possible minus sign; RowIsCalc still recognises the row afterwards.
        w.RangeIndex = ChannelModel().FunctionCount;
        SetDlgItemTextA(dialog, kLabelControl + c, CalcChannelLabel(channel - kInputChannels));
        HWND list = GetDlgItem(dialog, kUnitControl + c);
        SendMessageA(list, CB_RESETCONTENT, 0, 0);
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(CalcUnit(channel)));
        SendMessageA(list, CB_SETCURSEL, 0, 0);
        ShowPrefixValue(dialog, kStartEdit + c, w.Scale.ScaleLow);
        ShowPrefixValue(dialog, kEndEdit + c, w.Scale.ScaleHigh);
        use = true;
      } else if (channel >= 0 && channel < kInputChannels) {
        if (w.RangeIndex < 0) w.RangeIndex = -w.RangeIndex;
        SetDlgItemTextA(dialog, kLabelControl + c, InputChannelLabel(channel, 1));
        ShowEnds(dialog, c, w.Scale, false);
        w.Scale.Built = 0;
        use = FillUnitList(dialog, kUnitControl + c, channel, w);
        // A row whose unit cannot be shown must not keep ends that seem to be valid, so its edits
        // and list are emptied before it is switched off.
        if (!use) {
          SendDlgItemMessageA(dialog, kUnitControl + c, CB_RESETCONTENT, 0, 0);
          SetDlgItemTextA(dialog, kStartEdit + c, "");
          SetDlgItemTextA(dialog, kEndEdit + c, "");
        }
      }
      CheckDlgButton(dialog, kAutomaticRadio + c, use && !w.Scale.UserScale ? BST_CHECKED : BST_UNCHECKED);
    }
    // The label is also the check mark by which ScaleRowsOk decides whether the row takes part, so
    // an unusable row has to be unchecked.
    CheckDlgButton(dialog, kLabelControl + c, use ? BST_CHECKED : BST_UNCHECKED);
    if (!use)
      for (int id : {kLabelControl, kUnitControl, kStartEdit, kEndEdit, kAutomaticRadio}) Enable(dialog, id + c, false);
    usable += use ? 1 : 0;
  }
  g_filling = 0;
  if (!usable) EndDialog(dialog, 0);
}

void ScaleRowsOk(HWND dialog) {
  RowSet set = {};
  set.dialog = dialog;
  for (int c = 0; c < ScaleRowTable.Count && c < kScaleRowMax; ++c) {
    if (IsDlgButtonChecked(dialog, kLabelControl + c) != BST_CHECKED) continue;
    // The checked rows are packed without gaps. The unit of a calculated row stays empty from the
    // zeroed set, as the engine calls for it take none.
    RowTexts& r = set.rows[set.count++];
    r.row = c;
    r.automatic = IsDlgButtonChecked(dialog, kAutomaticRadio + c) == BST_CHECKED;
    if (RowIsCalc(c)) {
      ReadPrefixValue(dialog, kStartEdit + c, r.t[0]);
      ReadPrefixValue(dialog, kEndEdit + c, r.t[1]);
    } else {
      ReadText(dialog, kStartEdit + c, r.t[0], kScaleTextChars);
      ReadText(dialog, kEndEdit + c, r.t[1], kScaleTextChars);
      ReadUnit(dialog, kUnitControl + c, Working(c), r.unit, sizeof r.unit);
    }
  }
  // Every row is checked before any is stored: a refused row leaves all
  // scales as they were.
  const int refused = ApplyScaleRowSet(set.count, ScaleRowSetOps{CheckRow, StoreRow, &set});
  // refused is the entry's place in the set, or negative when every row passed. It goes through
  // rows[] to find the edit: entry 1 holding row 2 puts the focus on control 3112.
  if (refused >= 0) {
    ScaleDialogResult = 0;
    HWND start = GetDlgItem(dialog, kStartEdit + set.rows[refused].row);
    if (start) SetFocus(start);
    return;
  }
  RecordingSetupChanged = 1;
  // OK with no row checked closes the dialog but does not report a change.
  if (set.count) ScaleDialogResult = 1;
  EndDialog(dialog, 1);
}

// The comparison keeps the end of one dialog from clearing the owner when another has been opened
// since.
void Closed(HWND dialog) {
  if (g_open == dialog) g_open = nullptr;
}

}  // namespace

bool ScaleUnitList(HWND dialog, int id, int channel, const ChannelDisplayRecord& w) {
  return FillUnitList(dialog, id, channel, w);
}

// Serves both templates for an input channel; the functions behind it adapt to the controls that
// the template has.
extern "C" INT_PTR CALLBACK SetupScaleRange(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_INITDIALOG: InitScaleRange(dialog, static_cast<int>(lp)); return TRUE;
    case WM_COMMAND: return ScaleCommand(dialog, wp, ScaleRangeOk);
    case WM_DESTROY: Closed(dialog); return FALSE;
    default: return FALSE;
  }
}

extern "C" INT_PTR CALLBACK SetupScaleRangeCalc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_INITDIALOG: InitScaleRangeCalc(dialog, static_cast<int>(lp)); return TRUE;
    case WM_COMMAND: return ScaleCommand(dialog, wp, ScaleRangeCalcOk);
    case WM_DESTROY: Closed(dialog); return FALSE;
    default: return FALSE;
  }
}

// Edit changes need no handling here, because the rows have no limit edits that would have to be
// emptied.
extern "C" INT_PTR CALLBACK SetupScaleRangeZ(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_INITDIALOG: InitScaleRows(dialog, static_cast<int>(lp)); return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK: ScaleRowsOk(dialog); return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        default: return FALSE;
      }
    case WM_DESTROY: Closed(dialog); return FALSE;
    default: return FALSE;
  }
}

namespace {
// A stored end text as a number (',' read as '.'); 0 when unreadable.
double StoredEnd(const char* text) {
  // Copying stops at kScaleTextSize characters, which leaves room for the closing zero. sscanf
  // ignores what follows the number, so "2,5" and "2,5k" both give 2.5.
  char buffer[kScaleTextSize + 1];
  int n = 0;
  for (; text[n] && n < kScaleTextSize; ++n) buffer[n] = text[n] == ',' ? '.' : text[n];
  buffer[n] = 0;
  double v = 0;
  return std::sscanf(buffer, "%lf", &v) == 1 ? v : 0;
}
}  // namespace

INT_PTR OpenChannelScaleDialog(HWND owner, int channel) {
  if (channel < 0 || channel >= kChannelCount) return 0;
  ScaleDialogChannel = channel;
  ChannelDisplayRecord& w = Working(0);
  // The dialog works on a copy, so switching between automatic and manual before OK does not reach
  // the channel's own record.
  w = DisplayRecord(channel);
  const ChannelModelState& m = ChannelModel();
  const ScaleDefEntry& def = Settings().ScaleDefs.Entries[channel];
  if (IsCalcChannel(channel)) {
    // A definition whose quantity row equals the function count was stored for a calculated
    // channel, so its texts give the ends. Otherwise the axis settings supply them.
    if (def.QuantityRow == m.FunctionCount) {
      w.Scale.ScaleLow = StoredEnd(def.Texts[0]);
      w.Scale.ScaleHigh = StoredEnd(def.Texts[1]);
    } else {
      w.Scale.ScaleLow = Settings().Axes.Entries[channel].Values[0];
      w.Scale.ScaleHigh = Settings().Axes.Entries[channel].Values[1];
    }
    w.Scale.Reversed = 0;
    return ShowDialog(3103, owner, SetupScaleRangeCalc);
  }
  const FunctionEntry* e =
      (m.Functions && w.RangeIndex > 0 && w.RangeIndex <= m.FunctionCount) ? &m.Functions[w.RangeIndex] : nullptr;
  // An automatic scale is offered the stored ends and unit as a starting point, but only if they
  // belong to the quantity now measured: a definition for quantity 3 is not used with a function
  // of quantity 5. A manual scale is shown as it is in the record.
  if (!w.Scale.UserScale && def.QuantityRow != 0 && e && def.QuantityRow == e->Quantity) {
    w.Scale.ScaleLowMilli = def.Milli[0];
    w.Scale.ScaleHighMilli = def.Milli[1];
    w.Scale.LimitLowMilli = def.Milli[2];
    w.Scale.LimitHighMilli = def.Milli[3];
    snprintf(w.Scale.UnitText, sizeof w.Scale.UnitText, "%s", def.UnitText);
    // The stored ends are shown as they stand, with Milli[0] on the left; a leftover Reversed mark
    // would swap them in ShowEnds.
    w.Scale.Reversed = 0;
  }
  return ShowDialog(3100, owner, SetupScaleRange);
}
