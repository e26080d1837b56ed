#include "views/yt/yt_band.h"

#include <gtest/gtest.h>

#include "tests/views/yt/yt_fake_host.h"

namespace {

using yt_test::RecorderTest;

// Plot 400 pixels wide (PlotLeft 50, PlotRight 451), 200 high (rows 12 to
// 212); window 20 .. 60 s of a recording 0 .. 99 s: 0.1 s per pixel.
class YtBandTest : public RecorderTest {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    Window();
  }
  void Window() {
    YtRecorderState& s = YtState();
    s.FirstTime = 0;
    s.LastTime = 99;
    s.FullSpan = 99;
    s.WindowStart = 20;
    s.WindowEnd = 60;
    s.SampleInterval = 1.0;
    s.BandStart = -1;
    s.BandDrawnMode = -1;
  }
  void Band(int mode, int a, int b) {
    YtState().BandMode = mode;
    SetBandEnds(a, b);
  }
};

TEST_F(YtBandTest, ModesRefuseBandsTheyCannotUse) {
  struct Case {
    const char* name;
    int mode, a, b;
    int end;  // BandEnd afterwards; a when collapsed
  } cases[] = {
      {"zoom in under one interval", kBandZoomIn, 100, 109, 100},
      {"zoom in over two intervals", kBandZoomIn, 100, 120, 120},
      {"shift of one interval exactly", kBandTimeShift, 100, 110, 100},
      {"shift of 2.4 intervals", kBandTimeShift, 100, 124, 124},
      // Squeezing 40 s into 10 pixels would show 1600 s of a 99 s recording.
      {"zoom out beyond the recording", kBandZoomOut, 100, 110, 100},
      {"zoom out within it", kBandZoomOut, 100, 300, 300},
      {"value zoom keeps any band", kBandValueZoom, 10, 11, 11},
  };
  for (const Case& c : cases) {
    Band(c.mode, c.a, c.b);
    EXPECT_EQ(YtState().BandStart, c.a) << c.name;
    EXPECT_EQ(YtState().BandEnd, c.end) << c.name;
  }
  // More than 30 days of shift collapses.
  YtState().WindowEnd = 20 + 40 * 86400.0;
  Band(kBandTimeShift, 0, 400);
  EXPECT_EQ(YtState().BandEnd, 0);
}

TEST_F(YtBandTest, RepaintWholeOnATimeShiftOrAChangedMode) {
  YtState().BandMode = kBandZoomIn;
  EXPECT_TRUE(SetBandEnds(100, 100));  // first band of this mode
  EXPECT_FALSE(SetBandEnds(100, 150));
  YtState().BandMode = TrackedBandMode(kBandZoomIn, true);
  EXPECT_EQ(YtState().BandMode, kBandZoomOut);
  EXPECT_TRUE(SetBandEnds(100, 300));
  EXPECT_EQ(TrackedBandMode(kBandZoomOut, false), kBandZoomIn);
  EXPECT_EQ(TrackedBandMode(kBandTimeShift, true), kBandTimeShift);
  EXPECT_EQ(TrackedBandMode(kBandValueZoom, false), kBandValueZoom);
  YtState().BandMode = kBandTimeShift;
  EXPECT_TRUE(SetBandEnds(100, 130));
  EXPECT_TRUE(SetBandEnds(100, 140));  // every move of a shift band repaints
}

TEST_F(YtBandTest, RectangleOfEachMode) {
  YtRect r;
  Band(kBandZoomIn, 100, 150);
  ASSERT_TRUE(BandRectangle(&r));
  EXPECT_EQ(r.left, 151);
  EXPECT_EQ(r.right, 201);
  EXPECT_EQ(r.top, 7);
  EXPECT_EQ(r.bottom, 217);
  // A shift band of 2.4 intervals is drawn two intervals (20 pixels) long,
  // also from right to left.
  Band(kBandTimeShift, 100, 124);
  ASSERT_TRUE(BandRectangle(&r));
  EXPECT_EQ(r.right - r.left, 20);
  Band(kBandTimeShift, 100, 76);
  ASSERT_TRUE(BandRectangle(&r));
  EXPECT_EQ(r.left - r.right, 20);
  Band(kBandValueZoom, 20, 80);
  ASSERT_TRUE(BandRectangle(&r));
  EXPECT_EQ(r.left, 51);
  EXPECT_EQ(r.right, 450);
  EXPECT_EQ(r.top, 32);
  EXPECT_EQ(r.bottom, 92);
  // Nothing for a collapsed band or ends outside the plot.
  Band(kBandZoomIn, 100, 105);
  EXPECT_FALSE(BandRectangle(&r));
  YtState().BandEnd = 401;
  EXPECT_FALSE(BandRectangle(&r));
  YtState().BandStart = -1;
  EXPECT_FALSE(BandRectangle(&r));
}

TEST_F(YtBandTest, ReleaseZoomsInOrOutOrProposesAShift) {
  // Zoom in on pixels 100 .. 200: 30 .. 40 s.
  Band(kBandZoomIn, 200, 100);
  YtBandRelease r = ReleaseBand();
  EXPECT_EQ(r.kind, YtBandRelease::kZoomed);
  EXPECT_DOUBLE_EQ(YtState().WindowStart, 30);
  EXPECT_DOUBLE_EQ(YtState().WindowEnd, 40);
  EXPECT_EQ(YtState().BandStart, -1);

  // Zoom out: the 40 s window squeezed into pixels 200 .. 400 shows 80 s,
  // moved right to start at the recording's start.
  Window();
  Band(kBandZoomOut, 200, 400);
  r = ReleaseBand();
  EXPECT_EQ(r.kind, YtBandRelease::kZoomed);
  EXPECT_DOUBLE_EQ(YtState().WindowStart, 0);
  EXPECT_DOUBLE_EQ(YtState().WindowEnd, 80);

  // A band over the whole width, or a collapsed one, only goes away.
  Window();
  Band(kBandZoomIn, 0, 400);
  EXPECT_EQ(ReleaseBand().kind, YtBandRelease::kNone);
  EXPECT_DOUBLE_EQ(YtState().WindowStart, 20);
  Band(kBandZoomIn, 100, 105);
  EXPECT_EQ(ReleaseBand().kind, YtBandRelease::kNone);
  EXPECT_DOUBLE_EQ(YtState().WindowEnd, 60);

  // Shift: whole intervals, negative from right to left.
  Band(kBandTimeShift, 100, 124);
  r = ReleaseBand();
  EXPECT_EQ(r.kind, YtBandRelease::kShift);
  EXPECT_DOUBLE_EQ(r.shift, 2.0);
  Band(kBandTimeShift, 100, 76);
  EXPECT_DOUBLE_EQ(ReleaseBand().shift, -2.0);

  // Value zoom: the rows in order.
  Band(kBandValueZoom, 80, 20);
  r = ReleaseBand();
  EXPECT_EQ(r.kind, YtBandRelease::kValueZoom);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.bottom, 80);
}

TEST_F(YtBandTest, BandStartsOnlyOnAFileWithRoom) {
  EXPECT_TRUE(BandMayStart(true, false));
  EXPECT_FALSE(BandMayStart(false, false));
  EXPECT_FALSE(BandMayStart(true, true));
  YtState().BandStart = 5;
  EXPECT_FALSE(BandMayStart(true, false));
  YtState().BandStart = -1;
  YtState().WindowEnd = 20.5;  // shorter than a sample interval
  EXPECT_FALSE(BandMayStart(true, false));
}

TEST(YtValueZoomTest, InputChannelEndsInThousandths) {
  struct Case {
    int32_t lo, hi, a, b, H, limit;
    int32_t newLo, newHi;
  } cases[] = {
      {200, 1000, 0, 100, 200, 3000000, 600, 1000},  // upper half
      {1000, 200, 0, 100, 200, 3000000, 600, 1000},  // ends given the other way round
      // -12345 .. 23456: a span of 5 digits widens to thousands.
      {-12345, 23456, 0, 1000, 1000, 3000000, -13000, 24000},
      // The limit clamps, and widening may not pass it.
      {-5000, 5000, 0, 200, 200, 4321, -4321, 4321},
      {0, 99, 0, 100, 100, 3000000, 0, 99},  // two digits stay as they are
  };
  for (const Case& c : cases) {
    int32_t lo = 0, hi = 0;
    ASSERT_TRUE(ZoomValueEndsMilli(c.lo, c.hi, c.a, c.b, c.H, c.limit, &lo, &hi)) << c.lo << ".." << c.hi;
    EXPECT_EQ(lo, c.newLo) << c.lo << ".." << c.hi;
    EXPECT_EQ(hi, c.newHi) << c.lo << ".." << c.hi;
  }
  int32_t lo = 0, hi = 0;
  EXPECT_FALSE(ZoomValueEndsMilli(500, 500, 0, 100, 200, 1000, &lo, &hi));
}

TEST(YtValueZoomTest, CalculatedChannelEndsOfFourDigits) {
  struct Case {
    double lo, hi;
    int32_t a, b, H;
    double newLo, newHi;
  } cases[] = {
      {0, 100, 0, 100, 200, 50, 100},
      // 1.23456 .. 2.34567 cut to 1.234 and 2.345 (span 1111), widened to
      // hundreds of the mantissa.
      {1.23456, 2.34567, 0, 1000, 1000, 1.2, 2.4},
      // Ends of different magnitude: 0.0123 keeps two digits at the larger
      // exponent (then widening takes them), 0.000123 none.
      {0.0123, 5, 0, 1000, 1000, 0, 5},
      {0.000123, 5, 0, 1000, 1000, 0, 5},
      {0.0123, 0.5, 0, 1000, 1000, 0.01, 0.5},
      {-2.5, 2.5, 50, 150, 200, -1.3, 1.3},
  };
  for (const Case& c : cases) {
    double lo = 0, hi = 0;
    ASSERT_TRUE(ZoomValueEnds(c.lo, c.hi, c.a, c.b, c.H, &lo, &hi)) << c.lo;
    EXPECT_NEAR(lo, c.newLo, 1e-9) << c.lo;
    EXPECT_NEAR(hi, c.newHi, 1e-9) << c.lo;
  }
  double lo = 0, hi = 0;
  EXPECT_FALSE(ZoomValueEnds(3, 3, 0, 1, 2, &lo, &hi));
}

}  // namespace
