/*
 * Turns times into text, polls the tick count, and works out sizes and positions for views, status
 * line and font. WaitTicks measures through TicksSince and so shares its answer for a wrapped
 * counter. The rest is plain arithmetic on the arguments, and results go to caller buffers that
 * must be large enough.
 */
#include "core/shell/ui_utils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/platform.h"
#include "common/settings_helpers.h"

void MsToText(char* out, long ms) {
  long s = ms / 1000;
  // The remainder takes the sign of ms. For -500 the quotient is 0 and would lose the minus, hence
  // the "-0" case.
  long r = ms % 1000;
  if (s == 0 && r < 0)
    strcpy(out, "-0");
  else
    sprintf(out, "%ld", s);
  if (r != 0) {
    char digits[8];
    sprintf(digits, "%03ld", labs(r));
    // Trailing zeros go, leading ones stay: 1050 gives "050", then "05", so "1.05". A nonzero
    // remainder leaves at least one digit.
    int n = 3;
    while (n > 0 && digits[n - 1] == '0') --n;
    digits[n] = 0;
    size_t len = strlen(out);
    out[len] = DecimalSeparator();
    strcpy(out + len + 1, digits);
  }
}

void FormatSeconds(char* out, long ms, long largest, int displayDigits, int columnWidth) {
  char sign = ms < 0 ? '-' : ' ';
  long a = labs(ms);
  int digits = largest < 10000      ? 1
               : largest < 100000   ? 2
               : largest < 1000000  ? 3
               : largest < 10000000 ? 4
                                    : 5;
  char text[40];
  // The remainder times 10 fills four decimals: 12345 ms with largest 50000 gives " 12.3450",
  // which displayDigits 5 cuts to " 12.345".
  snprintf(text, sizeof text, "%c%0*ld%c%.4ld", sign, digits, a / 1000, DecimalSeparator(), (a % 1000) * 10);
  size_t cut;
  if (digits == 5)
    cut = 6;
  else if (displayDigits == 7)
    cut = 9;
  else if (displayDigits == 5)
    cut = 7;
  else
    cut = text[5] == DecimalSeparator() ? 5 : 6;
  if (strlen(text) > cut) text[cut] = 0;
  sprintf(out, "%*s", columnWidth, text);
}

uint32_t TicksSince(uint32_t earlier) {
  uint32_t now = PlatformTickCount();
  return now < earlier ? 100000u : now - earlier;
}

uint32_t WaitTicks(uint32_t n) {
  uint32_t start = PlatformTickCount();
  uint32_t elapsed;
  while ((elapsed = TicksSince(start)) < n) {}
  return elapsed;
}

// A layout smaller than the client is centred: width 1000 and layout 800 give 100 to 900.
// Otherwise the rectangle starts at 0 with the full layout size and may reach past the client,
// where scrolling uncovers it.
UiRect ComputeViewRect(const UiRect& client, int full, int layoutWidth, int layoutHeight, int toolbarHeight,
                       int scrollX, int scrollY) {
  UiRect r = client;
  if (!full) {
    int w = client.right - client.left;
    int h = client.bottom - client.top;
    if (w > layoutWidth) {
      r.left = client.left + (w - layoutWidth) / 2;
      r.right = r.left + layoutWidth;
    } else {
      r.left = 0;
      r.right = layoutWidth;
    }
    if (h > layoutHeight) {
      r.top = client.top + (h - layoutHeight) / 2;
      r.bottom = r.top + layoutHeight;
    } else {
      r.top = 0;
      r.bottom = layoutHeight;
    }
  }
  // Only the top moves, so the toolbar takes its height from the views; it is ignored when 20
  // pixels or less would remain above the bottom edge.
  if (toolbarHeight + 20 < r.bottom) r.top += toolbarHeight;
  r.left -= scrollX;
  r.right -= scrollX;
  r.top -= scrollY;
  r.bottom -= scrollY;
  return r;
}

int StatusLineHeightFor(int lineHeight) {
  int h = 2 * lineHeight + 4;
  return h < 34 ? 34 : h;
}

void UiFontTargets(int systemDigitWidth, int systemLineHeight, int* width, int* height) {
  *width = systemDigitWidth <= 8 ? 8 : 10;
  *height = systemLineHeight <= 16 ? 12 : 18;
}

bool FitFontStep(int targetWidth, int targetHeight, int measuredWidth, int measuredHeight, int* width,
                 int* height) {
  if (measuredWidth <= targetWidth + 1 && measuredHeight <= targetHeight + 1) return false;
  // The smaller ratio scales both sizes, keeping the proportions. Target 8 by 12, measured 10 by
  // 16: the factor is 0.75, and a description of 10 by 20 becomes 8 by 15.
  double fh = measuredHeight > 0 ? static_cast<double>(targetHeight) / measuredHeight : 1.0;
  double fw = measuredWidth > 0 ? static_cast<double>(targetWidth) / measuredWidth : 1.0;
  double f = fh < fw ? fh : fw;
  int newWidth = static_cast<int>(*width * f + 0.5);
  int newHeight = static_cast<int>(*height * f + 0.5);
  // Rounding can give the old value back (8 * 0.95 is 8 again); forcing a step down keeps a caller
  // that repeats this from looping on the same size.
  if (newWidth >= *width) newWidth = *width - 1;
  if (newHeight >= *height) newHeight = *height - 1;
  *width = newWidth;
  *height = newHeight;
  return true;
}
