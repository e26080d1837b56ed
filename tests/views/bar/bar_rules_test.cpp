/*
 * Pins down the arithmetic and the texts of the harmonic bar view without a window or a recording.
 * Layout() gives the pixel geometry and PaneOf() a pane with known values; ScaleBarPane() then
 * turns values into bar heights, scale text and ticks. Limit lines and limit checks are tested on
 * panes scaled this way, because they have to agree with the bars. The remaining tests cover
 * channel and phase choice, mouse hits, record stepping and the scale dialog.
 */
#include "views/bar/bar_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/model/reading_types.h"

namespace {

// A window of 600 x 400 pixels, font 16 x 8, 50 orders.
BarLayout Layout(int panes = 2, int orders = 50) {
  return LayoutBar(0, 0, 600, 400, 16, 8, panes, orders, 80, 150, 120);
}

TEST(BarRules, ChannelChoiceByFamily) {
  // A row of -1 means that no function is known for the channel; the K and R choices here get
  // along without rows.
  const int none[4] = {-1, -1, -1, -1};
  BarChannelChoice k = ChooseBarChannels(kFamilyK, 3, 0xF, none, 1);
  EXPECT_TRUE(BarFamilyKSpecial(kFamilyK, 3, 0xF));
  EXPECT_EQ(k.PaneCount, 2);
  EXPECT_EQ(k.Channel[0], -1);
  EXPECT_EQ(k.Channel[1], 2);
  EXPECT_EQ(k.Second[1], -1);
  // The last argument is the quantity of the limit set, 0 for current and 1 for voltage, and the
  // flag goes to the pane of that quantity.
  EXPECT_EQ(k.LimitFlag[0], 0);
  EXPECT_EQ(k.LimitFlag[1], 1);
  k = ChooseBarChannels(kFamilyK, 1, 0xF, none, 0);
  EXPECT_EQ(k.Channel[0], 0);
  EXPECT_EQ(k.Second[0], 2);
  EXPECT_EQ(k.Second[1], 3);
  EXPECT_EQ(k.LimitFlag[0], 1);
  k = ChooseBarChannels(kFamilyK, 3, 0x3, none, 0);  // not all four: no special case
  EXPECT_EQ(k.Channel[0], 0);
  EXPECT_EQ(k.Second[0], -1);

  const BarChannelChoice r = ChooseBarChannels(kFamilyR, 0, 0x3F, none, 0);
  EXPECT_EQ(r.PaneCount, 2);
  EXPECT_EQ(r.LimitFlag[0], 0);  // family R compares with no limit set

  const int currentVoltage[4] = {2, 1, 12, 12};
  BarChannelChoice o = ChooseBarChannels(kFamilyA, 0, 0xF, currentVoltage, 1);
  EXPECT_EQ(o.PaneCount, 2);
  EXPECT_EQ(o.Second[0], 2);
  // Mask 0xC leaves only channels 2 and 3. Both have row 12, so one pane is enough and it starts
  // with channel 2.
  o = ChooseBarChannels(kFamilyA, 0, 0xC, currentVoltage, 1);
  EXPECT_EQ(o.PaneCount, 1);
  EXPECT_EQ(o.Channel[0], 2);
}

// The vertical values form a chain, each taken from the one before: 376, pane 184, readout 160,
// axis row 136, base 129, full bar 113, clip 123. A change near the top moves all that follow.
// Half of 113 is rounded up to 57 in SignedShift.
TEST(BarRules, LayoutArithmetic) {
  const BarLayout l = Layout();
  EXPECT_EQ(l.BottomLine, 400 - 24);
  EXPECT_EQ(l.PaneHeight, (376 - 8) / 2);
  EXPECT_EQ(l.ReadoutY, 184 - 24);
  EXPECT_EQ(l.AxisRowY, 160 - 8 - 16);
  EXPECT_EQ(l.TickLength, 4);
  EXPECT_EQ(l.OrderMarkY, 136 - 6);
  EXPECT_EQ(l.BaseY, 136 - 7);
  EXPECT_EQ(l.MaxHeight, 129 - 16);
  EXPECT_EQ(l.ClipHeight, 113 + 10);
  EXPECT_EQ(l.SignedShift, 57 + 10);
  EXPECT_EQ(l.LabelTop, 16);
  EXPECT_EQ(l.BarsX, 96);
  EXPECT_EQ(l.BarsWidth, 600 - 112);
  // Slots of 488 / 50 pixels: the smallest distance 9, bars 5 wide, 4 in.
  EXPECT_EQ(l.BarWidth, 5);
  EXPECT_EQ(l.BarX[0], 96 + 4);
  EXPECT_EQ(l.BarX[1], 96 + 488 / 50 + 4);
  // The product comes before the division, so rounding does not add up: 488 * 49 / 50 = 478, where
  // 49 steps of 9 pixels would reach only 441. The last bar covers 578 to 582 and stays inside the
  // area that ends at 584.
  EXPECT_EQ(l.BarX[49], 96 + 488 * 49 / 50 + 4);
  EXPECT_EQ(l.SelectedX, 24 + 88);
  EXPECT_EQ(l.PercentX, 112 + 158 + 8);
  EXPECT_EQ(l.RecordX, 300);
  // A narrow window keeps three pixels per order.
  EXPECT_EQ(LayoutBar(0, 0, 100, 400, 16, 8, 1, 50, 0, 0, 0).BarsWidth, 160);
}

TEST(BarRules, TickStepsByLeadingDigit) {
  struct Case {
    // t is the full scale, and the firsts are pixels above the base at a height of 100. They are
    // cut, not rounded: 0.05 of 0.3 is 16.67 and gives 16, 500 of 800 is 62.5 and gives 62.
    double t;
    int minor, major;
    int32_t firstMinor, firstMajor;
  } cases[] = {
      {100, 10, 2, 10, 50},     // leading 1: 10 and 50
      {0.3, 6, 3, 16, 33},      // 2..5: 0.05 and 0.1
      {800, 8, 1, 12, 62},      // 6..9: 100 and 500
      {12.5, 12, 2, 8, 40},     // 1.01 x T lets the last tick in
  };
  for (const Case& c : cases) {
    const BarTicks t = ComputeBarTicks(c.t, 100);
    EXPECT_EQ(t.MinorCount, c.minor) << c.t;
    EXPECT_EQ(t.MajorCount, c.major) << c.t;
    EXPECT_EQ(t.Minor[0], c.firstMinor) << c.t;
    EXPECT_EQ(t.Major[0], c.firstMajor) << c.t;
  }
  EXPECT_EQ(ComputeBarTicks(0, 100).MinorCount, 0);
  // The densest case: steps of 0.1 up to 1.01 x 1.99 = 2.0099 let in the tick at 2.0, the
  // twentieth.
  EXPECT_LE(ComputeBarTicks(1.99, 100).MinorCount, 20);
}

// Values take the orders from 0 upwards and all count as valid. The texts are always in A, even
// where a test scales the pane in V, and the automatic scale shows the text of its peak.
BarPane PaneOf(std::initializer_list<float> values) {
  BarPane p;
  int n = 0;
  for (float v : values) {
    p.Value[n] = v;
    p.Valid[n] = 1;
    snprintf(p.Text[n], sizeof p.Text[n], "%.3f A", v / 1000);
    ++n;
  }
  return p;
}

TEST(BarRules, AutomaticScaleReachesFullScaleAndClipsTheFundamental) {
  const BarLayout l = Layout();
  // With no scale set the peak is the largest harmonic above order 1, here 1000. That is 200 per
  // mille of 5000, and 250 gets a quarter of 113 pixels, 28 after rounding.
  BarPane p = PaneOf({0, 5000, 1000, -400, 250});
  ScaleBarPane(&p, 5, false, 1000, "A", l);
  EXPECT_EQ(p.Height[2], l.MaxHeight);          // the largest harmonic
  EXPECT_EQ(p.Height[1], l.ClipHeight);         // the larger fundamental
  EXPECT_EQ(p.Height[4], (l.MaxHeight + 2) / 4);  // rounded quarter
  EXPECT_STREQ(p.ScaleText, "1.000 A");         // the peak's value text
  EXPECT_EQ(p.PerMille, 200);
  EXPECT_FLOAT_EQ(p.FullScale, 1.0f);
  EXPECT_GT(p.Ticks.MinorCount, 0);

  // A positive scale is in the display unit, so 0.5 A is 500 in base units and the 1000 of order 2
  // runs over it. A negative one is a percentage of the fundamental.
  p.Scale = 0.5f;  // absolute, below the harmonic: clipped
  ScaleBarPane(&p, 5, false, 1000, "A", l);
  EXPECT_STREQ(p.ScaleText, "0.5 A");
  EXPECT_EQ(p.Height[2], l.ClipHeight);
  p.Scale = -10.0f;  // 10 % of the fundamental: 500
  ScaleBarPane(&p, 5, false, 1000, "A", l);
  EXPECT_STREQ(p.ScaleText, "10 %");
  EXPECT_EQ(p.PerMille, 100);
  EXPECT_EQ(p.Height[4], (l.MaxHeight + 1) / 2);
  EXPECT_EQ(p.Height[2], l.ClipHeight);
  // Too large a scale is cut to 100000 instead of being refused.
  p.Scale = 1e9f;
  ScaleBarPane(&p, 5, false, 1000, "A", l);
  EXPECT_STREQ(p.ScaleText, "100000 A");
}

TEST(BarRules, ZeroFundamentalAndFamilyKSpecialCase) {
  const BarLayout l = Layout();
  BarPane p = PaneOf({0, 0, 1000});
  // A percentage of a fundamental of 0 gives no full scale, so bars, ticks and text stay empty
  // instead of dividing by zero.
  p.Scale = -50.0f;
  ScaleBarPane(&p, 3, false, 1000, "V", l);
  EXPECT_STREQ(p.ScaleText, " ");
  EXPECT_EQ(p.Ticks.MinorCount, 0);
  EXPECT_EQ(p.Height[2], 0);
  BarPane empty;
  ScaleBarPane(&empty, 3, false, 1000, "V", l);
  EXPECT_STREQ(empty.ScaleText, " ");

  BarPane k = PaneOf({0, 0, 50});
  // The flag puts 100 in place of the fundamental, so 50 counts as 50 %.
  ScaleBarPane(&k, 3, true, 1000, "V", l);
  EXPECT_EQ(k.Value[1], 100.0f);
  EXPECT_EQ(k.PerMille, 500);
}

// Ratios are whole tenths of a percent without a sign in the text. The text is filled up to six
// characters, and above 999 % it only says so. A fundamental of 0 gives the overflow value.
TEST(BarRules, RatioTexts) {
  EXPECT_EQ(HarmonicRatio(150, 100), 1500);
  EXPECT_EQ(RatioText(HarmonicRatio(150, 100)), "150.0%");
  EXPECT_EQ(RatioText(HarmonicRatio(1200, 100)), ">999%");
  EXPECT_EQ(RatioText(HarmonicRatio(-25, 100)), " 25.0%");
  EXPECT_EQ(RatioText(HarmonicRatio(2.5, 100)), "  2.5%");
  EXPECT_EQ(RatioText(HarmonicRatio(999, 100)), "999.0%");
  EXPECT_EQ(HarmonicRatio(1, 0), kBarRatioOverflow);
}

// The limit line is never on the wrong side of the bar top it belongs to.
TEST(BarRules, LimitLineKeepsItsSideOfTheBar) {
  const BarLayout l = Layout();
  HarmonicLimitSet pct{};
  pct.Mode = 0;
  const int32_t base = l.BaseY;
  for (float value : {49.9f, 50.0f, 50.1f, 60.0f, 10.0f}) {
    BarPane p = PaneOf({0, 1000, value});
    ScaleBarPane(&p, 3, false, 1, "V", l);
    // The first three limits all round to 50 tenths of a percent and only 6.0 gives 60. Against
    // the bar of 50.0 the first three must therefore meet its top exactly, although 4.99 and 5.01
    // differ from it.
    for (float limit : {4.99f, 5.0f, 5.01f, 6.0f}) {
      pct.Limits[2] = limit;
      const int32_t top = base - p.Height[2];
      const int32_t y = LimitLineY(pct, 2, p, 1, l, top, base);
      const int32_t l10 = static_cast<int32_t>(limit * 10 + 0.5f), r = HarmonicRatio(value, 1000);
      // Pixel rows grow downwards, so a limit below the bar's value has the larger y. Line and
      // check must agree, and a value equal to its limit is not over it.
      if (l10 < r) {
        EXPECT_GT(y, top) << value << " " << limit;
      } else if (l10 > r) {
        EXPECT_LT(y, top) << value << " " << limit;
      } else {
        EXPECT_EQ(y, top) << value << " " << limit;
      }
      EXPECT_EQ(OverBarLimit(pct, 2, p, 1), l10 < r);
    }
  }
  // Absolute limits above the full scale stay at the clip height.
  HarmonicLimitSet abs{};
  abs.Mode = 1;
  // The limit is in the display unit: 2.3 A against a full scale of 1 A would be 259 pixels high
  // and is held at 123.
  abs.Limits[2] = 2.3f;
  BarPane p = PaneOf({0, 5000, 1000});
  ScaleBarPane(&p, 3, false, 1000, "A", l);
  EXPECT_EQ(LimitLineY(abs, 2, p, 1000, l, 0, base), base - l.ClipHeight);
  EXPECT_FALSE(OverBarLimit(abs, 2, p, 1000));
  abs.Limits[2] = 0.5f;
  EXPECT_EQ(LimitLineY(abs, 2, p, 1000, l, 0, base), base - (l.MaxHeight + 1) / 2);
  EXPECT_TRUE(OverBarLimit(abs, 2, p, 1000));
}

TEST(BarRules, ReadoutTextsAndRedSuffixes) {
  HarmonicLimitSet abs = LimitSetOf(2);  // absolute, current pane
  BarPane p = PaneOf({100, 5000, 1500, 500});
  p.LimitFlag = 1;
  BarReadout r = BarReadoutTexts(p, 0, 2, kFamilyK, false, abs, 1000);
  EXPECT_EQ(r.Fundamental, "01:5.000 A");
  // The limit in brackets stands beside the figure it is compared with: an absolute one beside the
  // value, a percent one beside the percentage. 1.5 A is over 1.08 A, so this one turns red.
  EXPECT_EQ(r.Selected, "02:1.500 A (1.08 A)");
  EXPECT_TRUE(r.SelectedRed);
  EXPECT_EQ(r.Percent, " 30.0%");
  r = BarReadoutTexts(p, 0, 0, kFamilyK, false, abs, 1000);
  EXPECT_EQ(r.Selected, "THD:0.100 A");
  r = BarReadoutTexts(p, 0, 0, kFamilyA, false, abs, 1000);
  EXPECT_EQ(r.Selected, "00:0.100 A");

  HarmonicLimitSet pct = LimitSetOf(0);  // percent, 3: 5 %
  r = BarReadoutTexts(p, 1, 3, kFamilyK, false, pct, 1000);
  EXPECT_EQ(r.Percent, " 10.0% (5.0%)");
  EXPECT_TRUE(r.PercentRed);
  p.Valid[3] = 0;
  EXPECT_EQ(BarReadoutTexts(p, 1, 3, kFamilyK, false, pct, 1000).Percent, " ");
  // Order 1 is valid here; it is the flag that leaves its percentage blank.
  EXPECT_EQ(BarReadoutTexts(p, 1, 1, kFamilyK, true, pct, 1000).Percent, " ");
}

TEST(BarRules, ButtonsHintsAndClicks) {
  // A trailing number is dropped from the name before the two arrow characters are added. Long
  // names are cut to 31 characters, which makes 34 with the three added.
  EXPECT_EQ(BarChannelButtonText("U1 05"), "U1  \xBB\xBB");
  EXPECT_EQ(BarChannelButtonText("Volt"), "Volt \xBB\xBB");
  EXPECT_EQ(BarChannelButtonText(std::string(50, 'x').c_str()).size(), 34u);
  EXPECT_EQ(BarPhaseButtonText(0, "N"), "L1");
  EXPECT_EQ(BarPhaseButtonText(3, "N"), "N");
  EXPECT_EQ(NextBarPhase(kFamilyK, 2, 12), 3);
  EXPECT_EQ(NextBarPhase(kFamilyK, 3, 12), 0);
  EXPECT_EQ(NextBarPhase(kFamilyA, 2, 12), 0);
  // A phase kept from another recording: only where that one has the phase.
  EXPECT_EQ(BarPhaseFor(kFamilyK, 3, 12, 41), 3);
  EXPECT_EQ(BarPhaseFor(kFamilyK, 2, 4, 41), 0);   // four channels a block: no phases
  EXPECT_EQ(BarPhaseFor(kFamilyK, 3, 8, 41), 0);   // beyond the last phase of 8 channels
  EXPECT_EQ(BarPhaseFor(kFamilyK, 2, 12, 1), 0);   // one block
  EXPECT_EQ(BarPhaseFor(kFamilyA, 3, 12, 41), 0);  // other families wrap before perBlock / 4
  EXPECT_EQ(BarPhaseFor(kFamilyA, 2, 12, 41), 2);
  EXPECT_EQ(BarPhaseFor(kFamilyR, 1, 12, 21), 0);  // family R steps channels, not phases
  // The step leaves out the channel the other pane shows and wraps at the count: after 0 comes 1,
  // which is taken, so 2; after 5 comes 0, which is taken, so 1.
  EXPECT_EQ(NextBarChannel(0, 1, 6), 2);
  EXPECT_EQ(NextBarChannel(5, 0, 6), 1);

  const BarLayout l = Layout();
  // The hint for the orders begins exactly at the order mark line; one pixel higher there is none.
  EXPECT_EQ(BarHintId(l, 2, l.BarX[0], l.OrderMarkY), 12060);
  EXPECT_EQ(BarHintId(l, 2, l.BarX[0], l.OrderMarkY - 1), 0);
  EXPECT_EQ(BarHintId(l, 2, 10, 5), 12063);
  EXPECT_EQ(BarHintId(l, 2, 10, l.PaneHeight + 5), 12063);
  EXPECT_EQ(BarOrderAt(l, l.BarX[7] + 1), 7);
  EXPECT_EQ(BarOrderAt(l, l.BarX[0] - 1), -1);
  EXPECT_EQ(BarScalePaneAt(l, 2, 10, 5), 0);
  EXPECT_EQ(BarScalePaneAt(l, 2, 10, l.PaneHeight + 5), 1);
  // With a single pane the lower half belongs to nothing, so the same point that hit pane 1 now
  // gives -1.
  EXPECT_EQ(BarScalePaneAt(l, 1, 10, l.PaneHeight + 5), -1);
  EXPECT_EQ(BarScalePaneAt(l, 2, l.BarX[0], 5), -1);
}

TEST(BarRules, RecordStepping) {
  EXPECT_EQ(BarStepRecord(kBarFirst, 500, 1000, 0), 0);
  EXPECT_EQ(BarStepRecord(kBarLast, 500, 1000, 0), 999);
  // A negative count is taken by its size, so the last record is 999 again.
  EXPECT_EQ(BarStepRecord(kBarLast, 500, -1000, 0), 999);
  // A page in 1000 records is 33 records. Each step is held between 0 and the last record.
  EXPECT_EQ(BarStepRecord(kBarPageOn, 500, 1000, 0), 533);
  EXPECT_EQ(BarStepRecord(kBarPageBack, 5, 100, 0), 0);
  EXPECT_EQ(BarStepRecord(kBarLineOn, 99, 100, 0), 99);
  EXPECT_EQ(BarStepRecord(kBarThumb, 0, 100000, 70000), 70000);  // beyond 32767
}

TEST(BarRules, ScaleDialogTexts) {
  // One number holds the whole setting: 0 is automatic, above 0 absolute, below 0 a percentage.
  // The dialog splits it into a text and an item, 0 for percent and 1 for absolute.
  EXPECT_EQ(BarScaleEditOf(0).Text, "100");
  EXPECT_EQ(BarScaleEditOf(2.5f).Text, "2.5");
  EXPECT_EQ(BarScaleEditOf(2.5f).Item, 1);
  EXPECT_EQ(BarScaleEditOf(-50).Text, "50");
  EXPECT_EQ(BarScaleEditOf(-50).Item, 0);
  struct Case {
    const char* text;
    int item;
    bool ok;
    float setting;
  } cases[] = {
      {"50", 0, true, -50.0f},  {"", 0, false, 0},      {"abc", 1, false, 0},  {"1e9", 1, true, 100000.0f},
      {"-5", 1, true, 0.001f},  {"-5", 0, true, -0.1f}, {"2,5", 1, true, 2.5f}, {"5", 2, false, 0},
  };
  for (const Case& c : cases) {
    // The 7 shows that refused input leaves the setting alone. Numbers out of range are moved to
    // the nearest bound instead: -5 becomes 0.001 as an absolute scale and 0.1 % as a percentage,
    // stored as -0.1.
    float s = 7;
    EXPECT_EQ(ReadBarScale(c.text, c.item, false, &s), c.ok) << c.text;
    EXPECT_FLOAT_EQ(s, c.ok ? c.setting : 7.0f) << c.text;
  }
  float s = 0;
  // With the flag set a percentage is stored as a positive number and cut to 100.
  EXPECT_TRUE(ReadBarScale("500", 0, true, &s));
  EXPECT_FLOAT_EQ(s, 100.0f);
}

}  // namespace
