// The conversions of family K memory files as a logger's readout leaves
// them: the memory file is written byte by byte from the logger's formats,
// the family K driver's own readers serve its records, items and spectra,
// and the converted file is opened and read back with the program's
// data-file reader.
#include "readout/mem_convert.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_save.h"
#include "core/datafile/sample_codec.h"
#include "core/model/sample_text.h"
#include "drivers/family_k/data_points.h"
#include "drivers/family_k/mem_file.h"
#include "drivers/family_k/record_exports.h"
#include "readout/harmonics_file.h"
#include "tests/core/datafile/mdf_test_support.h"
#include "tests/readout/converted_data.h"
#include "tests/drivers/family_k/fake_loggers.h"
#include "tests/drivers/family_k/mem_file_builder.h"
#include "tests/readout/fake_mem_driver.h"
#include "views/common/channel_scales.h"
#include "views/common/view_data_host.h"
#include "views/yt/yt_plot.h"
#include "views/yt/yt_recorder.h"

namespace {

// MEMFILEDIR, GETMEMITEM, GETDPNAME and GETFFTDATA of the family K driver,
// served by its portable code in this process; a handle is a loaded record.
class FamilyKDriver : public MemRecordDriver {
 public:
  ~FamilyKDriver() override {
    for (std::vector<uint8_t>* r : live_) delete r;
  }
  int Family() override { return kMemFamilyK; }
  bool Has(const char*) override { return true; }
  MemHandle MemFileDir(const char* path, MemDirEntry* entries, int selector, int32_t* count,
                       int vintlim) override {
    int n = 0;
    std::vector<uint8_t> record = MemFileDirectory(path, entries, selector, &n, vintlim);
    if (count) *count = n;
    if (record.empty()) return nullptr;
    live_.push_back(new std::vector<uint8_t>(std::move(record)));
    return live_.back();
  }
  void FreeHandle(MemHandle) override {}
  int GetMemItem(MemHandle handle, int kind, int32_t* code, int32_t* remaining, double* time, double* value,
                 int32_t* flag, double* duration, int vintlim) override {
    std::vector<uint8_t>* record = static_cast<std::vector<uint8_t>*>(handle);
    MemItemOut item;
    if (duration) item.duration = *duration;
    if (!record || !NextMemItem(record->data(), record->size(), kind, &item, vintlim)) return 0;
    *code = item.code;
    *remaining = item.remaining;
    *time = item.time;
    *value = item.value;
    *flag = item.unit;
    if (kind == 0 && duration) *duration = item.duration;
    return 1;
  }
  int GetMemItemO(MemHandle, int, double*, double*, int32_t*) override { return 0; }
  int GetDpName(int code, char* description, int size, char* shortName, int eventFlag) override {
    return NameOfCode(code, description, size, shortName, nullptr, eventFlag);
  }
  int GetFftData(const char* path, int index, double* u, double* x, double* y) override {
    std::vector<uint8_t> record = LoadMemRecord(path, index, nullptr);
    if (record.empty()) return 0;
    FillFftTables(record.data(), record.size(), u, x, y);
    return 1;
  }
  int MonitorFft(int, double*, int32_t*) override { return 0; }

 private:
  std::vector<std::vector<uint8_t>*> live_;
};

class ConvertUi : public SpectrumUi {
 public:
  std::vector<std::string> calls;
  void RemoveWaitCursor() override {}
  void CloseImageFiles(int) override {}
  void FileMessage(int id, const char*) override { calls.push_back(std::to_string(id)); }
  void NumberMessage(int id, int n) override {
    calls.push_back(std::to_string(id) + ":" + std::to_string(n));
  }
  int Question(int id, int n) override {
    calls.push_back("?" + std::to_string(id) + ":" + std::to_string(n));
    return 6;
  }
  void LoadText(int, char* out, int size) override { std::snprintf(out, size, "x"); }
  int MakeTempFileName(const char* prefix, char* out) override { return memUi.MakeTempFileName(prefix, out); }
  bool SnapToGrid() override { return false; }
  FakeMemUi memUi;
};

const int32_t kDay = fake_k::DeviceDay(2026, 3, 14);

// Logger 5 with interval setting `setting` and the interval records given,
// one column U1N (2 decimals), read out at 12:00:30.
mdv::Record Logger(int setting, const std::vector<fake_k::Words>& records) {
  mdv::Record r;
  r.spauf = 1;
  r.iint = setting;
  r.day = kDay;
  r.ms = fake_k::Ms(12, 0, 30);
  r.intervals = mdv::Columns({4});
  for (const fake_k::Words& w : records) fake_k::Append(r.intervals, w);
  return r;
}
// An interval record of record code `code` at hh:mm with the raw values of
// its groups, the newest first.
fake_k::Words Groups(int hour, int minute, int code, const std::vector<int>& raw) {
  fake_k::Words values(raw.begin(), raw.end());
  return fake_k::IntervalRecord(kDay, fake_k::Ms(hour, minute, 0), code, values);
}

class ConvertFamilyKFileTest : public mdf_test::MdfFixture {
 protected:
  void SetUp() override {
    mdf_test::MdfFixture::SetUp();
    ResetMemReadout();
    ResetDataPoints();
    ChannelModel().Family = kFamilyK;
    M_Init();
  }
  // Writes the memory file and lists it as the read-out dialog does, the
  // record's first item (or the record, for events) selected.
  void List(const std::vector<mdv::Record>& records) {
    const std::string path = dir.File("k.mdv");
    vt_test::WriteBytes(path, mdv::AsString(mdv::File(records)));
    ResetMemReadout();
    MemReadoutState& s = MemReadout();
    std::snprintf(s.Path[0], kMemPathSize, "%s", path.c_str());
    std::snprintf(s.Shown[0], kMemPathSize, "%s", path.c_str());
    s.MemFileCount = 1;
    FakeMemUi memUi;
    ASSERT_EQ(LoadAllMemFiles(driver, memUi, nullptr), 1);
    s.Dir[0].ItemSelected[0] = 1;
  }
  // Opens the converted data as the program does after a conversion and
  // gives each record's time and main value of channel `c` (in the base
  // unit, millivolts for volts).
  std::vector<std::pair<double, double>> ReadBack(int c = 0) {
    std::vector<std::pair<double, double>> rows;
    for (const auto& [time, v] : converted_data::ReadSamples(c))
      rows.emplace_back(time, v.State == kStateValid ? v.Value : -1);
    return rows;
  }
  // A read-back sample as the views show it: its text, and whether the
  // scales of its range reach below zero.
  static std::string Shown(SampleValue v) {
    FormatSampleValue(v, 7);
    std::string text = v.Text;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text + (RangeSigned(v.Range) ? " signed" : " one-sided");
  }
  // The Y-t recorder's time windows over the data shown, as the program
  // shows them: when its time axis is laid out, then after the whole-file
  // zoom that the program asks for with fewer than 10000 records.
  using Window = std::pair<double, double>;
  std::vector<Window> YtWindows() {
    ProgramYtHost& program = ProgramRecorderHost();
    program.fileMode = 1;
    program.programState = Recording().state;
    YtRecorderHost* old = SetYtRecorderHost(&program);
    YtState() = YtRecorderState();
    InitRecorderTimeAxis(1);
    std::vector<Window> windows = {{YtState().WindowStart, YtState().WindowEnd}};
    ZoomCommand(kZoomWhole);
    windows.emplace_back(YtState().WindowStart, YtState().WindowEnd);
    SetYtRecorderHost(old);
    return windows;
  }
  // The Y-t recorder's axis of channel c over the data shown, as its plot
  // build lays it out ("low .. high unit"), and where the trace's first
  // `points` points lie: '+' above the zero line, '-' below, '0' on it.
  std::string YtAxis(int c, int points) {
    ProgramYtHost& program = ProgramRecorderHost();
    program.fileMode = 1;
    program.programState = Recording().state;
    YtRecorderHost* old = SetYtRecorderHost(&program);
    EXPECT_EQ(AllocRecorderBuffers(), 1);
    YtState() = YtRecorderState();
    ChannelScales() = ChannelScaleStateTable();
    ResetRecorder();
    YtTraces().Slots[0] = {c, 1, 1};
    YtState().TraceCount = 1;
    YtState().PlotLeft = 50;
    YtState().PlotRight = 451;
    YtState().PlotMidY = 112;
    YtState().PlotHalfHeight = 100;
    InitRecorderTimeAxis(1);
    EXPECT_EQ(FindWindowRecords(), 1);
    BuildPointRecordMap();
    LayoutPointColumns();
    BuildYtPlot();
    SetYtRecorderHost(old);
    const ChannelScaleState& cs = ChannelScales().Channels[c];
    std::string unit = cs.UnitText;
    while (!unit.empty() && unit[0] == ' ') unit.erase(0, 1);
    std::string rows;
    for (int p = 0; p < points; ++p) {
      const int32_t y = YtBuffers().YtPoints[0][1][p].y;
      rows += y < YtState().PlotMidY ? '+' : y > YtState().PlotMidY ? '-' : '0';
    }
    return std::string(cs.AxisLowText) + " .. " + cs.AxisHighText + " " + unit + " " + rows;
  }
  FamilyKDriver driver;
  ConvertUi ui;
};

// Every interval setting of a logger, its records carrying the code setting
// + 1 (setting 7, 300 s, code 0). Fifty groups of U1N, the newest at
// 12:00:00, raw 23000 + g: the converted file holds 50 records at 0, L, 2L
// ... from the oldest group on, 230.49 V down to 230.00 V, and its header
// names the interval, a day included. So does the file saved from it, and
// a part saved from that once opened: each opens with the interval L, its
// rows keep their times, and the Y-t recorder shows the data on the time
// scale of L (fewer than 100 records: its window of 99 intervals from the
// first record).
TEST_F(ConvertFamilyKFileTest, DataPointsAtEveryIntervalReadBack) {
  const double kLengths[8] = {60, 600, 900, 3600, 86400, 10, 1, 300};
  std::vector<int> raw;
  for (int g = 0; g < 50; ++g) raw.push_back(23000 + g);
  for (int setting = 0; setting < 8; ++setting) {
    SCOPED_TRACE("interval setting " + std::to_string(setting));
    const double length = kLengths[setting];
    const std::vector<Window> windows(2, Window(0, 99 * length));
    List({Logger(setting, {Groups(12, 0, (setting + 1) % 8, raw)})});
    ASSERT_EQ(ConvertMemData(driver, ui), 1);
    EXPECT_TRUE(ui.calls.empty());
    const auto rows = ReadBack();
    EXPECT_TRUE(host->messages.empty());
    EXPECT_EQ(Recording().type, 28);
    EXPECT_DOUBLE_EQ(Recording().fileInterval, length);
    ASSERT_EQ(rows.size(), 50u);
    for (int n = 0; n < 50; ++n) {
      EXPECT_NEAR(rows[n].first, n * length, 1e-6) << n;
      EXPECT_NEAR(rows[n].second, (23049 - n) * 10.0, 1e-6) << n;
    }
    // The converted data as the read-out leaves them shown (online state).
    Recording().state = 2;
    EXPECT_EQ(YtWindows(), windows);
    const std::string converted = Recording().fullPath;

    // Saved, closed (the sampling interval back to a setting's), opened.
    const std::string saved = dir.File("saved.mdf");
    host->saveNames = {saved};
    ASSERT_EQ(SaveDataAs(nullptr, 0, 0, Recording().recordCount), kSaveDone);
    ChannelHost().SetSamplingInterval(1.0);
    ASSERT_TRUE(Open(saved));
    EXPECT_DOUBLE_EQ(Recording().fileInterval, length);
    const auto reopened = ReadBack();
    ASSERT_EQ(reopened.size(), 50u);
    EXPECT_EQ(reopened.front(), rows.front());
    EXPECT_EQ(reopened.back(), rows.back());
    EXPECT_EQ(YtWindows(), windows);

    // Records 10 to 19 of the opened file saved as a part and opened.
    const std::string part = dir.File("part.mdf");
    host->saveNames = {part};
    ASSERT_EQ(SaveDataAs(nullptr, 0, 10, 10), kSaveDone);
    ASSERT_TRUE(Open(part));
    EXPECT_DOUBLE_EQ(Recording().fileInterval, length);
    const auto cut = ReadBack();
    ASSERT_EQ(cut.size(), 10u);
    EXPECT_EQ(cut.front(), rows[10]);
    EXPECT_EQ(cut.back(), rows[19]);
    EXPECT_TRUE(host->messages.empty());
    RecordSource(-1, 0, 0, 0);
    FileDelete(part.c_str());
    FileDelete(saved.c_str());
    FileDelete(converted.c_str());
  }
}

// The interval setting was changed after older records were stored: the
// logger is now set to 3600 s, its memory holds a record of 900 s groups
// (12:00 back to 11:15) and, before it, one of 300 s groups (11:00 back to
// 10:50). Every sample keeps its time, from 10:50 on; the file's interval is
// the shortest, 300 s, and a row stands where a sample stands.
TEST_F(ConvertFamilyKFileTest, RecordsOfAShorterIntervalThanTheSettingKeepTheirTimes) {
  List(
      {Logger(3, {Groups(12, 0, 3, {23100, 23101, 23102, 23103}), Groups(11, 0, 0, {23200, 23201, 23202})})});
  ASSERT_EQ(ConvertMemData(driver, ui), 1);
  const std::vector<std::pair<double, double>> expected = {{0, 232020},    {300, 232010},  {600, 232000},
                                                           {1500, 231030}, {2400, 231020}, {3300, 231010},
                                                           {4200, 231000}};
  EXPECT_EQ(ReadBack(), expected);
  EXPECT_DOUBLE_EQ(Recording().fileInterval, 300);
  EXPECT_TRUE(ui.calls.empty());
  FileDelete(Recording().fullPath);
}

// Power factors are signed data points: -1.00, -0.50, -0.01 and 0.87
// (raw -100, -50, -1 and 87, in hundredths) read back with their sign and
// show it, beside a voltage of the same records, which stays one-sided.
TEST_F(ConvertFamilyKFileTest, PowerFactorsKeepTheirSignInTheFileAndTheViews) {
  mdv::Record r = Logger(0, {});
  r.intervals = mdv::Columns({18, 4});
  const int raw[4] = {87, -1, -50, -100};  // the newest first
  fake_k::Words values;
  for (int x : raw) {
    values.push_back(static_cast<uint16_t>(x));
    values.push_back(23000);
  }
  fake_k::Append(r.intervals, fake_k::IntervalRecord(kDay, fake_k::Ms(12, 0, 0), 1, values));
  List({r});
  MemReadout().Dir[0].ItemSelected[1] = 1;
  ASSERT_EQ(ConvertMemData(driver, ui), 1);
  const auto factors = converted_data::ReadSamples(0);
  const auto volts = converted_data::ReadSamples(1);
  const double expected[4] = {-1.0, -0.5, -0.01, 0.87};
  const char* const shown[4] = {"-1.0000 signed", "-0.5000 signed", "-0.0100 signed", " 0.8700 signed"};
  ASSERT_EQ(factors.size(), 4u);
  ASSERT_EQ(volts.size(), 4u);
  for (int n = 0; n < 4; ++n) {
    EXPECT_DOUBLE_EQ(factors[n].first, 60.0 * n);
    EXPECT_EQ(factors[n].second.State, kStateValid) << n;
    EXPECT_NEAR(factors[n].second.Value, expected[n], 1e-9) << n;
    EXPECT_EQ(Shown(factors[n].second), shown[n]) << n;
    EXPECT_NEAR(volts[n].second.Value, 230000, 1e-6) << n;
    EXPECT_EQ(Shown(volts[n].second), " 230.00 one-sided") << n;
  }
  EXPECT_EQ(YtAxis(1, 0), "0 .. 1000 V ");
  FileDelete(Recording().fullPath);
}

// Event curves of a voltage and a current (volts with two decimals, amperes
// with three): samples -327.68 V and -32.768 A, the most negative a logger
// stores, keep their sign in the data set and in the views, on the rows of
// volts and amperes (2 and 6) that live r.m.s. readings take; amperes keep
// hundredths (-32.76 A). The Y-t recorder scales both channels about zero.
TEST_F(ConvertFamilyKFileTest, CurveSamplesKeepTheirSignInTheFileAndTheViews) {
  mdv::Record r = Logger(0, {});
  r.currentDecimals = 3;
  r.spauf = 2;
  // The curves end at 11:00:00.03 (their last sample, the newest first);
  // the dip at 11:00:00.01 lies inside them.
  r.events = fake_k::ShortEvent(kDay, fake_k::Ms(11, 0, 0, 10), 2, 5, 900);
  fake_k::Append(r.events, fake_k::LongEvent(kDay, fake_k::Ms(11, 0, 0, 30), 40, {100, -100, 32767, -32768}));
  fake_k::Append(r.events, fake_k::LongEvent(kDay, fake_k::Ms(11, 0, 0, 30), 44, {-1, 1500, -32768, 32767}));
  List({r});
  ASSERT_EQ(ConvertMemEvents(driver, ui), 1);
  // Channels in Kind order: the current (kind 0) before the voltage (1).
  const auto amperes = converted_data::ReadSamples(0);
  const auto volts = converted_data::ReadSamples(1);
  const double voltsExpected[4] = {-327680, 327670, -1000, 1000};
  const double amperesExpected[4] = {32760, -32760, 1500, -0};
  const char* const voltsShown[4] = {"-327.68 signed", " 327.67 signed", "-001.00 signed", " 001.00 signed"};
  const char* const amperesShown[4] = {" 032.76 signed", "-032.76 signed", " 001.50 signed",
                                       " 000.00 signed"};
  ASSERT_EQ(volts.size(), 4u);
  ASSERT_EQ(amperes.size(), 4u);
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(volts[n].second.Range, 2) << n;
    EXPECT_EQ(amperes[n].second.Range, 6) << n;
    EXPECT_NEAR(volts[n].second.Value, voltsExpected[n], 1e-6) << n;
    EXPECT_NEAR(amperes[n].second.Value, amperesExpected[n], 1e-6) << n;
    EXPECT_EQ(Shown(volts[n].second), voltsShown[n]) << n;
    EXPECT_EQ(Shown(amperes[n].second), amperesShown[n]) << n;
  }
  // Family K's scales step by tens: 100 A and 1000 V hold the samples;
  // a sample below a pixel (1 V) lies on the zero line.
  EXPECT_EQ(YtAxis(0, 4), "-100 .. 100 A +-+0");
  EXPECT_EQ(YtAxis(1, 4), "-1000 .. 1000 V -+00");
  EXPECT_TRUE(ui.calls.empty());
  FileDelete(Recording().fullPath);
}

// A converted file has no text part: opened after a file that had one (here
// the first conversion saved under a name, as Save As leaves it), its header
// is found at its start, for each of the family's conversions.
TEST_F(ConvertFamilyKFileTest, AConversionAfterASavedFileOpens) {
  mdv::Record r = Logger(3, {Groups(12, 0, 4, {23010, 23020, 23030})});
  r.spauf = 2;
  r.events = fake_k::ShortEvent(kDay, fake_k::Ms(11, 0, 0), 2, 50, 950);
  fake_k::Append(r.events, fake_k::ShortEvent(kDay, fake_k::Ms(10, 0, 0), 1, 20, 900));
  r.typ = 1;  // the stored spectrum
  r.harmonics[0] = 2300;
  struct Case {
    const char* what;
    int (*convert)(MemRecordDriver&, SpectrumUi&);
  } cases[] = {
      {"data points", ConvertMemData}, {"events", ConvertMemEvents}, {"spectrum", StoredSpectrumToDataFile}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    List({r});
    ASSERT_EQ(c.convert(driver, ui), 1);
    const auto first = ReadBack();
    ASSERT_FALSE(first.empty());
    host->saveNames = {dir.File(std::string(c.what) + ".mdf")};
    ASSERT_EQ(SaveDataAs(nullptr, 0, 0, Recording().recordCount), kSaveDone);
    ASSERT_GT(Recording().dataPosition, 0);
    List({r});
    ASSERT_EQ(c.convert(driver, ui), 1);
    EXPECT_EQ(Recording().dataPosition, 0);
    EXPECT_EQ(ReadBack(), first);
    EXPECT_TRUE(host->messages.empty());
    EXPECT_TRUE(ui.calls.empty());
    FileDelete(Recording().fullPath);
    host->messages.clear();
  }
}

}  // namespace
