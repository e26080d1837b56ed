#include "common/text_fit.h"

#include <cstring>

int FitTextToBox(char* line, int boxWidth, TextMeasure measure, void* context) {
  int n = static_cast<int>(strlen(line));
  int width = measure(context, line, n);
  while (width > boxWidth && n > 1) {
    char removed = line[--n];
    line[n] = 0;
    if (removed != ' ') line[n - 1] = '.';
    width = measure(context, line, n);
  }
  return width;
}
