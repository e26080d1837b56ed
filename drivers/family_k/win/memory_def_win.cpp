// MEMORYDEF (memory types, split, interval, signal triggers, phases and the
// capacity they give) and INTERVALMLIST (the data points of the interval
// records per phase).
#include <windows.h>

#include <string>
#include <vector>

#include "common/win/driver_dialogs.h"
#include "drivers/family_k/found_devices.h"
#include "drivers/family_k/memory_definition.h"
#include "drivers/family_k/point_names.h"
#include "drivers/family_k/setup_rules.h"
#include "drivers/family_k/win/dialog_texts.h"
#include "drivers/family_k/win/edit_pages_win.h"
#include "drivers/family_k/win/lcd_dialog.h"
#include "drivers/family_k/win/setup_dialog_win.h"

// Declared ahead because SetMemoryProc passes SetIListProc to DialogBoxParamA before its
// definition.
extern "C" INT_PTR __stdcall SetMemoryProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" INT_PTR __stdcall SetIListProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

namespace {

// The row of zeros ends the table; the hint callback gets no count.
const HintRow kListHints[] = {{1001, 28860, 1}, {1211, 28861, 1}, {1212, 28862, 1}, {1151, 28863, 1},
                              {1152, 28864, 1}, {1153, 28865, 1}, {1011, 28866, 1}, {0, 0, 0}};

// What INTERVALMLIST is showing: mode is the index in combo 1001, and lists holds the rows last
// put into the two list boxes. A box line number is used as an index into these vectors, so boxes
// and vectors must be refilled together.
struct ListDialogState {
  int mode = 0;
  IntervalLists lists;
};
ListDialogState g_list;

// The size comes from the array's type, so passing a plain pointer fails to compile instead of
// giving a wrong count.
template <size_t N>
int Count(const DlgTextPair (&)[N]) {
  return static_cast<int>(N);
}

// Fetches a driver text through the string callback. The size is capped at the 100-byte buffer,
// and without a callback the result is empty.
std::string Text(int id, int size) {
  char text[100] = "";
  if (LoadStringFn texts = DriverTexts()) texts(id, text, size < 100 ? size : 100);
  return text;
}

// Works the capacity out afresh from the tables on each call, so it has to run after an edit has
// been stored, not before.
void ShowMemoryCapacity(HWND dialog, int intervalControl, int eventControl) {
  const CapacityFigures f = ComputeCapacity(CapacityOfTables(FoundDevices().parameterSource));
  SetDlgItemTextA(dialog, intervalControl, IntervalCapacityText(f, DriverTexts()).c_str());
  SetDlgItemTextA(dialog, eventControl, EventCapacityText(f, DriverTexts()).c_str());
}

// The edit handlers of MEMORYDEF end here after storing a value, because one change can alter the
// capacity figures as well as the field itself.
void ShowMemoryPage(HWND dialog) {
  ShowMemoryValues(dialog);
  ShowMemoryCapacity(dialog, 1011, 1012);
}

// Both lists get tab stops at 3/10 and 8/10 of the available list's width.
void SetListTabs(HWND dialog) {
  RECT r;
  GetClientRect(GetDlgItem(dialog, 1211), &r);
  RECT unit = {0, 0, 4, 8};
  // MapDialogRect turns 4 dialog units into pixels for this dialog's own font. If they come to 6
  // pixels, a list 300 pixels wide is 200 units and the stops are 60 and 160. Should the mapping
  // give 0, the pixel width is used as it is.
  MapDialogRect(dialog, &unit);
  const int width = unit.right > 0 ? (r.right - r.left) * 4 / unit.right : r.right - r.left;
  int stops[2] = {width * 3 / 10, width * 8 / 10};
  for (int list : {1211, 1212}) SendDlgItemMessageA(dialog, list, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops));
}

// Rebuilds both boxes from the tables for the current mode. g_list.lists is replaced first, then
// each box is emptied and filled in vector order, which keeps line numbers and vector indexes in
// step. Line numbers taken before this call are worthless after it.
void FillLists(HWND dialog) {
  std::string names[4];
  // The four names are consecutive texts, 28769 to 28772.
  for (int i = 0; i < 4; ++i) names[i] = Text(28769 + i, 10);
  g_list.lists = FillIntervalLists(g_list.mode, names);
  for (int list : {1211, 1212}) SendDlgItemMessageA(dialog, list, LB_RESETCONTENT, 0, 0);
  for (const IntervalLine& line : g_list.lists.available)
    SendDlgItemMessageA(dialog, 1211, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.text.c_str()));
  for (const IntervalLine& line : g_list.lists.selected)
    SendDlgItemMessageA(dialog, 1212, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.text.c_str()));
  // A negative index means that no line is to be marked. Setting the caret as well scrolls the
  // marked line into view after the refill.
  if (g_list.lists.availableSelection >= 0) {
    SendDlgItemMessageA(dialog, 1211, LB_SETSEL, TRUE, g_list.lists.availableSelection);
    SendDlgItemMessageA(dialog, 1211, LB_SETCARETINDEX, g_list.lists.availableSelection, FALSE);
  }
  const int used = g_list.lists.used;
  EnableDlgItem(dialog, 1151, used < kIntervalSlots);
  EnableDlgItem(dialog, 1152, used > 0);
  EnableDlgItem(dialog, 1153, used > 0);
  char free[16];
  // The count is printed unsigned, so an overfull table has to be clamped to 0 or it would show as
  // a huge number.
  wsprintfA(free, "%u", static_cast<unsigned>(kIntervalSlots - used > 0 ? kIntervalSlots - used : 0));
  SetDlgItemTextA(dialog, 1011, free);
}

std::vector<int> SelectedLines(HWND dialog, int list) {
  std::vector<int> lines;
  const int count = static_cast<int>(SendDlgItemMessageA(dialog, list, LB_GETCOUNT, 0, 0));
  // Both messages answer -1 on error: a failed count skips the loop, and the test for more than 0
  // keeps a failed query from passing as selected.
  for (int i = 0; i < count; ++i)
    if (SendDlgItemMessageA(dialog, list, LB_GETSEL, i, 0) > 0) lines.push_back(i);
  return lines;
}

// The selected lines are turned into entry numbers before anything changes, since FillLists
// replaces the vector they index. The refill follows a refused add too, so the boxes show what the
// tables hold.
void AddSelected(HWND dialog) {
  std::vector<int> entries;
  for (int line : SelectedLines(dialog, 1211))
    if (line < static_cast<int>(g_list.lists.available.size())) entries.push_back(g_list.lists.available[line].entry);
  if (!AddIntervalEntries(g_list.mode, entries)) ShowWarning(27632, 27633, DriverTexts());
  FillLists(dialog);
}

// Copies the whole rows out of g_list first; the copies stay valid while the tables change and the
// lists are rebuilt.
void RemoveSelected(HWND dialog) {
  std::vector<IntervalLine> lines;
  for (int line : SelectedLines(dialog, 1212))
    if (line < static_cast<int>(g_list.lists.selected.size())) lines.push_back(g_list.lists.selected[line]);
  RemoveIntervalLines(lines);
  FillLists(dialog);
}

// The hint callback is optional. A null row pointer is what the dialog passes when it is being
// destroyed.
void RegisterHints(HWND dialog, const HintRow* rows) {
  if (SetupDialog().tips) SetupDialog().tips(dialog, rows);
}

}  // namespace

// Each change goes into the tables as soon as it is made, so OK and Cancel do the same and both
// end with 1.
extern "C" INT_PTR __stdcall SetMemoryProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SetupShared().subDialogOpen = 1;
      CenterDlgHorz(dialog);
      LoadDlgTexts(dialog, family_k::kMemoryTexts, Count(family_k::kMemoryTexts), DriverTexts());
      ShowMemoryLabels(dialog);
      ShowMemoryPage(dialog);
      return TRUE;
    case WM_COMMAND: {
      const int control = LOWORD(wParam), code = HIWORD(wParam);
      // All combos of the page share this branch; the control id tells SetMemoryDefValue which
      // value is meant. A choice of -1 stores nothing, but the page is still redrawn.
      if (code == CBN_CLOSEUP) {
        const int choice = static_cast<int>(SendDlgItemMessageA(dialog, control, CB_GETCURSEL, 0, 0));
        if (choice >= 0) SetMemoryDefValue(control, choice);
        ShowMemoryPage(dialog);
        return TRUE;
      }
      if (control >= 1041 && control <= 1045 && code == BN_CLICKED) {
        ReadPhaseSelectionBoxes(dialog);
        ShowMemoryPage(dialog);
        return TRUE;
      }
      if (control == 1151 && code == BN_CLICKED) {
        // The interval list decides how many slots the intervals fill.
        DialogBoxParamA(reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE)), "INTERVALMLIST",
                        dialog, SetIListProc, 0);
        // SetIListProc cleared the shared flag when it closed, yet this dialog is still open, so
        // the flag is set again to keep the set-up dialog's timer resting.
        SetupShared().subDialogOpen = 1;
        ShowMemoryPage(dialog);
        return TRUE;
      }
      if (control == IDCANCEL || control == IDOK) {
        SetupShared().subDialogOpen = 0;
        EndDialog(dialog, 1);
        return TRUE;
      }
      break;
    }
    case WM_DESTROY: SetupShared().subDialogOpen = 0; break;
    default: break;
  }
  return FALSE;
}

extern "C" INT_PTR __stdcall SetIListProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SetupShared().subDialogOpen = 1;
      CenterDlgHorz(dialog);
      LoadDlgTexts(dialog, family_k::kListTexts, Count(family_k::kListTexts), DriverTexts());
      // The mode must be 0 and the old selection forgotten before FillLists runs; the combo is
      // filled with entry 0 selected to match.
      g_list.mode = 0;
      ForgetIntervalSelection();
      FillComboTexts(dialog, 1001, 28675, 4, TRUE, 0, DriverTexts());
      SetListTabs(dialog);
      FillLists(dialog);
      RegisterHints(dialog, kListHints);
      return TRUE;
    case WM_COMMAND: {
      const int control = LOWORD(wParam), code = HIWORD(wParam);
      if (control == 1001 && code == CBN_CLOSEUP) {
        const int mode = static_cast<int>(SendDlgItemMessageA(dialog, 1001, CB_GETCURSEL, 0, 0));
        // Picking the same mode again is ignored, which keeps the marks the user has set in the
        // lists.
        if (mode >= 0 && mode != g_list.mode) {
          g_list.mode = mode;
          FillLists(dialog);
        }
        return TRUE;
      }
      if ((control == 1151 && code == BN_CLICKED) || (control == 1211 && code == LBN_DBLCLK)) {
        AddSelected(dialog);
        return TRUE;
      }
      if ((control == 1152 && code == BN_CLICKED) || (control == 1212 && code == LBN_DBLCLK)) {
        RemoveSelected(dialog);
        return TRUE;
      }
      if (control == 1153 && code == BN_CLICKED) {
        // With no entries the question is not asked at all.
        if (AnyIntervalEntry() && AskYesNo(27618, 27619, DriverTexts())) {
          ClearIntervalEntries();
          FillLists(dialog);
        }
        return TRUE;
      }
      if (control == IDCANCEL || control == IDOK) {
        SetupShared().subDialogOpen = 0;
        EndDialog(dialog, 1);
        return TRUE;
      }
      break;
    }
    case WM_DESTROY:
      RegisterHints(dialog, nullptr);
      SetupShared().subDialogOpen = 0;
      break;
    default: break;
  }
  return FALSE;
}
