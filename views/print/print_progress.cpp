/*
 * Turns progress numbers into display values: FormatProgressLine builds a line of text from
 * language formats, and the two bar functions scale page positions to pixels through a shared
 * rounding helper and a shared clamp. No state is kept between calls.
 */
#include "views/print/print_progress.h"

#include <cstdio>
#include <cstring>


void FormatProgressLine(const ProgressTexts& texts, int kind, int value, char* out, int size) {
  if (size <= 0) return;
  char line[128] = "";
  if (value < 0) {
    std::snprintf(line, sizeof line, "%s", texts.finishing);
  } else {
    // The format comes from the language file (at most 68 characters) and
    // takes one %d.
    char format[69];
    std::snprintf(format, sizeof format, "%s", kind == kProgressListing ? texts.listing : texts.picture);
    if (value > 100) value = 100;
    std::snprintf(line, 101, format, value);
    if (kind > kProgressPageBase) {
      int used = static_cast<int>(std::strlen(line));
      // Ten characters are set aside for the two blanks and the page number: after a 30-character
      // line the word may take 60, and kind 13 then ends the line with 3.
      int room = 100 - 10 - used;
      if (room < 0) room = 0;
      std::snprintf(line + used, sizeof line - used, " %.*s %d", room, texts.pageWord, kind - kProgressPageBase);
    }
  }
  std::snprintf(out, size, "%s", line);
}

static int RoundScaled(double v) { return static_cast<int>(v + 0.5); }

static int ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

ProgressBarFill PageBarFill(int progress, int pageWidth, int w, int rangeStart, int rangeEnd) {
  ProgressBarFill bar{0, {-1, -1}};
  if (pageWidth <= 0 || w <= 0) return bar;
  bar.fill = ClampInt(RoundScaled(static_cast<double>(progress) * w / pageWidth), 0, w);
  if (rangeStart != rangeEnd) {
    int bounds[2] = {rangeStart, rangeEnd};
    for (int k = 0; k < 2; ++k) {
      int m = RoundScaled(static_cast<double>(bounds[k]) * w / pageWidth);
      bar.marker[k] = m > w - 1 ? w - 1 : m;
    }
  }
  return bar;
}

int NextPageBarFill(int progress, int pageWidth, int w) {
  if (pageWidth <= 0 || w <= 0) return 0;
  // Until progress passes the page's width the difference is not positive and the bar stays empty;
  // progress 2500 on a 2000-pixel page with w 100 fills 25.
  return ClampInt(RoundScaled(static_cast<double>(progress - pageWidth) * w / pageWidth), 0, w);
}
