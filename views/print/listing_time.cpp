#include "views/print/listing_time.h"

#include <cstring>

#include "common/settings_helpers.h"

namespace {

constexpr int kTextSize = static_cast<int>(sizeof(ListingTimeColumn::previous));

inline int CopyPart(ListingTimeColumn* column, const char* now, int n, int diff, int m, char* out, int size);

// The part of now (n characters, in a buffer of kTextSize) that the row
// prints; its first same characters are known to equal the previous row's.
// now becomes the previous text. Every row of a listing passes here, so
// nothing is formatted or measured twice.
int TimePartOf(ListingTimeColumn* column, char* now, int n, int same, char decimal, char* out, int size) {
  if (column->first) {
    // The first row compares against itself.
    std::memcpy(column->previous, now, static_cast<size_t>(n) + 1);
    column->previousLength = n;
    column->first = false;
  }
  const char* previous = column->previous;
  const int m = column->previousLength;
  // A shorter text is lengthened to the previous one's length, with the
  // decimal separator where the seconds had no fraction.
  while (n < m && n < kTextSize - 1) {
    now[n] = n == 19 ? decimal : '0';
    ++n;
  }
  now[n] = '\0';
  int diff = same;
  while (diff < n && now[diff] == previous[diff]) ++diff;
  if (diff >= n && n == m) diff = -1;  // no difference
  return CopyPart(column, now, n, diff, m, out, size);
}

// The printed part of a row text now (n characters) that first differs
// from the previous text (m characters) at diff (-1: not at all); now
// becomes the previous text unless it already is.
inline int CopyPart(ListingTimeColumn* column, const char* now, int n, int diff, int m, char* out, int size) {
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
  int k = (to < n ? to + 1 : n) - from;
  if (k > 12) k = 12;
  if (k > size - 1) k = size - 1;
  if (k < 0) k = 0;
  std::memcpy(out, now + from, static_cast<size_t>(k));
  if (size > 0) out[k] = '\0';
  if (now != column->previous) std::memcpy(column->previous, now, static_cast<size_t>(n) + 1);
  column->previousLength = n;
  return k;
}

// A row of the same second as the previous one, whose text began with the
// same clock: only the fraction (lengthened as TimePartOf does) is
// compared and written over the previous text, which then is the row's.
int SameSecondPart(ListingTimeColumn* column, const char* fraction, int fractionLength, char decimal, char* out,
                   int size) {
  char* previous = column->previous;
  const int m = column->previousLength;
  int diff = -1;
  int i = column->clockLength;
  for (int j = 0; j < fractionLength; ++i, ++j) {
    if (diff < 0 && previous[i] != fraction[j]) diff = i;
    previous[i] = fraction[j];
  }
  for (; i < m && i < kTextSize - 1; ++i) {
    const char c = i == 19 ? decimal : '0';
    if (diff < 0 && previous[i] != c) diff = i;
    previous[i] = c;
  }
  previous[i] = '\0';
  return CopyPart(column, previous, i, diff, m, out, size);
}

}  // namespace

int ListingTimePart(ListingTimeColumn* column, const char* text, char decimal, char* out, int size) {
  column->valid = false;  // the kept second no longer matches the previous text
  char now[kTextSize];
  int n = 0;
  while (n < kTextSize - 1 && text[n]) {
    now[n] = text[n];
    ++n;
  }
  return TimePartOf(column, now, n, 0, decimal, out, size);
}

int ListingTimePartAt(ListingTimeColumn* column, double t, char decimal, char* out, int size) {
  const char separator = DecimalSeparator();
  // Only the usual texts are put together here: a point or a comma
  // separator, a time from the origin on.
  if (!(t >= 0) || (separator != '.' && separator != ','))
    return ListingTimePart(column, FormatTime(t, nullptr, 10), decimal, out, size);
  const int64_t second = TimeSeconds(t);
  char fraction[8];
  const int fractionLength = TimeFractionText(TimeNanos(t), separator, fraction);
  const bool sameSecond = column->valid && column->second == second && column->separator == separator;
  if (!sameSecond) {
    // A new second: its date and clock as FormatTime writes them, kept
    // when the text ends with the fraction worked out here.
    const char* text = FormatTime(t, nullptr, 10);
    const int length = static_cast<int>(std::strlen(text));
    const int clockLength = length - fractionLength;
    if (clockLength <= 0 || clockLength + 8 >= kTextSize ||
        std::memcmp(text + clockLength, fraction, static_cast<size_t>(fractionLength)) != 0)
      return ListingTimePart(column, text, decimal, out, size);
    std::memcpy(column->clock, text, static_cast<size_t>(clockLength));
    column->clockLength = clockLength;
    column->second = second;
    column->separator = separator;
  }
  if (sameSecond && !column->first) return SameSecondPart(column, fraction, fractionLength, decimal, out, size);
  char now[kTextSize];
  const int clockLength = column->clockLength;
  std::memcpy(now, column->clock, static_cast<size_t>(clockLength));
  std::memcpy(now + clockLength, fraction, static_cast<size_t>(fractionLength));
  // The previous row of the same second began with the same clock text.
  const int same = sameSecond && !column->first ? clockLength : 0;
  const int k = TimePartOf(column, now, clockLength + fractionLength, same, decimal, out, size);
  column->valid = true;
  return k;
}
