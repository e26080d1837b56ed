// Date-time texts of the print-outs: the from/to range of the event list and
// the date and time at the start of each event text.
#pragma once

// Reads "dd.mm.yyyy hh:mm:ss" (as "%d.%d.%d %d:%d:%d", all six numbers,
// day 1..31, month 1..12, year 1990..2030, hour 0..23, minute and second
// 0..59) and gives the program time of that moment, or -1. With index >= 0
// the text is the event text of that index in the program's event list and
// the date-time is searched in its first 131 characters: the first place
// with digits at 0 and 1, '.' at 2 and 5 and ':' at 13 and 16 while 19
// characters remain. Index < 0 reads the given text as it is.
double ParsePrintDateTime(int index, const char* text);
// The same search in a given event text (ParsePrintDateTime with index >= 0
// applies it to the event list's text).
double EventTextTime(const char* eventText);

// The events that the range from..to selects (-1.0: not given, taken as the
// first or the last event's time; from > to are swapped). first is the first
// event not more than 1e-7 s before from, last the last not more than 1e-7 s
// after to. Returns 0 when no event lies in the range.
int SelectEventRange(const double* times, int count, double from, double to, int* first, int* last);
