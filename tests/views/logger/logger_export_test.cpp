#include "views/logger/logger_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "tests/views/logger/logger_fake_host.h"

namespace logger_test {
namespace {

struct StringSink : ExportSink {
  bool Write(const char* text, size_t n) override {
    if (failAfter >= 0 && writes++ >= failAfter) return false;
    out.append(text, n);
    return true;
  }
  std::string out;
  int failAfter = -1, writes = 0;
};

class LoggerExportTest : public LoggerTest {
 protected:
  std::string Export(int32_t first, int32_t end, int* result = nullptr) {
    StringSink sink;
    const int r = WriteLoggerExport(first, end, sink);
    if (result) *result = r;
    return sink.out;
  }
};

TEST_F(LoggerExportTest, OneRecordWithHeaderLines) {
  host.Fill(3);
  Columns({{0, 1, 1}, {1, 1, 1}, {10, 1, 1}, {11, 1, 1}});
  Layout(5, 300);  // only some columns visible: the export takes all
  int r = 1;
  const std::string text = Export(1, 2, &r);
  EXPECT_EQ(r, kExportDone);
  EXPECT_EQ(text,
            " \tCh 1\tCh 2\t#A: sum\t#B\r\n"
            " \tV DC\tV DC\tV\t \r\n"
            " \t \t \t \t \r\n"
            "00:00:01\t13.345E-3\t2.1000\t2113.3450E-3\t1.000\r\n");
}

TEST_F(LoggerExportTest, SubValueLabelsEmptyCellsAndMissingRecords) {
  host.Fill(3);
  host.valueLines = 3;
  host.separator = ',';
  host.records[1].values[1][2] = Reading(0, 4, kStateNoValue);
  host.records[2].values[0][0] = Reading(0, 3, kStateEmpty);
  host.currentReading[1] = Reading(0, 4, kStateEmpty);  // no reading: the unit is " "
  Columns({{0, 0, 1}, {1, 2, 1}});
  Layout(5);
  const std::string text = Export(0, 5);
  EXPECT_EQ(text,
            " \tCh 1\tCh 2\r\n"
            " \tV DC\t \r\n"
            " \tMin\tMax\r\n"
            "00:00:00\t12,345E-3\t2,0000\r\n"
            "00:00:01\t13,345E-3\t \r\n"
            "00:00:02\t \t2,2000\r\n"
            "\r\n"
            "\r\n");
}

TEST_F(LoggerExportTest, VoltRangeHasNoExponentAndZeroNoSuffix) {
  host.Fill(1);
  host.records[0].values[0][1] = Reading(0, 3);
  Columns({{0, 1, 1}, {1, 1, 1}});
  Layout(5);
  const std::string text = Export(0, 1);
  const std::string last = text.substr(text.rfind("00:00:00"));
  EXPECT_EQ(last.find('E'), std::string::npos) << last;
}

TEST_F(LoggerExportTest, ReadErrorsAndFailedStateEndTheExport) {
  host.Fill(10);
  Columns({{0, 1, 1}});
  Layout(5);
  host.failing.insert(4);
  int r = 0;
  const std::string text = Export(0, 10, &r);
  EXPECT_EQ(r, kExportReadError);
  EXPECT_EQ(host.closePosts, 1);
  EXPECT_NE(text.find("00:00:03"), std::string::npos);
  host.failing.clear();
  host.calcFails = true;
  Columns({{0, 1, 1}, {11, 1, 1}});
  Export(0, 10, &r);
  EXPECT_EQ(r, kExportCalcFailed);
  // The header lines go out in one piece, the records in blocks: a sink
  // that fails the header or the records' block fails the export.
  host.calcFails = false;
  for (int failAfter : {0, 1}) {
    StringSink sink;
    sink.failAfter = failAfter;
    EXPECT_EQ(WriteLoggerExport(0, 10, sink), kExportWriteFailed) << failAfter;
  }
}

TEST_F(LoggerExportTest, HorizontalPositionChangesNothing) {
  host.Fill(4);
  Columns({{0, 1, 1}, {1, 1, 1}, {10, 1, 1}, {11, 1, 1}, {0, 0, 1}});
  LayoutLogger({84 + 6 + 2 * 86, 52, 60, 80, 10});
  const std::string before = Export(0, 4);
  ASSERT_TRUE(ScrollLoggerColumns(kLogPageDown, 0));
  EXPECT_EQ(Export(0, 4), before);
}

// Runs of equal readings and readings that differ in one field only: every
// cell of the export must be the cell the reading formats to on its own.
TEST_F(LoggerExportTest, RepeatedReadingsGiveTheCellsOfTheirOwnFormatting) {
  auto with = [](SampleValue v, int decPos) {
    v.DecPos = decPos;
    return v;
  };
  const SampleValue table[] = {
      Reading(12.345, 3),
      Reading(12.345, 3),                   // the same again
      with(Reading(12.345, 3), 1),          // another decimal position only
      Reading(-12.345, 3),                  // the sign only
      Reading(0.0, 3),
      Reading(-0.0, 3),
      Reading(-0.0004, 3),                  // rounds to zero: no minus sign
      Reading(99999.9, 3),                  // ranges up
      Reading(1e9, 4),                      // beyond every range: overload
      Reading(kOverloadValue, 4, kStateOverload),
      Reading(-kOverloadValue, 4, kStateOverload),
      Reading(kNoValueNumber, 4, kStateNoValue),
      Reading(0, 4, kStateEmpty),
      Reading(2.5, 4),
      Reading(2.5, 3),                      // the range only
      Reading(-1999.95, 4),
      Reading(std::nan(""), 3),
      with(Reading(7.5, 4), 0),
  };
  const int n = static_cast<int>(sizeof table / sizeof table[0]);
  host.records.assign(3 * n, FakeRecord{});
  for (int k = 0; k < 3 * n; ++k) {
    FakeRecord& r = host.records[k];
    r.time = k * 0.25;
    for (int s = 0; s < 3; ++s) {
      r.values[0][s] = table[k % n];          // changes every record
      r.values[1][s] = table[k / 3 % n];      // runs of three
      r.values[2][s] = table[(k * 7) % n];    // jumps about
    }
  }
  Columns({{0, 1, 1}, {1, 1, 1}, {2, 0, 1}, {0, 2, 1}});
  Layout(5);
  for (const auto& form : {std::make_pair('.', 5), std::make_pair(',', 4), std::make_pair('.', 6)}) {
    host.separator = form.first;
    host.channel2Width = form.second;
    const std::string text = Export(0, 3 * n);
    std::string expected;
    for (int k = 0; k < 3 * n; ++k) {
      const FakeRecord& r = host.records[k];
      expected += FormatTime(r.time, nullptr, 0);
      const SampleValue* cells[] = {&r.values[0][1], &r.values[1][1], &r.values[2][0], &r.values[0][2]};
      for (int i = 0; i < 4; ++i) {
        char cell[kLoggerCellSize];
        ExportCellText(*cells[i], i == 2 ? form.second : 5, form.first, cell, sizeof cell);
        expected += '\t';
        expected += cell;
      }
      expected += "\r\n";
    }
    ASSERT_GT(text.size(), expected.size());
    EXPECT_EQ(text.substr(text.size() - expected.size()), expected) << form.first << form.second;
  }
}

// A channel whose readings repeat the record read before takes that record's
// cell again; a record without a time in between has no cells and leaves the
// cells of the record before it, which must not be taken then.
TEST_F(LoggerExportTest, RepeatedChannelsTakeTheCellOfTheRecordBeforeOnly) {
  const SampleValue a = Reading(12.345, 3), b = Reading(-7.5, 3);
  const struct {
    double time;
    SampleValue value;
  } rows[] = {{0.0, a}, {1.0, a}, {-1.0, b}, {3.0, b}, {4.0, b}, {5.0, a}, {6.0, a}};
  host.records.assign(sizeof rows / sizeof rows[0], FakeRecord{});
  for (size_t k = 0; k < sizeof rows / sizeof rows[0]; ++k) {
    host.records[k].time = rows[k].time;
    for (int s = 0; s < 3; ++s) host.records[k].values[0][s] = rows[k].value;
  }
  Columns({{0, 1, 1}});
  Layout(5);
  for (bool tell : {false, true}) {
    host.tellRepeats = tell;
    std::string expected;
    for (const auto& row : rows) {
      if (row.time >= 0) {
        char cell[kLoggerCellSize];
        ExportCellText(row.value, 5, '.', cell, sizeof cell);
        expected += std::string(FormatTime(row.time, nullptr, 0)) + "\t" + cell;
      }
      expected += "\r\n";
    }
    const std::string text = Export(0, 7);
    ASSERT_GE(text.size(), expected.size());
    EXPECT_EQ(text.substr(text.size() - expected.size()), expected) << tell;
  }
}

// ---- The clipboard block ----

// A long export goes out in blocks: every line of it, across the block
// ends, is the line of its record exported on its own, and the text
// written to a file is the text in memory.
TEST_F(LoggerExportTest, LongExportIsTheLinesOfItsRecords) {
  constexpr int kRecords = 3000;  // about 150 KB: three blocks
  host.Fill(kRecords, 0.25);
  for (int k = 0; k < kRecords; k += 7) host.records[k].values[1][1] = Reading(0, 4, kStateNoValue);
  Columns({{0, 1, 1}, {1, 1, 1}, {0, 0, 1}, {1, 2, 1}, {10, 1, 1}});
  Layout(5);
  const std::string header = Export(0, 0);
  const std::string text = Export(0, kRecords);
  ASSERT_GT(text.size(), 2u * 65536);
  ASSERT_EQ(text.compare(0, header.size(), header), 0);
  size_t at = header.size();
  for (int k = 0; k < kRecords; ++k) {
    const std::string alone = Export(k, k + 1).substr(header.size());
    ASSERT_EQ(text.compare(at, alone.size(), alone), 0) << "record " << k;
    at += alone.size();
  }
  EXPECT_EQ(at, text.size());

  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  FileSink sink(f);
  ASSERT_EQ(WriteLoggerExport(0, kRecords, sink), kExportDone);
  std::string written(text.size() + 1, '\0');
  std::rewind(f);
  written.resize(std::fread(&written[0], 1, written.size(), f));
  std::fclose(f);
  EXPECT_EQ(written, text);
}

TEST_F(LoggerExportTest, ClipboardPlan) {
  struct Case {
    int32_t a, b;
    int columns, mode;
    int32_t first, end;
    bool cut, ask, tooLarge;
  };
  const Case cases[] = {
      {5, 5, 2, 0, 5, 6, false, false, false},          // one row: no question
      {9, 3, 2, 0, 3, 10, false, false, false},         // ends in either order
      {0, 69999, 2, 0, 0, 65530, true, true, false},    // 70,000 records: cut, then asked
      {0, 60000, 12, 1, 0, 60001, false, true, false},
      {0, 65529, 5000, 1, 0, 65530, false, false, true},  // above 100,000,000 characters
  };
  for (const Case& c : cases) {
    const ClipPlan p = PlanClipboardCopy(c.a, c.b, c.columns, 13, c.mode);
    SCOPED_TRACE(c.b);
    EXPECT_EQ(p.first, c.first);
    EXPECT_EQ(p.end, c.end);
    EXPECT_EQ(p.cut, c.cut);
    EXPECT_EQ(p.tooLarge, c.tooLarge);
    if (!c.tooLarge) {
      EXPECT_EQ(p.ask, c.ask);
    }
  }
  const ClipPlan one = PlanClipboardCopy(0, 0, 2, 13, 0);
  EXPECT_EQ(one.size, static_cast<size_t>(2 + 2 * 14 + 21 + (2 * 33 + 2) * 3));
  EXPECT_EQ(PlanClipboardCopy(0, 69999, 2, 13, 0).requested, 70000);
}

TEST_F(LoggerExportTest, AppendClipTextLeavesThePositionOnTheTerminator) {
  ClipBlock block;
  ASSERT_TRUE(block.Grow(4));
  EXPECT_EQ(AppendClipText(block, "ab"), 2);
  EXPECT_EQ(AppendClipText(block, ""), 0);
  EXPECT_EQ(AppendClipText(block, "cdefgh"), 6);  // beyond the first size: the block grows
  EXPECT_EQ(block.length, 8u);
  EXPECT_STREQ(block.data, "abcdefgh");
  EXPECT_GE(block.size, 9u);
}

// Long labels make the text longer than the estimate; it must still land
// whole inside the block.
TEST_F(LoggerExportTest, TextLongerThanTheEstimateGrowsTheBlock) {
  host.Fill(3);
  host.label = std::string(150, 'L');
  Columns({{0, 1, 1}, {1, 1, 1}, {0, 0, 1}, {1, 0, 1}});
  Layout(5);
  const ClipPlan plan = PlanClipboardCopy(0, 0, 4, 13, 0);
  const std::string expected = Export(0, 1);
  ASSERT_GT(expected.size() + 1, plan.size);  // the estimate is no upper bound

  struct CountingBlock : ClipBlock {
    bool Grow(size_t want) override {
      ++grows;
      return ClipBlock::Grow(want);
    }
    int grows = 0;
  } block;
  ASSERT_TRUE(block.Grow(plan.size));
  block.grows = 0;
  ASSERT_EQ(WriteLoggerExport(0, 1, block), kExportDone);
  EXPECT_EQ(std::string(block.data), expected);
  EXPECT_EQ(block.length, expected.size());
  EXPECT_GE(block.grows, 1);

  // A block that cannot grow fails the export instead of writing past it.
  struct FixedBlock : ClipBlock {
    bool Grow(size_t want) override { return want <= size; }
  } fixed;
  static char storage[64];
  fixed.data = storage;
  fixed.size = sizeof storage;
  EXPECT_EQ(WriteLoggerExport(0, 1, fixed), kExportWriteFailed);
  EXPECT_LT(fixed.length, sizeof storage);
}

TEST_F(LoggerExportTest, FileSinkWritesThePieces) {
  host.Fill(2);
  Columns({{0, 1, 1}});
  Layout(5);
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  FileSink sink(f);
  ASSERT_EQ(WriteLoggerExport(0, 2, sink), kExportDone);
  std::rewind(f);
  char buffer[512] = {};
  const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buffer, n), Export(0, 2));
}

}  // namespace
}  // namespace logger_test
