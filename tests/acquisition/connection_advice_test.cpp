/*
 * Feeds hand-made inputs to the connection planner and checks the plan it returns. Input packs row
 * choices, three interface counts, the memory and modem flags and an interval index into an
 * AdviceInput, and PlanAdvice turns that into an AdvicePlan. Texts flattens the plan's rows into
 * one string and HasMessage searches its messages, so the table of cases can state a plan
 * compactly. The later tests cover slot masks, interval ranges, settings parsing, and the helpers
 * that turn choices into channel entries and rates.
 */
#include "acquisition/connection_advice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The counts a, b and c are the units of kinds 0, 1 and 2, called A, B and C in the comments. Rows
// not given stay 0, which means nothing chosen, and choices beyond kAdviceRows are dropped.
AdviceInput Input(std::vector<int> choices, int a, int b, int c, int memory, int interval, int modem = 0) {
  AdviceInput in{};
  for (size_t i = 0; i < choices.size() && i < kAdviceRows; ++i) in.Choices[i] = choices[i];
  in.Counts[0] = a;
  in.Counts[1] = b;
  in.Counts[2] = c;
  in.Memory = memory;
  in.Interval = interval;
  in.Modem = modem;
  return in;
}

// Looks for the id anywhere, so a case passes whatever the order of the messages and whatever
// others accompany it.
bool HasMessage(const AdvicePlan& p, int id) {
  for (int m : p.Messages)
    if (m == id) return true;
  return false;
}

// Each row ends in a blank, including the last, so expected strings need the trailing blank too;
// zero rows give an empty string.
std::string Texts(const AdvicePlan& p, int rows) {
  std::string s;
  for (int i = 0; i < rows; ++i)
    s += std::to_string(p.Rows[i].TextId) + "/" + std::to_string(p.Rows[i].Kind) + " ";
  return s;
}

// Rows past rowCount are not compared, and messages lists only ids that must be present. In rows,
// kind 0, 1 or 2 is the unit serving the row and -1 means that none does.
struct PlanCase {
  const char* name;
  AdviceInput in;
  const char* rows;  // text id / kind per row
  int rowCount;
  int valid;
  std::vector<int> messages;  // expected among the messages
  int interval, result, mode;
};

TEST(ConnectionAdvice, PlansTheListedCases) {
  // The first two cases show how units are handed out: with counts 5, 2, 3 the ten rows take three
  // C, two B and five A. With only two A, 3 + 2 + 2 = 7 rows are served, the last three get -1 and
  // the plan is not valid. In the scanner case choice 6 takes three channels, so 3 * 3 + 1 = 10
  // and the fifth row would be the eleventh.
  const PlanCase cases[] = {
      {"ten bus rows in memory mode, A enough",
       Input({5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 5, 2, 3, 1, 18),
       "8661/2 8661/2 8661/2 8660/1 8660/1 8658/0 8658/0 8658/0 8658/0 8658/0 ",
       10,
       1,
       {8616},
       18,
       18,
       0},
      {"ten bus rows in memory mode, A short",
       Input({5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 2, 2, 3, 1, 18),
       "8661/2 8661/2 8661/2 8660/1 8660/1 8658/0 8658/0 8664/-1 8664/-1 8664/-1 ",
       10,
       0,
       {8666},
       18,
       18,
       0},
      {"three memory meters live on second-generation units",
       Input({2, 2, 2}, 0, 3, 0, 0, 17),
       "8654/1 8654/1 8654/1 ",
       3,
       1,
       {8616},
       17,
       17,
       3},
      {"modem link cannot serve choice 1 in memory mode",
       Input({1, 2}, 1, 1, 0, 1, 18, 1),
       "8662/-1 8657/1 ",
       2,
       0,
       {8662},
       18,
       18,
       0},
      {"three scanners and two meters: the eleventh channel stops the plan",
       Input({6, 6, 6, 2, 2}, 0, 0, 10, 0, 18),
       "8653/2 8653/2 8653/2 8653/2 8671/-1 ",
       5,
       0,
       {8672},
       18,
       17,
       2},
      {"memory interval below the units' range",
       Input({2}, 0, 1, 0, 1, 8),
       "8657/1 ",
       1,
       0,
       {8674},
       14,
       14,
       0},
      {"memory interval above the units' range",
       Input({2}, 0, 1, 0, 1, 27),
       "8657/1 ",
       1,
       0,
       {8675},
       24,
       24,
       0},
      {"nothing chosen", Input({}, 1, 1, 1, 0, 18), "", 0, 0, {8669}, 18, 15, 2},
      {"no interface at all", Input({2}, 0, 0, 0, 0, 18), "8663/-1 ", 1, 0, {8670, 8667}, 18, 15, 1},
      {"live bus too slow for the chosen interval",
       Input({2, 2, 2, 2}, 0, 4, 0, 0, 14, 1),
       "8654/1 8654/1 8654/1 8654/1 ",
       4,
       0,
       {8673},
       17,
       17,
       3},
      {"choice 1 rows share the line with units",
       Input({1, 3}, 1, 1, 0, 0, 18),
       "8655/0 8656/1 ",
       2,
       1,
       {8616},
       18,
       15,
       1},
      {"choice 1 without units", Input({1}, 0, 0, 1, 0, 18), "8663/-1 ", 1, 0, {8667}, 18, 15, 1},
      {"modem link with choice 1 live",
       Input({1, 3}, 0, 0, 2, 0, 18, 1),
       "8650/-1 8653/2 ",
       2,
       0,
       {8652},
       18,
       15,
       2},
      {"mixed memory bounds warn without refusing",
       Input({2, 3}, 0, 1, 1, 1, 10),
       "8657/1 8661/2 ",
       2,
       1,
       {8677, 8616},
       10,
       10,
       0},
  };
  for (const PlanCase& k : cases) {
    SCOPED_TRACE(k.name);
    AdvicePlan p = PlanAdvice(k.in);
    EXPECT_EQ(Texts(p, k.rowCount), k.rows);
    EXPECT_EQ(p.Valid, k.valid);
    for (int id : k.messages) EXPECT_TRUE(HasMessage(p, id)) << id;
    // The planned interval can differ from the one asked for: index 8 comes back as 14, and 27 as
    // 24. Those plans are also marked invalid, so the new value is a proposal to the user.
    EXPECT_EQ(p.Interval, k.interval);
    EXPECT_EQ(p.ResultIndex, k.result);
    EXPECT_EQ(p.Mode, k.mode);
  }
}

TEST(ConnectionAdvice, MemoryModeNumbersSlotsAndRates) {
  // Choice 3 (bus, k 1), choice 2 (memory meter), choice 1 (unit line).
  AdvicePlan p = PlanAdvice(Input({3, 2, 1}, 1, 1, 1, 1, 18));
  ASSERT_EQ(p.Valid, 1);
  EXPECT_EQ(p.Rows[0].TextId, 8661);  // C for the bus row
  EXPECT_EQ(p.Rows[1].TextId, 8657);  // B for the memory meter
  EXPECT_EQ(p.Rows[2].TextId, 8659);  // A for the unit line
  EXPECT_EQ(p.Rows[2].Help, 10);
  // A slot is the row number plus one, so rows 0, 1 and 2 use bits 1, 2 and 3, and bit 0 stays
  // clear.
  EXPECT_EQ(p.BusSlots, 1u << 1);
  EXPECT_EQ(p.MemorySlots, 1u << 2);
  EXPECT_EQ(p.Choice1Slots, 1u << 3);
  EXPECT_EQ(p.Kind1Slots, 1u << 2);
  EXPECT_EQ(p.Kind0Slots, 1u << 3);
  // The rate arrays are indexed by slot as well, not by row.
  EXPECT_EQ(p.DeviceRate[1], 18);
  EXPECT_EQ(p.DeviceRate[2], 18);
  EXPECT_EQ(p.UnitRate[2], 18);
  EXPECT_EQ(p.UnitRate[3], 18);
  // The advice line of the memory meter names its slot twice and the unit rate.
  EXPECT_EQ(p.Rows[1].ArgCount, 3);
  EXPECT_EQ(p.Rows[1].Args[0].Value, 2);
  EXPECT_EQ(p.Rows[1].Args[2].IsInterval, 1);
  // A bus row at 0.5 ms rate keeps its rate within its own range.
  AdvicePlan fast = PlanAdvice(Input({5}, 0, 0, 1, 1, 8));
  EXPECT_EQ(fast.Valid, 1);
  EXPECT_EQ(fast.DeviceRate[1], 8);
  AdvicePlan k1 = PlanAdvice(Input({3}, 0, 0, 1, 1, 8));
  // Choice 5 above keeps index 8, while choice 3 is raised from 8 to 9 and message 8674 reports
  // it.
  EXPECT_EQ(k1.Interval, 9);  // choice 3 meters record at 1 ms at the fastest
  EXPECT_TRUE(HasMessage(k1, 8674));
}

TEST(ConnectionAdvice, LiveModeClearsTheRowsBeyondSixAndCapsCounts) {
  AdvicePlan p = PlanAdvice(Input({2, 0, 0, 0, 0, 0, 2, 2, 2, 2}, 0, 1000, 0, 0, 18));
  // Rows 6 to 9 went in with choice 2 and must come back emptied and disabled.
  for (int row = 6; row < kAdviceRows; ++row) {
    EXPECT_EQ(p.Choices[row], 0);
    EXPECT_EQ(p.Rows[row].Enabled, 0);
  }
  // Only row 0 is left to serve, so the plan holds.
  EXPECT_EQ(p.Valid, 1);
  // Counts plan as at most ten: eleven memory rows cannot exist, but ten
  // interfaces of 1000 serve ten rows in memory mode.
  AdvicePlan m = PlanAdvice(Input({4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, 0, 1000, 0, 1, 18));
  EXPECT_EQ(m.Valid, 1);
  // Ten rows fill slots 1 to 10: 0x7FE is bits 1 to 10 with bit 0 clear.
  EXPECT_EQ(m.Kind1Slots, 0x7FEu);
}

TEST(ConnectionAdvice, IntervalRangeFollowsTheMode) {
  AdvicePlan live = PlanAdvice(Input({2}, 0, 1, 0, 0, 3));
  EXPECT_EQ(live.RangeLow, 14);
  EXPECT_EQ(live.RangeHigh, 30);
  // The user's index is pulled to the nearer end of the range, here from 3 up to 14.
  EXPECT_EQ(live.UserIndex, 14);
  AdvicePlan mem = PlanAdvice(Input({2}, 0, 1, 0, 1, 30));
  EXPECT_EQ(mem.RangeLow, 8);
  EXPECT_EQ(mem.RangeHigh, 27);
  // This is limited by the mode's range alone. Interval also follows the units: in the table above
  // the same unit asked for 27 plans 24.
  EXPECT_EQ(mem.UserIndex, 27);
  // Live result index: 14 stays, up to 19 gives 15, beyond gives 16.
  EXPECT_EQ(PlanAdvice(Input({1}, 1, 0, 0, 0, 14)).ResultIndex, 14);
  EXPECT_EQ(PlanAdvice(Input({1}, 1, 0, 0, 0, 19)).ResultIndex, 15);
  EXPECT_EQ(PlanAdvice(Input({1}, 1, 0, 0, 0, 20)).ResultIndex, 16);
}

TEST(ConnectionAdvice, RateIndexAndSettingsValues) {
  EXPECT_EQ(RateIndexOf(0.3), 17);
  EXPECT_EQ(RateIndexOf(0.5), 17);
  // A tiny excess, as floating-point arithmetic leaves behind, still counts as 0.5 s; a real one
  // moves on to the next slower step. Values outside the table end at 17 or 30.
  EXPECT_EQ(RateIndexOf(0.5 + 5e-8), 17);
  EXPECT_EQ(RateIndexOf(0.50001), 18);
  EXPECT_EQ(RateIndexOf(1e9), 30);
  EXPECT_EQ(ParseAdvimulValue("3"), 3);
  EXPECT_EQ(ParseAdvimulValue("7"), 0);
  EXPECT_EQ(ParseAdvimulValue("x"), 0);
  EXPECT_EQ(ParseAdvimulValue(nullptr), 0);
  EXPECT_EQ(ParseAdviakkuValue("1000"), 1000);
  // A stored count above the limit is discarded as 0, not cut to 1000.
  EXPECT_EQ(ParseAdviakkuValue("1001"), 0);
  // Start values that no parse yields, so the results below must have been written by the call.
  int m = -1, i = -1;
  ParseAdvimemValue("5 17", &m, &i);
  // The first number only matters as zero or nonzero: 5 is stored as 1.
  EXPECT_EQ(m, 1);
  EXPECT_EQ(i, 17);
  ParseAdvimemValue("5", &m, &i);
  // With the second number missing both results are reset, even though the first one was readable.
  EXPECT_EQ(m, 0);
  EXPECT_EQ(i, 0);
}

TEST(ConnectionAdvice, ChannelMapAndSessionRates) {
  int choices[kAdviceRows] = {2, 6, 0, 6, 6, 3};
  int32_t entries[kAdviceRows];
  uint32_t mask = 0;
  int n = AdviceChannelMap(choices, entries, &mask);
  ASSERT_EQ(n, 10);  // 1 + 3 + 3 + 3, the last row no longer fits
  // Each row owns four entries, so an entry is 4 * row + input. Row 1 gives 4, 5, 6, the empty row
  // 2 is skipped, and row 4 ends at 4 * 4 + 2 = 18.
  EXPECT_EQ(entries[0], 0);
  EXPECT_EQ(entries[1], 4);
  EXPECT_EQ(entries[3], 6);
  EXPECT_EQ(entries[4], 12);
  EXPECT_EQ(entries[9], 18);
  EXPECT_EQ(mask, 0x3FFu);
  // Recording at 1 s (index 18): r = 13, the bus needs more for 6 channels.
  EXPECT_EQ(AdviceChannelRate(6, 18, 1, 0), 18);  // 0.6 s needs the 1 s step
  EXPECT_EQ(AdviceChannelRate(2, 18, 2, 0), 15);
  // The last argument alone lifts the result from 15 to 17, the 0.5 s step.
  EXPECT_EQ(AdviceChannelRate(2, 18, 2, 1), 17);
  EXPECT_EQ(AdviceChannelRate(1, 30, 2, 0), 19);  // beyond 2.1 s the rate stays at 2 s
}

TEST(ConnectionAdvice, HelpLists) {
  EXPECT_EQ(AdviceHelpTexts(3)[0], 9004);
  // A 0 ends each list, so readers go on until they meet it. Numbers without a list, such as 0 and
  // 13, give one that ends at once, not a null pointer.
  EXPECT_EQ(AdviceHelpTexts(3)[3], 0);
  EXPECT_EQ(AdviceHelpTexts(0)[0], 0);
  EXPECT_EQ(AdviceHelpTexts(13)[0], 0);
  EXPECT_EQ(AdviceHelpTexts(7)[8], 9011);
}

}  // namespace
