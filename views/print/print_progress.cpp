#include "views/print/print_progress.h"

#include <cstdio>
#include <cstring>

#include "core/model/language_store.h"

void FormatProgressLine(int kind, int value, char* out, int size) {
  if (size <= 0) return;
  char line[112] = "";
  if (value < 0) {
    LoadStringX(kTextFinishing, line, sizeof line);
  } else {
    char format[69];
    LoadStringX(kind == kProgressListing ? kTextListingProgress : kTextPictureProgress, format, sizeof format);
    if (value > 100) value = 100;
    // The format comes from the language file and takes one %d.
    std::snprintf(line, sizeof line, format, value);
    if (kind > kProgressPageBase) {
      int used = static_cast<int>(std::strlen(line));
      char word[101];
      int room = 100 - 10 - used;
      if (room < 1) room = 1;
      LoadStringX(kTextPageWord, word, room < static_cast<int>(sizeof word) ? room + 1 : static_cast<int>(sizeof word));
      std::snprintf(line + used, sizeof line - used, " %s %d", word, kind - kProgressPageBase);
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
  return ClampInt(RoundScaled(static_cast<double>(progress - pageWidth) * w / pageWidth), 0, w);
}
