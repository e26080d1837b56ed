// A recorder host over records held in memory: each record has a time and
// three sub-values of every input channel; reads can be made to fail.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "core/model/channel_model.h"
#include "views/yt/yt_plot.h"
#include "views/yt/yt_recorder.h"

namespace yt_test {

struct FakeRecord {
  double time;
  // Indexed by channel, then by sub-value: 0 is the minimum, 1 the mean and 2 the maximum.
  SampleValue values[kInputChannels][3];
};

inline SampleValue Valid(double v, int range = 3, int state = kStateValid) {
  SampleValue s = {};
  s.State = state;
  s.Range = range;
  s.DecPos = 3;
  s.Value = v;
  // Keeps the three decimals announced in DecPos, so 1.25 becomes 1250; further digits are cut
  // toward zero.
  s.Mantissa = static_cast<int32_t>(v * 1000);
  return s;
}

class FakeHost : public YtRecorderHost, public YtRecordSource {
 public:
  int FileMode() override { return fileMode; }
  // A programState of 0 or more wins; at -1 the state follows the file mode, 1 in it and 2
  // outside.
  int ProgramState() override { return programState >= 0 ? programState : (fileMode ? 1 : 2); }
  // With useCount set, the reported count can differ from the records held; ReadRecord still
  // checks against the vector.
  int32_t RecordCount() override { return useCount ? countOverride : static_cast<int32_t>(records.size()); }
  int32_t ViewPosition() override { return viewPosition; }
  void SetViewPosition(int32_t first) override { viewPosition = first; }
  YtRecordSource* Records() override { return this; }
  double RecordingInterval() override { return interval; }
  double TypeTimeResolution() override { return resolution; }
  double FamilyMinInterval() override { return 0.05; }
  // Record 0 is a valid trigger, so only a negative number means that none fired.
  int TriggerFired() override { return trigger >= 0; }
  int32_t TriggerRecord() override { return trigger; }
  uint32_t ChannelMask() override { return 0x3FF; }
  int TypeIndex() override { return typeIndex; }
  void PostCloseData() override { ++closePosts; }

  // Returns 1 for a record, 0 for none and -1 for an error. Every attempt is counted first, so
  // failed and out-of-range reads appear in reads and readSet too.
  int ReadRecord(int32_t n) override {
    ++reads;
    readSet.insert(n);
    if (failing.count(n)) return -1;
    if (n < 0 || n >= static_cast<int32_t>(records.size())) return 0;
    // A missing record still becomes the current one, while an error or a number out of range
    // leaves the previous record in place.
    current = n;
    return missing.count(n) ? 0 : 1;
  }
  // Indexes without a check, so a ReadRecord that found its record must come first.
  double RecordTime() override { return records[current].time; }
  int RecordValue(int c, int s, SampleValue* out) override {
    *out = records[current].values[c][s];
    return 0;
  }

  // n records at `step` seconds; channel 0 gets value(k) as all three sub-values.
  template <typename F>
  void Fill(int n, double step, F value) {
    // Replaces all earlier records; channels other than 0 stay zeroed. The failing and missing
    // sets are kept.
    records.assign(n, FakeRecord{});
    for (int k = 0; k < n; ++k) {
      records[k].time = k * step;
      for (int s = 0; s < 3; ++s) records[k].values[0][s] = value(k);
    }
  }

  std::vector<FakeRecord> records;
  std::set<int32_t> failing, missing, readSet;
  int fileMode = 1, programState = -1, typeIndex = 15;
  int32_t countOverride = 0;
  bool useCount = false;
  int32_t viewPosition = 0;
  int32_t trigger = -1;
  double interval = 1.0, resolution = 0.05;
  int reads = 0, closePosts = 0;
  int32_t current = 0;
};

// Family I (range 3 "mV" DC, signed; range 1 "mV" AC, unsigned), one trace
// on channel 0 and a plot of 400 x 200 pixels.
class RecorderTest : public testing::Test {
 protected:
  void SetUp() override {
    ChannelModel().Family = kFamilyI;
    M_Init();
    ASSERT_EQ(AllocRecorderBuffers(), 1);
    // The host is a member of the fixture, so the previous one is remembered and put back in
    // TearDown; otherwise the recorder would keep a pointer to a destroyed object.
    old_ = SetYtRecorderHost(&host);
    YtOptions() = YtViewOptions();
    YtState() = YtRecorderState();
    ResetRowCursor();
    RowCursor().OwnerView = 0;
    ChannelScales() = ChannelScaleStateTable();
    ResetRecorder();
    YtTraces().Slots[0] = {0, 1, 1};
    // Trace count and geometry are written after the state was replaced above, which would have
    // wiped them.
    YtState().TraceCount = 1;
    YtRecorderState& s = YtState();
    // Leaves 400 columns between the borders 50 and 451, and rows from 112 - 100 = 12 to 112 + 100
    // = 212.
    s.PlotLeft = 50;
    s.PlotRight = 451;
    s.PlotMidY = 112;
    s.PlotHalfHeight = 100;
    s.ClientRect = {0, 0, 461, 260};
  }
  void TearDown() override { SetYtRecorderHost(old_); }

  // Opens the records: time axis, window search, map, columns.
  void Open() {
    InitRecorderTimeAxis(1);
    // A failing ASSERT leaves only this helper, not the calling test; the map and the columns are
    // then not built.
    ASSERT_EQ(FindWindowRecords(), 1);
    BuildPointRecordMap();
    LayoutPointColumns();
  }
  int32_t Row(int p, int sub = 1, int trace = 0) { return YtBuffers().YtPoints[trace][sub][p].y; }

  FakeHost host;
  YtRecorderHost* old_ = nullptr;
};

}  // namespace yt_test
