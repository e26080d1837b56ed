/*
 * Makes texts fit a pixel width by measuring candidate strings through the caller's callback:
 * wrapping first splits at blanks, then hands each line to the shortening loop, which alters only
 * those still too wide.
 */
#include "common/text_fit.h"

#include <cstring>

int FitTextToBox(char* line, int boxWidth, TextMeasure measure, void* context) {
  int n = static_cast<int>(strlen(line));
  int width = measure(context, line, n);
  while (width > boxWidth && n > 1) {
    // At 10 pixels per character and a box of 40, "Motors" becomes "Moto.", then "Mot.".
    char removed = line[--n];
    line[n] = 0;
    if (removed != ' ') line[n - 1] = '.';
    width = measure(context, line, n);
  }
  return width;
}

std::vector<std::string> WrapTextToBox(const char* text, int boxWidth, TextMeasure measure, void* context) {
  std::vector<std::string> lines;
  std::string line;
  const char* p = text ? text : "";
  while (*p) {
    while (*p == ' ') ++p;
    const char* end = p;
    while (*end && *end != ' ') ++end;
    if (end == p) break;
    const std::string word(p, end);
    const std::string longer = line.empty() ? word : line + " " + word;
    // An empty line takes its word unmeasured; one too wide is shortened in the last loop.
    if (!line.empty() && measure(context, longer.c_str(), static_cast<int>(longer.size())) > boxWidth) {
      lines.push_back(line);
      line = word;
    } else {
      line = longer;
    }
    p = end;
  }
  if (!line.empty()) lines.push_back(line);
  for (std::string& l : lines) {
    std::vector<char> fitted(l.begin(), l.end());
    fitted.push_back(0);
    FitTextToBox(fitted.data(), boxWidth, measure, context);
    l = fitted.data();
  }
  return lines;
}
