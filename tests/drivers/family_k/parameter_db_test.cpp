/*
 * Saves the data point tables as parameter sets in a dBASE file and loads them back. A set is a
 * run of 636 records, headings and points in fixed places. Saving goes through OpenParameterDb,
 * StoreParameterSet and CloseParameterDb; loading goes through ListParameterSets and then
 * LoadParameterSet. The tables, the scaling and the open file are global, so the fixture fills the
 * tables before each test and closes the file after it. Some tests build or damage files by hand,
 * at computed byte positions, to see them refused.
 */
#include "drivers/family_k/parameter_db.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/dbase_table.h"
#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif
#include "common/platform.h"
#include "drivers/family_k/bus_session.h"
#include "drivers/family_k/data_points.h"
#include "drivers/family_k/found_devices.h"
#include "drivers/family_k/parameter_sets.h"
#include "drivers/family_k/point_names.h"
#include "tests/drivers/family_k/fake_loggers.h"

namespace {

// Each text is T and its id, so an expected record shows which text was asked for.
int VT_STDCALL Texts(int id, char* out, int size) { return snprintf(out, size, "T%d", id); }

// Serves ids 28650 to 28656 in column order. Any other id returns 0 and leaves out untouched,
// which also keeps the index inside kNames.
int FieldName(int id, char* out, int size) {
  static const char* const kNames[] = {"DESCR", "NAME", "VALUE", "UNIT", "REMARK", "RECORD_NUM", "DATAPOINT"};
  if (id < 28650 || id > 28656) return 0;
  return snprintf(out, size, "%s", kNames[id - 28650]);
}

struct Record {
  std::string descr, name, value, unit, remark, recordNum, dataPoint;
};

// Drops the padding blanks. For an all-blank field find_last_not_of gives npos, npos + 1 wraps to
// 0, and erase(0) leaves an empty string.
std::string Cut(const char* bytes, int at, int width) {
  std::string s(bytes + at, static_cast<size_t>(width));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Every record of the table, read through the writer's own reading mode.
std::vector<Record> ReadTable(const std::string& path) {
  std::vector<Record> records;
  // A file that cannot be opened for reading gives an empty list, so the callers check the record
  // count before they index.
  if (DbfOpen(path.c_str(), 2) != 2) return records;
  int fields = 0, length = 0;
  int32_t count = 0;
  DbfGetLayout(&fields, &count, &length);
  char buffer[kParameterDbRecordLength];
  // Byte 0 of a dBASE record is the deletion mark, so the first field starts at 1. The widths 75,
  // 15, 15, 15, 75, 15 and 15 add up to 225, which makes a record 226 bytes long.
  for (int32_t i = 0; i < count && DbfReadRecord(i, buffer); ++i)
    records.push_back({Cut(buffer, 1, 75), Cut(buffer, 76, 15), Cut(buffer, 91, 15), Cut(buffer, 106, 15),
                       Cut(buffer, 121, 75), Cut(buffer, 196, 15), Cut(buffer, 211, 15)});
  DbfClose();
  return records;
}

// Searches the live, daily and parameter rows in that order and returns the first match. The
// callers use the result at once, so the name must exist in one of the tables.
DataPoint* Point(const char* name) {
  struct {
    DataPoint* rows;
    int n;
  } tables[] = {{LiveTable(), kLiveRows}, {DailyTable(), kDailyRows}, {ParameterTable(), kParameterRows}};
  for (auto& t : tables)
    for (int i = 0; i < t.n; ++i)
      if (!strcmp(t.rows[i].name, name)) return &t.rows[i];
  return nullptr;
}

// A logger's tables as a set holds them: ratings, relay, memory, LCD lines,
// clock, identity, live and daily values, statistics and harmonic limits.
void FillTables() {
  // The order matters: the reset and the defaults come first because they would overwrite the
  // values set below, and RefreshScaling runs before the FormatTable calls because the texts
  // depend on the ratios.
  ResetDataPoints();
  LoadDefaultParameters();
  Point("UR")->raw = 20000;
  Point("UN")->raw = 20000;
  Point("IR")->raw = 50;
  Point("RPULS")->raw = 300;
  Point("RPLSMD")->raw = 2;
  Point("SPAUF")->raw = 2;
  Point("IS0")->raw = 4;
  Point("QS0")->raw = 1;
  Point("LCD3")->raw = 905;
  Point("SNR")->raw = 123456;
  Point("TYP")->raw = 9;
  Point("PVER")->raw = 280;
  Point("DAT")->raw = fake_k::DeviceDay(2024, 3, 15);
  Point("TIM")->raw = fake_k::Ms(10, 20, 30);
  Point("U1N/U12")->raw = 23012;
  Point("P")->raw = -120;
  Point("UUD")->raw = 15;
  Point("WP")->raw = 1200;  // 120000 at this ratio: "120E3" in the table
  Point("UU1T")->raw = 12;
  Point("UL1T")->raw = 70000;
  Harmonics().u[3] = 25;     // code 135
  Harmonics().y[39] = 17;    // code 944
  RefreshScaling();
  FormatTable(LiveTable(), kLiveRows);
  FormatTable(DailyTable(), kDailyRows);
  FormatTable(ParameterTable(), kParameterRows);
}

class ParameterDbTest : public testing::Test {
 protected:
  void SetUp() override {
    SetParameterDbFieldNames(FieldName);
    SetDriverTexts(Texts);
    path_ = testing::TempDir() + "ptest.dbf";
    std::remove(path_.c_str());
    FillTables();
  }
  // Closes first: a test that stopped early may have left the file open, and Windows does not
  // normally remove an open file.
  void TearDown() override {
    CloseParameterDb();
    std::remove(path_.c_str());
    SetDriverTexts(nullptr);
  }
  // With clear at 1 a new file is started, with 0 the sets are appended. A failed ASSERT here
  // leaves only this helper, not the test that called it.
  void SaveSets(int n, int clear) {
    ASSERT_EQ(OpenParameterDb(path_.c_str(), clear, Texts), 1);
    for (int i = 0; i < n; ++i) ASSERT_EQ(StoreParameterSet(0), 1);
    ASSERT_EQ(CloseParameterDb(), 1);
  }
  std::string path_;
};

TEST_F(ParameterDbTest, ASetIsItsRecordsInTheirBlocks) {
  SaveSets(1, 1);
  const std::vector<Record> r = ReadTable(path_);
  ASSERT_EQ(r.size(), 636u);
  // The last column is the point's code, 0 for headings. Record 0 carries the length of the set,
  // 636, in its remark, and DAT and TIM keep their raw number there beside the readable text.
  struct Case {
    int record;
    Record expected;
  } cases[] = {
      {0, {"T27045", "SNR", "123456", "T28670", "636", "0", "51"}},
      {3, {"T27205", "UNT", "0.0", "T28660", "", "0", "46"}},
      {4, {"T28730", "", "", "", "", "0", "0"}},
      {6, {"T27044", "TIM", "10:20:30", "T28659", std::to_string(fake_k::Ms(10, 20, 30)), "0", "56"}},
      // A voltage ratio of 200 leaves no decimals for the voltages.
      {8, {"T27001", "U1N/U12", "23012", "T28661", "", "0", "4"}},
      {19, {"T27012", "P", "-36000", "T28664", "T28700", "0", "15"}},
      {54, {"T27200", "UR", "200.00", "T28659", "", "0", "42"}},
      {74, {"T275503", "LCD3", "905", "T28670", "", "0", "68"}},
      {86, {"T28686", "U1H1", "2.5", "T28660", "", "0", "135"}},
      {491, {"T28692", "UH40D", "1.7", "T28660", "", "0", "944"}},
  };
  for (const Case& c : cases) {
    const Record& got = r[static_cast<size_t>(c.record)];
    EXPECT_EQ(got.descr, c.expected.descr) << c.record;
    EXPECT_EQ(got.name, c.expected.name) << c.record;
    // The value is the scaled text, not the raw number: -120 for P reads -36000, and 25 for U1H1
    // reads 2.5.
    EXPECT_EQ(got.value, c.expected.value) << c.record;
    EXPECT_EQ(got.unit, c.expected.unit) << c.record;
    EXPECT_EQ(got.remark, c.expected.remark) << c.record;
    EXPECT_EQ(got.recordNum, c.expected.recordNum) << c.record;
    EXPECT_EQ(got.dataPoint, c.expected.dataPoint) << c.record;
  }
  // Headings and the blocks around them.
  const std::vector<std::pair<int, std::string>> headings = {
      {4, "T28730"},   {7, "T28731"},   {35, "T28732"},  {42, "T28733"},  {45, "T28734"},
      {53, "T28736"},  {71, "T28744"},  {82, "T28737"}, {206, "T28738"}, {330, "T28739"},
      {451, "T28740"}, {492, "T28741"}, {544, "T28742"}, {632, "T28743"}};
  for (const auto& h : headings) {
    EXPECT_EQ(r[static_cast<size_t>(h.first)].descr, h.second) << h.first;
    EXPECT_EQ(r[static_cast<size_t>(h.first)].dataPoint, "0") << h.first;
  }
  // Interval slots and phases are numbered from 1; the relay block carries
  // the pulse mode.
  EXPECT_EQ(r[550].descr, "T27228 1");
  // Records 550 to 589 are the forty slot codes and the phases follow from 590. The 4 is the raw
  // value of IS0, whose name counts from 0 while its label counts from 1.
  EXPECT_EQ(r[550].value, "4");
  EXPECT_EQ(r[589].descr, "T27228 40");
  EXPECT_EQ(r[590].descr, "T27229 1");
  EXPECT_EQ(r[635].name, "RPULS");
  // With RPLSMD at 2 the file gets 65535 in place of the pulse value 300, while the table keeps
  // its 300.
  EXPECT_EQ(r[635].value, "65535");
  EXPECT_EQ(Point("RPULS")->raw, 300);
  EXPECT_EQ(r[5].remark, std::to_string(fake_k::DeviceDay(2024, 3, 15)));
}

TEST_F(ParameterDbTest, SetsAppendWithTheirIndexAndAreListedByTheirClock) {
  SaveSets(1, 1);
  // Another date makes the two listed lines differ, since the time in both stays 10:20:30.
  Point("DAT")->raw = fake_k::DeviceDay(2024, 3, 16);
  SaveSets(1, 0);
  const std::vector<Record> r = ReadTable(path_);
  ASSERT_EQ(r.size(), 1272u);
  // RECORD_NUM is the index of the set, the same in its first record, 636, and its last, 1271.
  EXPECT_EQ(r[636].recordNum, "1");
  EXPECT_EQ(r[1271].recordNum, "1");
  std::vector<std::string> sets;
  ASSERT_EQ(ListParameterSets(path_.c_str(), &sets), 1);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_NE(sets[0], sets[1]);
  EXPECT_NE(sets[0].find("10:20:30"), std::string::npos);
  // Clearing before the write starts a new file.
  SaveSets(1, 1);
  EXPECT_EQ(ReadTable(path_).size(), 636u);
}

TEST_F(ParameterDbTest, ALoadedSetGivesTheTablesBack) {
  SaveSets(1, 1);
  // The snapshot keeps the values to compare with. The reset and the defaults then replace them in
  // the tables, so a load that did nothing would fail here.
  TablesSnapshot saved;
  TakeTablesSnapshot(&saved);
  ResetDataPoints();
  LoadDefaultParameters();
  std::vector<std::string> sets;
  ASSERT_EQ(ListParameterSets(path_.c_str(), &sets), 1);
  // Takes only the index of a set; the file is the one just given to ListParameterSets, so the
  // listing has to come first.
  ASSERT_EQ(LoadParameterSet(0), 1);
  CloseParameterDb();
  const char* names[] = {"UR", "UN", "IR", "SPAUF", "IS0", "QS0", "LCD3", "SNR", "TYP", "PVER", "DAT", "TIM",
                         "U1N/U12", "P", "UUD", "WP", "UU1T", "UL1T", "RSTAT", "RMODE"};
  for (const char* name : names) {
    const DataPoint* now = Point(name);
    const DataPoint* before = nullptr;
    for (const DataPoint* t : {saved.live, saved.daily, saved.parameters})
      for (int i = 0; i < kParameterRows && !before; ++i) {
        // The three tables share the loop bound kParameterRows, so the live and daily rows must
        // stop at their own end before t[i] is read.
        if ((t == saved.live && i >= kLiveRows) || (t == saved.daily && i >= kDailyRows)) break;
        if (!strcmp(t[i].name, name)) before = &t[i];
      }
    ASSERT_TRUE(before) << name;
    EXPECT_EQ(now->raw, before->raw) << name;
  }
  // The mode returns as 2 although the defaults were loaded in between. For RPULS itself the relay
  // record holds 65535, not 300.
  EXPECT_EQ(Point("RPLSMD")->raw, 2);
  EXPECT_EQ(Harmonics().u[3], 25);
  EXPECT_EQ(Harmonics().y[39], 17);
  // Loading refreshes the scaling too: with the voltage ratio of 200 back in place, the voltages
  // have no decimals.
  EXPECT_EQ(Scaling().voltDecimals, 0);
  EXPECT_NE(std::string(FoundDevices().dateTimeText).find("10:20:30"), std::string::npos);
}

TEST_F(ParameterDbTest, TablesOfAnotherShapeOrWithBadSetCountsAreRefused) {
  struct Case {
    const char* what;
    void (*make)(const std::string& path);
  } cases[] = {
      {"another field count",
       [](const std::string& p) {
         DbfOpen(p.c_str(), 0);
         DbfAddField("DESCR", 0, 226, 0);
         DbfNewRecord();
         DbfWriteField("x", 226);
         DbfClose();
       }},
      {"another record length",
       [](const std::string& p) {
         DbfOpen(p.c_str(), 0);
         // The field count is right, but 7 x 30 + 1 gives records of 211 bytes instead of 226.
         for (int i = 0; i < 7; ++i) DbfAddField("F", 0, 30, 0);
         DbfClose();
       }},
      {"set count 0",
       [](const std::string& p) {
         ASSERT_EQ(OpenParameterDb(p.c_str(), 1, Texts), 1);
         ASSERT_EQ(StoreParameterSet(0), 1);
         CloseParameterDb();
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         // Behind the file header come seven field descriptors of 32 bytes and one end byte, then
         // record 0, whose remark starts at byte 121. That remark holds the set count 636; a 0 and
         // two blanks overwrite all three digits.
         f.seekp(kDbfHeaderBytes + 7 * 32 + 1 + 121);
         f.write("0  ", 3);
       }},
      {"set count unreadable",
       [](const std::string& p) {
         ASSERT_EQ(OpenParameterDb(p.c_str(), 1, Texts), 1);
         ASSERT_EQ(StoreParameterSet(0), 1);
         CloseParameterDb();
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(kDbfHeaderBytes + 7 * 32 + 1 + 121);
         f.write("abc", 3);
       }},
      {"no file", [](const std::string&) {}},
  };
  for (const Case& c : cases) {
    std::remove(path_.c_str());
    c.make(path_);
    // The stale line shows that a failed listing also empties the vector.
    std::vector<std::string> sets = {"old"};
    EXPECT_EQ(ListParameterSets(path_.c_str(), &sets), 0) << c.what;
    EXPECT_TRUE(sets.empty()) << c.what;
    EXPECT_EQ(LoadParameterSet(0), 0) << c.what;
    // A file that is not there has no shape to refuse, so this check is kept to the cases that
    // made one.
    if (std::string(c.what) != "no file") {
      EXPECT_EQ(OpenParameterDb(path_.c_str(), 0, Texts), 0) << c.what << ": refused for appending";
    }
  }
}

TEST_F(ParameterDbTest, RecordsThatNameNoPointAreSkippedAndABadValueLoadsNothing) {
  SaveSets(1, 1);
  char record[kParameterDbRecordLength];
  memset(record, ' ', sizeof record);
  // Copies without a terminator, since the fields of a record are padded with blanks.
  auto put = [&](int at, const char* text) { memcpy(record + at, text, strlen(text)); };
  put(76, "XX");
  put(91, "17");
  put(211, "999");
  // Returning 1 for a record without a matching point means that it is passed over, so an unknown
  // point does not stop the load of a whole set.
  EXPECT_EQ(LoadRecordIntoTable(reinterpret_cast<uint8_t*>(record)), 1) << "register 999 has no point";
  memcpy(record + 211, "abc", 3);
  EXPECT_EQ(LoadRecordIntoTable(reinterpret_cast<uint8_t*>(record)), 1) << "no number: no point";
  // UN's value damaged in the file: the load fails and the tables stay.
  {
    std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
    // Record 66 is UN's, and its value starts at byte 91 of the record.
    f.seekp(kDbfHeaderBytes + 7 * 32 + 1 + 66 * kParameterDbRecordLength + 91);
    f.write("12x", 3);
  }
  Point("UN")->raw = 777;
  // UR stands before UN in the file, at record 54. If its 555 survives, nothing was stored in the
  // tables before the damaged record was met.
  Point("UR")->raw = 555;
  std::vector<std::string> sets;
  ASSERT_EQ(ListParameterSets(path_.c_str(), &sets), 1);
  EXPECT_EQ(LoadParameterSet(0), 0);
  EXPECT_EQ(LoadParameterSet(-1), 0) << "nothing chosen";
  EXPECT_EQ(LoadParameterSet(1), 0) << "no such set";
  CloseParameterDb();
  EXPECT_EQ(Point("UN")->raw, 777);
  EXPECT_EQ(Point("UR")->raw, 555);
}

#ifndef _WIN32
// A disk that fills up half-way through the set: the file may not grow past
// 100,000 bytes, a set takes some 144,000.
TEST_F(ParameterDbTest, AFullDiskFailsTheSave) {
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // Crossing the limit raises SIGXFSZ, which ends the process by default. With the signal ignored
  // the write just fails, as on a full disk.
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  // Only the soft limit is lowered, so it can be raised again afterwards without special rights.
  small.rlim_cur = 100000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The three results are kept and checked only once the limit is restored; the checks themselves
  // may write output, which the limit could cut off.
  const int opened = OpenParameterDb(path_.c_str(), 1, Texts);
  const int stored = StoreParameterSet(0);
  const int closed = CloseParameterDb();
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(stored, 0);
  // Closing reports the failure as well, so a caller has to check this result and not only that of
  // the store.
  EXPECT_EQ(closed, 0);
}
#endif

TEST_F(ParameterDbTest, TheSetFromTheDeviceNeedsAFoundDevice) {
  ClearFoundDevices();
  ASSERT_EQ(OpenParameterDb(path_.c_str(), 1, Texts), 1);
  // The argument 1 asks for a set read from a device, 0 for one from the tables. The refused call
  // leaves the file open, and the next store still works.
  EXPECT_EQ(StoreParameterSet(1), 0);
  EXPECT_EQ(StoreParameterSet(0), 1) << "the tables need none";
  CloseParameterDb();
}

TEST_F(ParameterDbTest, DatabaseNamesGetTheirPrefix) {
  struct Case {
    const char* path;
    bool asks;
    const char* prefixed;
  } cases[] = {
      {"C:\\data\\P1234567.dbf", false, nullptr},
      {"C:\\data\\pmeter.dbf", false, nullptr},
      {"C:\\data\\meter.dbf", true, "C:\\data\\Pmeter.dbf"},
      {"meter.dbf", true, "Pmeter.dbf"},
      {"C:12345678.dbf", false, nullptr},
      {"/home/x/a.b.dbf", true, "/home/x/Pa.b.dbf"},
  };
  // A name that starts with P, large or small, stays as it is. The prefix goes behind the last
  // slash or backslash, or to the very start when there is none, and further dots in the name make
  // no difference.
  for (const Case& c : cases) {
    EXPECT_EQ(DatabaseNameNeedsPrefix(c.path), c.asks) << c.path;
    if (!c.prefixed) continue;
    char path[261];
    // The prefix is inserted in place and makes the path one character longer, so the test works
    // on a copy in a buffer with room to spare.
    snprintf(path, sizeof path, "%s", c.path);
    PrefixDatabaseName(path, sizeof path);
    EXPECT_STREQ(path, c.prefixed);
  }
}

}  // namespace
