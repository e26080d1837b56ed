/*
 * Works out sizes for printing a picture: a 4:3 area on the page, a bitmap with a margin round the
 * view, paired destination and source strips, and a bitmap's colour table. The functions are plain
 * arithmetic and share no state.
 */
#include "views/print/picture_layout.h"

#include "common/double_rounding.h"

PictureArea PictureAreaOf(int horzRes, int vertRes, int dpiX, int dpiY) {
  PictureArea a{horzRes, 0};
  if (dpiX <= 0 || dpiY <= 0) return PictureArea{horzRes, vertRes};
  // At equal dpi a width of 4000 gives a height of 3000. If the page is lower than that, its
  // height is taken and the width derived back from it.
  a.height = static_cast<int>(static_cast<int64_t>(horzRes) * dpiY * 480 / 640 / dpiX);
  if (a.height > vertRes) {
    a.height = vertRes;
    a.width = static_cast<int>(static_cast<int64_t>(vertRes) * dpiX * 640 / 480 / dpiY);
  }
  return a;
}

PictureBitmap PictureBitmapOf(int textHeight, int statusHeight, int viewWidth, int viewHeight0) {
  PictureBitmap b;
  b.lineHeight = textHeight + 4;
  b.headerHeight = 2 * b.lineHeight + statusHeight;
  b.viewWidth = viewWidth;
  b.viewHeight = viewHeight0 + 2 * b.lineHeight;
  b.width = static_cast<int>(AsStoredDouble(1.2 * b.viewWidth));
  b.height = static_cast<int>(AsStoredDouble(1.2 * b.viewHeight));
  b.offX = (b.width - b.viewWidth) / 2;
  b.offY = (b.height - b.viewHeight) / 2;
  return b;
}

int CutPictureSpans(int destination, int source, PictureSpan* spans, int capacity) {
  int n = 0, d = 0, usedSource = 0;
  const int step = destination / 10;
  while (d < destination && n < capacity) {
    int dl = step;
    if (dl <= 0 || destination - d < dl) dl = destination - d;
    // The source end follows from the whole distance covered, so rounding does not add up: 105
    // onto 52 ends its first strips at 5 and 10.
    int s1 = static_cast<int>(static_cast<double>(d + dl) * source / destination + 0.5);
    if (s1 > source) {
      s1 = source;
      dl = destination - d;
    }
    int sl = s1 - usedSource;
    if (dl < 1) dl = 1;
    if (sl < 1) sl = 1;
    spans[n++] = PictureSpan{d, dl, usedSource, sl};
    usedSource += sl;
    d += dl;
  }
  return n;
}

int DibColorTableSize(uint32_t headerSize, int bitCount, uint32_t colorsUsed) {
  // A non-zero biClrUsed is the table's size as it stands (a palette
  // screen's 256 entries included).
  if (headerSize != 12 && colorsUsed != 0) return static_cast<int>(colorsUsed);
  switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

int DibColorTableBytes(uint32_t headerSize, int bitCount, uint32_t colorsUsed) {
  // A 12-byte core header has three-byte entries, later headers four: a full 8-bit table takes 768
  // or 1024 bytes.
  return DibColorTableSize(headerSize, bitCount, colorsUsed) * (headerSize == 12 ? 3 : 4);
}
