// Command 1007: the picture of the current view, one page or a finished
// recording page by page, drawn into a memory bitmap through the view's
// print hook and stretched onto the page in 10 x 10 cells.
#pragma once

#include <windows.h>

void PrintViewPicture();
// Sends the current recording view to its start (next 0) or one view page
// on; 1 when its position changed.
int PageViewOn(int next);
int StretchBandToPrinter(HDC screen, HDC memory, HDC printer, int sx, int sy, int sw, int sh, int dx, int dy,
                         int dw, int dh);
void ReportPrintError(int code);
