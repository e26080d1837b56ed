// Times at adapter time stamps and the unit clock's offset from the PC clock.
#include "readout/block_time.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Digits of hh:mm:ss plus sixteenths.
void SetDigits(int32_t* d, int h, int m, int s, int sixteenths = 0) {
  const int v[7] = {h / 10, h % 10, m / 10, m % 10, s / 10, s % 10, sixteenths};
  std::memcpy(d, v, sizeof v);
}

SourceState Row(double time, int rate = 4) {
  SourceState row{};
  row.Time = time;
  row.RateIndex = rate;  // 1 s
  SetDigits(row.FirstTimeDigits, 10, 0, 0);
  return row;
}

TEST(BlockTime, CountsFromTheFirstTimeStamp) {
  struct Case {
    const char* name;
    double before;
    int h, m, s, dayOffset;
    double expected;
  } cases[] = {
      {"same day", 100, 10, 5, 0, 0, 300},
      // Digits below the first stamp's: the next day's time of day.
      {"after midnight", 40000, 0, 30, 0, 0, 52200},
      // 61 s back is a new day; 60 s back only moves one step (0.05 s) on.
      {"more than 60 s back", 86400 + 3601, 10, 59, 0, 0, 86400 + 3540 + 86400},
      {"60 s back", 86400 + 3600, 10, 59, 0, 0, 86400 + 3600.05},
      {"never before the last time", 3600, 11, 0, 0, 0, 3600.05},
      // The block header says two days passed since the first one.
      {"days from the headers", 100, 10, 5, 0, 2, 2 * 86400 + 300},
  };
  for (const Case& c : cases) {
    SourceState row = Row(c.before);
    row.DayOffset = c.dayOffset;
    SetDigits(row.TimeDigits, c.h, c.m, c.s);
    CorrectBlockTime(row, 0.05);
    EXPECT_DOUBLE_EQ(row.Time, c.expected) << c.name;
    EXPECT_DOUBLE_EQ(row.TimeStampTime, row.Time) << c.name;
  }
}

TEST(BlockTime, RoundsToTheSamplingInterval) {
  SourceState row = Row(0, 7);  // 10 s
  SetDigits(row.TimeDigits, 10, 0, 14);
  CorrectBlockTime(row, 0.05);
  EXPECT_DOUBLE_EQ(row.Time, 10);
}

TEST(BlockTime, ClockOffsetFoldsIntoHalfADay) {
  AkkuUnit unit{};
  // Unit 23:59:30.5, PC 00:00:30.00: the unit is 23 h 59 min ahead, i.e. 60 s behind.
  const uint8_t clock[8] = {128, 0, 0, 3, 9, 5, 3, 2};
  std::memcpy(unit.Clock, clock, 8);
  unit.PcTime[0] = 0;
  unit.PcTime[1] = 0;
  unit.PcTime[2] = 30;
  unit.PcTime[3] = 0;
  EXPECT_NEAR(ClockOffsetOf(unit), 59.5, 1e-9);
  // PC 12:00:00.25, unit 11:59:59 and 1/16 s.
  const uint8_t clock2[8] = {0, 1, 9, 5, 9, 5, 1, 1};
  std::memcpy(unit.Clock, clock2, 8);
  const uint8_t pc[4] = {12, 0, 0, 25};
  std::memcpy(unit.PcTime, pc, 4);
  SourceState row{};
  ComputeClockOffset(row, unit);
  EXPECT_NEAR(row.ClockOffset, 1.25 - 0.0625, 1e-9);
}

}  // namespace
