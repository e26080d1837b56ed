// The print title dialogs: 3400 (title, and for the picture and listing
// print-outs a checkbox), 3401 (title and the event list's date-time range)
// and 3402 (the eight-character name of the family K memory conversion).
// Their results go to PrintTitle() (views/print/print_title.h).
#pragma once

#include <windows.h>

extern "C" INT_PTR CALLBACK PrintingTitle(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
extern "C" INT_PTR CALLBACK PrintingTitle2(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
extern "C" INT_PTR CALLBACK PrintingTitle3(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

// Shows dialog 3400 with the given print mode (-1, -2 or 0) over the main
// window; the resulting print mode, <= 0 when the user cancelled.
int AskPrintTitle(int printMode);
// Shows dialog 3401 with the range from..to; 1 on OK (the range and title
// then in PrintTitle()), 0 on Cancel.
int AskPrintRange(double from, double to);
// Shows dialog 3402 with the proposal in name (8 characters); on OK name
// holds the chosen name cut or padded to 8 characters and the result is 1,
// on Cancel 0 and name is left as it was.
int AskConversionName(char* name);
