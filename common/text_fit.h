// Fitting one line of text into a box of a given pixel width, shared by the
// drawing helpers and testable without a device context.
#pragma once

// Measures the first n characters of a text in pixels.
using TextMeasure = int (*)(void* context, const char* text, int n);

// Shortens `line` in place until it fits `boxWidth`: each step removes the
// last character and, unless that was a space, turns the new last character
// into '.'; a single character is never removed. Returns the text's width.
int FitTextToBox(char* line, int boxWidth, TextMeasure measure, void* context);
