// Small portable services of the user interface: time texts of the views,
// tick-count waits and the rectangle that the views occupy.
#pragma once

#include <cstdint>

// Milliseconds as seconds with the decimal separator: 1500 -> "1.5", -500 -> "-0.5".
void MsToText(char* out, long ms);
// A time column of the views: sign, seconds with 1..5 digits and four decimals,
// cut by the column's digit count and right-aligned to columnWidth.
void FormatSeconds(char* out, long ms, long largest, int displayDigits, int columnWidth);
// Milliseconds since an earlier tick count; 100,000 when the counter wrapped.
uint32_t TicksSince(uint32_t earlier);
// Waits by polling the tick count until n milliseconds have passed.
uint32_t WaitTicks(uint32_t n);

struct UiRect {
  int left, top, right, bottom;
};
// The part of the main window's client area in which the views lie: the
// client, reduced to the designed layout size unless full, below the toolbar,
// moved by the scroll positions.
UiRect ComputeViewRect(const UiRect& client, int full, int layoutWidth, int layoutHeight, int toolbarHeight,
                       int scrollX, int scrollY);
// Height of the status line for a UI line height.
int StatusLineHeightFor(int lineHeight);
// Target digit width and line height of the UI font for the system font's metrics.
void UiFontTargets(int systemDigitWidth, int systemLineHeight, int* width, int* height);
// One step of fitting a font: the new description width and height for the
// measured sizes, each at least one below the old value. false when the
// measured font already fits.
bool FitFontStep(int targetWidth, int targetHeight, int measuredWidth, int measuredHeight, int* width,
                 int* height);
