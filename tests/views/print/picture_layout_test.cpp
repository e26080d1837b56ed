#include <gtest/gtest.h>

#include "views/print/picture_layout.h"

namespace {

TEST(PictureArea, PortraitKeepsWidthLandscapeIsLimitedByHeight) {
  // A4 portrait at 300 dpi: full width, three quarters of it high.
  PictureArea a = PictureAreaOf(2480, 3508, 300, 300);
  EXPECT_EQ(2480, a.width);
  EXPECT_EQ(1860, a.height);
  // Landscape: the height limits, the width follows at 4:3.
  a = PictureAreaOf(3508, 2480, 300, 300);
  EXPECT_EQ(2480, a.height);
  EXPECT_EQ(3306, a.width);
  // Unequal resolutions keep the physical aspect.
  a = PictureAreaOf(1200, 3000, 150, 300);
  EXPECT_EQ(1800, a.height);
  // 1200 dpi of a wide page: 9920 x 1200 x 480 passes 32 bits.
  a = PictureAreaOf(9920, 14032, 1200, 1200);
  EXPECT_EQ(9920, a.width);
  EXPECT_EQ(7440, a.height);
  a = PictureAreaOf(14032, 9920, 1200, 1200);
  EXPECT_EQ(9920, a.height);
  EXPECT_EQ(13226, a.width);
}

TEST(PictureBitmap, MarginsAroundTheView) {
  PictureBitmap b = PictureBitmapOf(13, 34, 640, 400);
  EXPECT_EQ(17, b.lineHeight);
  EXPECT_EQ(68, b.headerHeight);
  EXPECT_EQ(434, b.viewHeight);
  EXPECT_EQ(768, b.width);
  EXPECT_EQ(520, b.height);  // 1.2 x 434 = 520.8
  EXPECT_EQ(64, b.offX);
  EXPECT_EQ(43, b.offY);
}

TEST(PictureCells, TenthsWithTheRemainderLast) {
  PictureSpan spans[12];
  int n = CutPictureSpans(1003, 768, spans, 12);
  ASSERT_EQ(11, n);  // ten rows of 100 and one of 3
  int d = 0, s = 0;
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(d, spans[i].d);
    EXPECT_EQ(s, spans[i].s);
    EXPECT_GE(spans[i].dl, 1);
    EXPECT_GE(spans[i].sl, 1);
    d += spans[i].dl;
    s += spans[i].sl;
  }
  EXPECT_EQ(1003, d);
  EXPECT_EQ(768, s);
  EXPECT_EQ(100, spans[0].dl);
  EXPECT_EQ(77, spans[0].sl);  // 100 x 768 / 1003 = 76.57
  EXPECT_EQ(3, spans[10].dl);
  n = CutPictureSpans(2000, 768, spans, 12);
  EXPECT_EQ(10, n);
  EXPECT_EQ(1800, spans[9].d);
  EXPECT_EQ(200, spans[9].dl);
  // A page narrower than ten pixels still gets cells of one pixel.
  n = CutPictureSpans(7, 100, spans, 12);
  EXPECT_EQ(1, n);
  EXPECT_EQ(7, spans[0].dl);
  EXPECT_EQ(100, spans[0].sl);
}

TEST(PictureCells, ColourTable) {
  struct Case {
    uint32_t size;
    int bits;
    uint32_t used;
    int entries, bytes;
  } cases[] = {
      {40, 1, 0, 2, 8},     {40, 4, 0, 16, 64},    {40, 8, 0, 256, 1024}, {40, 24, 0, 0, 0},
      {40, 32, 0, 0, 0},    {40, 8, 256, 256, 1024},  // a palette screen's biClrUsed of 256
      {40, 8, 20, 20, 80},  {12, 8, 0, 256, 768},  {12, 24, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.entries, DibColorTableSize(c.size, c.bits, c.used)) << c.bits << " " << c.used;
    EXPECT_EQ(c.bytes, DibColorTableBytes(c.size, c.bits, c.used));
  }
  EXPECT_EQ(0, PictureProgress(0, 1860));
  EXPECT_EQ(50, PictureProgress(930, 1860));
  EXPECT_EQ(100, PictureProgress(1860, 1860));
}

}  // namespace
