// The data-point conversion of family K records and family O banks into one
// recorded-data file, through a fake driver.
#include "readout/mem_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "common/file_helpers.h"
#include "common/text_ids.h"
#include "core/datafile/mdf_access.h"
#include "core/model/time_base.h"
#include "tests/core/datafile/mdf_test_support.h"
#include "tests/readout/converted_data.h"
#include "tests/readout/fake_mem_driver.h"
#include "tests/readout/full_disk.h"

namespace {

class ConvertUi : public SpectrumUi {
 public:
  std::vector<std::string> calls;
  int answer = 6;
  bool snap = false;
  void RemoveWaitCursor() override {}
  void CloseImageFiles(int) override {}
  void FileMessage(int id, const char*) override { calls.push_back(std::to_string(id)); }
  void NumberMessage(int id, int n) override { calls.push_back(std::to_string(id) + ":" + std::to_string(n)); }
  int Question(int id, int n) override {
    calls.push_back("?" + std::to_string(id) + ":" + std::to_string(n));
    return answer;
  }
  void LoadText(int, char* out, int size) override { std::snprintf(out, size, "x"); }
  int MakeTempFileName(const char* prefix, char* out) override { return memUi.MakeTempFileName(prefix, out); }
  bool SnapToGrid() override { return snap; }
  FakeMemUi memUi;
};

MemItem Point(int code, double time, double value, int unit) {
  MemItem m{};
  m.Code = code;
  m.Time = time;
  m.Value = value;
  m.Flag = unit;
  return m;
}

// Counts the writes, and fails the one of the ordinal armed (-1: none).
struct LastWriteFails {
  static int ordinal, seen;
  static unsigned long Hook(FileCall call) {
    if (call != FileCall::kWrite) return 0;
    return seen++ == ordinal ? 28 : 0;  // no space left on the disk
  }
  static void Arm(int n) {
    ordinal = n;
    seen = 0;
  }
};
int LastWriteFails::ordinal = -1, LastWriteFails::seen = 0;

class ConvertMemDataTest : public mdf_test::MdfFixture {
 protected:
  void SetUp() override {
    mdf_test::MdfFixture::SetUp();
    ResetMemReadout();
  }
  void UseFamily(int family) {
    driver.family = family;
    ChannelModel().Family = family == kMemFamilyK ? kFamilyK : kFamilyO;
    M_Init();
  }
  void List(const char* path) {
    MemReadoutState& s = MemReadout();
    std::snprintf(s.Path[0], kMemPathSize, "%s", path);
    std::snprintf(s.Shown[0], kMemPathSize, "%s", path);
    s.MemFileCount = 1;
    FakeMemUi memUi;
    ASSERT_EQ(LoadAllMemFiles(driver, memUi, nullptr), 1);
  }
  // The value field of channel c in data record n of the written file.
  SampleValue Field(const std::string& bytes, int n, int c) {
    const size_t data = bytes.find('\n') + 1 + Recording().physLength;
    const size_t at = data + n * Recording().physLength + MdfType(Recording().type).Prefix + c * Recording().fieldLength;
    SampleValue v{};
    EXPECT_LE(at + Recording().fieldLength, bytes.size());
    DecodeSampleFieldOfType(&v, reinterpret_cast<const uint8_t*>(bytes.data()) + at, Recording().type);
    return v;
  }
  double TimeOf(const std::string& bytes, int n) {
    const size_t data = bytes.find('\n') + 1 + Recording().physLength;
    return GetRecordTime(reinterpret_cast<const uint8_t*>(bytes.data()) + data + n * Recording().physLength);
  }
  // Converts one family O meter's banks (bank indexes 0, 1 ...), dumped at
  // `dumped` (seconds since 1970), every bank selected.
  void ConvertBanks(const std::vector<std::vector<FakeBankValue>>& banks, int32_t dumped = 0) {
    UseFamily(kMemFamilyO);
    FakeRecord r;
    r.itemCount = static_cast<int>(banks.size());
    for (size_t k = 0; k < banks.size(); ++k) {
      r.codes.push_back(static_cast<int32_t>(k));
      driver.banks[static_cast<int>(k)] = banks[k];
    }
    std::memcpy(r.header + kMemDirRecordTime, &dumped, sizeof dumped);
    driver.files["o.MDN"] = {r};
    List("o.MDN");
    for (size_t k = 0; k < banks.size(); ++k) MemReadout().Dir[0].ItemSelected[k] = 1;
    ASSERT_EQ(ConvertMemData(driver, ui), 1);
  }
  FakeMemDriver driver;
  ConvertUi ui;
};

// Rows newest first, every 60 s, the row at 1120 s missing.
FakeRecord LoggerRecord() {
  FakeRecord r;
  r.itemCount = 2;
  r.codes = {7, 8};
  r.header[kMemDirIntervalCode] = 0;  // 60 s
  r.header[kMemDirRecordNumber] = 5;
  for (double t : {1240.0, 1180.0, 1060.0, 1000.0}) {
    r.points.push_back(Point(7, t, t / 10, 2));
    r.points.push_back(Point(8, t, 1.5, 3));
  }
  return r;
}

TEST_F(ConvertMemDataTest, FamilyKDataPointsFillTheGapWithANoValueRecord) {
  UseFamily(kMemFamilyK);
  driver.files["k.MDV"] = {LoggerRecord()};
  driver.names[7] = {"Voltage", "U1"};
  List("k.MDV");
  MemReadout().Dir[0].ItemSelected[0] = 1;
  MemReadout().Dir[0].ItemSelected[1] = 1;
  ASSERT_EQ(ConvertMemData(driver, ui), 1);
  EXPECT_EQ(Recording().type, 28);
  EXPECT_DOUBLE_EQ(Recording().fileInterval, 60);
  EXPECT_EQ(Recording().recordCount, 5);
  EXPECT_EQ(MemReadout().SavedCount, 2);
  EXPECT_EQ(MemReadout().Saved[1], 1);
  const std::string bytes = vt_test::ReadBytes(Recording().fullPath);
  ASSERT_EQ(bytes.compare(0, 7, "TSLF110"), 0);
  const double times[] = {0, 60, 120, 180, 240};
  // A sample without value packs as an empty field.
  const int states[] = {kStateValid, kStateValid, kStateEmpty, kStateValid, kStateValid};
  for (int n = 0; n < 5; ++n) {
    EXPECT_NEAR(TimeOf(bytes, n), times[n], 1e-6) << n;
    EXPECT_EQ(Field(bytes, n, 0).State, states[n]) << n;
  }
  EXPECT_EQ(Field(bytes, 0, 0).Range, 2);
  EXPECT_EQ(Field(bytes, 4, 1).Range, 6);
  EXPECT_EQ(Field(bytes, 0, 0).Mantissa, 10000);  // 100.00 V
  EXPECT_EQ(Field(bytes, 4, 0).Mantissa, 12400);
  EXPECT_TRUE(ui.calls.empty());
  // No channel file is left behind.
  for (const std::string& name : ui.memUi.tempNames) EXPECT_FALSE(std::filesystem::exists(name)) << name;
  FileDelete(Recording().fullPath);
}

// A logger that stores its rows 17 s past each minute: the first row moves
// to the minute and every later row with it, one interval apart.
TEST_F(ConvertMemDataTest, FamilyKRowsOffTheGridMoveWhole) {
  UseFamily(kMemFamilyK);
  FakeRecord r;
  r.itemCount = 1;
  r.codes = {7};
  r.header[kMemDirIntervalCode] = 0;  // 60 s
  for (double t : {1157.0, 1097.0, 1037.0}) r.points.push_back(Point(7, t, t / 10, 2));
  driver.files["k.MDV"] = {r};
  List("k.MDV");
  MemReadout().Dir[0].ItemSelected[0] = 1;
  ASSERT_EQ(ConvertMemData(driver, ui), 1);
  EXPECT_DOUBLE_EQ(FileHost().BegTime(), 1020);
  const std::string bytes = vt_test::ReadBytes(Recording().fullPath);
  ASSERT_EQ(Recording().recordCount, 3);
  for (int n = 0; n < 3; ++n) {
    EXPECT_NEAR(TimeOf(bytes, n), 60.0 * n, 1e-6) << n;
    EXPECT_EQ(Field(bytes, n, 0).Mantissa, 10370 + 600 * n) << n;
  }
  FileDelete(Recording().fullPath);
}

TEST_F(ConvertMemDataTest, ElevenSelectedDataPointsKeepTenAndSayOnce) {
  UseFamily(kMemFamilyK);
  FakeRecord r;
  r.itemCount = 11;
  for (int k = 0; k < 11; ++k) r.codes.push_back(100 + k);
  for (double t : {1060.0, 1000.0})
    for (int k = 0; k < 11; ++k) r.points.push_back(Point(100 + k, t, 1, 2));
  driver.files["k.MDV"] = {r};
  List("k.MDV");
  for (int k = 0; k < 11; ++k) MemReadout().Dir[0].ItemSelected[k] = 1;
  ASSERT_EQ(ConvertMemData(driver, ui), 1);
  EXPECT_EQ(ui.calls, std::vector<std::string>{"6138:10"});
  EXPECT_EQ(+MemReadout().Dir[0].ItemSelected[10], 0);
  EXPECT_EQ(Recording().lChn, 10);
  FileDelete(Recording().fullPath);
}

TEST_F(ConvertMemDataTest, WrongCodeFromTheDriverIsAnUnreadableRecord) {
  UseFamily(kMemFamilyK);
  FakeRecord r = LoggerRecord();
  r.points[3].Code = 99;
  driver.files["k.MDV"] = {r};
  List("k.MDV");
  MemReadout().Dir[0].ItemSelected[0] = 1;
  EXPECT_EQ(ConvertMemData(driver, ui), 0);
  EXPECT_EQ(ui.calls, std::vector<std::string>{"6002"});
  for (const std::string& name : ui.memUi.tempNames) EXPECT_FALSE(std::filesystem::exists(name)) << name;
}

TEST_F(ConvertMemDataTest, InconsistentRowTimesAskOnceAndNoStops) {
  UseFamily(kMemFamilyK);
  FakeRecord r = LoggerRecord();
  r.points[1].Time += 5;  // the second item of the first row
  driver.files["k.MDV"] = {r};
  List("k.MDV");
  MemReadout().Dir[0].ItemSelected[1] = 1;
  ui.answer = 7;
  EXPECT_EQ(ConvertMemData(driver, ui), 0);
  EXPECT_EQ(ui.calls, (std::vector<std::string>{"?6115:5", "6002"}));
}

#ifndef _WIN32
// The disk fills while the channel files or the data file are written: 6004
// with the file's name, and neither the data file nor a channel file stays.
TEST_F(ConvertMemDataTest, FullDiskSaysSoAndLeavesNoFileBehind) {
  UseFamily(kMemFamilyK);
  FakeRecord r;
  r.itemCount = 2;
  r.codes = {7, 8};
  r.header[kMemDirIntervalCode] = 0;  // 60 s
  for (int row = 20000; row > 0; --row) {
    r.points.push_back(Point(7, 1000.0 + 60 * row, row, 2));
    r.points.push_back(Point(8, 1000.0 + 60 * row, 1.5, 3));
  }
  driver.files["k.MDV"] = {r};
  List("k.MDV");
  MemReadout().Dir[0].ItemSelected[0] = 1;
  MemReadout().Dir[0].ItemSelected[1] = 1;
  int result;
  {
    DiskFillsAfter full(64 * 1024);
    result = ConvertMemData(driver, ui);
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ui.calls, std::vector<std::string>{"6004"});
  for (const std::string& name : ui.memUi.tempNames) EXPECT_FALSE(std::filesystem::exists(name)) << name;
  if (Recording().fullPath[0]) {
    EXPECT_FALSE(std::filesystem::exists(Recording().fullPath));
  }
  // The memory file's records are all still there to be converted again.
  EXPECT_EQ(MemReadout().MemDirCount, 1);
  ASSERT_EQ(ConvertMemData(driver, ui), 1);
  EXPECT_EQ(Recording().recordCount, 20000);
  FileDelete(Recording().fullPath);
}
#endif

TEST(RecordIntervals, FamilyKCodesAndFamilyOSteps) {
  EXPECT_EQ(FamilyKRecordInterval(0), 60);
  EXPECT_EQ(FamilyKRecordInterval(4), 86400);
  EXPECT_EQ(FamilyKRecordInterval(5), 10);
  EXPECT_EQ(FamilyKRecordInterval(6), 1);
  EXPECT_EQ(FamilyKRecordInterval(7), 300);
  EXPECT_EQ(FamilyKRecordInterval(8), 0);
  EXPECT_EQ(FamilyORecordInterval(0.2), 0.5);
  EXPECT_EQ(FamilyORecordInterval(20), 50);
  EXPECT_EQ(FamilyORecordInterval(0.05), 0.05);
  EXPECT_EQ(FamilyORecordInterval(100), 50);
}

TEST_F(ConvertMemDataTest, FamilyOBankEndsWhereItsFunctionChanges) {
  UseFamily(kMemFamilyO);
  FakeRecord r;
  r.itemCount = 1;
  r.codes = {3};
  driver.files["o.MDN"] = {r};
  driver.bankValues = {{0.0, 1.0, 0x010}, {0.2, 2.0, 0x010}, {0.4, 3.0, 0x010}, {0.6, 4.0, 0x020}};
  List("o.MDN");
  MemReadout().Dir[0].ItemSelected[0] = 1;
  ASSERT_EQ(ConvertMemData(driver, ui), 1);
  EXPECT_EQ(Recording().type, 35);
  EXPECT_DOUBLE_EQ(Recording().fileInterval, 0.5);
  const std::string bytes = vt_test::ReadBytes(Recording().fullPath);
  ASSERT_EQ(bytes.compare(0, 7, "K76F110"), 0);
  // Three values of function 1 at 0, 0.5 and 1.0 s on the 0.5 s grid.
  EXPECT_EQ(Recording().recordCount, 3);
  FileDelete(Recording().fullPath);
}

// Two banks of one meter: 1.5, 2.5 and 3.5 mV 0.1 s apart, and -1.25, 0.5 and
// 0.75 Ohm 0.01 s apart. The smallest step, 0.01 s, puts the rows on the
// 0.05 s grid; the file reads back as a data file.
TEST_F(ConvertMemDataTest, FamilyOTwoBanksShareOneGridAndReadBack) {
  UseFamily(kMemFamilyO);
  FakeRecord r;
  r.itemCount = 2;
  r.codes = {0, 2};
  const int32_t dumped = 1797152400;  // 2026-12-13 08:20 UTC
  std::memcpy(r.header + kMemDirRecordTime, &dumped, sizeof dumped);
  driver.files["o.MDN"] = {r};
  driver.banks[0] = {{0.0, 1.5, 0x000}, {0.1, 2.5, 0x000}, {0.2, 3.5, 0x000}};
  driver.banks[2] = {{0.0, -1.25, 0x0C3}, {0.01, 0.5, 0x0C3}, {0.02, 0.75, 0x0C3}};
  List("o.MDN");
  MemReadout().Dir[0].ItemSelected[0] = 1;
  MemReadout().Dir[0].ItemSelected[1] = 1;
  ASSERT_EQ(ConvertMemData(driver, ui), 1);
  EXPECT_TRUE(ui.calls.empty());
  EXPECT_EQ(Recording().type, 35);
  EXPECT_DOUBLE_EQ(Recording().fileInterval, 0.05);
  EXPECT_EQ(Recording().recordCount, 4);
  Recording().fileInterval = 0;
  EXPECT_EQ(GetDataRecord(-2, nullptr, 0), 0);
  EXPECT_EQ(Recording().recordCount, 4);
  EXPECT_DOUBLE_EQ(Recording().fileInterval, 0.05);  // from the header's rate
  const std::string bytes = vt_test::ReadBytes(Recording().fullPath);
  EXPECT_EQ(Field(bytes, 0, 0).Mantissa, 1500000);  // 1.500000 mV
  EXPECT_EQ(Field(bytes, 1, 0).Mantissa, 2000000);  // interpolated at 0.05 s
  EXPECT_EQ(Field(bytes, 3, 1).State, kStateEmpty);  // bank 3 has ended
  EXPECT_EQ(Recording().lChn, 2);
  FileDelete(Recording().fullPath);
}

// A bank's values with their times as the meter's driver gives them: the
// first at 0 s, each further one a step after the one before, the step of
// the bank's last step line (seconds, with each value).
std::vector<FakeBankValue> SteppedBank(int32_t code,
                                       const std::vector<std::pair<double, double>>& stepsAndValues) {
  std::vector<FakeBankValue> bank;
  double t = -1;
  for (const auto& [step, value] : stepsAndValues) {
    t = t < 0 ? 0 : t + step;
    bank.push_back({t, value, code});
  }
  return bank;
}

// Two banks of DC volts (function 002) at 0.1 s steps, dumped at 2026-12-13
// 08:20 UTC: bank 1 holds 1, 2 ... 12 V (0 to 1.1 s); bank 2 holds 50.5 and
// 51.5 V, then changes its step to 1 s and holds 60.5 V at 1.1 s. Twelve
// records, one for each time stored, 0.1 s apart from the dump time on (the
// times counted from the file's start, which holds them to far below 1e-7
// s): every value of bank 1 at its own time, bank 2's three values at
// theirs and between them its values on the line from 51.5 V to 60.5 V.
TEST_F(ConvertMemDataTest, FamilyOBanksOfDifferentStepsShareEachTimeOnce) {
  const int32_t dumped = 1797152400;
  std::vector<std::pair<double, double>> one;
  for (int v = 1; v <= 12; ++v) one.emplace_back(0.1, v);
  ConvertBanks({SteppedBank(0x002, one), SteppedBank(0x002, {{0.1, 50.5}, {0.1, 51.5}, {1, 60.5}})}, dumped);
  EXPECT_TRUE(ui.calls.empty());
  EXPECT_DOUBLE_EQ(Recording().fileInterval, 0.1);
  EXPECT_DOUBLE_EQ(FileHost().BegTime(), static_cast<double>(dumped - GetEpoch1990()));
  const auto first = converted_data::ReadSamples(0);
  const auto second = converted_data::ReadSamples(1);
  ASSERT_EQ(first.size(), 12u);
  ASSERT_EQ(second.size(), 12u);
  for (int k = 0; k < 12; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(first[k].first, 0.1 * k, 1e-9);
    EXPECT_EQ(first[k].second.State, kStateValid);
    EXPECT_DOUBLE_EQ(first[k].second.Value, 1000.0 * (k + 1));
    EXPECT_EQ(first[k].second.Mantissa, (k + 1) * (k + 1 < 10 ? 1000000 : 100000));
    const double volts = k == 0 ? 50.5 : k == 11 ? 60.5 : 51.5 + 0.9 * (k - 1);
    EXPECT_EQ(second[k].second.State, kStateValid);
    EXPECT_NEAR(second[k].second.Value, 1000 * volts, 1e-6);
    EXPECT_EQ(second[k].second.Mantissa, static_cast<int32_t>(std::lround(volts * 100000)));
  }
  FileDelete(Recording().fullPath);
}

// Values 20 s apart take the 50 s grid, counted from 1990: dumped 10 s past
// a multiple of 50 s, the file starts at that multiple.
TEST_F(ConvertMemDataTest, FamilyOCoarseGridsStayOnTheirPlaceSince1990) {
  const int32_t dumped = static_cast<int32_t>(GetEpoch1990() + 50 * 21000000 + 10);
  ConvertBanks({SteppedBank(0x002, {{20, 1}, {20, 2}, {20, 3}})}, dumped);
  EXPECT_DOUBLE_EQ(Recording().fileInterval, 50);
  EXPECT_DOUBLE_EQ(FileHost().BegTime(), 50.0 * 21000000);
  FileDelete(Recording().fullPath);
}

// A step is measured between two values of one bank: bank 1 holds 1.5 to
// 5.5 V 0.1 s apart, bank 2 a single 7.25 V, bank 3 10.5, 20.5 and 30.5 V
// 50 s apart. The grid is 0.1 s and bank 1's values keep their times; the
// step from bank 2's value to bank 3's first (both at 0 s) is no step.
TEST_F(ConvertMemDataTest, FamilyOALoneValueBesideSteppedBanksTakesNoStep) {
  ConvertBanks({SteppedBank(0x002, {{0.1, 1.5}, {0.1, 2.5}, {0.1, 3.5}, {0.1, 4.5}, {0.1, 5.5}}),
                SteppedBank(0x002, {{1, 7.25}}), SteppedBank(0x002, {{50, 10.5}, {50, 20.5}, {50, 30.5}})},
               1797152400);
  EXPECT_DOUBLE_EQ(Recording().fileInterval, 0.1);
  const auto rows = converted_data::ReadSamples(0);
  const double times[] = {0, 0.1, 0.2, 0.3, 0.4, 50, 100};
  ASSERT_EQ(rows.size(), std::size(times));
  for (size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(rows[k].first, times[k], 1e-9);
    if (k < 5) {
      EXPECT_DOUBLE_EQ(rows[k].second.Value, 1000 * (1.5 + static_cast<double>(k)));
    }
  }
  FileDelete(Recording().fullPath);
}

// On the 10 s and 50 s grids, counted from 1990, a bank moves whole: its
// first value to the nearest grid line and every later one by as much, so
// the bank keeps its steps. The dump lies `past` seconds after a grid line.
TEST_F(ConvertMemDataTest, FamilyOBanksOnCoarseGridsMoveWhole) {
  struct Case {
    double step, past, moved;  // the first value moves by `moved`
  } cases[] = {{10, 4, -4}, {10, 7, 3}, {50, 10, -10}, {50, 30, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.step << " s steps, " << c.past << " s past the grid");
    const int64_t line = 50LL * 21000000;  // seconds since 1990, on both grids
    const double dump1990 = static_cast<double>(line) + c.past;
    ConvertBanks({SteppedBank(0x002, {{c.step, 1}, {c.step, 2}, {c.step, 3}, {c.step, 4}})},
                 static_cast<int32_t>(GetEpoch1990() + line + static_cast<int64_t>(c.past)));
    EXPECT_DOUBLE_EQ(Recording().fileInterval, c.step);
    EXPECT_DOUBLE_EQ(FileHost().BegTime(), dump1990 + c.moved);
    const auto rows = converted_data::ReadSamples(0);
    ASSERT_EQ(rows.size(), 4u);
    for (size_t k = 0; k < rows.size(); ++k) {
      EXPECT_NEAR(rows[k].first, c.step * static_cast<double>(k), 1e-9) << k;
      EXPECT_DOUBLE_EQ(rows[k].second.Value, 1000.0 * static_cast<double>(k + 1)) << k;
    }
    FileDelete(Recording().fullPath);
    ResetMemReadout();
  }
}

// Between 12 V at 0 s and 4.5 V at 1 s of a bank with 1 s steps, the rows
// of a bank with 0.1 s steps take values on the line, each with its own
// digits: 11.25 V as 11.25000, 9.75 V as 9.750000 (not 09.75000).
TEST_F(ConvertMemDataTest, FamilyOValuesBetweenSamplesHaveTheirOwnDigits) {
  ConvertBanks({SteppedBank(0x002, std::vector<std::pair<double, double>>(11, {0.1, 1.0})),
                SteppedBank(0x002, {{1, 12}, {1, 4.5}})});
  const auto rows = converted_data::ReadSamples(1);
  ASSERT_EQ(rows.size(), 11u);
  for (int k = 0; k <= 10; ++k) {
    SCOPED_TRACE(k);
    const double volts = 12 - 0.75 * k;
    EXPECT_EQ(rows[k].second.State, kStateValid);
    EXPECT_EQ(rows[k].second.DecPos, volts >= 10 ? 2 : 1);
    EXPECT_EQ(rows[k].second.Mantissa, std::lround(volts * (volts >= 10 ? 100000 : 1000000)));
  }
  FileDelete(Recording().fullPath);
}

// A family O bank of DC volts at the decades where the display's digits
// change, read back from the data file: each value to one count of its
// field (1000 V as 1000.000 V, not 100.0000 V; 263290.4 V, more integer
// digits than a decimal position of volts keeps, as 263290 V), and from
// eight integer digits on the overload with its sign. A second bank holds
// 1000 V at 0 s and 1010 V at 1 s: the values between them on the grid of
// the first bank read back as 1001 to 1009 V.
TEST_F(ConvertMemDataTest, FamilyOValuesAroundEveryDecadeReadBackAtTheirSize) {
  const struct {
    double volts;
    int state;
    double stored;  // millivolts
  } values[] = {
      {999.5, kStateValid, 999500},         {1000, kStateValid, 1000000},
      {1005.5, kStateValid, 1005500},       {1009.99, kStateValid, 1009990},
      {1010, kStateValid, 1010000},         {1010.5, kStateValid, 1010500},
      {-1009.99, kStateValid, -1009990},    {10050, kStateValid, 10050000},
      {99999, kStateValid, 99999000},       {100500, kStateValid, 100500000},
      {263290.4, kStateValid, 263290000},   {-1000000, kStateValid, -1e9},
      {9999999, kStateValid, 9999999000.0}, {12345678, kStateOverload, 0},
      {-12345678, kStateOverload, 0},
  };
  std::vector<std::pair<double, double>> bank;
  for (const auto& v : values) bank.emplace_back(0.1, v.volts);
  ConvertBanks({SteppedBank(0x002, bank), SteppedBank(0x002, {{1, 1000}, {1, 1010}})});
  const auto rows = converted_data::ReadSamples(0);
  const auto between = converted_data::ReadSamples(1);
  ASSERT_EQ(rows.size(), std::size(values));
  ASSERT_EQ(between.size(), std::size(values));
  for (size_t k = 0; k < std::size(values); ++k) {
    SCOPED_TRACE(values[k].volts);
    const SampleValue& v = rows[k].second;
    EXPECT_EQ(v.State, values[k].state);
    if (v.State == kStateValid) {
      EXPECT_NEAR(v.Value, values[k].stored, 1e-6);
    } else {
      EXPECT_EQ(v.Mantissa, values[k].volts < 0 ? kMantissaNegOverload : kMantissaOverload);
    }
    if (k > 10) continue;  // the second bank has ended
    EXPECT_EQ(between[k].second.State, kStateValid);
    EXPECT_NEAR(between[k].second.Value, 1e6 + 1e3 * double(k), 1e-6);
  }
  FileDelete(Recording().fullPath);
}

// A family K data point in minutes, which has no range beyond kilominutes:
// 10,028,429 min reads back as 10028 kMin (not 1002.8 kMin), 1005 and 1010
// min as 1.0050 and 1.0100 kMin; 100,000,000 min is an overload.
TEST_F(ConvertMemDataTest, FamilyKValuesOfTheLastRangeReadBackAtTheirSize) {
  UseFamily(kMemFamilyK);
  const double minutes[] = {10028429, 1005, 1010, 99999000, 1e8};
  FakeRecord r;
  r.codes = {7};
  r.header[kMemDirIntervalCode] = 0;  // 60 s
  double t = 1000 + 60 * std::size(minutes);
  for (double m : minutes) r.points.push_back(Point(7, t -= 60, m, 13));  // newest first
  driver.files["k.MDV"] = {r};
  List("k.MDV");
  MemReadout().Dir[0].ItemSelected[0] = 1;
  ASSERT_EQ(ConvertMemData(driver, ui), 1);
  const auto rows = converted_data::ReadSamples(0);
  ASSERT_EQ(rows.size(), std::size(minutes));
  // The file holds the oldest row first.
  const double stored[] = {-1, 99999000, 1010, 1005, 10028000};
  for (size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE(k);
    if (stored[k] < 0) {
      EXPECT_EQ(rows[k].second.State, kStateOverload);
      continue;
    }
    EXPECT_EQ(rows[k].second.State, kStateValid);
    EXPECT_NEAR(rows[k].second.Value, stored[k], 1e-6);
  }
  FileDelete(Recording().fullPath);
}

// A negative reading reads back with its sign where the function has one (DC
// millivolts); a resistance has none in a data file and reads back as 0, as
// the live acquisition records it, not as its positive mirror.
TEST_F(ConvertMemDataTest, NegativeReadingsKeepTheirSignOnlyWhereTheFunctionHasOne) {
  UseFamily(kMemFamilyO);
  FakeRecord r;
  r.itemCount = 2;
  r.codes = {0, 2};
  driver.files["o.MDN"] = {r};
  driver.banks[0] = {{0.0, -1.5, 0x000}, {0.1, 2.5, 0x000}};
  driver.banks[2] = {{0.0, -1.25, 0x0C3}, {0.1, 0.5, 0x0C3}};
  List("o.MDN");
  MemReadout().Dir[0].ItemSelected[0] = 1;
  MemReadout().Dir[0].ItemSelected[1] = 1;
  ASSERT_EQ(ConvertMemData(driver, ui), 1);
  const std::string bytes = vt_test::ReadBytes(Recording().fullPath);
  const SampleValue millivolts = Field(bytes, 0, 0), ohms = Field(bytes, 0, 1), later = Field(bytes, 1, 1);
  EXPECT_EQ(millivolts.State, kStateValid);
  EXPECT_EQ(millivolts.Mantissa, -1500000);
  EXPECT_DOUBLE_EQ(millivolts.Value, -1.5);  // in millivolts, the base unit
  EXPECT_EQ(ohms.State, kStateValid);
  EXPECT_EQ(ohms.Mantissa, 0);
  EXPECT_EQ(ohms.Value, 0);
  EXPECT_EQ(later.Mantissa, 500000);  // 0.500000 Ohm
  FileDelete(Recording().fullPath);
}

// A selected bank that holds no value makes no file.
TEST_F(ConvertMemDataTest, FamilyOBanksWithoutValuesMakeNoFile) {
  UseFamily(kMemFamilyO);
  FakeRecord r;
  r.codes = {4};
  driver.files["o.MDN"] = {r};
  List("o.MDN");
  MemReadout().Dir[0].ItemSelected[0] = 1;
  EXPECT_EQ(ConvertMemData(driver, ui), 0);
  for (const std::string& name : ui.memUi.tempNames) EXPECT_FALSE(std::filesystem::exists(name)) << name;
}

// The data points of family K and the banks of family O, converted: once
// the data are saved elsewhere, and once they are closed, no file of the
// conversion is left in the temporary folder. A save whose file cannot be
// made names the file chosen and asks for another name; a save that failed
// keeps the output, then the data's only copy, at a close that does not
// ask, and a close whose question is answered No discards it.
TEST_F(ConvertMemDataTest, TheConversionLeavesNoTemporaryFile) {
  converted_data::TempNamesFromHost<ConvertUi> tempUi(host.get());
  const std::string saved = dir.File("saved");
  std::filesystem::create_directory(saved);
  auto convert = [&](int family) {
    ResetMemReadout();
    UseFamily(family);
    if (family == kMemFamilyK) {
      driver.files["k.MDV"] = {LoggerRecord()};
      List("k.MDV");
    } else {
      FakeRecord r;
      r.codes = {3};
      driver.files["o.MDN"] = {r};
      driver.bankValues = {{0.0, 1.0, 0x010}, {0.2, 2.0, 0x010}};
      List("o.MDN");
    }
    MemReadout().Dir[0].ItemSelected[0] = 1;
    ASSERT_EQ(ConvertMemData(driver, tempUi), 1);
  };
  auto left = [&] { return converted_data::FilesIn(dir.Path()); };
  for (const int family : {kMemFamilyK, kMemFamilyO}) {
    for (const converted_data::End end : {converted_data::kSavedAndClosed, converted_data::kClosed}) {
      SCOPED_TRACE(testing::Message() << (family == kMemFamilyK ? "family K" : "family O") << ", "
                                      << converted_data::EndName(end));
      host->saveNames = {saved + "/points.mdf"};
      convert(family);
      converted_data::EndConvertedData(end, Recording().recordCount, left);
      EXPECT_EQ(left(), std::vector<std::string>{});
    }
  }
  // The save's file cannot be made: said with the name chosen, and the
  // dialog comes again (cancelled here); the data stay open.
  int32_t count = 0;
  auto open = [&] {
    convert(kMemFamilyK);
    Recording().recordCount = -Recording().recordCount;
    Recording().state = 2;
    ASSERT_EQ(GetDataRecord(-1, RecordBuffer(), 0), 0);
    count = -Recording().recordCount;
    host->messages.clear();
    host->texts.clear();
  };
  auto close = [&] {
    RecordSource(-1, 0, 0, 0);
    RecordSource(-2, 0, 0, 0);
    CloseConversionOutput();
  };
  open();
  std::string output = Recording().fullPath;
  const std::string unmade = dir.File("no folder/points.mdf");
  host->formats[text_id::kMsgCannotCreate] = "%s";
  host->formats[text_id::kMsgWriteError] = "%s";
  host->saveNames = {unmade};
  host->saveDialogs = 1;
  EXPECT_EQ(SaveDataAs(nullptr, 0, 0, count), kSaveCancelled);
  EXPECT_EQ(host->messages, std::vector<int>{text_id::kMsgCannotCreate});
  EXPECT_EQ(host->texts, std::vector<std::string>{unmade});
  EXPECT_STREQ(Recording().fullPath, output.c_str());
  EXPECT_TRUE(std::filesystem::exists(output));
  host->saveDialogs = -1;

  // The writes of a save that succeeds, counted; then the last one fails.
  const std::string points = saved + "/points.mdf";
  host->saveNames = {points};
  const FileFaultHook old = SetFileFaultHook(&LastWriteFails::Hook);
  LastWriteFails::Arm(-1);
  ASSERT_EQ(SaveDataAs(nullptr, 0, 0, count), kSaveDone);
  const int writes = LastWriteFails::seen;
  close();
  std::filesystem::remove(points);
  for (const bool ask : {false, true}) {
    SCOPED_TRACE(ask ? "closed, No to its question" : "closed without a question");
    open();
    output = Recording().fullPath;
    LastWriteFails::Arm(writes - 1);
    EXPECT_EQ(SaveDataAs(nullptr, 0, 0, count), kSaveFailed);
    LastWriteFails::Arm(-1);
    EXPECT_EQ(host->messages, std::vector<int>{text_id::kMsgWriteError});
    EXPECT_EQ(host->texts, std::vector<std::string>{points});
    if (ask) {
      host->answers = {kIdNo};
      EXPECT_EQ(SaveDataAs(nullptr, 1, 0, count), kIdNo);
    }
    close();
    EXPECT_EQ(std::filesystem::exists(output), !ask);
    FileDelete(output.c_str());
  }
  SetFileFaultHook(old);
}

}  // namespace
