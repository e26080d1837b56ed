/*
 * Puts values that are already in memory on two modal pages, one for daily values and one for
 * statistics. The two dialog procedures hand their text table, fill routine and print routine to
 * one shared handler, which fills the page once as it opens and then waits for the print button or
 * for closing. Nothing here reads a device, so the tables behind DailyTable and the line builders
 * have to be filled before a page opens.
 */
#include "drivers/family_k/win/stored_pages_win.h"

#include <string>
#include <vector>

#include "common/win/driver_dialogs.h"
#include "drivers/family_k/found_devices.h"
#include "drivers/family_k/point_names.h"
#include "drivers/family_k/win/dialog_texts.h"
#include "drivers/family_k/win/lcd_dialog.h"
#include "drivers/family_k/win/print_win.h"

namespace {

// Gives an empty string when no text loader is set, because the buffer starts out empty.
std::string Text(int id) {
  char text[100] = "";
  if (LoadStringFn texts = DriverTexts()) texts(id, text, sizeof text);
  return text;
}

// A horizontal position in the dialog's units (what LB_SETTABSTOPS takes).
int DialogUnits(HWND dialog, int pixels) {
  // Mapping 4 horizontal units gives their width in pixels. If that is 8, then 100 pixels become
  // 100 * 4 / 8 = 50 units.
  RECT unit = {0, 0, 4, 8};
  MapDialogRect(dialog, &unit);
  return unit.right > 0 ? pixels * 4 / unit.right : pixels;
}

void FillList(HWND dialog, const std::vector<std::string>& lines) {
  HWND list = GetDlgItem(dialog, 1211);
  // Emptying the list first lets a page be filled again without doubling its lines.
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  for (const std::string& line : lines) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

INT_PTR PageProc(HWND dialog, UINT message, WPARAM wParam, const DlgTextPair* texts, int count,
                 void (*show)(HWND), void (*print)(LoadStringFn)) {
  switch (message) {
    case WM_INITDIALOG:
      // Set for as long as the page is up; both ways of closing, OK and Cancel, clear it again
      // below.
      SetupShared().subDialogOpen = 1;
      CenterDlgHorz(dialog);
      LoadDlgTexts(dialog, texts, count, DriverTexts());
      show(dialog);
      // The values are shown, not edited: the focus starts on Close.
      SetFocus(GetDlgItem(dialog, IDCANCEL));
      // FALSE keeps the focus just set; TRUE would let Windows move it to its default control.
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) == 1151 && HIWORD(wParam) == BN_CLICKED) {
        print(DriverTexts());
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) {
        SetupShared().subDialogOpen = 0;
        EndDialog(dialog, 1);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

void ShowDataPointLabel(const DataPoint& point, HWND dialog) {
  if (!point.text || !point.labelControl) return;
  SetDlgItemTextA(dialog, point.labelControl, Text(point.text).c_str());
  // Registers 22 to 41 also show the point's name, in the control numbered 20 above the label.
  if (point.reg >= 22 && point.reg <= 41) SetDlgItemTextA(dialog, point.labelControl + 20, point.name);
  if (point.format != 8 || !point.valueControl) return;
  // A choice: the combo box offers the choice texts.
  SendDlgItemMessageA(dialog, point.valueControl, CB_RESETCONTENT, 0, 0);
  // One entry for each value from min to max: with min 0 and max 3 the texts spinControl to
  // spinControl + 3 are added.
  for (int i = 0; i <= point.max - point.min; ++i)
    SendDlgItemMessageA(dialog, point.valueControl, CB_ADDSTRING, 0,
                        reinterpret_cast<LPARAM>(Text(point.spinControl + i).c_str()));
}

void ShowDataPointValue(const DataPoint& point, HWND dialog) {
  if (!point.text || !point.valueControl) return;
  if (point.format == 8) {
    // The value serves as the zero-based index, so ShowDataPointLabel must have filled the combo
    // box before.
    SendDlgItemMessageA(dialog, point.valueControl, CB_SETCURSEL, static_cast<WPARAM>(point.value), 0);
    return;
  }
  SetDlgItemTextA(dialog, point.valueControl, point.valueText);
  // Text written by the program should not count as the user's typing.
  SendDlgItemMessageA(dialog, point.valueControl, EM_SETMODIFY, FALSE, 0);
}

void ShowDailyPage(HWND dialog) {
  HWND list = GetDlgItem(dialog, 1211);
  RECT r;
  GetClientRect(list, &r);
  int stops[2] = {DialogUnits(dialog, r.right / 2), DialogUnits(dialog, r.right * 8 / 10)};
  SendMessageA(list, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops));
  for (int row = 0; row < kDailyRows; ++row) {
    // The label goes first: for a choice it resets the combo box, which would drop a selection
    // made earlier.
    ShowDataPointLabel(DailyTable()[row], dialog);
    ShowDataPointValue(DailyTable()[row], dialog);
  }
  const std::string date = Text(28513) + FoundDevices().dayBeforeText;
  SetDlgItemTextA(dialog, 1133, date.c_str());
  FillList(dialog, DailyHarmonicLines(DriverTexts()));
}

void ShowStatisticsPage(HWND dialog) {
  HWND list = GetDlgItem(dialog, 1211);
  RECT listRect;
  GetWindowRect(list, &listRect);
  int stops[3];
  const int columns[3] = {1134, 1132, 1133};
  for (int i = 0; i < 3; ++i) {
    RECT c;
    GetWindowRect(GetDlgItem(dialog, columns[i]), &c);
    // Both rectangles are in screen coordinates, so their difference is the heading's offset from
    // the list: a heading at 300 over a list at 180 gives 120 pixels.
    stops[i] = DialogUnits(dialog, c.left - listRect.left);
  }
  SendMessageA(list, LB_SETTABSTOPS, 3, reinterpret_cast<LPARAM>(stops));
  FillList(dialog, StatisticsLines(DriverTexts()));
}

extern "C" INT_PTR __stdcall Page1Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return PageProc(dialog, message, wParam, family_k::kPage1Texts,
                  sizeof family_k::kPage1Texts / sizeof family_k::kPage1Texts[0], ShowDailyPage,
                  PrintDailyPageToPrinter);
}

extern "C" INT_PTR __stdcall StatsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return PageProc(dialog, message, wParam, family_k::kStatsTexts,
                  sizeof family_k::kStatsTexts / sizeof family_k::kStatsTexts[0], ShowStatisticsPage,
                  PrintStatisticsPageToPrinter);
}

INT_PTR OpenDailyPage(HINSTANCE instance, HWND owner) {
  // Returns 1 once the page is closed, or the failure value of DialogBoxParamA if it could not be
  // shown.
  return DialogBoxParamA(instance, "PAGE1", owner, Page1Proc, 0);
}

INT_PTR OpenStatisticsPage(HINSTANCE instance, HWND owner) {
  return DialogBoxParamA(instance, "STATISTICS", owner, StatsProc, 0);
}
