#include "acquisition/lut_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/file_helpers.h"
#include "common/settings_helpers.h"
#include "common/text_helpers.h"
#include "core/model/channel_model.h"
#include "core/model/function_tables.h"

namespace {

struct Shown {
  int id;
  std::string a1, a2;
};

class RecordingHost : public LutHost {
 public:
  int Message(WindowRef, int id, int, const char* a1, const char* a2) override {
    shown.push_back({id, a1 ? a1 : "", a2 ? a2 : ""});
    return answer;
  }
  int Busy() override { return busy; }
  const char* SpecialDataName() override { return special; }
  std::vector<Shown> shown;
  int answer = kLutAnswerYes;
  int busy = 0;
  const char* special = nullptr;
};

// Family I: six digits; functions 2 and 4 are volts (AC, DC), 3 millivolts DC.
constexpr int kVoltsAc = 2, kMilliVoltsDc = 3, kVoltsDc = 4;

class LutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFamily(kFamilyI);
    SetLutHost(&host);
    DecimalSeparator() = '.';
    for (int t = 0; t < kLutTableCount; ++t) ClearLutTable(t);
    ResetLutMessages();
    LutMessages().LutQuestionAsked = 1;  // the question has its own test
  }
  void TearDown() override { SetLutHost(nullptr); }

  static void UseFamily(int family) {
    ChannelModelState& m = ChannelModel();
    m.Family = family;
    m.Digits = family == kFamilyI ? 6 : 5;
    SelectFunctionTables();
    for (int& d : m.DisplayDigits) d = 0;
  }

  // Builds table t from lines, prepares it and switches it on.
  int Table(int t, std::vector<const char*> lines, int function = kVoltsDc) {
    ClearLutTable(t);
    for (const char* l : lines)
      if (ParseLutLine(nullptr, t, l) < 0) return -1;
    LutTablePoints(t).Function = function;
    const int r = PrepareLut(nullptr, t);
    if (r > 0) LutTableInfo(t).Active = 1;
    return r;
  }

  // A reading of family I at the given decimal position.
  static ReadingRec Reading(int32_t mantissa, int decPos, int range = kVoltsDc, int state = kStateValid) {
    ReadingRec r{};
    r.DecPos = decPos;
    r.Coupling = 'D';
    r.Range = range;
    r.State = state;
    r.Mantissa = mantissa;
    r.Value = 0;
    return r;
  }

  std::string TempPath(const char* name) { return ::testing::TempDir() + name; }
  static void WriteFile(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }

  RecordingHost host;
};

TEST_F(LutTest, ParseLutNumber) {
  struct Case {
    const char* text;
    int ok;
    int32_t intPart, frac;
    int pos;
  } cases[] = {
      {"12.34", 1, 12, 34000, 1},     {"1,5", 1, 1, 50000, 0},      {"1.5", 1, 1, 50000, 0},
      {"-1.5", 1, -1, -50000, 0},     {"1.5-", 1, -1, -50000, 0},   {" +7", 1, 7, 0, 0},
      {".5", 1, 0, 50000, 0},         {"123456", 1, 123456, 0, 5},  {"123.456789", 1, 123, 45600, 2},
      {"1234567", 0, 0, 0, 0},        {"+-1", 0, 0, 0, 0},          {"1 5", 0, 0, 0, 0},
      {"1.2.3", 0, 0, 0, 0},          {"", 0, 0, 0, 0},             {"-", 0, 0, 0, 0},
      {"1e999", 0, 0, 0, 0},          {"12\xff", 0, 0, 0, 0},       {"007 \r\n", 1, 7, 0, 2},
  };
  for (const Case& c : cases) {
    FixedPair p{9, 9};
    int pos = 9;
    ASSERT_EQ(ParseLutNumber(c.text, &p, &pos), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(p.Int, c.intPart) << c.text;
    EXPECT_EQ(p.Frac, c.frac) << c.text;
    EXPECT_EQ(pos, c.pos) << c.text;
  }
}

TEST_F(LutTest, SplitAndJoinFixed) {
  const FixedPair p = SplitFixed(123400, 1);  // 12.34 at six digits
  EXPECT_EQ(p.Int, 12);
  EXPECT_EQ(p.Frac, 34000);
  EXPECT_EQ(JoinFixed(p, 1), 123400);
  EXPECT_EQ(JoinFixed(p, 3), 1234);
  // The overload code as a number would need far more than 32 bits: it is
  // held at the limit instead of wrapping round to a plausible value.
  EXPECT_EQ(JoinFixed(SplitFixed(kMantissaOverload, 5), 0), INT32_MAX);
  EXPECT_EQ(JoinFixed(FixedPair{0, -999000000}, 0), INT32_MIN);
}

TEST_F(LutTest, InterpolatesExtrapolatesAndOverloads) {
  ASSERT_EQ(Table(0, {"0 0", "1 10", "2 40"}), 1);
  struct Case {
    int32_t mantissa;
    int decPos;
    double value;  // 0 with overload set
    int overload;
  } cases[] = {
      {150000, 1, 25.0, 0},     // 1.5 V between 1 and 2
      {15000, 2, 25.0, 0},      // the same at another decimal position
      {100000, 1, 10.0, 0},     // on a point
      {0, 1, 0.0, 0},           // on the first point
      {-50000, 1, -5.0, 0},     // below the first point: first segment
      {300000, 1, 70.0, 0},     // beyond the last: last segment
      {50000, 3, 1480.0, 0},    // 50 V: 40 + 48 x 30
      {-300000, 5, -300000.0, 0},  // -30000 V: far out, yet still on the display
      {300000, 5, 0, 1},        // 30000 V: 899980, beyond the display
      {-300000, 6, 0, -1},      // -300000 V
  };
  for (const Case& c : cases) {
    ReadingRec r = Reading(c.mantissa, c.decPos);
    ASSERT_EQ(LinearizeReading(0, r), 1) << c.mantissa;
    EXPECT_EQ(r.Range, FunctionEntryCount() - 1);
    EXPECT_EQ(r.Coupling, ' ');
    if (c.overload) {
      EXPECT_EQ(r.State, kStateOverload) << c.mantissa;
      EXPECT_EQ(r.Mantissa, c.overload > 0 ? kMantissaOverload : kMantissaNegOverload) << c.mantissa;
    } else {
      EXPECT_EQ(r.State, kStateValid) << c.mantissa;
      EXPECT_NEAR(r.Value, c.value, 1e-9) << c.mantissa;
    }
  }
  EXPECT_EQ(ChannelModel().DisplayDigits[0], 6);
}

TEST_F(LutTest, OverloadReadingStaysOverloadInTheTablesDirection) {
  // Rising table: an input overload stays an overload with its own sign.
  ASSERT_EQ(Table(0, {"0 0", "1 10", "2 40"}), 1);
  ReadingRec up = Reading(kMantissaOverload, 2, kVoltsDc, kStateOverload);
  up.Value = kOverloadValue;
  ASSERT_EQ(LinearizeReading(0, up), 1);
  EXPECT_EQ(up.State, kStateOverload);
  EXPECT_EQ(up.Mantissa, kMantissaOverload);
  EXPECT_EQ(up.Value, kOverloadValue);
  ReadingRec down = Reading(kMantissaNegOverload, 2, kVoltsDc, kStateOverload);
  down.Value = -kOverloadValue;
  ASSERT_EQ(LinearizeReading(0, down), 1);
  EXPECT_EQ(down.Mantissa, kMantissaNegOverload);
  // Falling table: the output runs the other way at both ends.
  ASSERT_EQ(Table(1, {"0 40", "1 10", "2 0"}), 1);
  ReadingRec fallUp = Reading(kMantissaOverload, 2, kVoltsDc, kStateOverload);
  fallUp.Value = kOverloadValue;
  ASSERT_EQ(LinearizeReading(1, fallUp), 1);
  EXPECT_EQ(fallUp.State, kStateOverload);
  EXPECT_EQ(fallUp.Mantissa, kMantissaNegOverload);
  EXPECT_EQ(fallUp.Value, -kOverloadValue);
  ReadingRec fallDown = Reading(kMantissaNegOverload, 2, kVoltsDc, kStateOverload);
  fallDown.Value = -kOverloadValue;
  ASSERT_EQ(LinearizeReading(1, fallDown), 1);
  EXPECT_EQ(fallDown.Mantissa, kMantissaOverload);
}

TEST_F(LutTest, OnePointTable) {
  ASSERT_EQ(Table(0, {"1 5"}), 1);
  ReadingRec below = Reading(50000, 1), at = Reading(100000, 1), above = Reading(150000, 1);
  ASSERT_EQ(LinearizeReading(0, below), 1);
  ASSERT_EQ(LinearizeReading(0, at), 1);
  ASSERT_EQ(LinearizeReading(0, above), 1);
  EXPECT_EQ(below.Mantissa, kMantissaNegOverload);
  EXPECT_EQ(above.Mantissa, kMantissaOverload);
  EXPECT_EQ(at.State, kStateValid);
  EXPECT_NEAR(at.Value, 5.0, 1e-12);
}

TEST_F(LutTest, NegativeInputsArePreparedOutward) {
  ASSERT_EQ(Table(0, {"-2 -20", "-1 -5", "1 5", "3 6"}), 1);
  struct Case {
    int32_t mantissa;
    double value;
  } cases[] = {{-150000, -12.5}, {0, 0.0}, {200000, 5.5}, {-300000, -35.0}};
  for (const Case& c : cases) {
    ReadingRec r = Reading(c.mantissa, 1);
    ASSERT_EQ(LinearizeReading(0, r), 1);
    EXPECT_NEAR(r.Value, c.value, 1e-9) << c.mantissa;
  }
  // Only negative inputs: prepared from the last point down.
  ASSERT_EQ(Table(1, {"-3 1", "-2 2", "-1 4"}), 1);
  ReadingRec r = Reading(-150000, 1);
  ASSERT_EQ(LinearizeReading(1, r), 1);
  EXPECT_NEAR(r.Value, 3.0, 1e-9);
}

TEST_F(LutTest, BadLinesAndOrder) {
  EXPECT_EQ(Table(0, {"1 5", "2 x"}), -1);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].id, text_id::kLutBadNumber);
  EXPECT_EQ(host.shown[0].a1, "x");
  EXPECT_EQ(host.shown[0].a2, "2");
  host.shown.clear();
  EXPECT_EQ(Table(0, {"1 5", "3 6", "2 7"}), -1);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].id, text_id::kLutNotIncreasing);
  EXPECT_EQ(host.shown[0].a1, "3");
  host.shown.clear();
  EXPECT_EQ(ParseLutLine(nullptr, 2, "   \r\n"), 0);
  for (int i = 0; i < kLutMaxPoints; ++i) {
    char line[32];
    snprintf(line, sizeof line, "%d %d", i, i);
    ASSERT_EQ(ParseLutLine(nullptr, 2, line), 1);
  }
  EXPECT_EQ(ParseLutLine(nullptr, 2, "81 81"), -1);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].id, text_id::kLutTooManyPoints);
}

TEST_F(LutTest, FunctionMismatchAndQuestion) {
  ASSERT_EQ(Table(0, {"0 0", "1 10"}), 1);
  // Volts AC fit a table of volts DC (same row, same prefix).
  ReadingRec ac = Reading(50000, 1, kVoltsAc);
  EXPECT_EQ(LinearizeReading(0, ac), 1);
  EXPECT_NEAR(ac.Value, 5.0, 1e-9);
  // Millivolts do not: the reading loses its value, the message comes once.
  ReadingRec mv = Reading(50000, 1, kMilliVoltsDc);
  EXPECT_EQ(LinearizeReading(0, mv), -1);
  EXPECT_EQ(mv.State, kStateEmpty);
  EXPECT_EQ(mv.Mantissa, kMantissaNoValue);
  mv = Reading(50000, 1, kMilliVoltsDc);
  EXPECT_EQ(LinearizeReading(0, mv), -1);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].id, text_id::kLutFunctionMismatch);
  EXPECT_EQ(host.shown[0].a1, "mV");
  EXPECT_EQ(LutMessages().LutMsgState, 2);
  // While measuring the message waits for the main timer.
  ResetLutMessages();
  LutMessages().LutQuestionAsked = 1;
  host.busy = 1;
  host.shown.clear();
  mv = Reading(50000, 1, kMilliVoltsDc);
  EXPECT_EQ(LinearizeReading(0, mv), -1);
  EXPECT_TRUE(host.shown.empty());
  EXPECT_EQ(LutMessages().LutMsgState, 1);
  // A negative function asks for a fitting one: itself or an alternative.
  EXPECT_EQ(CheckLutFunction(0, -kVoltsAc), kVoltsAc);
  // The question when idle: No switches every table off.
  host.busy = 0;
  ResetLutMessages();
  host.answer = kLutAnswerNo;
  ASSERT_EQ(Table(1, {"0 0", "1 10"}), 1);
  ReadingRec r = Reading(50000, 1);
  EXPECT_EQ(LinearizeReading(0, r), 0);
  EXPECT_EQ(r.Range, kVoltsDc);
  EXPECT_EQ(LutTableInfo(0).Active, 0);
  EXPECT_EQ(LutTableInfo(1).Active, 0);
  // Harmonic data switch the table off.
  ASSERT_EQ(Table(0, {"0 0", "1 10"}), 1);
  LutMessages().LutQuestionAsked = 1;
  host.special = "FFT";
  r = Reading(50000, 1);
  EXPECT_EQ(LinearizeReading(0, r), -1);
  EXPECT_EQ(LutTableInfo(0).Active, 0);
}

TEST_F(LutTest, TableTextAtFiveDigits) {
  UseFamily(kFamilyA);
  ASSERT_EQ(Table(0, {"12.34 0.5", "-3 -12.5", "99999 1"}, 1), -1);  // not increasing
  ASSERT_EQ(Table(0, {"-3 -12.5", "12.34 0.5", "99999 1"}, 1), 1);
  char text[512];
  const int n = FormatLutText(text, sizeof text, 0);
  // Input column: sign place and 2 D places, fraction zeros as blanks;
  // three blanks; the output with its trailing zeros cut.
  const std::string expected = std::string("    -3     ") + "   " + "   -12.5\r\n" + "    12.34  " + "   " +
                               "     0.5\r\n" + " 99999     " + "   " + "     1\r\n";
  EXPECT_EQ(std::string(text), expected);
  EXPECT_EQ(n, static_cast<int>(strlen(text)));
}

TEST_F(LutTest, FileRoundTripKeepsLabelWithBlanks) {
  ASSERT_EQ(Table(3, {"0 0", "1.5 20", "2 40"}), 1);
  CopyBounded(LutTableInfo(3).Label, "deg C", sizeof LutTableInfo(3).Label);
  const std::string path = TempPath("round.MDL");
  ASSERT_EQ(SaveLutFile(nullptr, path.c_str(), 3), 3);
  char in[kMaxPath + 1];
  snprintf(in, sizeof in, "%s", path.c_str());
  ASSERT_EQ(LoadLutFile(nullptr, in, 4), 3);
  EXPECT_STREQ(LutTableInfo(4).Label, "deg C");
  // The file names the unit: the first function of that unit is taken.
  EXPECT_EQ(PrefixDistance(LutTablePoints(4).Function, kVoltsDc), 0);
  EXPECT_EQ(LutTableInfo(4).Active, 0);
  LutTableInfo(4).Active = 1;
  ReadingRec r = Reading(175000, 1);
  ASSERT_EQ(LinearizeReading(4, r), 1);
  EXPECT_NEAR(r.Value, 30.0, 1e-9);
  // An empty table writes nothing.
  const std::string none = TempPath("none.MDL");
  remove(none.c_str());
  EXPECT_EQ(SaveLutFile(nullptr, none.c_str(), 5), 0);
  EXPECT_EQ(fopen(none.c_str(), "rb"), nullptr);
}

// A family change forgets a channel's table together with the file it came
// from, which the settings would otherwise name again; the other channels
// keep theirs.
TEST_F(LutTest, ClearingAChannelsTableForgetsItsFile) {
  for (int t : {2, 3}) {
    ASSERT_EQ(Table(t, {"0 0", "1.5 20", "2 40"}), 1);
    CopyBounded(LutTableInfo(t).Label, "TANK", sizeof LutTableInfo(t).Label);
    CopyBounded(LutTableInfo(t).FileName, "C:\\TABLES\\TANK.MDL", sizeof LutTableInfo(t).FileName);
  }
  for (int c : {2, -1, int{kInputChannels}}) ClearChannelLut(c);
  EXPECT_EQ(LutTablePoints(2).PointCount, 0);
  EXPECT_EQ(LutTableInfo(2).Active, 0);
  EXPECT_STREQ(LutTableInfo(2).Label, "");
  EXPECT_STREQ(LutTableInfo(2).FileName, "");
  ReadingRec r = Reading(175000, 1);
  EXPECT_EQ(LinearizeReading(2, r), 0);
  EXPECT_EQ(LinearizeReading(3, r), 1);
  EXPECT_STREQ(LutTableInfo(3).FileName, "C:\\TABLES\\TANK.MDL");
  LutTableInfo(3).FileName[0] = 0;
}

TEST_F(LutTest, BadFilesLeaveNoTable) {
  struct Case {
    const char* name;
    std::string text;
    int message;
  } cases[] = {
      {"truncated", "3  V", text_id::kLutFileInvalid},
      {"no points", "0  V LIN \r\n", text_id::kLutFileInvalid},
      {"unknown unit", "2 furlong LIN \r\n0 0\r\n", text_id::kLutFileInvalid},
      {"garbage", std::string("\x01\xfe\xff\x00\x13 zz\r\n", 9), text_id::kLutFileInvalid},
      {"not increasing", "3  V LIN \r\n0 0\r\n2 1\r\n1 2\r\n", text_id::kLutNotIncreasing},
      {"too many digits", "2  V LIN \r\n0 0\r\n1234567 1\r\n", text_id::kLutBadNumber},
      {"broken line", "2  V LIN \r\n0 0\r\n1 1x\r\n", text_id::kLutBadNumber},
  };
  int dummy = 1;
  for (const Case& c : cases) {
    // Channel 6 holds a good table before each attempt; channel 7 is never touched.
    ASSERT_EQ(Table(6, {"0 0", "1 10"}), 1);
    ASSERT_EQ(Table(7, {"0 0", "1 20"}), 1);
    const std::string path = TempPath("bad.MDL");
    WriteFile(path, c.text);
    char in[kMaxPath + 1];
    snprintf(in, sizeof in, "%s", path.c_str());
    host.shown.clear();
    EXPECT_EQ(LoadLutFile(&dummy, in, 6), -1) << c.name;
    ASSERT_FALSE(host.shown.empty()) << c.name;
    EXPECT_EQ(host.shown.back().id, c.message) << c.name;
    EXPECT_EQ(LutTablePoints(6).PointCount, 0) << c.name;
    EXPECT_EQ(LutTableInfo(6).Active, 0) << c.name;
    ReadingRec r = Reading(50000, 1);
    EXPECT_EQ(LinearizeReading(6, r), 0) << c.name;
    EXPECT_EQ(LutTablePoints(7).PointCount, 2) << c.name;
  }
  // A missing file.
  char missing[kMaxPath + 1];
  snprintf(missing, sizeof missing, "%s", TempPath("missing.MDL").c_str());
  host.shown.clear();
  EXPECT_EQ(LoadLutFile(&dummy, missing, 6), -1);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].id, text_id::kLutFileNotOpened);
}

TEST_F(LutTest, OddButReadableFiles) {
  struct Case {
    const char* name;
    std::string text;
    int points;
    const char* label;
  } cases[] = {
      // The header's count is not checked; an empty line ends the table.
      {"count differs", "5  V LIN \r\n0 0\r\n1 10\r\n\r\n2 30\r\n", 2, "LIN"},
      {"long label", "2  V VeryLongLabelText \r\n0 0\r\n1 10\r\n", 2, "VeryLong"},
      {"lf only, comma", "2 V Bar\n0 0\n1,5 10\n", 2, "Bar"},
  };
  for (const Case& c : cases) {
    const std::string path = TempPath("odd.MDL");
    WriteFile(path, c.text);
    char in[kMaxPath + 1];
    snprintf(in, sizeof in, "%s", path.c_str());
    EXPECT_EQ(LoadLutFile(nullptr, in, 2), c.points) << c.name;
    EXPECT_STREQ(LutTableInfo(2).Label, c.label) << c.name;
  }
}

}  // namespace
