/*
 * Asks for what a print-out or conversion needs before it starts: a title, a title with a time
 * range, or a name. The three Ask functions preset the shared PrintTitleState, with printMode at 0
 * or below, and show a modal dialog; its procedure fills the fields from that state and on OK
 * writes the input back with a printMode of 1 or 2. A printMode that is still not positive
 * afterwards therefore means the user cancelled.
 */
#include "views/print/win/print_title_win.h"

#include <cstdio>
#include <cstring>

#include "common/text_helpers.h"
#include "core/model/time_base.h"
#include "views/print/print_range.h"
#include "views/print/print_title.h"
#include "core/shell/win/language_win.h"
#include "core/shell/win/ui_win.h"

namespace {

enum : int {
  kTitleTemplate = 3400,
  kRangeTemplate = 3401,
  kNameTemplate = 3402,
  // Used in all three templates; in the name dialog this edit holds the conversion name.
  kTitleEdit = 3410,
  kFromEdit = 3411,
  kToEdit = 3412,
  kPagesBox = 3710,
  kColumnsBox = 3711,
  kBadRangeText = 6164,
  kTitleChars = 98,
  kRangeChars = 48,
};

// The kept title, or the current date when none was typed yet or the kept
// one is the continuous print-out's proposal, which named its recording.
void ShowTitle(HWND dialog) {
  SetDlgItemTextA(dialog, kTitleEdit, OfferPrintTitle(FormatTime(Now(), nullptr, -2)));
}

// The extra character is the terminator, so up to 98 characters are kept. A confirmed text counts
// as the user's own from then on, even when it was left as proposed.
void TakeTitle(HWND dialog) {
  PrintTitleState& s = PrintTitle();
  GetDlgItemTextA(dialog, kTitleEdit, s.title, kTitleChars + 1);
  s.titleIsProposal = false;
}

// Reads a range edit: 1 with the time (or -1.0 for an empty text), 0 when
// the text is not a date-time.
int ReadRangeEdit(HWND dialog, int control, double* time) {
  char text[kRangeChars + 1] = "";
  GetDlgItemTextA(dialog, control, text, sizeof text);
  // Text of blanks alone thus counts as empty, meaning no limit was entered, and not as a bad
  // date.
  TrimBlanks(text);
  if (!text[0]) {
    *time = -1.0;
    return 1;
  }
  *time = ParsePrintDateTime(-1, text);
  return *time >= 0;
}

}  // namespace

// On entry printMode selects the box to show: -1 the first, -2 the second, another value neither.
// OK then overwrites it with the answer.
extern "C" INT_PTR CALLBACK PrintingTitle(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
  PrintTitleState& s = PrintTitle();
  switch (msg) {
    case WM_INITDIALOG:
      DlgInitTexts(dialog, kTitleTemplate);
      ShowWindow(GetDlgItem(dialog, kPagesBox), s.printMode == -1 ? SW_SHOW : SW_HIDE);
      ShowWindow(GetDlgItem(dialog, kColumnsBox), s.printMode == -2 ? SW_SHOW : SW_HIDE);
      ShowTitle(dialog);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK:
          // At most one box is visible, so testing both covers either case: 2 when ticked, 1 when
          // not.
          s.printMode = IsDlgButtonChecked(dialog, kPagesBox) == BST_CHECKED ||
                                IsDlgButtonChecked(dialog, kColumnsBox) == BST_CHECKED
                            ? 2
                            : 1;
          TakeTitle(dialog);
          EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        default:
          return LOWORD(wp) == kTitleEdit;
      }
  }
  return FALSE;
}

extern "C" INT_PTR CALLBACK PrintingTitle2(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
  PrintTitleState& s = PrintTitle();
  switch (msg) {
    case WM_INITDIALOG: {
      DlgInitTexts(dialog, kRangeTemplate);
      ShowTitle(dialog);
      char text[kTimeTextSize];
      // A negative time stands for an open end and shows as an empty field, which ReadRangeEdit
      // turns back into -1.0.
      std::snprintf(text, sizeof text, "%s", s.rangeFrom >= 0 ? FormatTime(s.rangeFrom, nullptr, -4) : "");
      SetDlgItemTextA(dialog, kFromEdit, text);
      std::snprintf(text, sizeof text, "%s", s.rangeTo >= 0 ? FormatTime(s.rangeTo, nullptr, -4) : "");
      SetDlgItemTextA(dialog, kToEdit, text);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK: {
          // Taken before the range is checked, so the typed title is kept even when a range text
          // is rejected.
          TakeTitle(dialog);
          double from = -1.0, to = -1.0;
          // Both ends are read into locals and stored only when both are valid; on a bad text the
          // dialog stays open with the shared range unchanged.
          if (!ReadRangeEdit(dialog, kFromEdit, &from) || !ReadRangeEdit(dialog, kToEdit, &to)) {
            MsgBoxId(Shell.mainWindow, MB_ICONHAND | MB_OK, kBadRangeText);
            return TRUE;
          }
          s.rangeFrom = from;
          s.rangeTo = to;
          s.printMode = 1;
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
      }
      break;
  }
  return FALSE;
}

extern "C" INT_PTR CALLBACK PrintingTitle3(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
  PrintTitleState& s = PrintTitle();
  switch (msg) {
    case WM_INITDIALOG:
      DlgInitTexts(dialog, kNameTemplate);
      SetDlgItemTextA(dialog, kTitleEdit, s.conversionName);
      // Limits typing only, not text set by the program; the name was already fitted before the
      // dialog opened.
      SendDlgItemMessageA(dialog, kTitleEdit, EM_LIMITTEXT, kConversionNameLength, 0);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK: {
          char text[kRangeChars + 1] = "";
          GetDlgItemTextA(dialog, kTitleEdit, text, sizeof text);
          FitConversionName(text, s.conversionName);
          s.printMode = 1;
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
      }
      break;
  }
  return FALSE;
}

// Gives 1 for a plain OK and 2 with the box ticked. After a cancel the argument itself comes back,
// so callers must pass 0 or less to tell the two apart.
int AskPrintTitle(int printMode) {
  PrintTitleState& s = PrintTitle();
  s.printMode = static_cast<signed char>(printMode);
  ShowDialog(kTitleTemplate, Shell.mainWindow, PrintingTitle);
  return s.printMode;
}

// Gives 1 on OK with the entered range in the shared state, and 0 on cancel, when the state holds
// the range offered here.
int AskPrintRange(double from, double to) {
  PrintTitleState& s = PrintTitle();
  s.printMode = 0;
  s.rangeFrom = from;
  s.rangeTo = to;
  ShowDialog(kRangeTemplate, Shell.mainWindow, PrintingTitle2);
  return s.printMode >= 1;
}

// The name is both proposal and result: it is written back only after OK, and a cancel leaves the
// caller's text as it was.
int AskConversionName(char* name) {
  PrintTitleState& s = PrintTitle();
  FitConversionName(name, s.conversionName);
  s.printMode = 0;
  ShowDialog(kNameTemplate, Shell.mainWindow, PrintingTitle3);
  if (s.printMode < 1) return 0;
  FitConversionName(s.conversionName, name);
  return 1;
}
