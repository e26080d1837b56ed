// The text print-outs: one line printer (PrintTextLine) on portrait pages,
// and the event list of the last memory readout (command 1523).
#pragma once

#include <windows.h>

// Prints the line buffer at the left margin and moves down a line, ending
// the page and starting the next when the line would pass the page's
// bottom; -1 when the printer fails or the job was aborted.
int PrintTextLine(HDC printer);
void PrintEventList();
// The reading listing: of the whole recording (selection 0, command 1008:
// after the title dialog, the recorded channels and all records, or with
// its box ticked what the current view shows) or of the rows selected in
// the logger (selection 1, command 1522).
void PrintDataList(int selection);
