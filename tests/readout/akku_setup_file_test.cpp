// The adapter set-up file and the set-up dialog's rules for typed values.
#include "readout/akku_setup_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Reads the file in binary mode so that its line ends reach the comparison byte for byte. A file
// that can't be opened gives an empty string, which the calling test checks before it compares
// anything.
std::string Golden() {
  std::ifstream in(std::string(VT_SOURCE_ROOT) + "/tests/readout/golden/akku_setup.MDK", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The unit the golden file was worked out from.
AkkuUnit GoldenUnit() {
  AkkuUnit u{};
  u.Source = 1;
  u.Rate = 4;
  u.Hysteresis = 2;
  u.LimitFlag = 1;
  // Copies exactly five characters; the label field gets no terminating zero from here.
  std::memcpy(u.Label, "A 1_0", 5);
  u.LabelFlag = 1;
  u.Trigger = 1;
  u.TriggerMode = 7;
  // Trigger values hold a sign flag, then five decimal digits with the highest first: {1, 0, 0, 0,
  // 1, 2} is -12 and {0, 3, 4, 5, 6, 7} is 34567.
  const uint8_t first[6] = {1, 0, 0, 0, 1, 2}, second[6] = {0, 3, 4, 5, 6, 7};
  std::memcpy(u.Start, first, 6);
  std::memcpy(u.Duration, second, 6);
  u.Parameter10 = 1;  // start flag: day 3, 07:30:15
  // Times hold decimal digits with the lowest first, seconds from index 2: 5, 1 is 15 s, then 0, 3
  // is 30 min, 7, 0 is 07 h, and 3 the day.
  const uint8_t start[11] = {0, 0, 5, 1, 0, 3, 7, 0, 3, 0, 0};
  std::memcpy(u.Parameter7, start, 11);
  const uint8_t duration[11] = {0, 0, 0, 0, 5, 0, 2, 0, 1, 0, 0};  // day 1, 02:05:00
  std::memcpy(u.Parameter6, duration, 11);
  return u;
}

TEST(AkkuSetupFile, WritesTheGoldenFileAndReadsItIntoAnotherUnit) {
  const AkkuUnit u = GoldenUnit();
  const std::string golden = Golden();
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(FormatAkkuSetup(u), golden);
  AkkuUnit other{};
  other.Source = 1;
  // A unit number unlike the golden unit's shows that parsing leaves this field alone: the
  // expected copy gets the same 3 before the comparison of all bytes.
  other.Unit = 3;
  ASSERT_EQ(ParseAkkuSetup(golden.c_str(), &other), 1);
  AkkuUnit expected = u;
  expected.Unit = 3;
  // A blank label character stays a blank (saved as -1), not '0'.
  EXPECT_EQ(std::memcmp(&other, &expected, sizeof other), 0) << FormatAkkuSetup(other);
}

TEST(AkkuSetupFile, LinesOfTheReader) {
  struct Case {
    const char* name;
    const char* lines;
    bool extended;
    // An empty string skips the checks of both the label and its flag for that row.
    const char* label;
    int labelFlag, trigger;
    long first;
    int startHours, startMinutes;
  } cases[] = {
      // Five label numbers: flag 0; fewer: blank label, flag 1.
      {"five numbers", "label 1 2 3 4 5", false, "12345", 0, 0, 0, 0, 0},
      {"six numbers", "label 1 2 3 4 5 1", false, "12345", 1, 0, 0, 0, 0},
      {"four numbers", "label 1 2 3 4", false, "     ", 1, 0, 0, 0, 0},
      {"outside the set", "label 37 -1 40 0 0 0", false, "   00", 0, 0, 0, 0, 0},
      // Trigger modes: a normal unit keeps bit 0, an extended one 0 to 4.
      {"normal mode 3", "trig 3 1 5 6", false, "", 0, 1, 5, 0, 0},
      {"extended mode 3", "trig 3 1 5 6", true, "", 0, 3, 5, 0, 0},
      {"extended mode 9", "trig 9 1 5 6", true, "", 0, 0, 5, 0, 0},
      {"trigger too few", "trig 1 1 5", false, "", 0, 0, 0, 0, 0},
      {"lowest five digits", "trig 0 0 -1234567 0", false, "", 0, 0, -34567, 0, 0},
      // Times wrap: 25 hours and 70 minutes.
      {"start wraps", "start 1 2 25 70 0", false, "", 0, 0, 0, 1, 10},
      {"start too few", "start 1 2 3 4", false, "", 0, 0, 0, 0, 0},
      {"unknown keyword", "speed 4\r\nstart 1 0 5 6 7", false, "", 0, 0, 0, 5, 6},
      {"line without number", "start\r\nrate 4", false, "", 0, 0, 0, 0, 0},
      {"empty line ends", "\r\nstart 1 0 5 6 7", false, "", 0, 0, 0, 0, 0},
      {"long line cut at 59", "start 1 0 5 6 7                                                 99", false, "",
       0, 0, 0, 5, 6},
  };
  for (const Case& c : cases) {
    AkkuUnit u{};
    u.NewGeneration = c.extended ? 2 : 0;
    std::memcpy(u.Label, "\0\0\0\0\0", 5);
    const std::string text = std::string("AKKU setup 4.0\r\n") + c.lines;
    // Rows with too few numbers, an unknown keyword or an early end still return 1: such a line is
    // passed over, and the fields it would have set stay 0.
    ASSERT_EQ(ParseAkkuSetup(text.c_str(), &u), 1) << c.name;
    if (c.label[0]) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(u.Label), 5), c.label) << c.name;
      EXPECT_EQ(u.LabelFlag, c.labelFlag) << c.name;
    }
    EXPECT_EQ(u.Trigger, c.trigger) << c.name;
    // Rebuilds the signed number from its digits: the row with -1234567 leaves {1, 3, 4, 5, 6, 7},
    // so -34567.
    long first = 0;
    for (int i = 1; i <= 5; ++i) first = first * 10 + u.Start[i];
    EXPECT_EQ(u.Start[0] ? -first : first, c.first) << c.name;
    EXPECT_EQ(10 * u.Parameter7[7] + u.Parameter7[6], c.startHours) << c.name;
    EXPECT_EQ(10 * u.Parameter7[5] + u.Parameter7[4], c.startMinutes) << c.name;
  }
}

TEST(AkkuSetupFile, AFileWithoutItsFirstLineIsRefused) {
  AkkuUnit u = GoldenUnit();
  const AkkuUnit before = u;
  EXPECT_EQ(ParseAkkuSetup("AKKU setup 3.0\r\nrate 2", &u), 0);
  EXPECT_EQ(ParseAkkuSetup("", &u), 0);
  // A refused text must leave the unit unchanged in every byte, so a caller keeps its earlier
  // settings.
  EXPECT_EQ(std::memcmp(&u, &before, sizeof u), 0);
}

// Typed text follows other rules than the file: 1234567 keeps its first five digits, 12345, where
// the file reader keeps the last five. Blanks are skipped, a sign after a digit ends the number,
// and "-0" keeps its sign flag.
TEST(AkkuSetupFile, TypedTriggerValuesAndTimes) {
  struct Case {
    const char* text;
    uint8_t value[6];
  } cases[] = {
      {"-12", {1, 0, 0, 0, 1, 2}},     {"1-2", {0, 0, 0, 0, 0, 1}},   {"+ 3 4", {0, 0, 0, 0, 3, 4}},
      {"1234567", {0, 1, 2, 3, 4, 5}}, {"0012", {0, 0, 0, 0, 1, 2}},  {"x5", {0, 0, 0, 0, 0, 0}},
      {"", {0, 0, 0, 0, 0, 0}},        {"  -0", {1, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Starting from nines proves that all six places are written, also for empty text.
    uint8_t v[6] = {9, 9, 9, 9, 9, 9};
    ParseTriggerValueText(c.text, v);
    EXPECT_EQ(std::memcmp(v, c.value, 6), 0) << c.text;
  }
  // Out-of-range hours and minutes become 0 here, while the file reader wraps 25:70 to 1:10. The
  // -1 start values show that both results are really set.
  int h = -1, m = -1;
  ParseHoursMinutes("25:70", &h, &m);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(m, 0);
  ParseHoursMinutes("7:05", &h, &m);
  EXPECT_EQ(h, 7);
  EXPECT_EQ(m, 5);
  ParseHoursMinutes("abc", &h, &m);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(m, 0);
}

}  // namespace
