// The reading listing's time column: of each row's full time text
// ("yyyy.mm.dd hh:mm:ss,ffffff" as FormatTime code 10 writes it: whole
// microseconds, trailing zeros removed) only the part that changed since
// the previous row is printed, at most 12 characters. A text with a longer
// fraction is taken alike.
#pragma once

#include <cstdint>

#include "core/model/time_base.h"

struct ListingTimeColumn {
  char previous[64] = "";
  int previousLength = 0;
  bool first = true;
  // ListingTimePartAt: the record time's text of its whole second (date
  // and clock, FormatTime code 10 without the fraction) and the separator
  // it was made with; valid is false until one is kept.
  bool valid = false;
  int64_t second = 0;
  char separator = 0;
  int clockLength = 0;
  char clock[kTimeTextSize] = "";
};

// The printed part of a row's time text; decimal is the program's decimal
// separator. out receives at most 12 characters. Returns the part's length.
int ListingTimePart(ListingTimeColumn* column, const char* text, char decimal, char* out, int size);

// The same for the record time t as FormatTime(t, nullptr, 10) writes it:
// the date and clock are formatted once for each whole second, a row of
// the same second adds only its fraction and is compared from there on.
int ListingTimePartAt(ListingTimeColumn* column, double t, char decimal, char* out, int size);
