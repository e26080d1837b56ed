// The event conversion of family K records into data sets of one type 30
// file, and the event list it fills, through a fake driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/model/time_base.h"
#include "readout/mem_convert.h"
#include "tests/core/datafile/mdf_test_support.h"
#include "tests/readout/converted_data.h"
#include "tests/readout/fake_mem_driver.h"
#include "tests/readout/full_disk.h"
#include "views/print/event_list.h"
#include "views/print/print_range.h"

namespace {

class EventUi : public SpectrumUi {
 public:
  std::vector<std::string> calls;
  void RemoveWaitCursor() override {}
  void CloseImageFiles(int) override {}
  void FileMessage(int id, const char*) override { calls.push_back(std::to_string(id)); }
  void NumberMessage(int id, int n) override { calls.push_back(std::to_string(id) + ":" + std::to_string(n)); }
  void LoadText(int, char* out, int size) override { std::snprintf(out, size, "x"); }
  int MakeTempFileName(const char* prefix, char* out) override { return memUi.MakeTempFileName(prefix, out); }
  void SetEventViewDefaults() override { calls.push_back("views"); }
  FakeMemUi memUi;
};

MemItem Event(int code, double time, double value, double duration = 0) {
  MemItem m{};
  m.Code = code;
  m.Remaining = -1;
  m.Time = time;
  m.Value = value;
  m.Duration = duration;
  return m;
}

MemItem Sample(int code, double time, double value, int remaining) {
  MemItem m{};
  m.Code = code;
  m.Remaining = remaining;
  m.Time = time;
  m.Value = value;
  return m;
}

// A record's event block as the driver delivers it: newest first.
FakeRecord EventRecord(int number, uint32_t serial, std::vector<MemItem> newestFirst) {
  FakeRecord r;
  r.itemCount = 1;
  r.codes = {1};
  r.header[kMemDirRecordNumber] = static_cast<uint8_t>(number);
  std::memcpy(r.header + kMemDirDeviceSerial, &serial, 4);
  r.events = std::move(newestFirst);
  return r;
}

// Appends a curve of `values` (oldest first, 0.01 s apart from `start`) in
// the driver's order: newest sample first, the oldest with Remaining 0.
void AppendCurve(std::vector<MemItem>& items, int code, double start, const std::vector<double>& values) {
  for (int i = static_cast<int>(values.size()) - 1; i >= 0; --i)
    items.push_back(Sample(code, start + i * 0.01, values[i], i));
}

class ConvertMemEventsTest : public mdf_test::MdfFixture {
 protected:
  void SetUp() override {
    mdf_test::MdfFixture::SetUp();
    ResetMemReadout();
    driver.family = kMemFamilyK;
    ChannelModel().Family = kFamilyK;
    M_Init();
    driver.names[20] = {"Dip", "DIP1"};
    driver.names[30] = {"Swell", "SWL1"};
    driver.names[31] = {"Transient", "TRN1"};
  }
  void TearDown() override {
    if (Recording().fullPath[0]) FileDelete(Recording().fullPath);
    ClearEventList();
    mdf_test::MdfFixture::TearDown();
  }
  void List(const std::vector<FakeRecord>& records) {
    driver.files["k.MDV"] = records;
    MemReadoutState& s = MemReadout();
    std::snprintf(s.Path[0], kMemPathSize, "k.MDV");
    std::snprintf(s.Shown[0], kMemPathSize, "k.MDV");
    s.MemFileCount = 1;
    FakeMemUi memUi;
    ASSERT_EQ(LoadAllMemFiles(driver, memUi, nullptr), 1);
    for (int d = 0; d < s.MemDirCount; ++d) s.Dir[d].ItemSelected[0] = 1;
  }
  std::vector<std::string> Titles() {
    std::vector<std::string> t;
    for (int i = 0; i < Recording().dataSetCount; ++i) t.push_back(DataSets()[i].title);
    return t;
  }
  const uint8_t* RawField(const std::string& bytes, int set, int channels, int n, int c) {
    const MdfTypeInfo& t = MdfType(30);
    const int field = MdfFieldLength(30);
    const int phys = t.Prefix + field * channels + t.Trailer;
    const size_t head = bytes.find('\n', DataSets()[set].offset) + 1;
    return reinterpret_cast<const uint8_t*>(bytes.data()) + head + phys * (n + 1) + t.Prefix + c * field;
  }
  // Channel c of data record n of data set `set` with `channels` channels.
  SampleValue Field(const std::string& bytes, int set, int channels, int n, int c) {
    SampleValue v{};
    DecodeSampleFieldOfType(&v, RawField(bytes, set, channels, n, c), 30);
    return v;
  }
  FakeMemDriver driver;
  EventUi ui;
  const double t0 = MakeTimeOf(2024, 3, 5, 10, 20, 30);
};

TEST_F(ConvertMemEventsTest, EventsWithoutCurvesMergeInTimeOrderIntoOneDataSetEach) {
  // Record 2 holds the earliest event and one at the same time as record 1's
  // second: the record listed first goes first.
  List({EventRecord(1, 0, {Event(31, t0 + 20, 50), Event(30, t0 + 10, 120.5)}),
        EventRecord(2, 4711, {Event(30, t0 + 20, -2000), Event(31, t0, 7)})});
  ASSERT_EQ(ConvertMemEvents(driver, ui), 1);
  EXPECT_EQ(Recording().type, 30);
  const std::vector<std::string> expected = {
      " 2/4711 05.03.2024 10:20:30 Transient 7.00% ",
      " 1. 05.03.2024 10:20:40 Swell 120.50% ",
      " 1. 05.03.2024 10:20:50 Transient 50.00% ",
      " 2/4711 05.03.2024 10:20:50 Swell <-1000% ",
  };
  EXPECT_EQ(Titles(), expected);
  // Each data set is one record without value at time 0, after its own header.
  const std::string bytes = vt_test::ReadBytes(Recording().fullPath);
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(bytes.compare(DataSets()[i].offset, 7, "TSLF310"), 0) << i;
    EXPECT_NE(Field(bytes, i, 1, 0, 0).State, kStateValid) << i;
  }
  EXPECT_EQ(DataSets()[1].offset, DataSets()[0].offset + DataSets()[0].length);
  // The event list: date and time, then the title; the print-out reads the
  // date and time back.
  const EventList& list = ProgramEventList();
  ASSERT_EQ(list.count, 4);
  EXPECT_EQ(std::string(list.texts[1]), "05.03.2024 10:20:40" + expected[1]);
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(ParsePrintDateTime(i, nullptr), t0 + (i == 0 ? 0 : i == 1 ? 10 : 20));
  EXPECT_EQ(ui.calls, std::vector<std::string>{"views"});
  for (const std::string& name : ui.memUi.tempNames) EXPECT_FALSE(std::filesystem::exists(name)) << name;
}

// Events of today's dates carry hundredths that a double holds only to
// 2.4e-7 s: the titles show them whole ("01:48:11.62", not ".619999"), also
// for a time stepped back from a whole second in hundredths.
TEST_F(ConvertMemEventsTest, TitlesOfTodaysDatesShowWholeHundredths) {
  const double t1 = MakeTimeOf(2026, 12, 15, 1, 48, 11);
  List({EventRecord(1, 0, {Event(31, t1 + 1.0 - 3 * 0.01, 7), Event(30, t1 + 0.62, 120.5)})});
  ASSERT_EQ(ConvertMemEvents(driver, ui), 1);
  const std::vector<std::string> expected = {
      " 1. 15.12.2026 01:48:11.62 Swell 120.50% ",
      " 1. 15.12.2026 01:48:11.97 Transient 7.00% ",
  };
  EXPECT_EQ(Titles(), expected);
}

TEST_F(ConvertMemEventsTest, BeginEventsTakeTheirDurationFromTheEndOrTheNextBegin) {
  // Dip phase 1 (20) ends with 24 after 2.5 s; the second dip begins again
  // before its end and lasts 0.01 s.
  List({EventRecord(1, 0,
                    {Event(24, t0 + 30, 55), Event(20, t0 + 20, 80), Event(20, t0 + 10, 80), Event(24, t0 + 2.5, 61),
                     Event(20, t0, 90)})});
  ASSERT_EQ(ConvertMemEvents(driver, ui), 1);
  const std::vector<std::string> expected = {
      " 1. 05.03.2024 10:20:30 Dip 61.00% (02.5)",
      " 1. 05.03.2024 10:20:40 Dip 80.00% (0.01)",
      " 1. 05.03.2024 10:20:50 Dip 55.00% (10.0)",
  };
  EXPECT_EQ(Titles(), expected);
}

TEST_F(ConvertMemEventsTest, ThreeVoltageAndThreeCurrentCurvesBecomeSixChannelsInKindOrder) {
  std::vector<MemItem> items;
  items.push_back(Event(30, t0 + 100, 10));  // newest, outside the curves
  // Codes 40..42 voltages of phases 1..3, 44..46 currents; delivered mixed.
  const int codes[6] = {40, 44, 41, 45, 42, 46};
  for (int k = 0; k < 6; ++k) {
    items.push_back(Event(99, t0 + 0.5, 0));  // each curve is closed by an event item before it
    AppendCurve(items, codes[k], t0 + 0.25, {1.0 * (k + 1), -1.23, 2.0 + k});
  }
  items.push_back(Event(31, t0 + 0.27, 5));    // covered too: shares the data set
  items.push_back(Event(30, t0 + 0.26, 150));  // covered by the curves
  driver.refused.insert(99);
  List({EventRecord(3, 0, items)});
  ASSERT_EQ(ConvertMemEvents(driver, ui), 1);
  ASSERT_EQ(Recording().dataSetCount, 3);
  EXPECT_EQ(std::string(DataSets()[0].title), " 3. 05.03.2024 10:20:30.26 Swell 150.00% ~I1~U1~I2~U2~I3~U3");
  EXPECT_EQ(std::string(DataSets()[1].title), " 3. 05.03.2024 10:20:30.27 Transient 5.00% ~I1~U1~I2~U2~I3~U3");
  EXPECT_EQ(DataSets()[1].offset, DataSets()[0].offset);
  EXPECT_EQ(DataSets()[1].length, DataSets()[0].length);
  EXPECT_EQ(DataSets()[2].offset, DataSets()[0].offset + DataSets()[0].length);
  const std::string bytes = vt_test::ReadBytes(Recording().fullPath);
  EXPECT_NE(bytes.find("NRec = 00000003", DataSets()[0].offset), std::string::npos);
  // Channel order I1 (44), U1 (40), I2 (45), U2 (41), I3 (46), U3 (42);
  // the first sample of code 40 is 1.00 V, of 44 2.00 A.
  EXPECT_EQ(Field(bytes, 0, 6, 0, 1).Mantissa, 100);
  EXPECT_EQ(Field(bytes, 0, 6, 0, 0).Mantissa, 200);
  // -1.23 V keeps its sign in the packed field.
  EXPECT_EQ(std::abs(Field(bytes, 0, 6, 1, 3).Mantissa), 123);
  EXPECT_TRUE(RawField(bytes, 0, 6, 1, 3)[1] & 0x80);
  EXPECT_EQ(Field(bytes, 0, 6, 2, 4).Mantissa, 700);
}

TEST_F(ConvertMemEventsTest, ThirtyThreeRecordsKeepThirtyTwoAndSayOnce) {
  std::vector<FakeRecord> records;
  for (int k = 0; k < 33; ++k) records.push_back(EventRecord(k + 1, 0, {Event(30, t0 + k, 10)}));
  List(records);
  ASSERT_EQ(ConvertMemEvents(driver, ui), 1);
  EXPECT_EQ(ui.calls, (std::vector<std::string>{"6138:32", "views"}));
  EXPECT_EQ(Recording().dataSetCount, 32);
  EXPECT_EQ(MemReadout().MemDirCount, 32);
}

#ifndef _WIN32
// The disk fills while a long curve is written: 6004, no data file and no
// spool file stays, and the records can be converted again.
TEST_F(ConvertMemEventsTest, FullDiskSaysSoAndLeavesNoFileBehind) {
  std::vector<MemItem> items;
  items.push_back(Event(99, t0 + 400, 0));
  std::vector<double> curve(30000);
  for (size_t i = 0; i < curve.size(); ++i) curve[i] = 1.0 + (i % 100);
  AppendCurve(items, 40, t0, curve);
  items.push_back(Event(30, t0 + 0.5, 150));
  driver.refused.insert(99);
  List({EventRecord(1, 0, items)});
  int result;
  {
    DiskFillsAfter full(64 * 1024);
    result = ConvertMemEvents(driver, ui);
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ui.calls, std::vector<std::string>{"6004"});
  for (const std::string& name : ui.memUi.tempNames) EXPECT_FALSE(std::filesystem::exists(name)) << name;
  if (Recording().fullPath[0]) {
    EXPECT_FALSE(std::filesystem::exists(Recording().fullPath));
  }
  ui.calls.clear();
  for (int d = 0; d < MemReadout().MemDirCount; ++d) MemReadout().Dir[d].ItemSelected[0] = 1;
  ASSERT_EQ(ConvertMemEvents(driver, ui), 1);
  EXPECT_EQ(Recording().dataSetCount, 1);
}
#endif

TEST_F(ConvertMemEventsTest, RecordsWithoutEventsMakeNoFile) {
  List({EventRecord(1, 0, {}), EventRecord(2, 0, {Event(26, t0, 1)})});
  EXPECT_EQ(ConvertMemEvents(driver, ui), 0);
  EXPECT_TRUE(ui.calls.empty());
  for (const std::string& name : ui.memUi.tempNames) EXPECT_FALSE(std::filesystem::exists(name)) << name;
}

// The converted events: once the data are saved elsewhere, and once they
// are closed, no file of the conversion (its output, its item spool) is left
// in the temporary folder.
TEST_F(ConvertMemEventsTest, TheConversionLeavesNoTemporaryFile) {
  converted_data::TempNamesFromHost<EventUi> tempUi(host.get());
  const std::string saved = dir.File("saved");
  std::filesystem::create_directory(saved);
  auto left = [&] { return converted_data::FilesIn(dir.Path()); };
  for (const converted_data::End end : {converted_data::kSavedAndClosed, converted_data::kClosed}) {
    SCOPED_TRACE(converted_data::EndName(end));
    host->saveNames = {saved + "/events.mdf"};
    ClearEventList();
    List({EventRecord(1, 0, {Event(31, t0 + 20, 50), Event(30, t0 + 10, 120.5)})});
    ASSERT_EQ(ConvertMemEvents(driver, tempUi), 1);
    converted_data::EndConvertedData(end, Recording().recordCount, left);
    EXPECT_EQ(left(), std::vector<std::string>{});
  }
}

}  // namespace
