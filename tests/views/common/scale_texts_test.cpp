/*
 * Checks the conversions between scale dialog texts and numbers, in both directions. Values are
 * whole thousandths of a display unit, so the tables pin down rounding, digit cutting and limits
 * exactly. The last test drives ApplyScaleRowSet through callbacks that record which rows were
 * stored.
 */
#include "views/common/scale_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int32_t k20V = 20000000;  // 20000 display units in thousandths

TEST(ScaleTexts, ParseScaleMilliAcceptsOneNumber) {
  struct Case {
    const char* text;
    int32_t milli;
  } cases[] = {
      {"1.5", 1500},     {"1,5", 1500},      {" 2 ", 2000},     {"-0", 0},
      {"1.23456", 1235}, {"12.3456", 12340}, {"-7.25", -7250},  {"0.0005", 0},  // half toward zero
      {"0.0015", 1},     {"20000", k20V},    {"-20000", -k20V},
  };
  // The value is rounded to thousandths first and cut after the fourth significant digit second:
  // 12.3456 becomes 12346, then 12340, while 1.23456 becomes 1235 and has nothing left to cut.
  for (const Case& c : cases) {
    int32_t m = 99;
    EXPECT_EQ(ParseScaleMilli(c.text, k20V, &m), 1) << c.text;
    EXPECT_EQ(m, c.milli) << c.text;
  }
}

TEST(ScaleTexts, ParseScaleMilliRefusesBadTexts) {
  const char* bad[] = {"1.5 V", "",    "   ",   "1e999",  "-1e999", "inf",
                       "nan",   "abc", "20001", "-20001", "1.5.2"};
  for (const char* t : bad) {
    int32_t m = 99;
    EXPECT_EQ(ParseScaleMilli(t, k20V, &m), 0) << t;
    EXPECT_EQ(m, 99) << t;  // untouched
  }
  int32_t m = 99;
  EXPECT_EQ(ParseScaleMilli(nullptr, k20V, &m), 0);
}

TEST(ScaleTexts, TextToMilli) {
  // The second argument is what comes back for a text that is empty, not a number or too large:
  // 10000 still converts, 20000 does not. Unlike ParseScaleMilli, a half is rounded away from zero
  // here.
  EXPECT_EQ(TextToMilli("2.5E3", 7), 2500);  // exponent ignored
  EXPECT_EQ(TextToMilli("20000", 7), 7);
  EXPECT_EQ(TextToMilli("", 7), 7);
  EXPECT_EQ(TextToMilli("x", -3), -3);
  EXPECT_EQ(TextToMilli("1,5", 0), 1500);
  EXPECT_EQ(TextToMilli("-0.0005", 0), -1);  // half away from zero
  EXPECT_EQ(TextToMilli("10000", 0), 10000000);
}

TEST(ScaleTexts, PrefixFieldToText) {
  struct Case {
    const char* field;
    const char* text;
  } cases[] = {
      {"2.2k", "2.2E3"},
      {"470 n", "470E-9"},
      {"10", "10"},
      {"  2 m", "2E-3"},
      {"3\xB5", "3E-6"},
      {"3u", "3E-6"},
      {"1G", "1E9"},
      {"5 x", "5"},
      {"1234567890k", "1234567890"},  // prefix after more than 9 characters dropped
      {"123456789k", "123456789E3"},
      {"", ""},
      {"1.5E3", "1.5E3"},
      {"12345678901234567", "1234567890123"},  // at most 13 characters read
  };
  for (const Case& c : cases) {
    char out[kPrefixTextSize];
    PrefixFieldToText(c.field, out);
    EXPECT_STREQ(out, c.text) << c.field;
  }
}

TEST(ScaleTexts, FormatScaleLabelPadsTheExponentField) {
  struct Case {
    int a;
    long b;
    const char* text;
  } cases[] = {{0, 12, "12    "}, {2, 12, "12E6  "}, {-4, 12, "12E-12"}, {-1, 5, "5E-3 "}, {4, 5, "5E12 "}};
  // The first number counts steps of a thousand, so -4 prints E-12. The exponent field is four
  // characters wide, blank for 0, which keeps labels of one scale aligned.
  for (const Case& c : cases) {
    char out[kScaleLabelSize];
    FormatScaleLabel(out, sizeof out, c.a, c.b);
    EXPECT_STREQ(out, c.text) << c.a;
  }
}

TEST(ScaleTexts, FormatScaleValue) {
  char out[kScaleLabelSize];
  FormatScaleValue(out, sizeof out, 0);
  EXPECT_STREQ(out, " 0    ");
  FormatScaleValue(out, sizeof out, 1500);
  EXPECT_EQ(std::string(out).substr(std::string(out).size() - 2), "  ");
  EXPECT_NE(std::string(out).find("E3"), std::string::npos);
  FormatScaleValue(out, sizeof out, 1e99);  // not formattable: no crash, a bounded text
  EXPECT_LT(std::string(out).size(), sizeof out);
}

// Dialog 3104: a refused row must leave every scale as it was, also those of
// the rows before it.
struct RowFixture {
  std::vector<int> ok;
  std::vector<int> stored;
};

TEST(ScaleTexts, RowSetStoresNothingUntilAllRowsPass) {
  RowFixture f;
  // The lambdas capture nothing and reach the fixture through the context pointer, so f.ok can be
  // refilled between the calls. It needs an entry for each row asked for.
  ScaleRowSetOps ops = {[](int r, void* c) { return static_cast<RowFixture*>(c)->ok[r] ? 0 : -1; },
                        [](int r, void* c) { static_cast<RowFixture*>(c)->stored.push_back(r); }, &f};
  f.ok = {1, 1, 0, 1};
  // The result is the index of the refused row, or -1 when every row passed. Rows 0 and 1 passed
  // here and still must not be stored.
  EXPECT_EQ(ApplyScaleRowSet(4, ops), 2);
  EXPECT_TRUE(f.stored.empty());

  f.ok = {1, 1, 1};
  EXPECT_EQ(ApplyScaleRowSet(3, ops), -1);
  EXPECT_EQ(f.stored, (std::vector<int>{0, 1, 2}));
}

}  // namespace
