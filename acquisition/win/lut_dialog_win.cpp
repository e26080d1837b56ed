// The linearisation table editor (dialog 4000).
#include "acquisition/win/lut_dialog_win.h"

#include <cstdio>
#include <cstring>

#include "acquisition/lut_tables.h"
#include "core/shell/win/file_dialogs_win.h"
#include "core/shell/win/language_win.h"
#include "core/shell/win/rate_size_dialogs.h"
#include "core/shell/win/status_bar_win.h"
#include "core/shell/win/ui_win.h"
#include "common/file_helpers.h"
#include "common/text_helpers.h"
#include "core/model/channel_model.h"
#include "core/settings/settings_state.h"

// Edits one channel's linearisation table as text, with a working table between the controls and
// the stored one. Fill writes the stored table into the controls; on Save and OK, ReadPoints
// parses the text into the working table and TakeWorkTable copies it to the channel with the
// chosen label and function. Refused text therefore does not reach the channel. LutTextEdited
// decides whether OK asks about saving. While the host is busy, the editing controls are disabled
// and only closing remains.
int LutDialogChannel = 0;
int LutTextEdited = 0;

namespace {

enum : int {
  kLutTemplate = 4000,
  kChannelText = 4001,
  kPointCountText = 4002,
  kFileText = 4003,
  kFunctionList = 4004,
  kLabelCombo = 4005,
  kPointsEdit = 4006,
  kLoadButton = 4007,
  kSaveButton = 4008,
  kClearButton = 4182,
  kPointsChars = 19900,
};

int ProgramLutFileDialog(HWND owner, int save, char* path) {
  return ChooseProgramFile(owner, save, path, ".MDL");
}

// Is 1 while Fill runs. Setting the text of the edit sends EN_CHANGE at once, which would
// otherwise count as an edit by the user.
int g_filling = 0;

bool Idle() { return !LutHostRef().Busy(); }

const char* UnitOfEntry(int e) { return ChannelModel().Functions[e].Unit; }
// Entry 0 and the last entry are left out: with a FunctionCount of 10, the loops run over 1..8.
int LastTableFunction() { return ChannelModel().FunctionCount - 2; }

void ShowFileName(HWND dialog, int c) {
  const char* path = LutTableInfo(c).FileName;
  const char* name = strrchr(path, '\\');
  SetDlgItemTextA(dialog, kFileText, name ? name + 1 : path);
}

// The function entries 1..count - 2 with a unit text not given before.
bool FirstOfItsUnit(int e) {
  for (int k = 1; k < e; ++k)
    if (CompareTrimmed(UnitOfEntry(k), UnitOfEntry(e)) == 0) return false;
  return true;
}

bool IsFunctionUnit(const char* text) {
  for (int e = 1; e <= LastTableFunction(); ++e)
    if (CompareTrimmed(UnitOfEntry(e), text) == 0) return true;
  return false;
}

// Rebuilds every control from the stored table, so text typed but not taken over is lost.
// LutTextEdited is cleared last, because the dialog then matches the table.
void Fill(HWND dialog) {
  g_filling = 1;
  const int c = LutDialogChannel;
  const LutPoints& t = LutTablePoints(c);
  const LutEntry& info = LutTableInfo(c);
  char text[32];
  snprintf(text, sizeof text, "%d", c + 1);
  SetDlgItemTextA(dialog, kChannelText, text);
  snprintf(text, sizeof text, "%d", static_cast<int>(t.PointCount));
  SetDlgItemTextA(dialog, kPointCountText, text);
  SendDlgItemMessageA(dialog, kLabelCombo, CB_LIMITTEXT, kLutLabelSize, 0);
  SendDlgItemMessageA(dialog, kPointsEdit, EM_LIMITTEXT, kPointsChars, 0);

  // The preferred function: the table's, else the range of the channel's mean.
  int preferred = t.Function;
  // Function 0 means that the table names none. The channel's mean then decides if its State is
  // above 1; otherwise -1 is passed on as the preference.
  if (preferred == 0 && ChannelModel().Channels) {
    const SampleValue& mean = ChannelModel().Channels->Published(c).Slots[kSlotMean];
    preferred = mean.State > 1 ? mean.Range : -1;
  }
  HWND functions = GetDlgItem(dialog, kFunctionList);
  HWND labels = GetDlgItem(dialog, kLabelCombo);
  SendMessageA(functions, CB_RESETCONTENT, 0, 0);
  SendMessageA(labels, CB_RESETCONTENT, 0, 0);
  int functionSel = -1, labelSel = -1;
  if (ChannelModel().Functions) {
    for (int e = 1; e <= LastTableFunction(); ++e) {
      if (!FirstOfItsUnit(e)) continue;
      const LRESULT at = SendMessageA(functions, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(UnitOfEntry(e)));
      if (at < 0) continue;
      SendMessageA(functions, CB_SETITEMDATA, at, e);
      // The first listed unit at prefix distance 0 from the preferred function is selected;
      // without one, the first line of the list is.
      if (functionSel < 0 && PrefixDistance(preferred, e) == 0) functionSel = static_cast<int>(at);
      const LRESULT l = SendMessageA(labels, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(UnitOfEntry(e)));
      if (labelSel < 0 && t.PointCount > 0 && CompareTrimmed(UnitOfEntry(e), info.Label) == 0)
        labelSel = static_cast<int>(l);
    }
  }
  // The labels of the other tables.
  for (int k = 0; k < kInputChannels; ++k) {
    const char* label = LutTableInfo(k).Label;
    // Labels that equal a function's unit are already in the list. A label shared by several
    // tables is added once: if tables 0 and 3 carry the same one, the search finds it at 0 and
    // skips 3.
    if (LutTablePoints(k).PointCount <= 0 || !label[0] || IsFunctionUnit(label)) continue;
    bool given = false;
    for (int j = 0; j < k && !given; ++j)
      given = LutTablePoints(j).PointCount > 0 && !strcmp(LutTableInfo(j).Label, label);
    if (given) continue;
    const LRESULT l = SendMessageA(labels, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
    if (labelSel < 0 && !strcmp(label, info.Label)) labelSel = static_cast<int>(l);
  }
  SendMessageA(functions, CB_SETCURSEL, functionSel < 0 ? 0 : functionSel, 0);
  SendMessageA(labels, CB_SETCURSEL, labelSel < 0 ? 0 : labelSel, 0);

  // Static because nearly 20000 characters are a lot for the stack of a dialog procedure.
  static char points[kPointsChars + 1];
  FormatLutText(points, sizeof points, c);
  SetDlgItemTextA(dialog, kPointsEdit, points);
  ShowFileName(dialog, c);
  LutTextEdited = 0;
  g_filling = 0;
}

void InitLutDialog(HWND dialog) {
  DlgInitTexts(dialog, kLutTemplate);
  DlgInitTip(dialog, kLutTemplate);
  Fill(dialog);
  if (!Idle()) {
    for (int id : {static_cast<int>(IDOK), static_cast<int>(kSaveButton), static_cast<int>(kLoadButton),
                   static_cast<int>(kClearButton), static_cast<int>(kFunctionList), static_cast<int>(kLabelCombo),
                   static_cast<int>(kPointsEdit)})
      EnableWindow(GetDlgItem(dialog, id), FALSE);
    SetFocus(GetDlgItem(dialog, IDCANCEL));
  }
}

// The points of the edit into the working table; false when a line or the
// table was refused (the message was shown).
bool ReadPoints(HWND dialog) {
  static char text[kPointsChars + 1];
  text[0] = 0;
  GetDlgItemTextA(dialog, kPointsEdit, text, sizeof text);
  // Emptied first, so that points from an earlier read do not mix with the new ones.
  ClearLutTable(kLutWorkTable);
  char* p = text;
  while (*p) {
    char* end = p;
    while (*end && *end != '\r' && *end != '\n') ++end;
    // The line end is overwritten with 0 so that the line can be copied alone. It must be put back
    // before p moves on, or the outer loop would see the 0 and stop after the first line.
    const char saved = *end;
    *end = 0;
    char line[kLutLineLimit + 1];
    CopyBounded(line, p, sizeof line);
    if (ParseLutLine(dialog, kLutWorkTable, line) < 0) return false;
    *end = saved;
    // Runs of line ends are skipped together, so blank lines between points are ignored. A line
    // break at the very start still hands one empty line to ParseLutLine.
    p = end;
    while (*p == '\r' || *p == '\n') ++p;
  }
  if (PrepareLut(dialog, kLutWorkTable) < 0) return false;
  if (LutTablePoints(kLutWorkTable).PointCount > 0) LutTableInfo(kLutWorkTable).Active = 1;
  return true;
}

// The working table becomes channel c's, with the label and function chosen.
void TakeWorkTable(HWND dialog, int c) {
  LutPoints& t = LutTablePoints(c);
  const LutPoints& work = LutTablePoints(kLutWorkTable);
  t.PointCount = work.PointCount;
  std::memcpy(t.Points, work.Points, sizeof t.Points);
  LutTableInfo(c).Active = LutTableInfo(kLutWorkTable).Active;
  char label[kLutLabelSize + 1] = "";
  GetDlgItemTextA(dialog, kLabelCombo, label, sizeof label);
  const char* l = label;
  while (*l == ' ') ++l;
  // Leading blanks are dropped and an empty label becomes "LIN".
  CopyBounded(LutTableInfo(c).Label, *l ? l : "LIN", kLutLabelSize + 1);
  char unit[16] = "";
  GetDlgItemTextA(dialog, kFunctionList, unit, sizeof unit);
  // Function 1 stays if the chosen unit matches no entry; otherwise the first entry with that unit
  // is taken.
  t.Function = 1;
  for (int e = 1; e <= LastTableFunction(); ++e)
    if (CompareTrimmed(UnitOfEntry(e), unit) == 0) {
      t.Function = e;
      break;
    }
}

// Save (4008): 1 saved, 0 stopped.
int SaveTable(HWND dialog) {
  const int c = LutDialogChannel;
  if (LutTablePoints(kLutWorkTable).PointCount <= 0) return 0;
  char path[kMaxPath + 1] = "";
  if (!LutFileDialog(dialog, 1, path)) return 0;
  TakeWorkTable(dialog, c);
  if (SaveLutFile(dialog, path, c) <= 0) return 0;
  CopyBounded(LutTableInfo(c).FileName, path, kLutFileNameSize + 1);
  ShowFileName(dialog, c);
  LutTextEdited = 0;
  return 1;
}

void OnSave(HWND dialog) {
  RecordingSetupChanged = 1;
  if (!ReadPoints(dialog)) return;
  SaveTable(dialog);
  char text[16];
  // Shows the count of the channel's table, not of the text; after a cancelled file choice that is
  // still the old count.
  snprintf(text, sizeof text, "%d", static_cast<int>(LutTablePoints(LutDialogChannel).PointCount));
  SetDlgItemTextA(dialog, kPointCountText, text);
}

void OnOk(HWND dialog) {
  const int c = LutDialogChannel;
  RecordingSetupChanged = 1;
  if (!ReadPoints(dialog)) return;
  // An empty table has nothing to save: the question is skipped and the file name dropped.
  if (LutTablePoints(kLutWorkTable).PointCount <= 0) {
    LutTextEdited = 0;
    LutTableInfo(c).FileName[0] = 0;
  }
  if (LutTextEdited) {
    const int answer = LutHostRef().Message(dialog, text_id::kLutSaveChanges, kLutMsgYesNoCancel, nullptr, nullptr);
    if (answer == kLutAnswerCancel) return;
    // Yes with a cancelled or failed save returns to the dialog. No skips only the file; the
    // edited table is still taken over below.
    if (answer == kLutAnswerYes && !SaveTable(dialog)) return;
  }
  TakeWorkTable(dialog, c);
  // TakeWorkTable has put "LIN" in place of an empty label, so a table without points has its
  // label cleared afterwards.
  if (LutTablePoints(c).PointCount <= 0) LutTableInfo(c).Label[0] = 0;
  EndDialog(dialog, IDOK);
}

// Loads straight into the channel's table, not through the working table. Fill runs after a failed
// load too and replaces the text.
void OnLoad(HWND dialog) {
  const int c = LutDialogChannel;
  char path[kMaxPath + 1] = "";
  if (!LutFileDialog(dialog, 0, path)) return;
  if (LoadLutFile(dialog, path, c) > 0) {
    // Opened only to see whether the path can be read; if not, the stored file name becomes empty.
    FILE* f = fopen(path, "rb");
    CopyBounded(LutTableInfo(c).FileName, f ? path : "", kLutFileNameSize + 1);
    if (f) fclose(f);
  }
  Fill(dialog);
}

}  // namespace

int (*LutFileDialog)(HWND owner, int save, char* path) = ProgramLutFileDialog;

extern "C" INT_PTR CALLBACK SetupLutDlgProc(HWND dialog, UINT message, WPARAM wp, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: InitLutDialog(dialog); return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wp), code = HIWORD(wp);
      switch (id) {
        // Clears only the text. The channel's table changes when Save or OK takes it over.
        case kClearButton:
          if (!Idle()) return TRUE;
          SetDlgItemTextA(dialog, kPointsEdit, "");
          LutTextEdited = 1;
          return TRUE;
        case kFunctionList:
        case kLabelCombo:
          if (!g_filling && (code == CBN_SELCHANGE || code == CBN_EDITCHANGE)) LutTextEdited = 1;
          return TRUE;
        case kPointsEdit:
          if (!g_filling && code == EN_CHANGE) LutTextEdited = 1;
          return TRUE;
        case kLoadButton:
          if (Idle()) OnLoad(dialog);
          return TRUE;
        case kSaveButton:
          if (Idle()) OnSave(dialog);
          return TRUE;
        case IDOK:
          if (Idle()) OnOk(dialog);
          return TRUE;
        case IDCANCEL:
          // Cancel also sets the channel's table inactive, unless the host is busy; its points,
          // label and function stay.
          if (Idle()) LutTableInfo(LutDialogChannel).Active = 0;
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        default: return FALSE;
      }
    }
    case WM_DESTROY: DlgInitTip(dialog, 0); return FALSE;
    default: return FALSE;
  }
}

INT_PTR OpenLutDialog(HWND owner, int channel) {
  if (channel < 0 || channel >= kInputChannels) return 0;
  LutDialogChannel = channel;
  return ShowDialog(kLutTemplate, owner, SetupLutDlgProc);
}
