// The list's rules (lines, limits, the stored choice) are in
// readout/stream_selection.h; this procedure moves them to and from the
// controls.
#include "readout/win/stream_select_dialog.h"

#include <cstdio>
#include <vector>

#include "core/shell/win/language_win.h"
#include "common/text_ids.h"
#include "core/model/language_store.h"
#include "readout/stream_selection.h"

namespace {

enum : int {
  kSingleRadio = 4302,
  kPairRadio = 4303,
  kList = 4275,
  kCountText = 4260,
  kTemplate = 6071,
};

// Row i of the list box is lines[i]; both are rebuilt together, so an index from one is valid in
// the other. The single instance serves one open dialog at a time.
struct SelectDialogState {
  std::vector<SelectionLine> lines;
  bool sixteen = false;
};
SelectDialogState g_dialog;

// LB_GETSEL gives a positive value for a selected row, 0 for an unselected one and a negative one
// on error, so an error counts as not selected.
std::vector<bool> SelectedLines(HWND list) {
  std::vector<bool> selected(g_dialog.lines.size(), false);
  for (size_t i = 0; i < selected.size(); ++i)
    selected[i] = SendMessageA(list, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0;
  return selected;
}

// Deselects lines beyond the limit, then shows the count and enables OK.
void UpdateCount(HWND dialog) {
  HWND list = GetDlgItem(dialog, kList);
  std::vector<bool> selected = SelectedLines(list);
  // LimitSelectedLines changes the vector in place. The copy shows which rows it cleared, and just
  // those get a message.
  const std::vector<bool> before = selected;
  const int n = LimitSelectedLines(selected, g_dialog.sixteen);
  for (size_t i = 0; i < selected.size(); ++i)
    if (before[i] != selected[i]) SendMessageA(list, LB_SETSEL, FALSE, static_cast<LPARAM>(i));
  char format[128], text[160];
  LoadStringX(text_id::kMsgSelectedValues, format, sizeof format);
  // The loaded text is the format itself, so each translation must keep two integer conversions in
  // this order: streams chosen, then the maximum.
  std::snprintf(text, sizeof text, format, StreamsOfLines(n, g_dialog.sixteen), static_cast<int>(kMaxStreams));
  SetDlgItemTextA(dialog, kCountText, text);
  EnableWindow(GetDlgItem(dialog, IDOK), n > 0);
}

void BuildList(HWND dialog) {
  g_dialog.sixteen = IsDlgButtonChecked(dialog, kPairRadio) == BST_CHECKED;
  char prefix[8];
  LoadStringX(text_id::kTextMemoryPrefix, prefix, 5);
  g_dialog.lines = BuildSelectionLines(g_dialog.sixteen, prefix);
  HWND list = GetDlgItem(dialog, kList);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  const int limit = SelectionLineLimit(g_dialog.sixteen);
  for (size_t i = 0; i < g_dialog.lines.size(); ++i) {
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(g_dialog.lines[i].text));
    // The first lines up to the mode's limit start selected.
    if (static_cast<int>(i) < limit) SendMessageA(list, LB_SETSEL, TRUE, static_cast<LPARAM>(i));
  }
  // LB_SETSEL sends no LBN_SELCHANGE, so the count and the OK button are refreshed by hand.
  UpdateCount(dialog);
}

}  // namespace

extern "C" INT_PTR CALLBACK ReadVxlSelDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: {
      DlgInitTexts(dialog, kTemplate);
      char label[128];
      LoadStringX(text_id::kSixteenValueRadio, label, sizeof label);
      SetDlgItemTextA(dialog, kPairRadio, label);
      // The mode must be checked before BuildList, which reads it back from the radio button.
      CheckRadioButton(dialog, kSingleRadio, kPairRadio, kSingleRadio);
      EnableWindow(GetDlgItem(dialog, kPairRadio), AnyHarmonicDevice());
      BuildList(dialog);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kSingleRadio:
        case kPairRadio:
          // Each click rebuilds the list, so a selection made by hand gives way to the default
          // one, even when the mode stays the same.
          if (HIWORD(wp) == BN_CLICKED) BuildList(dialog);
          return TRUE;
        case kList:
          if (HIWORD(wp) == LBN_SELCHANGE) UpdateCount(dialog);
          return TRUE;
        case IDOK:
          StoreSelectedLines(g_dialog.lines, SelectedLines(GetDlgItem(dialog, kList)));
          EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL:
          // The list was built with nothing stored: nothing is converted.
          BuildSelectionLines(false, "");
          EndDialog(dialog, IDCANCEL);
          return TRUE;
      }
      break;
  }
  return FALSE;
}
