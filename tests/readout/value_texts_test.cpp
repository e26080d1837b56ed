#include <gtest/gtest.h>

#include <string>

#include "readout/value_texts.h"

namespace {

MeterSampleInfo Info(int type, int range0, int sub = 0, int range1 = -1, int range2 = -1) {
  MeterSampleInfo i = {};
  i.Type = static_cast<int16_t>(type);
  i.SubChannel = static_cast<int16_t>(sub);
  i.Ranges[0] = static_cast<int16_t>(range0);
  i.Ranges[1] = static_cast<int16_t>(range1);
  i.Ranges[2] = static_cast<int16_t>(range2);
  return i;
}

std::string Decoded(int32_t v, const MeterSampleInfo& info, int mode = 0) {
  char text[kValueTextSize];
  double elapsed = 0;
  FormatDecodedValue(text, v, &info, static_cast<int16_t>(mode), 0, 0, &elapsed);
  return text;
}

std::string Raw(int32_t raw, const MeterSampleInfo& info, double factor, int mode = 0) {
  char text[kValueTextSize];
  FormatRawValue(text, raw, &info, factor, static_cast<int16_t>(mode));
  return text;
}

std::string Fixed(double v, int d) {
  char text[kValueTextSize];
  FormatFixedPoint(text, v, d);
  return text;
}

TEST(ValueTexts, FixedPoint) {
  EXPECT_EQ(Fixed(0.05, 3), "0.050");
  EXPECT_EQ(Fixed(-1.5, 0), "-2");
  EXPECT_EQ(Fixed(123.4567, 2), "123.46");
  EXPECT_EQ(Fixed(-0.004, 2), "-0.00");
  EXPECT_EQ(Fixed(1e30, 3), "OL");
}

TEST(ValueTexts, DecodedValues) {
  EXPECT_EQ(Decoded(123456, Info(1, 0)), "+123.456E-3");
  for (int range = 0; range < 15; ++range) EXPECT_EQ(Decoded(123456, Info(18, range)), "+1234.56");
  EXPECT_EQ(Decoded(12345, Info(9, 7)), "+1.23450E-3");
  EXPECT_EQ(Decoded(12345, Info(9, 2)), "+012.345E-9");
  EXPECT_EQ(Decoded(1000, Info(4, 2, 0), 2), "+001.000");  // device mode 2: four more digits
  EXPECT_EQ(Decoded(2 * 1500 + 1, Info(14, 3, 1, 3)), "+001.500 F-");
  EXPECT_EQ(Decoded(1500, Info(14, 3, 2, 3, 2)), "+001.500");  // type 14 sub-channel 2: range + 1
  for (int type : {1, 9, 18, 23, 24}) EXPECT_EQ(Decoded(0xFF123, Info(type, 1)), "OL") << type;
  EXPECT_EQ(Decoded(0xF8000, Info(6, 1)), "OT");
  // The largest register values still fit the caller's twenty bytes.
  EXPECT_LT(Decoded(INT32_MIN, Info(9, 7)).size(), 20u);
}

TEST(ValueTexts, Type23) {
  EXPECT_EQ(Decoded(1234, Info(23, 0)), "01.234");
  EXPECT_EQ(Decoded(-1234, Info(23, 0)), "-1.234");
  EXPECT_EQ(Decoded(-50, Info(23, 0, 1, 0)), "-00.05");
  EXPECT_EQ(Decoded(500, Info(23, 0, 1, 1)), "005.00");  // range 1: ten times
  // Drop voltage: sqrt(v x 0.1) x 3.87 (range 1: 38.3), plus 0.5 before the
  // text with three decimals is made.
  EXPECT_EQ(Decoded(10, Info(23, 0, 2, 0, 0)), "04.370");
  EXPECT_EQ(Decoded(1000, Info(23, 0, 2, 0, 1)), "383.500");
  MeterSampleInfo info = Info(23, 0, 2, 0, 1);
  char text[kValueTextSize];
  double elapsed = 5;
  EXPECT_EQ(FormatDecodedValue(text, 65536 + 9, &info, 0, 16911369u, 0, &elapsed), 0);
  EXPECT_DOUBLE_EQ(elapsed, 5 - 0.10);
  EXPECT_EQ(FormatDecodedValue(text, 65536 + 9, &info, 0, 16911368u, 0, &elapsed), 0);
  EXPECT_DOUBLE_EQ(elapsed, 5 - 0.11);
  // A negative drop value gives a number, not a square root of a negative.
  EXPECT_EQ(Decoded(-10, Info(23, 0, 2, 0, 0)), "-4.370");
}

TEST(ValueTexts, RawValues) {
  EXPECT_EQ(Raw(-1, Info(1, 2), 1.0), "OL");
  for (int v : {0, 1, 100}) EXPECT_EQ(Raw(v, Info(1, 5), 0.001), "OL") << v;  // range 5 has no limit
  EXPECT_EQ(Raw(300, Info(1, 3), 1.0), "+300.000");
  EXPECT_EQ(Raw(5, Info(1, 3), 1.0), "+005.000");
  EXPECT_EQ(Raw(50, Info(1, 3), 1.0), "+050.000");
  EXPECT_EQ(Raw(1600, Info(1, 4), 1.0), "OL");
  EXPECT_EQ(Raw(0xFFFF, Info(3, 2), 1.0), "+01.0000");  // -1 with the sign dropped
  EXPECT_EQ(Raw(400, Info(4, 0), 1e-6), "+400.000E-6");
  EXPECT_EQ(Raw(10, Info(12, 0), 1.0), "");
}

}  // namespace
