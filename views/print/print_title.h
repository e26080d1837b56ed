// What the print title dialogs share with the print-outs, kept while the
// program runs: the print title, the print mode, the event range and the
// eight-character name of the family K memory conversion.
#pragma once

constexpr int kPrintTitleSize = 99;  // 98 characters and the terminator
constexpr int kConversionNameLength = 8;

struct PrintTitleState {
  char title[kPrintTitleSize] = "";
  // The title is still what the continuous print-out proposed (the date and
  // the name of the recording shown then): the other print-outs propose
  // their own title instead of naming a recording that may no longer be
  // the one they print.
  bool titleIsProposal = false;
  // In: -1 offers checkbox 3710, -2 checkbox 3711, 0 none. Out: 1 (OK),
  // 2 (OK with the box checked); unchanged on Cancel.
  signed char printMode = 0;
  double rangeFrom = -1.0, rangeTo = -1.0;  // -1.0: no time given
  char conversionName[kConversionNameLength + 1] = "        ";
};
PrintTitleState& PrintTitle();

// The continuous print-out's proposed title: the date and time and, when a
// recording is shown (path not empty), two blanks, the label, a blank and
// the file's name without its folder. The start of the name is cut so that
// the whole stays within the print title's 98 characters.
void ContPrintDefaultTitle(const char* time, const char* label, const char* path, char out[kPrintTitleSize]);

// The title the user left in the continuous print-out's dialog: it becomes
// the print title (cut to 98 characters), remembered as the dialog's own
// proposal when the user kept that unchanged.
void KeepContPrintTitle(const char* typed, const char* proposed);
// The title the title dialogs show: the kept title, or `now` (the current
// date) when none was typed yet or the kept one is the continuous
// print-out's unchanged proposal. A title the user typed stays.
const char* OfferPrintTitle(const char* now);

// Cuts a text to eight characters and pads it with blanks to exactly eight.
void FitConversionName(const char* text, char out[kConversionNameLength + 1]);
