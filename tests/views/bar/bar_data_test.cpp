/*
 * Runs the bar view's data builder against an in-memory recording and checks the panes it fills.
 * Each test puts values into FakeRecords, picks phase, channels and order count through Choose(),
 * then calls BuildBarData(), which selects a block per harmonic order, reads the record and scales
 * the panes. Choose() has to come before the build, since it sets up the panes in the shared
 * state. The last test stands apart and checks the channel list made for printing.
 */
#include "views/bar/bar_data.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/model/channel_model.h"
#include "core/settings/settings_state.h"

namespace {

// A recording of harmonics: value[channel][order] in the function's base
// unit (mA, mV, uW), missing entries have no value.
class FakeRecords : public BarRecordSource {
 public:
  std::map<int, std::map<int, double>> values;
  std::map<int, int> ranges;  // channel -> function row
  // block is the block selected last; readError and missing name the record that fails or is
  // absent, with -1 for none; reads counts the calls of ReadRecord().
  int block = -1, readError = -1, missing = -1, reads = 0;
  void SelectBlock(int b) override { block = b; }
  int ReadRecord(int32_t n) override {
    ++reads;
    if (n == readError) return -1;
    return n == missing ? 0 : 1;
  }
  double RecordTime() override { return 12.5; }
  void RecordValue(int channel, int sub, SampleValue* out) override {
    *out = SampleValue{};
    // The selected block serves as the harmonic order. An order without an entry leaves the
    // cleared sample, whose state was never set to valid.
    auto c = values.find(channel);
    if (c == values.end() || !c->second.count(block)) return;
    out->State = kStateValid;
    out->Range = ranges[channel];
    // The maximum field holds the value, the others a smaller one.
    out->Value = sub == 2 ? c->second[block] : c->second[block] / 2;
  }
  int DisplayWidth(int) override { return 5; }
};

class BarDataTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetSettingsState();
    ChannelModel().Family = kFamilyK;
    SelectFunctionTables();
    state = BarDisplayState();
    // The layout is made for two panes and five orders and stays so, even in the tests that choose
    // 3 or 150 orders.
    layout = LayoutBar(0, 0, 600, 400, 16, 8, 2, 5, 80, 150, 120);
    src.ranges = {{0, 6}, {1, 2}, {2, 2}, {3, 11}};
  }
  // Bit n of the mask stands for channel n: 0x3 offers channels 0 and 1, 0xF all four. The
  // quantity of the current limit set decides which pane gets the limit flag.
  void Choose(int phase, uint32_t mask, int orders) {
    state.Phase = phase;
    const int rows[4] = {-1, -1, -1, -1};
    ApplyBarChannels(&state, ChooseBarChannels(kFamilyK, phase, mask, rows, CurrentLimitSet().Quantity),
                     kFamilyK, orders, mask);
  }
  BarDisplayState state;
  BarLayout layout;
  FakeRecords src;
};

TEST_F(BarDataTest, ReadsOneBlockPerOrderAndScalesThePanes) {
  src.values[0] = {{0, 300}, {1, 5000}, {2, 1000}, {4, 250}};  // order 3 without a value
  src.values[1] = {{0, 10}, {1, 230000}, {2, -4600}, {3, 11500}};
  Choose(0, 0x3, 5);
  state.SelectedOrder = 2;
  ASSERT_EQ(BuildBarData(&state, &src, 7, kFamilyK, layout), 1);
  EXPECT_EQ(src.block, 2);  // the selected order again
  EXPECT_EQ(state.RecordTime, 12.5);
  const BarPane& a = state.Pane[0];
  EXPECT_EQ(a.Valid[3], 0);
  EXPECT_EQ(a.Text[3][0], 0);
  EXPECT_FLOAT_EQ(a.Value[2], 1000);
  EXPECT_NE(std::string(a.Text[2]).find(" A"), std::string::npos) << a.Text[2];
  // Order 1 with 5000 is larger, but the automatic scale goes by the harmonics above it, so the
  // 1000 of order 2 fills the height.
  EXPECT_EQ(a.Height[2], layout.MaxHeight);
  EXPECT_EQ(a.BaseFunction, 6);
  // A negative voltage harmonic counts as 0; the pane stays unsigned.
  const BarPane& v = state.Pane[1];
  EXPECT_EQ(v.Signed, 0);
  EXPECT_FLOAT_EQ(v.Value[2], 0);
  EXPECT_EQ(v.Valid[2], 1);
  EXPECT_EQ(v.Height[3], layout.MaxHeight);
  EXPECT_EQ(v.LimitFlag, 1);  // set 0 is for the voltage pane
}

TEST_F(BarDataTest, FamilyKPhaseThreeShowsChannelTwoOverAFixedFundamental) {
  src.values[2] = {{1, 0}, {2, 30}, {3, 50}};
  Choose(3, 0xF, 5);
  ASSERT_EQ(BuildBarData(&state, &src, 0, kFamilyK, layout), 1);
  EXPECT_EQ(state.Pane[0].Channel, -1);
  EXPECT_EQ(state.Pane[1].Channel, 2);
  // The recorded fundamental is 0 and gets replaced by 100, so the 50 of order 3 becomes 500 per
  // mille.
  EXPECT_FLOAT_EQ(state.Pane[1].Value[1], 100);
  EXPECT_EQ(state.Pane[1].PerMille, 500);
  EXPECT_STREQ(state.Pane[0].ScaleText, " ");
}

TEST_F(BarDataTest, SignedQuantityMakesASignedPane) {
  src.values[0] = {{1, 5000}, {2, -2000}};
  src.ranges[0] = 11;  // watts: quantity row 3
  Choose(0, 0x3, 3);
  ASSERT_EQ(BuildBarData(&state, &src, 0, kFamilyK, layout), 1);
  EXPECT_EQ(state.Pane[0].Signed, 1);
  EXPECT_FLOAT_EQ(state.Pane[0].Value[2], -2000);
  // The value keeps its sign, while the height is a plain length and stays positive.
  EXPECT_GT(state.Pane[0].Height[2], 0);
}

TEST_F(BarDataTest, MissingRecordsReadErrorsAndLongRecords) {
  src.values[0] = {{1, 5000}, {2, 1000}};
  Choose(0, 0x3, 3);
  // The fake would still hand out values for record 4, so the empty panes show that the builder
  // goes by the result of ReadRecord(). An absent record is no failure: the build returns 1 and
  // marks the time with -1.
  src.missing = 4;
  ASSERT_EQ(BuildBarData(&state, &src, 4, kFamilyK, layout), 1);
  EXPECT_EQ(state.RecordTime, -1.0);
  EXPECT_EQ(state.Pane[0].Valid[1], 0);
  EXPECT_EQ(state.Pane[0].Height[2], 0);
  src.readError = 5;
  EXPECT_LT(BuildBarData(&state, &src, 5, kFamilyK, layout), 0);

  // 150 blocks per record: the first 100 orders are read and shown.
  Choose(0, 0x3, 150);
  EXPECT_EQ(state.OrderCount, kBarMaxOrders);
  // Record 0 is neither the missing nor the failing one set above, so each order costs exactly one
  // read.
  src.reads = 0;
  ASSERT_EQ(BuildBarData(&state, &src, 0, kFamilyK, layout), 1);
  EXPECT_EQ(src.reads, kBarMaxOrders);
}

TEST_F(BarDataTest, NoValidOrderLeavesAnEmptyScale) {
  Choose(0, 0x3, 5);
  // A fixed scale of its own would give a text and ticks; without a valid order it must give
  // neither.
  state.Pane[0].Scale = 2.0f;
  ASSERT_EQ(BuildBarData(&state, &src, 0, kFamilyK, layout), 1);
  EXPECT_STREQ(state.Pane[0].ScaleText, " ");
  EXPECT_EQ(state.Pane[0].Ticks.MinorCount, 0);
}

// The print list: each pane's channel and second channel, then the
// calculated channels when the views show them, ten entries at most.
TEST(BarChannelsTest, PanesThenCalculatedChannels) {
  BarDisplayState s;
  s.PaneCount = 2;
  s.Pane[0].Channel = 0;
  s.Pane[0].Second = 2;
  s.Pane[1].Channel = 1;
  s.Pane[1].Second = -1;
  ViewChannelSlot out[10];
  struct Case {
    int calcMode, calcCount;
    std::vector<int> channels;
  } cases[] = {
      {0, 5, {0, 2, 1}},
      {3, 2, {0, 2, 1, 10, 11}},
      {3, 10, {0, 2, 1, 10, 11, 12, 13, 14, 15, 16}},
  };
  for (const Case& c : cases) {
    // Channels of -1 are skipped and calculated ones start at 10. Three pane channels and ten
    // calculated ones would make 13, so the list ends at channel 16, the tenth entry that out can
    // hold.
    const int n = GetBarChannels(s, c.calcMode, c.calcCount, out);
    ASSERT_EQ(n, static_cast<int>(c.channels.size())) << c.calcMode << " " << c.calcCount;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(out[i].Channel, c.channels[i]);
      EXPECT_EQ(out[i].SubValue, 1);
    }
  }
  s.Pane[0].Channel = -1;  // family K phase 3: pane 0 empty
  s.Pane[0].Second = -1;
  EXPECT_EQ(GetBarChannels(s, 0, 0, out), 1);
  EXPECT_EQ(out[0].Channel, 1);
}

}  // namespace
