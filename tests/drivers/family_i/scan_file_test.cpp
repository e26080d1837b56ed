/*
 * Scanner setups are saved to an in-memory profile, altered there key by key and loaded back, to
 * pin down the section names, the load order and the treatment of bad values. Save and load work
 * on entry tables that the tests reach through ScanEntry and that are shared by the whole process.
 * Each test, and each case that loads into changed tables, therefore has to restore the tables
 * first and reset the setup after that. A load returns 1 when it ran to its end and 0 when a
 * missing or unreadable key stopped it.
 */
#include "drivers/family_i/portable/scan_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/family_i/portable/scan_setup.h"
#include "drivers/family_i/portable/scan_tables.h"
#include "tests/drivers/family_i/memory_profile.h"

namespace {

using namespace family_i;

// A fixed time stands in for the clock, so the date written by a reset can be compared exactly:
// "Date V" is saved as 1046822400.
constexpr int64_t kNow = 1046822400;

class ScanFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    RestoreScannerTables();
    ResetScannerSetup(kNow);
  }
  // The values of all tables in table and entry order, so that two whole setups can be compared
  // with one check.
  std::vector<int32_t> Values() {
    std::vector<int32_t> v;
    for (int t = 0; t < kScanTables; ++t)
      for (int i = 0; i < ScanEntryCount(t); ++i) v.push_back(ScanEntry(t, i).value);
    return v;
  }
  MemoryProfile file;
};

TEST_F(ScanFiles, SavedSections) {
  ScanEntry(kScanParamTable, kScanRate).value = 12;
  ScanEntry(kScanParamTable, kScanDurationTime).value = 5400;
  // Channels count from 0 in the tables and from 1 in the file, so index 2 is saved under "Channel
  // 3 Measurement".
  ScanEntry(kScanParamTable, ScanChannelEntry(2, kChMode)).value = 11;
  ScanEntry(kScanParamTable, ScanChannelEntry(2, kChNfRange)).value = 6;
  ScanEntry(kScanTriggerTable, kTrHigh).value = -12;
  ScanEntry(kScanSensorTable, kSnExternalReference).value = -55;
  ASSERT_TRUE(SaveScannerSetupFile(file, "one\r\ntwo\r\nthree"));
  EXPECT_EQ((std::vector<std::string>{"Channel 1 Measurement", "Channel 2 Measurement", "Channel 3 Measurement",
                                      "Channel 4 Measurement", "QXGeneral", "Scanner Parameters", "Scanner Sensor",
                                      "Scanner Trigger"}),
            [&] {
              std::vector<std::string> names;
              for (const auto& s : file.sections) names.push_back(s.first);
              return names;
            }());
  EXPECT_EQ(7u, file.sections["Scanner Parameters"].size());
  EXPECT_EQ("12", file.sections["Scanner Parameters"]["Rate"]);
  EXPECT_EQ("5400", file.sections["Scanner Parameters"]["Duration Time"]);
  EXPECT_EQ("-12", file.sections["Scanner Trigger"]["High"]);
  EXPECT_EQ("1046822400", file.sections["Scanner Trigger"]["Date V"]);
  EXPECT_EQ("-55", file.sections["Scanner Sensor"]["External Reference"]);
  EXPECT_EQ("11", file.sections["Channel 3 Measurement"]["Mode"]);
  EXPECT_EQ("6", file.sections["Channel 3 Measurement"]["nF Range"]);
  EXPECT_EQ(7u, file.sections["Channel 3 Measurement"].size());
  auto& general = file.sections["QXGeneral"];
  EXPECT_EQ("three", general["CommentLine3"]);
  EXPECT_EQ("", general["CommentLine4"]);
  EXPECT_EQ("", general["CommentLine5"]);
  // Loaded again into defaults: the same values and the comment joined by CR LF.
  const std::vector<int32_t> saved = Values();
  // Resetting with 0 instead of kNow gives the setup another time than the saved one. The
  // comparison below then holds only if the load puts the date back too.
  ResetScannerSetup(0);
  std::string comment;
  ASSERT_EQ(1, LoadScannerSetupFile(file, true, &comment, kNow));
  EXPECT_EQ(saved, Values());
  EXPECT_EQ("one\r\ntwo\r\nthree", comment);
}

TEST_F(ScanFiles, AChannelWithAMissingKeyStopsTheLoad) {
  ASSERT_TRUE(SaveScannerSetupFile(file, ""));
  for (int c = 0; c < 4; ++c) file.sections["Channel " + std::to_string(c + 1) + " Measurement"]["Mode"] = "9";
  file.sections["Scanner Parameters"]["Rate"] = "4";
  file.sections["Channel 3 Measurement"].erase("nF Range");
  // 2 is neither the file's 9 nor the default 0. If it survives, the load has neither stored this
  // channel's Mode nor reset it.
  ScanEntry(kScanParamTable, ScanChannelEntry(2, kChMode)).value = 2;
  EXPECT_EQ(0, LoadScannerSetupFile(file, false, nullptr, kNow));
  EXPECT_EQ(9, ScanEntry(kScanParamTable, ScanChannelEntry(0, kChMode)).value);
  EXPECT_EQ(9, ScanEntry(kScanParamTable, ScanChannelEntry(1, kChMode)).value);
  // The file does have a Mode for this channel, but it is not taken because another key of the
  // channel is missing. A channel is stored as a whole or not at all.
  EXPECT_EQ(2, ScanEntry(kScanParamTable, ScanChannelEntry(2, kChMode)).value);
  // The load goes through the channels in order and reaches the scanner parameters after them.
  // Channels 1 and 2 keep their new values when it stops, while channel 4 and the rate stay at 0.
  EXPECT_EQ(0, ScanEntry(kScanParamTable, ScanChannelEntry(3, kChMode)).value);
  EXPECT_EQ(0, ScanEntry(kScanParamTable, kScanRate).value);
}

TEST_F(ScanFiles, BadValues) {
  struct Case {
    const char* what;
    const char* section;
    const char* key;
    std::string value;
    // A number outside its range does not stop the load: the result is 1 and the entry ends at 0.
    // Bytes that are no number, or a missing key, give 0. A fraction is cut toward zero, so -17.9
    // becomes -17 and not -18.
    int result;
    int table, entry;
    int32_t kept;  // the entry's value afterwards
  } cases[] = {
      {"a choice beyond the list", "Scanner Parameters", "Rate", "16", 1, kScanParamTable, kScanRate, 0},
      {"a mode beyond the list", "Channel 2 Measurement", "Mode", "12", 1, kScanParamTable, ScanChannelEntry(1, kChMode), 0},
      {"a sensor beyond the list", "Scanner Sensor", "Sensor", "4", 1, kScanSensorTable, kSnSensor, 0},
      {"a number beyond its limits", "Scanner Trigger", "High", "100000", 1, kScanTriggerTable, kTrHigh, 0},
      {"a whole part", "Scanner Trigger", "Low", "-17.9", 1, kScanTriggerTable, kTrLow, -17},
      {"binary bytes", "Scanner Parameters", "Cycle", std::string("\x01\x02\xff", 3), 0, kScanParamTable, kScanCycle, 0},
      {"a missing key", "Scanner Sensor", "Unit", "", 0, kScanSensorTable, kSnUnit, 0},
      {"an endless number", "Scanner Parameters", "Hysteresis", std::string(2000, '7'), 1, kScanParamTable,
       kScanHysteresis, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp runs once per test and not per case, so the shared tables are put back here before
    // each one.
    RestoreScannerTables();
    ResetScannerSetup(kNow);
    MemoryProfile f;
    SaveScannerSetupFile(f, "");
    // An empty value in the table stands for a key that is taken out of the file.
    if (c.value.empty()) f.sections[c.section].erase(c.key);
    else f.sections[c.section][c.key] = c.value;
    EXPECT_EQ(c.result, LoadScannerSetupFile(f, false, nullptr, kNow));
    EXPECT_EQ(c.kept, ScanEntry(c.table, c.entry).value);
  }
}

TEST_F(ScanFiles, CommentLines) {
  struct Case {
    std::vector<std::string> lines;  // CommentLine1 to 5
    // Empty lines between others keep their separators and trailing ones vanish. A line that is
    // too long behaves differently from an empty one: 300 + 2 + 300 exceeds 400, so the second
    // line goes with its separator, and "z" follows after a single CR LF.
    std::string comment;
  } cases[] = {
      {{"a", "", "c", "", ""}, "a\r\n\r\nc"},
      {{"", "", "", "", ""}, ""},
      {{"", "", "", "", "e"}, "\r\n\r\n\r\n\r\ne"},
      // A line that would make the comment longer than 400 characters is
      // left out, with its separator.
      {{std::string(300, 'x'), std::string(300, 'y'), "z", "", ""}, std::string(300, 'x') + "\r\nz"},
      // A line of 2,000 characters is read as far as a comment line goes.
      {{std::string(2000, 'w'), "", "", "", ""}, std::string(399, 'w')},
  };
  for (const Case& c : cases) {
    MemoryProfile f;
    SaveScannerSetupFile(f, "");
    for (int n = 0; n < 5; ++n) f.sections["QXGeneral"]["CommentLine" + std::to_string(n + 1)] = c.lines[n];
    // The old text must be replaced even when all five lines are empty.
    std::string comment = "old";
    EXPECT_EQ(1, LoadScannerSetupFile(f, false, &comment, kNow));
    EXPECT_EQ(c.comment, comment);
  }
}

TEST_F(ScanFiles, TheFilesReferenceIsInTheFilesUnit) {
  // Saved with "Unit" F: the value in F. Loaded, the send converts it to C.
  ScanEntry(kScanSensorTable, kSnSensor).value = 2;
  ScanEntry(kScanSensorTable, kSnUnit).value = 1;
  // The stored number carries no unit of its own. heldUnit is set along with the "Unit" entry so
  // that the 212 stored next counts as F.
  ScannerSetup().heldUnit = 1;
  StoreScanNumber(ScanEntry(kScanSensorTable, kSnExternalReference), 212.0);
  ASSERT_TRUE(SaveScannerSetupFile(file, ""));
  // The entry holds tenths, so 212.0 is written as 2120, and saving does not convert it.
  EXPECT_EQ("2120", file.sections["Scanner Sensor"]["External Reference"]);
  RestoreScannerTables();
  ResetScannerSetup(kNow);
  ASSERT_EQ(1, LoadScannerSetupFile(file, true, nullptr, kNow));
  EXPECT_EQ(1, ScannerSetup().heldUnit);
  // 212 F is (212 - 32) * 5 / 9 = 100 C. The bytes to be sent must come from the converted value,
  // although the table still holds the one in F.
  const std::vector<uint8_t> p = ScannerSetupPayloads().back();
  EXPECT_EQ((std::vector<uint8_t>{0x02, 0, 0, 0, 1}), std::vector<uint8_t>(p.begin() + 6, p.begin() + 11));
}

}  // namespace
