// Fitting one line of text into a box of a given pixel width, shared by the
// drawing helpers and testable without a device context.
#pragma once

#include <string>
#include <vector>

// Measures the first n characters of a text in pixels.
using TextMeasure = int (*)(void* context, const char* text, int n);

// Shortens `line` in place until it fits `boxWidth`: each step removes the
// last character and, unless that was a space, turns the new last character
// into '.'; a single character is never removed. Returns the text's width.
int FitTextToBox(char* line, int boxWidth, TextMeasure measure, void* context);

// Breaks a text into lines no wider than `boxWidth`: a line ends before the
// word that would make it wider (at least one word stays on it), the blanks
// between the words at a break are dropped, and a word wider than the box
// on its own is shortened as FitTextToBox does.
std::vector<std::string> WrapTextToBox(const char* text, int boxWidth, TextMeasure measure, void* context);
