#include "core/datafile/dbase_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "common/settings_helpers.h"
#include "common/text_ids.h"
#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_save.h"
#include "core/model/time_base.h"
#include "core/settings/settings_state.h"
#include "common/text_helpers.h"
#include "tests/core/datafile/mdf_test_support.h"

namespace {

using mdf_test::MdfFixture;

uint32_t Le32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8) |
         (static_cast<uint8_t>(b[at + 2]) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
}
unsigned Le16(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8);
}

class DbaseTest : public MdfFixture {
 protected:
  // A saved recording of `count` samples, open as data (state 1).
  void OpenRecording(int count) {
    Record(1000, count);
    const std::string path = dir.File("rec.mdf");
    host->saveNames = {path};
    ASSERT_EQ(SaveRecording(nullptr, 0), kSaveDone);
    ASSERT_TRUE(Open(path));
  }
};

TEST_F(DbaseTest, EmptyTable) {
  const std::string path = dir.File("empty.dbf");
  ASSERT_EQ(DbfOpen(path.c_str(), 0), 1);
  ASSERT_EQ(DbfClose(), 1);
  const std::string b = vt_test::ReadBytes(path);
  ASSERT_EQ(b.size(), 34u);
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(Le32(b, 4), 0u);
  EXPECT_EQ(Le16(b, 8), 33u);
  EXPECT_EQ(Le16(b, 10), 1u);
  EXPECT_EQ(b[32], '\x0D');
  EXPECT_EQ(b[33], '\x1A');
}

TEST_F(DbaseTest, FieldsAndRecordsAndAppending) {
  const std::string path = dir.File("t.dbf");
  ASSERT_EQ(DbfOpen(path.c_str(), 0), 1);
  ASSERT_EQ(DbfAddField("NAME", 0, 5, 0), 1);
  ASSERT_EQ(DbfAddField("VALUE", 1, 4, 1), 1);
  ASSERT_EQ(DbfNewRecord(), 1);
  ASSERT_EQ(DbfWriteField("abcdefgh", 5), 1);  // cut to the field
  ASSERT_EQ(DbfWriteField("1.5", 4), 1);
  EXPECT_EQ(DbfAddField("LATE", 0, 3, 0), 0);  // no field after a record
  ASSERT_EQ(DbfClose(), 1);
  std::string b = vt_test::ReadBytes(path);
  ASSERT_EQ(b.size(), 32u + 64 + 1 + 10 + 1);
  EXPECT_EQ(Le32(b, 4), 1u);
  EXPECT_EQ(Le16(b, 8), 97u);
  EXPECT_EQ(Le16(b, 10), 10u);
  EXPECT_EQ(b.substr(32, 5), std::string("NAME\0", 5));
  EXPECT_EQ(b[32 + 11], 'C');
  EXPECT_EQ(b[64 + 11], 'N');
  EXPECT_EQ(b[64 + 17], 1);
  EXPECT_EQ(b.substr(96), std::string("\x0D abcde1.5 \x1A"));

  // Appending overwrites the end mark; no second terminator.
  ASSERT_EQ(DbfOpen(path.c_str(), 1), 2);
  int fields = 0, length = 0;
  int32_t records = 0;
  ASSERT_EQ(DbfGetLayout(&fields, &records, &length), 1);
  EXPECT_EQ(fields, 2);
  EXPECT_EQ(records, 1);
  EXPECT_EQ(length, 10);
  ASSERT_EQ(DbfNewRecord(), 1);
  ASSERT_EQ(DbfWriteField("x", 5), 1);
  ASSERT_EQ(DbfWriteField("2", 4), 1);
  ASSERT_EQ(DbfClose(), 1);
  b = vt_test::ReadBytes(path);
  EXPECT_EQ(Le32(b, 4), 2u);
  EXPECT_EQ(b.substr(96), std::string("\x0D abcde1.5  x    2   \x1A"));
}

TEST_F(DbaseTest, WriteErrorClosesTheTable) {
  ASSERT_EQ(DbfOpen(dir.File("w.dbf").c_str(), 0), 1);
  ASSERT_EQ(DbfClose(), 1);
  EXPECT_EQ(DbfNewRecord(), 0);
  EXPECT_EQ(DbfWriteField("a", 3), 0);
  EXPECT_EQ(DbfClose(), 0);
}

TEST_F(DbaseTest, ExportTakesTheFirstHundredRecords) {
  OpenRecording(250);
  host->autoSetup.FileNumber = 7;
  std::snprintf(host->autoSetup.BaseName, sizeof host->autoSetup.BaseName, "MEASUREMENTS_OF_THE_DAY");
  const std::string path = dir.File("series.dbf");
  ASSERT_EQ(DbfExportRecording(path.c_str(), 0), 1);
  const std::string b = vt_test::ReadBytes(path);
  ASSERT_EQ(Le16(b, 8), 33u + 22 * 32);
  ASSERT_EQ(Le16(b, 10), static_cast<unsigned>(kDbfRecordingRecordLength));
  EXPECT_EQ(Le32(b, 4), 100u);
  EXPECT_EQ(b.size(), 33u + 22 * 32 + 100 * 351 + 1);
  const size_t first = 33 + 22 * 32;
  // "File" holds the base name cut to leave room for the whole file number.
  EXPECT_EQ(b.substr(first + 1 + 35, 15), "MEASUREMENTS007");
  EXPECT_EQ(b.substr(first + 351 + 1 + 35, 15), std::string(15, ' '));
  // Channel 1 (index 0) of sample 0: 0010.01 V; channel 3 on millivolts
  // carries the power of ten and the unit without its prefix.
  EXPECT_EQ(b.substr(first + 1 + 50, 15), "0010.01        ");
  EXPECT_EQ(b.substr(first + 1 + 65, 15), "V              ");
  EXPECT_EQ(b.substr(first + 1 + 50 + 4 * 15, 15), "0012.01E-3     ");
  EXPECT_EQ(b.substr(first + 1 + 65 + 4 * 15, 15), "V              ");
  // Channel 4 is not recorded: two empty fields.
  EXPECT_EQ(b.substr(first + 1 + 50 + 6 * 15, 30), std::string(30, ' '));

  // Appending a second export (a file number of four digits, a short base
  // name), and a table of other fields is refused.
  host->autoSetup.FileNumber = 1234;
  std::snprintf(host->autoSetup.BaseName, sizeof host->autoSetup.BaseName, "RUN");
  ASSERT_EQ(DbfExportRecording(path.c_str(), 0), 1);
  const std::string both = vt_test::ReadBytes(path);
  EXPECT_EQ(Le32(both, 4), 200u);
  EXPECT_EQ(both.substr(first + 100 * 351 + 1 + 35, 15), "RUN1234        ");
  host->autoSetup.FileNumber = 1234;
  std::snprintf(host->autoSetup.BaseName, sizeof host->autoSetup.BaseName, "MEASUREMENTS_OF_THE_DAY");
  const std::string third = dir.File("third.dbf");
  ASSERT_EQ(DbfExportRecording(third.c_str(), 0), 1);
  EXPECT_EQ(vt_test::ReadBytes(third).substr(first + 1 + 35, 15), "MEASUREMENT1234");
  const std::string other = dir.File("other.dbf");
  ASSERT_EQ(DbfOpen(other.c_str(), 0), 1);
  for (int i = 0; i < 21; ++i) ASSERT_EQ(DbfAddField("F", 0, 15, 6), 1);
  ASSERT_EQ(DbfClose(), 1);
  host->messages.clear();
  EXPECT_EQ(DbfExportRecording(other.c_str(), 0), 0);
  EXPECT_EQ(host->messages, std::vector<int>{text_id::kMsgNotDataFile});
}

// A table of a whole recording, written record by record as the converters
// and the benchmark write it: every byte of every record is where the
// table's layout puts it, across the blocks in which the table is written.
// Sample k of channel c reads ((k + 1) x 10 + c) x 100 + 1 hundredths of a
// volt; channels 3 to 10 are not recorded. The recording is written into the
// table four times over, 1.4 MB: past the first megabyte, after which the
// table goes out in larger blocks.
TEST_F(DbaseTest, EveryFieldOfALongTableLiesInItsPlace) {
  constexpr int kRecords = 1000;  // the ring of OpenRecording
  constexpr int kRows = 4 * kRecords;
  SetLiveMask(0x3);
  OpenRecording(kRecords);
  const std::string path = dir.File("long.dbf");
  ASSERT_EQ(DbfOpen(path.c_str(), 0), 1);
  ASSERT_EQ(DbfAddRecordingFields(), 1);
  uint8_t record[kMaxRecordBytes];
  for (int row = 0; row < kRows; ++row) {
    ASSERT_EQ(GetDataRecord(row % kRecords, record, 1), 1);
    ASSERT_EQ(DbfAppendRecordingRecord(record, row == 0 ? "FIRST" : ""), 1);
  }
  ASSERT_EQ(DbfClose(), 1);
  const std::string b = vt_test::ReadBytes(path);
  const size_t first = 33 + 22 * 32;
  ASSERT_EQ(b.size(), first + static_cast<size_t>(kRows) * 351 + 1);
  EXPECT_EQ(Le32(b, 4), static_cast<uint32_t>(kRows));
  EXPECT_EQ(b.back(), '\x1A');
  auto padded = [](std::string text, size_t width) { return text + std::string(width - text.size(), ' '); };
  for (int row = 0; row < kRows; ++row) {
    const int k = row % kRecords;
    const std::string r = b.substr(first + static_cast<size_t>(row) * 351, 351);
    std::string want = " " + padded(FormatTime(k * 0.5, nullptr, 0), 35) + padded(row == 0 ? "FIRST" : "", 15);
    for (int c = 0; c < 10; ++c) {
      if (c > 1) {
        want += std::string(30, ' ');
        continue;
      }
      const long hundredths = (((k + 1) * 10L + c) * 100 + 1) % 300000;
      char value[16];
      std::snprintf(value, sizeof value, "%04ld.%02ld", hundredths / 100, hundredths % 100);
      want += padded(value, 15) + padded("V", 15);
    }
    ASSERT_EQ(r, want) << "row " << row;
  }
}

// A table whose header claims more records than its file holds (here about
// 2^31, as a damaged header may) is refused as not a valid table and left as
// it is: appending would count on from the claimed number and overflow it.
TEST_F(DbaseTest, TableClaimingMoreRecordsThanItHoldsIsRefusedUntouched) {
  OpenRecording(3);
  const std::string path = dir.File("series.dbf");
  ASSERT_EQ(DbfExportRecording(path.c_str(), 0), 1);
  const std::string good = vt_test::ReadBytes(path);
  ASSERT_EQ(Le32(good, 4), 3u);

  struct Case {
    const char* what;
    uint32_t count;
    bool refused;
  } cases[] = {
      {"as written", 3, false},         {"fewer than held", 1, false},     {"one more than held", 4, true},
      {"near 2^31", 0x7FFFFFF0u, true}, {"above 2^31", 0xFFFFFFFFu, true},
  };
  for (const Case& c : cases) {
    std::string damaged = good;
    for (int i = 0; i < 4; ++i) damaged[4 + i] = static_cast<char>(c.count >> (8 * i));
    vt_test::WriteBytes(path, damaged);
    host->messages.clear();
    ASSERT_EQ(DbfOpen(path.c_str(), 1), 2) << c.what;
    int fields = 0, length = 0;
    int32_t records = -1;
    EXPECT_EQ(DbfGetLayout(&fields, &records, &length), c.refused ? 0 : 1) << c.what;
    if (!c.refused) {
      EXPECT_EQ(records, static_cast<int32_t>(c.count)) << c.what;
    }
    DbfClose();
    EXPECT_EQ(DbfExportRecording(path.c_str(), 0), c.refused ? 0 : 1) << c.what;
    if (c.refused) {
      EXPECT_EQ(host->messages, std::vector<int>{text_id::kMsgNotDataFile}) << c.what;
      EXPECT_EQ(vt_test::ReadBytes(path), damaged) << c.what;
      // Nothing can be written through the refused table.
      ASSERT_EQ(DbfOpen(path.c_str(), 1), 2);
      EXPECT_EQ(DbfNewRecord(), 0) << c.what;
      EXPECT_EQ(DbfWriteField("x", 3), 0) << c.what;
      EXPECT_EQ(DbfClose(), 0) << c.what;
      EXPECT_EQ(vt_test::ReadBytes(path), damaged) << c.what;
    } else {
      EXPECT_EQ(Le32(vt_test::ReadBytes(path), 4), c.count + 3) << c.what;
    }
  }
}

}  // namespace


// The texts of a channel whose field repeats are taken from the record
// before; a table written so is byte for byte the table of every field
// decoded and formatted, also across a change of display digits and of the
// decimal separator in the middle of the table.
TEST_F(DbaseTest, RepeatedFieldsGiveTheSameTableAsFormattingEachField) {
  constexpr int kRecords = 900;
  SetLiveMask(0x3FF);
  std::vector<SampleValue> samples;
  RecordMixed(kRecords, &samples);
  const std::string saved = dir.File("mixed.mdf");
  host->saveNames = {saved};
  ASSERT_EQ(SaveRecording(nullptr, 0), kSaveDone);
  ASSERT_TRUE(Open(saved));
  // Readings in the linearisation-table function show their table's label.
  const LutTable savedLuts = Settings().Luts;
  for (LutEntry& e : Settings().Luts.Entries) CopyBounded(e.Label, "TANK", sizeof e.Label);

  auto writeTable = [&](const std::string& path, int keep) {
    DbfKeepChannelTexts(keep);
    ASSERT_EQ(DbfOpen(path.c_str(), 0), 1);
    ASSERT_EQ(DbfAddRecordingFields(), 1);
    uint8_t record[kMaxRecordBytes];
    for (int k = 0; k < kRecords; ++k) {
      if (k == kRecords / 3) ChannelModel().DisplayDigits[2] = 4;
      if (k == kRecords / 2) DecimalSeparator() = ',';
      ASSERT_EQ(GetDataRecord(k, record, 1), 1);
      ASSERT_EQ(DbfAppendRecordingRecord(record, k == 0 ? "FIRST" : ""), 1);
    }
    ASSERT_EQ(DbfClose(), 1);
    ChannelModel().DisplayDigits[2] = 6;
    DecimalSeparator() = '.';
  };
  const std::string kept = dir.File("kept.dbf"), formatted = dir.File("formatted.dbf");
  writeTable(kept, 1);
  writeTable(formatted, 0);
  DbfKeepChannelTexts(1);
  const std::string a = vt_test::ReadBytes(kept), b = vt_test::ReadBytes(formatted);
  ASSERT_EQ(a.size(), 33u + 22 * 32 + kRecords * 351u + 1);
  const size_t first = 33 + 22 * 32;
  for (int k = 0; k < kRecords; ++k)
    ASSERT_EQ(a.substr(first + k * 351u, 351), b.substr(first + k * 351u, 351)) << "record " << k;
  EXPECT_EQ(a, b);
  // The mix reached the texts it is meant to: values with a power of ten,
  // overloads and channels without a value.
  EXPECT_NE(a.find("E-3"), std::string::npos);
  EXPECT_NE(a.find("0L"), std::string::npos);
  EXPECT_NE(a.find(','), std::string::npos);
  EXPECT_NE(a.find("TANK "), std::string::npos);
  Settings().Luts = savedLuts;
}

namespace {

double g_testBegin = 0;
double TestBegin() { return g_testBegin; }

}  // namespace

// The time field of the records of one second is the same as each time
// formatted on its own: across fractions of every length (the records of a
// type of microsecond times), whole seconds,
// day changes, times before the origin, both time forms, a begin time that
// moves in the middle of a second (clock form, also to a year past 9999),
// and the decimal separators, one of them outside the quick form.
TEST_F(DbaseTest, TimesOfOneSecondGiveTheSameTableAsFormattingEachTime) {
  OpenRecording(3);
  uint8_t record[kMaxRecordBytes];
  ASSERT_EQ(GetDataRecord(0, record, 1), 1);
  const int type = Recording().type;
  int microType = 0;
  while (microType < kMdfTypeCount && !(MdfType(microType).Unit == 0.000001 &&
                                        MdfType(microType).FieldKind == MdfType(type).FieldKind &&
                                        MdfType(microType).Prefix == MdfType(type).Prefix))
    ++microType;
  ASSERT_LT(microType, kMdfTypeCount);
  Recording().type = microType;
  std::vector<double> times;
  const double starts[] = {0, 59.98, 86399.5, 3 * 86400 + 3599.999, 1e6 + 0.123456, 4e8 + 0.7};
  const double steps[] = {0.01, 0.001, 0.25, 0.000001, 0.333333, 1.0};
  for (double start : starts)
    for (double step : steps)
      for (int i = 0; i < 12; ++i) times.push_back(start + i * step);
  times.insert(times.end(), {-5.0, -1e-8, -0.5, 0.0, 0.5, 1e-8, 0.9999999, 7.0000004});
  // The settings in force from the record of each index on.
  struct Change {
    size_t at;
    int mode;
    char separator;
    double begin;
  } changes[] = {
      {0, 0, '.', 0},           {100, 1, '.', 9.5e8},     {150, 1, '.', 9.5e8 + 0.5}, {200, 1, ',', 9.5e8 + 0.5},
      {260, 0, ',', 9.5e8},     {300, 1, ';', 9.5e8},     {330, 0, ';', 0},           {360, 1, '.', 4e11},
      {400, 1, '.', 4e11 + 86400},
  };
  const BeginTimeSource previousBegin = SetBeginTimeSource(&TestBegin);
  auto writeTable = [&](const std::string& path, int keep, std::vector<std::string>* formatted) {
    DbfKeepChannelTexts(keep);
    ASSERT_EQ(DbfOpen(path.c_str(), 0), 1);
    ASSERT_EQ(DbfAddRecordingFields(), 1);
    size_t next = 0;
    for (size_t k = 0; k < times.size(); ++k) {
      for (; next < std::size(changes) && changes[next].at == k; ++next) {
        TimeDisplayMode() = changes[next].mode;
        DecimalSeparator() = changes[next].separator;
        g_testBegin = changes[next].begin;
      }
      SetRecordTimes(record, times[k], 1);
      if (formatted) {
        std::string text = FormatTime(GetRecordTime(record), nullptr, 0);
        formatted->push_back(text.append(35 - text.size(), ' '));
      }
      ASSERT_EQ(DbfAppendRecordingRecord(record, ""), 1);
    }
    ASSERT_EQ(DbfClose(), 1);
  };
  const std::string kept = dir.File("kept.dbf"), plain = dir.File("plain.dbf");
  std::vector<std::string> formatted;
  writeTable(kept, 1, &formatted);
  writeTable(plain, 0, nullptr);
  DbfKeepChannelTexts(1);
  Recording().type = type;
  SetBeginTimeSource(previousBegin);
  TimeDisplayMode() = 0;
  DecimalSeparator() = '.';
  const std::string a = vt_test::ReadBytes(kept), b = vt_test::ReadBytes(plain);
  const size_t first = 33 + 22 * 32;
  ASSERT_EQ(a.size(), first + times.size() * 351u + 1);
  for (size_t k = 0; k < times.size(); ++k)
    ASSERT_EQ(a.substr(first + k * 351u + 1, 35), formatted[k]) << "record " << k << " time " << times[k];
  EXPECT_EQ(a, b);
  // The cases reached the texts they are meant to.
  for (const char* text : {"03 - 00:59:59,999 ", "2020.02.19 22:40:00;123456 ", "14678.03.05 06:13:20.7 ",
                           "14678.03.04 06:13:20.700001 ", "00:00:00.00001 "})
    EXPECT_NE(a.find(text), std::string::npos) << text;
}
