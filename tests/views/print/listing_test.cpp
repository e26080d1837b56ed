// The reading listing's lines through a sink that measures every character
// as 10 units: the fixture's legend, header and two records against the
// golden text, the column placement (wrapping and the bar display's cut),
// and the padding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/settings_helpers.h"
#include "core/model/channel_model.h"
#include "core/model/sample_text.h"
#include "views/logger/logger_view.h"
#include "views/print/listing.h"
#include "views/print/listing_time.h"

namespace {

class RecordingSink : public ListingSink {
 public:
  int Width(const char* text, int length) override {
    EXPECT_EQ(static_cast<int>(std::strlen(text)), length);
    return 10 * length;
  }
  int Line(const char* text, int length) override {
    EXPECT_EQ(static_cast<int>(std::strlen(text)), length);
    lines.push_back(text);
    return failAt >= 0 && static_cast<int>(lines.size()) > failAt ? -1 : 0;
  }
  std::string Text() const {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
  }
  std::vector<std::string> lines;
  int failAt = -1;
};

// Time column 14 characters, input columns 9, calculated 14, line 50.
const ListingWidths kWidths = {140, 90, 140, 500};
const ListingTexts kTexts = {{"Min", "Val", "Max:"}, "CH"};
const int kNumbers[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

std::vector<ListingColumn> FixtureColumns() {
  return {{{0, 0, 1}, 0, 0}, {{0, 1, 1}, 0, 0}, {{0, 2, 1}, 0, 0},
          {{2, 1, 1}, 0, 0}, {{10, 1, 1}, 0, 0}, {{1, 1, 1}, 0, 0}};
}

void Legend(int channel, char* out, int size, void*) {
  struct Named {
    int channel;
    const char* unit;
    const char* name;
  };
  static const Named kNamed[] = {{0, "V", "Volts in"}, {2, "mA", "Loop"}, {10, "W", "Power"}, {1, "Ohm", "R"}};
  for (const Named& n : kNamed)
    if (n.channel == channel) FormatChannelLegend(out, size, "Channel", channel, kNumbers[channel % 10], n.unit, n.name);
}

std::string Golden() {
  std::ifstream in(VT_SOURCE_ROOT "/tests/views/print/golden/listing.txt", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Listing, FixtureLinesEqualTheGoldenText) {
  std::vector<ListingColumn> columns = FixtureColumns();
  ASSERT_EQ(6, PlaceListingColumns(columns.data(), 6, kWidths, false));
  RecordingSink sink;
  ASSERT_EQ(0, PrintListingLegend(&sink, columns.data(), 6, Legend, nullptr, kTexts));
  ASSERT_EQ(0, PrintListingHeader(&sink, columns.data(), 6, "Time", kWidths.time, kNumbers, kTexts));
  ListingTimeColumn time;
  const char* const rows[2][6] = {{"1.234 m", "2.000", " ---", "-5.5", "12.5 k", "0.001"},
                                  {"1.235 m", "2.001", " ---", "-5.4", "12.6 k", "0.002"}};
  const char* const times[2] = {"2003.04.05 12:00:00,1", "2003.04.05 12:00:00,2"};
  for (int r = 0; r < 2; ++r) {
    char part[16];
    ListingTimePart(&time, times[r], ',', part, sizeof part);
    ASSERT_EQ(0, PrintListingRow(&sink, columns.data(), 6, part, rows[r]));
  }
  const std::string golden = Golden();
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(golden, sink.Text());
}

TEST(Listing, PlacementWrapsOrCutsInBarMode) {
  std::vector<ListingColumn> columns = FixtureColumns();
  ASSERT_EQ(6, PlaceListingColumns(columns.data(), 6, kWidths, false));
  const int want[6][2] = {{140, 0}, {230, 0}, {320, 0}, {140, 1}, {230, 1}, {370, 1}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(want[i][0], columns[i].x) << i;
    EXPECT_EQ(want[i][1], columns[i].line) << i;
  }
  // The bar display keeps what fits on the first line.
  columns = FixtureColumns();
  EXPECT_EQ(3, PlaceListingColumns(columns.data(), 6, kWidths, true));
  // A first column wider than the line still stands on line 0.
  ListingColumn wide = {{10, 1, 1}, 0, 0};
  EXPECT_EQ(1, PlaceListingColumns(&wide, 1, {140, 90, 900, 500}, true));
  EXPECT_EQ(140, wide.x);
  EXPECT_EQ(0, wide.line);
}

TEST(Listing, PaddingStopsAtTheMarkAndAtTheLineSize) {
  RecordingSink sink;
  char line[kListingLineSize] = "abc";
  int length = 3;
  PadListingLine(&sink, line, &length, 65);  // 6.5 characters: 7
  EXPECT_STREQ("abc    ", line);
  PadListingLine(&sink, line, &length, 20);  // already past the mark
  EXPECT_EQ(7, length);
  PadListingLine(&sink, line, &length, 100000);
  EXPECT_EQ(kListingLineSize - 1, length);
  EXPECT_EQ(kListingLineSize - 1, static_cast<int>(std::strlen(line)));
}

TEST(Listing, SinkFailureEndsThePrintOut) {
  std::vector<ListingColumn> columns = FixtureColumns();
  PlaceListingColumns(columns.data(), 6, kWidths, false);
  const char* const values[6] = {"1", "2", "3", "4", "5", "6"};
  RecordingSink sink;
  sink.failAt = 0;  // the first line fails: the wrapped row stops there
  EXPECT_EQ(-1, PrintListingRow(&sink, columns.data(), 6, "12:00:00", values));
  EXPECT_EQ(1u, sink.lines.size());
  RecordingSink legend;
  legend.failAt = 1;
  EXPECT_EQ(-1, PrintListingLegend(&legend, columns.data(), 6, Legend, nullptr, kTexts));
  EXPECT_EQ(2u, legend.lines.size());
}

}  // namespace

namespace {

// Unlike the logger's empty cell, a listing shows every missing value.
TEST(Listing, MissingValuesShowAsDashes) {
  char out[40];
  SampleValue empty{};
  empty.State = 0;
  ListingInputValue(empty, 0, 5, 7, '.', out, sizeof out);
  EXPECT_STREQ(" ---", out);
  SampleValue valid{};
  valid.State = 2;
  ListingInputValue(valid, -1, 5, 7, '.', out, sizeof out);  // not decodable
  EXPECT_STREQ(" ---", out);
}

// A valid value that is no number gets the formatter's text of no value,
// as the logger's cell: formatted in place and read afterwards, it is not
// taken for a missing one.
TEST(Listing, ValueThatIsNoNumberReadsAsTheLoggersCell) {
  AllocChannelTable();
  ChannelModel().Family = kFamilyI;
  M_Init();
  SelectFunctionTables();
  SampleValue v{};
  v.State = kStateValid;
  v.Range = 3;
  v.DecPos = 2;
  v.Value = std::nan("");
  char logger[40], listing[40], twoSteps[40];
  FileCellText(v, 5, 7, '.', logger, sizeof logger);
  ListingInputValue(v, 0, 5, 7, '.', listing, sizeof listing);
  EXPECT_STREQ(logger, listing);
  ListingFormatInput(&v, 0, 5);
  ListingInputText(v, ListingValueFormOf(7, '.'), twoSteps, sizeof twoSteps);
  EXPECT_STREQ(logger, twoSteps);
  EXPECT_NE(std::string(" ---"), twoSteps);
}

// A value's text is measured by whole words: the end is found in the first
// word, the second, or after both, and a zero byte after the end is no end.
TEST(Listing, ValueTextLengthAtEveryEnd) {
  for (int length = 0; length <= 17; ++length) {
    char text[18];
    std::memset(text, '7', sizeof text);
    text[length < 17 ? length : 17] = 0;
    if (length + 2 < 18) text[length + 2] = 0;
    EXPECT_EQ(length, ListingValueTextLength(text)) << length;
  }
}

}  // namespace

namespace {

// A proportional print font: a blank 3 units, a digit 5, any other
// character 7. Blanks by the blank width fall short of an odd mark, so the
// last blank steps past it; a wrapped line is measured from its start.
class ProportionalSink : public RecordingSink {
 public:
  int Width(const char* text, int length) override {
    EXPECT_EQ(static_cast<int>(std::strlen(text)), length);
    int w = 0;
    for (const char* p = text; *p; ++p) w += *p == ' ' ? 3 : *p >= '0' && *p <= '9' ? 5 : 7;
    return w;
  }
};

TEST(Listing, ProportionalWidthsPlaceEachColumnAtItsMark) {
  ListingColumn columns[3] = {{{0, 1, 1}, 40, 0}, {{1, 1, 1}, 70, 0}, {{2, 1, 1}, 40, 1}};
  const char* const values[3] = {"1.5", "-2", "abc"};
  ProportionalSink sink;
  ASSERT_EQ(0, PrintListingRow(&sink, columns, 3, "12:00", values));
  // "12:00" is 27 wide: 4 blanks reach 39, a fifth 42; "1.5" ends at 59,
  // 3 blanks reach 68 and a fourth 71.
  ASSERT_EQ(2u, sink.lines.size());
  EXPECT_EQ("12:00     1.5    -2", sink.lines[0]);
  EXPECT_EQ(std::string(14, ' ') + "abc", sink.lines[1]);
  sink.lines.clear();
  ASSERT_EQ(0, PrintListingHeader(&sink, columns, 3, "Zeit", 40, kNumbers, kTexts));
  // "Zeit" is 28 wide: 4 blanks reach 40 exactly; "CH1.Val" (47) ends past
  // 70, so the next label follows without a blank.
  ASSERT_EQ(3u, sink.lines.size());
  EXPECT_EQ("Zeit    CH1.ValCH2.Val", sink.lines[0]);
  EXPECT_EQ(std::string(14, ' ') + "CH3.Val", sink.lines[1]);
}

// Header labels wider than the values widen their columns, so that the
// labels stand at least a blank apart (a label past the next column's mark
// would run into its neighbour); narrower ones change nothing.
TEST(Listing, ColumnsAreAtLeastAsWideAsTheirLabels) {
  const ListingTexts texts = {{"Minimum", "Mean", "Maximum"}, "Chan"};
  ListingColumn columns[4] = {{{0, 0, 1}, 0, 0}, {{0, 1, 1}, 0, 0}, {{10, 1, 1}, 0, 0}, {{1, 2, 1}, 0, 0}};
  RecordingSink sink;
  ListingWidths widths = {140, 90, 30, 1000};
  FitListingWidthsToLabels(&sink, columns, 4, kNumbers, texts, &widths);
  EXPECT_EQ(140, widths.input);  // "Chan1.Minimum" and a blank
  EXPECT_EQ(30, widths.calc);    // "#A" and a blank fit as they were
  ASSERT_EQ(4, PlaceListingColumns(columns, 4, widths, false));
  ASSERT_EQ(0, PrintListingHeader(&sink, columns, 4, "Time", 140, kNumbers, texts));
  EXPECT_EQ("Time          Chan1.Minimum Chan1.Mean    #A Chan2.Maximum", sink.lines[0]);
}

// A valid value reads as the logger's cell of the same stored value.
TEST(Listing, ValuesReadAsTheLoggersCells) {
  AllocChannelTable();
  ChannelModel().Family = kFamilyI;
  M_Init();
  SelectFunctionTables();
  const int lut = FunctionEntryCount() - 1;
  for (int range : {3, 4, lut}) {
    for (char decimal : {'.', ','}) {
      SampleValue v{};
      v.State = 2;
      v.Range = range;
      v.DecPos = 2;
      v.Value = 1.2345;
      char listing[40], logger[40];
      ListingInputValue(v, 0, 5, ChannelModel().TextWidth, decimal, listing, sizeof listing);
      FileCellText(v, 5, ChannelModel().TextWidth, decimal, logger, sizeof logger);
      EXPECT_STREQ(logger, listing) << range << decimal;
    }
  }
}

// Over many varied values (every range, magnitudes, signs, overloads, the
// separators, a missing one), formatted with either program separator: the
// logger's cell, the length it returns, and in a shorter buffer the
// beginning of the same text.
class ListingVaried : public ::testing::TestWithParam<char> {
 protected:
  void SetUp() override {
    kept_ = DecimalSeparator();
    DecimalSeparator() = GetParam();
  }
  void TearDown() override { DecimalSeparator() = kept_; }
  char kept_ = '.';
};

INSTANTIATE_TEST_SUITE_P(ProgramSeparator, ListingVaried, ::testing::Values('.', ','));

TEST_P(ListingVaried, ValuesReadAsTheLoggersCellsWithTheirLengths) {
  AllocChannelTable();
  ChannelModel().Family = kFamilyI;
  M_Init();
  SelectFunctionTables();
  std::mt19937 random(1522);
  const double magnitudes[] = {0.0, 1e-9, 1e-6, 0.001, 0.5, 1.0, 12.345, 999.99, 1e4, 1e7, 1.1e37};
  int compared = 0, moved = 0;
  for (int i = 0; i < 20000; ++i) {
    SampleValue v{};
    v.State = i % 97 == 0 ? kStateOverload : kStateValid;
    v.Range = static_cast<int>(random() % static_cast<unsigned>(FunctionEntryCount()));
    v.DecPos = static_cast<int>(random() % 6);
    v.Value = magnitudes[random() % (sizeof magnitudes / sizeof magnitudes[0])] * (1 + (random() % 1000) * 1e-3);
    if (random() % 3 == 0) v.Value = -v.Value;
    if (random() % 2 == 0) v.Value = (random() % 20000) * 1e-4;  // within the usual ranges
    const char decimal = ",.;\0"[random() % 4];
    const int width = ChannelModel().TextWidth;
    char listing[40], logger[40];
    const int length = ListingInputValue(v, 0, 5, width, decimal, listing, sizeof listing);
    ASSERT_EQ(static_cast<int>(std::strlen(listing)), length);
    // Both take the prefix letter of the range the value is shown in, also
    // where formatting moves it from the stored range.
    SampleValue shown = v;
    FormatSampleValue(shown, 5);
    if (shown.Range != v.Range) ++moved;
    if (v.State == kStateValid) {
      FileCellText(v, 5, width, decimal, logger, sizeof logger);
      ASSERT_STREQ(logger, listing) << i;
      ++compared;
    }
    for (int size : {18, 17, 9, 2, 1}) {
      char cut[40];
      const int cutLength = ListingInputValue(v, 0, 5, width, decimal, cut, size);
      ASSERT_EQ(static_cast<int>(std::strlen(cut)), cutLength);
      ASSERT_LT(cutLength, size);
      ASSERT_EQ(0, std::strncmp(listing, cut, static_cast<size_t>(cutLength))) << i << " size " << size;
    }
  }
  EXPECT_GT(compared, 5000);
  EXPECT_GT(moved, 100);
}

}  // namespace
