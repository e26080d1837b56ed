/*
 * Checks that the calibrator's settings survive a trip through a settings file and come out right
 * on paper. The tests write raw integers into the driver's global tables and save them into an
 * in-memory profile of sections and keys, or fill such a profile by hand and load it. Loading
 * judges values by the tables' own choices and limits, so results depend on the selected model and
 * on what the tables held before. Printing goes to a fake page that records each text with its
 * position.
 */
#include "drivers/family_i/portable/cal_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/family_i/portable/cal_tables.h"
#include "tests/drivers/family_i/fake_setup_meter.h"
#include "tests/drivers/family_i/memory_profile.h"

namespace {

using namespace family_i;

class CalFiles : public ::testing::Test {
 protected:
  // The tables are global, so each test first undoes what the one before wrote. The model is
  // selected before the reset, the order the tests also keep when they switch to the 73I.
  void SetUp() override {
    RestoreCalibratorTables();
    SelectCalModel(kModel74C);
    ResetCalibratorSetup();
  }
  // PrintJob puts the address of a local ui into the global setup; clearing it keeps later tests
  // from calling a destroyed object.
  void TearDown() override { CalibratorSetup().ui = nullptr; }
  std::vector<std::string> SectionNames() {
    std::vector<std::string> names;
    for (const auto& s : file.sections) names.push_back(s.first);
    return names;
  }
  MemoryProfile file;
};

TEST_F(CalFiles, SavedSectionsOfBothModels) {
  // The raw integer goes to the file, not the shown text: -1234 stands for -12.34 but is saved as
  // "-1234".
  CalEntry(kCalMainTable, k74OValue).value = -1234;
  CalEntry(kCalIntTable, kIntSteps).value = 50;
  CalRanges(1).selected = 4;
  ASSERT_TRUE(SaveCalibratorSetupFile(file, "first\r\nsecond"));
  EXPECT_EQ((std::vector<std::string>{"QXGeneral", "Scanner Int", "Scanner Parameters", "Scanner Ramp",
                                      "Scanner Sensor"}),
            SectionNames());
  auto& main = file.sections["Scanner Parameters"];
  // Seven entries of the main table plus the keys Range0 to Range8.
  EXPECT_EQ(7u + 9u, main.size());
  EXPECT_EQ("-1234", main["OValue"]);
  EXPECT_EQ("4", main["Range1"]);
  EXPECT_EQ("0", main["Range8"]);
  EXPECT_EQ("50", file.sections["Scanner Int"]["IntSteps"]);
  EXPECT_EQ(8u, file.sections["Scanner Ramp"].size());
  EXPECT_EQ(5u, file.sections["Scanner Sensor"].size());
  EXPECT_EQ("second", file.sections["QXGeneral"]["CommentLine2"]);
  EXPECT_EQ("", file.sections["QXGeneral"]["CommentLine3"]);
  // The 73I writes its main table with ten range keys, its sensor table and
  // the comment, nothing else.
  SelectCalModel(kModel73I);
  ResetCalibratorSetup();
  MemoryProfile k73;
  ASSERT_TRUE(SaveCalibratorSetupFile(k73, ""));
  EXPECT_EQ((std::vector<std::string>{"QXGeneral", "Scanner Parameters", "Scanner Sensor"}), [&] {
    std::vector<std::string> names;
    for (const auto& s : k73.sections) names.push_back(s.first);
    return names;
  }());
  EXPECT_EQ(4u + 10u, k73.sections["Scanner Parameters"].size());
  EXPECT_EQ(1u, k73.sections["Scanner Parameters"].count("Range9"));
  EXPECT_EQ(3u, k73.sections["Scanner Sensor"].size());
}

TEST_F(CalFiles, LoadingTakesWhatFitsAndKeepsTheRest) {
  // 777 stands for 7.77, which lies within the 5 to 2000 of OMMode 1, so the limits give no reason
  // to change it.
  CalEntry(kCalMainTable, k74OValue).value = 777;
  file.sections["Scanner Parameters"] = {
      {"Range1", "12"},     // limited to range 6
      {"Range7", "3"},      // the table without ranges: 0
      {"Range0", "-4"},     // 0
      {"Range2", "abc"},    // kept
      {"Rate", "12"},
      {"MMode", "11"},      // no function 11: kept
      {"OMMode", "1"},      // resistance: the output value may be 5 to 2000
      {"SDMode", "2.9"},    // its whole part
  };
  file.sections["Scanner Sensor"] = {{"Sensor", "14"}, {"Unit", "1"}, {"Lead Resistance", "999"}};
  // 150000 is 1500.00, far above the 15 that function 0 allows, so the limits must follow the
  // file's IntMMode. The 0 for IntSteps is refused and leaves the reset value 10.
  file.sections["Scanner Int"] = {{"IntBegin", "150000"}, {"IntMMode", "1"}, {"IntSteps", "0"}};
  CalRanges(2).selected = 3;
  std::string comment = "before";
  // With false the file is laid over the present values, which is why range 3 of table 2 outlives
  // "abc". The file has no comment, yet "before" is replaced by an empty text.
  EXPECT_EQ(1, LoadCalibratorSetupFile(file, false, &comment));
  EXPECT_EQ(6, CalRanges(1).selected);
  EXPECT_EQ(0, CalRanges(7).selected);
  EXPECT_EQ(0, CalRanges(0).selected);
  EXPECT_EQ(3, CalRanges(2).selected);
  EXPECT_EQ(12, CalEntry(kCalMainTable, k74Rate).value);
  EXPECT_EQ(0, CalEntry(kCalMainTable, k74MMode).value);
  EXPECT_EQ(1, CalEntry(kCalMainTable, k74OMMode).value);
  EXPECT_EQ(2, CalEntry(kCalMainTable, k74SDMode).value);
  EXPECT_EQ(777, CalEntry(kCalMainTable, k74OValue).value);  // no key: kept
  EXPECT_EQ(0, CalEntry(kCalSensorTable, kCalSensor).value);
  EXPECT_EQ(1, CalEntry(kCalSensorTable, k74Unit).value);
  EXPECT_EQ(999, CalEntry(kCalSensorTable, k74LeadResistance).value);
  EXPECT_EQ(150000, CalEntry(kCalIntTable, kIntBegin).value);  // 1500.00 ohms fits a resistance program
  EXPECT_EQ(10, CalEntry(kCalIntTable, kIntSteps).value);
  EXPECT_EQ("", comment);
  // A file that is not there loads too, and resets when asked.
  MemoryProfile none;
  EXPECT_EQ(1, LoadCalibratorSetupFile(none, true, &comment));
  EXPECT_EQ(0, CalEntry(kCalMainTable, k74Rate).value);
  EXPECT_EQ(0, CalRanges(1).selected);
}

TEST_F(CalFiles, TheFilesReferenceIsInTheFilesUnit) {
  CalEntry(kCalSensorTable, k74Unit).value = 1;
  CalibratorSetup().heldUnit = 1;
  StoreCalNumber(CalEntry(kCalSensorTable, k74ExternalReference), 68);
  ASSERT_TRUE(SaveCalibratorSetupFile(file, ""));
  ResetCalibratorSetup();
  ASSERT_EQ(1, LoadCalibratorSetupFile(file, true, nullptr));
  EXPECT_EQ(1, CalibratorSetup().heldUnit);
  // Switched to C in the sensor dialog: converted once, as it should.
  CalEntry(kCalSensorTable, k74Unit).value = 0;
  // With heldUnit at 1 and Unit now 0, the rules convert 68.0 F to (68 - 32) * 5 / 9 = 20.0 C,
  // stored as 200. Had the load left heldUnit at 0, no change of unit would be seen and 680 would
  // stay.
  PlanCalControls(kCalSensorTable);
  EXPECT_EQ(200, CalEntry(kCalSensorTable, k74ExternalReference).value);
}

TEST_F(CalFiles, PrintJob) {
  struct Page : PrintSurface {
    std::vector<std::string> texts;
    bool fails = false;
    int DotsPerInchX() override { return 254; }
    int DotsPerInchY() override { return 254; }
    int PageWidth() override { return 2100; }
    int PageHeight() override { return 2970; }
    int TextWidth(const char* t) override { return static_cast<int>(std::string(t).size()) * 10; }
    int TextHeight(const char*) override { return 40; }
    bool StartDocument(const char*) override { return !fails; }
    void StartPage() override {}
    void EndPage() override {}
    void EndDocument() override { texts.push_back("end"); }
    void DrawText(int x, int y, const char* t) override {
      texts.push_back(std::to_string(x) + "," + std::to_string(y) + " " + t);
    }
  } page;
  RecordingUi ui;
  ui.texts[24710] = "Main";
  ui.texts[24614] = "Rate";
  ui.texts[24016] = "0.5 s";
  CalibratorSetup().ui = &ui;
  ASSERT_EQ(1, PrintCalibratorSetup(&page, "2003.03.05"));
  // Title at the margins (5 mm = 50 pixels), lines from line 2, values at
  // two thirds of the width beyond the margin.
  EXPECT_EQ("50,50 2003.03.05", page.texts[0]);
  // Each line is 40 high. The print list opens with a blank line at 130, so "Main" lands at 50 + 3
  // * 40 = 170; another blank follows and "Rate" lands at 50 + 5 * 40 = 250.
  EXPECT_EQ("50,170 Main", page.texts[1]);
  EXPECT_EQ("50,250 Rate", page.texts[2]);
  // (2100 - 50) * 2 / 3 = 1366, with the fraction dropped.
  EXPECT_EQ("1366,250 0.5 s", page.texts[3]);
  EXPECT_EQ("end", page.texts.back());
  page.fails = true;
  EXPECT_EQ(0, PrintCalibratorSetup(&page, "x"));
  EXPECT_EQ(0, PrintCalibratorSetup(nullptr, "x"));
}

}  // namespace
