/*
 * Checks the exports of stored records to dBASE tables and to text files of fixed width, and the
 * loading of stored daily values and statistics into the shared tables. A test builds a record in
 * memory, turns it into bytes with Loaded, runs an export and compares the file it reads back.
 * Records hold events and interval blocks newest first, while the exported rows run from the
 * oldest to the newest. The functions get the byte size beside the pointer and return 0 for a
 * record that does not hold the area they need.
 */
#include "drivers/family_k/record_exports.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "common/le_bytes.h"
#include "drivers/family_k/data_points.h"
#include "drivers/family_k/found_devices.h"
#include "drivers/family_k/mem_file.h"
#include "drivers/family_k/point_names.h"
#include "tests/drivers/family_k/fake_loggers.h"
#include "tests/drivers/family_k/mem_file_builder.h"
#include "tests/test_support.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace {

using fake_k::Append;
using fake_k::Words;

const int32_t kDay = fake_k::DeviceDay(2024, 5, 17);
int32_t Ms(int h, int m, int s, int ms = 0) { return fake_k::Ms(h, m, s, ms); }

// Language texts of the test: event names "N<k>" with their arguments,
// short and long phase names, unit texts.
int VT_STDCALL Texts(int id, char* out, int size) {
  std::string text;
  // Event name k has the id 28747 + k, with k from -2 to 20. Name 12 takes two numbers, 9, 10 and
  // 19 take none and the others one, so each template has to match the arguments passed for it.
  const int k = id - 28747;
  if (k >= -2 && k <= 20)
    text = k == 12 ? "N12 %d %d" : (k == 9 || k == 10 || k == 19) ? "N" + std::to_string(k)
                                                                    : "N" + std::to_string(k) + " %d";
  else if (id >= 28679 && id <= 28682)
    text = "S" + std::to_string(id - 28679);
  else if (id >= 28675 && id <= 28678)
    text = "Long" + std::to_string(id - 28675);
  else if (id >= 28659 && id <= 28674)
    text = "u" + std::to_string(id - 28659);
  snprintf(out, static_cast<size_t>(size), "%s", text.c_str());
  return static_cast<int>(text.size());
}

// The field-name resources of the library.
int Names(int id, char* out, int size) {
  // DP_N_%d is a pattern that the export fills with the column number, from DP_N_1 to DP_N_40.
  const char* name = id == 28657 ? "TIME" : id == 28658 ? "DP_N_%d" : id == 28776 ? "TIME" : id == 28777 ? "EV_NAME"
                     : id == 28778 ? "VALUE" : id == 28779 ? "DURATION" : "";
  snprintf(out, static_cast<size_t>(size), "%s", name);
  return static_cast<int>(strlen(name));
}

// A dBASE III table read back: field names and widths, records as trimmed
// texts.
struct Table {
  std::vector<std::string> names;
  std::vector<int> widths;
  std::vector<std::vector<std::string>> rows;
  int recordLength = 0;
};
Table ReadTable(const std::string& path) {
  const std::string b = vt_test::ReadBytes(path);
  Table t;
  // 32 bytes of header and the end mark of the field list are the least a table can have; anything
  // shorter gives an empty result.
  if (b.size() < 33) return t;
  const auto* p = reinterpret_cast<const uint8_t*>(b.data());
  const uint32_t records = GetLE32(p + 4);
  const int headerLength = GetLE16(p + 8);
  t.recordLength = GetLE16(p + 10);
  // Field descriptors take 32 bytes each and end with 0x0D. A name may fill its 11 bytes without a
  // closing zero, hence strnlen; the width is at byte 16.
  for (int at = 32; at + 32 <= headerLength && p[at] != 0x0D; at += 32) {
    t.names.push_back(std::string(reinterpret_cast<const char*>(p + at), strnlen(reinterpret_cast<const char*>(p + at), 11)));
    t.widths.push_back(p[at + 16]);
  }
  for (uint32_t r = 0; r < records; ++r) {
    // The 1 skips the deletion mark that precedes the fields of each record.
    size_t at = headerLength + r * static_cast<size_t>(t.recordLength) + 1;
    std::vector<std::string> row;
    for (int w : t.widths) {
      std::string field = b.substr(at, static_cast<size_t>(w));
      while (!field.empty() && field.back() == ' ') field.pop_back();
      row.push_back(field);
      at += static_cast<size_t>(w);
    }
    t.rows.push_back(row);
  }
  return t;
}

// Loaded record bytes (version byte set).
std::vector<uint8_t> Loaded(const mdv::Record& r, int version = 6) {
  mdv::Bytes body = mdv::RecordBody(r);
  // Byte 199 holds the file version and is set once the body is built. The text export accepts 6
  // but refuses 5.
  body[199] = static_cast<uint8_t>(version);
  return body;
}

// Events of one morning, newest first.
mdv::Record EventRecord() {
  mdv::Record r;
  r.spauf = 0;
  r.vintlim = 95;
  r.nominal = 23000;
  // A short event code is four times the kind plus the phase: 20 and 24 start and end an event in
  // phase 0, 21 starts one in phase 1. The last two arguments are the duration in hundredths of a
  // second and the value, so 150 and 960 read 1.5 s and 96.0.
  Words& e = r.events;
  Append(e, fake_k::ShortEvent(kDay, Ms(10, 0, 5), 24, 0, 30));        // end of phase 0
  Append(e, fake_k::ShortEvent(kDay, Ms(10, 0, 2, 500), 20, 0, 900));  // its start
  Append(e, fake_k::LongEvent(kDay, Ms(10, 0, 2, 520), 0, {23100, 20000, 21000, 22000}));
  Append(e, fake_k::ShortEvent(kDay, Ms(9, 59, 0), 2, 150, 960));
  Append(e, fake_k::ShortEvent(kDay, Ms(9, 58, 0), 47, 0, 1));
  Append(e, fake_k::ShortEvent(kDay, Ms(9, 57, 0), 21, 0, 850));  // a start without an end
  Append(e, fake_k::ShortEvent(kDay, Ms(9, 56, 0), 61, 0, 1234));
  Append(e, fake_k::ShortEvent(kDay, Ms(9, 55, 0), 10, 20, 500));
  Append(e, fake_k::ShortEvent(kDay, Ms(9, 54, 0), 53, 0, 1100));
  return r;
}

class RecordExportsTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetDataPoints();
    // The exports take the decimal sign from the user's settings; a fixed point keeps the expected
    // texts the same on each machine.
    SetUserProfileValue("intl", "sDecimal", ".");
  }
  vt_test::TempDir dir;
};

// A start and its end become one row with the start's time, the duration 10:00:05 - 10:00:02.500 =
// 2.5 s and the end's value, 3.0. The start without an end gets 0.01 s. Code 47 has no name and
// gives no row, and neither does the long event.
TEST_F(RecordExportsTest, EventTableInTimeOrderWithDurationsFromTheEnds) {
  std::vector<uint8_t> record = Loaded(EventRecord());
  const std::string path = dir.File("E.DBF");
  int warning = 7;
  // With -1 passed as the limit, the 95 that turns code 2 into 102 comes from the record itself.
  ASSERT_EQ(ExportEventsToDbf(record.data(), record.size(), path.c_str(), 0, "5/4711 17.05.2024", Texts, Names,
                              &warning, -1),
            1);
  EXPECT_EQ(warning, 7);  // set by the caller
  Table t = ReadTable(path);
  EXPECT_EQ(t.names, (std::vector<std::string>{"TIME", "EV_NAME", "VALUE", "DURATION"}));
  EXPECT_EQ(t.widths, (std::vector<int>{35, 30, 30, 30}));
  // One byte for the deletion mark, 35 for the time and 3 * 30 for the other fields.
  EXPECT_EQ(t.recordLength, 126);
  const std::vector<std::vector<std::string>> rows = {
      {"5/4711 17.05.2024", "", "%", "s"},
      {"17.05.2024 09:54:00", "N13 2", "110.0", "0.01"},
      {"17.05.2024 09:55:00", "N2 3", "50.0", "0.2"},
      {"17.05.2024 09:56:00", "N20 2", "12.34", ""},
      {"17.05.2024 09:57:00", "N5 2", "85.0", "0.01"},
      {"17.05.2024 09:59:00", "N15 3", "96.0", "1.5"},  // code 2 above the limit 95: 102
      {"17.05.2024 10:00:02", "N5 1", "3.0", "2.5"},
  };
  EXPECT_EQ(t.rows, rows);
}

TEST_F(RecordExportsTest, EventTextFileLinesAreSixtyCharacters) {
  std::vector<uint8_t> record = Loaded(EventRecord());
  const std::string path = dir.File("EVENTS.HUE");
  ASSERT_EQ(ExportEventsToText(record.data(), record.size(), path.c_str(), "SITE1", 95), 1);
  const std::string golden =
      "SITE1   1230.0170524095400000000010248" "3.0000.0000.0S000000\r\n"
      "SITE1   1230.0170524095500000000200300" "0.0000.0000.0H000000\r\n"
      "SITE1   1230.0170524095600000000000200" "0.0000.0000.0I000000\r\n"
      "SITE1   1230.0170524095700000000010200" "0.0000.0000.0I000000\r\n"
      "SITE1   1230.0170524095900000001500300" "0.0000.0000.0I000000\r\n"
      "SITE1   1230.0170524100002500002500120" "0.0000.0231.0I000000\r\n";
  EXPECT_EQ(vt_test::ReadBytes(path), golden);
  // Records of older files carry no nominal voltage: refused.
  record = Loaded(EventRecord(), 5);
  EXPECT_EQ(ExportEventsToText(record.data(), record.size(), path.c_str(), "SITE1", 95), 0);
}

// A number too large for its field is held at the largest that fits, because a wider one would
// shift the columns after it: 999.95 is written 999.9, not 1000.0, and 1234.5 s becomes 999999 ms.
// A duration of 12.5 ms is rounded up to 000013.
TEST_F(RecordExportsTest, TextLineLimits) {
  struct Case {
    double nominal, duration, extreme;
    const char* expected;
  } cases[] = {
      {999.95, 1234.5, 1500, "T       1999.90101900000000009999991999.9000.0000.0S000000\r\n"},
      {230, 0.0125, 0, "T       1230.00101900000000000000131000.0000.0000.0S000000\r\n"},
  };
  for (const Case& c : cases) {
    const std::string line = SpaRecord("T", "1", c.nominal, 0, c.duration, 1, c.extreme, 0, 0, 'S');
    EXPECT_EQ(line, c.expected) << c.nominal;
    EXPECT_EQ(line.size(), 60u);
  }
  EXPECT_EQ(SpaRecord("LONGTITLE", "1", 0, 0.57, 0, 1, 0, 0, 0, 'H').substr(0, 8), "LONGTITL");
  // Time 0 is the start of 1 January 1990, so 0.57 s gives the date 010190 and the time 000000570,
  // from hours down to milliseconds.
  EXPECT_EQ(SpaRecord("X", "1", 0, 0.57, 0, 1, 0, 0, 0, 'H').substr(14, 15), "010190000000570");
}

TEST_F(RecordExportsTest, IntervalTableFromTheOldestRow) {
  mdv::Record r;
  r.spauf = 1;
  // Codes 28 and 29 are the two words of WP and share one column. 0x4000 sets phase code 1, which
  // leads to S1 and Long1.
  r.intervals = mdv::Columns({4, 28, 29, 10 | 0x4000});
  // Eight words over four columns make two rows, the first at the block time 12:30 and the next 15
  // minutes earlier. The high word of WP comes first: 1 and 2 make 65538, shown as 6553.8.
  Append(r.intervals, fake_k::IntervalRecord(kDay, Ms(12, 30, 0), 3, {23012, 1, 2, 523, 23000, 0, 5, 510}));
  Append(r.intervals, fake_k::IntervalRecord(kDay, Ms(11, 0, 0), 0, {23100, 0, 7, 499}));
  std::vector<uint8_t> record = Loaded(r);
  const std::string path = dir.File("S.DBF");
  ASSERT_EQ(ExportIntervalsToDbf(record.data(), record.size(), path.c_str(), 0, "title", Texts, Names), 1);
  Table t = ReadTable(path);
  ASSERT_EQ(t.names.size(), 41u);
  EXPECT_EQ(t.names[0], "TIME");
  EXPECT_EQ(t.names[1], "DP_N_1");
  EXPECT_EQ(t.names[40], "DP_N_40");
  EXPECT_EQ(t.recordLength, 636);
  // Names, codes, units and phases take four rows, followed by three rows of values.
  ASSERT_EQ(t.rows.size(), 7u);
  auto head = [](const std::vector<std::string>& row) { return std::vector<std::string>(row.begin(), row.begin() + 5); };
  EXPECT_EQ(head(t.rows[0]), (std::vector<std::string>{"title", "U1N/U12 S0", "WP S0", "I1 S1", "----"}));
  EXPECT_EQ(t.rows[0][40], "----");
  EXPECT_EQ(head(t.rows[1]), (std::vector<std::string>{"", "4", "28", "10", ""}));
  EXPECT_EQ(head(t.rows[2]), (std::vector<std::string>{"", "u2", "u8", "u3", ""}));
  EXPECT_EQ(head(t.rows[3]), (std::vector<std::string>{"", "Long0", "Long0", "Long1", ""}));
  EXPECT_EQ(head(t.rows[4]), (std::vector<std::string>{"17.05.2024 11:00:00", "231.00", "0.7", "4.99", ""}));
  EXPECT_EQ(head(t.rows[5]), (std::vector<std::string>{"17.05.2024 12:15:00", "230.00", "0.5", "5.10", ""}));
  EXPECT_EQ(head(t.rows[6]), (std::vector<std::string>{"17.05.2024 12:30:00", "230.12", "6553.8", "5.23", ""}));
}

TEST_F(RecordExportsTest, TablesAppendOnlyToTheirOwnLayout) {
  std::vector<uint8_t> events = Loaded(EventRecord());
  mdv::Record r;
  // SPAUF 2 means that the record holds both events and intervals, so the interval export below
  // fails on the layout of the table, not on a missing block.
  r.spauf = 2;
  r.events = fake_k::ShortEvent(kDay, Ms(8, 0, 0), 10, 0, 1);
  r.intervals = mdv::Columns({4});
  Append(r.intervals, fake_k::IntervalRecord(kDay, Ms(12, 30, 0), 1, {1}));
  std::vector<uint8_t> both = Loaded(r);
  const std::string path = dir.File("T.DBF");
  int warning = 0;
  ASSERT_EQ(ExportEventsToDbf(events.data(), events.size(), path.c_str(), 0, "a", Texts, Names, &warning, 0), 1);
  EXPECT_EQ(ExportIntervalsToDbf(both.data(), both.size(), path.c_str(), 1, "b", Texts, Names), 0);
  // Adds a title row and one event to the seven rows already there; the refused interval export
  // has left nothing between them.
  ASSERT_EQ(ExportEventsToDbf(both.data(), both.size(), path.c_str(), 1, "c", Texts, Names, &warning, 0), 1);
  Table t = ReadTable(path);
  EXPECT_EQ(t.names.size(), 4u);
  ASSERT_EQ(t.rows.size(), 7u + 2u);
  EXPECT_EQ(t.rows[7][0], "c");
  EXPECT_EQ(t.rows[8][0], "17.05.2024 08:00:00");
}

TEST_F(RecordExportsTest, RecordsThatDoNotHoldTheirAreasAreRefused) {
  mdv::Record r = EventRecord();
  std::vector<uint8_t> record = Loaded(r);
  const std::string path = dir.File("X.DBF");
  int warning = 0;
  struct Case {
    const char* what;
    size_t size;
    // The first size is one byte less than the 256 bytes of header plus two for each event word.
    // The second case keeps the full size but declares intervals only, while the bytes behind the
    // header are events.
    int spauf;
  } cases[] = {{"short handle", 256 + r.events.size() * 2 - 1, 0}, {"no event block", record.size(), 1}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = record;
    mdv::Put16(bytes, 28, c.spauf);
    EXPECT_EQ(ExportEventsToDbf(bytes.data(), c.size, path.c_str(), 0, "", Texts, Names, &warning, 0), 0) << c.what;
    EXPECT_EQ(ExportEventsToText(bytes.data(), c.size, path.c_str(), "", 99), 0) << c.what;
    EXPECT_EQ(ExportIntervalsToDbf(bytes.data(), c.size, path.c_str(), 0, "", Texts, Names), 0) << c.what;
  }
  // An interval block whose last block claims more values than the area
  // holds: the blocks before it are exported.
  mdv::Record i;
  i.spauf = 1;
  i.intervals = mdv::Columns({4});
  Append(i.intervals, fake_k::IntervalRecord(kDay, Ms(12, 0, 0), 1, {1}));
  Append(i.intervals, fake_k::IntervalRecord(kDay, Ms(11, 0, 0), 1, {2, 3}));
  // The second block announces two values but now holds one. It is dropped whole, which leaves the
  // four heading rows and the single value of the first block.
  i.intervals.pop_back();
  std::vector<uint8_t> cut = Loaded(i);
  ASSERT_EQ(ExportIntervalsToDbf(cut.data(), cut.size(), path.c_str(), 0, "", Texts, Names), 1);
  EXPECT_EQ(ReadTable(path).rows.size(), 5u);
  // The output cannot be made.
  EXPECT_EQ(ExportEventsToText(record.data(), record.size(), dir.File("no/such/folder.HUE").c_str(), "", 99), 0);
}

TEST_F(RecordExportsTest, LongDurationsWarn) {
  mdv::Record r;
  r.spauf = 0;
  // The end lies 20 days after the start, enough to set the warning and to show the duration with
  // days in front.
  Append(r.events, fake_k::ShortEvent(kDay + 20, Ms(0, 0, 0), 24, 0, 5));
  Append(r.events, fake_k::ShortEvent(kDay, Ms(0, 0, 0), 20, 0, 5));
  std::vector<uint8_t> record = Loaded(r);
  int warning = 0;
  const std::string path = dir.File("W.DBF");
  ASSERT_EQ(ExportEventsToDbf(record.data(), record.size(), path.c_str(), 0, "", Texts, Names, &warning, 0), 1);
  EXPECT_EQ(warning, 1);
  EXPECT_EQ(ReadTable(path).rows[1][3], "20.00:00:00");
}

#ifndef _WIN32
// A full disk: every export reports the failed write.
TEST_F(RecordExportsTest, AFullDiskFailsTheExports) {
  mdv::Record r = EventRecord();
  // The output has to outgrow the limit of 4000 bytes set below: 200 table rows of 126 bytes, or
  // 200 text lines of 60.
  for (int i = 0; i < 200; ++i) Append(r.events, fake_k::ShortEvent(kDay, Ms(8, 0, 0), 10, 20, 500));
  std::vector<uint8_t> record = Loaded(r);
  mdv::Record i;
  i.spauf = 1;
  i.intervals = mdv::Columns({4});
  for (int k = 0; k < 50; ++k) Append(i.intervals, fake_k::IntervalRecord(kDay, Ms(7, 0, 0), 1, Words(50, 1)));
  std::vector<uint8_t> intervals = Loaded(i);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  // Writing past the limit raises SIGXFSZ, which ends the process by default. Once it is ignored,
  // the write fails with an error that the exports can report.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved;
  // Only the soft limit is lowered, since a process without privileges could not raise the hard
  // one again.
  limit.rlim_cur = 4000;
  setrlimit(RLIMIT_FSIZE, &limit);
  int warning = 0;
  const int events = ExportEventsToDbf(record.data(), record.size(), dir.File("E.DBF").c_str(), 0, "", Texts, Names,
                                       &warning, 0);
  const int text = ExportEventsToText(record.data(), record.size(), dir.File("E.HUE").c_str(), "", 99);
  const int table = ExportIntervalsToDbf(intervals.data(), intervals.size(), dir.File("S.DBF").c_str(), 0, "", Texts,
                                         Names);
  // The limit and the signal setting hold for the whole process, so both are put back before the
  // expectations and later tests run.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(events, 0);
  EXPECT_EQ(text, 0);
  EXPECT_EQ(table, 0);
}
#endif

TEST(EventNames, DataPointNamesWithPhases) {
  char description[50], name[50];
  EXPECT_EQ(NameOfCode(4, description, sizeof description, name, Texts, 0), 1);
  EXPECT_STREQ(name, "U1N/U12");
  // The two bits from 14 up carry the phase; with 0 the name gets no suffix.
  EXPECT_EQ(NameOfCode(4 | (3 << 14), description, sizeof description, name, Texts, 0), 1);
  EXPECT_STREQ(name, "U1N/U12 (v)");
  EXPECT_EQ(std::string(description).substr(std::string(description).size() - 8), " (Long3)");
  // The size given for the description also limits the name: 6 leaves five characters and the
  // closing zero.
  NameOfCode(10 | (1 << 14), description, 6, name, Texts, 0);
  EXPECT_STREQ(name, "I1 (=");  // cut to size - 1
  EXPECT_EQ(NameOfCode(47, description, sizeof description, name, Texts, 1), 0);
  EXPECT_STREQ(description, "?? 47(0) ??");
  for (const auto& limit : std::vector<std::pair<int, int>>{{89, 99}, {90, 90}, {100, 100}, {101, 99}, {-1, 99}})
    EXPECT_EQ(TextExportLimit(limit.first), limit.second) << limit.first;
}

// With 0x8000 set, the number n from bit 6 up gives the phase n % 3 + 1 and a count n / 3 + 1: 4
// becomes 2 and 2, while 125 becomes 3 and 42 and is not valid. A count of 1 uses name 11, which
// shows the phase alone. An unknown code is printed with code >> 6 in brackets, as in 200(3).
TEST(EventNames, ByCode) {
  struct Case {
    int code;
    const char* text;
    int valid;
  } cases[] = {
      {0x8000 | (1 << 6), "N11 2", 1},   {0x8000 | (4 << 6), "N12 2 2", 1},  {0x8000 | (125 << 6), "??N12 3 42??", 0},
      {3, "N0 4", 0},                    {36, "N10", 1},                      {37, "N9", 1},
      {38, "N19", 1},                    {35, "?? 35(0) ??", 0},              {41, "N-2 2", 1},
      {43, "?? 43(0) ??", 0},            {45, "N-1 2", 1},                    {47, "?? 47(0) ??", 0},
      {55, "N13 4", 0},                  {60, "N20 1", 1},                    {113, "N18 2", 1},
      {115, "?? 115(1) ??", 0},          {200, "?? 200(3) ??", 0},
  };
  for (const Case& c : cases) {
    char out[64];
    EXPECT_EQ(EventName(c.code, out, sizeof out, Texts), c.valid) << c.code;
    EXPECT_STREQ(out, c.text) << c.code;
  }
  char small[4];
  EventName(36, small, sizeof small, Texts);
  EXPECT_STREQ(small, "N10");
  int phase = -1;
  // The added 64 does not hide the start code 22. The phase returned counts from 0, whereas the
  // names print it from 1.
  EXPECT_EQ(StartEventPhase(22 + 64, &phase), 1);
  EXPECT_EQ(phase, 2);
  EXPECT_EQ(EndEventPhase(57, &phase), 1);
  EXPECT_EQ(phase, 1);
  EXPECT_EQ(EndEventPhase(27, &phase), 0);
  const std::pair<int, char> letters[] = {{19, 'H'}, {20, 'I'}, {27, 'I'}, {28, 'S'}, {59, 'S'},
                                          {60, 'I'}, {68, 'H'}, {74, 'H'}, {75, 'I'}, {102, 'I'}};
  for (const auto& l : letters) EXPECT_EQ(EventKindLetter(l.first), l.second) << l.first;
}

TEST_F(RecordExportsTest, StoredDailyValuesAndStatistics) {
  mdv::Record r;
  r.spauf = 0;
  r.typ = 1;
  r.day = kDay;
  r.ms = Ms(6, 0, 0);
  r.voltDecimals = 1;
  r.currentDecimals = 2;
  r.serial = 4711;
  // Index 366 is where the record keeps code 905, which is loaded into y[0].
  r.harmonics[366] = 27;  // 905
  r.daily[0] = Words{100, 200, 300, 10, 20, 30};
  // These values take two words each, low word first, so 5 and 0 give the 5 expected in row 6,
  // right after the six values of the first block.
  r.daily[1] = Words{5, 0, 6, 0};
  r.daily[2] = Words{1, 2, 3, 4, 5, 6, 7};
  r.daily[3] = Words(56, 9);
  std::vector<uint8_t> record = Loaded(r);
  ASSERT_EQ(PrepareStoredDaily(record.data(), record.size()), 1);
  EXPECT_STREQ(DailyTable()[0].valueText, "1.00");  // I1MAX with two current decimals
  EXPECT_EQ(DailyTable()[6].raw, 5);
  EXPECT_EQ(LiveTable()[kLiveTyp].raw, 1);
  EXPECT_EQ(Harmonics().y[0], 27);
  EXPECT_EQ(LiveTable()[kLiveSnr].raw, 4711);
  // Reads the shared tables, so it depends on the PrepareStoredDaily call above.
  const std::vector<std::string> harmonics = DailyHarmonicLines(Texts);
  ASSERT_EQ(harmonics.size(), 40u);
  EXPECT_EQ(harmonics[0], "UTHDD\t2.7\tu1");
  // Daily values belong to the day before the record's own date, here the 16th.
  EXPECT_NE(std::string(FoundDevices().dayBeforeText).find("16"), std::string::npos);
  ASSERT_EQ(PrepareStoredStatistics(record.data(), record.size()), 1);
  EXPECT_EQ(ParameterTable()[kParStatistics].raw, 9);
  const std::vector<std::string> lines = StatisticsLines(Texts);
  ASSERT_EQ(lines.size(), 51u + 120u);
  // The stored 9 reads 01:30, that is 90 minutes, so one count is ten minutes.
  EXPECT_EQ(lines[0], "\tUU1T\t01:30\t");  // tenths of minutes, in hours and minutes
  EXPECT_EQ(lines[51].substr(lines[51].find('\t')), "\tU1THDT\t0\t");
  EXPECT_NE(std::string(FoundDevices().dateTimeText).find("06:00:00"), std::string::npos);

  // A damaged device day: the day before it is no date, and no fault.
  mdv::Record odd = r;
  // No int32_t lies below this one, so the day before it cannot be formed; the load must still
  // succeed.
  odd.day = INT32_MIN;
  std::vector<uint8_t> oddBytes = Loaded(odd);
  EXPECT_EQ(PrepareStoredDaily(oddBytes.data(), oddBytes.size()), 1);

  struct Case {
    const char* what;
    int version;
    size_t cut;  // bytes cut off the end
    int daily;   // block whose length is set to 0
  } cases[] = {{"file version 4", 4, 0, -1}, {"statistics cut", 6, 2, -1}, {"no maxima", 6, 0, 0}};
  for (const Case& c : cases) {
    mdv::Record damaged = r;
    if (c.daily >= 0) damaged.daily[c.daily].clear();
    std::vector<uint8_t> bytes = Loaded(damaged, c.version);
    bytes.resize(bytes.size() - c.cut);
    const bool dailyLoads = PrepareStoredDaily(bytes.data(), bytes.size()) == 1;
    const bool statisticsLoad = PrepareStoredStatistics(bytes.data(), bytes.size()) == 1;
    // The first two cases only need one of the two loads to fail. Without the maxima the
    // statistics must still load, so there it is the daily load that has to fail.
    EXPECT_FALSE(dailyLoads && statisticsLoad) << c.what;
    if (c.daily == 0) {
      EXPECT_TRUE(statisticsLoad) << c.what;
    }
  }
}

}  // namespace
