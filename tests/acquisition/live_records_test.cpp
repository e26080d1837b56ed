// The sample queue's ring rule and the live history's append.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "acquisition/live_records.h"
#include "core/model/channel_model.h"

namespace {

std::vector<int> g_xyCalls;
// Stands in for the XY recorder. Its result is 1 for odd positions and 0 for even ones, so a test
// can predict what UpdateLiveHistory adds up.
int RecordXyPoint(int pos) {
  g_xyCalls.push_back(pos);
  return pos % 2;  // every other position makes a point
}

class LiveRecordsTest : public testing::Test {
 protected:
  void SetUp() override {
    ChannelModel().Family = kFamilyA;
    M_Init();
    ChannelModel().ActiveChannelMask = 1;
    ASSERT_EQ(AllocLiveRecords(), 1);
    g_xyCalls.clear();
    // The sink outlives the test, so the one it replaces is kept for TearDown to put back.
    previous_ = SetXyPointSink(&RecordXyPoint);
  }
  void TearDown() override {
    SetXyPointSink(previous_);
    FreeLiveRecords();
  }

  // Appends a sample whose value is its number.
  static void Append(int number, const char* text = "1.0") {
    SampleQueue& q = LiveQueue();
    // The entry is written at Tail first, and only QueueAdvanceTail makes it count as queued. Just
    // channel 0 is filled, the one in the active mask.
    q.Times[q.Tail] = QueueTimeEntry{static_cast<double>(number), 0};
    for (SampleValue& line : q.Slots[0][q.Tail].Line) {
      line = SampleValue();
      line.Value = number;
      line.State = kStateValid;
      line.Range = 2;
      std::snprintf(line.Text, sizeof line.Text, "%s", text);
    }
    QueueAdvanceTail(q);
  }
  // Times from 1000 up can't be confused with the small numbers Append uses, so a check can tell
  // old entries from new ones.
  static void FillHistory(int used) {
    LiveHistory& h = LiveSampleHistory();
    for (int k = 0; k < used; ++k) {
      h.Times[k].Time = 1000 + k;
      h.Values[0][k][kLineSample].Value = 1000 + k;
    }
  }
  // A negative time marks a free entry, so the leading entries from 0 up are the used ones. The
  // length test comes first to stop a full history from being read past its end.
  static int Used() {
    int used = 0;
    while (used < kLiveHistoryLength && LiveSampleHistory().Times[used].Time >= 0) ++used;
    return used;
  }

  XyPointSink previous_ = nullptr;
};

// Head equal to Tail means empty, so one of the 150 positions stays free. The 150th append
// therefore pushes out sample 1, and Head stands on sample 2.
TEST_F(LiveRecordsTest, QueueHoldsAtMost149AndDropsTheOldest) {
  for (int k = 1; k <= 150; ++k) Append(k);
  const SampleQueue& q = LiveQueue();
  EXPECT_EQ(QueuedSamples(q), kMaxQueuedSamples);
  EXPECT_DOUBLE_EQ(q.Times[q.Head].Time, 2.0);
}

TEST_F(LiveRecordsTest, FullQueueOnAFilledHistoryKeepsTheNewest160) {
  FillHistory(100);
  for (int k = 1; k <= kMaxQueuedSamples; ++k) Append(k);
  UpdateLiveHistory();
  const LiveHistory& h = LiveSampleHistory();
  // 100 old and 149 new entries are 249, which is 89 over 160. The 11 old ones left fill 0 to 10,
  // and the new ones follow from 11.
  EXPECT_EQ(Used(), kLiveHistoryLength);
  // 89 of the old entries went; entry 0 is the 90th old one.
  EXPECT_DOUBLE_EQ(h.Times[0].Time, 1089.0);
  EXPECT_DOUBLE_EQ(h.Values[0][0][kLineSample].Value, 1089.0);
  EXPECT_DOUBLE_EQ(h.Times[10].Time, 1099.0);
  EXPECT_DOUBLE_EQ(h.Times[11].Time, 1.0);
  EXPECT_DOUBLE_EQ(h.Times[159].Time, 149.0);
  EXPECT_DOUBLE_EQ(h.Values[0][159][kLineMax].Value, 149.0);
  // The queue itself is left as it is.
  EXPECT_EQ(QueuedSamples(LiveQueue()), kMaxQueuedSamples);
}

TEST_F(LiveRecordsTest, EmptyQueueChangesNothing) {
  FillHistory(3);
  EXPECT_EQ(UpdateLiveHistory(), 0);
  EXPECT_EQ(Used(), 3);
  EXPECT_TRUE(g_xyCalls.empty());
}

TEST_F(LiveRecordsTest, EveryQueuePositionGoesToTheXyRecorder) {
  // An empty queue just before the wrap makes four samples land on 148, 149, 0 and 1. The sink
  // reports a point for 149 and 1, hence the result 2.
  LiveQueue().Head = LiveQueue().Tail = 148;
  for (int k = 1; k <= 4; ++k) Append(k);
  EXPECT_EQ(UpdateLiveHistory(), 2);
  EXPECT_EQ(g_xyCalls, (std::vector<int>{148, 149, 0, 1}));
}

TEST_F(LiveRecordsTest, HistoryTextsAndRanges) {
  const int width = ChannelModel().Digits + 2;
  Append(1, "1.23456789012");  // longer than the width
  Append(2, "1.5");            // shorter
  // Position 1 holds the second sample. It must be altered before UpdateLiveHistory, which makes
  // the texts from the queue.
  SampleValue& lut = LiveQueue().Slots[0][1].Line[kLineMin];
  lut.Range = ChannelModel().FunctionCount - 1;  // "LUT"
  LiveQueue().Slots[0][1].Line[kLineMax].State = kStateOverload;
  UpdateLiveHistory();
  const LiveHistory& h = LiveSampleHistory();
  EXPECT_EQ(std::string(h.Texts[0][0][kLineSample].Text), std::string("1.23456789012").substr(0, width));
  EXPECT_EQ(std::string(h.Texts[0][1][kLineSample].Text), "1.5" + std::string(width - 3, ' '));
  EXPECT_EQ(h.Texts[0][1][kLineSample].Range, 2);
  // The last function index and an overload both give the text range 0, while the value record
  // keeps its real range.
  EXPECT_EQ(h.Texts[0][1][kLineMin].Range, 0);
  EXPECT_EQ(h.Values[0][1][kLineMin].Range, ChannelModel().FunctionCount - 1);
  EXPECT_EQ(h.Texts[0][1][kLineMax].Range, 0);
}

TEST_F(LiveRecordsTest, ClearEmptiesQueueHistoryAndPreSamples) {
  Append(1);
  UpdateLiveHistory();
  // Channel 3 is not in the active mask, so this shows that clearing also reaches inactive
  // channels.
  LiveQueue().Slots[3][kPreSampleSlot].Line[kLineSample].State = kStateValid;
  ClearLiveRecords();
  EXPECT_EQ(QueuedSamples(LiveQueue()), 0);
  EXPECT_EQ(LiveQueue().Head, 0);
  EXPECT_EQ(Used(), 0);
  EXPECT_EQ(LiveQueue().Slots[3][kPreSampleSlot].Line[kLineSample].State, kStateEmpty);
}

TEST(AcquisitionWarningsTest, PendingMarkAndDataLoss) {
  ClearAcquisitionWarnings();
  RaiseChannelWarning(AcqWarnings().NoDataWarning, 2);
  // From zero, channel 2 sets bit 2 together with the whole mark 0xF000. A mark that is partly
  // left is not filled up again: 0x1000 becomes 0x1001 for channel 0.
  EXPECT_EQ(AcqWarnings().NoDataWarning, 0xF004u);
  AcqWarnings().NoDataWarning = 0x1000;  // a handler kept part of the mark
  RaiseChannelWarning(AcqWarnings().NoDataWarning, 0);
  EXPECT_EQ(AcqWarnings().NoDataWarning, 0x1001u);
  AcqWarnings().DataLossWarning = 0x8000;
  RaiseDataLossWarning();
  EXPECT_EQ(AcqWarnings().DataLossWarning, 0x8000u);
  AcqWarnings().DataLossWarning = 0;
  RaiseDataLossWarning();
  EXPECT_EQ(AcqWarnings().DataLossWarning, 0xFFFFu);
  ClearAcquisitionWarnings();
}

}  // namespace
