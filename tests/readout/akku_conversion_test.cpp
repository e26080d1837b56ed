// The conversion of chosen adapter recordings into one recorded-data file:
// the common time grid, interpolation, sources that start late or end early,
// channel names, the full-file question, the PC year, and the clock
// synchronisation of work streams.
#include "readout/akku_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/le_bytes.h"
#include "common/platform.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/settings/settings_file.h"
#include "core/model/channel_model.h"
#include "core/model/time_base.h"
#include "core/settings/settings_state.h"
#include "readout/adapter_files.h"
#include "readout/multi_device.h"
#include "tests/readout/adapter_mda_builder.h"
#include "tests/readout/converted_data.h"
#include "tests/test_support.h"

namespace {

using Enc = AdapterStreamEncoder;

class ConvHostStub : public MultiDeviceHost {
 public:
  int Message(void*, unsigned, int textId, int, const char*) override {
    messages.push_back(textId);
    if (textId == 7412 && !answers.empty()) {
      const int a = answers.front();
      answers.erase(answers.begin());
      return a;
    }
    return kIdOk;
  }
  void LoadText(int id, char* out, int size) override {
    std::snprintf(out, size_t(size), "%s", id == 7426 ? "Adp " : id == 7424 ? "Rec." : "");
  }
  int MakeTempFileName(const char* prefix, char* out) override {
    static int n = 0;
    std::snprintf(out, kMaxPath, "%sconv_%s%d.TMP", testing::TempDir().c_str(), prefix, ++n);
    if (FILE* f = std::fopen(out, "wb")) std::fclose(f);
    return 1;
  }
  std::vector<int> messages;
  std::vector<int> answers;
};

class ProgramStub : public ConversionHost {
 public:
  int SaveRecording() override {
    ++saves;
    return saveResults.empty() ? 6 : saveResults[size_t(saves - 1) % saveResults.size()];
  }
  int LocalYear() override { return year; }
  int64_t Now() override { return 1797163200; }  // 2026-12-13 12:00
  int64_t StepsPerFile() override { return stepsPerFile; }
  int saves = 0;
  std::vector<int> saveResults;
  int year = 2026;
  int64_t stepsPerFile = 9999999;
};

class DataFileStub : public SettingsDataFileHost {
 public:
  int MakeTempFileName(const char* prefix, char* out) override {
    static int n = 0;
    std::snprintf(out, kMaxPath, "%sconv_out_%s%d.MDF", testing::TempDir().c_str(), prefix, ++n);
    return 1;
  }
  double BegTime() override { return beg; }
  void SetBegTime(double t) override { beg = t; }
  double beg = 0;
};

// The steps of the written file: time and the values of each channel.
struct Step {
  double time;
  std::vector<SampleValue> values;
};

struct WrittenFile {
  std::string header;
  std::vector<Step> steps;
  std::vector<SampleValue> averages;  // the format record's, one a channel
  std::vector<uint8_t> bytes;
};

WrittenFile ReadWritten(const char* path, int channels) {
  WrittenFile out;
  FILE* f = std::fopen(path, "rb");
  EXPECT_NE(f, nullptr) << path;
  if (!f) return out;
  std::vector<uint8_t> bytes;
  uint8_t piece[4096];
  size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) bytes.insert(bytes.end(), piece, piece + n);
  std::fclose(f);
  const std::string text(bytes.begin(), bytes.end());
  const size_t end = text.find("\r\n");
  out.header = text.substr(0, end);
  const RecordingInfo& r = Recording();
  for (int c = 0; c < channels; ++c) {
    SampleValue v{};
    DecodeSampleFieldOfType(&v, bytes.data() + end + 2 + r.prefixLength + c * r.fieldLength, r.type);
    out.averages.push_back(v);
  }
  size_t pos = end + 2 + size_t(MdfGroupRecords()) * size_t(r.physLength);
  while (pos + size_t(r.physLength) <= bytes.size()) {
    const uint8_t* record = bytes.data() + pos;
    uint8_t sum = 0;
    for (int i = 0; i < r.physLength; ++i) sum = uint8_t(sum + record[i]);
    EXPECT_EQ(sum, 0) << "check byte of the record at " << pos;
    Step s;
    s.time = GetDoubleLE(record);
    for (int c = 0; c < channels; ++c) {
      SampleValue v{};
      DecodeSampleFieldOfType(&v, record + r.prefixLength + c * r.fieldLength, r.type);
      s.values.push_back(v);
    }
    out.steps.push_back(s);
    pos += size_t(r.physLength);
  }
  out.bytes = bytes;
  return out;
}

class AkkuConversion : public testing::Test {
 protected:
  void SetUp() override {
    previousDevice_ = SetMultiDeviceHost(&host);
    previousProgram_ = SetConversionHost(&program);
    previousFile_ = SetDataFileHost(&files);
    ASSERT_EQ(AllocAkkuWindows(), 1);
    ImageFileList() = ImageFileListState{};
    for (SourceState& s : SourceSlots()) s = SourceState{};
    ChannelModelState& m = ChannelModel();
    m.Family = kFamilyA;
    m.Digits = 5;
    SelectFunctionTables();
    Settings().Link.ReadoutOption = 0;
  }
  void TearDown() override {
    SetMultiDeviceHost(previousDevice_);
    SetConversionHost(previousProgram_);
    SetDataFileHost(previousFile_);
    for (const std::string& p : paths_) std::remove(p.c_str());
    std::remove(Recording().fullPath);
  }
  void AddFile(const std::vector<uint8_t>& bytes) {
    const std::string path = AddImageFileToList(bytes, testing::TempDir(), "conv");
    ASSERT_FALSE(path.empty());
    paths_.push_back(path);
  }
  // Lists the files as the dialog does, then converts recording 0 of the
  // given rows.
  int Convert(std::vector<int> rows) {
    struct View : RecordingListView {
      void ClearRows() override {}
      void AddLine(int, const char*) override {}
    } view;
    RecordingListOptions options;
    options.Window = &host;
    options.Family = kFamilyA;
    options.Now = program.Now();
    EXPECT_EQ(FillRecordingList(view, options), 1);
    ConversionChoice choices[kSourceSlots];
    for (int row : rows) choices[row] = {1, 0};
    return AkkuReadDataFile(&host, 0, choices);
  }

  ConvHostStub host;
  ProgramStub program;
  DataFileStub files;

 private:
  MultiDeviceHost* previousDevice_ = nullptr;
  ConversionHost* previousProgram_ = nullptr;
  DataFileHost* previousFile_ = nullptr;
  std::vector<std::string> paths_;
};

// One unit's recording: readings every interval from the given time on.
std::vector<uint8_t> Unit(int rate, int second, const std::vector<int>& values, int index = 0) {
  Enc enc(false);
  Enc::Header h;
  h.rate = rate;
  h.week = 180;
  h.weekday = 2;
  enc.BlockHeader(h);
  enc.Stamp(10, 0, second, 0);
  enc.Mode(2, false);
  for (int v : values) enc.Value(v);
  return MdaFileOf(enc, index);
}

double V(const SampleValue& v) { return v.Mantissa * std::pow(10.0, -v.DecPos); }

TEST_F(AkkuConversion, TwoIntervalsMeetOnTheFinerGridAndTheCoarserIsInterpolated) {
  AddFile(Unit(4, 0, {100, 200, 300, 400}));           // 1 s
  AddFile(Unit(3, 0, {10, 20, 30, 40, 50, 60, 70}, 1));  // 0.5 s
  ASSERT_EQ(Convert({0, 1}), 7);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(Recording().type, 15);
  EXPECT_NEAR(Recording().fileInterval, 0.5, 1e-12);
  // Two adapters in the list: every channel name carries its adapter's number.
  EXPECT_STREQ(Settings().Names.Names[0], "Adp 1_1");
  EXPECT_STREQ(Settings().Names.Names[1], "Adp 2_2");
  const WrittenFile file = ReadWritten(Recording().fullPath, 2);
  EXPECT_NE(file.header.find("NRec = 00000007"), std::string::npos) << file.header;
  ASSERT_EQ(file.steps.size(), 7u);
  for (int i = 0; i < 7; ++i) {
    const Step& s = file.steps[size_t(i)];
    EXPECT_NEAR(s.time, 0.5 * i, 1e-9);
    ASSERT_EQ(s.values[0].State, kStateValid) << i;
    ASSERT_EQ(s.values[1].State, kStateValid) << i;
    // The 0.5 s unit's own readings; the 1 s unit's halfway between its own.
    EXPECT_NEAR(V(s.values[1]) / V(file.steps[0].values[1]), i + 1, 1e-9) << i;
    EXPECT_NEAR(V(s.values[0]) / V(file.steps[0].values[0]), 1 + 0.5 * i, 1e-9) << i;
  }
}

TEST_F(AkkuConversion, ALateSourceHasNoValueUntilItsFirstSampleAndAnEarlyEndHasNoneAfter) {
  AddFile(Unit(4, 0, {100, 200, 300, 400}));             // 10:00:00 to :03
  AddFile(Unit(3, 1, {10, 20, 30, 40, 50, 60, 70}, 1));  // 10:00:01 to :04
  ASSERT_EQ(Convert({0, 1}), 8);
  const WrittenFile file = ReadWritten(Recording().fullPath, 2);
  const double times[] = {0, 1, 1.5, 2, 2.5, 3, 3.5, 4};
  ASSERT_EQ(file.steps.size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_NEAR(file.steps[i].time, times[i], 1e-9);
    EXPECT_EQ(file.steps[i].values[0].State == kStateValid, times[i] <= 3) << times[i];
    EXPECT_EQ(file.steps[i].values[1].State == kStateValid, times[i] >= 1) << times[i];
  }
  EXPECT_NEAR(V(file.steps[2].values[0]), (V(file.steps[1].values[0]) + V(file.steps[3].values[0])) / 2, 1e-9);
}

TEST_F(AkkuConversion, OneAdapterNamesWithoutSuffixAndAGapFollowsTheSnapOption) {
  Enc enc(false);
  Enc::Header h;
  h.rate = 4;
  h.week = 180;
  enc.BlockHeader(h);
  enc.Stamp(10, 0, 0, 0);
  enc.Mode(2, false);
  enc.Value(100);
  enc.Value(200);
  enc.Stamp(10, 0, 5, 0);  // no change for 4 s
  enc.Value(600);
  AddFile(MdaFileOf(enc));
  const int steps = Convert({0});
  EXPECT_STREQ(Settings().Names.Names[0], "Adp 1");
  WrittenFile file = ReadWritten(Recording().fullPath, 1);
  // The unit holds 200 up to the next stamp: the decoder repeats it one
  // interval before the stamp, and the steps jump there.
  ASSERT_EQ(steps, 4);
  ASSERT_EQ(file.steps.size(), 4u);
  const double times[] = {0, 1, 4, 5};
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(file.steps[i].time, times[i], 1e-9);

  // With the snap option the steps go on at the interval through the gap,
  // filled by interpolation.
  Settings().Link.ReadoutOption = 1;
  ASSERT_EQ(Convert({0}), 6);
  file = ReadWritten(Recording().fullPath, 1);
  ASSERT_EQ(file.steps.size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(file.steps[size_t(i)].time, i, 1e-9);
  for (int i = 1; i <= 4; ++i) EXPECT_NEAR(V(file.steps[size_t(i)].values[0]), V(file.steps[1].values[0]), 1e-9);
  EXPECT_NEAR(V(file.steps[5].values[0]) / V(file.steps[0].values[0]), 6, 1e-9);
}

// The snap option's next grid point lies after the previous step time by
// more than the time tolerance, also a billion steps and more from the
// origin, where the quotient's rounding can put the floor one step low.
TEST(AkkuConversionGrid, NextGridPointAlwaysAdvances) {
  struct Case {
    double previous, base, interval, want;
  } cases[] = {
      {0, 0, 1, 1},
      {3.2, 0, 1, 4},
      {4, 0.25, 0.5, 4.25},
      {4.25 - 5e-8, 0.25, 0.5, 4.75},  // within the tolerance of a point: the next one
      {1061681.896, 0, 0.0005, 1061681.8965},  // 2,123,363,792 steps of 0.5 ms
      {1064670.4, 0, 0.0005, 1064670.4005},
  };
  for (const Case& c : cases) {
    const double got = NextGridPoint(c.previous, c.base, c.interval);
    EXPECT_NEAR(got, c.want, 1e-9) << c.previous << " " << c.interval;
  }
  // Points from half a billion to four billion steps of the smallest
  // intervals: every next point lies at least nearly a whole step on.
  for (double interval : {0.0001, 0.0005, 0.001, 0.05, 0.1, 0.2}) {
    for (double base : {0.0, 0.0625, 0.25}) {
      uint64_t k = 500000000;
      for (int i = 0; i < 20000; ++i, k += 175003) {
        const double previous = double(k) * interval + base;
        const double next = NextGridPoint(previous, base, interval);
        ASSERT_GT(next, previous + interval / 2) << "interval " << interval << " step " << k;
        ASSERT_LT(next, previous + 1.5 * interval) << "interval " << interval << " step " << k;
      }
    }
  }
}

// Family A shows up to 30999 counts. The adapter's readings of 31000 to
// 31999, which its own format marks only from 32000 on, are stored as the
// overloads that the file's reader takes them for: an overload mark, and the
// channel's average an overload too.
TEST_F(AkkuConversion, ReadingsBeyondTheFamilysDisplayAreStoredAsOverloads) {
  const std::vector<int> readings = {30999, 31000, 31999, 20000};
  AddFile(Unit(4, 0, readings));
  ASSERT_EQ(Convert({0}), 4);
  const WrittenFile file = ReadWritten(Recording().fullPath, 1);
  ASSERT_EQ(file.steps.size(), readings.size());
  const RecordingInfo& r = Recording();
  const size_t first = file.header.size() + 2 + size_t(MdfGroupRecords()) * size_t(r.physLength);
  for (size_t i = 0; i < readings.size(); ++i) {
    const SampleValue& v = file.steps[i].values[0];
    const uint8_t* field = file.bytes.data() + first + i * size_t(r.physLength) + r.prefixLength;
    if (readings[i] < 31000) {
      EXPECT_EQ(v.State, kStateValid) << readings[i];
      EXPECT_EQ(v.Mantissa, readings[i]);
    } else {
      EXPECT_EQ(v.State, kStateOverload) << readings[i];
      EXPECT_EQ(GetReadingDigit(field, 0), 15) << readings[i];
    }
  }
  EXPECT_EQ(file.averages[0].State, kStateOverload);
}

TEST_F(AkkuConversion, NothingToConvertAndThePcYear) {
  AddFile(Unit(4, 0, {100, 200}));
  EXPECT_EQ(Convert({}), 0);
  EXPECT_EQ(host.messages, std::vector<int>{7414});
  host.messages.clear();
  // Years up to 2099 are accepted; beyond, message 7423 and nothing written.
  program.year = 2031;
  EXPECT_EQ(Convert({0}), 2);
  EXPECT_TRUE(host.messages.empty());
  program.year = 2100;
  EXPECT_EQ(Convert({0}), 0);
  EXPECT_EQ(host.messages, std::vector<int>{7423});
  program.year = 1993;
  EXPECT_EQ(Convert({0}), 0);
}

TEST_F(AkkuConversion, AFullFileIsSavedAgainUntilTheSaveSucceedsThenANewOneBegins) {
  AddFile(Unit(4, 0, {1, 2, 3, 4, 5, 6, 7}));
  program.stepsPerFile = 3;
  // Yes; the first save fails (a full disk), so the question comes again.
  host.answers = {kIdYes, kIdYes};
  program.saveResults = {2, 6};
  EXPECT_EQ(Convert({0}), 3);
  EXPECT_EQ(host.messages, (std::vector<int>{7412, 7412}));
  EXPECT_EQ(program.saves, 2);
  const WrittenFile file = ReadWritten(Recording().fullPath, 1);
  ASSERT_EQ(file.steps.size(), 3u);
  EXPECT_NEAR(file.steps[0].time, 4, 1e-9);

  // Cancel keeps the full file as the result.
  host.messages.clear();
  host.answers = {kIdCancel};
  EXPECT_EQ(Convert({0}), 4);
}

// ---- clock synchronisation of work streams

// A stream slot whose header carries the clocks and references.
void StreamSlot(SourceState& s, int startSecond, double fraction, int32_t calendar, double firstSeconds,
                double secondSeconds, int deviceSecond, int delayMs) {
  s = SourceState{};
  s.Kind = kSourceWorkStream;
  s.StartYear = 2026;
  s.StartMonth = 12;
  s.StartDay = 13;
  s.StartHour = 10;
  s.StartMinute = 0;
  s.StartSecond = uint8_t(startSecond);
  s.StartFraction = fraction;
  uint8_t* h = s.EntryHeader;
  // PC clock 10:05:00.50 at the reading of a device clock 10:05:<deviceSecond>.
  h[28] = 10;
  h[29] = 5;
  h[30] = 0;
  h[31] = 50;
  PutLE32(h + 32, uint32_t(delayMs));
  const int digits[14] = {0, 0, deviceSecond % 10, deviceSecond / 10, 5, 0, 0, 1, 2, 1, 1, 1, 6, 2};
  for (int i = 0; i < 14; ++i) h[36 + i] = uint8_t(digits[i]);
  auto reference = [&](int offset, double seconds) {
    const double whole = std::floor(seconds);
    const double rest = seconds - whole;
    const int hundredths = int(rest * 100);
    PutLE16(h + offset, uint16_t(std::lround((rest - hundredths * 0.01) * 460800)));
    h[offset + 2] = uint8_t(hundredths);
    h[offset + 3] = uint8_t(whole);
  };
  reference(50, firstSeconds);
  PutLE32(h + 54, uint32_t(calendar));
  reference(58, secondSeconds);
}

double StartTime(const SourceState& s) {
  return MakeTimeOf(s.StartYear, s.StartMonth, s.StartDay, s.StartHour, s.StartMinute, s.StartSecond) +
         s.StartFraction;
}

// 2026-12-13 09:59:00 since 1970 (a minute of whole seconds).
constexpr int32_t kCalendar = 1797155940;

TEST(StreamClocks, PreciseSynchronisationScalesAndMovesTheStarts) {
  SourceState* s = SourceSlots();
  // First references 09:59:10 and :10.05; device clocks read 10:05:01 and
  // :02, both nearest to the second references at 10:05:01.
  StreamSlot(s[0], 0, 0, kCalendar, 10.0, 1.0, 1, 0);
  StreamSlot(s[1], 0, 0.25, kCalendar, 10.05, 1.0, 2, 0);
  SynchroniseStreamClocks(3, false);
  const double first0 = s[0].FirstReference, first1 = s[1].FirstReference;
  EXPECT_NEAR(first1 - first0, 0.05, 1e-5);
  // Spans 351 s and 350.95 s: the shorter one is stretched to the longer.
  EXPECT_NEAR(s[0].SecondReference - first0, 351.0, 1e-5);
  EXPECT_NEAR(s[0].TimeScale, 1.0, 1e-12);
  EXPECT_NEAR(s[1].TimeScale, 351.0 / 350.95, 1e-9);
  const double r1 = first1;
  const double start0 = MakeTimeOf(2026, 12, 13, 10, 0, 0);
  EXPECT_NEAR(StartTime(s[0]), (start0 - first0) * 1.0 + r1, 1e-5);
  EXPECT_NEAR(StartTime(s[1]), (start0 + 0.25 - first1) * (351.0 / 350.95) + r1, 1e-5);
  // Only the unscaled stream keeps its own offset: PC 10:05:00.5 - 10:05:01.
  EXPECT_NEAR(s[0].ClockOffset, -0.5, 1e-9);
  EXPECT_NEAR(s[1].ClockOffset, -1.5, 1e-9);
}

TEST(StreamClocks, AFailedPreciseSynchronisationLeavesTheStartsToTheFallback) {
  SourceState* s = SourceSlots();
  // The second stream's span is so much shorter that its scale passes
  // 1.0002: the precise way fails in its last pass.
  StreamSlot(s[0], 0, 0, kCalendar, 10.0, 1.0, 1, 0);
  StreamSlot(s[1], 0, 0.25, kCalendar, 10.05, 0.5, 2, 0);
  SynchroniseStreamClocks(3, true);
  EXPECT_EQ(s[0].TimeScale, 1.0);
  EXPECT_EQ(s[1].TimeScale, 1.0);
  // The fallback alone moved them: by the start fraction and the distance to
  // the latest first reference.
  const double start = MakeTimeOf(2026, 12, 13, 10, 0, 0);
  EXPECT_NEAR(StartTime(s[0]), start + 0.05, 1e-5);
  EXPECT_NEAR(StartTime(s[1]), start + 0.25, 1e-5);
  // Within 0.1 s: one offset for both, plus 0.3 s beside an adapter unit.
  EXPECT_NEAR(s[0].ClockOffset, -0.5 + 0.3, 1e-9);
  EXPECT_NEAR(s[1].ClockOffset, -0.5 + 0.3, 1e-9);
}

TEST(StreamClocks, ReferencesOfDifferentCalendarTimesFallBackToTheTenthOfASecondRule) {
  SourceState* s = SourceSlots();
  StreamSlot(s[0], 0, 0, kCalendar, 10.0, 1.0, 1, 0);
  StreamSlot(s[1], 0, 0, kCalendar + 60, 10.5, 1.0, 2, 0);
  SynchroniseStreamClocks(3, false);
  // 0.5 s apart: no unified offset and no move beyond the start fraction.
  EXPECT_NEAR(s[0].ClockOffset, -0.5, 1e-9);
  EXPECT_NEAR(s[1].ClockOffset, -1.5, 1e-9);
  EXPECT_NEAR(StartTime(s[1]), MakeTimeOf(2026, 12, 13, 10, 0, 0), 1e-5);
}

TEST(SourceDisplayDigits, Table) {
  struct Case {
    int kind, extended, device, model, row, digits;
  } cases[] = {
      {1, 0, 14, 14, 0, 5},  {2, 0, 13, 14, 0, 5}, {2, 0, 14, 1, 0, 5},  {2, 0, 12, 14, 0, 6},
      {2, 0, 15, 2, 0, 5},   {2, 0, 14, 9, 0, 5},  {2, 0, 14, 3, 22, 5}, {2, 0, 14, 3, 5, 4},
      {2, 0, 14, 4, 44, 5},  {2, 0, 14, 15, 7, 4}, {2, 0, 14, 20, 0, 6}, {1, 1, 14, 14, 0, 6},
  };
  for (const Case& c : cases) {
    SourceState s{};
    s.Kind = c.kind;
    s.ExtendedFlag = c.extended;
    s.DeviceType = c.device;
    s.ModelCode = c.model;
    s.FunctionRow = c.row;
    EXPECT_EQ(SourceDisplayDigits(s), c.digits) << c.kind << " " << c.device << " " << c.model << " " << c.row;
  }
}

// The adapter's recordings converted: once the data are saved elsewhere,
// and once they are closed, no file is left in the temporary folder.
TEST_F(AkkuConversion, TheConversionLeavesNoTemporaryFile) {
  vt_test::TempDir temp;
  struct TempFiles : DataFileStub {
    std::string folder, saveName;
    int MakeTempFileName(const char* prefix, char* out) override {
      static int n = 0;
      std::snprintf(out, kMaxPath, "%s/%.3s%d.TMP", folder.c_str(), prefix, ++n);
      if (FILE* f = std::fopen(out, "wb")) std::fclose(f);
      return n;
    }
    int SaveFileDialog(const char*, const char*, char* out) override {
      std::snprintf(out, kMaxPath, "%s", saveName.c_str());
      return 1;
    }
  } tempFiles;
  tempFiles.folder = temp.File("temp");
  std::filesystem::create_directory(tempFiles.folder);
  tempFiles.saveName = temp.File("saved.mdf");
  SetDataFileHost(&tempFiles);
  AddFile(Unit(4, 0, {100, 200, 300, 400}));
  auto left = [&] { return converted_data::FilesIn(tempFiles.folder); };
  for (const converted_data::End end : {converted_data::kSavedAndClosed, converted_data::kClosed}) {
    SCOPED_TRACE(converted_data::EndName(end));
    ASSERT_EQ(Convert({0}), 4);
    converted_data::EndConvertedData(end, 4, left);
    EXPECT_EQ(left(), std::vector<std::string>{});
  }
  SetDataFileHost(&files);
}

}  // namespace
