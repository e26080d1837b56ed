/*
 * Measures text and draws single lines fitted into a box. The shared fitting and wrapping code
 * knows no device context, so MeasureOnDc is passed to it as a callback with the context as an
 * untyped pointer. Widths therefore hold only for the font selected at the time of the call.
 */
#include "common/win/draw_helpers.h"

#include <cstring>

#include "common/text_fit.h"

namespace {

int WidthOf(HDC dc, const char* text, int n) {
  SIZE size;
  if (n <= 0 || !GetTextExtentPoint32A(dc, text, n, &size)) return 0;
  return size.cx;
}

int MeasureOnDc(void* dc, const char* text, int n) { return WidthOf(static_cast<HDC>(dc), text, n); }

void FillBand(HDC dc, int left, int top, int right, int height) {
  if (right <= left) return;
  RECT band = {left, top, right, top + height};
  HBRUSH brush = CreateSolidBrush(GetBkColor(dc));
  FillRect(dc, &band, brush);
  DeleteObject(brush);
}

}  // namespace

int GetTextWidth(HDC dc, const char* text) {
  return text ? WidthOf(dc, text, static_cast<int>(strlen(text))) : 0;
}

std::vector<std::string> WrapTextOnDc(HDC dc, const char* text, int boxWidth) {
  return WrapTextToBox(text, boxWidth, MeasureOnDc, dc);
}

int GetTextHeight(HDC dc) {
  SIZE size;
  // An assumed height when the context cannot measure.
  if (!GetTextExtentPoint32A(dc, "X", 1, &size)) return 8;
  return size.cy;
}

int DrawTextFit(HDC dc, int left, int top, int boxWidth, const char* text, int alignment) {
  char line[257];
  strncpy(line, text ? text : "", 256);
  line[256] = 0;
  int n = static_cast<int>(strlen(line));
  // An empty or null text paints nothing, not even the background, and counts as success.
  if (n == 0) return 1;
  int height = GetTextHeight(dc);
  // Without a box width the text's own width serves, so nothing is shortened.
  if (boxWidth <= 0) boxWidth = WidthOf(dc, line, n);
  // An over-long text is shortened so that it ends in a single '.'.
  int width = FitTextToBox(line, boxWidth, MeasureOnDc, dc);
  n = static_cast<int>(strlen(line));
  int drawn = width > boxWidth ? boxWidth : width;
  int textLeft = left;
  if (alignment == TA_RIGHT) textLeft = left + boxWidth - drawn;
  // Example: 40 drawn in a box of 100 starts 30 from the left, leaving a band of 30 on each side.
  if (alignment == TA_CENTER) textLeft = left + (boxWidth - drawn) / 2;
  FillBand(dc, left, top, textLeft, height);
  FillBand(dc, textLeft + drawn, top, left + boxWidth, height);
  // TextOutA reads its position according to the context's alignment, so that is set for the call
  // and then put back.
  UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
  BOOL ok = TextOutA(dc, textLeft, top, line, n);
  SetTextAlign(dc, oldAlign);
  return ok;
}
