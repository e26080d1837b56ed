// Value fitting and value texts of the family K and O memory conversions.
#include "readout/mem_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/model/channel_model.h"
#include "core/model/function_tables.h"

namespace {

FitFamily FamilyK() {
  FitFamily f;
  f.digits = 5;
  f.limitCount = kTablesFamilyK.Display.MaxDisplayCount;
  f.limitValue = kTablesFamilyK.Display.BaseDigitPlus;
  f.family = kFamilyK;
  f.functions = kTablesFamilyK.Functions;
  f.functionCount = kTablesFamilyK.FunctionCount;
  f.quantities = kTablesFamilyK.Quantities;
  f.quantityCount = kTablesFamilyK.QuantityCount;
  return f;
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

// A value between two samples is the first one moved along the line to the
// second, fitted anew: 12 V at 0 s and 4.5 V at 1 s give 5.25 V at 0.9 s
// with the digits of 5.25 V (5.2500), not those of 12 V (05.250); at the
// other end of a range, 800 V and 1.2 kV give 1.0000 kV halfway. An
// overload is copied (the earlier one first); a sample without value gives
// none.
TEST(InterpolateValue, MovesTheValueAlongTheLineAndFitsItAnew) {
  const FitFamily f = FamilyK();
  auto volts = [&](double v) {
    SampleValue s{};
    FitSampleToRange(&s, v * 1000, 2, f);
    return s;
  };
  SampleValue out{};
  InterpolateValue(volts(12), 0, volts(4.5), 1, &out, 0.9, f);
  EXPECT_EQ(out.State, kStateValid);
  EXPECT_EQ(out.Range, 2);
  EXPECT_EQ(out.DecPos, 1);
  EXPECT_EQ(out.Mantissa, 52500);
  EXPECT_DOUBLE_EQ(out.Value, 5250);
  InterpolateValue(volts(800), 10, volts(1200), 20, &out, 15, f);
  EXPECT_EQ(out.Range, 3);
  EXPECT_EQ(out.DecPos, 1);
  EXPECT_EQ(out.Mantissa, 10000);

  SampleValue over = volts(1), under = volts(1), none = volts(1);
  FitSampleToRange(&over, kInf, 2, f);
  FitSampleToRange(&under, -kInf, 2, f);
  FitSampleToRange(&none, kNaN, 2, f);
  InterpolateValue(under, 0, over, 1, &out, 0.5, f);
  EXPECT_EQ(out.Mantissa, kMantissaNegOverload);
  InterpolateValue(volts(3), 0, over, 1, &out, 0.5, f);
  EXPECT_EQ(out.State, kStateOverload);
  EXPECT_EQ(out.Mantissa, kMantissaOverload);
  InterpolateValue(volts(3), 0, none, 1, &out, 0.5, f);
  EXPECT_EQ(out.State, kStateEmpty);
  EXPECT_EQ(out.Mantissa, kMantissaNoValue);
  InterpolateValue(none, 0, over, 1, &out, 0.5, f);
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
