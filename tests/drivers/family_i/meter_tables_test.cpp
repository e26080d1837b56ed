/*
 * Checks the parameter tables behind the set-up dialogs: how a row scales, limits and prints its
 * value, and which row each control shows. The tables are shared state that MeterRow hands out by
 * reference, so a test writes a choice into a row and then calls PlanMeterControls to see the
 * rules applied. In a planned view, row -1 means that the control has nothing to show. The kind
 * class decides which rows apply, so it is set before the values are reset and filled.
 */
#include "drivers/family_i/portable/meter_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/drivers/family_i/fake_setup_meter.h"

namespace {

using namespace family_i;

class MeterTables : public ::testing::Test {
 protected:
  void SetUp() override {
    RestoreMeterTables();
    MeterSetup().ui = &ui;
    Use(4);
  }
  void TearDown() override { MeterSetup().ui = nullptr; }
  // Changes the class and also puts the values back to their defaults, so choices made before the
  // call are lost. The number ends up as the value of the date trigger row.
  void Use(uint8_t cls) {
    MeterSetup().kindClass = cls;
    ResetMeterSetup(1000000000);
  }
  // Returns a reference into views. With a temporary plan, the field must be read in the same
  // expression, because the plan is gone after it. A missing control fails the test but does not
  // stop it, so a static blank view is returned for the caller to read.
  const MeterControlView& View(const std::vector<MeterControlView>& views, int control) {
    for (const MeterControlView& v : views)
      if (v.control == control) return v;
    static MeterControlView none;
    ADD_FAILURE() << "no control " << control;
    return none;
  }
  RecordingUi ui;
};

TEST(KindClass, OneBitPerMultimeterKind) {
  // Kinds 4 to 8 share bit 1, 9 has bit 2, 10 has bit 4, and 11 and 12 share bit 8. Separate bits
  // let one classMask name several classes.
  const int expected[] = {0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 4, 8, 8};
  for (int kind = 0; kind <= 12; ++kind) EXPECT_EQ(expected[kind], KindClass(kind)) << kind;
}

TEST_F(MeterTables, TablesHaveTheirRowsAndKeys) {
  EXPECT_EQ(41, MeterRowCount(kMainTable));
  EXPECT_EQ(35, MeterRowCount(kTriggerTable));
  EXPECT_EQ(7, MeterRowCount(kSensorTable));
  EXPECT_EQ(5, MeterRowCount(kGeneratorTable));
  // The phase row never applies; class 1 has one reference choice.
  EXPECT_EQ(0, MeterRow(kMainTable, 38).classMask);
  EXPECT_EQ(21381, MeterRow(kMainTable, 40).listBase);
  EXPECT_EQ(1, MeterRow(kMainTable, 40).count);
}

TEST_F(MeterTables, StoredValuesAreScaledByTheirFormat) {
  struct Case {
    int table, row;
    double real;
    int32_t stored;
  } cases[] = {
      {kSensorTable, kSensLead, 12.3, 123},        // one decimal
      {kTriggerTable, kTrigMainsPulse, 500, 50},   // kept in tens
      {kMainTable, 30, 1.005, 1005},               // engineering, three decimals
      {kMainTable, 30, -999.999, -999999},
      {kSensorTable, kSensRefTemp, 1500, 15000},
      {kSensorTable, kSensRefTemp, -0.05, 0},      // truncated toward zero
      {kMainTable, kMainEnergyPulse, 999999, 999999},
  };
  // The double nearest to 1.005 lies slightly below it, so times 1000 it falls short of 1005 and
  // bare truncation would store 1004. Yet -0.05 in tenths is -0.5 and must still become 0, not -1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.real);
    MeterParamEntry& row = MeterRow(c.table, c.row);
    EXPECT_EQ(1, StoreParamValue(row, c.real));
    EXPECT_EQ(c.stored, row.value);
  }
  EXPECT_TRUE(ui.warnings.empty());
}

TEST_F(MeterTables, ValuesOutsideTheLimitsWarnAndKeepTheOldValue) {
  MeterParamEntry& lead = MeterRow(kSensorTable, kSensLead);
  lead.value = 77;
  // 100.0 and -0.1 lie one tenth outside the limits. NaN compares false with everything, so a
  // check that only asks for "below" or "above" would let it through.
  for (double x : {100.0, -0.1, 1e300, std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(0, StoreParamValue(lead, x)) << x;
    EXPECT_EQ(77, lead.value);
  }
  ASSERT_EQ(5u, ui.warnings.size());
  EXPECT_EQ("T21520", ui.warnings[0]);
  EXPECT_EQ(21521, ui.captions[0]);
}

TEST_F(MeterTables, ValueTextsByFormat) {
  struct Case {
    int table, row;
    int32_t value;
    const char* text;
  } cases[] = {
      {kTriggerTable, kTrigMainsPulse, 50, "500"},
      {kSensorTable, kSensLead, 123, "12.3"},
      {kSensorTable, kSensRefTemp, -5, "-0.5"},
      {kMainTable, 30, 1500, "1.50000"},
      {kMainTable, 30, 45317000, "45.3170E3"},
      {kMainTable, kMainDuration, 45317, "12:35:17"},
      {kMainTable, 37, 5400, " 1:30"},
      {kTriggerTable, kTrigDateValue, 1136073600, "2006/01/01"},
  };
  // The stored integer is scaled back before printing. 1500 with three decimals is 1.5, shown with
  // six digits, and 45317000 is 45317, shown as 45.3170E3. A duration counts seconds: 12 x 3600 +
  // 35 x 60 + 17 = 45317. The date value is midnight UTC, so no local time offset may enter the
  // text.
  for (const Case& c : cases) {
    MeterParamEntry& row = MeterRow(c.table, c.row);
    row.value = c.value;
    EXPECT_EQ(c.text, FormatParamValue(row));
  }
}

TEST_F(MeterTables, ResetGivesTheDefaults) {
  // Values other than the defaults go in first, so that the reset has something to undo.
  MeterRow(kMainTable, 2).value = 7;
  MeterSetup().rememberedUnit = 1;
  ResetMeterSetup(1234567);
  EXPECT_EQ(0, MeterRow(kMainTable, 2).value);
  EXPECT_EQ(45317, MeterRow(kMainTable, kMainDuration).value);
  EXPECT_EQ(45317, MeterRow(kTriggerTable, kTrigTimeValue).value);
  EXPECT_EQ(1234567, MeterRow(kTriggerTable, kTrigDateValue).value);  // the current time
  EXPECT_EQ(4, MeterRow(kTriggerTable, kTrigMode).value);
  // The row is kept in tens, so the minimum of 200 is stored as 20.
  EXPECT_EQ(20, MeterRow(kTriggerTable, kTrigMainsPulse).value);   // its minimum, 200
  EXPECT_EQ(0, MeterRow(kSensorTable, kSensRefTemp).value);        // 0 for a negative minimum
  EXPECT_EQ(0, MeterSetup().rememberedUnit);
}

TEST_F(MeterTables, MainRulesPickTheRangeRowsAndTheReference) {
  // Mode 7 needs one range box and mode 10 needs two. The mode picks the row that fills each box,
  // so the same control 1014 shows row 15, 17 or 18 below.
  MeterRow(kMainTable, kMainModeC48).value = 7;  // ohm
  MeterRow(kMainTable, kMainAutoRange).value = 0;
  auto views = PlanMeterControls(kMainTable);
  EXPECT_EQ(15, View(views, 1014).row);  // OhmRange
  EXPECT_TRUE(View(views, 1014).enabled);
  EXPECT_EQ(-1, View(views, 1015).row);
  EXPECT_EQ(-1, View(views, 1010).row);  // the phase box is never filled
  // Auto range on disables both range boxes.
  MeterRow(kMainTable, kMainModeC48).value = 10;  // frequency: both ranges
  MeterRow(kMainTable, kMainAutoRange).value = 0;
  views = PlanMeterControls(kMainTable);
  EXPECT_EQ(17, View(views, 1014).row);
  EXPECT_EQ(22, View(views, 1015).row);
  MeterRow(kMainTable, kMainAutoRange).value = 1;
  views = PlanMeterControls(kMainTable);
  EXPECT_EQ(-1, View(views, 1014).row);
  EXPECT_FALSE(View(views, 1014).enabled);
  EXPECT_EQ(-1, View(views, 1015).row);
  // A single choice is shown but not offered.
  MeterRow(kMainTable, kMainAutoRange).value = 0;
  MeterRow(kMainTable, kMainModeC48).value = 14;
  views = PlanMeterControls(kMainTable);
  EXPECT_EQ(18, View(views, 1014).row);
  // Row and enabled are separate answers: this box is filled and still greyed.
  EXPECT_FALSE(View(views, 1014).enabled);
  // The reference value follows the reference choice; class 1 has the
  // seventh only.
  MeterRow(kMainTable, kMainReferenceChoice).value = 2;
  EXPECT_EQ(26, View(PlanMeterControls(kMainTable), 1103).row);
  Use(1);
  EXPECT_EQ(31, View(PlanMeterControls(kMainTable), 1103).row);
  // Duration days and time only with the duration switch on.
  auto v = PlanMeterControls(kMainTable);
  EXPECT_EQ(-1, View(v, 1102).row);
  // The view names its spin button even while no row stands behind the control.
  EXPECT_EQ(1401, View(v, 1102).spin);
  MeterRow(kMainTable, kMainDurationSwitch).value = 1;
  v = PlanMeterControls(kMainTable);
  EXPECT_EQ(kMainDurationDay, View(v, 1102).row);
  EXPECT_EQ(kMainDuration, View(v, 1101).row);
}

TEST_F(MeterTables, ControlsOfRowsOfAnotherClassAreBlanked) {
  Use(2);
  const auto views = PlanMeterControls(kMainTable);
  EXPECT_EQ(-1, View(views, 1009).row);  // no hysteresis row for class 2
  // Several rate rows share control 1008. Class 2 gets row 1, while class 4 uses row 2.
  EXPECT_EQ(1, View(views, 1008).row);   // the class 2 rate list
}

TEST_F(MeterTables, TriggerModeFourHidesPreAndReTriggerAndTheLimits) {
  // The reset leaves mode 4, which hides these controls, so another mode has to be set first.
  MeterRow(kTriggerTable, kTrigMode).value = 0;
  auto views = PlanMeterControls(kTriggerTable);
  EXPECT_EQ(kTrigPre, View(views, 1003).row);
  EXPECT_EQ(kTrigRe, View(views, 1004).row);
  EXPECT_EQ(13, View(views, 1101).row);  // TriggerHigh0 for measure 0
  EXPECT_EQ(24, View(views, 1102).row);
  EXPECT_TRUE(IsTriggerActive());
  MeterRow(kTriggerTable, kTrigMode).value = 4;
  views = PlanMeterControls(kTriggerTable);
  for (int control : {1003, 1004, 1101, 1102}) EXPECT_EQ(-1, View(views, control).row) << control;
  EXPECT_FALSE(IsTriggerActive());
}

TEST_F(MeterTables, TriggerRulesFollowTheMeasureChoice) {
  MeterRow(kTriggerTable, kTrigMode).value = 0;
  MeterRow(kTriggerTable, kTrigMeasureC48).value = 10;  // mains: its rows and limits 9
  auto views = PlanMeterControls(kTriggerTable);
  EXPECT_EQ(kTrigMainsPulse, View(views, 1103).row);
  EXPECT_EQ(-1, View(views, 1002).row);  // no trigger mode for measure 10
  EXPECT_EQ(23, View(views, 1101).row);
  int high = 0, low = 0;
  TriggerLimitCaptions(&high, &low);
  EXPECT_EQ(21553, high);
  MeterRow(kTriggerTable, kTrigMeasureC48).value = 8;
  TriggerLimitCaptions(&high, &low);
  EXPECT_EQ(21551, high);
  EXPECT_EQ(21552, low);
  // Time and date triggers open one after the other.
  MeterRow(kTriggerTable, kTrigMeasureC48).value = 0;
  MeterRow(kTriggerTable, kTrigTimeMode).value = 1;
  views = PlanMeterControls(kTriggerTable);
  EXPECT_EQ(kTrigTimeValue, View(views, 1104).row);
  EXPECT_EQ(-1, View(views, 1105).row);
  MeterRow(kTriggerTable, kTrigDateMode).value = 1;
  EXPECT_EQ(kTrigDateValue, View(PlanMeterControls(kTriggerTable), 1105).row);
  // Class 2: its two limits 7 and 8, and the captions shifted by 7.
  Use(2);
  MeterRow(kTriggerTable, kTrigMeasureC2).value = 1;
  views = PlanMeterControls(kTriggerTable);
  EXPECT_EQ(21, View(views, 1101).row);
  // Measure 1 shifted by 7 is 8, hence the same caption as for measure 8 of class 4 above.
  TriggerLimitCaptions(&high, &low);
  EXPECT_EQ(21551, high);
}

TEST_F(MeterTables, FahrenheitRoundTrip) {
  MeterRow(kSensorTable, kSensTypeC48).value = 2;  // a thermocouple: reference temperature
  MeterRow(kSensorTable, kSensRefMode).value = 1;
  StoreParamValue(MeterRow(kSensorTable, kSensRefTemp), 20.0);
  MeterRow(kSensorTable, kSensUnit).value = 1;
  // Planning is not read-only: it converts the stored temperature when the unit has changed. 20.0
  // degrees, stored as 200, become 20 x 9 / 5 + 32 = 68.0, stored as 680.
  auto views = PlanMeterControls(kSensorTable);
  EXPECT_EQ(680, MeterRow(kSensorTable, kSensRefTemp).value);
  EXPECT_EQ(kSensRefTemp, View(views, 1102).row);
  EXPECT_EQ(-1, View(views, 1101).row);  // no lead resistance
  // Nothing more happens while the unit stays.
  PlanMeterControls(kSensorTable);
  // Converting again at each redraw would turn 68.0 into 154.4, so a plan with the same unit must
  // leave the value alone.
  EXPECT_EQ(680, MeterRow(kSensorTable, kSensRefTemp).value);
  MeterRow(kSensorTable, kSensUnit).value = 0;
  PlanMeterControls(kSensorTable);
  EXPECT_EQ(200, MeterRow(kSensorTable, kSensRefTemp).value);
  // A resistance sensor shows its lead resistance instead.
  MeterRow(kSensorTable, kSensTypeC48).value = 1;
  views = PlanMeterControls(kSensorTable);
  EXPECT_EQ(kSensLead, View(views, 1101).row);
  EXPECT_EQ(-1, View(views, 1102).row);
  EXPECT_EQ(-1, View(views, 1002).row);
}

TEST_F(MeterTables, GeneratorRules) {
  Use(1);
  auto views = PlanMeterControls(kGeneratorTable);
  EXPECT_EQ(kGenDelay, View(views, 1101).row);
  EXPECT_EQ(-1, View(views, 1103).row);
  // The user frequency appears with mode 1 and entry 10 of the fixed frequencies both set, and the
  // delay gives way.
  MeterRow(kGeneratorTable, kGenMode).value = 1;
  MeterRow(kGeneratorTable, kGenFixedFreq).value = 10;
  views = PlanMeterControls(kGeneratorTable);
  EXPECT_EQ(-1, View(views, 1101).row);
  EXPECT_EQ(kGenUserFreq, View(views, 1103).row);
}

TEST_F(MeterTables, ChoicesGoToTheApplyingRowsOnly) {
  // The result is 1 only when a row took a new value. 0 stands both for the same choice again and
  // for one beyond the list, so it does not tell a caller which of the two happened.
  EXPECT_EQ(1, StoreMeterChoice(kMainTable, 1008, 5));
  EXPECT_EQ(5, MeterRow(kMainTable, 2).value);  // class 4's rate row
  EXPECT_EQ(0, MeterRow(kMainTable, 0).value);
  EXPECT_EQ(0, StoreMeterChoice(kMainTable, 1008, 5));   // unchanged
  EXPECT_EQ(0, StoreMeterChoice(kMainTable, 1008, 22));  // beyond the list
  EXPECT_EQ(5, MeterRow(kMainTable, 2).value);
}

TEST_F(MeterTables, TypedTexts) {
  struct Case {
    int table, row;
    const char* text;
    int stored;  // 1 taken
    int32_t value;
    size_t warnings;
  } cases[] = {
      {kSensorTable, kSensLead, "abc", 0, 77, 0},
      {kSensorTable, kSensLead, "1e999", 0, 77, 0},
      {kSensorTable, kSensLead, "-0", 1, 0, 0},
      {kSensorTable, kSensLead, " 12,3", 1, 123, 0},
      {kSensorTable, kSensLead, "150", 0, 77, 1},
      {kMainTable, kMainDuration, "25:00:00", 0, 77, 0},
      {kMainTable, kMainDuration, "1:30", 1, 5400, 0},
      {kTriggerTable, kTrigDateValue, "31.02.2003", 0, 77, 0},
      {kTriggerTable, kTrigDateValue, "2006/1/1", 1, 1136073600, 0},
      // After 2038 a date no longer fits the value: refused with the warning.
      {kTriggerTable, kTrigDateValue, "2050/1/1", 0, 77, 1},
  };
  // Each row starts at 77, so a refused text shows as 77 unchanged. Refusal has two forms: a text
  // that gives no usable value, such as "abc", "1e999" or 31 February, is dropped silently, while
  // a readable value outside the limits, such as 150, brings the warning. A comma counts as a
  // decimal point.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ui.warnings.clear();
    MeterParamEntry& row = MeterRow(c.table, c.row);
    row.value = 77;
    EXPECT_EQ(c.stored, CommitMeterText(c.table, c.row, c.text));
    EXPECT_EQ(c.value, row.value);
    EXPECT_EQ(c.warnings, ui.warnings.size());
  }
}

TEST_F(MeterTables, SpinSpeedsUpAfterTenStepsAndSlowsDownNearALimit) {
  MeterParamEntry& row = MeterRow(kGeneratorTable, kGenUserFreq);  // 0 to 999
  row.value = 0;
  SpinState spin;
  std::vector<int32_t> seen;
  // The last argument marks the first step of a press. With the nine that follow, it makes ten
  // single steps up to 10; the remaining five go by tens, up to 60.
  StepMeterSpin(row, spin, 1, true);
  seen.push_back(row.value);
  for (int i = 0; i < 14; ++i) {
    StepMeterSpin(row, spin, 1, false);
    seen.push_back(row.value);
  }
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 30, 40, 50, 60}), seen);
  // Near the top the steps fall back to single ones and stop at the limit.
  row.value = 980;
  spin.multiplier = 10;
  seen.clear();
  // From 980 one step of ten reaches 990. Another would give 1000, above 999, so nine single steps
  // follow, and the rest of the 22 change nothing.
  for (int i = 0; i < 22; ++i) {
    StepMeterSpin(row, spin, 1, false);
    seen.push_back(row.value);
  }
  EXPECT_EQ(990, seen[0]);
  EXPECT_EQ(999, seen.back());
  EXPECT_EQ(0, StepMeterSpin(row, spin, 1, false));
  // Down to the minimum.
  row.value = 2;
  // A new press starts with single steps again: 2, 1, 0. At the limit a step returns 0.
  StepMeterSpin(row, spin, -1, true);
  StepMeterSpin(row, spin, -1, false);
  EXPECT_EQ(0, row.value);
  EXPECT_EQ(0, StepMeterSpin(row, spin, -1, false));
}

}  // namespace
