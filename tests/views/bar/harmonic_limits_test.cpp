/*
 * Covers the harmonic limit sets from the built-in tables through the user's own set to the limits
 * file and the dialog fields. A set holds a quantity, a mode and one limit per order, with 0
 * meaning no limit. The user's set lives in the shared settings state, which the fixture therefore
 * resets around each test. The file tests write through a temporary folder and check both the
 * exact bytes and what a load does to the caller's set.
 */
#include "views/bar/harmonic_limits.h"

#include <gtest/gtest.h>

#include <string>

#include "core/settings/settings_keywords.h"
#include "core/settings/settings_state.h"
#include "tests/test_support.h"

namespace {

class HarmonicLimitsTest : public testing::Test {
 protected:
  void SetUp() override { ResetSettingsState(); }
  void TearDown() override { ResetSettingsState(); }
  vt_test::TempDir dir;
};

TEST_F(HarmonicLimitsTest, BuiltInSetsHoldTheStandardsLimits) {
  const HarmonicLimitSet en = LimitSetOf(0), iec22 = LimitSetOf(1), a = LimitSetOf(2), b = LimitSetOf(3);
  EXPECT_STREQ(BuiltInLimitSetName(0), "EN50160");
  EXPECT_STREQ(BuiltInLimitSetName(3), "IEC61000-3-2 (B)");
  EXPECT_EQ(BuiltInLimitSetName(4), nullptr);
  // Quantity 1 is voltage and 0 current; mode 0 is percent of the fundamental and 1 absolute. The
  // limits are indexed by order, so entry 1, the fundamental, has none.
  EXPECT_EQ(en.Quantity, 1);
  EXPECT_EQ(en.Mode, 0);
  EXPECT_EQ(a.Quantity, 0);
  EXPECT_EQ(a.Mode, 1);
  EXPECT_EQ(en.Limits[1], 0.0f);
  EXPECT_EQ(en.Limits[5], 6.0f);
  EXPECT_EQ(en.Limits[25], 1.5f);
  EXPECT_EQ(en.Limits[26], 0.0f);
  // The two voltage sets agree up to order 11. After that the first ends at order 25, while the
  // second goes on to 50.
  for (int n = 0; n <= 11; ++n) EXPECT_EQ(iec22.Limits[n], en.Limits[n]) << n;
  EXPECT_EQ(iec22.Limits[12], 0.2f);
  EXPECT_EQ(iec22.Limits[50], 0.2f);
  EXPECT_EQ(a.Limits[40], 0.046f);
  EXPECT_EQ(a.Limits[41], 0.0f);
  EXPECT_EQ(b.Limits[7], 1.155f);
  // Class B is 1.5 times class A (as the single-precision tables hold them).
  for (int n = 2; n <= 40; ++n) EXPECT_NEAR(b.Limits[n], a.Limits[n] * 1.5f, 0.0011f) << n;
  EXPECT_EQ(LimitSetOf(7).Limits[5], 6.0f);  // out of range counts as set 0
}

TEST_F(HarmonicLimitsTest, UserSetIsTheSettingsOne) {
  // Sets 0 to 3 are built in, so 4 selects the user's set; the other two numbers are its quantity
  // and mode. The second call sets the limit of order 3.
  ParseFfttabValue("4 0 1");
  ParseFftlimValue("2.5", 3);
  const HarmonicLimitSet user = CurrentLimitSet();
  EXPECT_EQ(user.Quantity, 0);
  EXPECT_EQ(user.Mode, 1);
  EXPECT_EQ(user.Limits[3], 2.5f);
  HarmonicLimitSet changed = user;
  // The result tells whether anything changed: storing an equal set gives 0, a changed one gives
  // 1.
  EXPECT_EQ(StoreUserLimitSet(changed), 0);
  changed.Limits[4] = 1.0f;
  EXPECT_EQ(StoreUserLimitSet(changed), 1);
  EXPECT_EQ(Settings().Fft.UserLimits[4], 1.0f);
}

// The file as its format gives it: title, A, M and 51 order lines "%02d=%g".
TEST_F(HarmonicLimitsTest, SavedFileMatchesTheFormatAndLoadsBack) {
  HarmonicLimitSet set{};
  set.Quantity = 0;
  set.Mode = 1;
  set.Limits[0] = 12.5f;
  set.Limits[2] = 1.08f;
  set.Limits[3] = 100000.0f;
  set.Limits[50] = 0.001f;
  std::string golden = "FFT Limits v1.0\r\nA0\r\nM1\r\n00=12.5\r\n01=0\r\n02=1.08\r\n03=100000\r\n";
  // The loop writes the leading zero by hand to match %02d for the orders left at 0.
  for (int n = 4; n < 50; ++n) golden += (n < 10 ? "0" : "") + std::to_string(n) + "=0\r\n";
  golden += "50=0.001\r\n";
  const std::string path = dir.File("user.MDB");
  ASSERT_EQ(WriteFftLimitsFile(path.c_str(), set), kFftLimitsOk);
  EXPECT_EQ(vt_test::ReadBytes(path), golden);

  HarmonicLimitSet back{};
  ASSERT_EQ(ReadFftLimitsFile(path.c_str(), &back), kFftLimitsOk);
  EXPECT_EQ(back.Quantity, 0);
  EXPECT_EQ(back.Mode, 1);
  // Exact comparison works because %g keeps six digits and no limit chosen here needs more, so
  // 1.08 is read back as the same float.
  for (int n = 0; n < kLimitOrders; ++n) EXPECT_EQ(back.Limits[n], set.Limits[n]) << n;
}

TEST_F(HarmonicLimitsTest, HeaderOnlyAndShortFilesLoad) {
  struct Case {
    const char* name;
    std::string text;
    float limit2;
  } cases[] = {
      {"header only", "FFT Limits v1.0\r\nA1\r\nM0\r\n", 0.0f},
      {"unix lines and trailing blanks", "FFT Limits v1.0  \nA1\nM0\n00=0\n01=0\n02=3\n", 3.0f},
      {"stops at an empty line", "FFT Limits v1.0\r\nA1\r\nM0\r\n00=0\r\n01=0\r\n02=3\r\n\r\n03=oops\r\n", 3.0f},
      {"below the lower bound is none", "FFT Limits v1.0\r\nA1\r\nM0\r\n00=0\r\n01=0\r\n02=0.05\r\n", 0.0f},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File("f.MDB");
    vt_test::WriteBytes(path, c.text);
    HarmonicLimitSet set{};
    // The 9 stands for an older limit. A successful load must clear it even when the file has no
    // line for order 2.
    set.Limits[2] = 9.0f;
    ASSERT_EQ(ReadFftLimitsFile(path.c_str(), &set), kFftLimitsOk) << c.name;
    EXPECT_EQ(set.Quantity, 1) << c.name;
    EXPECT_EQ(set.Limits[2], c.limit2) << c.name;
  }
}

// A refused file leaves the caller's set as it was (the user's limits survive).
TEST_F(HarmonicLimitsTest, BadFilesAreRefusedAndKeepTheSet) {
  const std::string head = "FFT Limits v1.0\r\nA1\r\nM0\r\n";
  // These lines have no leading zero, and the file is still accepted. Orders 0 to 50 take 51
  // lines, so the line for order 51 is never looked at.
  std::string lines52 = head;
  for (int n = 0; n < 52; ++n) lines52 += std::to_string(n) + "=0\r\n";
  struct Case {
    const char* name;
    std::string text;
    int result;
  } cases[] = {
      {"empty", "", kFftLimitsBadFormat},
      {"wrong title", "FFT Limits v2.0\r\nA1\r\nM0\r\n", kFftLimitsBadFormat},
      {"truncated header", "FFT Limits v1.0\r\nA1\r\n", kFftLimitsBadFormat},
      {"A2", "FFT Limits v1.0\r\nA2\r\nM0\r\n", kFftLimitsBadFormat},
      {"M missing", "FFT Limits v1.0\r\nA1\r\nX0\r\n", kFftLimitsBadFormat},
      {"skips an order", head + "00=0\r\n02=1\r\n", kFftLimitsBadFormat},
      {"1e300", head + "00=0\r\n01=0\r\n02=1e300\r\n", kFftLimitsBadFormat},
      {"nan", head + "00=0\r\n01=0\r\n02=nan\r\n", kFftLimitsBadFormat},
      {"negative", head + "00=-1\r\n", kFftLimitsBadFormat},
      {"above the percent range", head + "00=150\r\n", kFftLimitsBadFormat},
      {"no value", head + "00=\r\n", kFftLimitsBadFormat},
      {"truncated line", head + "00=0\r\n0", kFftLimitsBadFormat},
      {"52 lines: the 52nd is not read", lines52, kFftLimitsOk},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File("bad.MDB");
    vt_test::WriteBytes(path, c.text);
    HarmonicLimitSet set{};
    // Quantity and mode are the opposite of the A1 and M0 in the files, so a header copied before
    // a later line fails would show up here.
    set.Quantity = 0;
    set.Mode = 1;
    set.Limits[2] = 7.0f;
    EXPECT_EQ(ReadFftLimitsFile(path.c_str(), &set), c.result) << c.name;
    if (c.result != kFftLimitsOk) {
      EXPECT_EQ(set.Quantity, 0) << c.name;
      EXPECT_EQ(set.Mode, 1) << c.name;
      EXPECT_EQ(set.Limits[2], 7.0f) << c.name;
    }
  }
  HarmonicLimitSet set{};
  EXPECT_EQ(ReadFftLimitsFile(dir.File("missing.MDB").c_str(), &set), kFftLimitsCannotOpen);
  // The parent folders do not exist and are not created, so writing fails with its own code.
  EXPECT_EQ(WriteFftLimitsFile(dir.File("no/such/folder.MDB").c_str(), set), kFftLimitsCannotCreate);
}

// The fields are more lenient than the file: an empty or unreadable text means no limit, where the
// file is refused. Values below the lower bound also become 0, but negative ones are out of range.
// The mode sets the upper bound, so 150 fails as a percentage and passes as an absolute limit.
TEST_F(HarmonicLimitsTest, DialogFieldsReadAndShowLimits) {
  struct Case {
    const char* text;
    int mode, result;
    float limit;
  } cases[] = {
      {"0.05", 0, kLimitFieldOk, 0.0f},   {"150", 0, kLimitFieldOutOfRange, 0.0f},
      {"2,5", 0, kLimitFieldOk, 2.5f},    {"", 0, kLimitFieldOk, 0.0f},
      {"abc", 1, kLimitFieldOk, 0.0f},    {"-1", 1, kLimitFieldOutOfRange, 0.0f},
      {"150", 1, kLimitFieldOk, 150.0f},  {"0.0005", 1, kLimitFieldOk, 0.0f},
      {"1e6", 1, kLimitFieldOutOfRange, 0.0f},
  };
  for (const Case& c : cases) {
    float limit = -9.0f;
    EXPECT_EQ(ReadLimitField(c.text, c.mode, &limit), c.result) << c.text;
    // After a refusal the limit is not looked at, so the 0 in those rows says nothing about it.
    if (c.result == kLimitFieldOk) {
      EXPECT_EQ(limit, c.limit) << c.text;
    }
  }
  EXPECT_EQ(LimitFieldText(1.155f, ','), "1,155");
  // A value too small to count as a limit shows as an empty field, just like 0.
  EXPECT_EQ(LimitFieldText(0.0001f, '.'), "");
  EXPECT_EQ(LimitFieldText(0.0f, '.'), "");
  // The flag decides how far the fields go: with it order 40 is the last one shown, without it
  // order 50 is shown too. The fundamental has no field.
  EXPECT_TRUE(LimitFieldShown(0, true));
  EXPECT_FALSE(LimitFieldShown(1, false));
  EXPECT_TRUE(LimitFieldShown(40, true));
  EXPECT_FALSE(LimitFieldShown(41, true));
  EXPECT_TRUE(LimitFieldShown(50, false));
}

}  // namespace
