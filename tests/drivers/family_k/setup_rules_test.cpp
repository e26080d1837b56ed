/*
 * Checks the rules of a setup dialog without showing it: which controls are enabled, how typed
 * entries become stored numbers, how ratios reach the rating rows and how spin buttons step. The
 * fixture loads the default parameters into a shared table and replaces the prompts and the tick
 * source with recording functions. Each test then calls a rule function directly and reads the
 * effect from its result, the table rows and the recorded prompts. Table, page selection, prompts
 * and clock are global, so the fixture puts them into a known state before each test.
 */
#include "drivers/family_k/setup_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/platform.h"
#include "drivers/family_k/parameter_sets.h"

namespace {

// Pairs of text id and title id in the order of the calls. They live at file level because the
// prompt hooks are plain functions without a context argument.
std::vector<std::pair<int, int>> g_warnings;
std::vector<std::pair<int, int>> g_questions;
// The reply to the next question: the ratio cases use 1 for taken and 7 for refused.
int g_answer = 1;
void Warn(int text, int title) { g_warnings.push_back({text, title}); }
int Ask(int text, int title) {
  g_questions.push_back({text, title});
  return g_answer;
}

// Each reading moves the clock on by one, so a loop that waits for ticks ends without real time
// passing.
uint32_t g_tick = 1000;
uint32_t Tick() { return g_tick += 1; }

class SetupRulesTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetTickCountHook(Tick);
    ResetDataPoints();
    LoadDefaultParameters();
    Prompts().warn = Warn;
    Prompts().askYesNo = Ask;
    g_warnings.clear();
    g_questions.clear();
    g_answer = 1;
    // One test switches to the relay page, and the selection is global, so it is set back here.
    SelectEditPageRows(false);
  }
  void TearDown() override {
    Prompts() = DataPointPrompts();
    SetTickCountHook(previous_);
  }
  // Gives a reference into the shared table: writing through it changes what the rules see, and a
  // snapshot needs a copy.
  DataPoint& Par(int row) { return ParameterTable()[row]; }
  TickCountHook previous_ = nullptr;
};

// Walks the id list up to its closing 0 and collects the enabled ids. A control that is not in the
// list can't appear in the result.
std::set<int> Enabled(const SetupState& s) {
  std::set<int> on;
  for (const int* c = kSetupRuleControls; *c; ++c)
    if (SetupControlEnabled(*c, s)) on.insert(*c);
  return on;
}

TEST_F(SetupRulesTest, ControlsFollowTheEnablingTable) {
  const std::set<int> always = {2, 1156, 1160, 1163, 1173};
  // Expected in the idle cases whose second state value is 0, and missing where it is -1.
  const std::set<int> device = {1154, 1158, 1159, 1164, 1165, 1166, 1168, 1169, 1170, 1176,
                                1004, 1301, 1302, 1303, 1304, 1305, 1306};
  // Expected in the idle cases whose third state value is not 0. The ids 1151, 1153 and 1161 need
  // at least 2 there, so the demonstration with its 1 lacks them.
  const std::set<int> tables = {1152, 1155, 1157, 1162, 1172, 1174};
  // Takes the base set by value, so the shared sets stay unchanged from case to case.
  auto with = [](std::set<int> a, std::initializer_list<std::set<int>> more) {
    for (const auto& m : more) a.insert(m.begin(), m.end());
    return a;
  };
  struct Case {
    const char* what;
    SetupState state;
    std::set<int> enabled;
  } cases[] = {
      {"busy: nothing", {true, 0, 2, 1, true, false, true, true}, {}},
      {"own port, nothing found", {false, -1, 0, 0, true, false, true, false}, with(always, {{1002, 1003}})},
      {"after a failed read-in", {false, 0, 0, 1, true, false, true, false},
       with(always, {device, {1001, 1002, 1003, 1167, 1171}})},
      {"read from the device", {false, 0, 2, 1, true, false, true, true},
       with(always, {device, tables, {1001, 1002, 1003, 1167, 1171, 1151, 1153, 1161, 1175}})},
      {"the main program's port", {false, 0, 2, 1, false, false, true, false},
       with(always, {device, tables, {1001, 1171, 1151, 1153, 1161}})},
      {"demonstration", {false, 0, 1, 1, false, true, false, false},
       with(always, {device, tables, {1001, 1002, 1003, 1167, 1171}})},
      {"loaded set, no device selected", {false, -1, 3, 2, false, false, true, false},
       with(always, {tables, {1001, 1171, 1151, 1153, 1161}})},
      {"no link at all", {false, -1, 1, 0, false, false, false, false}, with(always, {tables, {1002, 1003, 1171}})},
  };
  // The sets are compared whole: a control enabled too much fails just like a missing one.
  for (const Case& c : cases) EXPECT_EQ(Enabled(c.state), c.enabled) << c.what;
}

TEST_F(SetupRulesTest, RatioEntries) {
  struct Case {
    const char* what;
    const char* primary;
    const char* secondary;
    bool current;
    int answer;
    bool ok;
    // Stays -1 where no range is expected. The ratio beside it is in hundredths for voltage, 20000
    // / 100 = 200.00 giving 20000, and in whole numbers for current, 100 / 5 = 20.
    int range;
    int32_t ratio;
    std::pair<int, int> warning;
    bool asked;
  } cases[] = {
      {"both empty", "", " ", false, 1, true, -1, 0, {0, 0}, false},
      {"voltage 20 kV / 100 V", "20000", "100", false, 1, true, 0, 20000, {0, 0}, false},
      {"voltage 400 V secondary", "20000", "400", false, 1, true, 1, 5000, {0, 0}, false},
      {"current 100 A / 5 A", "100", "5", true, 1, true, 1, 20, {0, 0}, false},
      {"current 100 A / 1 A", "100", "1", true, 1, true, 0, 100, {0, 0}, false},
      {"one entry empty", "100", "", true, 1, false, -1, 0, {27955, 27954}, false},
      {"zero", "0", "100", false, 1, false, -1, 0, {27956, 27953}, false},
      {"no number", "12x", "100", false, 1, false, -1, 0, {27956, 27953}, false},
      {"voltage secondary above 400", "20000", "401", false, 1, false, -1, 0, {27957, 27953}, false},
      {"current secondary above 5", "100", "5.5", true, 1, false, -1, 0, {27958, 27954}, false},
      {"overflow", "1e300", "0,00001", true, 1, false, -1, 0, {27959, 27954}, false},
      {"voltage ratio above 6553500", "70000000", "100", false, 1, false, -1, 0, {27959, 27953}, false},
      {"fraction taken", "100", "3", true, 1, true, 1, 33, {0, 0}, true},
      {"fraction refused", "100", "3", true, 7, false, 1, 33, {0, 0}, true},
      {"below 1 is 1", "1", "5", true, 1, true, 1, 1, {0, 0}, true},
  };
  for (const Case& c : cases) {
    // The counts below are per case, so prompts of the case before must go.
    g_warnings.clear();
    g_questions.clear();
    g_answer = c.answer;
    // The pairs differ in their limits: current allows a secondary up to 5 and a ratio up to
    // 65535, voltage up to 400 and 6553500. The voltage entry 70000000 / 100 gives 70000000
    // hundredths and is refused.
    const RatioPair pair = c.current ? RatioPair{c.primary, c.secondary, 1, 1, 5, 1, 65535}
                                     : RatioPair{c.primary, c.secondary, 0.01, 100, 400, 0, 6553500};
    const RatioResult r = ComputeRatio(pair);
    EXPECT_EQ(r.ok, c.ok) << c.what;
    // A refused question still leaves range and ratio filled: 100 / 3 is rounded to 33 before the
    // user is asked. After a warning the two are not checked.
    if (c.ok || c.asked) {
      EXPECT_EQ(r.range, c.range) << c.what;
      EXPECT_EQ(r.ratio, c.ratio) << c.what;
    }
    if (c.warning.first) {
      // Stops the test on a wrong count, because the next line reads the first element.
      ASSERT_EQ(g_warnings.size(), 1u) << c.what;
      EXPECT_EQ(g_warnings[0], c.warning) << c.what;
    } else {
      EXPECT_TRUE(g_warnings.empty()) << c.what;
    }
    EXPECT_EQ(g_questions.size(), c.asked ? 1u : 0u) << c.what;
    if (c.asked) {
      // The question text is the same for both kinds; the title id tells voltage from current, as
      // in the warnings.
      EXPECT_EQ(g_questions[0], std::make_pair(27960, c.current ? 27954 : 27953)) << c.what;
    }
  }
}

TEST_F(SetupRulesTest, RatiosGoIntoTheRatings) {
  // Accepted but otherwise untouched, this is the result of an empty pair. Applying it must leave
  // the rows of its quantity alone.
  RatioResult none;
  none.ok = true;
  RatioResult current;
  current.ok = true;
  current.range = 1;
  current.ratio = 20;
  ASSERT_EQ(ApplyRatios(none, current), 1);
  EXPECT_EQ(Par(kParIr).raw, 20);
  EXPECT_EQ(Par(kParIg).raw, 1);
  EXPECT_EQ(Par(kParUr).raw, 100) << "the voltage pair was empty";
  EXPECT_EQ(Par(kParUn).raw, 23000);

  // The ratio counts hundredths, so 20000 shows as 200.00, while the primary voltage goes unscaled
  // into the nominal voltage.
  RatioResult voltage;
  voltage.ok = true;
  voltage.range = 0;
  voltage.ratio = 20000;
  voltage.primary = 20000;
  ASSERT_EQ(ApplyRatios(voltage, none), 1);
  EXPECT_STREQ(Par(kParUr).valueText, "200.00");
  EXPECT_EQ(Par(kParUn).raw, 20000);
  EXPECT_EQ(Scaling().voltDecimals, 0);

  // A ratio above 655.35 takes the multiplier.
  voltage.ratio = 100000;
  voltage.primary = 100000;
  voltage.range = 1;
  ASSERT_EQ(ApplyRatios(voltage, none), 1);
  // 100000 hundredths are stored as 10000 with multiplier 10; the text shows the product, 10000 *
  // 10 / 100 = 1000.00.
  EXPECT_EQ(Par(kParUr).raw, 10000);
  EXPECT_EQ(Par(kParUr2).raw, 10);
  EXPECT_STREQ(Par(kParUr).valueText, "1000.00");

  // A primary voltage that the nominal voltage cannot hold: nothing changes.
  const DataPoint ur = Par(kParUr), un = Par(kParUn), ur2 = Par(kParUr2);
  // This ratio of 10.00 would fit by itself; the primary voltage alone causes the refusal. The
  // check therefore has to come before the first voltage row is written.
  voltage.ratio = 1000;
  voltage.primary = 400000;
  EXPECT_EQ(ApplyRatios(voltage, current), 0);
  EXPECT_EQ(g_warnings.back(), std::make_pair(27610, 27611));
  EXPECT_EQ(Par(kParUr).raw, ur.raw);
  EXPECT_EQ(Par(kParUr2).raw, ur2.raw);
  EXPECT_EQ(Par(kParUn).raw, un.raw);
  EXPECT_STREQ(Par(kParUr).valueText, ur.valueText);
}

TEST_F(SetupRulesTest, AddressAndRegisterEntries) {
  struct Case {
    const char* text;
    int address;  // 0: refused
  } addresses[] = {{"254.9", 254}, {"1.99", 0}, {"255", 0}, {"12x", 0}, {"", 0}, {" 5 ", 5}, {"2", 2}, {"-3", 0}};
  for (const Case& c : addresses) {
    int got = 0;
    // Addresses run from 2 to 254 and a fraction is cut off before the check: 254.9 passes as 254,
    // but 1.99 becomes 1 and is refused.
    EXPECT_EQ(ParseBusAddress(c.text, &got), c.address ? 1 : 0) << c.text;
    if (c.address) {
      EXPECT_EQ(got, c.address) << c.text;
    }
  }
  // Each text goes through both parsers. Registers run from 1 to 1000; values from -32768 to
  // 65535, which covers signed and unsigned 16-bit numbers.
  struct Raw {
    const char* text;
    bool reg, value;
  } raws[] = {{"0", false, true}, {"1", true, true},     {"1000", true, true},   {"1001", false, true},
              {"x", false, false}, {"-32768", false, true}, {"65535", false, true}, {"65536", false, false},
              {"-32769", false, false}};
  for (const Raw& r : raws) {
    int n = 0;
    EXPECT_EQ(ParseRawRegister(r.text, &n), r.reg ? 1 : 0) << r.text;
    EXPECT_EQ(ParseRawValue(r.text, &n), r.value ? 1 : 0) << r.text;
  }
}

TEST_F(SetupRulesTest, PageEntriesKeepTheirLastValidValue) {
  // The order of the cases matters: the first stores 2,5 as 25 tenths, and the three refused
  // entries after it must find that 25 still in the row.
  struct Case {
    const char* what;
    int control;
    const char* text;
    int result;
    int32_t raw;
    bool warned;
  } cases[] = {
      {"frequency tolerance", 1016, "2,5", 1, 25, false},
      {"no number", 1016, "abc", 0, 25, true},
      {"huge", 1016, "1e999", 0, 25, true},
      {"out of its limits", 1016, "7000", 0, 25, true},
      {"nominal frequency", 1015, "60.00", 1, 6000, false},
      {"not on this page", 1099, "1", 0, 6000, false},
  };
  for (const Case& c : cases) {
    g_warnings.clear();
    EXPECT_EQ(SetPageValueText(c.control, c.text), c.result) << c.what;
    DataPoint* row = PageRowByValueControl(c.control);
    // A control that is not on the page has no row, so its raw number in the table is not
    // compared.
    if (row) {
      EXPECT_EQ(row->raw, c.raw) << c.what;
    }
    EXPECT_EQ(!g_warnings.empty(), c.warned) << c.what;
  }
  // Combos: the choice index; the same choice again changes nothing.
  EXPECT_EQ(SetPageValueByControl(1008, 1), 1);
  EXPECT_EQ(Par(kParIg).raw, 1);
  EXPECT_EQ(SetPageValueByControl(1008, 1), 0);
  // The relay page has its own rows under the same control ids.
  SelectEditPageRows(true);
  // Compares addresses: the same id 1011 must lead to another row of the table, not just to an
  // equal value.
  EXPECT_EQ(PageRowByValueControl(1011), &Par(kParRpuls));
  EXPECT_EQ(SetRelayModeValue(2), 1);
  EXPECT_EQ(Par(kParRplsmd).raw, 2);
  SelectEditPageRows(false);
  EXPECT_EQ(PageRowByValueControl(1011), &Par(kParUr));
}

TEST_F(SetupRulesTest, SpinStepsGrowOnRoundNumbersAndStopAtTheLimits) {
  struct Case {
    const char* what;
    int spin;
    int32_t start;
    // Code 0 steps up, 1 steps down and 8 ends the spin, showing the value once more. Steps are 1
    // until a multiple of ten, then 10: 8, 9, 10, 20, 30, 40. Downwards 23, 22, 21, 20, 10, and
    // then 9, since another ten would leave 0.
    std::vector<int> codes;
    std::vector<std::string> shown;
    int32_t stored;
  } cases[] = {
      {"up through ten", 1116, 8, {0, 0, 0, 0, 0, 8}, {"0.9", "1.0", "2.0", "3.0", "4.0", "4.0"}, 40},
      {"down towards the lower limit", 1116, 23, {1, 1, 1, 1, 1, 8}, {"2.2", "2.1", "2.0", "1.0", "0.9", "0.9"}, 9},
      {"no room at the upper limit", 1121, 900, {0, 0, 8}, {"90.0", "90.0"}, 900},
      {"scroll codes other than steps", 1116, 8, {5, 4, 0, 8}, {"0.9", "0.9"}, 9},
  };
  for (const Case& c : cases) {
    SelectEditPageRows(false);
    DataPoint* row = PageRowBySpinControl(c.spin);
    ASSERT_TRUE(row) << c.what;
    row->raw = c.start;
    // The raw number was written directly, so the row's text has to be rebuilt to match it.
    FormatDataPoint(row, false);
    std::vector<std::string> shown;
    for (int code : c.codes) {
      const SpinOutcome out = SpinStep(c.spin, code);
      // Not every code yields a text, so the list can be shorter than the codes: 5, 4, 0, 8 give
      // two.
      if (out.show) shown.push_back(out.text);
    }
    EXPECT_EQ(shown, c.shown) << c.what;
    EXPECT_EQ(row->raw, c.stored) << c.what;
  }
  // The ratio shows with its multiplier; steps wait 200 ms from each other.
  Par(kParUr).raw = 10000;
  // One raw step counts ten hundredths here: 10001 * 10 / 100 = 1000.10.
  Par(kParUr2).raw = 10;
  FormatDataPoint(&Par(kParUr), false);
  const uint32_t start = g_tick;
  EXPECT_STREQ(SpinStep(1111, 0).text, "1000.10");
  EXPECT_STREQ(SpinStep(1111, 0).text, "1000.20");
  // The clock moves only when it is read, so this difference shows that the second step really
  // waited.
  EXPECT_GE(g_tick - start, 200u);
  // No closing code 8 was sent above, so the spin is dropped before another test runs.
  ForgetSpin();
}

TEST_F(SetupRulesTest, MemoryChoicesAndPhaseBoxes) {
  EXPECT_EQ(SetMemoryDefValue(1005, 3), 1);
  EXPECT_EQ(Par(kParMemory + 2).raw, 3) << "SPAUF";
  // Two controls share one row, each with its own bits: 1003 has bits 0 and 2, 1007 has bits 1 and
  // 3. The second call must keep what the first one set, giving 6.
  EXPECT_EQ(SetMemoryDefValue(1003, 2), 1);
  EXPECT_EQ(SetMemoryDefValue(1007, 1), 1);
  EXPECT_EQ(Par(kParSmode).raw, 4 | 2) << "mask 5 takes 2 (bit 2), mask 10 takes 1 (bit 1)";
  EXPECT_EQ(SetMemoryDefValue(1009, 1), 0) << "no such control";
  // The first three boxes set bits 0 to 2 when ticked, the last two set bits 3 and 4 when not
  // ticked. Boxes 1, 3 and 5 give 1 + 4 + 8 = 13.
  struct Case {
    bool boxes[5];
    int phsel;
  } cases[] = {{{true, true, true, true, true}, 7},
               {{false, false, false, false, false}, 24},
               {{true, false, true, false, true}, 13},
               {{false, true, false, true, false}, 18}};
  for (const Case& c : cases) {
    ReadPhaseSelection(c.boxes);
    EXPECT_EQ(Par(kParPhsel).raw, c.phsel);
    bool back[5];
    // Converts the number back, so both directions must agree on the inverted bits.
    PhaseBoxesOf(c.phsel, back);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(back[i], c.boxes[i]) << c.phsel << " box " << i;
  }
}

}  // namespace
