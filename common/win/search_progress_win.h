// The progress window of a search over an instrument line whose time-outs
// over every station can add up to more than a user waits without a word:
// it says that the instruments are looked for, counts the seconds and has a
// Cancel button. The searches themselves are portable; the program's and
// the family I driver's bus links run this window for them.
//
// Searches nest (a bus search asks the line-protocol instruments in a
// search of its own): the window stands from the first long search's
// beginning until the outermost search ends, and a cancel holds until then,
// so that every search inside ends too. While the window stands its owner is
// disabled; only the window's own messages and the program's paints are let
// through, everything else waits in the queue for the end of the search.
#pragma once

#include <windows.h>

#include "common/driver_text.h"

struct SearchProgressTexts {
  const char* caption;
  const char* line;    // printf format of the seconds passed (one %d)
  const char* cancel;  // the button
};

// longSearch: show the window (unless it stands already). owner: the window
// it stands over (the active window when nullptr).
void SearchProgressBegin(bool longSearch, HWND owner, const SearchProgressTexts& texts);
// The same over the active window with the program's texts of the window
// (caption, seconds line and Cancel of common/text_ids/bus.h), looked up
// through texts: the program's own lookup, or the one a driver library was
// handed. Without a lookup there are no texts and no window is shown.
void SearchProgressBeginWithTexts(bool longSearch, LoadStringFn texts);
// Keeps the window up to date and takes its Cancel (the button, Esc or the
// window's close box): false once the user cancelled.
bool SearchProgressGoesOn();
void SearchProgressEnd();
