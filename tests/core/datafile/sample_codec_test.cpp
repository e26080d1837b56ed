#include "core/datafile/sample_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/le_bytes.h"
#include "core/model/channel_model.h"
#include "core/model/function_tables.h"
#include "core/datafile/mdf_format.h"

namespace {

// A family's digits, tables and display count, from its constant tables.
SampleCodecFamily FamilyOf(int family) {
  const FamilyTables* t = FamilyTablesOf(family);
  SampleCodecFamily f;
  f.Family = family;
  f.Digits = family == kFamilyI || family == kFamilyR ? 6 : family == kFamilyO ? 7 : 5;
  f.Functions = t->Functions;
  f.FunctionCount = t->FunctionCount;
  f.MaxDisplayCount = t->Display.MaxDisplayCount;
  return f;
}

// Numbers at random for the sweeps, the same in every run.
struct TestRandom {
  uint32_t seed;
  uint32_t operator()() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  }
};

// The codec gets the family it packs for as an argument.
class CodecTest : public testing::Test {
 protected:
  void Select(int family) { fam = FamilyOf(family); }
  void SetUp() override { Select(kFamilyA); }
  const FunctionEntry* FunctionRow(int range) const { return &fam.Functions[range]; }
  int Decode(SampleValue* out, const uint8_t* field, int kind = kPackedSampleField) {
    return DecodeSampleField(out, field, kind, fam);
  }

  SampleCodecFamily fam;

  static SampleValue Valid(const char* text, int decPos, int range) {
    SampleValue v = {};
    std::snprintf(v.Text, sizeof v.Text, "%s", text);
    v.DecPos = decPos;
    v.Range = range;
    v.State = kStateValid;
    return v;
  }
  static constexpr int kOldField = 11;  // the text fields of type 3 (HRBF100)
};

TEST_F(CodecTest, DigitNibblePlacement) {
  uint8_t field[6] = {0xA0, 0, 0, 0, 0, 0};
  PutReadingDigit(field, 0, 7);  // keeps bits 4-7 of byte 0
  EXPECT_EQ(field[0], 0xA7);
  for (int k = 1; k <= 6; ++k) PutReadingDigit(field, k, k);
  EXPECT_EQ(field[2], 0x12);
  EXPECT_EQ(field[3], 0x34);
  EXPECT_EQ(field[4], 0x56);
  for (int k = 0; k <= 6; ++k) EXPECT_EQ(GetReadingDigit(field, k), k == 0 ? 7 : k);
}

TEST_F(CodecTest, NegativeFiveDigitValueRoundTrips) {
  ASSERT_EQ(fam.Digits, 5);
  uint8_t field[6];
  PackReadingText(field, Valid(" -1.2345", 1, 2), fam);
  const unsigned word = field[0] | (field[1] << 8);
  EXPECT_TRUE(word & 0x8000);
  EXPECT_EQ((word >> 4) & 0x7F, 2u);
  EXPECT_EQ((word >> 11) & 0x0F, 1u);
  EXPECT_EQ(GetReadingDigit(field, 0), 1);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(GetReadingDigit(field, k), k + 1);
  EXPECT_EQ(SampleFieldLength(5), 4);

  SampleValue out = {};
  ASSERT_EQ(Decode(&out, field), 0);
  EXPECT_EQ(out.State, kStateValid);
  EXPECT_EQ(out.Mantissa, -12345);
  EXPECT_EQ(out.DecPos, 1);
  EXPECT_EQ(out.Range, 2);
  EXPECT_EQ(out.Coupling, FunctionRow(2)->DefCoupling);
  EXPECT_DOUBLE_EQ(out.Value, -1.2345 * FunctionRow(2)->Factor);
}

TEST_F(CodecTest, OverloadEmptyAndNoValueSamples) {
  SampleValue over = Valid("-OL", 0, 2);
  over.State = kStateOverload;
  uint8_t field[6];
  PackReadingText(field, over, fam);
  EXPECT_EQ(GetReadingDigit(field, 0), 15);
  for (int k = 1; k < 5; ++k) EXPECT_EQ(GetReadingDigit(field, k), 0);
  SampleValue out = {};
  ASSERT_EQ(Decode(&out, field), 0);
  EXPECT_EQ(out.State, kStateOverload);
  EXPECT_EQ(out.Mantissa, FunctionRow(2)->Signed ? kMantissaNegOverload : kMantissaOverload);

  for (int state : {kStateEmpty, kStateNoValue}) {
    SampleValue none = Valid(" 1.0000", 1, 2);
    none.State = state;
    PackReadingText(field, none, fam);
    for (uint8_t b : field) EXPECT_EQ(b, 0);
    ASSERT_EQ(Decode(&out, field), 0);
    EXPECT_EQ(out.State, kStateEmpty);
    EXPECT_EQ(out.Mantissa, kMantissaNoValue);
  }
}

TEST_F(CodecTest, ShortTextIsPaddedWithZeros) {
  uint8_t field[6];
  PackReadingText(field, Valid(" 12", 2, 2), fam);
  SampleValue out = {};
  ASSERT_EQ(Decode(&out, field), 0);
  EXPECT_EQ(out.Mantissa, 12000);
}

TEST_F(CodecTest, LutEntryUsesCode99ForEveryTableLength) {
  for (int family : {kFamilyA, kFamilyI, kFamilyK, kFamilyO}) {
    Select(family);
    const int lut = fam.FunctionCount - 1;
    uint8_t field[6];
    PackReadingText(field, Valid(" 10000", 0, lut), fam);
    EXPECT_EQ(((field[0] | (field[1] << 8)) >> 4) & 0x7F, 99) << family;
    SampleValue out = {};
    ASSERT_EQ(Decode(&out, field), 0);
    EXPECT_EQ(out.Range, lut) << family;
  }
}

TEST_F(CodecTest, RangeCodesBeyondTheTableAreRefused) {
  const int count = fam.FunctionCount;
  struct Case {
    int code;
    int result;
  } cases[] = {{count - 2, 0}, {count - 1, -1}, {count, -1}, {98, -1}, {127, -1}, {99, 0}};
  for (const Case& c : cases) {
    uint8_t field[6] = {};
    const unsigned word = (c.code << 4) | (1u << 11);
    field[0] = static_cast<uint8_t>(word);
    field[1] = static_cast<uint8_t>(word >> 8);
    field[2] = 0x10;
    SampleValue out = {};
    EXPECT_EQ(Decode(&out, field), c.result) << c.code;
  }
}

TEST_F(CodecTest, InvalidNibbleGivesNoValue) {
  uint8_t field[6];
  PackReadingText(field, Valid(" 12345", 1, 2), fam);
  field[3] = 0xB0;  // digit 3 = 11
  SampleValue out = {};
  ASSERT_EQ(Decode(&out, field), 0);
  EXPECT_EQ(out.State, kStateNoValue);
}

// Old text field: byte 0 unused, byte 1 sign, value characters, separator,
// two range digits.
void OldField(uint8_t* field, const char* sign, const char* value, int range) {
  char text[12];
  std::snprintf(text, sizeof text, " %s%-6.6s %02d", sign, value, range);
  std::memcpy(field, text, 11);
}

TEST_F(CodecTest, OldTextFields) {
  struct Case {
    const char* sign;
    const char* value;
    int state;
    int mantissa;
    int decPos;
  } cases[] = {
      {" ", "1.23", kStateValid, 12300, 1},
      {" ", "12345", kStateValid, 12345, -1},
      {" ", "1.2.3", kStateNoValue, kMantissaNoValue, -1},
      {" ", ".5", kStateNoValue, kMantissaNoValue, -1},
      {" ", "1x", kStateNoValue, kMantissaNoValue, -1},
      {" ", "  L", kStateOverload, kMantissaOverload, -1},
      {" ", "", kStateNoValue, kMantissaNoValue, -1},
  };
  for (const Case& c : cases) {
    uint8_t field[11];
    OldField(field, c.sign, c.value, 2);
    SampleValue out = {};
    ASSERT_EQ(Decode(&out, field, kOldField), 0) << c.value;
    EXPECT_EQ(out.State, c.state) << c.value;
    EXPECT_EQ(out.Mantissa, c.mantissa) << c.value;
    if (c.decPos >= 0) {
      EXPECT_EQ(out.DecPos, c.decPos) << c.value;
    }
  }
}

TEST_F(CodecTest, FamilyALimits) {
  uint8_t field[11];
  SampleValue out = {};
  // Entry 20 (degrees Celsius): negative values stop at -273.00.
  OldField(field, "-", "300.00", 20);
  ASSERT_EQ(Decode(&out, field, kOldField), 0);
  EXPECT_EQ(out.Mantissa, FunctionRow(20)->Signed ? -27300 : 27300);
  EXPECT_EQ(out.DecPos, 3);
  OldField(field, " ", "300.00", 20);
  ASSERT_EQ(Decode(&out, field, kOldField), 0);
  EXPECT_EQ(out.Mantissa, 30000);
  // Entry 7 (per cent) stops at 100.00.
  OldField(field, " ", "150.00", 7);
  ASSERT_EQ(Decode(&out, field, kOldField), 0);
  EXPECT_EQ(out.Mantissa, 10000);
  EXPECT_EQ(out.DecPos, 3);
  // Other entries overload from 31000 on.
  OldField(field, " ", "3.1000", 2);
  ASSERT_EQ(Decode(&out, field, kOldField), 0);
  EXPECT_EQ(out.State, kStateOverload);
}

TEST_F(CodecTest, OtherFamiliesOverloadAboveATenthOfTheMaximumCount) {
  Select(kFamilyI);
  const int limit = fam.MaxDisplayCount / 10;
  char text[16];
  for (int m : {limit, limit + 1}) {
    std::snprintf(text, sizeof text, " %06d", m);
    uint8_t field[6];
    PackReadingText(field, Valid(text, 0, 4), fam);
    SampleValue out = {};
    ASSERT_EQ(Decode(&out, field), 0);
    EXPECT_EQ(out.State, m > limit ? kStateOverload : kStateValid) << m;
  }
}

// A reading fitted for its field: a decimal position beyond the largest its
// range's field keeps (family A's and I's volts: 4) gives up leading zeros
// of the mantissa, or makes the reading an overload; so does a count beyond
// what the family shows (family A from 31000 on, I above 310000, R above
// 610000), with its sign on a signed range; an unsigned range's reading has
// none. Family A's per cent range keeps its count, which the decoder clamps.
TEST_F(CodecTest, AReadingIsFittedToWhatItsFieldGivesBack) {
  struct Case {
    int family, range, decPos;
    int32_t mantissa;
    int state, wantDecPos;
    int32_t want;
  } const cases[] = {
      {kFamilyA, 2, 1, 30999, kStateValid, 1, 30999},
      {kFamilyA, 2, 1, 31000, kStateOverload, 1, kMantissaOverload},
      {kFamilyA, 2, 1, -31999, kStateOverload, 1, kMantissaNegOverload},
      {kFamilyA, 4, 1, -31500, kStateOverload, 1, kMantissaOverload},  // unsigned
      {kFamilyA, 7, 3, 12000, kStateValid, 3, 12000},
      {kFamilyA, 4, 1, -1234, kStateValid, 1, 1234},  // unsigned
      {kFamilyA, 2, 5, 1234, kStateValid, 4, 12340},
      {kFamilyI, 4, 4, 310000, kStateValid, 4, 310000},
      {kFamilyI, 4, 4, 310001, kStateOverload, 4, kMantissaOverload},
      {kFamilyI, 4, 0, 310000, kStateValid, 0, 310000},
      {kFamilyI, 4, 5, 12340, kStateValid, 4, 123400},
      {kFamilyI, 4, 6, -1234, kStateValid, 4, -123400},
      {kFamilyI, 4, 5, 32000, kStateOverload, 4, kMantissaOverload},
      {kFamilyI, 4, 6, -310001, kStateOverload, 4, kMantissaNegOverload},
      {kFamilyI, 4, 6, 12345, kStateOverload, 4, kMantissaOverload},
      {kFamilyR, 4, 4, 610000, kStateValid, 4, 610000},
      {kFamilyR, 4, 4, 610001, kStateOverload, 4, kMantissaOverload},
  };
  for (const Case& c : cases) {
    Select(c.family);
    SampleValue v = {};
    v.State = kStateValid;
    v.Range = c.range;
    v.DecPos = c.decPos;
    v.Mantissa = c.mantissa;
    FitSampleToField(&v, fam);
    const std::string what = "family " + std::to_string(c.family) + ", range " + std::to_string(c.range) +
                             ", " + std::to_string(c.mantissa) + " at " + std::to_string(c.decPos);
    EXPECT_EQ(v.State, c.state) << what;
    EXPECT_EQ(v.DecPos, c.wantDecPos) << what;
    EXPECT_EQ(v.Mantissa, c.want) << what;
  }
  // Readings of other states stay as they are.
  SampleValue over = {};
  over.State = kStateOverload;
  over.Range = 4;
  over.DecPos = 9;
  over.Mantissa = kMantissaOverload;
  FitSampleToField(&over, fam);
  EXPECT_EQ(over.DecPos, 9);
}

// Every valid reading, once fitted, packs into a field that the decoder
// reads back as the fitted reading: for each family, every range the
// decoder does not clamp, decimal positions from 0 to 9 and counts of every
// size in both signs.
TEST_F(CodecTest, AFittedReadingComesBackFromItsField) {
  TestRandom next{31u};
  for (int family : {kFamilyA, kFamilyI, kFamilyK, kFamilyO, kFamilyR}) {
    Select(family);
    int64_t top = 1;
    for (int k = 0; k < fam.Digits; ++k) top *= 10;
    for (int range = 1; range < fam.FunctionCount; ++range) {
      if (family == kFamilyA && (range == 7 || range == 20)) continue;
      for (int n = 0; n < 40; ++n) {
        SampleValue v = {};
        v.State = kStateValid;
        v.Range = range;
        v.DecPos = n % 10;
        int64_t size = 1;
        for (int k = static_cast<int>(next() % (fam.Digits + 1)); k > 0; --k) size *= 10;
        const int64_t count = static_cast<int64_t>(next()) % (size < top ? size : top);
        v.Mantissa = static_cast<int32_t>(next() % 2 ? -count : count);
        const std::string what = "family " + std::to_string(family) + ", range " + std::to_string(range) +
                                 ", " + std::to_string(v.Mantissa) + " at " + std::to_string(v.DecPos);
        FitSampleToField(&v, fam);
        // The display text the conversions give a sample: the sign, the
        // digits and the point after the decimal position's digit.
        char digits[16];
        std::snprintf(digits, sizeof digits, "%0*lld", fam.Digits,
                      static_cast<long long>(v.Mantissa < 0 ? -int64_t{v.Mantissa} : v.Mantissa));
        std::string text = std::string(1, v.Mantissa < 0 ? '-' : ' ') + digits;
        if (v.State == kStateValid && v.DecPos > 0 && v.DecPos < fam.Digits)
          text.insert(static_cast<size_t>(1 + v.DecPos), ".");
        std::snprintf(v.Text, sizeof v.Text, "%s", v.State == kStateValid ? text.c_str() : text.substr(0, 1).c_str());
        uint8_t field[6];
        PackReadingText(field, v, fam);
        SampleValue out = {};
        ASSERT_EQ(Decode(&out, field), 0) << what;
        ASSERT_EQ(out.State, v.State) << what;
        EXPECT_EQ(out.Mantissa, v.Mantissa) << what;
        if (v.State == kStateValid) {
          EXPECT_EQ(out.DecPos, v.DecPos < fam.Digits ? v.DecPos : 0) << what;
        }
      }
    }
  }
}

// A live sample's display text packed as the data file keeps it reads back
// at the number the text shows, times its range's factor: a decimal
// position beyond what the range's field keeps gives up leading zeros (the
// ten-times-too-small readings of five integer digits in a four-digit field:
// family I's send-mode 01234.0 V, family O's 012345.6 V, family R's counts),
// a shortened text included; without a zero to give, or with more counts
// than the family shows once fitted, it is the overload, with its sign on a
// signed range. Families A and K, whose display decimal positions their
// fields keep, and readings already within their field are packed as they
// are.
TEST_F(CodecTest, ALiveSampleIsReadBackAtTheSizeItsTextShows) {
  struct Case {
    int family, range, decPos;
    const char* text;
    int state;  // read back: kStateValid at the text's number, or an overload of the text's sign
    int wantDecPos;
  } const cases[] = {
      {kFamilyI, 4, 5, " 01234.0", kStateValid, 4},
      {kFamilyI, 4, 5, "-01234.0", kStateValid, 4},
      {kFamilyI, 4, 5, " 00012.3", kStateValid, 4},
      {kFamilyI, 4, 5, " 01234", kStateValid, 4},  // shortened to five digits
      {kFamilyI, 2, 5, " 03099.9", kStateValid, 4},
      {kFamilyI, 4, 4, " 3100.00", kStateValid, 4},
      {kFamilyI, 4, 5, " 31000.0", kStateOverload, 4},
      {kFamilyI, 4, 5, "-31000.0", kStateOverload, 4},
      {kFamilyI, 4, 5, " 03100.1", kStateOverload, 4},  // 310,001 counts once fitted
      {kFamilyI, 106, 5, "-12345.6", kStateValid, 5},   // the "LUT" row keeps five
      {kFamilyR, 97, 5, " 06100.0", kStateValid, 4},
      {kFamilyR, 97, 5, "-06100.0", kStateValid, 4},
      {kFamilyR, 97, 5, " 06100.1", kStateOverload, 4},
      {kFamilyO, 4, 6, " 012345.6", kStateValid, 5},
      {kFamilyO, 4, 6, "-000012.5", kStateValid, 5},
      {kFamilyO, 1, 6, " 001234.5", kStateValid, 4},
      {kFamilyO, 4, 6, "-123456.7", kStateOverload, 5},
      {kFamilyO, 18, 6, " 000123.4", kStateValid, 5},
      {kFamilyA, 2, 4, "-3099.9", kStateValid, 4},
      {kFamilyA, 20, 3, "-273.00", kStateValid, 3},
      {kFamilyK, 2, 4, " 9999.9", kStateValid, 4},
      {kFamilyK, 11, 3, "-999.99", kStateValid, 3},
  };
  for (const Case& c : cases) {
    Select(c.family);
    const std::string what = "family " + std::to_string(c.family) + ", range " + std::to_string(c.range) +
                             ", \"" + c.text + "\" at " + std::to_string(c.decPos);
    uint8_t field[kSampleFieldBuffer];
    PackFittedReading(field, Valid(c.text, c.decPos, c.range), fam);
    SampleValue out = {};
    ASSERT_EQ(Decode(&out, field), 0) << what;
    EXPECT_EQ(out.DecPos, c.wantDecPos) << what;
    EXPECT_EQ(out.State, c.state) << what;
    if (out.State != c.state) continue;
    const bool negative = c.text[0] == '-' && FunctionRow(c.range)->Signed;
    if (c.state == kStateOverload) {
      EXPECT_EQ(out.Value, negative ? -kOverloadValue : kOverloadValue) << what;
      continue;
    }
    const double shown = std::strtod(c.text, nullptr) * FunctionRow(c.range)->Factor;
    EXPECT_NEAR(out.Value, shown, 1e-9 * std::fabs(shown)) << what;
  }
}

TEST_F(CodecTest, ChannelCodes) {
  Select(kFamilyI);  // six digits
  uint8_t block[8];
  std::memset(block, 0xFF, sizeof block);
  PackChannelCodes(block, -1, 0, 0, fam.Digits);
  for (uint8_t b : block) EXPECT_EQ(b, 0);
  PackChannelCodes(block, 3, 6, 'C', fam.Digits);
  EXPECT_EQ((block[1] >> 4) & 3, 2);
  EXPECT_EQ((block[1] >> 6) & 3, 3);
  EXPECT_EQ(block[1] & 0x0F, 0);
  EXPECT_EQ(UnpackChannelCodes(block, 3), 6u | (3u << 16));
  PackChannelCodes(block, 2, 5, 2, fam.Digits);
  EXPECT_EQ(UnpackChannelCodes(block, 2), 5u | (2u << 16));
  EXPECT_EQ(UnpackChannelCodes(block, 3), 6u | (3u << 16));
  PackChannelCodes(block, 4, 7, 'X', fam.Digits);  // 7 digits exceed D, unknown coupling
  EXPECT_EQ(UnpackChannelCodes(block, 4), 4u);
  PackChannelCodes(block, 10, 6, 'A', fam.Digits);  // no such channel: nothing changes
  EXPECT_EQ(block[5], 0);
  EXPECT_EQ(CouplingLetter(2), 'D');
}

}  // namespace

namespace {

// The field of a sample built digit by digit with PutReadingDigit, reading
// the text as the packing describes it: leading characters of code 32 and
// below, a sign, then one digit after another, a separator skipped before
// each; a missing digit is 0. The text's 18 bytes need no end mark.
void FieldDigitByDigit(const SampleValue& v, int digits, uint8_t* want) {
  char text[sizeof v.Text + 40] = {};
  std::memcpy(text, v.Text, sizeof v.Text);
  const char* p = text;
  while (*p && static_cast<unsigned char>(*p) <= 32) ++p;
  unsigned word = (static_cast<unsigned>(v.Range) << 4) | (static_cast<unsigned>(v.DecPos) << 11);
  if (*p == '-') {
    word |= 0x8000;
    ++p;
  }
  std::memset(want, 0, 6);
  want[0] = static_cast<uint8_t>(word);
  want[1] = static_cast<uint8_t>(word >> 8);
  for (int j = 0; j < digits; ++j) {
    if (*p == '.' || *p == ',') ++p;
    int digit = 0;
    if (*p >= '0' && *p <= '9') digit = *p++ - '0';
    if (v.State == kStateOverload) digit = j == 0 ? 15 : 0;
    PutReadingDigit(want, j, digit);
  }
}

// Packing against the field built digit by digit, for five, six and seven
// digits and texts of every shape: separators, short texts, leading blanks
// and signs, stray characters; then generated texts of those characters
// that fill the text's bytes or end anywhere in them.
TEST(CodecPacking, MatchesTheFieldBuiltDigitByDigit) {
  const char* texts[] = {" 1.2345",   "-0012.34", "  98,7654", "1",         "",       "-",
                         " 12.34.56", "9999999",  "-0.000001", " 1 2 3",    "\t-5.5", "1234567890",
                         "..12",      "0,0",      "  -  7",    "7.6543210", "A1.2",   " 3x4"};
  SampleCodecFamily fam = FamilyOf(kFamilyA);
  auto check = [&fam](const SampleValue& v, int digits) {
    uint8_t want[6];
    FieldDigitByDigit(v, digits, want);
    uint8_t got[6];
    std::memset(got, 0xEE, sizeof got);
    PackReadingText(got, v, fam);
    EXPECT_EQ(std::memcmp(got, want, 6), 0)
        << digits << " digits, text \"" << std::string(v.Text, strnlen(v.Text, sizeof v.Text)) << "\" state "
        << v.State;
  };
  for (int digits = 5; digits <= 7; ++digits) {
    fam.Digits = digits;
    for (const char* text : texts) {
      for (int state : {kStateValid, kStateOverload}) {
        SampleValue v = {};
        std::snprintf(v.Text, sizeof v.Text, "%s", text);
        v.DecPos = 3;
        v.Range = 5;
        v.State = state;
        check(v, digits);
      }
    }
  }
  static const char kChars[] = {' ', ' ', '-', '.', ',', '0', '1', '5', '9', '9', 'L', '\t', '\0', '\xB5'};
  unsigned seed = 99;
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
  };
  for (int round = 0; round < 100000; ++round) {
    fam.Digits = 1 + next(7);  // the families have 5 to 7 digits
    SampleValue v = {};
    const int length = next(19);
    for (int i = 0; i < static_cast<int>(sizeof v.Text); ++i)
      v.Text[i] = i < length ? kChars[next(sizeof kChars)] : (next(2) ? 0 : '7');  // bytes after the end
    if (next(3) == 0) {  // the usual form: sign position, digits and one separator
      v.Text[0] = next(2) ? '-' : ' ';
      for (int i = 1; i <= fam.Digits + 1 && i < static_cast<int>(sizeof v.Text); ++i) v.Text[i] = '0' + next(10);
      v.Text[1 + next(fam.Digits + 1)] = next(2) ? '.' : ',';
    }
    v.DecPos = next(8);
    v.Range = next(fam.FunctionCount - 1);  // below the "LUT" entry, which packs as 99
    v.State = kStateValid;
    check(v, fam.Digits);
  }
}

// The recorded-data file's binding: the selected family from the channel
// model, the kind of field from the file type.
TEST(CodecBinding, FollowsTheSelectedFamilyAndTheFileType) {
  ChannelModel().Family = kFamilyI;
  M_Init();
  EXPECT_EQ(CurrentCodecFamily().Digits, 6);
  EXPECT_EQ(MdfFieldKind(26), kPackedSampleField);
  EXPECT_EQ(MdfFieldKind(3), 11);
  SampleValue v = {};
  std::snprintf(v.Text, sizeof v.Text, "%s", " 1.23456");
  v.DecPos = 1;
  v.Range = 4;
  v.State = kStateValid;
  uint8_t field[6];
  PackReadingText(field, v);  // six digits of family I
  SampleValue out = {};
  ASSERT_EQ(DecodeSampleFieldOfType(&out, field, 26), 0);
  EXPECT_EQ(out.Mantissa, 123456);
  uint8_t block[8];
  PackChannelCodes(block, -1, 0, 0);
  PackChannelCodes(block, 0, 6, 'D');
  EXPECT_EQ(UnpackChannelCodes(block, 0), 6u | (2u << 16));
  ChannelModel().Family = kFamilyA;
  M_Init();
}

// The numeric decoder gives the number, display count and state of the whole
// decoder for every field, and refuses the same fields.
TEST(CodecNumbers, MatchTheWholeDecoder) {
  auto expectSame = [](const uint8_t* field, int kind, const SampleCodecFamily& fam, const char* what) {
    SampleValue whole;
    std::memset(&whole, 0x5A, sizeof whole);
    SampleNumber number = {-7.0, -7, -7};
    const int wholeResult = DecodeSampleField(&whole, field, kind, fam);
    const int numberResult = DecodeSampleNumber(&number, field, kind, fam);
    ASSERT_EQ(numberResult, wholeResult) << what;
    if (wholeResult != 0) return;
    EXPECT_EQ(number.State, whole.State) << what;
    EXPECT_EQ(number.Mantissa, whole.Mantissa) << what;
    // Bit for bit: the plot compares these numbers with each other.
    EXPECT_EQ(std::memcmp(&number.Value, &whole.Value, sizeof number.Value), 0)
        << what << ": " << number.Value << " against " << whole.Value;
  };
  // Packed fields: byte 0-1 word (digit 0, range, point, sign), then the
  // further digits as nibbles.
  struct Packed {
    const char* what;
    int range;  // -1: the family's "LUT" code 99
    int point;
    bool negative;
    uint8_t digit0;
    uint8_t rest[4];
  } packed[] = {
      {"empty", 0, 0, false, 0, {0, 0, 0, 0}},
      {"plain", 1, 1, false, 1, {0x23, 0x45, 0x67, 0x89}},
      {"negative", 2, 2, true, 4, {0x32, 0x10, 0x98, 0x76}},
      {"no point", 3, 0, false, 9, {0x99, 0x99, 0x99, 0x99}},
      {"point beyond the digits", 3, 15, false, 1, {0x11, 0x11, 0x11, 0x11}},
      {"overload", 1, 1, false, 15, {0, 0, 0, 0}},
      {"negative overload", 2, 1, true, 15, {0, 0, 0, 0}},
      {"overload mark in a later digit", 1, 1, false, 1, {0x2F, 0, 0, 0}},
      {"no-value nibble", 1, 1, false, 1, {0x2A, 0, 0, 0}},
      {"no-value first digit", 4, 3, true, 12, {0, 0, 0, 0}},
      {"zero", 5, 1, true, 0, {0, 0, 0, 0}},
      {"range 7", 7, 1, false, 9, {0x99, 0x99, 0, 0}},
      {"range 20", 20, 1, true, 9, {0x99, 0x99, 0, 0}},
      {"range 20 positive", 20, 1, false, 9, {0x99, 0x99, 0, 0}},
      {"count 31000", 6, 2, false, 3, {0x10, 0x00, 0, 0}},
      {"linearisation", -1, 2, true, 2, {0x34, 0x56, 0x70, 0}},
      {"range beyond the table", 98, 1, false, 1, {0, 0, 0, 0}},
      {"range 127", 127, 1, false, 1, {0, 0, 0, 0}},
  };
  for (int family : {kFamilyA, kFamilyI, kFamilyK, kFamilyO, kFamilyR}) {
    const SampleCodecFamily fam = FamilyOf(family);
    for (const Packed& c : packed) {
      const int code = c.range < 0 ? kLutRangeCode : c.range;
      const unsigned word = c.digit0 | (code & 0x7F) << 4 | (c.point & 0x0F) << 11 | (c.negative ? 0x8000u : 0u);
      const uint8_t field[6] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                                c.rest[0], c.rest[1], c.rest[2], c.rest[3]};
      expectSame(field, kPackedSampleField, fam, (std::string(c.what) + " family " + std::to_string(family)).c_str());
    }
    // Every range and point with a few digit patterns, and garbage bytes.
    for (int code = 0; code < 128; ++code)
      for (int point = 0; point < 16; ++point)
        for (int sign = 0; sign < 2; ++sign) {
          const unsigned word = 7 | code << 4 | point << 11 | sign << 15;
          const uint8_t field[6] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), 0x65, 0x43, 0x21, 0x09};
          expectSame(field, kPackedSampleField, fam, "sweep");
        }
    uint32_t seed = 12345u + static_cast<uint32_t>(family);
    for (int n = 0; n < 20000; ++n) {
      uint8_t field[11];
      for (uint8_t& b : field) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
      }
      expectSame(field, kPackedSampleField, fam, "garbage");
    }
    // Old text fields of both lengths go through the whole decoder.
    const char* oldValues[] = {"1.23", "12345", "-", "1.2.3", "  L", "", "0.001"};
    for (const char* value : oldValues)
      for (int range : {0, 1, 2, 20, 99}) {
        uint8_t field[11];
        OldField(field, value[0] == '-' ? "-" : " ", value, range);
        expectSame(field, 11, fam, value);
        expectSame(field + 1, 10, fam, value);
      }
  }
}

// Packed fields of one head compare by their digit keys as their readings
// do: the plot's minimum and maximum pick fields by key and decode only the
// ones they keep.
TEST(CodecNumbers, DigitKeysOrderAsTheReadings) {
  // Keys hold the digits as written, digit 0 highest.
  struct KeyCase {
    int digits;
    uint8_t bytes[6];
    int64_t key;
  } keys[] = {
      {6, {0x01, 0x00, 0x23, 0x45, 0x6F, 0xFF}, 0x123456},  // the last low nibble is no digit
      {5, {0x09, 0x00, 0x87, 0x65, 0xFF, 0xFF}, 0x98765},
      {7, {0x00, 0x00, 0x12, 0x34, 0x56, 0xFF}, 0x0123456},
      {9, {0x09, 0x00, 0x99, 0x99, 0x99, 0x99}, 0x999999999},
      {1, {0x07, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, 0x7},
      {6, {0x0F, 0x00, 0x00, 0x00, 0x00, 0x00}, -1},  // overload mark
      {6, {0x01, 0x00, 0x2A, 0x00, 0x00, 0x00}, -1},  // no-value nibble
      {6, {0x01, 0x00, 0x00, 0x00, 0xB0, 0x00}, -1},  // in the last digit
  };
  for (const KeyCase& c : keys) {
    uint8_t field[16] = {};
    std::memcpy(field, c.bytes, sizeof c.bytes);
    EXPECT_EQ(PackedDigitKey(field, c.digits), c.key) << c.digits << " digits, key " << std::hex << c.key;
  }
  // Every nibble value in every digit of every width, the others 9 or 0:
  // a key exactly when the nibble is a decimal digit.
  for (int digits = 1; digits <= 9; ++digits)
    for (int at = 0; at < digits; ++at)
      for (int nibble = 0; nibble < 16; ++nibble)
        for (int other : {0, 9}) {
          uint64_t bits = 0;
          for (int d = 0; d < digits; ++d) bits = bits << 4 | static_cast<uint64_t>(d == at ? nibble : other);
          uint8_t field[16] = {};
          field[0] = static_cast<uint8_t>(bits >> (4 * (digits - 1)));
          const uint32_t rest = static_cast<uint32_t>((bits << (32 - 4 * (digits - 1))) & 0xFFFFFFFFu);
          field[2] = static_cast<uint8_t>(rest >> 24);
          field[3] = static_cast<uint8_t>(rest >> 16);
          field[4] = static_cast<uint8_t>(rest >> 8);
          field[5] = static_cast<uint8_t>(rest);
          EXPECT_EQ(PackedDigitKey(field, digits), nibble < 10 ? static_cast<int64_t>(bits) : -1)
              << digits << " digits, nibble " << nibble << " at " << at;
          // The word test agrees, whatever the head's bits and the bytes
          // after the digits hold.
          for (uint8_t fill : {0x00, 0xFF}) {
            field[0] = static_cast<uint8_t>((field[0] & 0x0F) | (fill & 0xF0));
            field[1] = fill;
            for (int b = 2 + digits / 2; b < 8; ++b) field[b] = fill;
            if (digits % 2 == 0) field[1 + digits / 2] = static_cast<uint8_t>((field[1 + digits / 2] & 0xF0) | (fill & 0x0F));
            const uint64_t word = GetLE64(field);
            EXPECT_EQ((((word + PackedWordSixes(digits)) ^ word) & PackedWordNoDigitMask(digits)) != 0, nibble >= 10)
                << digits << " digits, nibble " << nibble << " at " << at << " fill " << int{fill};
          }
        }

  TestRandom next{777u};
  for (int family : {kFamilyA, kFamilyI, kFamilyK, kFamilyO, kFamilyR})
    for (int digits : {0, 1, 5, 6, 7, 9}) {
      SampleCodecFamily fam = FamilyOf(family);
      if (digits != 0) fam.Digits = digits;
      const int d = fam.Digits;
      const std::string what = "family " + std::to_string(family) + ", " + std::to_string(d) + " digits";
      for (int code = 0; code < 128; ++code)
        for (int point : {0, 1, 3, 15})
          for (int sign = 0; sign < 2; ++sign) {
            const unsigned word = code << 4 | point << 11 | sign << 15;
            const int order = PackedHeadOrder(word, fam);
            if (order == 0) continue;
            // Fields of this head: random digits, counts at the display
            // limits, and a few marks and garbage nibbles.
            uint8_t fields[24][16] = {};
            for (int n = 0; n < 24; ++n) {
              uint8_t* f = fields[n];
              int64_t count = 0;
              if (n < 12) {
                for (int k = 0; k < d; ++k) count = count * 10 + static_cast<int64_t>(next() % 10);
              } else if (n < 20) {
                const int64_t limits[] = {fam.MaxDisplayCount / 10, 31000, 10000, 27300};
                count = limits[(n - 12) / 2] + (n % 2 ? 1 : 0) - static_cast<int64_t>(next() % 2);
              }
              int64_t top = 1;
              for (int k = 0; k < d; ++k) top *= 10;
              if (count < 0) count = 0;
              count %= top;
              for (int k = d - 1; k >= 0; --k, count /= 10) PutReadingDigit(f, k, static_cast<int>(count % 10));
              if (n >= 20) PutReadingDigit(f, static_cast<int>(next() % d), 10 + static_cast<int>(next() % 6));
              f[0] = static_cast<uint8_t>((f[0] & 0x0F) | (word & 0xF0));
              f[1] = static_cast<uint8_t>(word >> 8);
              ASSERT_EQ(PackedFieldHead(f), word) << what;
            }
            int64_t keys[24];
            SampleNumber numbers[24];
            for (int n = 0; n < 24; ++n) {
              keys[n] = PackedDigitKey(fields[n], d);
              ASSERT_EQ(DecodeSampleNumber(&numbers[n], fields[n], kPackedSampleField, fam), 0) << what;
              // A field with a key is a reading or an overload.
              if (keys[n] >= 0) {
                ASSERT_TRUE(numbers[n].State == kStateValid || numbers[n].State == kStateOverload)
                    << what << " code " << code;
              }
            }
            for (int a = 0; a < 24; ++a)
              for (int b = 0; b < 24; ++b) {
                const int64_t ka = keys[a], kb = keys[b];
                if (ka < 0 || kb < 0) continue;
                // The word keys of one head order as the digit keys.
                const uint64_t wa = PackedWordKey(GetLE64(fields[a]), d), wb = PackedWordKey(GetLE64(fields[b]), d);
                if ((wa < wb) != (ka < kb) || (wa == wb) != (ka == kb))
                  ADD_FAILURE() << what << " code " << code << " word keys of " << ka << " " << kb;
                const SampleNumber &va = numbers[a], &vb = numbers[b];
                const bool keyBelow = order > 0 ? ka < kb : ka > kb;
                const bool same = va.Value == vb.Value && va.Mantissa == vb.Mantissa && va.State == vb.State;
                // Lower readings have lower keys; lower keys are lower
                // readings or the same one (two overloads).
                if ((va.Value < vb.Value && !keyBelow) || (keyBelow && !(va.Value < vb.Value) && !same) ||
                    (ka == kb && !same))
                  ADD_FAILURE() << what << " code " << code << " keys " << ka << " " << kb;
              }
          }
    }
}

// The form of a packed head gives each field of it the number the decoder
// gives, from the field's digit key alone: for every head of every family,
// with digits at random, at the display limits, all nines and zero. Heads
// the decoder refuses or reads as empty say so; readings of an ordered head
// order as their keys.
TEST(CodecNumbers, HeadFormsGiveTheDecodersNumbers) {
  TestRandom next{4242u};
  for (int family : {kFamilyA, kFamilyI, kFamilyK, kFamilyO, kFamilyR})
    for (int digits : {0, 1, 5, 6, 7, 9}) {
      SampleCodecFamily fam = FamilyOf(family);
      if (digits != 0) fam.Digits = digits;
      const int d = fam.Digits;
      int64_t top = 1;
      for (int k = 0; k < d; ++k) top *= 10;
      int counts = 0;  // fields of a reading head compared
      for (unsigned head = 0; head < 0x10000; head += 0x10) {
        const std::string what = "family " + std::to_string(family) + ", " + std::to_string(d) +
                                 " digits, head " + std::to_string(head);
        const PackedHeadForm form = PackedHeadFormOf(head, fam);
        int64_t keys[16];
        SampleNumber numbers[16];
        int valid = 0;
        for (int n = 0; n < 16; ++n) {
          int64_t count = n == 0 ? 0 : n == 1 ? top - 1 : static_cast<int64_t>(next()) * 7919 % top;
          if (n >= 2 && n < 8) {
            const int64_t limits[] = {fam.MaxDisplayCount / 10, 30999, 31000};
            count = limits[(n - 2) / 2] + (n % 2);
          }
          if (count < 0 || count >= top) count = top - 1;
          uint8_t field[16] = {};
          int64_t rest = count;
          for (int k = d - 1; k >= 0; --k, rest /= 10) PutReadingDigit(field, k, static_cast<int>(rest % 10));
          field[0] = static_cast<uint8_t>((field[0] & 0x0F) | (head & 0xF0));
          field[1] = static_cast<uint8_t>(head >> 8);
          SampleNumber decoded = {-7.0, -7, -7};
          const int result = DecodeSampleNumber(&decoded, field, kPackedSampleField, fam);
          ASSERT_EQ(form.Kind == kHeadNoRange, result != 0) << what;
          if (form.Kind == kHeadEmpty) {
            ASSERT_EQ(decoded.State, kStateEmpty) << what;
          }
          if (form.Kind != kHeadDigits) continue;
          keys[n] = PackedDigitKey(field, d);
          ASSERT_GE(keys[n], 0) << what;
          const SampleNumber number = PackedHeadNumber(form, static_cast<uint64_t>(keys[n]));
          EXPECT_EQ(number.State, decoded.State) << what << " count " << count;
          EXPECT_EQ(number.Mantissa, decoded.Mantissa) << what << " count " << count;
          EXPECT_EQ(std::memcmp(&number.Value, &decoded.Value, sizeof number.Value), 0)
              << what << " count " << count << ": " << number.Value << " against " << decoded.Value;
          if (decoded.State == kStateValid) {
            SampleValue whole;
            ASSERT_EQ(DecodeSampleField(&whole, field, kPackedSampleField, fam), 0);
            EXPECT_EQ(whole.Range, form.Range) << what;
            EXPECT_EQ(whole.DecPos, form.DecPos) << what;
            numbers[valid] = number;
            keys[valid++] = keys[n];
          }
          ++counts;
        }
        if (!form.Ordered) continue;
        for (int a = 0; a < valid; ++a)
          for (int b = 0; b < valid; ++b) {
            const bool keyBelow = form.Negative ? keys[a] > keys[b] : keys[a] < keys[b];
            if (keyBelow != (numbers[a].Value < numbers[b].Value))
              ADD_FAILURE() << what << " keys " << keys[a] << " " << keys[b];
          }
      }
      // Every family has ranges read from their digits alone.
      EXPECT_GT(counts, 1000) << family << " " << d;
    }
}

}  // namespace
