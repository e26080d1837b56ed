// The program's data host folds the records between two plot points by the
// digits of their fields and decodes only the fields it keeps. On a file
// written by the program's own writer the fold and the whole build must be
// those of the plain record-by-record fold, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/datafile/mdf_save.h"
#include "tests/core/datafile/mdf_test_support.h"
#include "views/common/view_data_host.h"
#include "views/yt/yt_plot.h"
#include "views/yt/yt_recorder.h"

namespace {

// The program's host with the plain fold of the record source.
class PlainFoldHost : public ProgramYtHost {
 public:
  int FoldRecords(int32_t from, int32_t to, YtRecordFold* fold) override {
    return YtRecordSource::FoldRecords(from, to, fold);
  }
};

// Family I: range 1 "mV" AC (unsigned), range 3 "mV" DC and range 4 " V" DC
// (signed).
SampleValue Reading(int range, int decPos, long count, int state = kStateValid) {
  SampleValue v = {};
  v.State = state;
  v.Range = range;
  v.DecPos = decPos;
  std::snprintf(v.Text, sizeof v.Text, "%c%06ld", count < 0 ? '-' : ' ', std::labs(count) % 1000000);
  return v;
}

class YtDataHostTest : public mdf_test::MdfFixture {
 protected:
  static constexpr int kRecords = 3000;

  void SetUp() override {
    MdfFixture::SetUp();
    ASSERT_EQ(AllocRecorderBuffers(), 1);
    old_ = YtHost();
  }
  void TearDown() override {
    SetYtRecorderHost(old_);
    MdfFixture::TearDown();
  }

  // Channel 0: signed readings of one range; channel 1: ranges and decimal
  // positions that change every few records; channel 2: overloads, fields
  // without a value and means without one; channel 3: runs of equal
  // readings. Channels 0 to 3 are recorded.
  static SampleValue Sample(long k, int c, int line, uint32_t random) {
    const long wide = static_cast<long>(random % 2000001) - 1000000;
    switch (c) {
      case 0: return Reading(3, 4, wide + line * 7);
      case 1: {
        static const int kRanges[3] = {1, 3, 4};
        const int range = kRanges[(k / 37 + line) % 3];
        return Reading(range, 3 + (k / 53) % 2, range == 1 ? std::labs(wide) / 10 : wide / 10);
      }
      case 2:
        if (line == 2 && k % 11 == 0) return Reading(4, 4, wide < 0 ? -1 : 1, kStateOverload);
        if (line == 0 && k % 13 == 0) return Reading(4, 4, 0, kStateNoValue);
        if (line == 1 && k % 17 == 0) return Reading(4, 4, 0, kStateNoValue);
        return Reading(4, 4, wide / 100);
      default: return Reading(3, 2, (k / 5 % 7) * 1000 - 3000 + line);
    }
  }

  void RecordAndOpen() {
    SetLiveMask(0x0F);
    host->ringSize = kRecords;
    Recording().state = 2;
    ASSERT_EQ(WriteRecordingRecords(0), 0);
    Recording().recordingFlag = 1;
    uint32_t seed = 4242u;
    for (long k = 0; k < kRecords;) {
      const int n = kRecords - k < 149 ? static_cast<int>(kRecords - k) : 149;
      for (int i = 0; i < n; ++i, ++k) {
        const int slot = host->tail;
        host->times[slot] = k * 0.5;
        for (int c = 0; c < 10; ++c)
          for (int line = 0; line < 3; ++line) {
            seed = seed * 1103515245u + 12345u;
            host->lines[c][slot][line] = sample_(k, c, line, seed >> 4);
          }
        host->tail = (host->tail + 1) % 150;
      }
      ASSERT_EQ(WriteRecordingRecords(n), 0);
      host->Drain();
    }
    ASSERT_EQ(WriteRecordingRecords(-1), 0);
    const std::string path = dir.File("fold.mdf");
    host->saveNames = {path};
    ASSERT_EQ(SaveRecording(nullptr, 0), kSaveDone);
    ASSERT_TRUE(Open(path));
    ASSERT_EQ(Recording().recordCount, kRecords);
    ProgramYtHost& program = ProgramRecorderHost();
    program.fileMode = plain.fileMode = 1;
    program.programState = plain.programState = 1;
  }

  static YtRecordFold Fold(YtRecordSource* source, int32_t from, int32_t to, uint32_t channels, bool meanGaps,
                           int* result) {
    YtRecordFold fold;
    fold.Channels = channels;
    fold.MeanGaps = meanGaps;
    for (int c = 0; c < kInputChannels; ++c) fold.Min[c] = fold.Max[c] = {kNoValueNumber, 0, kStateEmpty};
    *result = source->FoldRecords(from, to, &fold);
    return fold;
  }

  static std::string Differences(const YtRecordFold& a, const YtRecordFold& b) {
    std::string out;
    auto number = [&](const char* what, int c, const SampleNumber& x, const SampleNumber& y) {
      if (std::memcmp(&x.Value, &y.Value, sizeof x.Value) != 0 || x.Mantissa != y.Mantissa || x.State != y.State)
        out += std::string(what) + " " + std::to_string(c) + ": " + std::to_string(x.Value) + "/" +
               std::to_string(x.State) + " against " + std::to_string(y.Value) + "/" + std::to_string(y.State) + "; ";
    };
    for (int c = 0; c < kInputChannels; ++c) {
      number("minimum", c, a.Min[c], b.Min[c]);
      number("maximum", c, a.Max[c], b.Max[c]);
      for (int s = 0; s < 3; ++s)
        if (a.Gap[c][s] != b.Gap[c][s]) out += "gap " + std::to_string(c) + "/" + std::to_string(s) + "; ";
    }
    if (a.LastRead != b.LastRead) out += "last read; ";
    return out;
  }

  // Long runs of one head per sub-value, with equal readings: channel 0
  // negative (its order reversed), channel 1 positive, channel 2 positive
  // with a rare overload, minimum or mean without a value, channel 3
  // unsigned.
  static SampleValue LongRuns(long k, int c, int line, uint32_t random) {
    const long few = static_cast<long>(random % 40);
    switch (c) {
      case 0: return Reading(3, 4, -1 - few - line);
      case 1: return Reading(4, 4, few + line);
      case 2:
        if (line == 2 && k % 401 == 400) return Reading(4, 4, 1, kStateOverload);
        if (line == 1 && k % 701 == 700) return Reading(4, 4, 0, kStateNoValue);
        if (line == 0 && k % 907 == 906) return Reading(4, 4, 0, kStateNoValue);
        return Reading(4, 4, few * 1000 + line);
      default: return Reading(1, 3, few * 3);
    }
  }

  SampleValue (*sample_)(long, int, int, uint32_t) = Sample;
  PlainFoldHost plain;
  YtRecorderHost* old_ = nullptr;
};

TEST_F(YtDataHostTest, FoldByDigitsIsThePlainFold) {
  RecordAndOpen();
  struct Run {
    int32_t from, to;
    uint32_t channels;
    bool meanGaps;
  } runs[] = {
      {0, kRecords, 0x0F, true},     // the whole file, every recorded channel
      {0, kRecords, 0x0F, false},    // means read only where a field has no value
      {1, 2, 0x0F, true},            // one record
      {100, 100, 0x0F, true},        // none
      {37, 111, 0x02, false},        // across range changes
      {1, 1500, 0x21, true},         // channel 5 is not in the file
      {2990, 3100, 0x0F, true},      // past the end
      {700, 1900, 0x0C, true},       // across refills of the record cache
  };
  for (const Run& run : runs) {
    int fastResult = 0, plainResult = 0;
    DropRecordCache();
    const YtRecordFold fast = Fold(&ProgramRecorderHost(), run.from, run.to, run.channels, run.meanGaps, &fastResult);
    DropRecordCache();
    const YtRecordFold slow = Fold(&plain, run.from, run.to, run.channels, run.meanGaps, &plainResult);
    EXPECT_EQ(fastResult, plainResult) << run.from;
    EXPECT_EQ(Differences(fast, slow), "") << run.from << ".." << run.to;
  }
  // The data had what the fold must see: gaps, overloads, negative readings.
  int dummy = 0;
  const YtRecordFold whole = Fold(&plain, 0, kRecords, 0x0F, true, &dummy);
  EXPECT_EQ(whole.Gap[2][0] + whole.Gap[2][1], 2);
  EXPECT_EQ(whole.Max[2].State, kStateOverload);
  EXPECT_LT(whole.Min[0].Value, 0);
}

// A field without a value decodes (result 0) to a value of state 0 or 1; only
// a field the host cannot decode gives -1, as a channel the file does not
// hold does.
TEST_F(YtDataHostTest, AFieldWithoutAValueDecodes) {
  RecordAndOpen();
  ProgramYtHost& host = ProgramRecorderHost();
  ASSERT_EQ(host.ReadRecord(13), 1);  // channel 2's minimum has no value
  SampleValue v = {};
  EXPECT_EQ(host.RecordValue(2, 0, &v), 0);
  EXPECT_LT(v.State, kStateValid);
  EXPECT_EQ(host.RecordValue(2, 1, &v), 0);
  EXPECT_EQ(v.State, kStateValid);
  EXPECT_EQ(host.RecordValue(5, 1, &v), -1);  // not recorded
  EXPECT_EQ(v.State, kStateEmpty);
}

// Runs in which every field of a sub-value has one head are folded by key
// in one pass; ties, reversed orders and the rare field that must be
// decoded give what the plain fold gives.
TEST_F(YtDataHostTest, LongRunsOfOneHeadFoldAsThePlainFold) {
  sample_ = LongRuns;
  RecordAndOpen();
  struct Run {
    int32_t from, to;
    bool meanGaps;
  } runs[] = {
      {0, kRecords, true}, {0, kRecords, false}, {0, 400, true},  {0, 401, true},
      {650, 760, true},    {5, 9, true},         {880, 1200, false}, {2999, 3000, true},
  };
  for (const Run& run : runs)
    for (uint32_t channels : {0x0Fu, 0x01u, 0x04u}) {
      int fastResult = 0, plainResult = 0;
      DropRecordCache();
      const YtRecordFold fast = Fold(&ProgramRecorderHost(), run.from, run.to, channels, run.meanGaps, &fastResult);
      DropRecordCache();
      const YtRecordFold slow = Fold(&plain, run.from, run.to, channels, run.meanGaps, &plainResult);
      EXPECT_EQ(fastResult, plainResult) << run.from;
      EXPECT_EQ(Differences(fast, slow), "") << run.from << ".." << run.to << " channels " << channels;
    }
  int dummy = 0;
  const YtRecordFold whole = Fold(&plain, 0, kRecords, 0x0F, true, &dummy);
  EXPECT_LT(whole.Max[0].Value, 0);
  EXPECT_EQ(whole.Max[2].State, kStateOverload);
  EXPECT_EQ(whole.Gap[2][0] + whole.Gap[2][1], 2);
}

// A file cut while it is open: both folds stop at the first record past the
// cut with a read error and hold the same records before it.
TEST_F(YtDataHostTest, FileCutWhileOpenEndsBothFoldsAlike) {
  RecordAndOpen();
  const std::string path = Recording().fullPath;
  const auto size = std::filesystem::file_size(path);
  std::string bytes(size, '\0');
  {
    std::ifstream in(path, std::ios::binary);
    in.read(&bytes[0], static_cast<std::streamsize>(size));
  }
  auto cutAndFold = [&](YtRecordSource* source, int* result) {
    vt_test::WriteBytes(path, bytes);
    EXPECT_TRUE(Open(path));
    std::filesystem::resize_file(path, size - 1000 * static_cast<uintmax_t>(Recording().recordSize));
    DropRecordCache();
    return Fold(source, 1, kRecords, 0x0F, true, result);
  };
  int fastResult = 0, plainResult = 0;
  const YtRecordFold fast = cutAndFold(&ProgramRecorderHost(), &fastResult);
  const YtRecordFold slow = cutAndFold(&plain, &plainResult);
  EXPECT_LT(fastResult, 0);
  EXPECT_EQ(fastResult, plainResult);
  EXPECT_EQ(fast.LastRead, kRecords - 1000);
  EXPECT_NE(fast.Max[0].State, kStateEmpty);
  EXPECT_EQ(Differences(fast, slow), "");
}

// The whole plot build with minimum and maximum over the file gives the same
// rows, values and gap marks with either fold.
TEST_F(YtDataHostTest, BuildWithTheFastFoldIsThePlainBuild) {
  RecordAndOpen();
  auto build = [&](ProgramYtHost* h, int mask) {
    SetYtRecorderHost(h);
    YtOptions() = YtViewOptions();
    YtOptions().SubTraceMask = mask;
    YtState() = YtRecorderState();
    ChannelScales() = ChannelScaleStateTable();
    ResetRecorder();
    YtRecorderState& s = YtState();
    s.PlotLeft = 50;
    s.PlotRight = 451;
    s.PlotMidY = 112;
    s.PlotHalfHeight = 100;
    s.TraceCount = 5;
    for (int t = 0; t < 5; ++t) YtTraces().Slots[t] = {t, 1, 1};
    InitRecorderTimeAxis(1);
    SetTimeWindow(YtState().FirstTime, YtState().LastTime);
    EXPECT_EQ(FindWindowRecords(), 1);
    BuildPointRecordMap();
    LayoutPointColumns();
    DropRecordCache();
    BuildYtPlot();
    std::vector<double> out;
    const RecorderBuffers& b = YtBuffers();
    for (int p = 0; p < YtState().PointCount; ++p)
      for (int t = 0; t < 5; ++t)
        for (int sv = 0; sv < 3; ++sv) {
          out.push_back(b.YtPoints[t][sv][p].y);
          out.push_back(b.YtValues[p][t][sv]);
          out.push_back(b.YtGap[p][t][sv]);
        }
    for (int t = 0; t < 5; ++t) out.push_back(ChannelScales().Channels[t].FullScale);
    return out;
  };
  for (int mask : {7, 5}) {
    const std::vector<double> fast = build(&ProgramRecorderHost(), mask);
    const std::vector<double> slow = build(&plain, mask);
    ASSERT_EQ(fast.size(), slow.size());
    EXPECT_EQ(YtState().PointCount, 400);
    EXPECT_EQ(std::memcmp(fast.data(), slow.data(), fast.size() * sizeof(double)), 0) << mask;
  }
}

}  // namespace
