/*
 * Checks the rules that the calibrator's tables follow: full scales, limits, rounding, which
 * controls a dialog shows and what is printed. Numbers are held as scaled integers, and the limits
 * of an output value depend on other entries such as function, sensor and unit. PlanCalControls
 * brings limits and values into line with those, so a test that changes a mode calls it before it
 * looks at limits or types a number. Texts come from a recording ui that answers an unset id with
 * "T<id>", so the expected strings show which id was asked for.
 */
#include "drivers/family_i/portable/cal_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/drivers/family_i/fake_setup_meter.h"

namespace {

using namespace family_i;

class CalTables : public ::testing::Test {
 protected:
  void SetUp() override {
    RestoreCalibratorTables();
    SelectCalModel(kModel74C);
    ResetCalibratorSetup();
    CalibratorSetup().ui = &ui;
  }
  void TearDown() override { CalibratorSetup().ui = nullptr; }
  // The entry a control shows after the rules, -1 for "- - - -".
  static int Shows(int table, int control) {
    for (const CalControlView& v : PlanCalControls(table))
      if (v.control == control) return v.entry;
    // -2 tells a control that the plan does not list from one that it lists as empty with -1.
    return -2;
  }
  RecordingUi ui;
};

TEST_F(CalTables, FullScaleOfTheSelectedRange) {
  // A full scale of -1 means that there is none to give: range 0 is the automatic one in table 0,
  // and table 7 has no ranges. In the 74C's tables 3 and 6 index 0 is already a real range, 300
  // and 3.
  struct Case {
    int model, table, selected;
    double fullScale;
  } cases[] = {
      {kModel74C, 0, 0, -1},  {kModel74C, 0, 1, 0.3},    {kModel74C, 0, 2, 3},     {kModel74C, 0, 3, 30},
      {kModel74C, 0, 4, 300}, {kModel74C, 0, 5, 600},    {kModel74C, 3, 0, 300},   {kModel74C, 6, 0, 3},
      {kModel74C, 6, 1, 15},  {kModel74C, 1, 1, 300},    {kModel74C, 8, 2, 0.03}, {kModel74C, 7, 0, -1},
      {kModel73I, 0, 4, 600}, {kModel73I, 0, 1, 3},      {kModel73I, 3, 0, 0.03},  {kModel73I, 3, 1, 0.3},
      {kModel73I, 7, 0, -1},  {kModel73I, 6, 0, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.model) + " " + std::to_string(c.table) + " " + std::to_string(c.selected));
    SelectCalModel(c.model);
    CalRanges(c.table).selected = static_cast<int16_t>(c.selected);
    EXPECT_NEAR(c.fullScale, RangeFullScale(c.table), 1e-9 * (c.fullScale > 1 ? c.fullScale : 1));
  }
}

TEST_F(CalTables, RangeOfAReportedValue) {
  // The bound lies a little above the nominal 300: 300.1 still falls in range 1, 300.2 goes to
  // range 2. A value above all bounds gets the last range, as 1e9 gets 6, and zero or a negative
  // value gets 0, the automatic one.
  struct Case {
    int table;
    double value;
    int range;
  } cases[] = {
      // Resistance (exponent 3): bounds 300.1, 3001, 30010 ...
      {1, 25, 1},   {1, 300.1, 1}, {1, 300.2, 2}, {1, 2500, 2}, {1, 1e9, 6},
      {1, 0, 0},    {1, -1, 0},    {0, 0.3, 1},   {0, 600, 5},  {0, 31, 4},
      // Continuity and diode have no automatic range.
      {3, 300, 0},  {6, 3, 0},     {6, 10, 1},    {7, 25, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.table) + " " + std::to_string(c.value));
    EXPECT_EQ(c.range, PickRangeForValue(c.table, c.value));
  }
}

TEST_F(CalTables, OutputLimits) {
  CalParamEntry& value = CalEntry(kCalMainTable, k74OValue);
  CalEntry(kCalSensorTable, kCalSensor).value = 7;  // K
  CalEntry(kCalMainTable, k74OMMode).value = 2;
  // 1500.00 in hundredths, above the 1372 that sensor K allows; planning pulls the value down to
  // the limit instead of putting it back to 0.
  value.value = 150000;
  std::string name, limits;
  PlanCalControls(kCalMainTable);
  EXPECT_EQ(-250, value.minimum);
  EXPECT_EQ(1372, value.maximum);
  EXPECT_EQ(137200, value.value);
  ASSERT_TRUE(CalSensorInfo(&name, &limits));
  EXPECT_EQ("T24131", name);
  EXPECT_EQ("-250 \xF7 1372 T24158", limits);
  // Degrees F: the limits move, the reference is converted.
  StoreCalNumber(CalEntry(kCalSensorTable, k74ExternalReference), 20);
  // Planning the sensor table moves the main table's limits too. -250 becomes -250 * 1.8 + 32 =
  // -418 and 1372 becomes 2501.6, which the info text shows without its fraction as 2501. The
  // reference of 20.0 becomes 68.0, stored as 680.
  CalEntry(kCalSensorTable, k74Unit).value = 1;
  PlanCalControls(kCalSensorTable);
  EXPECT_EQ(-418, value.minimum);
  EXPECT_EQ(2501.6, value.maximum);
  EXPECT_EQ(680, CalEntry(kCalSensorTable, k74ExternalReference).value);
  ASSERT_TRUE(CalSensorInfo(&name, &limits));
  EXPECT_EQ("-418 \xF7 2501 T24159", limits);
  struct Case {
    int mode;
    double low, high;
  } cases[] = {{0, 0, 15}, {1, 5, 2000}, {3, 0, 24}, {4, 0, 24}};
  for (const Case& c : cases) {
    CalEntry(kCalMainTable, k74OMMode).value = c.mode;
    PlanCalControls(kCalMainTable);
    EXPECT_EQ(c.low, value.minimum) << c.mode;
    EXPECT_EQ(c.high, value.maximum) << c.mode;
  }
  // The programs: a sink current ramp clamps 50.00 to 24.00; an interval on
  // thermocouple B begins at 500.00.
  CalEntry(kCalSensorTable, k74Unit).value = 0;
  CalEntry(kCalRampTable, kRampMMode).value = 3;
  CalEntry(kCalRampTable, kRampBegin).value = 5000;
  CalEntry(kCalIntTable, kIntMMode).value = 2;
  CalEntry(kCalIntTable, kIntSensor).value = 4;
  // Planning the ramp table also brings the interval table into line: the interval's begin was 0,
  // below thermocouple B's 500, and is raised to 50000. Unit went back to C first, since the
  // limits of B would otherwise be in degrees F.
  PlanCalControls(kCalRampTable);
  EXPECT_EQ(2400, CalEntry(kCalRampTable, kRampBegin).value);
  EXPECT_EQ(50000, CalEntry(kCalIntTable, kIntBegin).value);
  EXPECT_EQ(182000, static_cast<int>(CalEntry(kCalIntTable, kIntEnd).maximum * 100));
  // A sensor outside the table counts as PT100.
  double low, high;
  SensorLimits(40, 1, &low, &high);
  EXPECT_EQ(-328, low);
  EXPECT_EQ(1562, high);
}

TEST_F(CalTables, TypedNumbersAreRoundedHalfAwayFromZero) {
  // A refused text leaves the reset value: 851, nan and the overflowing 1e400 keep 0, and 99.9
  // steps keep 10 because the limit is 99.8. 0.125 * 100 is exactly 12.5, a true half, and goes to
  // 13, or to -13 when negative. A comma counts as a decimal point.
  struct Case {
    int table, entry;
    const char* text;
    int32_t stored;
    const char* shown;
  } cases[] = {
      {kCalMainTable, k74OValue, "0.125", 13, "0.13"},
      {kCalMainTable, k74OValue, "-0.125", -13, "-0.13"},
      {kCalMainTable, k74OValue, "1,5", 150, "1.50"},
      {kCalMainTable, k74OValue, "0.15E+2", 1500, "15.00"},
      {kCalMainTable, k74OValue, "851", 0, "0.00"},  // beyond PT100's 850 degrees
      {kCalMainTable, k74OValue, "nan", 0, "0.00"},
      {kCalMainTable, k74OValue, "1e400", 0, "0.00"},
      {kCalIntTable, kIntSteps, "5", 50, "5.0"},
      {kCalIntTable, kIntSteps, "99.9", 10, "1.0"},
      {kCalRampTable, kRampTime1, "59", 59, "59"},
      {kCalRampTable, kRampTime1, "60", 0, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ResetCalibratorSetup();
    // With function 0 the output starts at 0 and -0.125 would be refused, so a temperature is
    // chosen and its limits are planned before the text is entered.
    CalEntry(kCalMainTable, k74OMMode).value = 2;  // PT100: -200 to 850 degrees
    PlanCalControls(kCalMainTable);
    CommitCalText(c.table, c.entry, c.text);
    EXPECT_EQ(c.stored, CalEntry(c.table, c.entry).value);
    EXPECT_EQ(c.shown, FormatCalValue(CalEntry(c.table, c.entry)));
  }
}

TEST_F(CalTables, WhatTheDialogsShow) {
  // 73I: the voltage class only for function 6, zero only for function 0.
  SelectCalModel(kModel73I);
  ResetCalibratorSetup();
  EXPECT_EQ(k73Zero, Shows(kCalMainTable, 1006));
  EXPECT_EQ(-1, Shows(kCalMainTable, 1003));
  CalEntry(kCalMainTable, k73MMode).value = 6;
  EXPECT_EQ(-1, Shows(kCalMainTable, 1006));
  EXPECT_EQ(k73RHVolt, Shows(kCalMainTable, 1003));
  EXPECT_EQ(2, Shows(kCalSensorTable, 1101));  // its lead resistance always
  // 74C sensor table: resistance sensors have a lead resistance,
  // thermocouples a reference mode and, with mode 1, a reference.
  SelectCalModel(kModel74C);
  EXPECT_EQ(k74LeadResistance, Shows(kCalSensorTable, 1101));
  EXPECT_EQ(-1, Shows(kCalSensorTable, 1002));
  CalEntry(kCalSensorTable, kCalSensor).value = 9;
  EXPECT_EQ(-1, Shows(kCalSensorTable, 1101));
  EXPECT_EQ(k74ReferenceMode, Shows(kCalSensorTable, 1002));
  EXPECT_EQ(-1, Shows(kCalSensorTable, 1103));
  CalEntry(kCalSensorTable, k74ReferenceMode).value = 1;
  EXPECT_EQ(k74ExternalReference, Shows(kCalSensorTable, 1103));
  // The programs' sensor boxes only for a temperature program.
  EXPECT_EQ(-1, Shows(kCalRampTable, 1003));
  EXPECT_EQ(-1, Shows(kCalIntTable, 1003));
  CalEntry(kCalIntTable, kIntMMode).value = 2;
  EXPECT_EQ(kIntSensor, Shows(kCalIntTable, 1003));
}

TEST_F(CalTables, RangeBox) {
  CalEntry(kCalMainTable, k74MMode).value = 0;
  CalRanges(0).selected = 3;
  // The box remembers which range table filled it and asks for a refill only when the table
  // changes. The six names are the automatic range and the five real ones.
  CalRangeBoxView v = PlanRangeBox();
  EXPECT_TRUE(v.refill);
  EXPECT_TRUE(v.enabled);
  EXPECT_EQ((std::vector<std::string>{"T24750", "T24751", "T24752", "T24753", "T24754", "T24755"}), v.names);
  EXPECT_EQ(3, v.selected);
  // AC voltage shares the table: the box stays as it is.
  CalEntry(kCalMainTable, k74MMode).value = 1;
  EXPECT_FALSE(PlanRangeBox().refill);
  StoreRangeChoice(5);
  StoreRangeChoice(6);  // not a range
  EXPECT_EQ(5, CalRanges(0).selected);
  // Temperature has no ranges: disabled.
  CalEntry(kCalMainTable, k74MMode).value = 8;
  v = PlanRangeBox();
  EXPECT_TRUE(v.refill);
  EXPECT_FALSE(v.enabled);
  StoreRangeChoice(0);
  // A forgotten box is filled again.
  CalEntry(kCalMainTable, k74MMode).value = 9;
  // This plan fills the box for function 9, so without the forgetting a second one would report no
  // refill.
  PlanRangeBox();
  ForgetRangeBox();
  EXPECT_TRUE(PlanRangeBox().refill);
}

// Plays an arrow held down: one SpinState lives through all steps, and only the first step is
// marked as the start. The text shown after each step is returned.
std::vector<std::string> Hold(CalParamEntry& e, int direction, int steps) {
  SpinState spin;
  std::vector<std::string> shown;
  for (int i = 0; i < steps; ++i) {
    StepCalSpin(e, spin, direction, i == 0);
    shown.push_back(FormatCalValue(e));
  }
  return shown;
}

TEST_F(CalTables, SpinArrowsStopAtTheLimits) {
  // Forty steps of 1 would end at 40, so reaching 59 needs steps that grow during the hold, and
  // the last one must stop at the limit.
  EXPECT_EQ("59", Hold(CalEntry(kCalRampTable, kRampTime1), 1, 40).back());
  EXPECT_EQ("1", Hold(CalEntry(kCalIntTable, kIntStepTime), -1, 10).back());
  PlanCalControls(kCalMainTable);
  EXPECT_EQ("15.00", Hold(CalEntry(kCalMainTable, k74OValue), 1, 400).back());
  EXPECT_EQ("0.00", Hold(CalEntry(kCalMainTable, k74OValue), -1, 400).back());
}

TEST_F(CalTables, FileValuesAreCheckedAgainstChoicesAndLimits) {
  // 1 means taken, 0 refused. A list entry takes an index, so 10 is the last function; a number is
  // taken raw, so 998 is 99.8 steps.
  EXPECT_EQ(1, StoreCalValue(CalEntry(kCalMainTable, k74MMode), 10));
  EXPECT_EQ(0, StoreCalValue(CalEntry(kCalMainTable, k74MMode), 11));
  EXPECT_EQ(0, StoreCalValue(CalEntry(kCalSensorTable, kCalSensor), 14));
  EXPECT_EQ(0, StoreCalValue(CalEntry(kCalIntTable, kIntStepTime), 0));
  EXPECT_EQ(1, StoreCalValue(CalEntry(kCalIntTable, kIntSteps), 998));
  EXPECT_EQ(0, StoreCalValue(CalEntry(kCalIntTable, kIntSteps), 999));
}

TEST_F(CalTables, PrintLinesOfThe74C) {
  CalEntry(kCalMainTable, k74Rate).value = 3;
  CalEntry(kCalMainTable, k74MMode).value = 2;  // resistance, range table 1
  CalRanges(1).selected = 2;
  CalEntry(kCalMainTable, k74OMMode).value = 1;
  CalEntry(kCalMainTable, k74OValue).value = 12345;
  CalEntry(kCalRampTable, kRampEnd).value = 1000;
  CalEntry(kCalIntTable, kIntSteps).value = 50;
  auto line = [](const std::string& label, const std::string& value) { return CalPrintLine{label, value, false}; };
  const CalPrintLine blank{"", "", true};
  // A choice prints the text at its list's first id plus its value: Rate 3 gives 24016 + 3 =
  // 24019.
  const std::vector<CalPrintLine> want = {
      blank,
      line("T24710", ""),
      blank,
      line("T24614", "T24019"),
      line("T24612", "T24044"),
      line("T24613", "T24052"),
      line("T24630", "T24199"),
      line("T24632", ""),
      line("T24615", "T24060"),
      line("T24631", "T24767"),
      line("T24633", ""),
      line("T24615", "T24165"),
      line("T24634", "123.45"),
      blank,
      line("T24711", ""),
      blank,
      line("T24653", "T24164"),
      line("T24650", "T24189"),
      line("T24654", "0"),
      line("T24655", "0"),
      line("T24656", "0"),
      line("T24651", "0.00"),
      line("T24652", "10.00"),
      line("T24657", "T24124"),
      blank,
      line("T24712", ""),
      blank,
      line("T24661", "T24164"),
      line("T24658", "T24195"),
      line("T24663", "1"),
      line("T24662", "5.0"),
      line("T24659", "0.00"),
      line("T24660", "0.00"),
      line("T24664", "T24124"),
      blank,
      line("T24713", ""),
      blank,
      line("T24666", "T24124"),
      line("T24668", "T24152"),
      line("T24669", "T24158"),
      line("T24667", "0.0"),
      line("T24670", "0.0"),
  };
  const std::vector<CalPrintLine> got = CalPrintLines();
  // ASSERT ends the test on different lengths, as the loop would otherwise read past the end of
  // the shorter list.
  ASSERT_EQ(want.size(), got.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(want[i].label, got[i].label) << i;
    EXPECT_EQ(want[i].value, got[i].value) << i;
    EXPECT_EQ(want[i].blank, got[i].blank) << i;
  }
}

TEST_F(CalTables, PrintLinesOfThe73I) {
  SelectCalModel(kModel73I);
  ResetCalibratorSetup();
  auto labels = [] {
    std::vector<std::string> l;
    for (const CalPrintLine& line : CalPrintLines())
      if (!line.blank) l.push_back(line.label + "=" + line.value);
    return l;
  };
  // No ramp or interval section appears: the list goes from the main table under T24710 straight
  // to the sensor table under T24713.
  EXPECT_EQ((std::vector<std::string>{"T24710=", "T24614=T24016", "T24613=T24052", "T24615=T24091",
                                      "T24631=T24756", "T24713=", "T24666=T24124", "T24669=T24158",
                                      "T24667=0.0"}),
            labels());
  // The voltage class only for function 6, whose range table has no range.
  CalEntry(kCalMainTable, k73MMode).value = 6;
  EXPECT_EQ((std::vector<std::string>{"T24710=", "T24614=T24016", "T24613=T24052", "T24615=T24097",
                                      "T24631=---", "T24636=T24797", "T24713=", "T24666=T24124", "T24669=T24158",
                                      "T24667=0.0"}),
            labels());
}

}  // namespace
