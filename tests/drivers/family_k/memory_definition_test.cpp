/*
 * Checks how memory capacity turns into sample and event texts, and how the interval list is kept.
 * The capacity half needs no setup: an input goes through ComputeCapacity, and the figures go to
 * the two text functions. The list half works on global state, the selectable list with its phase
 * masks and the forty slots in the parameter table, so the fixture resets both before each test.
 * Adding and removing change that state, and FillIntervalLists turns it into the selected and
 * available lines.
 */
#include "drivers/family_k/memory_definition.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "drivers/family_k/data_points.h"
#include "drivers/family_k/point_names.h"

namespace {

// The first three texts are themselves format strings: the doubled percent signs leave a single
// %ld in the output, and the numbers are filled in later. Other ids give T and the id, which keeps
// the entry texts distinct.
int VT_STDCALL Texts(int id, char* out, int size) {
  switch (id) {
    case 28642: return snprintf(out, size, "%%ld samples, %%ld d %%ld h");
    case 28643: return snprintf(out, size, "%%ld samples, %%ld days");
    case 28645: return snprintf(out, size, "%%ld events with %%ld curves");
    default: return snprintf(out, size, "T%d", id);
  }
}

// Events without curves take six words each, so 327680 words give 54613 of them, half of that
// memory 27306, and 65536 words 10922; fractions are dropped. A block that the layout lacks, or
// that has nothing to record, gives the dashes.
TEST(MemoryCapacity, FiguresAndTexts) {
  struct Case {
    const char* what;
    CapacityInput in;
    const char* intervals;
    const char* events;
  } cases[] = {
      {"all intervals, linear, 1 min, 4 points", {0, 0, 1, 0, 0, 0, 0, 0, 4, 7}, "73654 samples, 51 days", "- - - -"},
      {"1 s, 40 points: under a day", {0, 0, 1, 0, 1, 6, 0, 0, 40, 7}, "8190 samples, 0 d 2 h", "- - - -"},
      {"events only, ring", {0, 0, 0, 1, 1, 0, 0, 0, 4, 7}, "- - - -", "54613"},
      {"events without phases", {0, 0, 0, 1, 1, 0, 0, 0, 4, 0}, "- - - -", "- - - -"},
      {"a small device's memory split", {2, 150, 2, 1, 1, 3, 0, 0, 2, 1}, "29675 samples, 1236 days", "10922"},
      {"curves of both triggers", {0, 0, 3, 1, 1, 0, 1, 2, 0, 1}, "- - - -", "394 events with 4 curves"},
      {"layout beyond 4", {0, 0, 7, 1, 1, 0, 0, 0, 4, 7}, "- - - -", "- - - -"},
      {"intervals without points", {0, 0, 4, 1, 1, 0, 0, 0, 0, 7}, "- - - -", "27306"},
  };
  for (const Case& c : cases) {
    const CapacityFigures f = ComputeCapacity(c.in);
    EXPECT_EQ(IntervalCapacityText(f, Texts), c.intervals) << c.what;
    EXPECT_EQ(EventCapacityText(f, Texts), c.events) << c.what;
  }
  // The worked example: I = 294912, k = 51, U = 294617.
  const CapacityFigures f = ComputeCapacity({0, 0, 1, 0, 0, 0, 0, 0, 4, 7});
  // Of the 294912 words 295 are overhead, which equals 40 + 51 x 5. The remaining 294617 divided
  // by 4 points give 73654 samples. At one a minute that is 51 days of 1440 samples with 214
  // minutes over, hence 3 whole hours.
  EXPECT_EQ(f.intervalWords, 294912);
  EXPECT_EQ(f.samples, 73654);
  EXPECT_EQ(f.days, 51);
  EXPECT_EQ(f.hours, 3);
  // A small memory: 131072 words only for parameters of a device below
  // version 200; 2 points at 1 h over 65536 words.
  const CapacityFigures small = ComputeCapacity({3, 199, 2, 1, 1, 3, 0, 0, 2, 1});
  EXPECT_EQ(small.intervalWords, 65536);
  // The small memory needs both conditions. Here the first number is 1, in the next check the
  // version is 200, and either change alone brings back 163840 words, half of 327680.
  EXPECT_EQ(ComputeCapacity({1, 199, 2, 1, 1, 3, 0, 0, 2, 1}).intervalWords, 163840);
  EXPECT_EQ(ComputeCapacity({2, 200, 2, 1, 1, 3, 0, 0, 2, 1}).intervalWords, 163840);
}

// The selectable list is built anew for each test because the tests change its phase masks.
// ForgetIntervalSelection is needed as well: a remembered add from an earlier test would shift the
// first availableSelection.
class IntervalListTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetDataPoints();
    ASSERT_EQ(BuildSelectableList(Texts), 1);
    ForgetIntervalSelection();
    names_[0] = "L1";
    names_[1] = "L2";
    names_[2] = "L3";
    names_[3] = "";
  }
  void TearDown() override { FreeSelectableList(); }
  // Translates a point code into its index in the list, which is what AddIntervalEntries takes.
  // The list ends with an entry of code 0; a code that is not there gives -1.
  int Entry(int code) {
    for (int i = 0; SelectableList()[i].code; ++i)
      if (SelectableList()[i].code == code) return i;
    return -1;
  }
  std::vector<int> Slots(int first, int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(ParameterTable()[first + i].raw);
    return v;
  }
  // Forty slots hold point codes and the next forty hold their phases, so slot i pairs kIs + i
  // with kQs + i.
  static constexpr int kIs = kParMemory + 5;
  static constexpr int kQs = kIs + 40;
  std::string names_[4];
};

// Phase 1 is added before phase 0, and code 4 last, yet the slots come out by list position first
// and phase second. The order of adding leaves no trace.
TEST_F(IntervalListTest, SlotsFollowTheListAndPhaseOrder) {
  ASSERT_EQ(AddIntervalEntries(1, {Entry(5), Entry(28)}), 1);
  ASSERT_EQ(AddIntervalEntries(0, {Entry(5)}), 1);
  ASSERT_EQ(AddIntervalEntries(3, {Entry(4)}), 1);
  // U1N/U12 in phase 3, U2N/U23 in phases 0 and 1, WP (two registers) in 1.
  EXPECT_EQ(Slots(kIs, 7), (std::vector<int>{4, 5, 5, 28, 29, 0, 0}));
  EXPECT_EQ(Slots(kQs, 6), (std::vector<int>{3, 0, 1, 1, 1, 0}));
  EXPECT_EQ(UsedIntervalSlots(), 5);
  // One bit per phase: code 5 in phases 0 and 1 gives 1 + 2 = 3, code 28 in phase 1 alone gives 2.
  EXPECT_EQ(CollectPhaseMask(5), 3);
  EXPECT_EQ(CollectPhaseMask(28), 2);
  EXPECT_STREQ(ParameterTable()[kIs + 3].valueText, "28");

  const IntervalLists lists = FillIntervalLists(1, names_);
  EXPECT_EQ(lists.used, 5);
  // Five slots but four lines: WP fills two slots, with 28 and 29, and is shown once.
  ASSERT_EQ(lists.selected.size(), 4u);
  EXPECT_EQ(lists.selected[0].text, std::string(SelectableList()[Entry(4)].text));
  EXPECT_EQ(lists.selected[1].text, std::string(SelectableList()[Entry(5)].text) + " (L1)");
  EXPECT_EQ(lists.selected[3].text, std::string(SelectableList()[Entry(28)].text) + " (L2)");
  // Mode 1 offers every entry but U2N/U23 and WP.
  for (const IntervalLine& line : lists.available) {
    EXPECT_NE(line.entry, Entry(5));
    EXPECT_NE(line.entry, Entry(28));
  }
}

TEST_F(IntervalListTest, TheFortiethSlotTakesNoSecondWordAndAddingStopsAtForty) {
  // 39 slots: entries 0..14 in phases 0 and 1, entries 15..23 in phase 0.
  std::vector<int> first, second;
  for (int e = 0; e < 24; ++e) first.push_back(e);
  for (int e = 0; e < 15; ++e) second.push_back(e);
  ASSERT_EQ(AddIntervalEntries(0, first), 1);
  ASSERT_EQ(AddIntervalEntries(1, second), 1);
  EXPECT_EQ(FillIntervalLists(0, names_).used, 39);
  // WP needs two slots: refused, and the list keeps the point selected.
  EXPECT_EQ(AddIntervalEntries(2, {Entry(28), Entry(30)}), 0);
  // The refusal stopped the whole call, so Entry(30) was left out too and the count stays at 39.
  IntervalLists lists = FillIntervalLists(2, names_);
  EXPECT_EQ(lists.used, 39);
  ASSERT_GE(lists.availableSelection, 0);
  EXPECT_EQ(lists.available[static_cast<size_t>(lists.availableSelection)].entry, Entry(28));
  // A single one still fits; then nothing more.
  EXPECT_EQ(AddIntervalEntries(2, {Entry(32), Entry(33)}), 0);
  // The call returned 0 although Entry(32) went into the last slot, so 0 does not mean that
  // nothing was added.
  EXPECT_EQ(UsedIntervalSlots(), 40);
  // Slots from elsewhere can put a two-register point into the last slot:
  // only its first word is kept.
  SelectableList()[Entry(32)].phaseMask = 0;
  // Mask 4 is phase 2, set directly because AddIntervalEntries would refuse. The rebuild has to
  // drop the second word, 29: index kIs + 40 is already kQs, the phase of the first slot.
  SelectableList()[Entry(28)].phaseMask = 4;
  RebuildIntervalSlots();
  EXPECT_EQ(ParameterTable()[kIs + 39].raw, 28);
}

TEST_F(IntervalListTest, TheAvailableSelectionFollowsTheLastAdd) {
  IntervalLists lists = FillIntervalLists(0, names_);
  EXPECT_EQ(lists.availableSelection, 0) << "nothing remembered";
  const int count = static_cast<int>(lists.available.size());
  AddIntervalEntries(0, {3});
  lists = FillIntervalLists(0, names_);
  EXPECT_EQ(lists.availableSelection, 3) << "the entry after the one added";
  EXPECT_EQ(lists.available[3].entry, 4);
  AddIntervalEntries(0, {count - 1});
  lists = FillIntervalLists(0, names_);
  EXPECT_EQ(lists.availableSelection, static_cast<int>(lists.available.size()) - 1) << "the end: the last line";
  lists = FillIntervalLists(0, names_);
  EXPECT_EQ(lists.availableSelection, 0) << "forgotten after one filling";
}

TEST_F(IntervalListTest, RemovingAndClearing) {
  AddIntervalEntries(0, {Entry(9)});
  AddIntervalEntries(2, {Entry(9), Entry(10)});
  IntervalLists lists = FillIntervalLists(0, names_);
  ASSERT_EQ(lists.selected.size(), 3u);
  // The selected lines cover all phases whatever the mode and come sorted, so the first two are
  // code 9 in phases 0 and 2.
  RemoveIntervalLines({lists.selected[0], lists.selected[1]});
  for (int mode = 0; mode < 4; ++mode) {
    lists = FillIntervalLists(mode, names_);
    bool offered = false;
    for (const IntervalLine& line : lists.available) offered |= line.entry == Entry(9);
    EXPECT_TRUE(offered) << "mode " << mode;
  }
  // Removal closes the gap, which it must, because slots behind an empty one are not read.
  EXPECT_EQ(Slots(kIs, 2), (std::vector<int>{10, 0}));
  EXPECT_TRUE(AnyIntervalEntry());
  ClearIntervalEntries();
  EXPECT_FALSE(AnyIntervalEntry());
  EXPECT_EQ(UsedIntervalSlots(), 0);
}

TEST_F(IntervalListTest, MasksComeFromTheSlotsUpToTheFirstEmptyOne) {
  DataPoint* par = ParameterTable();
  par[kIs].raw = 4;
  par[kQs].raw = 2;
  par[kIs + 1].raw = 4;
  par[kQs + 1].raw = 3;
  par[kIs + 3].raw = 6;  // behind an empty slot: not in the list
  // Phases 2 and 3 give 4 + 8 = 12, taken from the slots alone, as no entry was added through the
  // list.
  EXPECT_EQ(CollectPhaseMask(4), 12);
  EXPECT_EQ(CollectPhaseMask(6), 0);
  EXPECT_EQ(CountBits4(12), 2);
  // Bits above the fourth are ignored: 0x1F has five set and four are counted.
  EXPECT_EQ(CountBits4(0x1F), 4);
  EXPECT_EQ(FillIntervalLists(0, names_).used, 2);
}

}  // namespace
