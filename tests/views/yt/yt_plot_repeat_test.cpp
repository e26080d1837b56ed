// The build skips the channels whose fields repeat the record before: the
// rows, values and gap marks must be those of a build that decodes every
// field.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/views/yt/yt_fake_host.h"
#include "views/yt/yt_plot.h"

namespace {

using yt_test::FakeHost;
using yt_test::RecorderTest;
using yt_test::Valid;

// A host that reports repeated fields as the program's data host does.
class RepeatHost : public FakeHost {
 public:
  int ReadRecord(int32_t n) override {
    const int32_t before = current;
    const int got = FakeHost::ReadRecord(n);
    previous = before;
    bothRead = lastGot == 1 && got == 1;
    lastGot = got;
    return got;
  }
  int RecordValue(int c, int s, SampleValue* out) override {
    ++decodes;
    return FakeHost::RecordValue(c, s, out);
  }
  uint32_t RepeatedChannels() override {
    if (!report || !bothRead) return 0;
    uint32_t same = 0;
    for (int c = 0; c < kInputChannels; ++c)
      if (std::memcmp(records[current].values[c], records[previous].values[c], sizeof records[0].values[c]) == 0)
        same |= 1u << c;
    return same;
  }
  int32_t previous = -1;
  int lastGot = 0;
  bool bothRead = false;
  int decodes = 0;
  bool report = true;
};

struct BuildResult {
  std::vector<int32_t> rows;
  std::vector<int32_t> gaps;
  std::vector<double> values;
};

class YtPlotRepeatTest : public RecorderTest {
 protected:
  // Values that hold for runs of records, with a missing record, values
  // missing in one sub-value and overloads.
  static void FillRuns(FakeHost* h) {
    h->records.assign(1000, yt_test::FakeRecord{});
    for (int k = 0; k < 1000; ++k) {
      h->records[k].time = k;
      for (int c = 0; c < 2; ++c) {
        const double v = ((k + 3 * c) / (c == 0 ? 4 : 16)) % 9 + c;
        h->records[k].values[c][0] = Valid(v - 0.5);
        h->records[k].values[c][1] = Valid(v);
        h->records[k].values[c][2] = Valid(v + 0.5);
      }
    }
    for (int k = 300; k < 320; ++k) h->records[k].values[0][0] = Valid(0, 0, kStateNoValue);
    for (int k = 500; k < 506; ++k) h->records[k].values[1][2] = Valid(9.0, 3, kStateOverload);
    for (int k = 640; k < 650; ++k) h->records[k].values[0][1] = Valid(0, 0, kStateNoValue);
    h->missing = {700, 701};
  }
  BuildResult Build(FakeHost* h, int mask) {
    SetYtRecorderHost(h);
    ChannelScales() = ChannelScaleStateTable();
    YtOptions().SubTraceMask = mask;
    YtTraces().Slots[1] = {1, 1, 1};
    YtState().TraceCount = 2;
    InitRecorderTimeAxis(1);
    SetTimeWindow(0, 999);
    EXPECT_EQ(FindWindowRecords(), 1);
    BuildPointRecordMap();
    LayoutPointColumns();
    BuildYtPlot();
    BuildResult r;
    const RecorderBuffers& b = YtBuffers();
    for (int p = 0; p < YtState().PointCount; ++p)
      for (int t = 0; t < 2; ++t)
        for (int sv = 0; sv < 3; ++sv) {
          r.rows.push_back(b.YtPoints[t][sv][p].y);
          r.gaps.push_back(b.YtGap[p][t][sv]);
          r.values.push_back(b.YtValues[p][t][sv]);
        }
    return r;
  }
};

TEST_F(YtPlotRepeatTest, SkippedRepeatsGiveTheSameBuild) {
  for (int mask : {7, 5}) {
    RepeatHost plain;
    plain.report = false;
    RepeatHost repeats;
    FillRuns(&plain);
    FillRuns(&repeats);
    const BuildResult a = Build(&plain, mask);
    const BuildResult b = Build(&repeats, mask);
    EXPECT_EQ(a.rows, b.rows) << mask;
    EXPECT_EQ(a.gaps, b.gaps) << mask;
    EXPECT_EQ(a.values, b.values) << mask;
    // Something was skipped, and the build saw the marks it must see.
    EXPECT_LT(repeats.decodes, plain.decodes) << mask;
    int gaps = 0;
    for (int32_t g : b.gaps) gaps += g;
    EXPECT_GT(gaps, 0) << mask;
  }
  SetYtRecorderHost(&host);
}

}  // namespace
