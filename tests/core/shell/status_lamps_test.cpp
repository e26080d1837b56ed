/*
 * Steps the communication lamp through hand-written millisecond times, so no real clock or wait is
 * involved. AdvanceCommLamp takes the request word L and a CommLampModel that carries the lamp's
 * state from call to call, and returns the bitmap to draw, or 0 while the picture stays as it is.
 * The network lamp needs no model: its bitmap follows from a state and a time.
 */
#include "core/shell/status_lamps.h"

#include <gtest/gtest.h>

namespace {

TEST(CommLamp, WriteLightsAndFades) {
  CommLampModel m;
  int L = 0;
  EXPECT_EQ(AdvanceCommLamp(&L, m, 1000), kLampIdle);  // port opened
  L = 1;
  EXPECT_EQ(AdvanceCommLamp(&L, m, 1100), 0);  // dark for only 100 ms: wait
  EXPECT_EQ(AdvanceCommLamp(&L, m, 1250), kLampIdle + 1);
  EXPECT_EQ(L, 0);  // the write is shown
  EXPECT_EQ(AdvanceCommLamp(&L, m, 1700), 0);
  EXPECT_EQ(AdvanceCommLamp(&L, m, 1751), kLampIdle);  // off after 500 ms
}

TEST(CommLamp, ReadWhileWritingAddsItsBit) {
  CommLampModel m;
  int L = 0;
  AdvanceCommLamp(&L, m, 0);
  L = 1;
  EXPECT_EQ(AdvanceCommLamp(&L, m, 300), kLampIdle + 1);
  L |= 2;
  EXPECT_EQ(AdvanceCommLamp(&L, m, 400), kLampIdle + 3);
  // Each bit runs its own 500 ms: the write lit at 300 is over at 801, the read lit at 400 only at
  // 901.
  EXPECT_EQ(AdvanceCommLamp(&L, m, 801), kLampIdle + 2);  // the write bit ends on its own time
  EXPECT_EQ(AdvanceCommLamp(&L, m, 901), kLampIdle);
}

TEST(CommLamp, CloseAndReopen) {
  CommLampModel m;
  int L = 0;
  AdvanceCommLamp(&L, m, 0);
  L = -1;
  EXPECT_EQ(AdvanceCommLamp(&L, m, 100), kLampClosed);
  EXPECT_EQ(AdvanceCommLamp(&L, m, 200), 0);  // already dark
  EXPECT_EQ(ShownLampBitmap(m), kLampClosed);
  L = 0;
  EXPECT_EQ(AdvanceCommLamp(&L, m, 300), kLampIdle);
}

TEST(CommLamp, NetworkLampBlinks) {
  EXPECT_EQ(NetworkLampBitmap(0, 0), kLampNetIdle);
  EXPECT_EQ(NetworkLampBitmap(3, 0), kLampNetFailure);
  EXPECT_EQ(NetworkLampBitmap(1, 512), kLampNetActive1);
  EXPECT_EQ(NetworkLampBitmap(1, 100), kLampNetActive2);
}

}  // namespace
