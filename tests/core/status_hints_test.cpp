/*
 * Exercises the status bar's text and progress model and the registry that ties hint texts to
 * window areas. Both are plain structures passed to each call, so the tests need no window and use
 * addresses of local integers as window identities. The parts meet when a dialog's regions are
 * removed: a hint then on display from one of them must vanish from the status bar too.
 */
#include "core/status_hints.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

void Lookup(int id, char* out, int size) { snprintf(out, size, "T%d", id); }

TEST(StatusBar, HintsDoNotDisturbBusyTexts) {
  StatusBarModel m;
  EXPECT_EQ(StatusSetText(m, kBusyHint, 12001, nullptr, Lookup), 1);
  EXPECT_EQ(m.part0, "T12001");
  EXPECT_EQ(m.hintId, 12001);
  EXPECT_EQ(StatusSetText(m, kBusyText | kBusyCancel | kBusyProgress, 6149, nullptr, Lookup), 1);
  EXPECT_EQ(m.part0, "T6149  T6801");
  EXPECT_EQ(m.progress, -1);
  // While a busy text is shown a hint is turned away: the return value 0 reports no change.
  EXPECT_EQ(StatusSetText(m, kBusyHint, 12002, nullptr, Lookup), 0);
  EXPECT_EQ(m.part0, "T6149  T6801");
  EXPECT_EQ(StatusSetProgress(m, 1500), 1);
  char text[16];
  ProgressText(m, text, sizeof text);
  EXPECT_STREQ(text, "100 %");
  // The excessive progress of 1500 is limited here as well, so the split stops at the right edge,
  // 110.
  EXPECT_EQ(ProgressSplit(m, 10, 110), 110);
  EXPECT_EQ(StatusSetText(m, 0, 0, nullptr, Lookup), 1);
  EXPECT_EQ(m.mode, 0);
  EXPECT_EQ(m.progress, -1);
  EXPECT_EQ(StatusSetText(m, 0, 0, nullptr, Lookup), 0);
}

TEST(StatusBar, ProgressKeptOrReset) {
  StatusBarModel m;
  StatusSetText(m, 10, 6149, nullptr, Lookup);
  StatusSetProgress(m, 300);
  StatusSetText(m, 26, 6149, nullptr, Lookup);  // keeps 0 after a mode without bit 16
  EXPECT_EQ(m.progress, 0);
  StatusSetProgress(m, 400);
  StatusSetText(m, 30, 6149, nullptr, Lookup);  // previous mode had bits 8 and 16
  EXPECT_EQ(m.progress, 400);
  // Mode 2 carries neither bit 8 nor bit 16, and the progress ends at -1, as after a cleared
  // status.
  StatusSetText(m, 2, 6149, nullptr, Lookup);
  StatusSetText(m, 2, 6149, nullptr, Lookup);
  EXPECT_EQ(m.progress, -1);
}

TEST(HintRegions, RegisterChangeRemove) {
  HintRegistry r;
  StatusBarModel m;
  int w1 = 0, w2 = 0, dlg = 0;
  int rect[4] = {0, 0, 10, 10};
  SetHintRegionModel(r, m, &w1, rect, 12001, &dlg);
  int rect2[4] = {20, 20, 40, 40};
  SetHintRegionModel(r, m, &w1, rect2, 12001, &dlg);
  ASSERT_EQ(r.regions.size(), 1u);
  // The lower edge belongs to the region: y = 40 still hits. The old rectangle's point (5, 5)
  // finds nothing, so the second call replaced the entry.
  EXPECT_EQ(FindHintRegion(r, &w1, 30, 40)->id, 12001);
  EXPECT_EQ(FindHintRegion(r, &w1, 5, 5), nullptr);
  SetHintRegionModel(r, m, &w2, rect, 12002, nullptr);
  SetHintRegionModel(r, m, &w2, rect, 0, nullptr);  // id 0 is not stored
  EXPECT_EQ(r.regions.size(), 2u);

  // The dialog goes: its regions go, and its hint showing now is cleared.
  StatusSetText(m, kBusyHint, 12001, nullptr, Lookup);
  // Set by hand because StatusSetText is not told which window a hint belongs to.
  m.hintWindow = &w1;
  // Without a window, the call removes the regions registered with this dialog; the one of `w2`,
  // registered without a dialog, stays.
  SetHintRegionModel(r, m, nullptr, nullptr, 0, &dlg);
  ASSERT_EQ(r.regions.size(), 1u);
  EXPECT_EQ(m.hintId, 0);
  EXPECT_EQ(m.part0, "");
}

TEST(HintRegions, TableIsBounded) {
  HintRegistry r;
  StatusBarModel m;
  static int windows[kMaxHintRegions + 1];
  int rect[4] = {0, 0, 1, 1};
  // Runs one step past the limit with a distinct window each time, so the last registration must
  // be dropped.
  for (int i = 0; i <= kMaxHintRegions; ++i) SetHintRegionModel(r, m, &windows[i], rect, 5, nullptr);
  EXPECT_EQ(r.regions.size(), static_cast<size_t>(kMaxHintRegions));
}

}  // namespace
