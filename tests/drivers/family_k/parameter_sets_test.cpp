/*
 * Checks that the parameter tables can be saved to a profile file and loaded back, with the
 * defaults and limits that apply on the way. The tables are shared state, so the fixture resets
 * them before each test; a test then writes raw values straight into the rows and saves, or loads
 * a file and reads the rows. The second argument of the load picks the starting point: 1 begins
 * with the defaults, 0 lays the file over what the tables hold.
 */
#include "drivers/family_k/parameter_sets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "drivers/family_k/data_points.h"
#include "drivers/family_k/point_names.h"

namespace {

// Searches the rows in order for an exact, case-sensitive name. The tests dereference the result
// at once, so a name missing from the table ends in a null pointer access, not in a failed
// expectation.
DataPoint* Point(const char* name) {
  DataPoint* par = ParameterTable();
  for (int i = 0; i < kParameterRows; ++i)
    if (!strcmp(par[i].name, name)) return &par[i];
  return nullptr;
}

// Section and key lines of a profile file in order; blank lines and line
// ends do not count.
std::vector<std::string> ProfileLines(const std::string& path) {
  // Binary mode keeps the carriage returns on each platform, so the loop strips them itself. A
  // file that cannot be opened gives an empty list.
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The set of the golden file: ratings with a voltage ratio of 200, relay
// permanent, three voltages of phase 1 and the active energy in the
// interval list.
void SetGoldenTables() {
  LoadDefaultParameters();
  const std::map<std::string, int32_t> raw = {
      {"UR", 20000}, {"ST", 1},   {"UN", 20000}, {"IR", 50},  {"IG", 1},   {"HYST", 20},
      {"LTYP", 1},   {"SPAUF", 2}, {"SMODE", 6}, {"IINT", 3}, {"IS0", 4},  {"IS1", 5},
      {"IS2", 6},    {"IS3", 28}, {"IS4", 29},   {"QS0", 1},  {"QS1", 1},  {"QS2", 1},
      {"PHSEL", 7},  {"RMODE", 1}, {"RPULS", 300}, {"RPLSMD", 2},
  };
  for (const auto& kv : raw) Point(kv.first.c_str())->raw = kv.second;
}

class ParameterSetsTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetDataPoints();
    path_ = testing::TempDir() + "set_test.tsl";
    // A file left behind by an aborted run must not pass for the result of a save.
    std::remove(path_.c_str());
  }
  void TearDown() override { std::remove(path_.c_str()); }
  std::string path_;
};

TEST_F(ParameterSetsTest, SavedFileEqualsTheGoldenFile) {
  SetGoldenTables();
  ASSERT_EQ(SaveParameterSetFile(path_.c_str()), 1);
  EXPECT_EQ(ProfileLines(path_), ProfileLines(VT_FAMILY_K_GOLDEN "/parameter_set.tsl"));
  EXPECT_EQ(Point("RPULS")->raw, 300) << "the table keeps its pulse length";
}

TEST_F(ParameterSetsTest, GoldenFileLoadsBackIntoTheTables) {
  LoadParameterSetFile(VT_FAMILY_K_GOLDEN "/parameter_set.tsl", 1);
  struct Case {
    const char* name;
    int32_t raw;
  } cases[] = {{"UR", 20000}, {"UN", 20000}, {"IG", 1},     {"SPAUF", 2},  {"IS3", 28},
               {"IS4", 29},   {"QS2", 1},    {"PHSEL", 7},  {"RPLSMD", 2}, {"LCD10", 16}};
  for (const Case& c : cases) EXPECT_EQ(Point(c.name)->raw, c.raw) << c.name;
  // SMODE 6 is split into two-bit fields: 6 & 3 = 2 and 6 >> 2 = 1.
  EXPECT_EQ(ModeSubFields()[0].raw, 2);
  EXPECT_EQ(ModeSubFields()[1].raw, 1);
  EXPECT_STREQ(Point("UR")->valueText, "200.00");
  // The voltage ratio decides the decimals. With UR 200.00 there are none, so raw 20000 reads
  // 20000, while the default ratio 1.00 turns raw 23000 into 230.00.
  EXPECT_EQ(Scaling().voltDecimals, 0);
  EXPECT_STREQ(Point("UN")->valueText, "20000");
}

TEST_F(ParameterSetsTest, RelayModesSurviveTheFile) {
  for (int mode : {0, 1, 2}) {
    LoadDefaultParameters();
    Point("RPULS")->raw = 250;
    Point("RPLSMD")->raw = mode;
    ASSERT_EQ(SaveParameterSetFile(path_.c_str()), 1);
    // Back to the defaults first, so that a mode or pulse length set above can only return through
    // the file.
    LoadDefaultParameters();
    LoadParameterSetFile(path_.c_str(), 0);
    EXPECT_EQ(Point("RPLSMD")->raw, mode);
    if (mode == 1) {
      EXPECT_EQ(Point("RPULS")->raw, 250);
    }
  }
}

// Each case supplies the text of the first section and checks one point of it. A bad key ends the
// reading of its own section only: after UG=12abc, UR is 300 and ST keeps 0, yet the memory and
// LCD sections that follow are still applied.
TEST_F(ParameterSetsTest, ValuesOfAFileAreReadUpToTheFirstBadKeyAndHeldWithinTheLimits) {
  struct Case {
    const char* what;
    const char* ratings;
    const char* point;
    int32_t raw;
  } cases[] = {
      {"exponent", "UR=1e3\r\nUG=1\r\n", "UR", 1000},
      {"trailing letters stop the section", "UR=300\r\nUG=12abc\r\nST=1\r\n", "UR", 300},
      {"the rest of the section stays", "UR=300\r\nUG=12abc\r\nST=1\r\n", "ST", 0},
      {"fraction cut", "UR=250.9\r\n", "UR", 250},
      {"minus one, held at the lower limit", "UR=1\r\nUG=1\r\nST=1\r\nUN=-1\r\n", "UN", 1},
      {"unsigned form of minus one", "UR=1\r\nUG=1\r\nST=1\r\nUN=4294967295\r\n", "UN", 1},
      {"huge", "UR=99999999999999999999999\r\n", "UR", 1},
      {"below the limit", "UR=100\r\nUG=0\r\nST=0\r\nUN=0\r\n", "UN", 1},
      {"missing section keeps the defaults", "", "UN", 23000},
  };
  for (const Case& c : cases) {
    WriteFile(path_, std::string("[Tessilo Parameters]\r\n") + c.ratings +
                         "[Tessilo Memory Parameters]\r\nLTYP=1\r\nITYP=1\r\nSPAUF=9\r\nSMODE=99\r\nIINT=12\r\n"
                         "[Tessilo LCD Parameters]\r\nLCD1=1\r\nLCD2=70000\r\n");
    // Starting from the defaults keeps the cases apart. The last case has no section text and
    // expects UN 23000, although the case before it left UN at 1.
    LoadParameterSetFile(path_.c_str(), 1);
    EXPECT_EQ(Point(c.point)->raw, c.raw) << c.what;
    // Every section is held within its limits on the way in.
    EXPECT_EQ(Point("SPAUF")->raw, 4) << c.what;
    EXPECT_EQ(Point("SMODE")->raw, 15) << c.what;
    // SMODE 15 holds 3 in both triggers, which choose among three settings.
    EXPECT_EQ(ModeSubFields()[0].raw, 2) << c.what;
    EXPECT_EQ(ModeSubFields()[1].raw, 2) << c.what;
    EXPECT_EQ(Point("IINT")->raw, 7) << c.what;
    EXPECT_EQ(Point("LCD1")->raw, 4) << c.what;
    EXPECT_EQ(Point("LCD2")->raw, 65535) << c.what;
    EXPECT_EQ(Point("LCD3")->raw, 6) << c.what << ": the default after the last key";
  }
}

TEST_F(ParameterSetsTest, AFileWithoutTheLcdSectionLeavesTheLinesAndLaysOverTheTables) {
  ResetLcdDefaults();
  // Set after the reset as a marker: if the load put the LCD lines back to their defaults, 87
  // would be lost.
  Point("LCD1")->raw = 87;
  Point("FT")->raw = 33;
  WriteFile(path_, "[Tessilo Parameters]\r\nUR=500\r\n[Tessilo Relais Parameters]\r\nRSTAT=1\r\nRMODE=0\r\nRPULS=0\r\n");
  EXPECT_EQ(LoadParameterSetFile(path_.c_str(), 0), 1);
  EXPECT_EQ(Point("LCD1")->raw, 87);
  EXPECT_EQ(Point("UR")->raw, 500);
  EXPECT_EQ(Point("FT")->raw, 33) << "over the tables, not the defaults";
  EXPECT_EQ(Point("RPLSMD")->raw, 0);
  EXPECT_EQ(Point("RSTAT")->raw, 1);
}

TEST_F(ParameterSetsTest, DefaultParameters) {
  LoadDefaultParameters();
  // Listed in the order of the table rows. If the count grows without a new value here, the added
  // row is expected to be 0.
  const int32_t ratings[kParameterCount] = {100, 0, 0, 23000, 10, 100, 0, 0, 100, 100, 0, 0, 0, 0, 0, 1, 5000};
  for (int i = 0; i < kParameterCount; ++i) EXPECT_EQ(ParameterTable()[i].raw, ratings[i]) << ParameterTable()[i].name;
  EXPECT_STREQ(Point("UN")->valueText, "230.00");
  EXPECT_STREQ(Point("FN")->valueText, "50.00");
  EXPECT_EQ(Point("LCD4")->raw, 9);
  EXPECT_EQ(Point("IS0")->raw, 0);
  EXPECT_EQ(Point("RPLSMD")->raw, 0);
}

TEST_F(ParameterSetsTest, AFileThatCannotBeWrittenIsReported) {
  EXPECT_EQ(SaveParameterSetFile("/nonexistent-folder/set.tsl"), 0);
}

}  // namespace
