#include "views/common/scale_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/formula/calc_channels.h"
#include "core/model/channel_model.h"
#include "views/common/scale_texts.h"
#include "core/settings/settings_state.h"
#include "common/settings_helpers.h"
#include "core/settings/settings_keywords.h"
#include "tests/views/common/engine_settings_host.h"
#include "views/common/scale_copies.h"

namespace {

class ScaleEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ChannelModelState& m = ChannelModel();
    m.Family = kFamilyI;
    m.Digits = 6;
    SelectFunctionTables();
    DecimalSeparator() = '.';
    w = ChannelDisplayRecord{};
    SetScaleLimitMessageHook(nullptr);
  }
  int Apply(const char* a, const char* b, const char* la, const char* lb, const char* unit, int update = 1) {
    return ApplyScaleText(0, &w, a, b, la, lb, unit, update, 1);
  }
  ChannelDisplayRecord w;
};

long g_lower, g_upper;
int g_messages;
void RecordLimitMessage(long lower, long upper) {
  g_lower = lower;
  g_upper = upper;
  ++g_messages;
}

TEST_F(ScaleEngineTest, EqualEndsAreWidenedInTheFourthDigit) {
  ASSERT_EQ(Apply("5", "5", "5", "5", " V"), kScaleApplied);
  EXPECT_EQ(w.Scale.ScaleLowMilli, 4999);
  EXPECT_EQ(w.Scale.ScaleHighMilli, 5001);
  EXPECT_EQ(w.RangeIndex, 2);
  EXPECT_STREQ(w.Scale.UnitText, " V");
  EXPECT_EQ(w.Scale.TickCountCopy, 21);   // span 2 -> 20 divisions
  EXPECT_EQ(w.Scale.TickCount, 21 + 18);  // nine over-range ticks on each side
  // At the top of the range only the start can move.
  ASSERT_EQ(Apply("3000", "3000", "", "", " V"), kScaleRefused);  // empty limit texts are the caller's
  ASSERT_EQ(Apply("3000", "3000", "3000", "3000", " V"), kScaleApplied);
  EXPECT_EQ(w.Scale.ScaleLowMilli, 2999000);
  EXPECT_EQ(w.Scale.ScaleHighMilli, 3000000);
}

TEST_F(ScaleEngineTest, EndsLabelsAndDivisions) {
  ASSERT_EQ(Apply("0", "10", "0", "10", " V"), kScaleApplied);
  EXPECT_EQ(w.Scale.Reversed, 0);
  EXPECT_STREQ(w.Scale.Labels[0].Text, "0");
  EXPECT_STREQ(w.Scale.Labels[w.Scale.LabelCount - 1].Text, "10 V");  // labels inserted before the end
  EXPECT_DOUBLE_EQ(w.Scale.ScaleHigh, 10 * ChannelModel().Quantities[1].PrefixFactors[1]);  // base unit
  EXPECT_EQ(w.Scale.Ticks[0].Kind, 3);

  // Start above end: reversed, the left end shows the larger value.
  ASSERT_EQ(Apply("10", "0", "10", "0", " V"), kScaleApplied);
  EXPECT_EQ(w.Scale.Reversed, 1);
  EXPECT_DOUBLE_EQ(w.Scale.Labels[0].Value, 10 * ChannelModel().Quantities[1].PrefixFactors[1]);
  EXPECT_EQ(w.Scale.ScaleLowMilli, 0);
  EXPECT_EQ(w.Scale.ScaleHighMilli, 10000);

  // Four significant digits, then cut to the span's second digit.
  ASSERT_EQ(Apply("0", "1.23456", "0", "1.2", " V"), kScaleApplied);
  EXPECT_EQ(w.Scale.ScaleHighMilli, 1200);
  EXPECT_EQ(w.Scale.TickCountCopy, 13);

  // A span of 5 thousandths gives 50 divisions.
  ASSERT_EQ(Apply("0", "0,005", "0", "0.005", " V"), kScaleApplied);
  EXPECT_EQ(w.Scale.TickCountCopy, 51);

  // The prefix letter goes into the unit and the labels.
  ASSERT_EQ(Apply("0", "100", "0", "100", "mV"), kScaleApplied);
  EXPECT_STREQ(w.Scale.Labels[w.Scale.LabelCount - 1].Text, "100 mV");
  EXPECT_DOUBLE_EQ(w.Scale.ScaleHigh, 100 * ChannelModel().Quantities[1].PrefixFactors[0]);
}

TEST_F(ScaleEngineTest, RefusalsLeaveTheRecordAlone) {
  SetScaleLimitMessageHook(RecordLimitMessage);
  const ChannelDisplayRecord before = w;
  struct Case {
    const char *a, *b, *la, *lb, *unit;
    int result;
    int message;
  } cases[] = {
      {"1.5 V", "2", "1.5", "2", " V", kScaleRefused, 1},
      {"", "2", "0", "2", " V", kScaleRefused, 1},
      {"1e999", "2", "0", "2", " V", kScaleRefused, 1},
      {"0", "3001", "0", "1", " V", kScaleRefused, 1},
      {"0", "2", "0", "2", "furlong", kScaleRefused, 0},
      {"0", "2", "0", "2", "", kScaleRefused, 0},
      {"0", "10", "-1", "5", " V", kScaleLimitOutside, 0},
      {"0", "10", "1", "11", " V", kScaleLimitOutside, 0},
  };
  for (const Case& c : cases) {
    g_messages = 0;
    EXPECT_EQ(Apply(c.a, c.b, c.la, c.lb, c.unit), c.result) << c.a << " " << c.unit;
    EXPECT_EQ(g_messages, c.message) << c.a << " " << c.unit;
    EXPECT_EQ(std::memcmp(&w, &before, sizeof w), 0) << c.a << " " << c.unit;
  }
  g_messages = 0;
  Apply("x", "1", "0", "1", " V");
  EXPECT_EQ(g_lower, -3000);
  EXPECT_EQ(g_upper, 3000);
  // Without messages the refusal is silent.
  g_messages = 0;
  EXPECT_EQ(ApplyScaleText(0, &w, "x", "1", "0", "1", " V", 1, 0), kScaleRefused);
  EXPECT_EQ(g_messages, 0);
}

TEST_F(ScaleEngineTest, MinusZeroAndUnitCase) {
  ASSERT_EQ(Apply("-0", "1", "-0", "1", "v"), kScaleApplied);
  EXPECT_EQ(w.Scale.ScaleLowMilli, 0);
  EXPECT_EQ(w.RangeIndex, 2);
  EXPECT_STREQ(w.Scale.Labels[0].Text, "0");
}

// A range whose bounds leave no room to widen equal ends: the scale would
// have no span and zero divisions, so it is refused.
TEST_F(ScaleEngineTest, NoSpanIsRefused) {
  static FunctionEntry functions[4] = {};
  std::strcpy(functions[1].Unit, " V");
  std::strcpy(functions[2].Unit, "LUT");
  std::strcpy(functions[3].Unit, "CAL");
  static QuantityEntry quantities[1] = {};
  quantities[0].PrefixCount = 1;
  quantities[0].Prefixes[0] = ' ';
  quantities[0].PrefixFactors[0] = 1;
  ChannelModelState& m = ChannelModel();
  m.Functions = functions;
  m.FunctionCount = 3;
  m.Quantities = quantities;
  m.QuantityCount = 1;
  const ChannelDisplayRecord before = w;
  EXPECT_EQ(Apply("0", "0", "0", "0", " V"), kScaleRefused);
  EXPECT_EQ(std::memcmp(&w, &before, sizeof w), 0);
  SelectFunctionTables();
}

int g_calcMessages;
void CountCalcMessage() { ++g_calcMessages; }

TEST_F(ScaleEngineTest, CalcScaleStoresDefinitionAxisAndWindowScale) {
  const int ch = kInputChannels;
  ASSERT_EQ(ApplyCalcScale(0, ch, "10", "0", "", "", 1), 1);  // swapped ends, limits from the ends
  const ScaleDefEntry& def = Settings().ScaleDefs.Entries[ch];
  EXPECT_STREQ(def.Texts[0], "0");
  EXPECT_STREQ(def.Texts[1], "10.00");
  EXPECT_EQ(def.Mode, 1);
  EXPECT_EQ(def.QuantityRow, ChannelModel().FunctionCount);
  const ChannelAxisEntry& axis = Settings().Axes.Entries[ch];
  EXPECT_DOUBLE_EQ(axis.Values[1], 10.0);
  EXPECT_DOUBLE_EQ(axis.LimitFractions[0], 0.0);
  EXPECT_DOUBLE_EQ(axis.LimitFractions[1], 1.0);
  EXPECT_EQ(axis.TickCount, 11);
  EXPECT_EQ(axis.Span[1], 2000);
  EXPECT_STREQ(axis.EndText, "10.00");
  const AnalogScale& own = DisplayRecord(ch).Scale;
  EXPECT_EQ(own.UserScale, 1);
  EXPECT_EQ(own.Built, 1);
  EXPECT_DOUBLE_EQ(own.ScaleHigh, 10.0);
  EXPECT_EQ(own.TickCountCopy, 11);

  // Limits outside the scale are pulled in.
  ASSERT_EQ(ApplyCalcScale(0, ch, "0", "10", "-5", "2,5", 1), 1);
  EXPECT_DOUBLE_EQ(axis.LimitFractions[0], 0.0);
  EXPECT_DOUBLE_EQ(axis.LimitFractions[1], 0.25);

  // Equal ends are pulled apart in the fourth digit.
  ASSERT_EQ(ApplyCalcScale(0, ch, "5", "5", "", "", 1), 1);
  EXPECT_DOUBLE_EQ(axis.Values[0], 4.999);
  EXPECT_DOUBLE_EQ(axis.Values[1], 5.0);

  // Other modes keep the definition but leave the window automatic.
  ASSERT_EQ(ApplyCalcScale(0, ch, "0", "1", "", "", 0), 1);
  EXPECT_EQ(DisplayRecord(ch).Scale.UserScale, 0);
  EXPECT_EQ(def.Mode, 0);
}

TEST_F(ScaleEngineTest, CalcScaleRefusesWithoutStoring) {
  SetCalcScaleMessageHook(CountCalcMessage);
  const int ch = kInputChannels + 1;
  ASSERT_EQ(ApplyCalcScale(0, ch, "0", "2", "", "", 1), 1);
  const ScaleDefEntry def = Settings().ScaleDefs.Entries[ch];
  const ChannelAxisEntry axis = Settings().Axes.Entries[ch];
  const AnalogScale own = DisplayRecord(ch).Scale;
  const char* bad[][2] = {{"abc", "1"}, {"", "1"}, {"1e999", "1"}, {"0", "-1e999"}, {"0", "x"}};
  for (const auto& b : bad) {
    g_calcMessages = 0;
    EXPECT_EQ(CheckCalcScale(b[0], b[1], "", ""), 0) << b[0] << " " << b[1];
    EXPECT_EQ(ApplyCalcScale(1, ch, b[0], b[1], "", "", 1), -1) << b[0] << " " << b[1];
    EXPECT_EQ(g_calcMessages, 1);
    EXPECT_EQ(std::memcmp(&def, &Settings().ScaleDefs.Entries[ch], sizeof def), 0);
    EXPECT_EQ(std::memcmp(&axis, &Settings().Axes.Entries[ch], sizeof axis), 0);
    EXPECT_EQ(std::memcmp(&own, &DisplayRecord(ch).Scale, sizeof own), 0);
  }
  // Checking good texts stores nothing either.
  EXPECT_EQ(CheckCalcScale("5", "7", "", ""), 1);
  EXPECT_EQ(std::memcmp(&def, &Settings().ScaleDefs.Entries[ch], sizeof def), 0);
  g_calcMessages = 0;
  EXPECT_EQ(ApplyCalcScale(0, ch, "abc", "1", "", "", 1), -1);
  EXPECT_EQ(g_calcMessages, 0);  // no dialog, no message
  // An input channel is left alone.
  EXPECT_EQ(ApplyCalcScale(1, 3, "abc", "1", "", "", 1), 1);
  SetCalcScaleMessageHook(nullptr);
}

TEST_F(ScaleEngineTest, SettingsSideDescribesAndCommitsTheScale) {
  ScaleTextResult r = {};
  ASSERT_EQ(ScaleTextForSettings(1, "10", "0", "8", "1", " V", 1, &r), kScaleApplied);
  EXPECT_EQ(r.Function, 2);
  EXPECT_EQ(r.Milli[0], 10000);  // the start stays first
  EXPECT_EQ(r.Milli[1], 0);
  EXPECT_EQ(r.Milli[2], 8000);
  EXPECT_EQ(r.Milli[3], 1000);
  EXPECT_STREQ(r.Texts[0], "10");
  EXPECT_EQ(r.TickCount, 11);
  EXPECT_EQ(ScaleTextForSettings(1, "1.5 V", "0", "0", "0", " V", 1, &r), kScaleRefused);
  CommitSettingsScale(2);  // not the channel just read: nothing happens
  EXPECT_EQ(DisplayRecord(2).Scale.UserScale, 0);
  CommitSettingsScale(1);
  EXPECT_EQ(DisplayRecord(1).Scale.UserScale, 1);
  EXPECT_EQ(DisplayRecord(1).Scale.ScaleHighMilli, 10000);
  EXPECT_EQ(DisplayRecord(1).Scale.Reversed, 1);
}

// A "scale" line writes the unit " V" as the word "V". Read back, the stored
// definition keeps the unit with its prefix letter, so that a scale dialog
// opened on it finds its entry in the unit list (the first letter is one of
// the quantity's prefixes).
TEST_F(ScaleEngineTest, AScaleLineKeepsTheUnitsPrefixLetter) {
  vt_test::EngineSettingsHost host;
  SettingsHost* old = SetSettingsHost(&host);
  const ScaleDefTable saved = Settings().ScaleDefs;
  const ChannelDisplayRecord own = DisplayRecord(0);
  struct Case {
    const char* line;
    const char* unit;
  } cases[] = {{"0 0 V 2 V 0 V 2 V", " V"}, {"0 -1 V 1 V", " V"}, {"1 0 mV 200 mV", "mV"}};
  for (const Case& c : cases) {
    Settings().ScaleDefs = ScaleDefTable();
    ParseScaleValue(c.line, 0);
    const ScaleDefEntry& def = Settings().ScaleDefs.Entries[0];
    EXPECT_STREQ(def.UnitText, c.unit) << c.line;
    // The recorders' copy for the dialog opens on that unit.
    ChannelScaleState& cs = ChannelScales().Channels[0];
    cs = ChannelScaleState();
    cs.AxisRange = 2;  // " V"
    ASSERT_NE(def.QuantityRow, 0) << c.line;
    if (def.QuantityRow != ChannelModel().Functions[2].Quantity) continue;
    ASSERT_EQ(PrepareScaleCopy(0), kScaleCopyInput) << c.line;
    EXPECT_STREQ(DisplayRecord(kWorkRecord).Scale.UnitText, c.unit) << c.line;
  }
  Settings().ScaleDefs = saved;
  DisplayRecord(0) = own;
  ChannelScales().Channels[0] = ChannelScaleState();
  SetSettingsHost(old);
}

// A family change forgets the channels' user scales everywhere they are
// kept, and only theirs: the recorders' words, the channel window's flags and
// the modes that the settings file writes. The texts stay.
TEST_F(ScaleEngineTest, ClearingAChannelScaleForgetsItEverywhere) {
  vt_test::EngineSettingsHost host;
  SettingsHost* old = SetSettingsHost(&host);
  const ScaleDefTable savedDefs = Settings().ScaleDefs;
  const ChannelAxisTable savedAxes = Settings().Axes;
  ParseScaleValue("1 0 V 2 V 0 V 2 V", 1);
  ParseScaleValue("1 0 V 5 V 0 V 5 V", 2);
  ASSERT_EQ(ApplyCalcScale(0, kInputChannels, "0", "10", "", "", 1), 1);
  for (int ch : {1, 2, int{kInputChannels}}) {
    ChannelScales().Channels[ch].UserScaleOn = 1;
    ChannelScales().Channels[ch].UserScaleRange = 4;
    Settings().Axes.Entries[ch].Mode = 1;
    ASSERT_EQ(DisplayRecord(ch).Scale.UserScale, 1) << ch;
    ASSERT_EQ(Settings().ScaleDefs.Entries[ch].Mode, 1) << ch;
  }

  for (int ch : {1, int{kInputChannels}, -1, int{kChannelCount}}) ClearChannelScale(ch);
  for (int ch : {1, int{kInputChannels}}) {
    SCOPED_TRACE(ch);
    EXPECT_EQ(ChannelScales().Channels[ch].UserScaleOn, 0);
    EXPECT_EQ(ChannelScales().Channels[ch].UserScaleRange, 0);
    EXPECT_EQ(DisplayRecord(ch).Scale.UserScale, 0);
    EXPECT_EQ(DisplayRecord(ch).Scale.Built, 0);
    EXPECT_EQ(Settings().ScaleDefs.Entries[ch].Mode, 0);
    EXPECT_EQ(Settings().Axes.Entries[ch].Mode, 0);
  }
  EXPECT_STREQ(Settings().ScaleDefs.Entries[1].Texts[1], "2");
  // Channel 2 keeps its scale.
  EXPECT_EQ(ChannelScales().Channels[2].UserScaleOn, 1);
  EXPECT_EQ(DisplayRecord(2).Scale.UserScale, 1);
  EXPECT_EQ(Settings().ScaleDefs.Entries[2].Mode, 1);
  EXPECT_EQ(Settings().Axes.Entries[2].Mode, 1);

  for (int ch : {1, 2, int{kInputChannels}}) {
    ChannelScales().Channels[ch] = ChannelScaleState();
    DisplayRecord(ch) = ChannelDisplayRecord();
  }
  Settings().ScaleDefs = savedDefs;
  Settings().Axes = savedAxes;
  SetSettingsHost(old);
}

// The calculated-channel fields show four significant digits with the SI
// prefix letter in place of the exponent while prefixes are on.
TEST_F(ScaleEngineTest, PrefixValueTexts) {
  const int saved = CalcSiPrefixes();
  SetCalcSiPrefixes(1);
  char text[32];
  FormatPrefixValue(2200, text, sizeof text);
  char back[kPrefixTextSize];
  PrefixFieldToText(text, back);
  EXPECT_NEAR(std::atof(back), 2200, 1e-9) << text;
  EXPECT_NE(std::strchr(text, 'k'), nullptr) << text;
  FormatPrefixValue(0, text, sizeof text);
  EXPECT_NEAR(std::atof(text), 0, 1e-12) << text;
  SetCalcSiPrefixes(0);
  FormatPrefixValue(2200, text, sizeof text);
  EXPECT_EQ(std::strchr(text, 'k'), nullptr) << text;
  PrefixFieldToText(text, back);
  EXPECT_NEAR(std::atof(back), 2200, 1e-9) << text;
  SetCalcSiPrefixes(saved);
}

}  // namespace
