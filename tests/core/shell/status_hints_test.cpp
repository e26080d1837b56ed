#include "core/shell/status_hints.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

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
  EXPECT_EQ(StatusSetText(m, kBusyHint, 12002, nullptr, Lookup), 0);
  EXPECT_EQ(m.part0, "T6149  T6801");
  EXPECT_EQ(StatusSetProgress(m, 1500), 1);
  char text[16];
  ProgressText(m, text, sizeof text);
  EXPECT_STREQ(text, "100 %");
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
  EXPECT_EQ(FindHintRegion(r, &w1, 30, 40)->id, 12001);
  EXPECT_EQ(FindHintRegion(r, &w1, 5, 5), nullptr);
  SetHintRegionModel(r, m, &w2, rect, 12002, nullptr);
  SetHintRegionModel(r, m, &w2, rect, 0, nullptr);  // id 0 is not stored
  EXPECT_EQ(r.regions.size(), 2u);

  // The dialog goes: its regions go, and its hint showing now is cleared.
  StatusSetText(m, kBusyHint, 12001, nullptr, Lookup);
  m.hintWindow = &w1;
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
  for (int i = 0; i <= kMaxHintRegions; ++i) SetHintRegionModel(r, m, &windows[i], rect, 5, nullptr);
  EXPECT_EQ(r.regions.size(), static_cast<size_t>(kMaxHintRegions));
}

// The manual-sample button and the data-set selector come and go with every
// measurement and data file; their regions must go with them, or the table
// fills up and no further hint can be registered.
TEST(HintRegions, DestroyedControlsLeaveNoRegionsBehind) {
  HintRegistry r;
  StatusBarModel m;
  int main = 0;
  static int controls[3 * kMaxHintRegions];
  int rect[4] = {0, 0, 60, 20};
  // Id 0 with a rectangle registers nothing and removes nothing.
  SetHintRegionModel(r, m, &controls[0], rect, 12001, &main);
  SetHintRegionModel(r, m, &controls[0], rect, 0, &main);
  EXPECT_EQ(r.regions.size(), 1u);
  RemoveWindowHintsModel(r, m, &controls[0]);
  EXPECT_TRUE(r.regions.empty());

  SetHintRegionModel(r, m, &main, rect, 12003, nullptr);  // the main window's own region stays
  for (int i = 0; i < 3 * kMaxHintRegions; ++i) {
    SetHintRegionModel(r, m, &controls[i], rect, 12001 + i % 2, &main);
    // The hint of the control under the mouse is cleared with its region.
    StatusSetText(m, kBusyHint, 12001 + i % 2, nullptr, Lookup);
    m.hintWindow = &controls[i];
    RemoveWindowHintsModel(r, m, &controls[i]);
    ASSERT_EQ(r.regions.size(), 1u) << i;
    EXPECT_EQ(m.hintId, 0);
  }
  int fresh = 0;
  SetHintRegionModel(r, m, &fresh, rect, 12002, &main);
  EXPECT_EQ(r.regions.size(), 2u);
  EXPECT_EQ(FindHintRegion(r, &fresh, 5, 5)->id, 12002);
  RemoveWindowHintsModel(r, m, nullptr);  // no window: nothing
  EXPECT_EQ(r.regions.size(), 2u);
}

}  // namespace

namespace {

// The controls that a dialog's table gives a hint, as control -> text id.
std::map<int, int> HintedControls(int templateId) {
  std::map<int, int> out;
  const DlgHintEntry* rows = DialogHintTable(templateId);
  for (int i = 0; rows && rows[i].control; ++i)
    for (int k = 0; k < rows[i].count; ++k) out[rows[i].control + k] = rows[i].textId;
  return out;
}

TEST(DialogHintTables, TemplatesAndRows) {
  EXPECT_EQ(DialogHintTable(0), nullptr);
  EXPECT_EQ(DialogHintTable(3200), nullptr);  // the rate dialog has no table
  EXPECT_EQ(DialogHintTable(3007), DialogHintTable(3037));
  EXPECT_EQ(DialogHintTable(3001), DialogHintTable(3006));
  struct Case {
    int templateId, control, textId;
  } cases[] = {
      {3007, 3519, 12070}, {3037, 11009, 12073}, {3007, 11105, 12082}, {3007, 11303, 12082},
      {3007, 5209, 12091}, {4100, 4141, 12113},  {4100, 4147, 12115},  {4100, 4149, 12116},
      {4100, 4151, 12114}, {4100, 4177, 12122},  {4100, 4121, 12123},  {3001, 3038, 12124},
      {3006, 3034, 12125}, {3009, 3024, 12126},  {11400, 3604, 12127}, {3726, 3729, 12129},
      {4000, 4182, 12136}, {5300, 3042, 12149},  {5300, 5359, 12146},  {5300, 5325, 12154},
  };
  for (const Case& c : cases) {
    std::map<int, int> hinted = HintedControls(c.templateId);
    ASSERT_TRUE(hinted.count(c.control)) << c.templateId << " " << c.control;
    EXPECT_EQ(hinted[c.control], c.textId) << c.templateId << " " << c.control;
  }
  // Ranges end where the table says.
  EXPECT_FALSE(HintedControls(3009).count(3025));
  EXPECT_FALSE(HintedControls(4100).count(4178));
  EXPECT_FALSE(HintedControls(3726).count(3730));
  EXPECT_EQ(HintedControls(3001).size(), 2u);
}

}  // namespace
