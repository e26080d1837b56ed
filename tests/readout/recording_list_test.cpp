// Lines of the adapter recording list.
#include "readout/recording_list.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RecordingList, SizeParts) {
  const struct {
    int bytes;
    const char* text;
  } cases[] = {{0, "0.1"}, {102, "0.1"}, {103, "0.1"}, {1024 + 206, "1.2"}, {10239, "9.9"},
               {10240, "10"}, {131072, "128"}};
  for (const auto& c : cases) {
    char text[16];
    FormatAdapterSize(c.bytes, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.bytes;
  }
}

TEST(RecordingList, StartDayFromWeekAndWeekday) {
  int y, m, d;
  AdapterDayDate(0, &y, &m, &d);
  EXPECT_EQ(y * 10000 + m * 100 + d, 19940101);
  // Week 1, weekday 0 is day 1; a week number that wrapped past 255 is
  // counted on from the current week.
  EXPECT_EQ(AdapterStartDay(1, 0, kAdapterDayOrigin), 1);
  const int64_t now = kAdapterDayOrigin + int64_t(7 * 300) * 86400;  // week 300
  EXPECT_EQ(AdapterStartDay(300 - 256, 3, now), 3 + 7 * 300 - 6);
  AdapterDayDate(365, &y, &m, &d);
  EXPECT_EQ(y * 10000 + m * 100 + d, 19950101);
}

TEST(RecordingList, AdapterLines) {
  const int32_t digits[6] = {0, 9, 3, 5, 0, 7};
  AdapterLineInput in{nullptr, "Recording", 3,  false, "ABCDE", 0, 20480, 0, 2026, 12, 13,
                      digits,  12};
  char line[200];
  FormatAdapterLine(in, line, sizeof line);
  EXPECT_STREQ(line, "Recording 3 (20kB)  ~2026-12-13 09:35:07  [\xB0" "C]");
  in.familyPrefix = "Adapter: long prefix";
  in.extended = true;
  in.labelFlag = 1;
  in.headerFlag = 1;
  in.function = 1;
  FormatAdapterLine(in, line, sizeof line);
  EXPECT_STREQ(line, "Adapter: 3 'EDCBA' (20kB)   2026-12-13 09:35:07  [V DC]");
}

}  // namespace
