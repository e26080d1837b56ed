// The X-Y side panel's texts: range lines, values at the crosshair and the
// live value lines.
#include "views/xy/xy_panel.h"

#include <cstring>
#include <memory>
#include <string>

#include "tests/views/xy/xy_fake_host.h"
#include "views/common/channel_scales.h"

namespace xy_test {
namespace {

class XyPanelTest : public XyTest {
 protected:
  // The channel table is swapped for a zeroed one, so a test sees only the values it sets. The
  // expected unit is looked up from the first range that has one, which keeps the texts
  // independent of the table's contents.
  void SetUp() override {
    XyTest::SetUp();
    table_ = std::make_unique<ChannelTable>();
    std::memset(table_.get(), 0, sizeof(ChannelTable));
    old_table_ = ChannelModel().Channels;
    ChannelModel().Channels = table_.get();
    for (range_ = 1; range_ < FunctionEntryCount() - 1; ++range_)
      if (FunctionRow(range_) && FunctionRow(range_)->Unit[0]) break;
    unit_ = FunctionRow(range_)->Unit;
  }
  // The old table goes back before the test's own is freed, so the model keeps no dangling
  // pointer.
  void TearDown() override {
    ChannelModel().Channels = old_table_;
    XyTest::TearDown();
  }
  SampleValue Value(int state, const char* text) {
    SampleValue v = {};
    v.State = state;
    v.Range = range_;
    std::snprintf(v.Text, sizeof v.Text, "%s", text);
    return v;
  }
  // Reads channel 1, whose published record the tests fill.
  std::string Live(int line) {
    char out[80];
    XyLiveValueText(1, line, out, sizeof out);
    return out;
  }

  std::unique_ptr<ChannelTable> table_;
  ChannelTable* old_table_ = nullptr;
  int range_ = 1;
  std::string unit_;
};

// The axis texts alone are not enough: while the full scale is 0 the line stays empty. Once it is
// set, the line joins low, high and unit with the coupling of the last reading, where 'D' becomes
// "DC".
TEST_F(XyPanelTest, RangeLineIsEmptyUntilTheAxisHasAValue) {
  char out[80];
  ChannelScaleState& cs = ChannelScales().Channels[1];
  std::strcpy(cs.AxisLowText, "-3");
  std::strcpy(cs.AxisHighText, "3");
  std::strcpy(cs.UnitText, "V");
  XyRangeLineText(1, out, sizeof out);
  EXPECT_STREQ(out, "");
  cs.FullScale = 3;
  table_->Published(1).Slots[kSlotLast].Coupling = 'D';
  XyRangeLineText(1, out, sizeof out);
  EXPECT_STREQ(out, "-3 \xF7 3 V DC");
}

TEST_F(XyPanelTest, ReadoutsAndLiveLinesOfAnInputChannel) {
  char out[80];
  // A valid value is followed by its unit and a blank; an overload shows its own text without a
  // unit.
  XyReadoutValueText(1, Value(kStateValid, " 1.250"), out, sizeof out);
  EXPECT_EQ(std::string(out), " 1.250 " + unit_ + " ");
  XyReadoutValueText(1, Value(kStateOverload, " OL"), out, sizeof out);
  EXPECT_STREQ(out, " OL");
  // The value lines under Minimum, Mean and Maximum: the record's overall
  // minimum, mean and maximum (not the last reading's line 3); an overload
  // shows "---" on the middle line only; an empty line stays empty.
  ChannelRecord& r = table_->Published(1);
  r.Slots[kSlotMin] = Value(kStateValid, " 0.000");
  r.Slots[kSlotMean] = Value(kStateValid, " 1.000");
  r.Slots[kSlotMax] = Value(kStateValid, " 2.000");
  // Differs from the maximum, so the third line would show 1.000 if it were taken from this slot.
  r.Slots[kSlotLine3] = Value(kStateValid, " 1.000");
  EXPECT_EQ(Live(0), " 0.000 " + unit_ + " ");
  EXPECT_EQ(Live(1), " 1.000 " + unit_ + " ");
  EXPECT_EQ(Live(2), " 2.000 " + unit_ + " ");
  r.Slots[kSlotMin] = Value(kStateOverload, "-OL");
  r.Slots[kSlotMean] = Value(kStateOverload, " OL");
  r.Slots[kSlotMax] = Value(kStateOverload, " OL");
  EXPECT_EQ(Live(0), "-OL");
  EXPECT_EQ(Live(1), "---");
  EXPECT_EQ(Live(2), " OL");
  r.Slots[kSlotMax].State = kStateEmpty;
  EXPECT_EQ(Live(2), "");
  char calc[80];
  XyLiveValueText(kInputChannels, 0, calc, sizeof calc);
  EXPECT_STREQ(calc, "");  // calculated channels have no live lines
}

// An input channel in overload keeps its text, whereas a calculated one has dashes in its place,
// whatever its text says.
TEST_F(XyPanelTest, AnInvalidCalculatedReadoutShowsDashes) {
  char out[80];
  XyReadoutValueText(kInputChannels + 1, Value(kStateOverload, "OL"), out, sizeof out);
  EXPECT_STREQ(out, "---");
}

}  // namespace
}  // namespace xy_test
