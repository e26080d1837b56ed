/*
 * Writes a meter set-up into a key/value store held in memory and reads it back, checking the
 * stored text, the table rows and the warnings shown. Tests either fill rows and let SaveMdpFile
 * turn them into sections, or fill sections by hand and let LoadMdpFile turn them into rows. The
 * tables and MeterSetup() are global, so SetUp has to restore them before a test touches a row.
 */
#include "drivers/family_i/portable/mdp_file.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "drivers/family_i/portable/meter_tables.h"
#include "tests/drivers/family_i/fake_setup_meter.h"
#include "tests/drivers/family_i/memory_profile.h"

namespace {

using namespace family_i;

class SetupFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    RestoreMeterTables();
    MeterSetup().ui = &ui;
    MeterSetup().kindClass = 4;
    ResetMeterSetup(0);
  }
  // MeterSetup() outlives the fixture while ui is destroyed with it, so the pointer is cleared
  // here to keep it from dangling.
  void TearDown() override { MeterSetup().ui = nullptr; }
  RecordingUi ui;
  MemoryProfile file;
};

TEST_F(SetupFiles, SavedLinesOfAClassFourSetup) {
  MeterRow(kMainTable, 2).value = 5;
  StoreParamValue(MeterRow(kMainTable, 24), -1234);
  StoreParamValue(MeterRow(kMainTable, 30), 1.5);
  StoreParamValue(MeterRow(kSensorTable, kSensRefTemp), 20.5);
  MeterRow(kTriggerTable, kTrigDateValue).value = 1136073600;
  ASSERT_TRUE(SaveMdpFile(file, "first\r\nsecond\r\nthird"));
  auto& general = file.sections["QXGeneral"];
  EXPECT_EQ("1", general["DeviceMake"]);
  EXPECT_EQ("first", general["CommentLine1"]);
  EXPECT_EQ("third", general["CommentLine3"]);
  EXPECT_EQ("", general["CommentLine4"]);
  EXPECT_EQ("", general["CommentLine5"]);
  EXPECT_EQ("5", general["Rate"]);
  // Numbers are written with six significant digits and an exponent that is a multiple of three:
  // -1234 becomes -1.23400E3, and 12 x 3600 + 35 x 60 + 17 = 45317 becomes 45.3170E3.
  EXPECT_EQ("-1.23400E3", general["Reference1"]);
  EXPECT_EQ("1.50000", general["Reference7"]);
  EXPECT_EQ("45.3170E3", general["Duration"]);  // seconds of 12:35:17
  // count() leaves the map alone, whereas operator[] would create the key and return an empty
  // text, hiding whether it had been written.
  EXPECT_EQ(0u, general.count("EnergyPulse"));  // class 8 only
  EXPECT_EQ(0u, general.count("Phase"));        // no class
  EXPECT_EQ("4", file.sections["QXTrigger"]["TriggerMode"]);
  EXPECT_EQ("200.000", file.sections["QXTrigger"]["MainsPulse"]);
  // Dates keep every digit.
  EXPECT_EQ("1.136073600E9", file.sections["QXTrigger"]["DateTriggerValue"]);
  EXPECT_EQ("20.5000", file.sections["QXSensor"]["RefTempValue"]);
  EXPECT_EQ(0u, file.sections.count("QXGenerator"));  // class 1 only
  file.failWrites = true;
  EXPECT_FALSE(SaveMdpFile(file, ""));
}

TEST_F(SetupFiles, WhatWasSavedLoadsBack) {
  MeterSetup().kindClass = 8;
  ResetMeterSetup(0);
  MeterRow(kMainTable, 2).value = 7;
  MeterRow(kMainTable, 36).value = 1;
  StoreParamValue(MeterRow(kMainTable, kMainEnergyPulse), 999999);
  StoreParamValue(MeterRow(kTriggerTable, 13), -4321);
  // The last second of a day, 1136159999, needs all ten digits; rounded to six it would come back
  // as another time.
  MeterRow(kTriggerTable, kTrigDateValue).value = 1136073600 + 86400 - 1;
  MeterRow(kSensorTable, kSensUnit).value = 1;
  ASSERT_TRUE(SaveMdpFile(file, "one\r\ntwo\r\nthree"));
  std::vector<int32_t> before;
  for (int t = 0; t < kMeterTables; ++t)
    for (int i = 0; i < MeterRowCount(t); ++i) before.push_back(MeterRow(t, i).value);
  RestoreMeterTables();
  // With class 0 set here, the class 8 found after the load must come from the file.
  MeterSetup().kindClass = 0;
  std::string comment = "old";
  ASSERT_EQ(1, LoadMdpFile(file, true, &comment, false, 0));
  EXPECT_EQ(8, MeterSetup().kindClass);
  EXPECT_EQ("one\r\ntwo\r\nthree", comment);
  EXPECT_EQ(1, MeterSetup().rememberedUnit);
  size_t k = 0;
  for (int t = 0; t < kMeterTables; ++t) {
    for (int i = 0; i < MeterRowCount(t); ++i, ++k) {
      const MeterParamEntry& row = MeterRow(t, i);
      // k advances for skipped rows too, in step with the order in which before was filled. Rows
      // without a key or not of class 8 are left out because the file does not carry them.
      if (row.key && (row.classMask & 8)) {
        EXPECT_EQ(before[k], row.value) << t << " " << i;
      }
    }
  }
  EXPECT_TRUE(ui.warnings.empty());
}

TEST_F(SetupFiles, ValuesAsTheyAreTyped) {
  auto& sensor = file.sections["QXSensor"];
  file.sections["QXGeneral"]["DeviceMake"] = "1";
  sensor["RefTempValue"] = "1.5E3";
  sensor["Sensor"] = "3.9";
  ASSERT_EQ(1, LoadMdpFile(file, true, nullptr, false, 0));
  // The row holds tenths, so 1.5E3 is stored as 15000; a list value such as 3.9 drops its fraction
  // and picks choice 3.
  EXPECT_EQ(15000, MeterRow(kSensorTable, kSensRefTemp).value);
  EXPECT_EQ(3, MeterRow(kSensorTable, kSensTypeC48).value);
}

TEST_F(SetupFiles, AnotherClassIsRefusedWhileMetersAreListed) {
  file.sections["QXGeneral"]["DeviceMake"] = "1";
  file.sections["QXGeneral"]["Rate"] = "9";
  MeterSetup().kindClass = 8;
  ui.texts[21915] = "For ";
  ui.texts[21001] = "K75";
  EXPECT_EQ(0, LoadMdpFile(file, false, nullptr, true, 0));
  ASSERT_EQ(1u, ui.warnings.size());
  EXPECT_EQ("For K75", ui.warnings[0]);
  EXPECT_EQ(21625, ui.captions[0]);
  EXPECT_EQ(8, MeterSetup().kindClass);
  EXPECT_EQ(0, MeterRow(kMainTable, 2).value);
  // The same class loads; so does any class into an empty list.
  MeterSetup().kindClass = 4;
  EXPECT_EQ(1, LoadMdpFile(file, false, nullptr, true, 0));
  EXPECT_EQ(9, MeterRow(kMainTable, 2).value);
  file.sections["QXGeneral"]["DeviceMake"] = "2";
  EXPECT_EQ(1, LoadMdpFile(file, false, nullptr, false, 0));
  EXPECT_EQ(8, MeterSetup().kindClass);
}

TEST_F(SetupFiles, BadFiles) {
  // Rate has 22 choices, 0 to 21, so 21 is the highest number accepted; 22 leaves the row at 0
  // with one warning, yet the load returns 1.
  struct Case {
    const char* make;
    const char* key;
    const char* value;
    int loaded;
    int32_t rate;     // main row 2 afterwards
    size_t warnings;
  } cases[] = {
      {"3", "Rate", "5", 0, 0, 1},        // no known class
      {"", "Rate", "5", 0, 0, 1},         // no DeviceMake at all (or no file)
      {"1", "Rate", "abc", 0, 0, 1},      // no number: the load stops
      {"1", "Rate", "1e999", 0, 0, 1},
      {"1", "Rate", "-1", 1, 0, 1},       // no choice: kept, and the load goes on
      {"1", "Rate", "22", 1, 0, 1},
      {"1", "Rate", "21", 1, 21, 0},
      {"1", "Cycle", "1", 1, 0, 0},       // a missing key keeps the row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    // SetUp is called by hand so that each case starts from default rows; it does not empty ui or
    // file, hence the clearing below.
    SetUp();
    ui.warnings.clear();
    file.sections.clear();
    file.sections["QXGeneral"]["DeviceMake"] = c.make;
    file.sections["QXGeneral"][c.key] = c.value;
    file.sections["QXGeneral"]["Histeresis"] = "4";
    EXPECT_EQ(c.loaded, LoadMdpFile(file, true, nullptr, false, 0));
    EXPECT_EQ(c.rate, MeterRow(kMainTable, 2).value);
    EXPECT_EQ(c.warnings, ui.warnings.size());
    // Rows after a list value without a choice are still read.
    if (c.loaded) {
      EXPECT_EQ(4, MeterRow(kMainTable, 6).value);
    }
  }
}

TEST_F(SetupFiles, CommentLines) {
  // Lines count from 0 and end at \r\n or at a lone \r. An index past the last line gives an empty
  // text, and the final argument caps the length.
  EXPECT_EQ("b", CommentLine("a\r\nb\r\nc", 1, 400));
  EXPECT_EQ("c", CommentLine("a\rb\rc", 2, 400));
  EXPECT_EQ("", CommentLine("a\r\nb", 3, 400));
  EXPECT_EQ("ab", CommentLine("abcdef", 0, 2));
  // Gaps in the middle are kept; the last line written counts.
  file.sections["QXGeneral"]["DeviceMake"] = "0";
  file.sections["QXGeneral"]["CommentLine1"] = "top";
  file.sections["QXGeneral"]["CommentLine4"] = "fourth";
  std::string comment;
  ASSERT_EQ(1, LoadMdpFile(file, true, &comment, false, 0));
  // CommentLine2 and CommentLine3 are missing but keep their places as empty lines, while the
  // missing CommentLine5 adds no trailing break.
  EXPECT_EQ("top\r\n\r\n\r\nfourth", comment);
  // Long lines: the comment never passes 400 characters.
  file.sections["QXGeneral"]["CommentLine1"] = std::string(2000, 'x');
  file.sections["QXGeneral"]["CommentLine2"] = "second";
  file.sections["QXGeneral"]["CommentLine4"] = "";
  ASSERT_EQ(1, LoadMdpFile(file, true, &comment, false, 0));
  // The reused comment is replaced, not added to. Its 399 characters leave no room for a line
  // break and the second line, which is dropped.
  EXPECT_EQ(std::string(399, 'x'), comment);
}

TEST_F(SetupFiles, KeyWordsComeFromTheLibrarysStrings) {
  struct Renamed : MemoryProfile {
    std::string Word(int id) override { return "w" + std::to_string(id); }
  } renamed;
  SaveMdpFile(renamed, "");
  EXPECT_EQ("1", renamed.sections["w21685"]["w21738"]);
  EXPECT_EQ(1u, renamed.sections.count("w21687"));
  EXPECT_EQ(1u, renamed.sections.count("w21686"));
}

}  // namespace
