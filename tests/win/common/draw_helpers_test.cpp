// DrawTextFit on a real memory device context: which pixels it fills with the
// background colour, and what it measures.
#include <windows.h>

#include <gtest/gtest.h>

#include "common/win/draw_helpers.h"

namespace {

// Blue marks untouched canvas and green marks background fill, so one sampled pixel tells which
// happened; the text itself is drawn in black.
const COLORREF kCanvas = RGB(0, 0, 255);
const COLORREF kBackground = RGB(0, 255, 0);

class Canvas {
 public:
  Canvas() {
    dc_ = CreateCompatibleDC(nullptr);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 400;
    // The negative height makes the bitmap top-down. Samples must stay inside 400 by 40, because
    // GetPixel outside it returns CLR_INVALID, which equals neither colour.
    info.bmiHeader.biHeight = -40;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
    // A new memory context holds only a 1 by 1 monochrome bitmap, so this selection has to come
    // before any drawing.
    old_ = SelectObject(dc_, bitmap_);
    SelectObject(dc_, GetStockObject(ANSI_VAR_FONT));
    RECT all = {0, 0, 400, 40};
    HBRUSH brush = CreateSolidBrush(kCanvas);
    FillRect(dc_, &all, brush);
    DeleteObject(brush);
    SetBkColor(dc_, kBackground);
    SetTextColor(dc_, RGB(0, 0, 0));
  }
  ~Canvas() {
    // A bitmap cannot be deleted while it is selected into a context, so the original goes back
    // first.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

TEST(DrawHelpers, MeasuresText) {
  Canvas canvas;
  EXPECT_EQ(GetTextWidth(canvas.dc(), ""), 0);
  EXPECT_GT(GetTextWidth(canvas.dc(), "Wide text"), GetTextWidth(canvas.dc(), "W"));
  EXPECT_GT(GetTextHeight(canvas.dc()), 8);
}

TEST(DrawHelpers, RightAlignedTextFillsTheBoxToItsLeft) {
  Canvas canvas;
  int width = GetTextWidth(canvas.dc(), "12.5");
  // The 100 spare pixels end up left of the right-aligned text, so the sample at x = 11 meets
  // fill, not glyphs.
  int top = 5, left = 10, box = width + 100;
  EXPECT_NE(DrawTextFit(canvas.dc(), left, top, box, "12.5", TA_RIGHT), 0);
  EXPECT_EQ(canvas.At(left + 1, top + 1), kBackground);          // filled band left of the text
  EXPECT_EQ(canvas.At(left + box + 2, top + 1), kCanvas);         // nothing beyond the box
  EXPECT_EQ(canvas.At(left - 2, top + 1), kCanvas);
}

TEST(DrawHelpers, ZeroWidthBoxDrawsTheWholeTextWithoutFill) {
  Canvas canvas;
  EXPECT_NE(DrawTextFit(canvas.dc(), 10, 5, 0, "abc", TA_LEFT), 0);
  int width = GetTextWidth(canvas.dc(), "abc");
  // One pixel past the measured text end would be green if width 0 still filled a band.
  EXPECT_EQ(canvas.At(10 + width + 1, 6), kCanvas);
  EXPECT_EQ(DrawTextFit(canvas.dc(), 10, 5, 50, "", TA_LEFT), 1);
}

TEST(DrawHelpers, NarrowBoxKeepsTheTextInside) {
  Canvas canvas;
  // Half the measured width ensures that the whole word cannot fit.
  int box = GetTextWidth(canvas.dc(), "Temperature") / 2;
  DrawTextFit(canvas.dc(), 0, 0, box, "Temperature", TA_LEFT);
  // The shortened text ends inside the box: to its right the canvas is untouched.
  for (int x = box + 1; x < box + 20; ++x) EXPECT_EQ(canvas.At(x, 3), kCanvas) << x;
}

}  // namespace
