/*
 * Checks how codes turn into names, units and values, how the selection and LCD lists are built,
 * and how pages are printed. The functions under test share tables, a bus link and a device list,
 * so the fixture clears these for each test. Texts answers with the id it was asked for, so a
 * result such as T28667 shows which text was looked up. Printing goes to a page object that
 * records each call, and its fixed sizes allow the page breaks to be worked out by hand.
 */
#include "drivers/family_k/point_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "drivers/family_k/bus_link.h"
#include "drivers/family_k/data_points.h"
#include "drivers/family_k/found_devices.h"

namespace {

// Texts of the form "T<id>", with the formats the printouts and harmonic
// descriptions use.
int VT_STDCALL Texts(int id, char* buffer, int size) {
  std::string t = "T" + std::to_string(id);
  if (id == 28686) t = "U%d harmonic %d";
  if (id == 28692) t = "daily H%d %s %n";  // a stray conversion takes no argument
  if (id == 28773) t = "Daily values %lu";
  if (id == 28774) t = "Page %d";
  // Copied through %s, so the conversions inside the templates reach the caller unexpanded. The
  // length returned is that of the text after any cut to size.
  snprintf(buffer, size, "%s", t.c_str());
  return static_cast<int>(strlen(buffer));
}

class PointNamesTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetDataPoints();
    ResetBusLink();
    ClearFoundDevices();
  }
  void TearDown() override {
    ResetDataPoints();
    FreeSelectableList();
    ClearFoundDevices();
  }
};

// Codes run through the phases first and then the orders: U3H40 is 135 + 3 * 39 + 2 = 254. The
// series ending in T has no order 1, so U3H40T is 780 + 3 * 38 + 2 = 896.
TEST_F(PointNamesTest, HarmonicCodes) {
  const struct {
    int code;
    const char* name;
    int kind;
  } cases[] = {{131, "", -1},        {132, "U1THD", 0},   {135, "U1H1", 1},     {254, "U3H40", 1},
               {260, "I1THD", 2},    {382, "I3H40", 3},   {777, "U1THDT", 4},   {780, "U1H2T", 5},
               {896, "U3H40T", 5},   {905, "UTHDD", 6},   {944, "UH40D", 7},    {945, "", -1}};
  for (const auto& c : cases) {
    // Filled beforehand, so an empty name proves that the function wrote it.
    char name[16] = "x";
    HarmonicName(c.code, name);
    EXPECT_STREQ(name, c.name) << c.code;
    EXPECT_EQ(HarmonicKind(c.code), c.kind) << c.code;
  }
  char text[100];
  HarmonicDescription(136, text, sizeof text, Texts);
  EXPECT_STREQ(text, "U2 harmonic 1");
  HarmonicDescription(910, text, sizeof text, Texts);
  EXPECT_STREQ(text, "daily H6 %s %n");
}

TEST_F(PointNamesTest, HarmonicValuesAndLimits) {
  Scaling().currentDecimals = 2;
  char text[40];
  *HarmonicEntry(135) = 35;
  // The last argument picks the source: false reads the stored entry and ignores the passed 0,
  // true formats the passed value. The decimals depend on the kind: a voltage harmonic has one, a
  // current harmonic follows currentDecimals, and a T code stays whole.
  EXPECT_DOUBLE_EQ(HarmonicValue(135, text, sizeof text, 0, false), 3.5);
  EXPECT_STREQ(text, "3.5");
  EXPECT_DOUBLE_EQ(HarmonicValue(263, text, sizeof text, 150, true), 1.5);
  EXPECT_STREQ(text, "1.50");
  EXPECT_DOUBLE_EQ(HarmonicValue(780, text, sizeof text, 7, true), 7);
  EXPECT_STREQ(text, "7");
  EXPECT_EQ(HarmonicValue(500, text, sizeof text, 7, true), -1);
  EXPECT_STREQ(text, "");
  // A comma is accepted as decimal sign, and the text is scaled before the cut: 1.239 * 100 =
  // 123.9 becomes 123.
  EXPECT_EQ(StoreHarmonicLimit(263, "1,239"), 1);
  EXPECT_EQ(*HarmonicEntry(263), 123);  // cut, not rounded
  EXPECT_EQ(StoreHarmonicLimit(944, "2.5"), 1);
  // Code 944 lies 39 after 905, hence y[39]. A negative limit is stored as 0, whereas a text
  // without a number or a code without a harmonic is refused.
  EXPECT_EQ(Harmonics().y[39], 25);
  EXPECT_EQ(StoreHarmonicLimit(944, "-3"), 1);
  EXPECT_EQ(Harmonics().y[39], 0);
  EXPECT_EQ(StoreHarmonicLimit(944, "abc"), 0);
  EXPECT_EQ(StoreHarmonicLimit(42, "1"), 0);
}

TEST_F(PointNamesTest, NamesUnitsAndCodesWithoutPoints) {
  char description[100], name[16];
  // The second register of WP (28-29) names WP.
  DataPointNameText(29, description, sizeof description, name, Texts);
  EXPECT_STREQ(name, "WP");
  EXPECT_STREQ(description, "T27035");
  DataPointNameText(3, description, sizeof description, name, Texts);
  EXPECT_STREQ(name, "");
  EXPECT_STREQ(description, "");
  DataPointNameText(38, description, sizeof description, name, Texts);
  EXPECT_STREQ(name, "ULD ");
  DataPointNameText(-5, description, sizeof description, name, Texts);
  // A null description of size 0 and a null text function have to be accepted for a code out of
  // range.
  DataPointNameText(100000, nullptr, 0, name, nullptr);
  EXPECT_STREQ(name, "");
  char unit[15];
  EXPECT_EQ(UnitText(28, unit, Texts, false), 1);  // WP
  // Unit texts start at id 28659, so unit code 8 of WP asks for 28667.
  EXPECT_STREQ(unit, "T28667");
  EXPECT_EQ(UnitText(37, unit, Texts, false), 1);  // a counter: no unit
  EXPECT_STREQ(unit, "");
  EXPECT_EQ(UnitText(37, unit, Texts, true), 1);
  EXPECT_STREQ(unit, "T28670");
  EXPECT_EQ(UnitText(3, unit, Texts, true), 0);
  EXPECT_EQ(UnitText(780, unit, Texts, false), 1);
  EXPECT_STREQ(unit, "");
  const struct {
    int code, unit;
  } units[] = {{4, 2}, {9, 4}, {10, 3}, {16, 6}, {19, 15}, {51, 11}, {522, 0}, {76, 1}, {388, 13}, {18, 10}};
  for (const auto& u : units) EXPECT_EQ(UnitCodeOf(*FindDataPoint(u.code)), u.unit) << u.code;
  EXPECT_EQ(IsTwoRegisterPoint(426), 1);
  EXPECT_EQ(IsTwoRegisterPoint(427), 0);
  char phase[10];
  PhaseShortName(6, phase, Texts);
  EXPECT_STREQ(phase, "T28681");
}

TEST_F(PointNamesTest, ValueOfStoredCodes) {
  int unit = -1;
  char text[40];
  double v = ValueOfCode(28, 2, 2, 1234, &unit, text, sizeof text);  // WP, V + C - 3 = 1
  EXPECT_DOUBLE_EQ(v, 123.4);
  EXPECT_EQ(unit, 8);
  EXPECT_STREQ(text, "123.4");
  // A code without a point passes its raw value through with unit 0.
  v = ValueOfCode(3, 2, 2, 77, &unit, text, sizeof text);
  EXPECT_EQ(v, 77);
  EXPECT_EQ(unit, 0);
  v = ValueOfCode(263, 2, 3, 1500, &unit, text, sizeof text);
  EXPECT_DOUBLE_EQ(v, 1.5);
  EXPECT_EQ(unit, 3);
  EXPECT_DOUBLE_EQ(VoltageOfRaw(23012, 2), 230.12);
}

TEST_F(PointNamesTest, SelectableAndLcdLists) {
  ASSERT_EQ(BuildSelectableList(Texts), 1);
  const SelectableEntry* list = SelectableList();
  ASSERT_NE(list, nullptr);
  int count = 0, previous = -1;
  // Code 0 ends the list. Strictly rising codes also rule out duplicates.
  for (const SelectableEntry* e = list; e->code; ++e, ++count) {
    EXPECT_GT(e->code, previous);
    previous = e->code;
    EXPECT_TRUE(HarmonicKind(e->code) >= 0 ? HarmonicKind(e->code) <= 3 : IsIntervalPoint(e->code) != 0);
  }
  // 27 live measurements but UB... : table points that can be logged, then 246 harmonic codes.
  EXPECT_EQ(list[0].code, 4);
  EXPECT_STREQ(list[0].text, "U1N/U12\tT27001");
  // Voltage and current each give three phases of one THD and 40 orders: 2 * 3 * 41 = 246 codes.
  EXPECT_GT(count, 246);
  std::vector<SelectableEntry> shown = LcdListEntries();
  bool dat = false, tim = false;
  for (const SelectableEntry& e : shown) {
    DataPoint* p = FindDataPoint(e.code);
    if (p && DataPointWords(*p) == 2) {
      // Of the points that take two registers only these four may appear among the LCD entries.
      EXPECT_TRUE(e.code == 28 || e.code == 30 || e.code == 54 || e.code == 56) << e.code;
    }
    dat |= e.code == 54;
    tim |= e.code == 56;
  }
  EXPECT_TRUE(dat && tim);
  int index = SelectLcdListEntry(135);
  ASSERT_GE(index, 0);
  // LCD lines count from 0, so 2 is the third line and 10, tried below, is one past the last.
  ASSERT_EQ(StoreLcdSelection(2, index), 1);
  EXPECT_EQ(ParameterTable()[kParLcd1 + 2].raw, 135);
  EXPECT_EQ(StoreLcdSelection(2, 100000), 0);
  EXPECT_EQ(StoreLcdSelection(10, 0), 0);
  ResetLcdDefaults();
  EXPECT_EQ(ParameterTable()[kParLcd1 + 9].raw, 16);
  // The extras are never added twice.
  EXPECT_EQ(LcdListEntries().size(), shown.size());
}

TEST_F(PointNamesTest, LcdLinesNeedADevice) {
  char text[40], unit[15];
  EXPECT_EQ(ReadLcdTable(), 0);
  EXPECT_EQ(ReadLcdPointValue(text, sizeof text, 0, unit), 0);
  // Demo mode and a found device are enough for a reading, which then takes its values from
  // registerImage.
  BusLink().demo = true;
  AddFoundDevice(2);
  EXPECT_EQ(ReadLcdTable(), 1);
  EXPECT_EQ(ParameterTable()[kParLcd1].raw, 4);
  BusLink().registerImage[4] = 23000;
  BusLink().registerImage[42] = 100;  // UR 1.00: 2 voltage decimals
  SetDriverTexts(Texts);
  // Differs from the device's own ratio on purpose: the reading needs 1.00 for its two decimals
  // and must put 555 back afterwards.
  ParameterTable()[kParUr].raw = 555;
  ASSERT_EQ(ReadLcdPointValue(text, sizeof text, 0, unit), 1);
  EXPECT_STREQ(text, "230.00");
  EXPECT_STREQ(unit, "T28661");
  EXPECT_EQ(ParameterTable()[kParUr].raw, 555) << "the ratio points are restored";
  EXPECT_EQ(ReadLcdPointValue(text, sizeof text, 10, unit), 0);
  // The fixture does not reset the text function, so it would stay set for later tests.
  SetDriverTexts(nullptr);
}

// A page that records what is drawn.
class RecordingPage : public PrintSurface {
 public:
  struct Drawn {
    int page, x, y;
    std::string text;
  };
  std::vector<Drawn> drawn;
  // documents rises at the start and falls at the end of a document, so 0 after printing means
  // that it was closed.
  int pages = 0, ended = 0, documents = 0, height = 3508;
  bool refuse = false;
  int DotsPerInchX() override { return 300; }
  int DotsPerInchY() override { return 300; }
  int PageWidth() override { return 2480; }
  int PageHeight() override { return height; }
  int TextWidth(const char* text) override { return 20 * static_cast<int>(strlen(text)); }
  int TextHeight(const char*) override { return 50; }
  bool StartDocument(const char*) override {
    ++documents;
    return !refuse;
  }
  void StartPage() override { ++pages; }
  void EndPage() override { ++ended; }
  void EndDocument() override { --documents; }
  // pages is the number of the page last started, so each text records the page it fell on.
  void DrawText(int x, int y, const char* text) override { drawn.push_back({pages, x, y, text}); }
};

TEST_F(PointNamesTest, PrintedPages) {
  LiveTable()[kLiveSnr].raw = 4711;
  LiveTable()[kLiveTyp].raw = 1;  // with the harmonic option: 40 more lines
  FormatTable(DailyTable(), kDailyRows);
  RecordingPage page;
  PrintDailyPage(&page, Texts);
  // 7 heading lines + 15 points + 40 harmonics = 62 body lines; (3508 - 59) / 50 = 68 lines per page,
  // body lines 3..68 are 66 per page: one page.
  EXPECT_EQ(page.pages, 1);
  EXPECT_EQ(page.ended, 1);
  EXPECT_EQ(page.documents, 0);
  ASSERT_GE(page.drawn.size(), 2u);
  EXPECT_EQ(page.drawn[0].text, "Daily values 4711 ");
  // 5 mm at 300 dots per inch are 5 * 300 / 25.4, about 59 dots.
  EXPECT_EQ(page.drawn[0].y, 59);  // line 0 at the 5 mm margin
  EXPECT_EQ(page.drawn[1].text, "Page 1");
  EXPECT_EQ(page.drawn[2].y, 3 * 50 + 59) << "body lines start at line 3";
  page = RecordingPage();
  page.height = 1059;  // 20 lines a page: 18 body lines each
  PrintDailyPage(&page, Texts);
  // 62 body lines at 18 a page fill three pages and leave 8 lines for a fourth.
  EXPECT_EQ(page.pages, 4);
  EXPECT_EQ(page.ended, 4);
  int numbers = 0;
  for (const auto& d : page.drawn) numbers += d.text.rfind("Page ", 0) == 0;
  EXPECT_EQ(numbers, 4);
  page = RecordingPage();
  page.refuse = true;
  PrintStatisticsPage(&page, Texts);
  EXPECT_TRUE(page.drawn.empty());
  PrintStatisticsPage(nullptr, Texts);  // no printer: nothing, silently
}

}  // namespace
