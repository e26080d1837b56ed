// Value fitting and value texts of the family K and O memory conversions.
#include "readout/mem_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "core/datafile/sample_codec.h"
#include "core/model/channel_model.h"
#include "core/model/function_tables.h"
#include "tests/readout/fit_family.h"

namespace {

FitFamily FamilyK() { return FitFamilyOf(kTablesFamilyK, kFamilyK, 5); }

// The value fields of a family's data file as its decoder reads them.
SampleCodecFamily FileOf(const FamilyTables& t, int family, int digits) {
  SampleCodecFamily c;
  c.Family = family;
  c.Digits = digits;
  c.Functions = t.Functions;
  c.FunctionCount = t.FunctionCount;
  c.MaxDisplayCount = t.Display.MaxDisplayCount;
  return c;
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FitSampleToRange, ChoosesRangeDecimalPositionAndKeepsTheSignOfOverloads) {
  const FitFamily f = FamilyK();
  const struct {
    double value;  // base units of row 2 (" V": mV)
    int row, decPos, mantissa, state;
    bool fitted;
  } cases[] = {
      {230000, 2, 3, 23000, kStateValid, true},                // 230.00 V
      {-1230, 2, 1, -12300, kStateValid, true},                // -1.2300 V
      {23000000, 3, 2, 23000, kStateValid, true},              // 23.000 kV: next range
      {0.5, 1, 1, 5000, kStateValid, true},                    // 0.5000 mV: previous range
      {-1e30, 4, 0, kMantissaNegOverload, kStateOverload, false},  // negative overload keeps its sign
      {1e30, 4, 0, kMantissaOverload, kStateOverload, false},
      {1.1e37, 2, 0, kMantissaOverload, kStateOverload, false},
      {-kInf, 2, 0, kMantissaNegOverload, kStateOverload, false},
      {1.2e37, 2, 0, kMantissaNoValue, kStateEmpty, false},
      {kNaN, 2, 0, kMantissaNoValue, kStateEmpty, false},
  };
  for (const auto& c : cases) {
    SampleValue s{};
    SampleValue* r = FitSampleToRange(&s, c.value, 2, f);
    EXPECT_EQ(r != nullptr, c.fitted) << c.value;
    EXPECT_EQ(s.Range, c.row) << c.value;
    EXPECT_EQ(s.DecPos, c.decPos) << c.value;
    EXPECT_EQ(s.Mantissa, c.mantissa) << c.value;
    EXPECT_EQ(s.State, c.state) << c.value;
  }
  SampleValue s{};
  FitSampleToRange(&s, -1230, 2, f);
  EXPECT_DOUBLE_EQ(s.Value, -1230);
}

// An exact decimal: digits x 10^exponent.
struct Decimal {
  int64_t digits;
  int exponent;
};

int64_t TenTo(int n) {
  int64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// |a - b| <= 10^count, in whole numbers. The digits stay below 10^8 and the
// exponents (zeros aside) within ten of each other, so every number fits an
// int64; pairs farther apart are never within one count of each other here.
bool WithinOneCount(Decimal a, Decimal b, int count) {
  if (a.digits == 0) a.exponent = count;
  if (b.digits == 0) b.exponent = count;
  const int low = std::min({a.exponent, b.exponent, count});
  const int high = std::max({a.exponent, b.exponent, count});
  if (high - low > 10) return false;
  const int64_t difference = a.digits * TenTo(a.exponent - low) - b.digits * TenTo(b.exponent - low);
  return (difference < 0 ? -difference : difference) <= TenTo(count - low);
}

// -1, 0 or 1 as |a| is below, equal to or above |b|.
int CompareMagnitudes(Decimal a, Decimal b) {
  auto order = [](Decimal d) {  // the power of ten just above |d|
    int digits = 0;
    for (int64_t m = d.digits < 0 ? -d.digits : d.digits; m > 0; m /= 10) ++digits;
    return digits + d.exponent;
  };
  if (a.digits == 0 || b.digits == 0) return (a.digits != 0) - (b.digits != 0);
  if (order(a) != order(b)) return order(a) < order(b) ? -1 : 1;
  // Of one order, digits below 10^8: the exponents lie within 8.
  const int low = std::min(a.exponent, b.exponent);
  const int64_t x = std::llabs(a.digits) * TenTo(a.exponent - low),
                y = std::llabs(b.digits) * TenTo(b.exponent - low);
  return (x > y) - (x < y);
}

// The power of ten of a row's factor (every factor of families K and O is
// one).
int PowerOfFactor(const FunctionEntry& row) {
  int p = 0;
  while (std::pow(10.0, p) < row.Factor) ++p;
  EXPECT_EQ(std::pow(10.0, p), row.Factor) << row.Unit;
  return p;
}

// The finest and the coarsest range of a row's quantity that the rows next
// to it give: the neighbours whose prefix is one step smaller or larger.
int EndRange(const FamilyTables& t, int row, int step) {
  const int count = t.Quantities[t.Functions[row].Quantity].PrefixCount;
  for (int next = row + step; next > 0 && next < t.FunctionCount; next += step) {
    const FunctionEntry& a = t.Functions[next - step];
    const FunctionEntry& b = t.Functions[next];
    if (b.Quantity != a.Quantity || b.Prefix != a.Prefix + step || b.Prefix < 0 || b.Prefix >= count) break;
    row = next;
  }
  return row;
}

// Each value, fitted as a family K or O conversion fits it and packed into
// the data file's field, reads back through the file's decoder as the
// value to within one count of the field, or, beyond the largest value the
// quantity's coarsest range holds (n integer digits), as the overload with
// the value's sign. The values, in the row's unit: every decade from below
// the finest range's smallest count to beyond the coarsest range's largest
// value (1, 5, the digits 1234567 and n nines), the boundaries of a decade
// (999.5 to 1010.5, 99999 to 101000, ...) and the largest mantissa at each
// decimal position with its neighbours, in both signs where the row has one.
// The comparison is in whole numbers, from the decimal texts of the values.
TEST(FitValueToFile, EveryValueReadsBackFromItsFieldWithinOneCount) {
  const struct {
    const char* name;
    const FamilyTables& tables;
    int family, digits;
  } families[] = {{"K", kTablesFamilyK, kFamilyK, 5}, {"O", kTablesFamilyO, kFamilyO, 7}};
  const Decimal boundaries[] = {{9995, -1},    {9999, -1},    {1000, 0},   {10005, -1}, {10055, -1},
                                {100999, -2},  {1010, 0},     {10105, -1}, {10050, 0},  {99999, 0},
                                {999995, -1},  {100000, 0},   {100500, 0}, {101000, 0}, {2632904, -1},
                                {10028429, 0}, {99999999, -3}};
  for (const auto& fam : families) {
    const FitFamily fit = FitFamilyOf(fam.tables, fam.family, fam.digits);
    const SampleCodecFamily file = FileOf(fam.tables, fam.family, fam.digits);
    const int n = fam.digits;
    const int64_t nines = TenTo(n) - 1;
    for (int row = 1; row < fam.tables.FunctionCount - 1; ++row) {
      const FunctionEntry& entry = fam.tables.Functions[row];
      const int power = PowerOfFactor(entry);
      const int finest = PowerOfFactor(fam.tables.Functions[EndRange(fam.tables, row, -1)]);
      const int coarsest = PowerOfFactor(fam.tables.Functions[EndRange(fam.tables, row, 1)]);
      std::vector<Decimal> values(std::begin(boundaries), std::end(boundaries));
      // Decades in the row's unit: the smallest count is 10^(1 - n) of the
      // finest range, the largest value n nines of the coarsest.
      for (int x = finest - power + 1 - n - 1; x <= coarsest - power + n + 1; ++x) {
        values.push_back({1, x});
        values.push_back({5, x});
        values.push_back({1234567 / TenTo(7 - n), x - (n - 1)});
        values.push_back({nines, x - (n - 1)});
      }
      for (int p = 1; p <= n; ++p)
        for (int64_t m : {nines - 1, nines, nines + 1}) values.push_back({m, p - n});
      for (const Decimal& magnitude : values) {
        for (int sign : {1, -1}) {
          if (sign < 0 && !entry.Signed) continue;
          const Decimal v = {sign * magnitude.digits, magnitude.exponent + power};  // base units
          const std::string text = std::to_string(v.digits) + "e" + std::to_string(v.exponent);
          SCOPED_TRACE(std::string("family ") + fam.name + ", row " + std::to_string(row) + " (" +
                       entry.Unit + "), value " + text + " base units");
          SampleValue fitted{};
          fitted.Coupling = ' ';
          const bool valid =
              FitValueToFile(&fitted, std::strtod(text.c_str(), nullptr), row, fit, file) != nullptr;
          FormatSampleDigits(fitted, fit, '.');
          uint8_t field[kSampleFieldBuffer];
          PackReadingText(field, fitted, file);
          SampleValue back{};
          ASSERT_EQ(DecodeSampleField(&back, field, kPackedSampleField, file), 0);
          // Up to n nines of the coarsest range a value fits; from 10^n of
          // it on, n + 1 integer digits, it is an overload.
          const bool fits = CompareMagnitudes(v, {nines, coarsest}) <= 0;
          if (CompareMagnitudes(v, {1, coarsest + n}) >= 0) {
            EXPECT_FALSE(valid);
            EXPECT_EQ(back.State, kStateOverload);
            EXPECT_EQ(back.Mantissa, sign < 0 ? kMantissaNegOverload : kMantissaOverload);
            continue;
          }
          EXPECT_TRUE(valid || !fits);
          if (back.State != kStateValid) {
            EXPECT_FALSE(fits) << "state " << back.State;
            continue;
          }
          // What the sample says is what its field gives back.
          EXPECT_EQ(back.Range, fitted.Range);
          EXPECT_EQ(back.DecPos, fitted.DecPos);
          EXPECT_EQ(back.Mantissa, fitted.Mantissa);
          EXPECT_NEAR(back.Value, fitted.Value, std::fabs(back.Value) * 1e-12);
          const int count =
              (back.DecPos == 0 ? 0 : back.DecPos - n) + PowerOfFactor(fam.tables.Functions[back.Range]);
          EXPECT_TRUE(WithinOneCount({back.Mantissa, count}, v, count))
              << "read back " << back.Mantissa << "e" << count;
        }
      }
    }
  }
}

// A value between two samples is the first one moved along the line to the
// second, fitted anew: 12 V at 0 s and 4.5 V at 1 s give 5.25 V at 0.9 s
// with the digits of 5.25 V (5.2500), not those of 12 V (05.250); at the
// other end of a range, 800 V and 1.2 kV give 1.0000 kV halfway. An
// overload is copied (the earlier one first); a sample without value gives
// none.
TEST(InterpolateValue, MovesTheValueAlongTheLineAndFitsItAnew) {
  const FitFamily f = FamilyK();
  const SampleCodecFamily file = FileOf(kTablesFamilyK, kFamilyK, 5);
  auto volts = [&](double v) {
    SampleValue s{};
    FitSampleToRange(&s, v * 1000, 2, f);
    return s;
  };
  SampleValue out{};
  InterpolateValue(volts(12), 0, volts(4.5), 1, &out, 0.9, f, file);
  EXPECT_EQ(out.State, kStateValid);
  EXPECT_EQ(out.Range, 2);
  EXPECT_EQ(out.DecPos, 1);
  EXPECT_EQ(out.Mantissa, 52500);
  EXPECT_DOUBLE_EQ(out.Value, 5250);
  InterpolateValue(volts(800), 10, volts(1200), 20, &out, 15, f, file);
  EXPECT_EQ(out.Range, 3);
  EXPECT_EQ(out.DecPos, 1);
  EXPECT_EQ(out.Mantissa, 10000);

  SampleValue over = volts(1), under = volts(1), none = volts(1);
  FitSampleToRange(&over, kInf, 2, f);
  FitSampleToRange(&under, -kInf, 2, f);
  FitSampleToRange(&none, kNaN, 2, f);
  InterpolateValue(under, 0, over, 1, &out, 0.5, f, file);
  EXPECT_EQ(out.Mantissa, kMantissaNegOverload);
  InterpolateValue(volts(3), 0, over, 1, &out, 0.5, f, file);
  EXPECT_EQ(out.State, kStateOverload);
  EXPECT_EQ(out.Mantissa, kMantissaOverload);
  InterpolateValue(volts(3), 0, none, 1, &out, 0.5, f, file);
  EXPECT_EQ(out.State, kStateEmpty);
  EXPECT_EQ(out.Mantissa, kMantissaNoValue);
  InterpolateValue(none, 0, over, 1, &out, 0.5, f, file);
  EXPECT_EQ(out.State, kStateEmpty);
}

TEST(FamilyKUnitRow, UnitCodesSelectTheirRows) {
  const int expected[] = {43, 42, 2, 6, 39, 11, 23, 35, 17, 29, 40, 43, 45, 47, 49, 41, 43};
  for (int unit = 0; unit <= 16; ++unit) EXPECT_EQ(FamilyKUnitRow(unit), expected[unit]) << unit;
  EXPECT_EQ(FamilyKUnitRow(-3), 43);
}

TEST(CurveSampleValue, TextsRangesAndSignedValues) {
  const struct {
    int code;
    double value;
    const char* text;
    int row, decPos, state;
  } cases[] = {
      {40, 230.5, " 230.50", 2, 3, kStateValid},
      {40, -1.23, "-001.23", 2, 3, kStateValid},  // the sign stands before |r|
      {44, -0.5, "-000.50", 6, 3, kStateValid},
      {41, 1500.0, " 1500.0", 2, 4, kStateValid},
      {41, 12345.0, " 12345 ", 2, 0, kStateValid},
      {42, 150000.0, " 150.00", 3, 3, kStateValid},  // over 99,998: next row, value / 1000
      {43, -150000.0, "-150.00", 3, 3, kStateValid},
      {45, 2e11, "   OL  ", 8, 3, kStateOverload},  // twice at most, then clamped
      {20, 55.7, " 005.5 ", 42, 3, kStateValid},    // percentages, whole numbers
      {20, -3, " 000.0 ", 42, 3, kStateValid},
      {20, 2000, " 200.0 ", 42, 3, kStateValid},
      {20, 20000, "   OL  ", 42, 3, kStateOverload},
      {40, kInf, "   OL  ", 2, 3, kStateOverload},
      {40, kNaN, "", 2, 0, kStateNoValue},
  };
  for (const auto& c : cases) {
    SampleValue s = CurveSampleValue(c.code, c.value);
    EXPECT_EQ(std::string(s.Text), c.text) << c.code << " " << c.value;
    EXPECT_EQ(s.Range, c.row) << c.value;
    EXPECT_EQ(s.DecPos, c.decPos) << c.value;
    EXPECT_EQ(s.State, c.state) << c.value;
  }
  EXPECT_EQ(CurveSampleValue(40, -kInf).Mantissa, kMantissaNegOverload);
}

TEST(SpectrumValue, FormsOfStoredAndLiveSpectra) {
  const struct {
    double x;
    SpectrumForm form;
    const char* text;
    int range, decPos, state;
  } cases[] = {
      {0.0015, kSpectrumCurrent, " 00.000", 6, 2, kStateValid},  // a count of 1 becomes 0
      {1.234, kSpectrumCurrent, " 01.234", 6, 2, kStateValid},
      {123.456, kSpectrumCurrent, " 123.45", 6, 3, kStateValid},
      {1234.5, kSpectrumCurrent, " 1234.5", 6, 4, kStateValid},
      {12345.6, kSpectrumCurrent, " 12345 ", 6, 0, kStateValid},
      {230.4, kSpectrumVoltage, " 230.4 ", 42, 3, kStateValid},
      {1000, kSpectrumVoltage, "   OL  ", 42, 3, kStateOverload},
      {-5, kSpectrumVoltage, " 000.0 ", 42, 3, kStateValid},
      {42, kSpectrumPower, " 42.000", 47, 2, kStateValid},
      {420, kSpectrumPower, " 420.00", 47, 3, kStateValid},
      {4200, kSpectrumPower, " 4200.0", 47, 4, kStateValid},
      {42000, kSpectrumPower, " 42.000", 48, 2, kStateValid},
      {420000, kSpectrumPower, " 420.00", 48, 3, kStateValid},
      {5e6, kSpectrumPower, "   OL  ", 47, 3, kStateOverload},
      {3.5, kSpectrumLiveTenths, " 003.5 ", 15, 3, kStateValid},
      {3.5, kSpectrumLiveVoltage, " 03.500", 2, 2, kStateValid},
      {3.5, kSpectrumLiveOther, " 03.500", 43, 2, kStateValid},
      {1e9, kSpectrumLiveOther, "   OL  ", 43, 3, kStateOverload},  // clamped to 100000 x 1000
      {kInf, kSpectrumLiveOther, "   OL  ", 43, 3, kStateOverload},
      {kNaN, kSpectrumVoltage, "", 42, 0, kStateNoValue},
  };
  for (const auto& c : cases) {
    SampleValue s = SpectrumValue(c.x, c.form);
    EXPECT_EQ(std::string(s.Text), c.text) << c.x << " form " << c.form;
    EXPECT_EQ(s.Range, c.range) << c.x;
    EXPECT_EQ(s.DecPos, c.decPos) << c.x;
    EXPECT_EQ(s.State, c.state) << c.x;
  }
}

}  // namespace
