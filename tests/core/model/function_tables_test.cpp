// Invariants of the constant function and quantity tables of every family.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/model/function_tables.h"

namespace {

struct FamilyShape {
  int family;
  // Index of the last row, CAL, so a table has entry_count + 1 rows and loops over it run up to
  // and including this number.
  int entry_count;
  int quantity_count;
  FamilyDisplayConstants display;
  // Unit texts and couplings by index, as the instruments of the family name them.
  const char* listing;
};

// The listings use '~' for the micro sign and '^' for the degree sign.
const FamilyShape kShapes[] = {
    {kFamilyA,
     29,
     14,
     {310000, 31000, 3000.1, 3100, 3, 3.1, 3100000},
     "0 \" \"; 1 \"mV\" D; 2 \" V\" D; 3 \" V\" C; 4 \" V\" A; 5 \" Hz\"; 6 \"kHz\"; 7 \" %\"; 8 \" V\" D; "
     "9 \" Ohm\"; 10 \"kOhm\"; 11 \"MOhm\"; 12 \"nF\"; 13 \"~F\"; 14 \"mA\" D; 15 \" A\" D; 16 \"mA\" C; "
     "17 \" A\" C; 18 \"~A\" D; 19 \"~A\" C; 20 \" ^C\"; 21 \"mV\" C; 22 \"mV\" A; 23 \" VE\" C; "
     "24 \"mVE\" C; 25 \" Ev\"; 26 \" dB\"; 27 \" ^F\"; 28 \"LUT\"; 29 \"CAL\""},
    {kFamilyI, 107, 32, {3100000, 31000, 30000.1, 31000, 3, 3.1, 3100000}, nullptr},
    {kFamilyK,
     51,
     18,
     {999999, 99999, 9000.1, 9999, 10, 10.1, 9999000},
     "0 \" \"; 1 \"mV\" A; 2 \" V\" A; 3 \"kV\" A; 4 \"MV\" A; 5 \"mA\" A; 6 \" A\" A; 7 \"kA\" A; "
     "8 \"MA\" A; 9 \"~W\"; 10 \"mW\"; 11 \" W\"; 12 \"kW\"; 13 \"MW\"; 14 \"GW\"; 15 \"~Wh\"; 16 \"mWh\"; "
     "17 \" Wh\"; 18 \"kWh\"; 19 \"MWh\"; 20 \"GWh\"; 21 \"~var\"; 22 \"mvar\"; 23 \" var\"; 24 \"kvar\"; "
     "25 \"Mvar\"; 26 \"Gvar\"; 27 \"~varh\"; 28 \"mvarh\"; 29 \" varh\"; 30 \"kvarh\"; 31 \"Mvarh\"; "
     "32 \"Gvarh\"; 33 \"~VA\"; 34 \"mVA\"; 35 \" VA\"; 36 \"kVA\"; 37 \"MVA\"; 38 \"GVA\"; 39 \" Hz\"; "
     "40 \" CosPhi\"; 41 \" FLI\"; 42 \" %\"; 43 \" Cnt\"; 44 \"kCnt\"; 45 \" Sec\"; 46 \"kSec\"; "
     "47 \" Min\"; 48 \"kMin\"; 49 \" Day\"; 50 \"LUT\"; 51 \"CAL\""},
    {kFamilyO,
     19,
     9,
     {99999999, 99999, 90000.1, 99999, 10, 10.1, 9999000},
     "0 \" \"; 1 \"mV\" C; 2 \" V\" C; 3 \"mV\" D; 4 \" V\" D; 5 \"~A\" C; 6 \"mA\" C; 7 \" A\" C; "
     "8 \"~A\" D; 9 \"mA\" D; 10 \" A\" D; 11 \" Hz\"; 12 \"kHz\"; 13 \" Ohm\"; 14 \"kOhm\"; 15 \"MOhm\"; "
     "16 \" ^C\"; 17 \" ^F\"; 18 \"LUT\"; 19 \"CAL\""},
    {kFamilyR, 107, 32, {6100000, 61000, 60000.1, 61000, 6, 6.1, 6100000}, nullptr},
};

// Families I and R share the unit texts and couplings.
const char* kListingIR =
    "0 \" \"; 1 \"mV\" A; 2 \" V\" A; 3 \"mV\" D; 4 \" V\" D; 5 \"mV\" C; 6 \" V\" C; 7 \"~A\" D; "
    "8 \"mA\" D; 9 \" A\" D; 10 \"~A\" C; 11 \"mA\" C; 12 \" A\" C; 13 \" Hz\"; 14 \"kHz\"; 15 \" %\"; "
    "16 \" Vdio\" D; 17 \" Ohm\"; 18 \"kOhm\"; 19 \"MOhm\"; 20 \"nF\"; 21 \"~F\"; 22 \" ^C\"; "
    "23 \" VE\" C; 24 \"mVE\" C; 25 \" Ev\"; 26 \" dB\"; 27 \"pW\"; 28 \"nW\"; 29 \"~W\"; 30 \"mW\"; "
    "31 \" W\"; 32 \"kW\"; 33 \"MW\"; 34 \"GW\"; 35 \" V\" A; 36 \" V\" D; 37 \" V\" A; 38 \" Cnt\"; "
    "39 \"kCnt\"; 40 \" ^F\"; 41 \"~A\" A; 42 \"mA\" A; 43 \" A\" A; 44 \"mOhm\"; 45 \" m\"; 46 \"km\"; "
    "47 \" V\" C; 48 \"kOhm\"; 49 \"MOhm\"; 50 \" Ohm\"; 51 \"kOhm\"; 52 \"mA\" A; 53 \" A\" A; "
    "54 \"kA\" A; 55 \"mA\" D; 56 \" A\" D; 57 \"kA\" D; 58 \"mA\" C; 59 \" A\" C; 60 \"kA\" C; "
    "61 \" RPM\"; 62 \"kRPM\"; 63 \"nS\"; 64 \"~VA\"; 65 \"mVA\"; 66 \" VA\"; 67 \"kVA\"; 68 \"MVA\"; "
    "69 \"GVA\"; 70 \"~var\"; 71 \"mvar\"; 72 \" var\"; 73 \"kvar\"; 74 \"Mvar\"; 75 \"Gvar\"; "
    "76 \"~Wh\"; 77 \"mWh\"; 78 \" Wh\"; 79 \"kWh\"; 80 \"MWh\"; 81 \"GWh\"; 82 \"~VAh\"; 83 \"mVAh\"; "
    "84 \" VAh\"; 85 \"kVAh\"; 86 \"MVAh\"; 87 \"GVAh\"; 88 \"~varh\"; 89 \"mvarh\"; 90 \" varh\"; "
    "91 \"kvarh\"; 92 \"Mvarh\"; 93 \"Gvarh\"; 94 \" W/VA\"; 95 \" s\"; 96 \" cts\" A; 97 \" cts\" D; "
    "98 \" V/V\" C; 99 \" A/A\" C; 100 \" VE\" D; 101 \"mVE\" D; 102 \" VE\" A; 103 \"mVE\" A; "
    "104 \"MHz\"; 105 \"mF\"; 106 \"LUT\"; 107 \"CAL\"";

// One row of a listing; coupling is a blank when the listing names none, which is also what the
// tables hold then.
struct Listed {
  std::string unit;
  char coupling;
};

// Splits the listing at each ';' and takes the text between the first and last quotation mark as
// the unit. The printed number is not read: a row's position gives its index, so entries must stay
// complete and in order. For example, 1 "mV" D gives unit mV with coupling D.
std::vector<Listed> ParseListing(const char* listing) {
  std::vector<Listed> out;
  std::string s(listing);
  size_t pos = 0;
  while (pos < s.size()) {
    size_t end = s.find(';', pos);
    // The last entry has no ';' after it; its end is the end of the text, and pos then moves past
    // that and stops the loop.
    if (end == std::string::npos) end = s.size();
    std::string part = s.substr(pos, end - pos);
    const size_t q1 = part.find('"'), q2 = part.rfind('"');
    Listed l;
    l.unit = part.substr(q1 + 1, q2 - q1 - 1);
    for (char& c : l.unit) {
      if (c == '~') c = kMicroSign;
      if (c == '^') c = kDegreeSign;
    }
    const std::string rest = part.substr(q2 + 1);
    l.coupling = ' ';
    // What follows the closing quotation mark is blanks and at most one letter, so the last
    // character that is not a blank is the coupling.
    for (char c : rest)
      if (c != ' ') l.coupling = c;
    out.push_back(l);
    pos = end + 1;
  }
  return out;
}

// SI power of ten of a unit's prefix letter (the unit text's first character).
int PrefixPower(char letter) {
  // Units without a prefix begin with a blank and give 0, which keeps " m" and " Min" apart from
  // the m of "mV" and the M of "MHz". LUT and CAL give 0 as well.
  switch (letter) {
    case 'p': return -12;
    case 'n': return -9;
    case kMicroSign: return -6;
    case 'm': return -3;
    case 'k': return 3;
    case 'M': return 6;
    case 'G': return 9;
    default: return 0;
  }
}

// Each TEST_P below runs once for each entry of kShapes, and GetParam() returns that entry.
class FamilyTablesTest : public testing::TestWithParam<FamilyShape> {};

TEST_P(FamilyTablesTest, ShapeAndUnitsFollowTheFamilyListing) {
  const FamilyShape& shape = GetParam();
  const FamilyTables* t = FamilyTablesOf(shape.family);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->FunctionCount, shape.entry_count);
  EXPECT_EQ(t->QuantityCount, shape.quantity_count);
  const std::vector<Listed> listed = ParseListing(shape.listing ? shape.listing : kListingIR);
  // Must hold before the loop, which reads listed[i] for each row, CAL included.
  ASSERT_EQ(static_cast<int>(listed.size()), shape.entry_count + 1);
  for (int i = 0; i <= shape.entry_count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::string(t->Functions[i].Unit), listed[i].unit);
    EXPECT_EQ(t->Functions[i].DefCoupling, listed[i].coupling);
  }
  EXPECT_STREQ(t->Functions[shape.entry_count - 1].Unit, "LUT");
  EXPECT_STREQ(t->Functions[shape.entry_count].Unit, "CAL");
  // The last two quantities belong to LUT and CAL, in the same order as the last two function
  // rows.
  EXPECT_EQ(t->Quantities[shape.quantity_count - 2].Prefixes[0], 'L');
  EXPECT_EQ(t->Quantities[shape.quantity_count - 1].Prefixes[0], 'C');

  const FamilyDisplayConstants& d = t->Display;
  EXPECT_EQ(d.MaxDisplayCount, shape.display.MaxDisplayCount);
  EXPECT_EQ(d.LargestNumber, shape.display.LargestNumber);
  EXPECT_EQ(d.AutoRangeUpper, shape.display.AutoRangeUpper);
  EXPECT_EQ(d.OverloadNumber, shape.display.OverloadNumber);
  EXPECT_EQ(d.RangeBaseDigit, shape.display.RangeBaseDigit);
  EXPECT_EQ(d.BaseDigitPlus, shape.display.BaseDigitPlus);
  EXPECT_EQ(d.RangeCountLimit, shape.display.RangeCountLimit);
}

TEST_P(FamilyTablesTest, QuantityRowsAreConsistent) {
  const FamilyTables* t = FamilyTablesOf(GetParam().family);
  ASSERT_NE(t, nullptr);
  for (int q = 0; q < t->QuantityCount; ++q) {
    SCOPED_TRACE(q);
    const QuantityEntry& row = t->Quantities[q];
    ASSERT_GE(row.PrefixCount, 0);
    ASSERT_LE(row.PrefixCount, kMaxPrefixes);
    // pow() of the 64-bit Windows run time is a few units in the last place
    // off for negative powers, so compare relatively.
    const double power = std::pow(10.0, row.BasePower);
    // The tolerance scales with the value, so it is equally strict for very small and very large
    // factors.
    EXPECT_NEAR(row.BaseFactor, power, power * 1e-14);
    // Starts at 1 because each prefix is compared with the one before it. The order is strict, so
    // no prefix can appear twice, and neighbours must be exactly a factor of 1000 apart.
    for (int j = 1; j < row.PrefixCount; ++j) {
      EXPECT_LT(PrefixPower(row.Prefixes[j - 1]), PrefixPower(row.Prefixes[j])) << "ascending";
      EXPECT_DOUBLE_EQ(row.PrefixFactors[j], 1000.0 * row.PrefixFactors[j - 1]);
    }
  }
}

TEST_P(FamilyTablesTest, EveryRowMatchesItsQuantityAndRangeRules) {
  const FamilyTables* t = FamilyTablesOf(GetParam().family);
  ASSERT_NE(t, nullptr);
  const int n = t->FunctionCount;
  const int base = t->Display.RangeBaseDigit;
  for (int i = 0; i <= n; ++i) {
    SCOPED_TRACE(i);
    const FunctionEntry& e = t->Functions[i];
    ASSERT_GE(e.Quantity, 0);
    ASSERT_LT(e.Quantity, t->QuantityCount);
    const QuantityEntry& q = t->Quantities[e.Quantity];
    // Comparing the two conditions checks both directions: row 0 has quantity 0, and no other row
    // may have it. The group check below works in the same way.
    EXPECT_EQ(i == 0, e.Quantity == 0) << "only the empty entry has no quantity";
    EXPECT_EQ(i >= n - 1, e.Group == -1) << "only LUT and CAL have group -1";
    if (i > 0) {
      // Ends the test before Prefixes and PrefixFactors are read with an index beyond the
      // quantity's prefixes.
      ASSERT_LT(e.Prefix, q.PrefixCount);
      // The factor puts the unit's prefix letter on the quantity's base.
      const double si = e.Factor * q.BaseFactor;
      EXPECT_NEAR(std::log10(si), PrefixPower(e.Unit[0]), 1e-9) << e.Unit;
      const char letter = q.Prefixes[e.Prefix];
      // Where the unit text starts with another character than the prefix letter, only the check
      // by powers above applies.
      if (letter == e.Unit[0]) {
        EXPECT_DOUBLE_EQ(e.Factor, q.PrefixFactors[e.Prefix]);
      }
    }
    EXPECT_DOUBLE_EQ(e.ScaleUnit, e.Factor * base);
    // Direct coupling requires a signed row and the other two couplings an unsigned one. Rows
    // without a coupling may be either.
    if (e.DefCoupling == 'D') {
      EXPECT_EQ(e.Signed, 1);
    }
    if (e.DefCoupling == 'A' || e.DefCoupling == 'C') {
      EXPECT_EQ(e.Signed, 0);
    }
    EXPECT_GT(e.FullScale, 0);
    EXPECT_GT(e.OverLimit, 0);
    EXPECT_LE(e.OverLimit, t->Display.LargestNumber);
    EXPECT_GE(e.ReadingPeriod, 0);
    // Stored files keep at most FileCode + 1 integer digits: the largest
    // number below the limit must fit.
    const long long largest = static_cast<long long>(std::ceil(e.OverLimit)) - 1;
    if (i > 0) {
      EXPECT_LE(std::to_string(largest).size(), static_cast<size_t>(e.FileCode + 1));
    }

    ASSERT_GE(e.AltCount, 0);
    ASSERT_LE(e.AltCount, kMaxAltRanges);
    for (int k = 0; k < e.AltCount; ++k) {
      const int f = e.AltRanges[k];
      // An alternative must be a real measuring range: not the empty row, not LUT or CAL, and not
      // the row itself.
      ASSERT_GT(f, 0);
      ASSERT_LT(f, n - 1);
      ASSERT_NE(f, i);
      const FunctionEntry& alt = t->Functions[f];
      EXPECT_EQ(alt.Quantity, e.Quantity) << "alternative " << f;
      EXPECT_EQ(alt.DefCoupling, e.DefCoupling) << "alternative " << f;
      EXPECT_NE(alt.Prefix, e.Prefix) << "alternative " << f;
      bool back = false;
      for (int j = 0; j < alt.AltCount; ++j) back = back || alt.AltRanges[j] == i;
      EXPECT_TRUE(back) << "alternative " << f << " does not lead back";
      // Alternatives are sorted by rising prefix, as in row 8, which lists 7 before 9; the first
      // one has no predecessor to compare with.
      if (k > 0) {
        EXPECT_LT(t->Functions[e.AltRanges[k - 1]].Prefix, alt.Prefix) << "prefix order";
      }
    }
  }
}

// Automatic ranging never leaves a gap: every value that overflows a range
// below the top of its group fits the next larger range.
TEST_P(FamilyTablesTest, AlternativeRangesCoverEachOther) {
  const FamilyTables* t = FamilyTablesOf(GetParam().family);
  ASSERT_NE(t, nullptr);
  for (int i = 1; i < t->FunctionCount - 1; ++i) {
    const FunctionEntry& e = t->Functions[i];
    const FunctionEntry* next = nullptr;
    for (int k = 0; k < e.AltCount; ++k) {
      const FunctionEntry& alt = t->Functions[e.AltRanges[k]];
      if (alt.Prefix > e.Prefix && (!next || alt.Prefix < next->Prefix)) next = &alt;
    }
    // The top range of a group and rows without alternatives have nothing larger to switch to.
    if (!next) continue;
    SCOPED_TRACE(i);
    const double top_here = e.OverLimit * e.Factor;
    EXPECT_LT(top_here / next->Factor, next->OverLimit);
    EXPECT_GE(top_here / next->Factor, 0.1) << "the larger range keeps enough digits";
  }
}

INSTANTIATE_TEST_SUITE_P(AllFamilies, FamilyTablesTest, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<FamilyShape>& info) {
                           // Names each run by a letter counted from A for number 0. googletest
                           // needs these names to be unique and free of blanks and punctuation.
                           return std::string(1, static_cast<char>('A' + info.param.family));
                         });

TEST(FunctionTables, DisabledFamiliesHaveNoTables) {
  for (int f = 0; f < kFamilyCount; ++f) {
    // A family without tables gives a null pointer, so callers must test the result before reading
    // from it, as the tests above do.
    const bool enabled = f == kFamilyA || f == kFamilyI || f == kFamilyK || f == kFamilyO || f == kFamilyR;
    EXPECT_EQ(FamilyTablesOf(f) != nullptr, enabled) << f;
  }
  EXPECT_EQ(FamilyTablesOf(-1), nullptr);
  EXPECT_EQ(FamilyTablesOf(19), nullptr);
}

TEST(FunctionTables, FamiliesIAndRShareTheQuantityRows) {
  EXPECT_EQ(FamilyTablesOf(kFamilyI)->Quantities, FamilyTablesOf(kFamilyR)->Quantities);
  EXPECT_NE(FamilyTablesOf(kFamilyI)->Functions, FamilyTablesOf(kFamilyR)->Functions);
  for (int i = 0; i <= 107; ++i) {
    EXPECT_EQ(FamilyTablesOf(kFamilyI)->Functions[i].Quantity,
              FamilyTablesOf(kFamilyR)->Functions[i].Quantity);
    EXPECT_EQ(FamilyTablesOf(kFamilyI)->Functions[i].Prefix, FamilyTablesOf(kFamilyR)->Functions[i].Prefix);
  }
}

// The rows of family I that the instruments' documentation fixes.
TEST(FunctionTables, FamilyIKnownRows) {
  // Expected values of one row of the function table; alts lists the alternative ranges in stored
  // order.
  struct Row {
    int index, quantity, prefix;
    double factor, scale_unit;
    int is_signed, full_scale;
    double over_limit;
    int scale_div, file_code;
    double period;
    int group;
    std::vector<int> alts;
  };
  const Row rows[] = {
      {0, 0, 0, 1, 3, 0, 3000, 3100, 3, 2, 0, 9, {}},
      {1, 1, 0, 1, 3, 0, 300, 310, 6, 3, 0.05, 9, {2}},
      {2, 1, 1, 1000, 3000, 0, 3000, 3100, 6, 3, 0.05, 4, {1}},
      {3, 1, 0, 1, 3, 1, 300, 310, 6, 3, 0.05, 9, {4}},
      {7, 2, 0, 1, 3, 1, 300, 310, 9, 3, 0.05, 3, {8, 9}},
      {8, 2, 1, 1000, 3000, 1, 300, 310, 9, 3, 0.05, 3, {7, 9}},
      {9, 2, 2, 1000000, 3000000, 1, 3000, 3100, 9, 3, 0.05, 4, {7, 8}},
      {13, 3, 0, 1, 3, 0, 300, 310, 7, 3, 0, 9, {14, 104}},
      {17, 5, 1, 1000, 3000, 0, 3000, 310, 12, 3, 0.05, 9, {44, 18, 19}},
      {22, 7, 0, 1, 3, 1, 3000, 3100, 4, 4, 0, 4, {}},
      {106, 30, 0, 1, 3, 1, 30000, 31000, 4, 4, 0.05, -1, {}},
      {107, 31, 0, 1, 3, 1, 30000, 31000, 4, 4, 0.05, -1, {}},
  };
  const FunctionEntry* table = FamilyTablesOf(kFamilyI)->Functions;
  // The values are compared exactly, because both sides are plain table constants. Row 13 shows
  // that alternatives need not be neighbours: it pairs " Hz" with "kHz" in row 14 and "MHz" in row
  // 104.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    const FunctionEntry& e = table[r.index];
    EXPECT_EQ(e.Quantity, r.quantity);
    EXPECT_EQ(e.Prefix, r.prefix);
    EXPECT_EQ(e.Factor, r.factor);
    EXPECT_EQ(e.ScaleUnit, r.scale_unit);
    EXPECT_EQ(e.Signed, r.is_signed);
    EXPECT_EQ(e.FullScale, r.full_scale);
    EXPECT_EQ(e.OverLimit, r.over_limit);
    EXPECT_EQ(e.ScaleDiv, r.scale_div);
    EXPECT_EQ(e.FileCode, r.file_code);
    EXPECT_EQ(e.ReadingPeriod, r.period);
    EXPECT_EQ(e.Group, r.group);
    // The counts must agree first, since the loop below reads as many stored alternatives as the
    // expected row has.
    ASSERT_EQ(e.AltCount, static_cast<int>(r.alts.size()));
    for (size_t k = 0; k < r.alts.size(); ++k) {
      EXPECT_EQ(e.AltRanges[k], r.alts[k]);
    }
  }
}

// Row numbers of three digits (families I and R) are ordinary rows.
TEST(FunctionTables, ThreeDigitRowsAreReachable) {
  for (int family : {kFamilyI, kFamilyR}) {
    const FamilyTables* t = FamilyTablesOf(family);
    EXPECT_STREQ(t->Functions[104].Unit, "MHz");
    EXPECT_EQ(t->Functions[100].DefCoupling, 'D');
    // Rows 23 and 100 are the same unit with different couplings. They share a quantity but can't
    // be alternatives of each other, because those must agree in coupling.
    EXPECT_EQ(t->Functions[100].Quantity, t->Functions[23].Quantity);
  }
}

}  // namespace
