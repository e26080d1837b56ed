/*
 * These tests drive the channel-set dialog as a round trip: OpenDispDialog fills a model from the
 * stored sets and options, the test edits that model, and ApplyDispDialog writes it back and says
 * whether the views must be rebuilt. The context decides which sets are edited and which channels
 * can be listed, so the same one goes to both calls. The later tests cover the other end, where
 * TakeViewSet reduces a stored set to the slots a view draws. Throughout, channels 0 to 9 are
 * inputs and calculated channels start at 10.
 */
#include "views/common/view_channel_sets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The default mask 0x3FF has one bit for each of the ten inputs, so a test that passes nothing
// gets every input offered.
DispSetContext InputDialog(int offered = 10, uint32_t mask = 0x3FF) {
  DispSetContext c;
  c.offeredInputs = offered;
  c.offeredMask = mask;
  return c;
}

// The mask still describes the inputs here; the calculated channels are given by their count
// alone.
DispSetContext CalcDialog(int calcCount, uint32_t mask = 0x3FF) {
  DispSetContext c = InputDialog(10, mask);
  c.calcDialog = 1;
  c.calcCount = calcCount;
  return c;
}

TEST(ViewChannelSets, OfferedInputs) {
  EXPECT_EQ(OfferedInputCount(kFamilyI, 0), 2);
  EXPECT_EQ(OfferedInputCount(kFamilyA, 1), 2);
  EXPECT_EQ(OfferedInputCount(kFamilyI, 2), 10);
  EXPECT_EQ(OfferedInputCount(kFamilyK, 0), 10);
}

TEST(ViewChannelSets, SlotsNotOfferedOpenAsInputOneUnchecked) {
  ViewChannelSets sets = {};
  sets.RecorderInput[0] = {4, 1, 1};  // input 5, not offered in two-way mode 0
  sets.RecorderInput[1] = {1, 1, 1};  // input 2, outside the mask
  sets.RecorderInput[2] = {0, 1, 1};
  DispDialogModel m;
  // Two separate limits apply. Channel 4 is beyond the two offered inputs and falls back to
  // position 0, while channel 1 is within them and keeps its position, but its bit is clear in
  // mask 0x1. Only channel 0 passes both and stays checked.
  OpenDispDialog(InputDialog(2, 0x1), sets, DispViewOptions(), &m);
  EXPECT_EQ(m.recorder[0].listPos, 0);
  EXPECT_EQ(m.recorder[0].checked, 0);
  EXPECT_EQ(m.recorder[1].listPos, 1);  // still selected, unchecked
  EXPECT_EQ(m.recorder[1].checked, 0);
  EXPECT_EQ(m.recorder[2].checked, 1);
}

TEST(ViewChannelSets, CalculatedDialogListPositions) {
  // Calculated channels come first in the list and the inputs follow. With three of them,
  // positions 0 to 2 are channels 10 to 12, position 3 is input 0, and the list has 3 + 10
  // entries.
  const DispSetContext ctx = CalcDialog(3);
  EXPECT_EQ(ListPosToChannel(ctx, 0), 10);
  EXPECT_EQ(ListPosToChannel(ctx, 3), 0);
  EXPECT_EQ(ChannelToListPos(ctx, 12), 2);
  EXPECT_EQ(ChannelToListPos(ctx, 13), -1);  // beyond the defined channels
  EXPECT_EQ(ChannelListCount(ctx), 13);

  ViewChannelSets sets = {};
  DispDialogModel m;
  DispViewOptions o;
  OpenDispDialog(ctx, sets, o, &m);
  // The second number is the list position, not the channel: 0 is stored as channel 10 and 3 as
  // channel 0.
  m.recorder[0] = {1, 0, 1, 0};
  m.recorder[1] = {1, 3, 1, 0};
  m.recorder[2] = {1, -1, -1, 0};  // no selection: the first entry
  ApplyDispDialog(ctx, m, sets, &o, DispApplyState());
  EXPECT_EQ(sets.RecorderCalc[0].Channel, 10);
  EXPECT_EQ(sets.RecorderCalc[1].Channel, 0);
  EXPECT_EQ(sets.RecorderCalc[2].Channel, 10);
  EXPECT_EQ(sets.RecorderInput[0].Channel, 0);  // the input sets stay
}

TEST(ViewChannelSets, AllValuesButtonInTheCalculatedDialog) {
  const DispSetContext ctx = CalcDialog(2, 0x0F);
  ViewChannelSets sets = {};
  DispDialogModel m;
  OpenDispDialog(ctx, sets, DispViewOptions(), &m);
  FillLoggerAll(ctx, &m);
  // Each string is a channel followed by its sub-value. The two calculated channels take one slot
  // each with sub-value 1, which leaves ten slots for the inputs in mask 0x0F. Inputs 0 to 2 use
  // three each, so input 3 gets only its first sub-value before the twelve slots run out.
  const char* expect[12] = {"A1", "B1", "00", "01", "02", "10", "11", "12", "20", "21", "22", "30"};
  for (int i = 0; i < 12; ++i) {
    const int c = ListPosToChannel(ctx, m.logger[i].listPos);
    std::string got = c >= 10 ? std::string(1, char('A' + c - 10)) : std::to_string(c);
    got += std::to_string(m.logger[i].subPos);
    EXPECT_EQ(got, expect[i]) << i;
    EXPECT_EQ(m.logger[i].checked, 1);
    EXPECT_EQ(m.logger[i].subEnabled, c < 10 ? 1 : 0) << i;
  }
}

TEST(ViewChannelSets, PointCountButtons) {
  // The buttons step to the next hundred and stay within 100 to 1000, so 150 goes to 200 or 100
  // and 5000 comes down to 900. The value 10 is special: stepping down leaves it alone, although
  // stepping down from 100 stays at 100.
  struct Case {
    int value, up, down;
  } cases[] = {{10, 100, 10}, {150, 200, 100}, {950, 1000, 900}, {1000, 1000, 900},
               {50, 100, 100}, {100, 200, 100}, {0, 100, 100},    {5000, 1000, 900}};
  for (const Case& c : cases) {
    EXPECT_EQ(PointCountUp(c.value), c.up) << c.value;
    EXPECT_EQ(PointCountDown(c.value), c.down) << c.value;
  }
}

TEST(ViewChannelSets, OkStoresOptions) {
  ViewChannelSets sets = {};
  DispViewOptions o;
  o.oneTraceIndex = 2;
  o.xyPointCount = 300;
  DispDialogModel m;
  DispSetContext ctx = InputDialog();
  OpenDispDialog(ctx, sets, o, &m);
  EXPECT_EQ(m.oneTrace, 1);
  m.subTraceMask = 0;
  m.xyPointCount = 5;
  m.xyDrawStyle = 1083;
  ApplyDispDialog(ctx, m, sets, &o, DispApplyState());
  EXPECT_EQ(o.subTraceMask, 2);   // an empty choice shows the mean
  EXPECT_EQ(o.oneTraceIndex, 2);  // a one-trace index is kept
  EXPECT_EQ(o.xyPointCount, 10);
  EXPECT_EQ(o.xyDrawStyle, 1083);
  EXPECT_EQ(sets.XyInput[0].Enabled, 1);  // X and Y1 are always on
  EXPECT_EQ(sets.XyInput[1].Enabled, 1);

  // While recording the count cannot change.
  ctx.recordingRunning = 1;
  OpenDispDialog(ctx, sets, o, &m);
  EXPECT_EQ(m.xyCountEnabled, 0);
  // 700 would be an acceptable count, so finding 10 afterwards shows the edit was ignored and not
  // merely limited.
  m.xyPointCount = 700;
  m.oneTrace = 0;
  ApplyDispDialog(ctx, m, sets, &o, DispApplyState());
  EXPECT_EQ(o.xyPointCount, 10);
  EXPECT_EQ(o.oneTraceIndex, -1);
}

TEST(ViewChannelSets, DefaultsWithOneInput) {
  ViewChannelSets sets = {};
  DispDialogModel m;
  const DispSetContext ctx = InputDialog(10, 0x1);
  OpenDispDialog(ctx, sets, DispViewOptions(), &m);
  FillDefaults(ctx, &m);
  EXPECT_EQ(m.windows[0].checked, 1);
  EXPECT_EQ(m.windows[1].checked, 1);  // no candidate, but checked
  EXPECT_EQ(m.windows[2].checked, 1);
  EXPECT_EQ(m.windows[3].checked, 0);
  EXPECT_EQ(m.recorder[1].checked, 0);
  EXPECT_EQ(m.xy[2].checked, 0);
  EXPECT_EQ(m.subTraceMask, 2);
  EXPECT_EQ(m.gridStyle, 1);
  EXPECT_EQ(m.xyPointCount, 1000);
}

TEST(ViewChannelSets, RebuildOnlyWhenTheEditedSetsAreInForce) {
  struct Case {
    // A rebuild needs an open source and an edit to the sets in force. In file mode those are the
    // input sets while live and the calculated sets otherwise; in live mode, and in mode 3, a live
    // source uses the calculated sets.
    int calcDialog, calmode, live, open, rebuild;
  } cases[] = {
      {1, kCalmodeFile, 1, 1, 0},  // calculated sets edited, input sets in force live
      {1, kCalmodeFile, 0, 1, 1},  {0, kCalmodeFile, 1, 1, 1}, {0, kCalmodeLive, 1, 1, 0},
      {1, 3, 1, 1, 1},             {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ViewChannelSets sets = {};
    DispViewOptions o;
    DispDialogModel m;
    DispSetContext ctx = c.calcDialog ? CalcDialog(1) : InputDialog();
    OpenDispDialog(ctx, sets, o, &m);
    DispApplyState st;
    st.sourceOpen = c.open;
    st.liveMode = c.live;
    st.calmode = c.calmode;
    EXPECT_EQ(ApplyDispDialog(ctx, m, sets, &o, st).rebuildViews, c.rebuild != 0)
        << c.calcDialog << " " << c.calmode << " " << c.live;
  }
}

TEST(ViewChannelSets, SetDefaultDispSets) {
  ViewChannelSets sets = {};
  // The odd fill value lets the checks below tell rewritten slots from untouched ones.
  for (ViewChannelSlot& s : sets.LoggerInput) s = {9, 2, 1};
  DispViewOptions o;
  o.subTraceMask = 7;
  o.xyPointCount = 200;
  DispApplyState st;
  // Mask 0x0A has bits 1 and 3 set, so the first two slots get channels 1 and 3 and the third has
  // no candidate left: it is switched off, but its channel stays.
  EXPECT_FALSE(SetDefaultDispSets(-1, 0x0A, sets, &o, st, 0).rebuildViews);
  EXPECT_EQ(sets.LoggerInput[0].Channel, 1);
  EXPECT_EQ(sets.LoggerInput[1].Channel, 3);
  EXPECT_EQ(sets.LoggerInput[1].SubValue, 1);
  EXPECT_EQ(sets.LoggerInput[2].Enabled, 0);
  EXPECT_EQ(sets.LoggerInput[2].Channel, 9);  // left as it was
  EXPECT_EQ(sets.RecorderInput[1].Channel, 3);
  EXPECT_EQ(sets.RecorderInput[2].Enabled, 0);
  EXPECT_EQ(o.subTraceMask, 7);  // mode -1 keeps the options
  st.sourceOpen = 1;
  st.xyIsCurrentView = 1;
  const DispApplyResult r = SetDefaultDispSets(0, 0, sets, &o, st, 0);
  EXPECT_TRUE(r.rebuildViews);
  EXPECT_TRUE(r.relayoutXy);
  EXPECT_EQ(o.subTraceMask, 2);
  EXPECT_EQ(o.xyPointCount, 1000);
  EXPECT_EQ(sets.RecorderInput[5].Channel, 5);  // a zero mask offers all ten
}

// The callback below captures nothing, so it hands the letters to the test through this global,
// which must be cleared before each use.
std::vector<char> g_missing;

TEST(ViewChannelSets, ViewTakesItsSet) {
  ViewChannelSlot set[6] = {{2, 1, 1}, {2, 1, 1}, {2, 1, 1}, {2, 1, 1}, {2, 1, 1}, {2, 1, 1}};
  ViewChannelSlot active[6];
  TakeSetInput in;
  in.set = set;
  in.slots = 6;
  in.mask = 0x3FF;
  EXPECT_EQ(TakeViewSet(in, active, 6), 1);  // six slots on one channel: one trace
  EXPECT_EQ(active[1].Enabled, 0);

  // A calculated channel whose input is not measured is dropped and switched off.
  ViewChannelSlot calc[6] = {{10, 1, 1}, {11, 1, 1}, {0, 1, 1}, {15, 1, 1}, {4, 1, 1}, {1, 1, 0}};
  // One mask of needed inputs per calculated channel. Channel 10 needs input 1, which mask 0x1
  // lacks, so it is dropped and reported as A. Channel 11 needs input 0 and is kept; its bit 10
  // lies above the inputs and does not count against it. Channels 15 and 4 are dropped without a
  // report.
  const int32_t inputs[2] = {0x2, 0x1 | 0x400};
  g_missing.clear();
  in.set = calc;
  // Switching off a dropped channel is written through storedSet, which is why calc[0] itself
  // changes.
  in.storedSet = calc;
  in.calcSet = 1;
  in.calcCount = 2;
  in.calcInputMask = inputs;
  in.mask = 0x1;
  in.reportMissing = [](char letter) { g_missing.push_back(letter); };
  ASSERT_EQ(TakeViewSet(in, active, 6), 2);
  EXPECT_EQ(active[0].Channel, 11);
  EXPECT_EQ(active[1].Channel, 0);
  ASSERT_EQ(g_missing.size(), 1u);
  EXPECT_EQ(g_missing[0], 'A');
  EXPECT_EQ(calc[0].Enabled, 0);

  // Nothing kept: the lowest channel of the mask; an empty mask: nothing.
  ViewChannelSlot off[6] = {};
  in.set = off;
  in.storedSet = nullptr;
  // Bits 3 and 5 are set, so the fallback is input 3 even though calcSet is still on.
  in.mask = 0x28;
  ASSERT_EQ(TakeViewSet(in, active, 6), 1);
  EXPECT_EQ(active[0].Channel, 3);
  in.mask = 0;
  EXPECT_EQ(TakeViewSet(in, active, 6), 0);
}

// The logger keeps every slot: minimum, mean and maximum of two channels are
// six columns in slot order; its lone fallback column shows the mean.
TEST(ViewChannelSets, LoggerKeepsEverySlotOfAChannel) {
  ViewChannelSlot set[12] = {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 0, 1}, {1, 1, 1}, {1, 2, 1}};
  ViewChannelSlot active[12];
  TakeSetInput in;
  in.set = set;
  in.slots = 12;
  in.mask = 0x3;
  // Without this flag, slots that share a channel collapse into one trace, as in the previous
  // test.
  in.everySlot = true;
  ASSERT_EQ(TakeViewSet(in, active, 12), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(active[i].Channel, set[i].Channel) << i;
    EXPECT_EQ(active[i].SubValue, set[i].SubValue) << i;
    EXPECT_EQ(active[i].Enabled, 1) << i;
  }
  EXPECT_EQ(active[6].Enabled, 0);
  in.mask = 0x4;  // neither channel in the data
  ASSERT_EQ(TakeViewSet(in, active, 12), 1);
  EXPECT_EQ(active[0].Channel, 2);
  EXPECT_EQ(active[0].SubValue, 1);
}

TEST(ViewChannelSets, TraceButtonLabels) {
  char text[8];
  // A calculated channel is labelled by its letter, 12 giving C, whereas an input button shows its
  // index plus one: index 6 gives 7 even though the slot holds channel 2.
  TraceButtonLabel({12, 1, 1}, 0, text, sizeof text);
  EXPECT_STREQ(text, "#C");
  TraceButtonLabel({2, 1, 1}, 6, text, sizeof text);
  EXPECT_STREQ(text, "7");
}

}  // namespace
