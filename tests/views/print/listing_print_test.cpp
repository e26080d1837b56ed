// The reading listing's record loop over the logger's test host: rows with
// the changed part of their time, values at the columns' places, the
// calculated channels' running state, the bar display's blocks, records
// keeping one value per channel, and the endings (printer refused a line,
// read error).
#include "views/print/listing_print.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/views/logger/logger_fake_host.h"
#include "core/model/sample_text.h"
#include "views/print/event_list.h"

namespace logger_test {
namespace {

class LinesSink : public ListingSink {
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
  std::vector<std::string> lines;
  int failAt = -1;
};

std::string Value(const SampleValue& v) {
  char out[40];
  ListingInputValue(v, 0, ChannelModel().Digits, ChannelModel().TextWidth, '.', out, sizeof out);
  return out;
}

class ListingPrintTest : public LoggerTest {
 protected:
  ListingRun Run(std::vector<ListingColumn>& columns, int32_t first, int32_t last) {
    PlaceListingColumns(columns.data(), static_cast<int>(columns.size()), {140, 120, 140, 400}, false);
    ListingRun run;
    run.columns = columns.data();
    run.count = static_cast<int>(columns.size());
    run.first = first;
    run.last = last;
    run.digits = ChannelModel().Digits;
    run.valueWidth = ChannelModel().TextWidth;
    run.progress = [](int percent, void* context) { static_cast<std::vector<int>*>(context)->push_back(percent); };
    run.context = &progress;
    return run;
  }
  std::vector<int> progress;
};

TEST_F(ListingPrintTest, RowsWrapUnderOneTimeAndCalculatedChannelsRun) {
  host.Fill(4);
  // Channel 1's mean, channel 2's mean, then #A (the sum of channels 1 and
  // 2) on the second line of each record.
  std::vector<ListingColumn> columns = {{{0, 1, 1}, 0, 0}, {{1, 1, 1}, 0, 0}, {{10, 1, 1}, 0, 0}};
  LinesSink sink;
  EXPECT_EQ(kListingDone, PrintListingRecords(&host, &sink, Run(columns, 1, 3)));
  ASSERT_EQ(6u, sink.lines.size());
  const char* const times[3] = {"00:00:01", "00:00:02", "00:00:03"};
  for (int r = 0; r < 3; ++r) {
    const FakeRecord& rec = host.records[r + 1];
    std::string first = times[r];
    first.resize(14, ' ');
    first += Value(rec.values[0][1]);
    first.resize(26, ' ');
    first += Value(rec.values[1][1]);
    EXPECT_EQ(first, sink.lines[2 * r]) << r;
    // #A: the sum of the means of record r + 1, as the logger shows it.
    char sum[40], cell[40];
    std::snprintf(sum, sizeof sum, "%.4fE-3", 12.345 + (r + 1) + 2000.0 + 100 * (r + 1));
    CalcCellText(sum, cell, sizeof cell);
    EXPECT_EQ(std::string(14, ' ') + cell, sink.lines[2 * r + 1]) << r;
  }
  EXPECT_EQ((std::vector<int>{0, 30, 60}), progress);
}

TEST_F(ListingPrintTest, CalculatedInputsComeFromTheMeanAndOthersAreEmpty) {
  host.Fill(2);
  host.records[1].values[0][1] = Reading(0, 3, kStateNoValue);  // no mean on record 1
  host.records[1].values[2][1] = Reading(5, 3);
  std::vector<ListingColumn> columns = {{{10, 1, 1}, 0, 0}};
  LinesSink sink;
  EXPECT_EQ(kListingDone, PrintListingRecords(&host, &sink, Run(columns, 0, 1)));
  ASSERT_EQ(2u, sink.lines.size());
  EXPECT_EQ("00:00:01       ---", sink.lines[1]);
  // Channel 3 is no input of #A: its slot is empty whatever the record holds.
  EXPECT_EQ(kStateEmpty, host.inputs[2].State);
}

TEST_F(ListingPrintTest, PrinterFailureAndReadErrorEndTheRows) {
  host.Fill(5);
  std::vector<ListingColumn> columns = {{{0, 1, 1}, 0, 0}};
  LinesSink refused;
  refused.failAt = 2;
  EXPECT_EQ(kListingStopped, PrintListingRecords(&host, &refused, Run(columns, 0, 4)));
  EXPECT_EQ(3u, refused.lines.size());
  host.failing.insert(2);
  LinesSink sink;
  EXPECT_EQ(kListingReadError, PrintListingRecords(&host, &sink, Run(columns, 0, 4)));
  EXPECT_EQ(2u, sink.lines.size());
  // Past the end the listing just stops.
  host.failing.clear();
  LinesSink shorter;
  EXPECT_EQ(kListingDone, PrintListingRecords(&host, &shorter, Run(columns, 3, 9)));
  EXPECT_EQ(2u, shorter.lines.size());
}

TEST_F(ListingPrintTest, BarModeNumbersTheBlocks) {
  host.Fill(1);
  std::vector<ListingColumn> columns = {{{0, 1, 1}, 0, 0}};
  ListingRun run = Run(columns, 0, 11);
  run.barMode = true;
  struct Blocks {
    std::vector<int> read;
    std::vector<int>* progress;
  } blocks{{}, &progress};
  run.context = &blocks;
  run.progress = nullptr;
  run.readBlock = [](int32_t row, void* context) {
    static_cast<Blocks*>(context)->read.push_back(row);
    return 1;
  };
  LinesSink sink;
  EXPECT_EQ(kListingDone, PrintListingRecords(&host, &sink, run));
  ASSERT_EQ(12u, sink.lines.size());
  EXPECT_EQ(0, sink.lines[0].rfind("00.", 0));
  EXPECT_EQ(0, sink.lines[11].rfind("11.", 0));
  EXPECT_EQ(12u, blocks.read.size());
}

TEST_F(ListingPrintTest, OneValuePerChannelShowsNumberAndUnit) {
  char out[40];
  ListingOneValue(Reading(2000.0, 4), 5, ',', out, sizeof out);
  SampleValue shown = Reading(2000.0, 4);
  FormatSampleValue(shown, 5);
  std::string want = shown.Text;
  for (char& c : want)
    if (c == '.') c = ',';
  EXPECT_EQ(want + " V", out);
  // Range 43 names the event kind of the value / 10.
  SampleValue event = Reading(24320.0, 43);
  ListingOneValue(event, 5, '.', out, sizeof out);
  EXPECT_STREQ(EventKindName(2432), out);
  ListingOneValue(Reading(1, 4, kStateNoValue), 5, '.', out, sizeof out);
  EXPECT_STREQ(" ---", out);
}

TEST(ListingChoice, DefaultColumnsAndSelectedRows) {
  ListingColumn columns[kListingMaxColumns];
  // Three stored values per channel: channels 1 and 3 give six columns.
  ASSERT_EQ(6, DefaultListingColumns(0x5, 3, columns));
  EXPECT_EQ(2, columns[5].slot.Channel);
  EXPECT_EQ(2, columns[5].slot.SubValue);
  // One value per channel: the mean alone.
  ASSERT_EQ(2, DefaultListingColumns(0x5, 1, columns));
  EXPECT_EQ(1, columns[0].slot.SubValue);
  // Ten channels of three values stop at twelve columns.
  EXPECT_EQ(kListingMaxColumns, DefaultListingColumns(0x3FF, 3, columns));
  int32_t first = 0, last = 0;
  EXPECT_TRUE(SelectedListingRows(9, 4, &first, &last));
  EXPECT_EQ(4, first);
  EXPECT_EQ(9, last);
  EXPECT_FALSE(SelectedListingRows(-1, 4, &first, &last));
}

TEST(ListingChoice, LegendUnitTakesTheCoupling) {
  AllocChannelTable();
  ChannelModel().Family = kFamilyI;
  M_Init();
  SelectFunctionTables();
  char out[24];
  ListingLegendUnit(3, 'A', "bar", out, sizeof out);
  EXPECT_STREQ("V AC", out);
  ListingLegendUnit(4, 'C', "bar", out, sizeof out);
  EXPECT_STREQ("V ACDC", out);
  ListingLegendUnit(FunctionEntryCount() - 1, 'D', "bar", out, sizeof out);
  EXPECT_STREQ("bar DC", out);
}

}  // namespace
}  // namespace logger_test
