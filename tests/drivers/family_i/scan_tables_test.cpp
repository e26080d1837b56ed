#include "drivers/family_i/portable/scan_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/driver_text.h"

namespace {

using namespace family_i;

constexpr int64_t kNow = 1046822400;  // 2003-03-05 00:00:00

class ScanTables : public ::testing::Test {
 protected:
  void SetUp() override {
    RestoreScannerTables();
    ResetScannerSetup(kNow);
  }
  // What the plan of a table says about a control: the entry it shows, or
  // -1 for "- - - -" disabled, -2 when the plan leaves it alone.
  static int Shows(int table, int control) {
    int shown = -2;
    for (const ScanControlView& v : PlanScanControls(table))
      if (v.control == control) shown = v.entry;
    return shown;
  }
};

TEST_F(ScanTables, Defaults) {
  for (int t = 0; t < kScanTables; ++t)
    for (int i = 0; i < ScanEntryCount(t); ++i) {
      SCOPED_TRACE(std::to_string(t) + "." + std::to_string(i));
      if (t == kScanTriggerTable && i == kTrMode) EXPECT_EQ(4, ScanEntry(t, i).value);
      else if (t == kScanTriggerTable && i == kTrDateV) EXPECT_EQ(kNow, ScanEntry(t, i).value);
      else EXPECT_EQ(0, ScanEntry(t, i).value);
    }
  EXPECT_EQ(35, ScanEntryCount(kScanParamTable));
  EXPECT_EQ(9, ScanEntryCount(kScanTriggerTable));
  EXPECT_EQ(5, ScanEntryCount(kScanSensorTable));
}

TEST_F(ScanTables, TypedTexts) {
  struct Case {
    int table, entry;
    const char* text;
    int32_t stored;  // the value afterwards (the old one when refused)
    const char* shown;
  } cases[] = {
      // Numbers are truncated, not rounded.
      {kScanSensorTable, kSnLeadResistance, "4.35", 43, "4.3"},
      {kScanSensorTable, kSnExternalReference, "-12,75", -127, "-12.7"},
      {kScanTriggerTable, kTrHigh, "12.7", 12, "12"},
      {kScanTriggerTable, kTrHigh, "15e1", 150, "150"},
      {kScanTriggerTable, kTrLow, "-99999", -99999, "-99999"},
      // Refused: outside the range, a fraction with an exponent, no number.
      {kScanTriggerTable, kTrHigh, "100000", 0, "0"},
      {kScanTriggerTable, kTrHigh, "1.5e2", 0, "0"},
      {kScanSensorTable, kSnLeadResistance, "abc", 0, "0.0"},
      {kScanSensorTable, kSnLeadResistance, "1e400", 0, "0.0"},
      // One field is seconds, two hours and minutes, three all of them.
      {kScanParamTable, kScanDurationTime, "1:30", 5400, " 1:30:00"},
      {kScanParamTable, kScanDurationTime, "45", 45, " 0:00:45"},
      {kScanParamTable, kScanDurationTime, "23:59:59", 86399, "23:59:59"},
      {kScanParamTable, kScanDurationTime, "75", 0, " 0:00:00"},
      {kScanParamTable, kScanDurationTime, "24:00", 0, " 0:00:00"},
      // Dates: 2-digit years below 90 are 20xx; 2090 and a day 2003 are no dates.
      {kScanTriggerTable, kTrDateV, "3/3/6", 1046908800, "2003/03/06"},
      {kScanTriggerTable, kTrDateV, "1999/12/31", 946598400, "1999/12/31"},
      {kScanTriggerTable, kTrDateV, "2090/1/1", kNow, "2003/03/05"},
      {kScanTriggerTable, kTrDateV, "31/02/2003", kNow, "2003/03/05"},
      // The table's 32-bit value holds no date after January 2038.
      {kScanTriggerTable, kTrDateV, "2050/1/1", kNow, "2003/03/05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RestoreScannerTables();
    ResetScannerSetup(kNow);
    ScanParamEntry& e = ScanEntry(c.table, c.entry);
    const bool changes = c.stored != e.value;
    EXPECT_EQ(changes, CommitScanText(c.table, c.entry, c.text) == 1);
    EXPECT_EQ(c.stored, e.value);
    EXPECT_EQ(c.shown, FormatScanValue(e));
  }
}

TEST_F(ScanTables, ChannelModesChooseWhatTheRangeBoxShows) {
  struct Case {
    int mode;
    int rangeEntry;  // channel entry the range box shows, -1 "- - - -"
    int choices;
    bool autoRange, freqRange;
  } cases[] = {
      {0, -1, 0, false, false},        {1, -1, 0, false, false},       {2, kChVRange, 4, true, false},
      {4, kChVRange, 4, true, false},  {5, kChHzRange, 4, true, true}, {6, kChHzRange, 4, true, true},
      {7, kChVRange, 4, true, false},  {8, -1, 0, false, false},       {9, kChOhmRange, 6, true, false},
      {10, -1, 0, false, false},       {11, kChNfRange, 8, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Channel 3 (range box 1021).
    ScanEntry(kScanParamTable, ScanChannelEntry(2, kChMode)).value = c.mode;
    const int shown = Shows(kScanParamTable, 1021);
    EXPECT_EQ(c.rangeEntry < 0 ? -1 : ScanChannelEntry(2, c.rangeEntry), shown);
    if (shown >= 0) {
      EXPECT_EQ(c.choices, ScanEntry(kScanParamTable, shown).countOrDecimals);
    }
    EXPECT_EQ(c.autoRange, Shows(kScanParamTable, 1023) >= 0);
    EXPECT_EQ(c.freqRange, Shows(kScanParamTable, 1022) >= 0);
  }
  // The other channels keep their own mode (0): blank.
  EXPECT_EQ(-1, Shows(kScanParamTable, 1012));
}

TEST_F(ScanTables, ChoicesGoToTheEntryTheBoxShows) {
  const int mode = ScanChannelEntry(0, kChMode);
  EXPECT_EQ(1, StoreScanChoice(kScanParamTable, 1011, 9));
  EXPECT_EQ(0, StoreScanChoice(kScanParamTable, 1011, 9));  // unchanged
  EXPECT_EQ(0, StoreScanChoice(kScanParamTable, 1011, 12)); // not a choice
  EXPECT_EQ(9, ScanEntry(kScanParamTable, mode).value);
  PlanScanControls(kScanParamTable);
  EXPECT_EQ(1, StoreScanChoice(kScanParamTable, 1012, 5));
  EXPECT_EQ(5, ScanEntry(kScanParamTable, ScanChannelEntry(0, kChOhmRange)).value);
  EXPECT_EQ(0, ScanEntry(kScanParamTable, ScanChannelEntry(0, kChVRange)).value);
  // A box the rules switched off takes nothing.
  EXPECT_EQ(0, StoreScanChoice(kScanParamTable, 1013, 1));
}

TEST_F(ScanTables, DependencyRules) {
  // Duration days and time only with a set duration.
  EXPECT_EQ(-1, Shows(kScanParamTable, 1101));
  ScanEntry(kScanParamTable, kScanDuration).value = 1;
  EXPECT_EQ(kScanDurationDays, Shows(kScanParamTable, 1101));
  EXPECT_EQ(kScanDurationTime, Shows(kScanParamTable, 1102));
  // Trigger mode 4 (off) disables pre- and retrigger and both limits.
  for (int control : {1003, 1004, 1101, 1102}) EXPECT_EQ(-1, Shows(kScanTriggerTable, control)) << control;
  ScanEntry(kScanTriggerTable, kTrMode).value = 1;
  EXPECT_EQ(kTrHigh, Shows(kScanTriggerTable, 1101));
  // The time trigger brings its time and the date choice; the date value
  // needs both.
  EXPECT_EQ(-1, Shows(kScanTriggerTable, 1104));
  EXPECT_EQ(-1, Shows(kScanTriggerTable, 1007));
  ScanEntry(kScanTriggerTable, kTrTime).value = 1;
  EXPECT_EQ(kTrTimeV, Shows(kScanTriggerTable, 1104));
  EXPECT_EQ(kTrDate, Shows(kScanTriggerTable, 1007));
  EXPECT_EQ(-1, Shows(kScanTriggerTable, 1105));
  ScanEntry(kScanTriggerTable, kTrDate).value = 1;
  EXPECT_EQ(kTrDateV, Shows(kScanTriggerTable, 1105));
  // Resistance sensors have a lead resistance, thermocouples a reference.
  EXPECT_EQ(kSnLeadResistance, Shows(kScanSensorTable, 1101));
  EXPECT_EQ(-1, Shows(kScanSensorTable, 1002));
  ScanEntry(kScanSensorTable, kSnSensor).value = 3;
  EXPECT_EQ(-1, Shows(kScanSensorTable, 1101));
  EXPECT_EQ(kSnReferenceMode, Shows(kScanSensorTable, 1002));
  EXPECT_EQ(-1, Shows(kScanSensorTable, 1103));
  ScanEntry(kScanSensorTable, kSnReferenceMode).value = 1;
  EXPECT_EQ(kSnExternalReference, Shows(kScanSensorTable, 1103));
}

TEST_F(ScanTables, TheReferenceFollowsItsUnit) {
  ScanParamEntry& reference = ScanEntry(kScanSensorTable, kSnExternalReference);
  StoreScanNumber(reference, 20.0);
  ScanEntry(kScanSensorTable, kSnUnit).value = 1;
  PlanScanControls(kScanSensorTable);
  EXPECT_EQ("68.0", FormatScanValue(reference));
  PlanScanControls(kScanSensorTable);  // a second refresh converts nothing
  EXPECT_EQ(680, reference.value);
  ScanEntry(kScanSensorTable, kSnUnit).value = 0;
  PlanScanControls(kScanSensorTable);
  EXPECT_EQ("20.0", FormatScanValue(reference));
}

// Holding an arrow: one step each call after the first of a run.
std::vector<std::string> Hold(ScanParamEntry& e, int direction, int steps) {
  SpinState spin;
  std::vector<std::string> shown;
  for (int i = 0; i < steps; ++i) {
    StepScanSpin(e, spin, direction, i == 0);
    shown.push_back(FormatScanValue(e));
  }
  return shown;
}

TEST_F(ScanTables, SpinArrowsSpeedUpAndStopAtTheLimits) {
  ScanParamEntry& days = ScanEntry(kScanParamTable, kScanDurationDays);
  EXPECT_EQ("9", Hold(days, 1, 20).back());
  EXPECT_EQ("0", Hold(days, -1, 20).back());
  ScanParamEntry& reference = ScanEntry(kScanSensorTable, kSnExternalReference);
  const std::vector<std::string> up = Hold(reference, 1, 14);
  EXPECT_EQ((std::vector<std::string>{"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1.0", "2.0",
                                      "3.0", "4.0", "5.0"}),
            up);
  // Held at the top it stays there, and so at the bottom.
  reference.value = 99997;
  EXPECT_EQ("9999.9", Hold(reference, 1, 5).back());
  reference.value = -99997;
  EXPECT_EQ("-9999.9", Hold(reference, -1, 5).back());
}

TEST_F(ScanTables, ValuesFromOutsideAreCheckedAgainstTheirChoicesAndLimits) {
  struct Case {
    int table, entry;
    int64_t value;
    bool taken;
  } cases[] = {
      {kScanParamTable, kScanRate, 15, true},
      {kScanParamTable, kScanRate, 16, false},
      {kScanParamTable, kScanRate, -1, false},
      {kScanParamTable, ScanChannelEntry(1, kChMode), 12, false},
      {kScanSensorTable, kSnSensor, 4, false},
      {kScanParamTable, kScanDurationDays, 10, false},
      {kScanSensorTable, kSnExternalReference, -99999, true},
      {kScanSensorTable, kSnExternalReference, 100000, false},
      {kScanTriggerTable, kTrHigh, 99999, true},
      {kScanTriggerTable, kTrTimeV, 359999, true},
      {kScanTriggerTable, kTrDateV, 4102444800, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.entry) + " " + std::to_string(c.value));
    EXPECT_EQ(c.taken, StoreScanValue(ScanEntry(c.table, c.entry), c.value) == 1);
  }
}

}  // namespace
