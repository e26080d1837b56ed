#include "views/print/listing_time.h"

#include <cstring>

namespace {

// Copies at most size - 1 characters and ends the text (every row of a
// listing passes here, so without a format call).
void CopyText(char* out, int size, const char* text) {
  int n = 0;
  while (n < size - 1 && text[n]) {
    out[n] = text[n];
    ++n;
  }
  out[n] = '\0';
}

}  // namespace

void ListingTimePart(ListingTimeColumn* column, const char* text, char decimal, char* out, int size) {
  char now[64];
  CopyText(now, sizeof now, text);
  if (column->first) {
    // The first row compares against itself.
    CopyText(column->previous, sizeof column->previous, now);
    column->first = false;
  }
  const int m = static_cast<int>(std::strlen(column->previous));
  int n = static_cast<int>(std::strlen(now));
  // A shorter text is lengthened to the previous one's length, with the
  // decimal separator where the seconds had no fraction.
  while (n < m && n < static_cast<int>(sizeof now) - 1) {
    now[n] = n == 19 ? decimal : '0';
    ++n;
  }
  now[n] = '\0';
  int diff = 0;
  while (diff < n && now[diff] == column->previous[diff]) ++diff;
  if (diff >= n && n == m) diff = -1;  // no difference
  int from, to;
  if (diff < 0) {
    from = 11, to = 18;
  } else if (diff <= 3) {
    from = 0, to = 9;
  } else if (diff <= 6) {
    from = 5, to = 15;
  } else if (diff <= 9) {
    from = 8, to = 18;
  } else if (diff <= 12) {
    from = 11, to = 22;
  } else if (diff <= 15) {
    if (m >= 24)
      from = 14, to = 25;
    else
      from = 11, to = 22;
  } else if (diff <= 19) {
    if (m < 24)
      from = 11, to = 22;
    else if (m >= 27)
      from = 17, to = 28;
    else
      from = 14, to = 25;
  } else {
    from = 17, to = 28;
  }
  char part[16] = "";
  int k = 0;
  for (int i = from; i <= to && i < n && k < 12; ++i) part[k++] = now[i];
  part[k] = '\0';
  CopyText(out, size, part);
  CopyText(column->previous, sizeof column->previous, now);
}
