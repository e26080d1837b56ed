// The settings keyword table and the value parsers and formatters.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "common/text_helpers.h"
#include "core/model/channel_model.h"
#include "core/model/colors_table.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_keywords.h"
#include "core/settings/settings_state.h"
#include "tests/core/settings/settings_test_support.h"
#include "tests/test_support.h"

namespace {

class KeywordHost : public DefaultSettingsHost {
 public:
  int64_t CalendarTime() override { return now; }
  int FamilyEnabled(int family) override {
    return family == kFamilyA || family == kFamilyI || family == kFamilyK;
  }
  int AutoModePort() override { return autoPort; }
  void ApplyViewCommand(int command) override { lastViewCommand = command; }
  void CommitUserScale(int channel) override { commits.push_back(channel); }
  int ApplyCalcScale(int channel, const char* t1, const char* t2, const char* t3, const char* t4,
                     int mode) override {
    if (t1[0])
      calcScales.push_back(std::to_string(channel) + ":" + t1 + "|" + t2 + "|" + t3 + "|" + t4 + "|" +
                           std::to_string(mode));
    return DefaultSettingsHost::ApplyCalcScale(channel, t1, t2, t3, t4, mode);
  }
  int64_t now = 1000000000;
  int autoPort = -1;
  int lastViewCommand = 0;
  std::vector<int> commits;
  std::vector<std::string> calcScales;
};

class SettingsKeywordsTest : public testing::Test {
 protected:
  void SetUp() override { vt_test::ResetSettingsModel(&host, 1); }
  void TearDown() override {
    SetSettingsHost(nullptr);
    host.ClearCalcChannels();
  }

  std::string Format(int key, int number = 0) {
    char out[700];
    return FormatSettingValue(key, number, out, sizeof out) ? out : "<none>";
  }

  KeywordHost host;
};

// ---------------------------------------------------------------------------

TEST_F(SettingsKeywordsTest, TableHas65KeywordsAndFindsWholeWordsWithoutCase) {
  const char* const* table = GetSettingsKeywords();
  int n = 0;
  while (table[n][0]) ++n;
  EXPECT_EQ(n, 65);
  EXPECT_STREQ(table[kKeyFchinx], "fchinx");
  EXPECT_STREQ(table[kKeyZV50IP], "ZV50IP");
  EXPECT_EQ(FindSettingsKeyword("CHAN"), kKeyChan);
  EXPECT_EQ(FindSettingsKeyword("zv50dir"), kKeyZV50DIR);
  EXPECT_EQ(FindSettingsKeyword("chK74"), kKeyChK74);
  EXPECT_EQ(FindSettingsKeyword("cha"), -1);
  EXPECT_EQ(FindSettingsKeyword("chann"), -1);
  EXPECT_EQ(FindSettingsKeyword(""), -1);
}

TEST_F(SettingsKeywordsTest, KeyNumbersMustBePlainDecimalsInRange) {
  struct Case {
    int key;
    const char* word;
    int ok;
    int number;
  } cases[] = {
      {kKeyChan, "1", 1, 1},     {kKeyChan, "50", 1, 50},        {kKeyChan, "51", 0, 0},
      {kKeyChan, "0", 0, 0},     {kKeyChan, "+3", 0, 0},         {kKeyChan, "3x", 0, 0},
      {kKeyChan, "", 0, 0},      {kKeyChan, "4294967299", 0, 0}, {kKeyFftlim, "0", 1, 0},
      {kKeyFftlim, "99", 1, 99}, {kKeyFftlim, "100", 0, 0},      {kKeyDevadr, "9", 1, 9},
      {kKeyDevadr, "10", 0, 0},  {kKeyExtset, "3", 1, 3},        {kKeyExtset, "0", 0, 0},
      {kKeyRate, "1", 0, 0},
  };
  for (const Case& c : cases) {
    int number = -7;
    EXPECT_EQ(ParseKeyIndex(c.key, c.word, &number), c.ok) << c.key << " " << c.word;
    if (c.ok) {
      EXPECT_EQ(number, c.number);
    }
  }
}

TEST_F(SettingsKeywordsTest, ChannelNameIsTrimmedAndCutToItsSlot) {
  struct Case {
    const char* text;
    const char* name;
  } cases[] = {
      {" Voltage L1", "Voltage L1"},
      {"  padded  \t", "padded"},
      {"", ""},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"1234567890123456789012345678901", "123456789012345678901234567890"},
      {" 12345678901234567890123456789 12", "12345678901234567890123456789"},
  };
  for (const Case& c : cases) {
    strcpy(Settings().Names.Names[2], "old");
    ParseChanValue(c.text, 2);
    EXPECT_STREQ(Settings().Names.Names[2], c.name) << c.text;
  }
  ParseChanValue("x", 50);  // outside the table: nothing happens
}

TEST_F(SettingsKeywordsTest, AlarmLimitsCheckTextRowAndRange) {
  struct Case {
    const char* text;
    int state;
    int range;
    const char* stored;
  } cases[] = {
      {"5 0", kStateValid, 0, " 5"},       // a percentage of the linearisation row
      {"300 0", kStateEmpty, 0, nullptr},  // outside -200..200 %
      {"-150 0", kStateValid, 0, "-150"},
      {"1.000 2", kStateValid, 2, " 1.000"},
      {"-1.000 2", kStateValid, 2, "-1.000"},
      {"1.000 100", kStateValid, 100, " 1.000"},  // rows of three digits are read in full
      {"1.000 105", kStateValid, 105, " 1.000"},
      {"1.000 107", kStateEmpty, 0, nullptr},  // beyond the function rows
      {"1.000", kStateEmpty, 0, nullptr},      // no row
      {"1.000 x", kStateEmpty, 0, nullptr},
      {"1.000 -1", kStateEmpty, 0, nullptr},
      {"1234567 2", kStateEmpty, 0, nullptr},  // no room for the sign position
      {"-12345 2", kStateValid, 2, "-12345"},
      {"-1234567 2", kStateEmpty, 0, nullptr},  // longer than the value width
      {"", kStateEmpty, 0, nullptr},
  };
  for (const Case& c : cases) {
    ParseAlarmValue(c.text, 4, 1);
    const SampleValue& limit = Settings().Alarms.High[4];
    EXPECT_EQ(limit.State, c.state) << c.text;
    if (c.state != kStateValid) continue;
    EXPECT_EQ(limit.Range, c.range) << c.text;
    EXPECT_STREQ(limit.Text, c.stored) << c.text;
  }
  ParseAlarmValue("5 0", 0, 0);
  EXPECT_NEAR(Settings().Alarms.Low[0].Value, 0.05, 1e-12);
}

TEST_F(SettingsKeywordsTest, AlarmLimitOnRow100SurvivesFormatAndParse) {
  ParseAlarmValue("2.500 100", 1, 0);
  ASSERT_EQ(Settings().Alarms.Low[1].State, kStateValid);
  std::string written = Format(kKeyLalarm, 2);
  EXPECT_EQ(written, " 2.500 100");
  Settings().Alarms.Low[1] = SampleValue{};
  ParseAlarmValue(written.c_str(), 1, 0);
  EXPECT_EQ(Settings().Alarms.Low[1].State, kStateValid);
  EXPECT_EQ(Settings().Alarms.Low[1].Range, 100);
  EXPECT_EQ(Format(kKeyLalarm, 2), written);
  EXPECT_EQ(Format(kKeyHalarm, 2), "<none>");  // not set: the bare key and number
}

TEST_F(SettingsKeywordsTest, ScaleNeedsTwoPairsOfOneUnit) {
  ParseScaleValue("1 0 V 10 V", 3);
  const ScaleDefEntry& def = Settings().ScaleDefs.Entries[3];
  EXPECT_EQ(def.Mode, 1);
  EXPECT_STREQ(def.UnitText, "V");
  EXPECT_STREQ(def.Texts[2], "0");  // the limit band is the whole scale
  EXPECT_STREQ(def.Texts[3], "10");
  EXPECT_EQ(Settings().Axes.Entries[3].Mode, 1);
  EXPECT_DOUBLE_EQ(Settings().Axes.Entries[3].LimitFractions[1], 1.0);
  EXPECT_EQ(Format(kKeyScale, 4), "1 0 V 10 V 0 V 10 V");

  const char* noEffect[] = {
      "1 0 V 10 mV",           "1 0 V", "2 0 V 10 V", "", "1 x V 10 V", "1 0 V 10 V 5 mV 6 V",
      "1 12345678901234 V 1 V"};
  for (const char* text : noEffect) {
    ParseScaleValue(text, 3);
    EXPECT_EQ(Format(kKeyScale, 4), "1 0 V 10 V 0 V 10 V") << text;
  }
  // Mode 0 clears the stored mode even when the rest of the line does nothing.
  ParseScaleValue("0", 3);
  EXPECT_EQ(def.Mode, 0);
  EXPECT_EQ(Settings().Axes.Entries[3].Mode, 0);
}

TEST_F(SettingsKeywordsTest, ScaleWithFourPointsKeepsItsLimitBandAscending) {
  ParseScaleValue("1 10 V 0 V 8 V 2 V", 0);
  const ChannelAxisEntry& axis = Settings().Axes.Entries[0];
  EXPECT_DOUBLE_EQ(axis.Values[0], 0);
  EXPECT_DOUBLE_EQ(axis.Values[1], 10);
  EXPECT_DOUBLE_EQ(axis.Values[2], 2);  // the limit at the low end
  EXPECT_DOUBLE_EQ(axis.Values[3], 8);
  EXPECT_DOUBLE_EQ(axis.LimitFractions[0], 0.2);
  EXPECT_DOUBLE_EQ(axis.LimitFractions[1], 0.8);
  EXPECT_STREQ(axis.StartText, "0");
  EXPECT_STREQ(axis.EndText, "10");
}

// The view windows apply every stored definition again as they are made:
// the recorders' axes are rebuilt from the texts, a user scale (mode 1)
// becomes the channel window's scale once more, the calculated channels'
// ranges go through their own scale code, and an empty definition changes
// nothing.
TEST_F(SettingsKeywordsTest, AllStoredScalesAreAppliedAgain) {
  ParseScaleValue("1 10 V 0 V 8 V 2 V", 0);
  ParseScaleValue("0 -5 V 5 V", 4);
  host.ParseCalcLine("\"A\" CH1*2");
  ParseVarscaleValue("1 -5 5", 10);
  for (int channel : {0, 4, 10}) Settings().Axes.Entries[channel] = ChannelAxisEntry{};
  Settings().Axes.Entries[7].Mode = 1;  // no definition behind it
  host.commits.clear();
  host.calcScales.clear();

  ApplyAllScales();

  const ChannelAxisEntry& user = Settings().Axes.Entries[0];
  EXPECT_EQ(user.Mode, 1);
  EXPECT_DOUBLE_EQ(user.Values[0], 0);
  EXPECT_DOUBLE_EQ(user.Values[1], 10);
  EXPECT_DOUBLE_EQ(user.LimitFractions[0], 0.2);
  EXPECT_DOUBLE_EQ(user.LimitFractions[1], 0.8);
  EXPECT_STREQ(user.UnitText, "V");
  EXPECT_STREQ(user.EndText, "10");
  const ChannelAxisEntry& automatic = Settings().Axes.Entries[4];
  EXPECT_EQ(automatic.Mode, 0);
  EXPECT_DOUBLE_EQ(automatic.Values[0], -5);
  EXPECT_DOUBLE_EQ(automatic.Values[1], 5);
  EXPECT_EQ(Settings().Axes.Entries[7].Mode, 1);
  EXPECT_EQ(host.commits, std::vector<int>{0});
  EXPECT_EQ(host.calcScales, std::vector<std::string>{"10:-5|5|||1"});
  // The stored definitions are what they were.
  EXPECT_EQ(Format(kKeyScale, 1), "1 10 V 0 V 8 V 2 V");
  EXPECT_EQ(Format(kKeyScale, 5), "0 -5 V 5 V -5 V 5 V");
  EXPECT_EQ(Format(kKeyVarscale, 1), "1 -5 5  ");
}

TEST_F(SettingsKeywordsTest, VarscaleTakesTwoToFourTexts) {
  host.ParseCalcLine("\"A\" CH1*2");
  ParseVarscaleValue("1 -5 5", 10);
  EXPECT_EQ(Format(kKeyVarscale, 1), "1 -5 5  ");
  ParseVarscaleValue("1 -5", 10);  // one text: no effect
  EXPECT_EQ(Format(kKeyVarscale, 1), "1 -5 5  ");
  ParseVarscaleValue("7 1 2", 10);
  EXPECT_EQ(Format(kKeyVarscale, 1), "1 -5 5  ");
  EXPECT_EQ(Format(kKeyVarscale, 2), "");  // not defined: empty value
}

TEST_F(SettingsKeywordsTest, LookUpTableIsActiveOnlyWhenItsFileLoads) {
  vt_test::TempDir dir;
  std::string file = dir.File("table.mdl");
  vt_test::WriteBytes(file, "1 1\r\n");

  ParseLutValue(("1 [Pt 100] " + file).c_str(), 2);  // a blank inside the label word ends it
  EXPECT_EQ(Settings().Luts.Entries[2].Active, 0);

  ParseLutValue(("1 [Pt100] " + file + "  ").c_str(), 2);
  const LutEntry& lut = Settings().Luts.Entries[2];
  EXPECT_EQ(lut.Active, 1);
  EXPECT_STREQ(lut.Label, "Pt100");
  EXPECT_EQ(lut.FileName, file);
  EXPECT_EQ(Format(kKeyLut, 3), "1 [Pt100] " + file);

  ParseLutValue("1 [Pt100] missing-file.mdl", 2);
  EXPECT_EQ(lut.Active, 0);
  EXPECT_STREQ(lut.FileName, "");
  EXPECT_STREQ(lut.Label, "Pt100");
  for (const char* bad : {"2 [a] x", "1 a] x", "1 [abcdefghij] x", "1 [a]", "11 [a] x"}) {
    ParseLutValue(bad, 2);
    EXPECT_EQ(lut.Active, 0) << bad;
    EXPECT_STREQ(lut.FileName, "") << bad;
  }
}

TEST_F(SettingsKeywordsTest, LoggerSlotCodes) {
  // 1305 lies above 1219, the highest code, and so becomes 0.
  ParseLogSetValue("1002 1305", 0);
  const ViewChannelSlot* s = ChannelModel().ViewSets.LoggerInput;
  EXPECT_EQ(s[0].Enabled, 1);
  EXPECT_EQ(s[0].Channel, 2);
  EXPECT_EQ(s[0].SubValue, 0);
  EXPECT_EQ(s[1].Enabled, 0);
  EXPECT_EQ(s[1].Channel, 0);
  EXPECT_EQ(s[1].SubValue, 0);
  for (int i = 2; i < kLoggerSlots; ++i) {
    EXPECT_EQ(s[i].Enabled, 0);
    EXPECT_EQ(s[i].Channel, 1);
    EXPECT_EQ(s[i].SubValue, 1);
  }
  EXPECT_EQ(Format(kKeyLoginp), "1002 0 101 101 101 101 101 101 101 101 101 101 ");

  ParseLogSetValue("1219 305 1015 -4", 0);
  EXPECT_EQ(s[0].SubValue, 2);
  EXPECT_EQ(s[0].Channel, 0);  // channel 19 of an input set
  EXPECT_EQ(s[1].Enabled, 0);
  EXPECT_EQ(s[1].Channel, 5);
  EXPECT_EQ(s[1].SubValue, 1);  // sub-value 3 is not a value line: 1
  EXPECT_EQ(s[2].Channel, 0);
  EXPECT_EQ(s[3].Enabled, 0);

  std::string before = Format(kKeyLoginp);
  ParseLogSetValue("", 0);  // no number: unchanged
  ParseLogSetValue("x 1001", 0);
  EXPECT_EQ(Format(kKeyLoginp), before);
}

TEST_F(SettingsKeywordsTest, OtherViewSetsAndTheCalculatedChannelLimit) {
  host.ParseCalcLine("\"A\" CH1");
  host.ParseCalcLine("\"B\" CH2");
  ParseRecSetValue("1011 1012 1010 1005 1009 1003 1001", 1);  // 11 = second calculated channel
  const ViewChannelSlot* r = ChannelModel().ViewSets.RecorderCalc;
  int channels[] = {11, 0, 10, 5, 9, 3};
  for (int i = 0; i < kRecorderSlots; ++i) EXPECT_EQ(r[i].Channel, channels[i]) << i;
  EXPECT_EQ(Format(kKeyReccal), "1011 1000 1010 1005 1009 1003 ");

  ParseMulSetValue("1011 12", 0);
  const ViewChannelSlot* m = ChannelModel().ViewSets.ChannelWinInput;
  EXPECT_EQ(m[0].Channel, 0);
  EXPECT_EQ(m[1].Channel, 0);
  EXPECT_EQ(m[1].Enabled, 0);
  EXPECT_EQ(Format(kKeyMulinp), "1000 0 1 1 ");
  ParseXyrSetValue("1003 1004 1005 1006", 0);
  EXPECT_EQ(Format(kKeyXyrinp), "1003 1004 1005 1006 ");
}

TEST_F(SettingsKeywordsTest, ChannelSourceMaps) {
  int32_t map[kInputChannels];
  struct Case {
    const char* text;
    int count;
    int32_t expect[kInputChannels];
  } cases[] = {
      {"5 6 7", 273, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},  // fewer than ten: identity
      {"9 8 7 6 5 4 3 2 1 0", 40, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
      {"39 40 -1 0 0 0 0 0 0 0", 40, {39, 1, 2, 0, 0, 0, 0, 0, 0, 0}},
      {"100 200 300 0 0 0 0 0 0 0", 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < kInputChannels; ++i) map[i] = 33;
    ParseChannelMapValue(c.text, map, c.count);
    for (int i = 0; i < kInputChannels; ++i) EXPECT_EQ(map[i], c.expect[i]) << c.text << " " << i;
  }
  // Without a text the map is only repaired.
  int32_t repair[kInputChannels] = {272, 273, 5, 5, 5, 5, 5, 5, 5, 5};
  ParseChannelMapValue(nullptr, repair, 273);
  EXPECT_EQ(repair[0], 272);
  EXPECT_EQ(repair[1], 1);
  EXPECT_EQ(ChannelMapItemCount(kKeyChtsl, 2), 546);
  EXPECT_EQ(ChannelMapItemCount(kKeyChP83, 3), 414);
  EXPECT_EQ(ChannelMapItemCount(kKeyChVXL, 0), 320);
}

TEST_F(SettingsKeywordsTest, SingleNumberValues) {
  struct Case {
    int key;
    const char* text;
    const char* written;
  } cases[] = {
      {kKeySize, "0", "10000"},
      {kKeySize, "10000000", "10000000"},
      {kKeySize, "10000001", "10000"},
      {kKeySize, "99999999999999999999", "10000"},
      {kKeySize, "", "10000"},
      {kKeyXysize, "5", "1000"},
      {kKeyXysize, "10", "10"},
      {kKeyXysize, "1001", "1000"},
      {kKeyXydraw, "1083", "1083"},
      {kKeyXydraw, "1080", "1083"},  // unchanged
      {kKeyXydraw, "", "1083"},
      {kKeyTimemode, "1", "1"},
      {kKeyTimemode, "2", "0"},
      {kKeyIcport, "65535", "65535"},
      {kKeyIcport, "65536", "0"},
      {kKeyCalmode, "5", "3 0"},
      {kKeyCalmode, "0 -2", "0 1"},
      {kKeyCalmode, "", "0 0"},
      {kKeyScreen, "1 0", "1 0"},
      {kKeyScreen, "1", "0 1"},
      {kKeyScreen, "1 2", "0 1"},
      {kKeyHyst, "1 500", "1 500"},
      {kKeyHyst, "1 501", "1 500"},  // unchanged
      {kKeyHyst, "0 20 3", "1 500"},
      {kKeyHyst, "0", "1 500"},
      {kKeyHyst, "0 20", "0 20"},
      {kKeyTrig, "3 50", "3 50 1 0"},
      {kKeyTrig, "2 40 999 7", "2 40 999 1"},
      {kKeyTrig, "2 40 1000 0", "2 40 999 0"},
      {kKeyTrig, "6 40", "0 0 999 0"},
      {kKeyTrig, "1", "0 0 999 0"},
      {kKeyFchinx, "9 8 7 6 5 4 3 2 1 0", "9 8 7 6 5 4 3 2 1 0 "},
      {kKeyFchinx, "1 2 3 4 5 6 7 8 9", "9 8 7 6 5 4 3 2 1 0 "},
      {kKeyFchinx, "1 2 3 4 5 6 7 8 9 50", "9 8 7 6 5 4 3 2 1 0 "},
      {kKeyFchinx, "1 2 3 4 5 6 7 8 9 10 11", "9 8 7 6 5 4 3 2 1 0 "},
      {kKeyFchinx, "49 2 3 4 5 6 7 8 9 10", "49 2 3 4 5 6 7 8 9 10 "},
  };
  for (const Case& c : cases) {
    ApplySettingValue(c.key, 0, c.text, 0);
    EXPECT_EQ(Format(c.key), c.written) << GetSettingsKeywords()[c.key] << " '" << c.text << "'";
  }
}

TEST_F(SettingsKeywordsTest, RateIsRoundedAndInvalidDependsOnSource) {
  ApplyRateValue("2.0", 0);
  EXPECT_EQ(Format(kKeyRate), "2.00e+00");
  ApplyRateValue("250", 0);  // whole milliseconds
  EXPECT_EQ(Format(kKeyRate), "2.50e-01");
  // A value that is no number is invalid: it falls back to 1 s in the
  // settings file (and is written so) and to 0 in data files.
  ApplyRateValue("2.0", 0);
  ApplyRateValue("banana", 0);
  EXPECT_EQ(Format(kKeyRate), "1.00e+00");
  ApplyRateValue("2.0", 0);
  ApplyRateValue("banana.5", 0);
  EXPECT_EQ(Format(kKeyRate), "1.00e+00");
  ApplyRateValue("9999999", 0);
  EXPECT_EQ(Format(kKeyRate), "1.00e+00");
  ApplyRateValue("abc", 1);
  EXPECT_EQ(Format(kKeyRate), "0.00e+00");
  // A data file's interval reaches a day (the settings file's stops at
  // 3600 s, above).
  ApplyRateValue("9999999", 1);
  EXPECT_EQ(Format(kKeyRate), "1.00e+04");
  ApplyRateValue("8.64e+04", 1);
  EXPECT_EQ(Format(kKeyRate), "8.64e+04");
  ApplyRateValue("8.64e+04", 0);
  EXPECT_EQ(Format(kKeyRate), "1.00e+00");
  ApplyRateValue("86400001", 1);
  EXPECT_EQ(Format(kKeyRate), "0.00e+00");
  Settings().Recording.ThresholdOn = 1;
  ApplyRateValue("0", 0);
  EXPECT_EQ(Settings().Recording.ThresholdOn, 0);  // no fixed interval: no threshold
  ApplyRateValue("7200.0", 0);
  EXPECT_EQ(Format(kKeyRate), "1.00e+00");
}

TEST_F(SettingsKeywordsTest, ColoursFromFilesNeedAllTwentyNumbers) {
  const char* nineteen = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 0 1 2 3 4";
  for (int i = 0; i < 20; ++i) ChannelColors()[i] = 7;
  ParseColorsValue(nineteen, 1);
  EXPECT_EQ(Format(kKeyColors), "7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7");
  ParseColorsValue(nineteen, 0);  // settings file: the 20th from the default list
  EXPECT_EQ(Format(kKeyColors), "1 2 3 4 5 6 7 8 9 10 11 12 13 14 0 1 2 3 4 12");
  ParseColorsValue("-3 99 3 4 5 6 7 8 9 10 11 12 13 14 0 1 2 3 4 5", 1);
  EXPECT_EQ(Format(kKeyColors), "0 14 3 4 5 6 7 8 9 10 11 12 13 14 0 1 2 3 4 5");
  ParseColorsValue("", 0);
  EXPECT_EQ(Format(kKeyColors), "12 9 10 13 11 14 3 6 5 2 2 5 6 3 14 11 13 10 9 12");
}

TEST_F(SettingsKeywordsTest, UpdatePeriodAndLastCheck) {
  struct Case {
    const char* text;
    const char* written;
  } cases[] = {
      {"604800,999999000", "604800,999999000"},
      {"0,5", "0,5"},
      {"172800,1", "172800,1"},
      {"86400,5", "604800,1000000000"},  // too short a period
      {"31708800,5", "604800,1000000000"},
      {"604800,1000000001", "604800,1000000000"},  // last check in the future
      {"0,2000000000", "0,1000000000"},            // written no later than now
      {"604800", "604800,1000000000"},
      {"", "604800,1000000000"},
      {"x,5", "604800,1000000000"},
  };
  for (const Case& c : cases) {
    ParseUpdateValue(c.text);
    EXPECT_EQ(Format(kKeyUpdate), c.written) << c.text;
  }
}

TEST_F(SettingsKeywordsTest, UpdateCheckTimesAfter2038AreKept) {
  // Seconds since 1970 pass 2^31 in January 2038; the calendar in 2099.
  host.now = 4092000000LL;
  ParseUpdateValue("604800,4091000000");
  EXPECT_EQ(Settings().Update.Period, 604800);
  EXPECT_EQ(Settings().Update.LastCheck, 4091000000LL);
  EXPECT_EQ(Format(kKeyUpdate), "604800,4091000000");
  ParseUpdateValue("86400,5");  // refused: the last check becomes now
  EXPECT_EQ(Format(kKeyUpdate), "604800,4092000000");
}

TEST_F(SettingsKeywordsTest, LinkSettings) {
  ParseChannelsValue("");
  EXPECT_EQ(Format(kKeyChannels), "1023 2 0 0 2 0 0 0");
  ParseChannelsValue("5 3 7 1 1 2 1 1");
  EXPECT_EQ(Format(kKeyChannels), "5 3 7 1 1 2 1 1");
  ParseChannelsValue("5 4 8 3 3 3 2 2");  // no network-box address: direct
  EXPECT_EQ(Format(kKeyChannels), "5 2 0 0 2 0 0 0");
  // The third adapter speed that the channel set-up stores comes back.
  ParseChannelsValue("5 2 0 2 2 2 0 0");
  EXPECT_EQ(Format(kKeyChannels), "5 2 0 2 2 2 0 0");
  ParseIcadrValue(" 192.168.0.9 ");
  ParseChannelsValue("5 3 1 0 0 0 0 2");
  EXPECT_EQ(Format(kKeyChannels), "5 3 1 0 0 0 0 2");
  host.autoPort = 4;  // the automatic mode's port wins
  ParseChannelsValue("5 3 1 0 0 0 0 2");
  EXPECT_EQ(Format(kKeyChannels), "5 3 4 0 0 0 0 2");
  host.autoPort = -1;
  ChannelModel().Family = kFamilyK;  // send mode only for family 8
  ParseChannelsValue("5 3 1 0 0 0 0 0");
  EXPECT_EQ(Format(kKeyChannels), "5 2 1 0 0 0 0 0");
}

TEST_F(SettingsKeywordsTest, FamilyAndViewSettings) {
  struct Case {
    const char* text;
    int family;
  } cases[] = {{"10 0", kFamilyK}, {"17 0", kFamilyA}, {"19", kFamilyA}, {"", kFamilyA}, {"8", kFamilyI}};
  for (const Case& c : cases) {
    ChannelModel().Family = 5;
    ParseProgmodeValue(c.text);
    EXPECT_EQ(ChannelModel().Family, c.family) << c.text;
  }
  EXPECT_EQ(Format(kKeyProgmode), "8 0");

  ParseViewValue("4 2 1");
  EXPECT_EQ(host.lastViewCommand, 1014);
  EXPECT_EQ(Format(kKeyView), "4 2 1");
  ParseViewValue("3 5 5");
  EXPECT_EQ(host.lastViewCommand, 1015);
  EXPECT_EQ(Format(kKeyView), "3 2 1");
  ParseViewValue("7");
  EXPECT_EQ(host.lastViewCommand, 1012);
  EXPECT_EQ(Format(kKeyView), "1 2 1");
}

TEST_F(SettingsKeywordsTest, DataSetLines) {
  struct Case {
    const char* text;
    int added;
  } cases[] = {
      {"0/1200 First set~U1", 1},
      {"1200 Second set", 1},
      {"5/ Third", 1},
      {"-1/5 T", 0},
      {"5/x T", 0},
      {"5/6", 0},
      {"5/6   ", 0},
      {"a/6 T", 0},
      {"99999999999/6 T", 0},
  };
  for (const Case& c : cases) {
    int before = Recording().dataSetCount;
    ParseFileValue(c.text);
    EXPECT_EQ(Recording().dataSetCount - before, c.added) << c.text;
  }
  EXPECT_EQ(Format(kKeyFile, 0), "0/1200 First set~U1");
  EXPECT_EQ(Format(kKeyFile, 1), "1200/0 Second set");
  EXPECT_EQ(Format(kKeyFile, 3), "<none>");
  std::string longTitle(131, 't');
  ParseFileValue(("1/2 " + longTitle).c_str());  // more than 130 characters
  EXPECT_EQ(Recording().dataSetCount, 3);
  Recording().dataSetCount = kMaxDataSets;
  ParseFileValue("1/2 full");
  EXPECT_EQ(Recording().dataSetCount, kMaxDataSets);
}

TEST_F(SettingsKeywordsTest, TextValuesAreTrimmedAndCut) {
  ParseAutonameValue("  a123456789012345678901234  ");
  EXPECT_EQ(Format(kKeyAutoname), "a1234567890123456789");
  ParseIcpassValue(std::string(40, 'p').c_str());
  EXPECT_EQ(Format(kKeyIcpass).size(), 31u);
  ParseExtsetValue(" free text ", 1);
  EXPECT_EQ(Format(kKeyExtset, 2), "free text");
  ParseCommentValue("first\tsecond line ");
  EXPECT_EQ(Format(kKeyComment), "first\tsecond line");
  strcpy(Settings().Recording.Comment, "one\r\ntwo");  // stays one line when written
  EXPECT_EQ(Format(kKeyComment), "one\t\ttwo");
}

TEST_F(SettingsKeywordsTest, RecorderLabelsRoundTrip) {
  const char* lines[] = {"F3 120 2500 1 1 0 peak here", "T1 12.250000000 5000 0 1 1 time label",
                         "77 9 1 0 0 old form", "  F0 20000 0 0 0 0 left   ", "F0 10000000 10000 0 1 0 x"};
  for (const char* line : lines) EXPECT_EQ(ParseRlabelValue(line), 1) << line;
  const char* bad[] = {"F", "F3 x 1 2 3 4", "T1 12.5 1 2", "-5 1 2 3 4", "",
                       "F0 1 2 0 0 0", "F0 1 10001 0 0 0 vpos", "F0 1 2 2 0 0 bit", "F0 20001 2 0 0 0 fixed",
                       "F0 10000001 2 0 1 0 attached", "T0 -1.5 2 0 1 0 negative time", "F0 1 2 0 0 0    "};
  for (const char* line : bad) EXPECT_EQ(ParseRlabelValue(line), 0) << line;
  const RecLabel& first = Settings().Labels.Rec[0];
  EXPECT_EQ(first.DataSet, 3);
  EXPECT_EQ(first.Anchor, 120);
  EXPECT_EQ(first.VPos, 2500);
  EXPECT_EQ(first.Flags, kLabelFramed | kLabelAttached);
  EXPECT_STREQ(first.Text, "peak here");
  EXPECT_EQ(Settings().Labels.Rec[1].Anchor, -1);
  EXPECT_EQ(Settings().Labels.Rec[2].DataSet, 0);
  char out[300];
  const char* expect[] = {"F3 120 2500 1 1 0 peak here", "T1 12.250000000 5000 0 1 1 time label",
                          "F0 77 9 1 0 0 old form", "F0 20000 0 0 0 0 left", "F0 10000000 10000 0 1 0 x"};
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(FormatRlabelLine(i, out, sizeof out), 1);
    EXPECT_STREQ(out, expect[i]);
  }
  EXPECT_EQ(FormatRlabelLine(5, out, sizeof out), 0);
  // A text of 200 characters is kept whole; a longer one is cut.
  Settings().Labels.RecCount = 0;
  EXPECT_EQ(ParseRlabelValue(("F0 1 2 0 0 0 " + std::string(200, 'a')).c_str()), 1);
  EXPECT_EQ(ParseRlabelValue(("F0 1 2 0 0 0 " + std::string(250, 'b')).c_str()), 1);
  EXPECT_EQ(strlen(Settings().Labels.Rec[0].Text), 200u);
  EXPECT_EQ(strlen(Settings().Labels.Rec[1].Text), 200u);
  // A line break in a text never splits the written line.
  strcpy(Settings().Labels.Rec[0].Text, "one\r\ntwo");
  ASSERT_EQ(FormatRlabelLine(0, out, sizeof out), 1);
  EXPECT_STREQ(out, "F0 1 2 0 0 0 one  two");
  for (int i = 0; i < 40; ++i) ParseRlabelValue("F1 1 1 1 1 1 x");
  EXPECT_EQ(Settings().Labels.RecCount, kMaxRecLabels);

  EXPECT_EQ(ParseXlabelValue("F2 1 2 1 4 0 xy"), 1);
  EXPECT_EQ(ParseXlabelValue("1 2 0 4 1 old"), 1);
  EXPECT_EQ(ParseXlabelValue("F2 1 2 3"), 0);
  ASSERT_EQ(FormatXlabelLine(1, out, sizeof out), 1);
  EXPECT_STREQ(out, "F0 1 2 0 0 1 old");
}

TEST_F(SettingsKeywordsTest, ContinuousPrintAndFftValues) {
  EXPECT_EQ(Format(kKeyPrcoinf), "2.7778e-01 0 0 0 0 0");  // never set: 1000 mm/h
  EXPECT_EQ(Format(kKeyPrcoch, 1), "-1 0   ");               // never set: no channel
  ParsePrcoinfValue("2.5000e-01 1 0 1 1 7");
  EXPECT_EQ(Format(kKeyPrcoinf), "2.5000e-01 1 0 1 1 7");
  ParsePrcoinfValue("1000 0 1 0 0");  // old form: mm/h, unit index 0
  EXPECT_EQ(Format(kKeyPrcoinf), "2.7778e-01 0 1 0 0 0");
  EXPECT_NEAR(Settings().ContPrint.Speed, 1000.0 / 3600, 1e-12);
  // Each of these is ignored as a whole line.
  for (const char* bad : {"2.7e-6 1 1 1 1 1", "1e300 1 1 1 1 1", "1.0e300 1 1 1 1 1", "0.0 1 1 1 1 1",
                          "-1.0 1 1 1 1 1", "nan. 1 1 1 1 1", "nan 1 1 1 1", "0 1 1 1 1", "-1 1 1 1 1",
                          "1 1 1 1 1", "20000 1 1 1 1", "1.0 2 0 0 0 0", "1.0 0 0 0 0 12", "1.0 0 0 0 0",
                          "5000 1 1 1", "\x01\xff\x80 1.0", ""})
    ParsePrcoinfValue(bad);
  EXPECT_EQ(Format(kKeyPrcoinf), "2.7778e-01 0 1 0 0 0");

  ParsePrcochValue("3 2 Volt 0..10 V", 0);
  EXPECT_EQ(Format(kKeyPrcoch, 1), "3 2 Volt 0..10 V");
  ParsePrcochValue("3 6 a b c", 0);   // band 6
  ParsePrcochValue("3 -1 a b c", 0);  // band below 0
  ParsePrcochValue("3 2 a", 0);       // fewer than four values
  ParsePrcochValue("12 2 a b c", 0);  // no calculated channels: channel 9 at most
  ParsePrcochValue("-2 2 a b c", 0);
  ParsePrcochValue("\x01\x02\xff", 0);
  EXPECT_EQ(Format(kKeyPrcoch, 1), "3 2 Volt 0..10 V");
  // A pen without a channel is written with two fields, and they give it
  // back (the demonstration tables hold it so too); its band is kept.
  ParsePrcochValue("2 3 0 10 V", 1);
  ParsePrcochValue("-1 0", 1);
  EXPECT_EQ(Format(kKeyPrcoch, 2), "-1 0   ");
  ParsePrcochValue("-1 4", 1);
  EXPECT_EQ(Format(kKeyPrcoch, 2), "-1 4   ");
  ParsePrcochValue("-1 6", 1);  // band out of range: no change
  ParsePrcochValue("-1", 1);
  EXPECT_EQ(Format(kKeyPrcoch, 2), "-1 4   ");
  ParsePrcochValue("4 5 -1.5", 2);  // four fields: no range text
  ParsePrcochValue("4 5 -1.5 2k", 2);
  EXPECT_EQ(Format(kKeyPrcoch, 3), "4 5 -1.5 2k ");
  // Over-long words are cut to the pen's texts; the line itself to 50 characters.
  ParsePrcochValue("1 0 abcdefghijklmnopqrstuvwxyz 0123456789012345678901234 VVVVVVVVVVVVVVVV", 3);
  const ContPrintPen& p = Settings().ContPrint.Pens[3];
  EXPECT_STREQ(p.ScaleStart, "abcdefghijklmnopqrs");
  EXPECT_STREQ(p.ScaleEnd, "tuvwxyz");
  EXPECT_STREQ(p.RangeText, "012345678");

  ParseFfttabValue("4 1 7");
  EXPECT_EQ(Format(kKeyFfttab), "4 1 0");
  ParseFftlimValue("2.5", 3);
  ParseFftlimValue("-1", 3);
  EXPECT_EQ(Format(kKeyFftlim, 3), "2.500000");
  ParseFftsposValue("1 1 10 20 300 400 0 0");
  EXPECT_EQ(Format(kKeyFftspos), "1 1 10 20 300 400 0 0");
  EXPECT_EQ(Settings().Fft.WindowRectValid, 1);
  ParseFftsposValue("1 1 10");
  EXPECT_EQ(Settings().Fft.WindowRectValid, 0);
}

// The user's harmonic limits are bounded by the mode that "ffttab" just set:
// percent 0.1..100, absolute 0.001..100000; below the lower bound means none.
TEST_F(SettingsKeywordsTest, FftLimitLinesFollowTheUserMode) {
  ParseFfttabValue("4 1 0");
  ParseFfttabValue("9 2 7");  // nothing in range: all kept
  EXPECT_EQ(Format(kKeyFfttab), "4 1 0");
  ParseFftlimValue("50", 7);
  for (const char* bad : {"-1", "abc", "", "nan", "150", "1e300"}) {
    ParseFftlimValue(bad, 7);
    EXPECT_EQ(Format(kKeyFftlim, 7), "50.000000") << bad;
  }
  ParseFftlimValue("0.05", 7);
  EXPECT_EQ(Format(kKeyFftlim, 7), "0.000000");
  ParseFfttabValue("4 0 1");
  ParseFftlimValue("150", 7);
  EXPECT_EQ(Format(kKeyFftlim, 7), "150.000000");
  ParseFftlimValue("0.0005", 7);
  EXPECT_EQ(Format(kKeyFftlim, 7), "0.000000");
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// The table itself

TEST_F(SettingsKeywordsTest, TableRowsAreInKeyOrderAndBindOneMapEach) {
  const char* const* names = GetSettingsKeywords();
  bool mapTaken[kChannelMapCount] = {};
  for (int key = 0; key < kSettingsKeyCount; ++key) {
    const SettingsKeyRow& row = SettingsKeyRowOf(key);
    EXPECT_STREQ(row.Name, names[key]);
    EXPECT_EQ(FindSettingsKeyword(row.Name), key) << row.Name;
    const bool familyMap = key >= kKeyChK74 && key <= kKeyChWBT;
    EXPECT_EQ(row.Map >= 0, familyMap) << row.Name;
    if (familyMap) {
      ASSERT_LT(row.Map, kChannelMapCount);
      EXPECT_FALSE(mapTaken[row.Map]) << row.Name << " binds a map another key binds";
      mapTaken[row.Map] = true;
      EXPECT_EQ(ChannelMapOfKey(key), ChannelModel().ChannelSourceMap[row.Map]);
    }
    // A key read from files is written into them too, and the other way round
    // (the one-line-per-entry keys included).
    EXPECT_EQ(row.FromFiles, row.FileStep > 0) << row.Name;
    EXPECT_EQ(row.IniLoadStep > 0, row.IniGroup != kIniNotRead) << row.Name;
  }
  EXPECT_STREQ(names[kSettingsKeyCount], "");
  EXPECT_EQ(SettingsKeyRowOf(kSettingsKeyCount).Parse, nullptr);

  // Keys that share a place in a list are visited number by number: they
  // share their range. Every place lies within the walked steps.
  for (int a = 0; a < kSettingsKeyCount; ++a) {
    const SettingsKeyRow& ra = SettingsKeyRowOf(a);
    for (int step : {ra.FileStep, ra.IniLoadStep, ra.IniSaveStep}) EXPECT_LE(step, kMaxSettingsStep);
    for (int b = a + 1; b < kSettingsKeyCount; ++b) {
      const SettingsKeyRow& rb = SettingsKeyRowOf(b);
      const bool shared = (ra.FileStep && ra.FileStep == rb.FileStep) ||
                          (ra.IniSaveStep && ra.IniSaveStep == rb.IniSaveStep) ||
                          (ra.IniLoadStep && ra.IniLoadStep == rb.IniLoadStep &&
                           (ra.IniGroup == kIniStartUp) == (rb.IniGroup == kIniStartUp));
      if (!shared) continue;
      EXPECT_TRUE(ra.Indexed && rb.Indexed && ra.Low == rb.Low && ra.High == rb.High)
          << ra.Name << " and " << rb.Name << " share a place";
    }
  }

  // Each key binds its own family's map.
  EXPECT_EQ(ChannelMapOfKey(kKeyChK74), ChannelModel().ChannelSourceMap[kMapFamilyI]);
  EXPECT_EQ(ChannelMapOfKey(kKeyChVXL), ChannelModel().ChannelSourceMap[kMapFamilyR]);
  EXPECT_EQ(ChannelMapOfKey(kKeyChtsl), ChannelModel().ChannelSourceMap[kMapFamilyK]);
  EXPECT_EQ(ChannelMapOfKey(kKeyChP83), ChannelModel().ChannelSourceMap[kMapFamily12]);
  EXPECT_EQ(ChannelMapOfKey(kKeyChRZN), ChannelModel().ChannelSourceMap[kMapFamily13]);
  EXPECT_EQ(ChannelMapOfKey(kKeyComment), nullptr);
  EXPECT_EQ(ChannelMapItemCount(kKeyChK74, 3), 40);
  EXPECT_EQ(ChannelMapItemCount(kKeyChDWQ, 2), 220);
  EXPECT_EQ(ChannelMapItemCount(kKeyChRZN, 5), 36);
  EXPECT_EQ(ChannelMapItemCount(kKeyChWBT, 5), 4);
}

TEST_F(SettingsKeywordsTest, RunResetPutsTheRunKeysBackToTheirStartValues) {
  const std::string fresh[] = {Format(kKeySize), Format(kKeyXysize), Format(kKeyXydraw), Format(kKeyTrig)};
  EXPECT_EQ(fresh[0], "10000");
  EXPECT_EQ(fresh[1], "1000");
  EXPECT_EQ(fresh[2], "1082");
  SettingsState& s = Settings();
  ParseSizeValue("77");
  ParseXysizeValue("20");
  ParseXydrawValue("1081");
  ParseTrigValue("3 40 7 1");
  ParseRlabelValue("F1 10 1 2 3 4 label");
  ParseXlabelValue("F1 1 2 1 4 1 xy");
  ParseChanValue("Pump", 49);
  ParseAutonameValue("kept");
  ResetRunSettings();
  EXPECT_EQ(Format(kKeySize), fresh[0]);
  EXPECT_EQ(Format(kKeyXysize), fresh[1]);
  EXPECT_EQ(Format(kKeyXydraw), fresh[2]);
  // Only the trigger mode and option: the file count and the twin flag stay.
  EXPECT_EQ(Format(kKeyTrig), "0 0 7 1");
  EXPECT_EQ(s.Labels.RecCount, 0);
  EXPECT_EQ(s.Labels.XyCount, 0);
  EXPECT_STREQ(s.Names.Names[49], "");
  EXPECT_EQ(Format(kKeyAutoname), "kept");  // not a run setting
}

// Loading "trig" arms the repeat counter of numbered recordings with the file
// count, as the trigger dialog's OK does; a running series keeps its count.
TEST_F(SettingsKeywordsTest, TrigKeyArmsTheNumberedFilesCounter) {
  AutoRecordSetup& series = FileHost().AutoSetup();
  const AutoRecordSetup saved = series;
  series.FilesToWrite = 0;
  series.DbaseTwin = 0;
  ParseTrigValue("0 0 3 1");
  EXPECT_EQ(series.FilesToWrite, 3);
  EXPECT_EQ(series.DbaseTwin, 1);
  ParseTrigValue("0 0 1000 0");  // a count outside 1..999 keeps the last one
  EXPECT_EQ(series.FilesToWrite, 3);
  EXPECT_EQ(series.DbaseTwin, 0);
  series.FilesToWrite = -2;  // the second of three files is being written
  ParseTrigValue("0 0 5 0");
  EXPECT_EQ(series.FilesToWrite, -2);
  series = saved;
}

// The offset and length of a data set are read in 64 bits on every platform:
// where long has 32 bits, 4294967296 used to wrap to 0 and pass the guard.
TEST_F(SettingsKeywordsTest, DataSetNumbersAboveTheIntRangeAreRefusedOnEveryPlatform) {
  struct Case {
    const char* text;
    int added;
  } cases[] = {
      {"2147483647/0 Top", 1}, {"2147483648/0 T", 0}, {"4294967295/0 T", 0},   {"4294967296/0 T", 0},
      {"4294967297/0 T", 0},   {"6442450944/0 T", 0}, {"0/2147483647 Top", 1}, {"0/2147483648 T", 0},
      {"0/4294967296 T", 0},   {"0/4294967301 T", 0}, {"9999999999/0 T", 0},   {"12345678901/0 T", 0},
  };
  for (const Case& c : cases) {
    const int before = Recording().dataSetCount;
    ParseFileValue(c.text);
    EXPECT_EQ(Recording().dataSetCount - before, c.added) << c.text;
  }
  EXPECT_EQ(Format(kKeyFile, 0), "2147483647/0 Top");
  EXPECT_EQ(Format(kKeyFile, 1), "0/2147483647 Top");

  int64_t v = 0;
  EXPECT_TRUE(PlainDecimal("4294967296", 10, &v));
  EXPECT_EQ(v, INT64_C(4294967296));
  EXPECT_TRUE(PlainDecimal("9999999999", 10, &v));
  EXPECT_EQ(v, INT64_C(9999999999));
  EXPECT_FALSE(PlainDecimal("12345678901", 10, &v));
  EXPECT_FALSE(PlainDecimal("", 10, &v));
  EXPECT_FALSE(PlainDecimal("12a", 10, &v));
}

}  // namespace

namespace {

// The right menu belongs to the shell: its mask reaches the menus through the
// settings host, like the bus addresses reach the driver host.
class ForeignHost : public DefaultSettingsHost {
 public:
  void ParseForeignValue(int key, int index, const char* text) override {
    parsed.push_back(std::to_string(key) + "/" + std::to_string(index) + "/" + text);
  }
  int FormatForeignValue(int key, int index, char* out, int size) override {
    snprintf(out, static_cast<size_t>(size), "host %d %d", key, index);
    return 1;
  }
  std::vector<std::string> parsed;
};

TEST(SettingsForeignKeys, RightMenuAndBusKeysGoThroughTheHost) {
  ForeignHost host;
  SetSettingsHost(&host);
  ApplySettingValue(kKeyRmenu, 0, "0101", 0);
  ApplySettingValue(kKeyDevadr, 7, "12", 1);
  ApplySettingValue(kKeyAdviakku, 2, "1", 1);
  ASSERT_EQ(host.parsed.size(), 3u);
  EXPECT_EQ(host.parsed[0], std::to_string(kKeyRmenu) + "/0/0101");
  EXPECT_EQ(host.parsed[1], std::to_string(kKeyDevadr) + "/7/12");
  EXPECT_EQ(host.parsed[2], std::to_string(kKeyAdviakku) + "/2/1");
  char out[64];
  ASSERT_EQ(FormatSettingValue(kKeyRmenu, 0, out, sizeof out), 1);
  EXPECT_EQ(std::string(out), "host " + std::to_string(kKeyRmenu) + " 0");
  ASSERT_EQ(FormatSettingValue(kKeyAdvimul, 9, out, sizeof out), 1);
  EXPECT_EQ(std::string(out), "host " + std::to_string(kKeyAdvimul) + " 9");
  SetSettingsHost(nullptr);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Written forms read back

// A value of each key that differs from its start value; keys without a
// value (digirec, ch17, ch24, ZV50DIR, ZV50IP) have none.
struct KeySample {
  int key;
  int number;  // the key's number (its first, or a later one)
  const char* text;
};
const KeySample kKeySamples[] = {
    {kKeyComment, 0, "a comment\tof two lines"},
    {kKeyChan, 1, "Voltage L1"},
    {kKeyChan, 50, "Last slot"},
    {kKeyLalarm, 1, "1.500 2"},
    {kKeyHalarm, 10, "-2.5 3"},
    {kKeyRate, 0, "0.5"},
    {kKeySize, 0, "5000"},
    {kKeyTrig, 0, "2 30 5 1"},
    {kKeyScale, 1, "1 0 V 10 V 2 V 8 V"},
    {kKeyXysize, 0, "500"},
    {kKeyXydraw, 0, "1081"},
    {kKeyHyst, 0, "1 25"},
    {kKeyRlabel, 0, "F3 120 2500 1 1 0 peak here"},
    {kKeyXlabel, 0, "F2 1 2 1 0 0 xy label"},
    {kKeyLut, 1, "1 [Pt100] "},  // the table's file follows
    {kKeyView, 0, "2 1 1"},
    {kKeyTimemode, 0, "1"},
    {kKeyLanguage, 0, "GER"},
    {kKeyChannels, 0, "5 2 1 1 1 1 1 1"},
    {kKeyColors, 0, "1 2 3 4 5 6 7 8 9 10 11 12 13 14 0 1 2 3 4 5"},
    {kKeyProgmode, 0, "10 0"},
    {kKeyLoginp, 0, "1000 1101 1201"},
    {kKeyLogcal, 0, "1001 1002"},
    {kKeyRecinp, 0, "1000 1001"},
    {kKeyReccal, 0, "1001"},
    {kKeyXyrinp, 0, "1000 1001"},
    {kKeyXyrcal, 0, "1001"},
    {kKeyMulinp, 0, "1001"},
    {kKeyMulcal, 0, "1002"},
    {kKeyVardef, 1, "\"Power\" CH1*CH2 W"},
    {kKeyVarscale, 1, "1 0 100"},  // of a calculated channel defined first
    {kKeyCalmode, 0, "1 1"},
    {kKeyScreen, 0, "1 0"},
    {kKeyPrcoinf, 0, "2.5000e-01 1 0 1 1 7"},
    {kKeyPrcoch, 1, "3 2 Volt 0..10 V"},
    {kKeyPrcoch, 10, "0 5 -1.5 2k"},
    {kKeyFfttab, 0, "4 1 0"},
    {kKeyFftlim, 0, "3.5"},
    {kKeyFftspos, 0, "1 1 10 20 300 400 0 0"},
    {kKeyFchinx, 0, "9 8 7 6 5 4 3 2 1 0"},
    {kKeyFile, 0, "0/2000 First~Voltage"},
    {kKeyChK74, 0, "3 2 1 0 4 5 6 7 8 39"},
    {kKeyChVXL, 0, "0 32 64 96 128 160 192 224 256 319"},
    {kKeyChtsl, 0, "272 1 2 3 4 5 6 7 8 9"},
    {kKeyChP83, 0, "137 1 2 3 4 5 6 7 8 9"},
    {kKeyChDWQ, 0, "109 1 2 3 4 5 6 7 8 9"},
    {kKeyChRZN, 0, "35 34 33 32 31 30 29 28 27 26"},
    {kKeyChWBT, 0, "3 2 1 0 3 2 1 0 3 2"},
    {kKeyDevadr, 0, "5"},
    {kKeyDevbd, 0, "4 3 2 3"},
    {kKeyRmenu, 0, "0101"},
    {kKeyExtset, 3, "free text"},
    {kKeyAdvimul, 9, "2"},
    {kKeyAdviakku, 0, "1"},
    {kKeyAdvimem, 0, "1 3"},
    {kKeyVintlim, 0, "95"},
    {kKeyIcadr, 0, "10.0.0.2"},
    {kKeyIcpass, 0, "secret"},
    {kKeyIcport, 0, "8000"},
    {kKeyUpdate, 0, "604800,999"},
    {kKeyAutoname, 0, "run"},
    {kKeyAutodir, 0, "c:\\data\\"},
};

// Every key's written form, from its start value and from another value,
// read back (in the settings file trimmed, in a data file's text part after
// the key and its number) gives what was written: a value that a reader
// passes over would leave the key as it was before, as the pen of a
// demonstration show stayed after the user's settings came back.
TEST_F(SettingsKeywordsTest, EveryKeysWrittenFormReadsBackAsWritten) {
  vt_test::TempDir dir;
  const std::string lutFile = dir.File("pt100.mdl");
  vt_test::WriteBytes(lutFile, "0 0\r\n");
  // One line-per-entry key writes its first entry.
  auto written = [&](int key, int number) {
    char out[700];
    const bool has = SettingsKeyRowOf(key).Lines ? SettingsKeyRowOf(key).Format(key, 0, out, sizeof out)
                                                 : FormatSettingValue(key, number, out, sizeof out);
    return has ? std::string(out) : std::string();
  };
  auto fresh = [&](int key) {
    host.ClearCalcChannels();
    host = KeywordHost();
    vt_test::ResetSettingsModel(&host, 1);
    Recording() = RecordingInfo{};
    for (int i = 0; i < kChannelCount; ++i) ChannelColors()[i] = kDefaultChannelColors[i];
    if (key == kKeyVarscale) host.ParseCalcLine("\"Sum\" CH1+CH2");
  };
  bool sampled[kSettingsKeyCount] = {};
  for (const KeySample& sample : kKeySamples) {
    const int key = sample.key;
    const SettingsKeyRow& row = SettingsKeyRowOf(key);
    sampled[key] = true;
    const std::string text = key == kKeyLut ? sample.text + lutFile : sample.text;
    for (int fromFile : {0, 1}) {
      if (fromFile ? !row.FromFiles : row.IniGroup == kIniNotRead) continue;
      SCOPED_TRACE(std::string(row.Name) + " " + std::to_string(sample.number) +
                   (fromFile ? " in a data file" : " in the settings file"));
      fresh(key);
      const std::string start = written(key, sample.number);
      ApplySettingValue(key, sample.number, text.c_str(), fromFile);
      const std::string other = written(key, sample.number);
      EXPECT_NE(other, start) << "the sample is the start value";
      for (const std::string& form : {start, other}) {
        // A key of one line per entry writes no line at all at its start.
        if (row.Lines && form.empty()) continue;
        // As the readers hand it over.
        char value[700];
        snprintf(value, sizeof value, "%s%s", fromFile ? " " : "", form.c_str());
        if (!fromFile) TrimBlanks(value);
        fresh(key);
        if (form == start) ApplySettingValue(key, sample.number, text.c_str(), fromFile);
        // Both readers empty the list of calculated channels before its first line.
        if (key == kKeyVardef) host.ClearCalcChannels();
        ApplySettingValue(key, sample.number, value, fromFile);
        EXPECT_EQ(written(key, sample.number), form) << "read back from '" << value << "'";
      }
    }
  }
  for (int key = 0; key < kSettingsKeyCount; ++key) {
    const SettingsKeyRow& row = SettingsKeyRowOf(key);
    EXPECT_EQ(sampled[key], row.Parse != nullptr && row.Format != nullptr) << row.Name << " has no sample";
  }
}

}  // namespace
