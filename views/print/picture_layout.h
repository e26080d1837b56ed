// The picture print-out's geometry: the 4:3 picture area on the page, the
// memory bitmap around the view, the 10 x 10 cells in which the bitmap goes
// to the printer, and the colour table of a device-independent bitmap.
#pragma once

#include <cstdint>

// The picture area in printer pixels: as wide as the page allows while it
// keeps 640:480 in physical length (64-bit intermediates: a page of 9920
// pixels at 1200 dpi would overflow 32 bits).
struct PictureArea {
  int width, height;
};
PictureArea PictureAreaOf(int horzRes, int vertRes, int dpiX, int dpiY);

// The bitmap the view is drawn into (screen pixels): view w x h0, text line
// height L (UI font + 4) and the status area's height.
struct PictureBitmap {
  int lineHeight, headerHeight;  // L, Hh = 2 L + status height
  int viewWidth, viewHeight;     // w, h = h0 + 2 L
  int width, height;             // W = 1.2 w, H = 1.2 h
  int offX, offY;                // margins (W - w) / 2, (H - h) / 2
};
PictureBitmap PictureBitmapOf(int textHeight, int statusHeight, int viewWidth, int viewHeight0);

// One cell: source rectangle in the bitmap, destination on the page.
struct PictureCell {
  int sx, sy, sw, sh;
  int dx, dy, dw, dh;
};
// One row or column of the cutting: destination start and length, source
// start and length.
struct PictureSpan {
  int d, dl, s, sl;
};
// Cuts a destination length into steps of a tenth, the last step taking
// what remains, against a source length: each span's source end is its
// destination end scaled to the source and rounded; no span is empty.
// Returns the number of spans (10, or 11 when a remainder is left).
int CutPictureSpans(int destination, int source, PictureSpan* spans, int capacity);

// Colour table entries of a bitmap header: a core header (size 12) by its
// bit count, else biClrUsed when it is not zero, else by biBitCount (1 bit
// 2, 4 bits 16, 8 bits 256, other counts 0).
int DibColorTableSize(uint32_t headerSize, int bitCount, uint32_t colorsUsed);
// The table's bytes: 3 per entry for a core header, else 4.
int DibColorTableBytes(uint32_t headerSize, int bitCount, uint32_t colorsUsed);

// The progress after a band row: (y x 10 / height) x 10 in integers.
inline int PictureProgress(int done, int height) {
  return height > 0 ? static_cast<int>(static_cast<int64_t>(done) * 10 / height) * 10 : 0;
}
