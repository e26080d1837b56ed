#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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

// Every way a whole-number value becomes its text: the magnitude's digits,
// at least six, with the point before the last 6 - c of them, c brought into
// 1..3 by an exponent in steps of three (type 18 keeps c = 4 and has none).
TEST(ValueTexts, DecodedValueTable) {
  struct Case {
    const char* name;
    MeterSampleInfo info;
    int mode;
    int32_t value;
    const char* text;
  } cases[] = {
      // Digit counts 1 to 10 with c = 3 (type 1, range 3).
      {"1 digit", Info(1, 3), 0, 7, "+000.007"},
      {"2 digits", Info(1, 3), 0, 42, "+000.042"},
      {"3 digits", Info(1, 3), 0, 123, "+000.123"},
      {"4 digits", Info(1, 3), 0, 1234, "+001.234"},
      {"5 digits", Info(1, 3), 0, 12345, "+012.345"},
      {"6 digits", Info(1, 3), 0, 123456, "+123.456"},
      {"7 digits", Info(1, 3), 0, 1234567, "+1234.567"},
      {"8 digits", Info(1, 3), 0, 12345678, "+12345.678"},
      {"9 digits", Info(1, 3), 0, 123456789, "+123456.789"},
      {"10 digits", Info(1, 3), 0, 1234567890, "+1234567.890"},
      {"zero", Info(1, 3), 0, 0, "+000.000"},
      {"zero, c = 1", Info(1, 1), 0, 0, "+0.00000"},
      {"negative", Info(1, 3), 0, -7, "-000.007"},
      {"negative, 10 digits", Info(2, 3), 0, -1234567890, "-1234567.890"},
      {"most negative", Info(1, 3), 0, INT32_MIN, "-2147483.648"},
      {"type 3 drops a minus", Info(3, 3), 0, -123456, "+123.456"},
      {"type 3, positive", Info(3, 3), 0, 123456, "+123.456"},
      // c = 3 whatever the range: types 0, 10, 19, 20, 21 and unknown types.
      {"type 0", Info(0, 9), 0, 123456, "+123.456"},
      {"type 10", Info(10, 0), 0, -5, "-000.005"},
      {"type 19", Info(19, 5), 0, 123456, "+123.456"},
      {"type 20", Info(20, 5), 0, 123456, "+123.456"},
      {"type 21", Info(21, 5), 0, 123456, "+123.456"},
      {"type 27", Info(27, 5), 0, 123456, "+123.456"},
      {"type -1", Info(-1, 5), 0, 123456, "+123.456"},
      // c = range: every step of the exponent, up and down.
      {"c 0", Info(1, 0), 0, 123456, "+123.456E-3"},
      {"c 1", Info(2, 1), 0, 123456, "+1.23456"},
      {"c 2", Info(15, 2), 0, 123456, "+12.3456"},
      {"c 4", Info(16, 4), 0, 123456, "+1.23456E+3"},
      {"c 5", Info(25, 5), 0, 123456, "+12.3456E+3"},
      {"c 6", Info(26, 6), 0, 123456, "+123.456E+3"},
      {"c 7", Info(1, 7), 0, 123456, "+1.23456E+6"},
      {"c 9", Info(1, 9), 0, 123456, "+123.456E+6"},
      {"c 10", Info(1, 10), 0, 123456, "+1.23456E+9"},
      {"c 13", Info(1, 13), 0, 123456, "+1.23456E+12"},
      {"c -1", Info(1, -1), 0, 123456, "+12.3456E-3"},
      {"c -2", Info(1, -2), 0, 123456, "+1.23456E-3"},
      {"c -3", Info(1, -3), 0, 123456, "+123.456E-6"},
      {"c -4", Info(1, -4), 0, 123456, "+12.3456E-6"},
      {"c -9", Info(1, -9), 0, 123456, "+123.456E-12"},
      {"c 4, 10 digits", Info(1, 4), 0, -1234567890, "-12345.67890E+3"},
      // Types 4 and 5: range - 3 plus the device mode's digits (0, 3, 4).
      {"type 4 mode 0", Info(4, 2), 0, 123456, "+12.3456E-3"},
      {"type 4 mode 1", Info(4, 2), 1, 123456, "+12.3456"},
      {"type 5 mode 2", Info(5, 2), 2, 123456, "+123.456"},
      {"type 5 mode 3 counts none", Info(5, 2), 3, 123456, "+12.3456E-3"},
      {"type 4 mode -1 counts none", Info(4, 2), -1, 123456, "+12.3456E-3"},
      {"type 4 range 0", Info(4, 0), 0, 123456, "+123.456E-6"},
      // Types 6 and 7: range + 1; 8, 11, 12, 17: range + 3; 22: range - 3.
      {"type 6", Info(6, 0), 0, 123456, "+1.23456"},
      {"type 7", Info(7, 2), 0, 123456, "+123.456"},
      {"type 8", Info(8, 0), 0, 123456, "+123.456"},
      {"type 11", Info(11, 1), 0, 123456, "+1.23456E+3"},
      {"type 12", Info(12, 4), 0, 123456, "+1.23456E+6"},
      {"type 17", Info(17, 2), 0, 123456, "+12.3456E+3"},
      {"type 22", Info(22, 5), 0, 123456, "+12.3456"},
      {"type 22 range 0", Info(22, 0), 0, 123456, "+123.456E-6"},
      // Type 9: range - 8, at most -2; range 7 counts ten times finer.
      {"type 9 range 2", Info(9, 2), 0, 123456, "+123.456E-9"},
      {"type 9 range 5", Info(9, 5), 0, 123456, "+123.456E-6"},
      {"type 9 range 6", Info(9, 6), 0, 123456, "+1.23456E-3"},
      {"type 9 range 7", Info(9, 7), 0, 123456, "+12.34560E-3"},
      {"type 9 range 8", Info(9, 8), 0, 123456, "+1.23456E-3"},
      {"type 9 range 7, beyond 32 bits", Info(9, 7), 0, 2000000000, "+200000.00000E-3"},
      {"type 9 range 7, most negative", Info(9, 7), 0, INT32_MIN, "-214748.36480E-3"},
      // Type 18: c = 4 and no exponent, whatever the range.
      {"type 18", Info(18, 0), 0, 123456, "+1234.56"},
      {"type 18 small", Info(18, 3), 0, 5, "+0000.05"},
      {"type 18 negative", Info(18, 13), 0, -1234567890, "-12345678.90"},
      // Types 13 and 14: sub-channel 1 carries the F flag in bit 0 and its own
      // range; sub-channel 2 its own range (13: like type 4; 14: range + 1).
      {"type 13 sub 0", Info(13, 2, 0, 3, 3), 1, 123456, "+12.3456"},
      {"type 13 sub 1 F+", Info(13, 2, 1, 3, 3), 0, 2 * 123456, "+123.456 F+"},
      {"type 13 sub 1 F-", Info(13, 2, 1, 3, 3), 0, 2 * 123456 + 1, "+123.456 F-"},
      {"type 14 sub 1 negative F-", Info(14, 2, 1, 3, 3), 0, -(2 * 123456 + 1), "-123.456 F-"},
      {"type 14 sub 1 with exponent", Info(14, 2, 1, 4, 3), 0, 2 * 7, "+0.00007E+3 F+"},
      {"type 13 sub 2", Info(13, 0, 2, 0, 4), 0, 123456, "+1.23456"},
      {"type 14 sub 2", Info(14, 0, 2, 0, 4), 2, 123456, "+12.3456E+3"},
      // Overload and open thermocouple: bits 12 to 19 of the magnitude.
      {"OL", Info(1, 3), 0, 0xFF000, "OL"},
      {"OL negative", Info(1, 3), 0, -0xFF123, "OL"},
      {"OL high bits", Info(1, 3), 0, 0x12FFFFF, "OL"},
      {"OT", Info(8, 1), 0, 0xF8000, "OT"},
      {"OT type 24", Info(24, 1), 0, 0xF8ABC, "OT"},
      {"OL before the F flag", Info(13, 2, 1, 3, 3), 0, 0xFF000, "OL"},
      {"no overload at F7", Info(1, 3), 0, 0xF7000, "+1011.712"},
      // Type 24: a count of at least six digits, no sign.
      {"type 24", Info(24, 0), 0, 42, "000042"},
      {"type 24 negative", Info(24, 0), 0, -42, "000042"},
      {"type 24 10 digits", Info(24, 0), 0, INT32_MIN, "2147483648"},
      // The longest texts: nineteen characters fit, twenty are an "OL".
      {"19 characters", Info(13, 0, 1, 300, 0), 0, 2 * 100000000, "+100000.000E+297 F+"},
      {"20 characters", Info(13, 0, 1, 300, 0), 0, 2 * 1000000000, "OL"},
      {"three-digit negative exponent", Info(13, 0, 1, -300, 0), 0, 2 * 100000000 + 1, "+100000.000E-303 F-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char text[kValueTextSize];
    std::memset(text, 'x', sizeof(text));
    double elapsed = 3;
    EXPECT_EQ(FormatDecodedValue(text, c.value, &c.info, static_cast<int16_t>(c.mode), 0, 0, &elapsed), 1);
    ASSERT_NE(std::memchr(text, 0, sizeof(text)), nullptr);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(elapsed, 3);
  }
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
