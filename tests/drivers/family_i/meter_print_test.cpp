/*
 * Runs the print job and the set-up printout against a page that records its calls as text. The
 * first tests check paging through Start, Line and End by call position and coordinates; the later
 * ones fill the global meter tables for one class, print them on one very tall page and search the
 * lines for text numbers and values. SetUp has to restore the tables before a test picks its
 * class.
 */
#include "drivers/family_i/portable/meter_print.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/family_i/portable/meter_tables.h"
#include "tests/drivers/family_i/fake_setup_meter.h"

namespace {

using namespace family_i;

// A page of 300 dpi whose text lines are 10 pixels high.
struct RecordingPage : PrintSurface {
  int height = 1000;
  bool startFails = false;
  std::vector<std::string> calls;  // "start", "page", "end page", "end", or "x y text"
  int DotsPerInchX() override { return 300; }
  int DotsPerInchY() override { return 300; }
  int PageWidth() override { return 2459; }
  int PageHeight() override { return height; }
  int TextWidth(const char* text) override { return static_cast<int>(std::string(text).size()) * 6; }
  int TextHeight(const char*) override { return 10; }
  bool StartDocument(const char* name) override {
    calls.push_back(std::string("start ") + name);
    return !startFails;
  }
  void StartPage() override { calls.push_back("page"); }
  void EndPage() override { calls.push_back("end page"); }
  void EndDocument() override { calls.push_back("end"); }
  void DrawText(int x, int y, const char* text) override {
    calls.push_back(std::to_string(x) + " " + std::to_string(y) + " " + text);
  }
  int Count(const std::string& what) const {
    int n = 0;
    for (const auto& c : calls) n += c == what;
    return n;
  }
};

TEST(SetupPrintJob, LinesThatDoNotFitStartTheNextPage) {
  // Margins of 5 mm at 300 dpi: 59 pixels. Lines per page (159 - 59) / 10 = 10.
  RecordingPage page;
  page.height = 159;
  SetupPrintJob job;
  ASSERT_EQ(1, job.Start(&page, "Title"));
  EXPECT_EQ(10, job.LinesPerPage());
  for (int i = 0; i < 20; ++i) job.Line(("L" + std::to_string(i)).c_str(), "v");
  job.End();
  // Body lines 2 to 9 on a page (line 10 would end 1 pixel below it): 8 a page.
  EXPECT_EQ(3, page.Count("page"));
  EXPECT_EQ(3, page.Count("59 59 Title"));
  // Each Line makes two calls, label and value. After start, page and title, L0 is call 3, so L7
  // is 3 + 2 x 7 = 17; its value, the end of the page, the next page and its title then put L8 at
  // 22.
  EXPECT_EQ("59 79 L0", page.calls[3]);
  EXPECT_EQ("1600 79 v", page.calls[4]);  // two thirds of 2459 - 59
  EXPECT_EQ("59 149 L7", page.calls[17]);
  EXPECT_EQ("end page", page.calls[19]);
  EXPECT_EQ("59 79 L8", page.calls[22]);
  EXPECT_EQ("start K68..75 Print Job", page.calls[0]);
  EXPECT_EQ("end", page.calls.back());
  for (const auto& c : page.calls) {
    // y is the second number. For a call without a space find gives npos, and npos + 1 wraps to 0,
    // so substr stays valid; the digit test then skips such calls.
    const int y = atoi(c.substr(c.find(' ') + 1).c_str());
    if (isdigit(static_cast<unsigned char>(c[0]))) {
      EXPECT_LE(y + 10, page.height) << c;
    }
  }
}

TEST(SetupPrintJob, NoJobWithoutAPrinterOrADocument) {
  SetupPrintJob job;
  EXPECT_EQ(0, job.Start(nullptr, "T"));
  RecordingPage page;
  page.startFails = true;
  EXPECT_EQ(0, job.Start(&page, "T"));
  // After a failed start Line and End must do nothing, so the start remains the sole call on the
  // page.
  job.Line("a", "b");
  job.End();
  EXPECT_EQ(1u, page.calls.size());
  EXPECT_EQ(0, PrintMeterSetup(nullptr, "T"));
}

class MeterPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    RestoreMeterTables();
    MeterSetup().ui = &ui;
  }
  void TearDown() override { MeterSetup().ui = nullptr; }
  std::vector<std::string> Printed() {
    RecordingPage page;
    // Tall enough that no page break puts a second title among the lines.
    page.height = 100000;
    EXPECT_EQ(1, PrintMeterSetup(&page, "T"));
    std::vector<std::string> lines;
    for (const auto& c : page.calls) {
      if (!isdigit(static_cast<unsigned char>(c[0]))) continue;
      const std::string text = c.substr(c.find(' ', c.find(' ') + 1) + 1);
      // x = 59 is the left margin and begins a line; text at another x is the value for the line
      // before, so a label must come first.
      if (c.compare(0, 3, "59 ") == 0) lines.push_back(text);
      else lines.back() += " = " + text;
    }
    return lines;
  }
  bool Has(const std::vector<std::string>& lines, const std::string& line) {
    for (const auto& l : lines)
      if (l == line) return true;
    return false;
  }
  RecordingUi ui;
};

TEST_F(MeterPrint, AClassFourSetup) {
  MeterSetup().kindClass = 4;
  ResetMeterSetup(0);
  MeterRow(kMainTable, kMainModeC48).value = 7;  // ohm, fixed range 3
  // With automatic ranging off, the fixed range in row 15 is what gets printed.
  MeterRow(kMainTable, kMainAutoRange).value = 0;
  MeterRow(kMainTable, 15).value = 3;
  MeterRow(kTriggerTable, kTrigMode).value = 1;
  const auto lines = Printed();
  EXPECT_EQ("T", lines[0]);
  EXPECT_EQ("T21751", lines[1]);
  EXPECT_TRUE(Has(lines, "T21754 = T21107"));  // the mode's text
  EXPECT_TRUE(Has(lines, "T21756 = T21473"));  // only the range in use
  int ranges = 0;
  // The range rows share one label, so counting it shows that a single one of them was printed.
  for (const auto& l : lines) ranges += l.compare(0, 6, "T21756") == 0;
  EXPECT_EQ(1, ranges);
  // Every reference value of the class, and the trigger limits.
  for (int id = 21771; id <= 21777; ++id) EXPECT_TRUE(Has(lines, "T" + std::to_string(id) + (id < 21777 ? " = 0" : " = 0.0"))) << id;
  EXPECT_TRUE(Has(lines, "T21792 = 0"));
  EXPECT_TRUE(Has(lines, "T21802 = 0"));
  EXPECT_TRUE(Has(lines, "T21753"));
  EXPECT_TRUE(Has(lines, "T21752"));
  EXPECT_FALSE(Has(lines, "T21770"));  // no generator section
  EXPECT_FALSE(Has(lines, "T21761 = 0"));  // the energy pulse is class 8's
}

TEST_F(MeterPrint, AClassOneSetupHasItsGenerator) {
  MeterSetup().kindClass = 1;
  ResetMeterSetup(0);
  MeterRow(kGeneratorTable, kGenFixedFreq).value = 10;
  StoreParamValue(MeterRow(kGeneratorTable, kGenUserFreq), 440);
  const auto lines = Printed();
  EXPECT_TRUE(Has(lines, "T21770"));
  // List rows print the text of their choice, number rows such as the user frequency their value.
  EXPECT_TRUE(Has(lines, "T21656 = T21305"));
  EXPECT_TRUE(Has(lines, "T21658 = T21320"));
  EXPECT_TRUE(Has(lines, "T21657 = 440"));
  EXPECT_TRUE(Has(lines, "T21659 = 0"));  // the delay, in generator mode 0
  EXPECT_FALSE(Has(lines, "T21771 = 0"));  // class 1: reference 7 only
  EXPECT_TRUE(Has(lines, "T21777 = 0.0"));
}

}  // namespace
