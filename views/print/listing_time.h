// The reading listing's time column: of each row's full time text
// ("yyyy.mm.dd hh:mm:ss,fffffffff" without trailing zeros) only the part
// that changed since the previous row is printed, at most 12 characters.
#pragma once

struct ListingTimeColumn {
  char previous[64] = "";
  bool first = true;
};

// The printed part of a row's time text; decimal is the program's decimal
// separator. out receives at most 12 characters.
void ListingTimePart(ListingTimeColumn* column, const char* text, char decimal, char* out, int size);
