/*
 * Checks calculated channels from definition text to value: quoted lines are parsed into named
 * formulas, formatted and saved again, evaluated against a CalcState, and replayed over recorded
 * data. The definitions, channel names and replay cache live outside the fixture, so CalcTest
 * resets them before and after each test. FakeData takes the place of the measurement file behind
 * the host interface and logs its reads, which lets the replay tests check which records were
 * touched as well as the results. Messages are captured too, so a silent refusal can be told from
 * a reported failure.
 */
#include "core/formula/calc_channels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/text_ids.h"
#include "core/formula/formula_host.h"
#include "tests/core/formula/formula_test_support.h"
#include "tests/test_support.h"

namespace {

// Read at the moment of each text load, so a test can change the language by assigning a new word
// and then calling RenameChannelTokens. SetUp restores it because such tests leave it changed.
const char* g_channelWord = "Channel ";
void LoadTestText(int id, char* buffer, int size) {
  snprintf(buffer, static_cast<size_t>(size), "%s", id == text_id::kCalcChannelWord ? g_channelWord : "#");
}

// A recorded data set: record j has time times[j] and input values values[j].
class FakeData : public CalcChannelsHost {
 public:
  std::vector<double> times;
  std::vector<std::vector<double>> values;
  // Record number whose read fails; the default of -1 matches no valid record.
  long failAt = -1;
  // Every requested record number in call order, logged before the range and failure checks, so
  // unsuccessful reads appear as well.
  std::vector<long> reads;
  int closePosted = 0;
  int waitCursorOn = 0;
  // Indexed by stored channel, not by input channel; StoredChannel maps between the two.
  std::vector<std::string> names = std::vector<std::string>(50);
  int blocks = 1, perBlock = 0, group = 0, block = 0;

  int DataPresent() override { return times.empty() ? 0 : 1; }
  long AbsoluteRecordCount() override { return static_cast<long>(times.size()); }
  // Returns 1 for a record, 0 outside the data and -1 for a read error. Only a success moves
  // current_, on which RecordTime and DecodeMainValue depend, so a record has to be read before
  // its time or values are fetched.
  int ReadRecord(long n) override {
    reads.push_back(n);
    if (n == failAt) return -1;
    if (n < 0 || n >= static_cast<long>(times.size())) return 0;
    current_ = n;
    return 1;
  }
  double RecordTime() override { return times[static_cast<size_t>(current_)]; }
  // An input beyond the record's value list gives -1 and leaves *out untouched. Records from
  // MakeRecords hold one value, so only input 0 decodes there.
  int DecodeMainValue(int n, SampleValue* out) override {
    const std::vector<double>& v = values[static_cast<size_t>(current_)];
    if (n >= static_cast<int>(v.size())) return -1;
    *out = SampleValue{};
    out->State = kStateValid;
    out->Range = -1;  // no range factor
    out->Value = v[static_cast<size_t>(n)];
    return 0;
  }
  uint32_t FileChannels() override { return 0x3FF; }
  void PostCloseData() override { ++closePosted; }
  void SetWaitCursor(int on) override { waitCursorOn += on ? 1 : 0; }
  // The shift by 2 keeps input and stored numbers apart, so mixing them up shows in the labels:
  // input 2 has to read names[4].
  int StoredChannel(int n) override { return n + 2; }
  const char* StoredChannelName(int stored) override { return names[static_cast<size_t>(stored)].c_str(); }
  int BlockCount() override { return blocks; }
  int ChannelsPerBlock() override { return perBlock; }
  int ValueGroupSelector() override { return group; }
  int BlockSelector() override { return block; }

  // n records, one second apart, CH1 = record index.
  void MakeRecords(long n) {
    times.resize(static_cast<size_t>(n));
    values.resize(static_cast<size_t>(n));
    for (long j = 0; j < n; ++j) {
      times[static_cast<size_t>(j)] = static_cast<double>(j);
      values[static_cast<size_t>(j)] = {static_cast<double>(j)};
    }
  }

 private:
  long current_ = 0;
};

class CalcTest : public testing::Test {
 protected:
  // A failed ASSERT here skips the test body, but TearDown still runs, so the cleanup there must
  // also work after a partial setup.
  void SetUp() override {
    savedPrefixes_ = CalcSiPrefixes();
    FormulaServices().loadText = LoadTestText;
    g_channelWord = "Channel ";
    // Called twice because the names before the current ones are still accepted in formulas: one
    // call replaces the current names, the second also pushes the last test's names out of the
    // remembered place.
    UpdateChannelTokenNames(nullptr);
    UpdateChannelTokenNames(nullptr);
    ClearCalcChannels();
    ASSERT_EQ(AllocCalcTokens(1), 1);
    SetCalcChannelsHost(&data_);
  }
  void TearDown() override {
    // Passes no outputs, as the call serves only to reset the replay, so that no state computed
    // from this test's records reaches the next test.
    CalcStateAtRecord(-1, nullptr, nullptr);
    // The host pointer refers to data_, a member of this fixture, so it must be detached before
    // the fixture is destroyed.
    SetCalcChannelsHost(nullptr);
    ClearCalcChannels();
    UpdateChannelTokenNames(nullptr);
    UpdateChannelTokenNames(nullptr);
    SetCalcSiPrefixes(savedPrefixes_);
  }
  std::string Line(int k) {
    char line[kCalcLineSize];
    FormatCalcLine(line, sizeof line, k);
    return line;
  }

  FakeData data_;
  // Collects the messages shown, with text id and argument; an empty list proves that a line was
  // refused silently.
  vt_test::FormulaMessages messages_;
  int savedPrefixes_ = 0;
};

TEST_F(CalcTest, ParsesADefinitionLineOnce) {
  EXPECT_EQ(ParseCalcLine("\"Power\" CH1*CH2 W"), 1);
  ASSERT_EQ(CalcChannelCount(), 1);
  const CalcDefinition* d = CalcDefinitionAt(0);
  EXPECT_STREQ(d->Name, "Power");
  EXPECT_STREQ(d->Formula, "CH1*CH2");
  EXPECT_STREQ(d->Unit, "W");
  // CH1, the operator and CH2 make three tokens; the unit is kept apart from the formula.
  EXPECT_EQ(d->TokenCount, 3);
  // The same name again is refused, also with blanks around it.
  EXPECT_EQ(ParseCalcLine("\"Power\" CH1*CH2 W"), 0);
  EXPECT_EQ(ParseCalcLine("\" Power \" CH3"), 0);
  EXPECT_EQ(CalcChannelCount(), 1);
  EXPECT_TRUE(messages_.shown.empty());  // refused lines are skipped without a message
  // Names of 20 characters and empty ones are taken.
  EXPECT_EQ(ParseCalcLine("\"abcdefghijklmnopqrst\" CH1"), 1);
  EXPECT_EQ(ParseCalcLine("\"\" 2*CH1"), 1);
  EXPECT_EQ(CalcChannelCount(), 3);
}

TEST_F(CalcTest, RefusesBadDefinitionLines) {
  std::string longFormula = "CH10";
  for (int i = 0; i < 30; ++i) longFormula += "+CH10";  // 154 characters
  std::string longLine = "\"long\" " + longFormula;
  const char* refused[] = {
      "Power CH1*CH2 W",                // no quoted name
      "\"Power CH1*CH2 W",              // no closing quote
      "\"abcdefghijklmnopqrstu\" CH1",  // name of 21 characters
      "\"x\"   ",                       // no formula
      "\"x\" CH1*foo W",                // unknown name
      "\"x\" CH1*1.2.3",                // malformed number
      "\"x\" (CH1",                     // open parenthesis
      "\"x\" CH1-",                     // cannot be evaluated
      "\"x\" \xE4\xF6",                 // bytes above 127
      longLine.c_str(),                 // longer than 128 characters
  };
  for (const char* line : refused) EXPECT_EQ(ParseCalcLine(line), 0) << line;
  // A refused line must not leave a partly filled definition behind.
  EXPECT_EQ(CalcChannelCount(), 0);
  // A fault with the test values does not refuse the line.
  EXPECT_EQ(ParseCalcLine("\"inverse\" 1/(CH1-CH1)"), 1);
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(CalcTest, TakesTenChannelsAtMost) {
  for (int k = 0; k < 10; ++k) {
    // The names have to differ, since a repeated name would be refused for that reason and the
    // limit would never be reached.
    std::string line = "\"c" + std::to_string(k) + "\" CH1";
    EXPECT_EQ(ParseCalcLine(line.c_str()), 1);
  }
  EXPECT_EQ(ParseCalcLine("\"eleven\" CH1"), 0);
  EXPECT_EQ(CalcChannelCount(), 10);
}

TEST_F(CalcTest, FormatsLinesWithFixedChannelNames) {
  UpdateChannelTokenNames("Kanal");
  // "Kanal" yields the short name "Kan". Names match without regard to case, and CH2 is understood
  // next to them; the stored formula is rewritten to the current spelling.
  ASSERT_EQ(ParseCalcLine("\"U\" kan1*CH2+sin(Kan10) V"), 1);
  EXPECT_STREQ(CalcDefinitionAt(0)->Formula, "Kan1*Kan2+sin(Kan10)");
  // Written lines use CH names whatever the language, so a file saved under one language can be
  // read under another.
  EXPECT_EQ(Line(0), "\"U\" CH1*CH2+sin(CH10) V");
  // Names with double quotes are written with apostrophes; no unit, no blank.
  CompiledToken tokens[kMaxFormulaTokens];
  int count = CompileFormula(nullptr, "2 * kan3", tokens);
  // Stored directly at index 1, the next free place, because a name containing a double quote
  // could not be given inside a quoted definition line.
  ASSERT_EQ(PutCalcDefinition(1, "a\"b", "2 * kan3", "", tokens, count), 1);
  EXPECT_EQ(Line(1), "\"a'b\" 2*CH3");
  // The line reads back to the same definition.
  std::string line = Line(0);
  // Without clearing, the name "U" would still be taken and the line would be refused.
  ClearCalcChannels();
  ASSERT_EQ(ParseCalcLine(line.c_str()), 1);
  EXPECT_STREQ(CalcDefinitionAt(0)->Formula, "Kan1*Kan2+sin(Kan10)");
  EXPECT_STREQ(CalcDefinitionAt(0)->Unit, "V");
}

TEST_F(CalcTest, LanguageChangeRewritesFormulas) {
  ASSERT_EQ(ParseCalcLine("\"a\" CH1+CH2*2k"), 1);
  std::string sum = "CH10";
  for (int i = 0; i < 24; ++i) sum += "+CH10";  // 124 characters, 49 tokens
  ASSERT_EQ(ParseCalcLine(("\"b\" " + sum).c_str()), 1);
  g_channelWord = "Kanal";
  RenameChannelTokens();
  EXPECT_STREQ(CalcDefinitionAt(0)->Formula, "Kan1+Kan2*2k");
  // Each of the 25 names would grow by one character, from "CH10" to "Kan10", giving 124 + 25 =
  // 149. The formula therefore keeps its old text.
  EXPECT_STREQ(CalcDefinitionAt(1)->Formula, sum.c_str());  // would grow beyond 128
  // A formula written with the previous language's names loads with the new ones.
  g_channelWord = "Voie";
  RenameChannelTokens();
  EXPECT_STREQ(CalcDefinitionAt(0)->Formula, "Voi1+Voi2*2k");
  ASSERT_EQ(ParseCalcLine("\"c\" Kan3-Voi4"), 1);
  EXPECT_STREQ(CalcDefinitionAt(2)->Formula, "Voi3-Voi4");
}

TEST_F(CalcTest, InputMaskNamesChannelsDtAndRunningSum) {
  ASSERT_EQ(ParseCalcLine("\"a\" CH1+CH3*DT"), 1);
  ASSERT_EQ(ParseCalcLine("\"b\" SUM:CH2"), 1);
  // Input CHn sets bit n-1, so CH1 and CH3 give 0x1 and 0x4; DT has a flag of its own.
  EXPECT_EQ(CalcInputMask(0), 0x1 | 0x4 | kCalcMaskDt);
  EXPECT_EQ(CalcInputMask(1), 0x2 | CalcRunningSumBit(1));
  EXPECT_EQ(CalcInputMask(2), -1);
  EXPECT_EQ(CalcInputMask(-1), -1);
}

TEST_F(CalcTest, EvaluatesChannelsIntoSamples) {
  ASSERT_EQ(ParseCalcLine("\"p\" CH1*CH2 W"), 1);
  ASSERT_EQ(ParseCalcLine("\"l\" lg(CH1-CH2)"), 1);
  CalcState state;
  memset(&state, 0, sizeof state);
  // Marks the slots as unknown. Values at or above kCalcNoValue mean "no value", which is why the
  // checks compare with GE instead of testing for equality.
  ClearCalcSlots(&state, kCalcNoValue);
  state.Slots[0].State = kStateValid;
  state.Slots[0].Value = 0.25;
  state.Slots[0].Range = -1;
  state.Slots[1] = state.Slots[0];
  state.Slots[1].Value = 0.2;
  SampleValue s{};
  // The last argument is the number of significant digits: 0.25 * 0.2 = 0.05 becomes 50.00E-3 with
  // four digits and an exponent that is a multiple of three. The leading blank holds the place of
  // a minus sign.
  EXPECT_EQ(EvalCalcChannel(&s, &state, 0, 4), 1);
  EXPECT_STREQ(s.Text, " 50.00E-3");
  EXPECT_EQ(s.State, kStateValid);
  EXPECT_DOUBLE_EQ(s.Value, 0.05);
  EXPECT_EQ(s.Coupling, ' ');
  // Unknown running sums stay unknown.
  EXPECT_GE(state.Slots[kCalcSlotSums].Value, kCalcNoValue);

  state.Slots[1].Value = 0.25;  // lg(0)
  // Valid inputs with an impossible result give " -E-" and kStateEmpty, while a missing input or
  // an undefined channel gives " ---".
  EXPECT_EQ(EvalCalcChannel(&s, &state, 1, 4), 0);
  EXPECT_STREQ(s.Text, " -E-");
  EXPECT_EQ(s.State, kStateEmpty);
  state.Slots[1].State = kStateNoValue;
  EXPECT_EQ(EvalCalcChannel(&s, &state, 0, 4), 0);
  EXPECT_STREQ(s.Text, " ---");
  EXPECT_EQ(EvalCalcChannel(&s, &state, 7, 4), 0);  // not defined
  EXPECT_STREQ(s.Text, " ---");

  // Without a state the sample's own value is formatted.
  SampleValue given{};
  given.Value = 1234.6;
  // The formula of channel 0 plays no part here: 1234.6 is only rounded to four digits, giving
  // 1.235E3.
  EXPECT_EQ(EvalCalcChannel(&given, nullptr, 0, 4), 1);
  EXPECT_STREQ(given.Text, " 1.235E3");
}

TEST_F(CalcTest, RunningSumCarriesFromRecordToRecord) {
  ASSERT_EQ(ParseCalcLine("\"s\" SUM:CH1*2"), 1);
  CalcState state;
  memset(&state, 0, sizeof state);
  // A start value of 0 makes the sums known, as at the beginning of the data; kCalcNoValue would
  // leave them unknown.
  ClearCalcSlots(&state, 0);
  state.Slots[0].State = kStateValid;
  state.Slots[0].Range = -1;
  const double inputs[] = {1, 2, 3};
  const char* texts[] = {" 2.000000", " 6.000000", " 12.00000"};
  for (int i = 0; i < 3; ++i) {
    // The same state is passed in each round, and EvalCalcChannel updates its sum slot, so
    // evaluating one record twice would count it twice.
    state.Slots[0].Value = inputs[i];
    SampleValue s{};
    EXPECT_EQ(EvalCalcChannel(&s, &state, 0, 7), 1);
    EXPECT_STREQ(s.Text, texts[i]);
  }
  // SUM covers the whole product: 1*2 + 2*2 + 3*2 = 12. Had it covered CH1 alone, the slot would
  // hold 6, although the displayed texts would be the same.
  EXPECT_DOUBLE_EQ(state.Slots[kCalcSlotSums].Value, 12);
  // Without a known start (no data to replay) the sum reads as having no
  // value and stays unknown.
  ClearCalcSlots(&state, kCalcNoValue);
  SampleValue s{};
  EXPECT_EQ(EvalCalcChannel(&s, &state, 0, 7), 0);
  EXPECT_STREQ(s.Text, " ---");
  EXPECT_GE(state.Slots[kCalcSlotSums].Value, kCalcNoValue);
}

TEST_F(CalcTest, PrefixLettersReplaceExponentsWhenSwitchedOn) {
  struct Case {
    const char* text;
    char letter;
    const char* rest;
  } cases[] = {
      {" 50.00E-3", 'm', " 50.00"}, {" 1.000E3", 'k', " 1.000"}, {"-2.5E-12", 'p', "-2.5"},
      {" 1E6", 'M', " 1"},          {" 3E9", 'G', " 3"},         {" 4E12", 'T', " 4"},
      {" 5E-9", 'n', " 5"},         {" 6E-6", '\xB5', " 6"},     {" 1.0E15", 0, " 1.0E15"},
      {" -E-", 0, " -E-"},          {" 12.5", 0, " 12.5"},       {" 1E2", 0, " 1E2"},
  };
  SetCalcSiPrefixes(1);
  for (const Case& c : cases) {
    // ExpToPrefix cuts the exponent off in place, so it needs a writable copy. It returns 0 and
    // leaves the text alone when no letter fits, as for E15, E2 or a text without a numeric
    // exponent.
    char text[20];
    snprintf(text, sizeof text, "%s", c.text);
    EXPECT_EQ(ExpToPrefix(text), c.letter) << c.text;
    EXPECT_STREQ(text, c.rest);
  }
  SetCalcSiPrefixes(0);
  char text[] = " 50.00E-3";
  EXPECT_EQ(ExpToPrefix(text), 0);
  EXPECT_STREQ(text, " 50.00E-3");
}

TEST_F(CalcTest, LabelsNameChannels) {
  ASSERT_EQ(ParseCalcLine("\"Power\" CH1"), 1);
  ASSERT_EQ(ParseCalcLine("\"\" CH2"), 1);
  EXPECT_STREQ(CalcChannelLabel(0), "#A: Power");
  EXPECT_STREQ(CalcChannelLabel(1), "#B");
  // The letter follows from the index alone, so an undefined channel still gets a label.
  EXPECT_STREQ(CalcChannelLabel(3), "#D");
  data_.names[4] = "Mains";
  // Input 2 is stored channel 4, shown counting from one as "Channel 5". The second argument asks
  // for this numbered part; with 0 only the name remains.
  EXPECT_STREQ(InputChannelLabel(2, 1), "Channel 5: Mains");
  EXPECT_STREQ(InputChannelLabel(2, 0), "Mains");
  EXPECT_STREQ(InputChannelLabel(1, 1), "Channel 4");
  EXPECT_STREQ(InputChannelLabel(1, 0), "");
  // A multi-block file shows the selected phase and harmonic.
  data_.blocks = 3;
  data_.perBlock = 6;
  data_.group = 4;
  data_.block = 7;
  data_.names[4] = "U05";
  // The phase cycles through three: selector 4 gives 4 % 3 + 1 = 2, hence "L2". Block 7 replaces
  // the harmonic "05" with "07".
  EXPECT_STREQ(InputChannelLabel(2, 0), "L2U07");
}

TEST_F(CalcTest, AdjustsNamesOfMultiBlockFiles) {
  struct Case {
    const char* name;
    int family, blocks, perBlock, group, block;
    const char* result;
  } cases[] = {
      {"U L1 05", 10, 1, 6, 1, 3, "U L1 05"},                                      // one block: unchanged
      {"UL1", 10, 2, 6, 1, 3, "UL2"},                                              // phase replaced
      {"UL3", 10, 2, 6, 3, 3, "UL1"},         {"Volt", 10, 2, 6, 2, 3, "L3Volt"},  // phase put in front
      {"UL1", 10, 2, 4, 2, 3, "UL1"},     // fewer than 5 channels: no phase
      {"U05x", 10, 2, 4, 0, 12, "U12x"},  // harmonic after 'U'
      {"I05", 10, 2, 4, 0, -1, "I"},      // removed for a negative selector
      {"X05", 10, 2, 4, 0, 7, "X05"},     // other families: only after U or I
      {"X05", 17, 2, 6, 1, 7, "X07"},     // family R: after any non-digit, no phase
      {"UL1", 17, 2, 6, 1, 7, "UL1"},
  };
  for (const Case& c : cases) {
    char name[40];
    snprintf(name, sizeof name, "%s", c.name);
    // The name is edited in place and can grow, as "Volt" does to "L3Volt", so the buffer must
    // have room beyond the original text.
    AdjustStoredChannelName(name, sizeof name, c.family, c.blocks, c.perBlock, c.group, c.block);
    EXPECT_STREQ(name, c.result) << c.name;
  }
}

TEST_F(CalcTest, SavesAndLoadsDefinitionFiles) {
  vt_test::TempDir dir;
  ASSERT_EQ(ParseCalcLine("\"Power\" CH1*CH2 W"), 1);
  ASSERT_EQ(ParseCalcLine("\"x\" sin(CH3)"), 1);
  std::string path = dir.File("calc.mdc");
  EXPECT_EQ(SaveCalcFile(nullptr, path.c_str()), 1);
  EXPECT_EQ(vt_test::ReadBytes(path), "\"Power\" CH1*CH2 W\r\n\"x\" sin(CH3)\r\n");

  ClearCalcChannels();
  EXPECT_EQ(LoadCalcFile(nullptr, path.c_str()), 1);
  ASSERT_EQ(CalcChannelCount(), 2);
  EXPECT_STREQ(CalcDefinitionAt(1)->Formula, "sin(CH3)");
  // Loading adds; taken names are skipped; an empty line ends the file.
  vt_test::WriteBytes(path, "\"x\" CH4\r\n\"y\" CH5\r\n\r\n\"z\" CH6\r\n");
  // Skipping a taken name does not count as a failed load. Of the three lines only "y" is added,
  // since "z" stands after the empty line.
  EXPECT_EQ(LoadCalcFile(nullptr, path.c_str()), 1);
  ASSERT_EQ(CalcChannelCount(), 3);
  EXPECT_STREQ(CalcDefinitionAt(2)->Name, "y");
  EXPECT_TRUE(messages_.shown.empty());

  // A line longer than 165 characters is refused whole: neither its first
  // part (a shortened formula "CH1*CH2" here) nor its rest is read as a
  // definition. Trailing blanks do not make a line too long.
  ClearCalcChannels();
  // The 5 characters of the quoted name, 153 blanks and the 7 of "CH1*CH2" make exactly 165, so a
  // reader cutting at the limit would find a valid but wrong definition.
  std::string cut = "\"cut\"" + std::string(153, ' ') + "CH1*CH2+CH3 \"ghost\" CH5";
  std::string padded = "\"padded\" CH6 V" + std::string(300, ' ');
  vt_test::WriteBytes(path, cut + "\r\n\"after\" CH4\r\n" + padded + "\r\n\"last\" CH7\r\n");
  EXPECT_EQ(LoadCalcFile(nullptr, path.c_str()), 1);
  std::vector<std::string> names;
  for (int k = 0; k < CalcChannelCount(); ++k) names.push_back(CalcDefinitionAt(k)->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"after", "padded", "last"}));
  EXPECT_TRUE(messages_.shown.empty());

  std::string missing = dir.File("missing.mdc");
  EXPECT_EQ(LoadCalcFile(nullptr, missing.c_str()), 0);
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].id, text_id::kCalcFileCannotOpen);
  EXPECT_EQ(messages_.shown[0].argument, missing);
  // The folder does not exist, so the file cannot be created.
  std::string noFolder = dir.File("no_folder/calc.mdc");
  EXPECT_EQ(SaveCalcFile(nullptr, noFolder.c_str()), 0);
  ASSERT_EQ(messages_.shown.size(), 2u);
  EXPECT_EQ(messages_.shown[1].id, text_id::kCalcFileCannotCreate);
}

TEST_F(CalcTest, StateAtRecordReplaysFromCheckpoints) {
  data_.MakeRecords(100000);
  ASSERT_EQ(ParseCalcLine("\"s\" SUM:CH1"), 1);
  CalcState state;
  double last = 0;
  // The state for record n covers the records before it and not n itself, so the sum runs from 0
  // to 5199 and last is the time of record 5199.
  ASSERT_EQ(CalcStateAtRecord(5200, &state, &last), 1);
  // Records 0..5199 replayed; checkpoints every 1000 records.
  EXPECT_EQ(data_.reads.size(), 5200u);
  EXPECT_EQ(data_.reads.front(), 0);
  EXPECT_EQ(data_.reads.back(), 5199);
  std::vector<long> marks;
  for (int i = 0; i < CalcCheckpointCount(); ++i) marks.push_back(CalcCheckpointRecord(i));
  EXPECT_EQ(marks, (std::vector<long>{0, 1000, 2000, 3000, 4000, 5000}));
  EXPECT_DOUBLE_EQ(state.Slots[kCalcSlotSums].Value, 5199.0 * 5200 / 2);
  EXPECT_DOUBLE_EQ(last, 5199);
  EXPECT_EQ(data_.waitCursorOn, 1);

  data_.reads.clear();
  ASSERT_EQ(CalcStateAtRecord(5500, &state, &last), 1);
  // The checkpoint at 5000 already includes record 5000, so the replay resumes at 5001 and reads
  // 5500 - 5001 = 499 records.
  EXPECT_EQ(data_.reads.size(), 499u);
  EXPECT_EQ(data_.reads.front(), 5001);
  EXPECT_EQ(data_.reads.back(), 5499);
  EXPECT_EQ(CalcCheckpointCount(), 7);
  // The first record read by a replay becomes a checkpoint too, so this one lies at 5001 and not
  // on a multiple of 1000.
  EXPECT_EQ(CalcCheckpointRecord(6), 5001);
  EXPECT_DOUBLE_EQ(state.Slots[kCalcSlotSums].Value, 5499.0 * 5500 / 2);

  // An earlier record starts from the nearest checkpoint below it.
  data_.reads.clear();
  ASSERT_EQ(CalcStateAtRecord(2500, &state, &last), 1);
  EXPECT_EQ(data_.reads.front(), 2001);
  EXPECT_DOUBLE_EQ(state.Slots[kCalcSlotSums].Value, 2499.0 * 2500 / 2);

  // Changing the definitions empties the cache.
  ASSERT_EQ(ParseCalcLine("\"t\" CH1"), 1);
  // Checkpoints hold sums computed with the old definitions and would be wrong for the new ones.
  EXPECT_EQ(CalcCheckpointCount(), 0);
  EXPECT_EQ(CalcStateAtRecord(-1, &state, &last), 0);
}

TEST_F(CalcTest, StateAtRecordMeasuresDt) {
  data_.MakeRecords(3);
  data_.times = {10.0, 10.5, 12.0};
  ASSERT_EQ(ParseCalcLine("\"r\" CH1/DT"), 1);
  CalcState state;
  double last = 0;
  ASSERT_EQ(CalcStateAtRecord(2, &state, &last), 1);
  // DT belongs to record 1, the last one replayed: 10.5 - 10.0 = 0.5. The time of record 2 is not
  // yet involved.
  EXPECT_DOUBLE_EQ(state.Slots[kCalcSlotDt].Value, 0.5);
  EXPECT_DOUBLE_EQ(last, 10.5);
  CalcStateAtRecord(-1, nullptr, nullptr);
  ASSERT_EQ(CalcStateAtRecord(1, &state, &last), 1);
  // Only record 0 has been replayed, and with no earlier time there is no difference to take.
  EXPECT_GE(state.Slots[kCalcSlotDt].Value, kCalcNoValue);
  EXPECT_DOUBLE_EQ(last, 10.0);
  // Only the last time wanted.
  EXPECT_EQ(CalcStateAtRecord(3, nullptr, &last), 1);
  EXPECT_DOUBLE_EQ(last, 12.0);
  // The last time is a required output, whereas the state may be omitted.
  EXPECT_EQ(CalcStateAtRecord(3, &state, nullptr), 0);
}

TEST_F(CalcTest, ReadErrorDuringReplayClosesTheData) {
  data_.MakeRecords(50);
  data_.failAt = 20;
  ASSERT_EQ(ParseCalcLine("\"s\" SUM:CH1"), 1);
  CalcState state;
  double last = 0;
  // The replay towards record 40 has to pass record 20, where the read fails; the call then
  // returns 0 and asks once for the data to be closed.
  EXPECT_EQ(CalcStateAtRecord(40, &state, &last), 0);
  EXPECT_EQ(data_.closePosted, 1);
}

TEST_F(CalcTest, WithoutDataSumsAndDtStayUnknown) {
  ASSERT_EQ(ParseCalcLine("\"s\" SUM:CH1"), 1);
  CalcState state;
  double last = 0;
  // Missing data is not an error: the call succeeds, marks the sums and the last time as unknown,
  // and attempts no read.
  EXPECT_EQ(CalcStateAtRecord(0, &state, &last), 1);
  EXPECT_GE(state.Slots[kCalcSlotSums].Value, kCalcNoValue);
  EXPECT_GE(last, kCalcNoValue);
  EXPECT_TRUE(data_.reads.empty());
}

}  // namespace
