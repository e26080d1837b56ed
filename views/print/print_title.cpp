#include "views/print/print_title.h"

#include <cstring>

PrintTitleState& PrintTitle() {
  static PrintTitleState state;
  return state;
}

void FitConversionName(const char* text, char out[kConversionNameLength + 1]) {
  int n = 0;
  if (text)
    for (; n < kConversionNameLength && text[n]; ++n) out[n] = text[n];
  for (; n < kConversionNameLength; ++n) out[n] = ' ';
  out[kConversionNameLength] = '\0';
}
