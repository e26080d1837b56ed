// Sample value texts: formatting, automatic ranging, cutting with rounding,
// and reading texts back.

#include <gtest/gtest.h>

#include <cmath>
#include <cctype>
#include <cstring>
#include <string>

#include "common/settings_helpers.h"
#include "core/model/channel_model.h"
#include "core/model/sample_text.h"

namespace {

// Fixture for tests that change two process-wide settings, the decimal separator and the
// instrument family. Both are reached through references to shared state, so a test that left them
// changed would alter the outcome of whichever test ran next.
class SampleTextTest : public testing::Test {
 protected:
  // The expected texts are written with a point, so the separator is fixed here. The family is
  // saved but not chosen: a test that formats or parses has to call Select first, or it runs with
  // whatever family was set before.
  void SetUp() override {
    saved_separator_ = DecimalSeparator();
    DecimalSeparator() = '.';
    saved_family_ = ChannelModel().Family;
  }
  // The family goes back through Select rather than by plain assignment, so that M_Init runs again
  // for the restored family.
  void TearDown() override {
    DecimalSeparator() = saved_separator_;
    Select(saved_family_);
  }
  // M_Init takes no argument, so the family has to be stored before it is called.
  static void Select(int family) {
    ChannelModel().Family = family;
    M_Init();
  }
  // Fields not named here start at zero, Text and Mantissa among them, so anything found there
  // later was written by the routine under test.
  static SampleValue Valid(int range, double value, int decPos = 0) {
    SampleValue v = {};
    v.Range = range;
    v.Value = value;
    v.DecPos = decPos;
    v.State = kStateValid;
    return v;
  }

 private:
  char saved_separator_ = '.';
  int saved_family_ = kFamilyA;
};

// One row of the format table: family to width are the input, text to mantissa the expected
// result. Range, state and decimal position appear on both sides because FormatSampleValue
// rewrites them in the sample it is given.
struct FormatCase {
  const char* what;
  int family;
  int range;
  double value;
  int dec_pos;
  int state;
  int width;
  const char* text;
  int out_range;
  int out_state;
  // Counts the integer digits before the separator: 1 for 1.23450, 3 for 023.5. It can outlive the
  // separator itself, as in the row whose 12345.6 is cut to 12346 and still has position 5.
  int out_dec_pos;
  // The digits as a whole number, taken before the text is cut to the width: 1234.56 at width 4
  // shows 1.235 but keeps 123456. Overloads and missing values have marker constants instead.
  int32_t mantissa;
};

// Values are in the unit of the row's Factor, so a range change moves the separator but not the
// value: 1234.5 on range 3 exceeds that range and comes out on range 4 as 1.23450. Rounding
// happens before the decimal position is final: 99.99996e6 with position 2 rounds up to 100.00 in
// five digits, which needs position 3 and leaves the mantissa 10000.
const FormatCase kFormatCases[] = {
    // Family A, degrees Celsius: two decimals on three integer digits; the
    // instrument shows the function with four digits, so one decimal is cut.
    {"A degC", kFamilyA, 20, 23.456, 0, kStateValid, 5, " 023.5", 20, kStateValid, 3, 2346},
    {"A degC clamped", kFamilyA, 20, -300, 0, kStateValid, 5, "-273.0", 20, kStateValid, 3, -27300},
    {"A degC overload", kFamilyA, 20, 1000.5, 0, kStateValid, 5, "   0L  ", 20, kStateOverload, 0,
     kMantissaOverload},
    {"A degC rounds into overload", kFamilyA, 20, 999.99, 0, kStateValid, 5, "   0L ", 20, kStateOverload, 3,
     kMantissaOverload},
    {"A degC 999.995 has no room", kFamilyA, 20, 999.996, 0, kStateValid, 5, "   0L ", 20, kStateOverload, 3,
     kMantissaOverload},
    // The instrument's decimal position stays while the value fits it.
    {"A keeps leading zeros", kFamilyA, 2, 23450, 3, kStateValid, 5, " 023.45", 2, kStateValid, 3, 2345},
    {"A integer display stays", kFamilyA, 2, 1234, 0, kStateValid, 5, " 00001", 2, kStateValid, 0, 1},
    {"A decimal position moves", kFamilyA, 2, 12345, 1, kStateValid, 5, " 12.345", 2, kStateValid, 2, 12345},
    {"A negative DC", kFamilyA, 1, -12.5, 2, kStateValid, 5, "-12.500", 1, kStateValid, 2, -12500},
    {"A overload text", kFamilyA, 2, 0, 0, kStateOverload, 5, "   0L  ", 2, kStateOverload, 0,
     kMantissaOverload},
    {"A zero is unsigned", kFamilyA, 1, -0.0000001, 1, kStateValid, 5, " 0.0000", 1, kStateValid, 1, 0},
    // Family I, six digits.
    {"I mV to V", kFamilyI, 3, 1234.5, 0, kStateValid, 6, " 1.23450", 4, kStateValid, 1, 123450},
    {"I uA to mA", kFamilyI, 7, 500, 0, kStateValid, 6, " 0.50000", 8, kStateValid, 1, 50000},
    {"I Ohm to kOhm with most digits", kFamilyI, 17, 5e6, 0, kStateValid, 6, " 05.0000", 18, kStateValid, 2,
     50000},
    {"I Hz to MHz", kFamilyI, 13, 400000, 0, kStateValid, 6, " 0.40000", 104, kStateValid, 1, 40000},
    {"I A overload beyond every range", kFamilyI, 9, 5e9, 0, kStateValid, 6, "   0L    ", 9, kStateOverload,
     0, kMantissaOverload},
    {"I negative overload", kFamilyI, 9, -5e9, 0, kStateValid, 6, "-  0L    ", 9, kStateOverload, 0,
     kMantissaNegOverload},
    {"I given overload", kFamilyI, 4, -1.1e37, 2, kStateOverload, 6, "-  0L    ", 4, kStateOverload, 2,
     kMantissaNegOverload},
    {"I degC clamped", kFamilyI, 22, -500, 4, kStateValid, 6, "-0273.0", 22, kStateValid, 4, -27300},
    {"I AC volts cut to five digits", kFamilyI, 2, 1234.56, 1, kStateValid, 6, " 1.2346", 2, kStateValid, 1,
     123456},
    {"I width 4 rounds half up", kFamilyI, 4, 1234.56, 1, kStateValid, 4, " 1.235", 4, kStateValid, 1,
     123456},
    {"I rounding carries", kFamilyI, 4, 1999.96, 1, kStateValid, 4, " 2.000", 4, kStateValid, 1, 199996},
    {"I cut removes the separator too", kFamilyI, 106, 12345.6, 5, kStateValid, 5, " 12346", 106, kStateValid,
     5, 123456},
    {"I nF shown with four digits", kFamilyI, 20, 123.4, 3, kStateValid, 6, " 123.4", 20, kStateValid, 3,
     123400},
    {"I uF with four", kFamilyI, 21, 1500, 3, kStateValid, 6, " 001.5", 21, kStateValid, 3, 1500},
    {"I empty", kFamilyI, 4, 5, 2, kStateEmpty, 4, " ----", 0, kStateEmpty, 0, kMantissaNoValue},
    {"I no value width 5", kFamilyI, 4, 5, 2, kStateNoValue, 5, " -----", 0, kStateNoValue, 0,
     kMantissaNoValue},
    {"I no value other width", kFamilyI, 4, 5, 2, kStateNoValue, 7, " ------- ", 0, kStateNoValue, 0,
     kMantissaNoValue},
    // Family K, five digits; the look-up row rounds a text of nines into an overload.
    {"K W to kW", kFamilyK, 11, 2.5e9, 0, kStateValid, 5, " 2.5000", 12, kStateValid, 1, 25000},
    {"K nines round over", kFamilyK, 50, 99998.7, 0, kStateValid, 4, "   0L   ", 50, kStateOverload, 0,
     kMantissaOverload},
    {"K rounding needs another digit", kFamilyK, 11, 99.99996e6, 2, kStateValid, 5, " 100.00", 11,
     kStateValid, 3, 10000},
    // Family O, seven digits.
    {"O V DC", kFamilyO, 4, 12345.678, 2, kStateValid, 7, " 12.34568", 4, kStateValid, 2, 1234568},
    {"O degC", kFamilyO, 16, -300, 3, kStateValid, 7, "-273.0000", 16, kStateValid, 3, -2730000},
    // Family R, six digits, base digit 6.
    {"R mV to V", kFamilyR, 3, 700, 0, kStateValid, 6, " 0.70000", 4, kStateValid, 1, 70000},
    {"R stays below 610", kFamilyR, 3, 609, 3, kStateValid, 6, " 609.000", 3, kStateValid, 3, 609000},
};

// Joins the fixture to the table, so SetUp and TearDown run around each row and one row's family
// cannot leak into the next.
class FormatTable : public SampleTextTest, public testing::WithParamInterface<FormatCase> {};

TEST_P(FormatTable, Formats) {
  const FormatCase& c = GetParam();
  // The same range number means different functions in different families: 20 is degrees Celsius
  // in family A and nF in family I. The family therefore has to be in place before the sample is
  // formatted.
  Select(c.family);
  SampleValue v = Valid(c.range, c.value, c.dec_pos);
  // Valid sets the valid state; rows that begin as overload, empty or without a value replace it
  // here.
  v.State = c.state;
  FormatSampleValue(v, c.width);
  EXPECT_STREQ(v.Text, c.text);
  EXPECT_EQ(v.Range, c.out_range);
  EXPECT_EQ(v.State, c.out_state);
  EXPECT_EQ(v.DecPos, c.out_dec_pos);
  EXPECT_EQ(v.Mantissa, c.mantissa);
  // An overload replaces the number as well as the text: the row that comes in with value 0 and
  // the overload state must leave with the overload value. The sign follows the direction of the
  // overload, hence the comparison of magnitudes.
  if (c.out_state == kStateOverload) {
    EXPECT_EQ(std::fabs(v.Value), kOverloadValue);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatTable, testing::ValuesIn(kFormatCases),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                           std::string name;
                           // The test framework accepts only letters, digits and underscores in a
                           // parameter name and rejects duplicates, so descriptions must still
                           // differ after the replacement: "A degC" becomes A_degC. The cast is
                           // needed because isalnum is undefined for negative char values.
                           for (const char* p = info.param.what; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

TEST_F(SampleTextTest, UsesTheProgramsDecimalSeparator) {
  Select(kFamilyI);
  DecimalSeparator() = ',';
  SampleValue v = Valid(4, 1234.56, 1);
  FormatSampleValue(v, 4);
  EXPECT_STREQ(v.Text, " 1,235");
  // Parsing works on the same sample and overwrites its value with what the text can hold: 1.235
  // on a row with factor 1000 gives 1235, no longer 1234.56.
  ParseSampleValue(v);
  EXPECT_EQ(v.State, kStateValid);
  EXPECT_DOUBLE_EQ(v.Value, 1235);
}

// These texts depend on the arguments alone, so no family is selected. OverloadText has no sign
// position; the format table shows the same text with a blank or a minus put in front.
TEST_F(SampleTextTest, OverloadAndNoValueTexts) {
  EXPECT_STREQ(OverloadText(kFamilyA), "  0L  ");
  EXPECT_STREQ(OverloadText(kFamilyK), "  0L    ");
  EXPECT_STREQ(NoValueText(4), " ----  ");
  EXPECT_STREQ(NoValueText(5), " ----- ");
  EXPECT_STREQ(NoValueText(6), " ------- ");
}

// One row of the parse table: family, range and text go in, the other fields are expected back.
struct ParseCase {
  const char* what;
  int family;
  int range;
  const char* text;
  int state;
  int dec_pos;
  // The shown number times the factor of the row: 1.5 on range 12 of family K is 1.5e9.
  double value;
  // Follows from the range and not from the text, so a refused text such as " 12x" still yields
  // 'D', while range 0 yields a blank.
  char coupling;
};

const ParseCase kParseCases[] = {
    {"V DC", kFamilyI, 4, " 1.23450", kStateValid, 1, 1234.5, 'D'},
    {"negative DC", kFamilyI, 4, "-1.500", kStateValid, 1, -1500, 'D'},
    {"negative AC stores 0", kFamilyI, 2, "-1.500", kStateValid, 1, 0, 'A'},
    {"no separator", kFamilyI, 3, " 123", kStateValid, 0, 123, 'D'},
    {"comma separator", kFamilyI, 8, " 1,5", kStateValid, 1, 1500, 'D'},
    {"comma after point is text", kFamilyI, 8, " 1.5,0", kStateEmpty, 0, 0, 'D'},
    {"trailing blanks", kFamilyI, 4, " 2.5   ", kStateValid, 1, 2500, 'D'},
    {"overload", kFamilyI, 4, "  0L  ", kStateOverload, 0, kOverloadValue, 'D'},
    {"negative overload", kFamilyI, 17, "-  0L    ", kStateOverload, 0, -kOverloadValue, ' '},
    {"too large", kFamilyI, 4, " 31000.2", kStateOverload, 5, kOverloadValue, 'D'},
    {"too small", kFamilyI, 4, "-31000.2", kStateOverload, 5, -kOverloadValue, 'D'},
    {"at the limit", kFamilyI, 3, " 31000.0", kStateValid, 5, 31000, 'D'},
    {"no sign position", kFamilyI, 4, "1.5", kStateEmpty, 0, 0, 'D'},
    {"separator first", kFamilyI, 4, ".5", kStateEmpty, 0, 0, 'D'},
    {"too many integer digits", kFamilyI, 4, " 123456.7", kStateEmpty, 0, 0, 'D'},
    {"letters", kFamilyI, 4, " 12x", kStateEmpty, 0, 0, 'D'},
    {"empty", kFamilyI, 4, "", kStateEmpty, 0, 0, 'D'},
    {"blank", kFamilyI, 4, "   ", kStateEmpty, 0, 0, 'D'},
    {"not a number", kFamilyI, 4, " nan", kStateEmpty, 0, 0, 'D'},
    {"hexadecimal", kFamilyI, 4, " 0x1p3", kStateEmpty, 0, 0, 'D'},
    {"range 0", kFamilyI, 0, " 1.5", kStateEmpty, 0, 0, ' '},
    {"three-digit row", kFamilyI, 101, " 2.5", kStateValid, 1, 2.5, 'D'},
    {"look-up row", kFamilyI, 106, "-150.0", kStateValid, 3, -150, ' '},
    {"family A degC", kFamilyA, 20, "-12.5", kStateValid, 2, -12.5, ' '},
    {"family K kW", kFamilyK, 12, " 1.5", kStateValid, 1, 1.5e9, ' '},
    {"family O seven digits", kFamilyO, 4, " 12345.67", kStateValid, 5, 12345670, 'D'},
    {"family O too large", kFamilyO, 4, " 123456.7", kStateOverload, 6, kOverloadValue, 'D'},
    {"family R Ohm", kFamilyR, 18, " 2.2", kStateValid, 1, 2.2e6, ' '},
};

class ParseTable : public SampleTextTest, public testing::WithParamInterface<ParseCase> {};

TEST_P(ParseTable, Parses) {
  const ParseCase& c = GetParam();
  Select(c.family);
  SampleValue v = {};
  v.Range = c.range;
  // State, value and position start with values no row expects, so a field the parser leaves
  // untouched makes the test fail.
  v.State = 9;
  v.Value = 77;
  v.DecPos = 9;
  // Copied without a length check: a new row's text has to fit into Text together with its
  // terminating NUL.
  std::strcpy(v.Text, c.text);
  ParseSampleValue(v);
  EXPECT_EQ(v.State, c.state);
  EXPECT_EQ(v.DecPos, c.dec_pos);
  EXPECT_DOUBLE_EQ(v.Value, c.value);
  EXPECT_EQ(v.Coupling, c.coupling);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseTable, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

TEST_F(SampleTextTest, RangesOutsideTheTableAreRefused) {
  Select(kFamilyK);
  // Family K has a row 50, used in the format table, so 51 is the first number past the end.
  for (int range : {-1, 51, 52, 1000, 1 << 30}) {
    SampleValue v = {};
    std::strcpy(v.Text, " 1.5");
    v.Range = range;
    // Starting from the valid state makes sure that an empty state at the end was set by the
    // refusal.
    v.State = kStateValid;
    ParseSampleValue(v);
    EXPECT_EQ(v.State, kStateEmpty) << range;
  }
}

// What FormatSampleValue writes, ParseSampleValue reads back to within the
// resolution of the last shown digit.
TEST_F(SampleTextTest, FormattedTextsReadBack) {
  struct Sweep {
    int family, range;
  };
  const Sweep sweeps[] = {{kFamilyA, 2},  {kFamilyA, 15}, {kFamilyI, 4}, {kFamilyI, 9}, {kFamilyI, 31},
                          {kFamilyK, 12}, {kFamilyO, 4},  {kFamilyR, 4}, {kFamilyR, 19}};
  for (const Sweep& s : sweeps) {
    Select(s.family);
    // Gives the bounds of the sweep for the starting range. Formatting may move the sample to
    // another range, so the resolution below looks the row up again.
    const FunctionEntry* row = FunctionRow(s.range);
    // Steps by a factor rather than a sum, so that about 57 magnitudes cover nearly eight decades
    // and cross range changes, decimal position changes and roundings.
    for (double a = 0.001 * row->Factor; a < 5e4 * row->Factor; a *= 1.37) {
      for (double x : {a, -a}) {
        // A row without a sign cannot return a negative value; the parse table shows such a text
        // stored as 0.
        if (x < 0 && !row->Signed) continue;
        SampleValue v = Valid(s.range, x, 1);
        FormatSampleValue(v, ChannelModel().Digits);
        // Overloads have no digits to read back. They are expected at the upper end of the sweep.
        if (v.State != kStateValid) continue;
        SampleValue back = v;
        ParseSampleValue(back);
        ASSERT_EQ(back.State, kStateValid) << v.Text;
        const int digits = ChannelModel().Digits;
        // Position 0 means there is no separator, so all digits are integer digits and the last
        // one is worth one unit.
        const int dp = v.DecPos ? v.DecPos : digits;
        // The worth of the last digit: with factor 1000, six digits and position 1 it is 1000 *
        // 10^(1-6) = 0.01, the last place of 1.23450.
        const double resolution = FunctionRow(v.Range)->Factor * std::pow(10.0, dp - digits);
        // Rounding may be off by half a digit; the extra 0.0001 leaves room for floating-point
        // error in exact halves.
        EXPECT_NEAR(back.Value, x, 0.5001 * resolution) << s.family << " " << v.Text;
      }
    }
  }
}

TEST_F(SampleTextTest, BadInputNeverCrashes) {
  for (int family : {kFamilyA, kFamilyI, kFamilyK, kFamilyO, kFamilyR}) {
    Select(family);
    // Together with the loops below this makes 7560 combinations for each family. No particular
    // text is expected, just one that ends inside its buffer.
    const double values[] = {0, -0.0, 1e-300, -1e300, 1e37, NAN, INFINITY, -INFINITY, 123.456};
    for (double value : values)
      for (int range : {-5, 0, 3, 50, 107, 108, 100000})
        for (int dec : {-3, 0, 3, 9})
          for (int state : {-1, 0, 1, 2, 3, 4})
            for (int width : {-10, 0, 4, 7, 12}) {
              SampleValue v = Valid(range, value, dec);
              v.State = state;
              FormatSampleValue(v, width);
              ASSERT_LT(std::strlen(v.Text), sizeof(v.Text));
              ParseSampleValue(v);
            }
    // A text without its terminating NUL.
    SampleValue v = Valid(2, 0);
    // Overwrites the terminator too, so the end of the array is the one bound left for the parser.
    // Any state but valid passes.
    std::memset(v.Text, '9', sizeof(v.Text));
    ParseSampleValue(v);
    EXPECT_NE(v.State, kStateValid);
  }
}

// NaN compares false with every number, so no range or overload limit catches it and it needs its
// own way to the state without a value.
TEST_F(SampleTextTest, NanIsNoValue) {
  Select(kFamilyI);
  SampleValue v = Valid(4, NAN, 1);
  FormatSampleValue(v, 6);
  EXPECT_EQ(v.State, kStateNoValue);
  EXPECT_EQ(v.Mantissa, kMantissaNoValue);
  EXPECT_EQ(v.Range, 0);
}

}  // namespace
