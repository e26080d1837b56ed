// The continuous print-out's options dialog 5100 and command 1521: pens with
// their channels, bands and scales, the title, the paper speed and the
// options. OK stores the pens in the settings and starts the engine window.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/shell/win/language_win.h"
#include "core/shell/win/rate_size_dialogs.h"
#include "core/shell/win/ui_win.h"
#include "common/settings_helpers.h"
#include "core/datafile/mdf_format.h"
#include "core/formula/calc_channels.h"
#include "core/model/channel_model.h"
#include "core/model/interval_text.h"
#include "core/model/language_store.h"
#include "core/model/time_base.h"
#include "core/settings/settings_keywords.h"
#include "core/settings/settings_state.h"
#include "views/common/analog_scale.h"
#include "views/common/display_record.h"
#include "views/common/scale_engine.h"
#include "views/common/view_windows.h"
#include "views/common/win/view_windows_win.h"
#include "views/common/win/scale_dialogs_win.h"
#include "views/print/cont_print.h"
#include "views/print/print_title.h"
#include "views/print/win/cont_print_win.h"
#include "views/yt/yt_recorder.h"

namespace {

// The channel, band, start, end and range ids are each the first of a run: the control of pen row
// r has the id plus r.
enum : int {
  kChannelCombo = 3565,
  kBandCombo = 3580,
  kStartEdit = 5120,
  kEndEdit = 5130,
  kRangeCombo = 5140,
  kTitleEdit = 3410,
  kSpeedEdit = 5150,
  kUnitCombo = 5151,
  kOptionFirst = 5152,
  kRecorderRangeBox = 5154,
  // "Choose at least one channel": text 6043 is the connection failure.
  kTextNoPen = 7896,
  kTextFileLabel = 6017,  // "File:" before the recording's name in the title
  // Entry 0 for no channel, up to 10 input channels and up to 10 calculated ones.
  kMaxChoices = 21,
};

// Shared by the dialog's functions. StartContPrinting sets the mask, the source and the shown
// records before the dialog opens, since InitDialog builds its lists from them; InitDialog fills
// the choices, the units and the proposed title, which OnOk reads back.
struct ContDialogState {
  uint32_t mask = 0;
  int fileShown = 0;
  int choices[kMaxChoices] = {};  // channel of each list entry; entry 0: none
  int choiceCount = 0;
  // Tells StartContPrinting how the dialog ended: it is 0 beforehand, and only a completed OnOk
  // sets it to 1.
  int printMode = 0;
  int recorderRange = 0;  // option 5154 offered
  int32_t shownFirst = 0, shownLast = -1;  // the records the Y-t recorder shows
  char units[kSpeedUnits][kSpeedUnitTextSize] = {};
  char proposedTitle[kPrintTitleSize] = "";
};
ContDialogState g_dlg;

// Channels 0 to 9 are inputs and need their bit in the mask; from 10 on they are calculated and
// need all their inputs there. Inputs 0x5 against a mask of 0x1 leave 0x4, so that channel is not
// present.
bool ChannelPresent(int channel) {
  if (channel < 0) return false;
  if (channel < 10) return (g_dlg.mask >> channel) & 1;
  const int32_t inputs = CalcInputMask(channel - 10);
  return inputs != -1 && !(static_cast<uint32_t>(inputs) & 0x3ffu & ~g_dlg.mask);
}

int RowChannel(HWND dialog, int row) {
  const int sel = static_cast<int>(SendDlgItemMessageA(dialog, kChannelCombo + row, CB_GETCURSEL, 0, 0));
  // Entry 0 and a list without a selection (CB_ERR, which is -1) both give -1, so callers have a
  // single value for "no channel".
  return sel > 0 && sel < g_dlg.choiceCount ? g_dlg.choices[sel] : -1;
}

// An input channel that no channel window has shown yet (a data file in the
// logger or a recorder) has no scale in its display record, and so no
// quantity to list ranges of: the scale is built from the channel's first
// valid recorded value, as a channel window builds it.
void EnsureChannelScale(int channel) {
  ChannelDisplayRecord& rec = DisplayRecord(channel);
  // A unit text marks a scale that already exists; it is left alone so that a scale set elsewhere
  // is not replaced by an automatic one.
  if (channel < 0 || channel >= 10 || rec.Scale.UnitText[0]) return;
  CalcChannelsHost& h = CalcHost();
  const long records = h.AbsoluteRecordCount();
  for (long i = 0; i < records && i < 1000; ++i) {
    SampleValue v = {};
    // A record that cannot be read ends the search, while one that reads but holds no valid value
    // for this channel is passed over, for at most 1000 records.
    if (h.ReadRecord(i) <= 0) return;
    if (h.DecodeMainValue(channel, &v) != 0 || v.State < kStateValid) continue;
    const FunctionEntry* f = FunctionRow(v.Range);
    if (!f) return;
    rec.RangeIndex = v.Range;
    rec.SignedRange = f->Signed;
    BuildAutoScale(channel, v, &rec.Scale, rec.SignedRange, 0);
    return;
  }
}

// Rebuilds a row's range list for its selected channel and enables the row's other controls only
// when there is a usable channel. InitDialog passes the stored range text to select it again; a
// channel change passes null, so the selection ScaleUnitList made stands.
void FillRange(HWND dialog, int row, const char* rangeText) {
  const int channel = RowChannel(dialog, row);
  HWND list = GetDlgItem(dialog, kRangeCombo + row);
  SendMessageA(list, CB_RESETCONTENT, 0, 0);
  bool use = channel >= 0 && ChannelPresent(channel);
  // A calculated channel has no ranges to choose from: its own unit is the single entry.
  if (use && channel >= 10) {
    const CalcDefinition* def = CalcDefinitionAt(channel - 10);
    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(def ? def->Unit : ""));
    SendMessageA(list, CB_SETCURSEL, 0, 0);
  } else if (use) {
    EnsureChannelScale(channel);
    use = ScaleUnitList(dialog, kRangeCombo + row, channel, DisplayRecord(channel));
    if (use && rangeText && *rangeText) {
      const LRESULT at = SendMessageA(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(rangeText));
      // A stored range that this channel does not list leaves the selection as it is.
      if (at != CB_ERR) SendMessageA(list, CB_SETCURSEL, at, 0);
    }
  }
  for (int id : {kBandCombo, kStartEdit, kEndEdit, kRangeCombo}) EnableWindow(GetDlgItem(dialog, id + row), use);
}

void ShowScaleText(HWND dialog, int id, const char* text) {
  char shown[32];
  snprintf(shown, sizeof shown, "%s", text);
  const char prefix = ExpToPrefix(shown);
  if (prefix) {
    const size_t n = strlen(shown);
    // The prefix letter goes at the end of the number's text, and only if both it and the
    // terminator still fit.
    if (n + 1 < sizeof shown) shown[n] = prefix, shown[n + 1] = 0;
  }
  SetDlgItemTextA(dialog, id, shown);
}

void InitDialog(HWND dialog) {
  DlgInitTexts(dialog, 5100);
  const ContPrintSettings& set = Settings().ContPrint;
  // The date and time, and the name of the recording shown.
  char title[kPrintTitleSize], label[32];
  LoadStringX(kTextFileLabel, label, sizeof label);
  // This decides only whether the title names a recording. It is separate from g_dlg.fileShown,
  // which holds the source of the print-out and was set before the dialog opened.
  const bool fileShown =
      Program.state == 1 || (Program.state == 2 && Program.StoredDataView && Program.records < 0);
  const RecordingInfo& data = Recording();
  ContPrintDefaultTitle(FormatTime(Now(), nullptr, -2), label,
                        fileShown ? (data.fullPath[0] ? data.fullPath : data.fileName) : "", title);
  // Kept as it was shown, so that OnOk can tell an untouched title from one the user changed.
  std::snprintf(g_dlg.proposedTitle, sizeof g_dlg.proposedTitle, "%s", title);
  SetDlgItemTextA(dialog, kTitleEdit, title);
  SendDlgItemMessageA(dialog, kTitleEdit, EM_LIMITTEXT, 98, 0);

  // the channel list: none, the recorded input channels, the calculated
  // channels whose inputs are all recorded
  char none[40];
  LoadStringX(6058, none, sizeof none);
  g_dlg.choices[0] = -1;
  g_dlg.choiceCount = 1;
  for (int c = 0; c < 10; ++c)
    if (ChannelPresent(c)) g_dlg.choices[g_dlg.choiceCount++] = c;
  // The limit of 10 keeps the entries within kMaxChoices whatever number of calculated channels
  // exists.
  for (int k = 0; k < CalcChannelCount() && k < 10; ++k)
    if (ChannelPresent(10 + k)) g_dlg.choices[g_dlg.choiceCount++] = 10 + k;
  for (int r = 0; r < kContPrintPens; ++r) {
    HWND combo = GetDlgItem(dialog, kChannelCombo + r);
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(none));
    int sel = 0;
    for (int i = 1; i < g_dlg.choiceCount; ++i) {
      const int c = g_dlg.choices[i];
      SendMessageA(combo, CB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(c >= 10 ? CalcChannelLabel(c - 10) : InputChannelLabel(c, 1)));
      // List position and channel number differ as soon as a channel is left out: with only
      // channels 2 and 5 recorded, channel 5 is entry 2. A stored channel that is not present
      // matches nothing, and the row falls back to entry 0.
      if (c == set.Pens[r].Channel) sel = i;
    }
    SendMessageA(combo, CB_SETCURSEL, sel, 0);
    HWND band = GetDlgItem(dialog, kBandCombo + r);
    for (int b = 1; b <= 6; ++b) {
      char t[4];
      snprintf(t, sizeof t, "%d", b);
      SendMessageA(band, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    }
    const int b = set.Pens[r].Band;
    // The list shows bands 1 to 6, but the settings hold the index 0 to 5; a stored value outside
    // that selects the first band.
    SendMessageA(band, CB_SETCURSEL, b >= 0 && b <= 5 ? b : 0, 0);
    SendDlgItemMessageA(dialog, kStartEdit + r, EM_LIMITTEXT, 19, 0);
    SendDlgItemMessageA(dialog, kEndEdit + r, EM_LIMITTEXT, 19, 0);
    ShowScaleText(dialog, kStartEdit + r, set.Pens[r].ScaleStart);
    ShowScaleText(dialog, kEndEdit + r, set.Pens[r].ScaleEnd);
    // This must follow the channel selection above, because FillRange asks the combo box which
    // channel the row has.
    FillRange(dialog, r, set.Pens[r].RangeText);
  }
  char hour[16], minute[16], speed[40];
  LoadStringX(7893, hour, sizeof hour);
  LoadStringX(7894, minute, sizeof minute);
  BuildSpeedUnitTable(g_dlg.units, hour, minute);
  FormatSpeed(speed, sizeof speed, set.Speed, set.UnitIndex, DecimalSeparator());
  SetDlgItemTextA(dialog, kSpeedEdit, speed);
  SendDlgItemMessageA(dialog, kSpeedEdit, EM_LIMITTEXT, 48, 0);
  for (auto& unit : g_dlg.units) SendDlgItemMessageA(dialog, kUnitCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(unit));
  SendDlgItemMessageA(dialog, kUnitCombo, CB_SETCURSEL, set.UnitIndex, 0);
  for (int o = 0; o < 4; ++o) CheckDlgButton(dialog, kOptionFirst + o, set.Options[o] ? BST_CHECKED : BST_UNCHECKED);
  // Only the records the Y-t recorder shows: offered while it shows more
  // than one record of a recording.
  g_dlg.recorderRange = g_dlg.fileShown && ViewPresent[kSlotYtRecorder] && g_dlg.shownFirst < g_dlg.shownLast;
  if (!g_dlg.recorderRange) CheckDlgButton(dialog, kRecorderRangeBox, BST_UNCHECKED);
  EnableWindow(GetDlgItem(dialog, kRecorderRangeBox), g_dlg.recorderRange);
}

// One unit of a range's unit text in its quantity's value unit (1 when the
// range is unknown).
double RangeUnitFactor(int range) {
  const ChannelModelState& m = ChannelModel();
  const FunctionEntry* f = FunctionRow(range);
  // Each index is checked before it is used, so a range without a known quantity or prefix gives
  // the neutral factor 1. The test on the factor is written as a negation so that a NaN is refused
  // as well.
  if (!f || !m.Quantities || f->Quantity < 0 || f->Quantity >= m.QuantityCount) return 1;
  const QuantityEntry& q = m.Quantities[f->Quantity];
  if (f->Prefix < 0 || f->Prefix >= q.PrefixCount || !(q.PrefixFactors[f->Prefix] > 0)) return 1;
  return q.PrefixFactors[f->Prefix];
}

// The pen's scale from the channel's display scale after it was stored.
void TakeChannelScale(int channel, ContPrintPen& pen) {
  // Reads back what the scale functions stored instead of the typed text, so StoreScale has to
  // apply the scale before it calls this.
  const ChannelAxisEntry& axis = Settings().Axes.Entries[channel];
  sscanf(axis.StartText, "%19s", pen.ScaleStart);
  sscanf(axis.EndText, "%19s", pen.ScaleEnd);
  // Cleared first because sscanf writes nothing when the unit text is empty, and the pen would
  // keep its former range.
  pen.RangeText[0] = 0;
  sscanf(axis.UnitText, "%9s", pen.RangeText);
  pen.TextUnit = 1;
  if (channel < 10) {
    const ChannelDisplayRecord& rec = DisplayRecord(channel);
    const AnalogScale& s = rec.Scale;
    // Low belongs to the start of the scale and High to its end, so a reversed scale swaps them:
    // limits 0 and 10 give Low 10 and High 0.
    pen.Low = s.Reversed ? s.ScaleHigh : s.ScaleLow;
    pen.High = s.Reversed ? s.ScaleLow : s.ScaleHigh;
    pen.TextUnit = RangeUnitFactor(rec.RangeIndex);
  } else {
    pen.Low = axis.Values[0];
    pen.High = axis.Values[1];
  }
  pen.Ticks[0] = axis.TickCount;
  pen.Ticks[1] = axis.TickPhase;
  pen.Ticks[2] = axis.MediumPeriod;
  pen.Ticks[3] = axis.SmallPeriod;
}

// Checks and stores one row's scale; false keeps the dialog open.
bool StoreScale(HWND dialog, int row, int channel, ContPrintPen& pen) {
  char field[24], t1[32], t2[32], unit[16] = "";
  GetDlgItemTextA(dialog, kStartEdit + row, field, 20);
  PrefixedScaleText(field, t1, sizeof t1);
  GetDlgItemTextA(dialog, kEndEdit + row, field, 20);
  PrefixedScaleText(field, t2, sizeof t2);
  // The two kinds take different paths: a calculated channel is applied directly from the texts,
  // while an input channel also needs the chosen range and is tried on a spare record first.
  if (channel >= 10) {
    if (ApplyCalcScale(1, channel, t1, t2, t1, t2, 1) < 0) return false;
  } else {
    GetDlgItemTextA(dialog, kRangeCombo + row, unit, sizeof unit);
    ChannelDisplayRecord& w = DisplayRecord(kWorkRecord);
    // A refused scale must not touch the channel's own record, so the attempt runs on this copy,
    // which is written back only after it succeeds.
    w = DisplayRecord(channel);
    if (ApplyScaleText(channel, &w, t1, t2, t1, t2, unit, 1, 0) != kScaleApplied) {
      MsgBoxId(dialog, MB_OK | MB_ICONWARNING, 6090);
      return false;
    }
    // The scale built on the spare copy becomes the channel's.
    DisplayRecord(channel) = w;
    // The settings have to be updated before TakeChannelScale below, which takes the pen's texts
    // and ticks from them.
    SetScaleRange(channel, t1, t2, t1, t2, unit, 1);
    SetScaleDef(channel, t1, t2, t1, t2, unit, 1);
  }
  TakeChannelScale(channel, pen);
  return true;
}

// Live: a sampling interval longer than 2.5 mm of paper gets a proposal.
bool CheckInterval(HWND dialog, double speed) {
  // A recording has its sampling interval already, so only a live print-out is checked.
  if (g_dlg.fileShown) return true;
  ChannelModelHost& host = ChannelHost();
  // The loop ends when the interval is short enough, when the proposal is taken, or on Cancel,
  // which returns false and keeps the options dialog open.
  for (;;) {
    const double current = host.SamplingInterval();
    const double proposal = ProposedInterval(speed, TypeResolution());
    // The small tolerance accepts an interval equal to the proposal despite rounding; an interval
    // of zero or less always leads to the question.
    if (current > 0 && current <= proposal + 1e-7) return true;
    char p[32], d[32];
    FormatElapsed(p, sizeof p, proposal);
    const int family = ChannelModel().Family;
    FormatElapsed(d, sizeof d, family == 0 || family == 8 ? 0.1 : 1.0);
    const int answer = MsgBoxId(dialog, MB_YESNOCANCEL | MB_ICONQUESTION, 7891, p, d);
    if (answer == IDCANCEL) return false;
    // No means taking the proposed interval without opening the rate dialog.
    if (answer == IDNO) {
      host.SetSamplingInterval(proposal);
      RecordingSetupChanged = 1;
      return true;
    }
    // Yes: the rate dialog, then the question again (a cancelled rate
    // dialog leaves the interval as it was).
    RateDialogValue = -current - 1;
    ShowDialog(3200, dialog, SetupRate);
    if (RateDialogValue < 0) continue;
    // The chosen interval is not accepted blindly: the loop measures it against the proposal
    // again.
    host.SetSamplingInterval(RateDialogValue);
    RecordingSetupChanged = 1;
  }
}

// Works in stages, each of which can return with the dialog still open: rows and scales, at least
// one pen, the speed, then the sampling interval. The print settings are written only after the
// last of them has passed.
void OnOk(HWND dialog) {
  ContPenRow rows[kContPrintPens];
  for (int r = 0; r < kContPrintPens; ++r) {
    rows[r].Channel = RowChannel(dialog, r);
    rows[r].Band = static_cast<int>(SendDlgItemMessageA(dialog, kBandCombo + r, CB_GETCURSEL, 0, 0));
    rows[r].Present = ChannelPresent(rows[r].Channel);
  }
  int accepted[kContPrintPens];
  const int q = AcceptPenRows(rows, accepted);
  ContPrintPen pens[kContPrintPens];
  for (int i = 0; i < q; ++i) {
    // Accepted pens are packed to the front, so pen i may come from a later row; the row number is
    // still needed to reach the controls and to set the focus on a refused scale.
    const int r = accepted[i];
    ContPrintPen& pen = pens[i];
    pen.Channel = rows[r].Channel;
    pen.Band = rows[r].Band >= 0 && rows[r].Band <= 5 ? rows[r].Band : 0;
    if (!StoreScale(dialog, r, pen.Channel, pen)) {
      SetFocus(GetDlgItem(dialog, kStartEdit + r));
      return;
    }
  }
  if (q == 0) {
    MsgBoxId(dialog, MB_OK | MB_ICONWARNING, kTextNoPen);
    return;
  }
  RenumberBands(pens);
  char text[50];
  GetDlgItemTextA(dialog, kSpeedEdit, text, 49);
  const int unit = static_cast<int>(SendDlgItemMessageA(dialog, kUnitCombo, CB_GETCURSEL, 0, 0));
  const double limit = g_dlg.fileShown ? kContMaxSpeed : kContMaxLiveSpeed;
  // Without a selected unit the text cannot be interpreted, and the 0 leads into the same message
  // as a speed that was not accepted.
  const double speed = unit >= 0 ? ParseSpeedValue(text, unit, limit) : 0;
  if (speed <= 0) {
    const int u = unit >= 0 ? unit : 0;
    char low[40], high[40];
    snprintf(low, sizeof low, "%g %s", SpeedToUnit(kContMinSpeed, u), g_dlg.units[u]);
    snprintf(high, sizeof high, "%g %s", SpeedToUnit(limit, u), g_dlg.units[u]);
    MsgBoxId(dialog, MB_OK | MB_ICONERROR, 7892, u >= 6 ? high : low, u >= 6 ? low : high);
    SetFocus(GetDlgItem(dialog, kSpeedEdit));
    return;
  }
  if (!CheckInterval(dialog, speed)) return;
  ContPrintSettings& set = Settings().ContPrint;
  for (int i = 0; i < kContPrintPens; ++i) set.Pens[i] = pens[i];
  set.Speed = speed;
  // No buffer is given because only the returned unit index is wanted; it is stored so that the
  // speed is shown in that unit next time.
  set.UnitIndex = FormatSpeed(nullptr, 0, speed, unit, '.');
  set.Options[kOptMarginEveryPage] = IsDlgButtonChecked(dialog, 5152) == BST_CHECKED;
  set.Options[kOptBandLabels] = IsDlgButtonChecked(dialog, 5153) == BST_CHECKED;
  // The option also requires that it was offered, since StartContPrinting uses the shown records
  // whenever it is set.
  set.Options[kOptRecorderRange] = g_dlg.recorderRange && IsDlgButtonChecked(dialog, kRecorderRangeBox) == BST_CHECKED;
  set.Options[kOptGridLines] = IsDlgButtonChecked(dialog, 5155) == BST_CHECKED;
  char typed[kPrintTitleSize] = "";
  GetDlgItemTextA(dialog, kTitleEdit, typed, sizeof typed);
  KeepContPrintTitle(typed, g_dlg.proposedTitle);
  g_dlg.printMode = 1;
  EndDialog(dialog, 1);
}

// Which print-out command 1521 may start now: 1 live, 2 a recording, 0 none.
int ContPrintSource() {
  // The count can be negative. Stored data viewed in state 2 needs only a count other than 0,
  // while state 1 needs a positive one.
  const long records = Recording().recordCount;
  if (Program.state == 2 && !Program.StoredDataView && Program.recording && !Program.paused) return 1;
  if (Program.state == 2 && Program.StoredDataView && records != 0) return 2;
  if (Program.state == 1 && records > 0) return 2;
  return 0;
}

}  // namespace

extern "C" INT_PTR CALLBACK ContPrintingDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      InitDialog(dialog);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wp);
      if (HIWORD(wp) == CBN_SELCHANGE && id >= kChannelCombo && id < kChannelCombo + kContPrintPens) {
        // InitDialog's stored range belonged to the former channel, so no text is passed here.
        FillRange(dialog, id - kChannelCombo, nullptr);
        return TRUE;
      }
      if (id == IDOK) OnOk(dialog);
      if (id == IDCANCEL) {
        g_dlg.printMode = 0;
        EndDialog(dialog, 0);
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// Prepares the dialog's state, runs the dialog and starts the engine window if it ended with OK.
// It does nothing while a print-out is already running or when there is no source to print.
void StartContPrinting() {
  if (ContPrintRunning()) return;
  int source = ContPrintSource();
  if (!source) return;
  g_dlg.fileShown = source == 2;
  g_dlg.mask = source == 1 ? ChannelModel().ActiveChannelMask : ChannelModel().FileChannelMask;
  g_dlg.printMode = 0;
  const long records = Recording().recordCount;
  // The sign of the count is dropped to get the last index: both 500 and -500 give 499.
  const int32_t lastRecord = static_cast<int32_t>((records < 0 ? -records : records) - 1);
  YtShownRecords(lastRecord, &g_dlg.shownFirst, &g_dlg.shownLast);
  ShowDialog(5100, Shell.mainWindow, ContPrintingDlgProc);
  if (g_dlg.printMode != 1) return;
  // The program's state can change while the dialog is open, so the source is determined again
  // before the engine is created.
  source = ContPrintSource();
  if (!source) return;
  // A played recording: the records the recorder shows, or all of them.
  int32_t first = 0, last = lastRecord;
  if (Settings().ContPrint.Options[kOptRecorderRange]) first = g_dlg.shownFirst, last = g_dlg.shownLast;
  // A live print-out passes 1 and -1 instead, an empty range from which ContPrnStart concludes
  // that no recording is to be played.
  if (source == 2)
    CreateContPrintEngine(g_dlg.mask, first, last);
  else
    CreateContPrintEngine(g_dlg.mask, 1, -1);
}
