#include "core/shell/menu_state.h"

#include "core/shell/command_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Records the last action per item and button.
class RecordingSink : public MenuSink {
 public:
  void Item(int id, int action) override { items[id].push_back(action); }
  void Button(int id, int action) override { buttons[id].push_back(action); }
  void TopMenus(int enable) override { top.push_back(enable); }
  // Kept apart, so that the rules' own decisions stay visible.
  void NotBuilt(int id) override { notBuilt.push_back(id); }
  int LastItem(int id) const {
    auto it = items.find(id);
    return it == items.end() ? -1 : it->second.back();
  }
  bool Touched(int id) const { return items.count(id) != 0; }
  std::map<int, std::vector<int>> items, buttons;
  std::vector<int> top;
  std::vector<int> notBuilt;
};

const int kFamilies[19] = {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0};
const int kLanguages[8] = {1, 1, 0, 0, 0, 0, 0, 0};

MenuContext IdleContext() {
  MenuContext c;
  c.familyEnabled = kFamilies;
  c.languageAvailable = kLanguages;
  c.family = 10;
  c.toolbarExists = 1;
  c.toolbarShown = 1;
  return c;
}

TEST(MenuStateTable, Columns) {
  EXPECT_EQ(MenuStateAction(1000, 1001), kMenuEnable);
  EXPECT_EQ(MenuStateAction(1000, 1011), kMenuGrey);
  EXPECT_EQ(MenuStateAction(1001, 1012), kMenuGreyUncheck);
  EXPECT_EQ(MenuStateAction(1001, 1015), kMenuEnableCheck);
  EXPECT_EQ(MenuStateAction(1014, 1014), kMenuCheck);
  EXPECT_EQ(MenuStateAction(1014, 1016), kMenuUncheck);
  for (int state = 1000; state <= 1028; ++state) EXPECT_EQ(MenuStateAction(state, 1006), kMenuKeep) << state;
  for (int state : {1006, 1010, 1017, 1022, 1026, 1028})
    for (int item = 1001; item <= 1020; ++item) EXPECT_EQ(MenuStateAction(state, item), kMenuKeep);
}

TEST(MenuStateRules, StatesAreRememberedAndOthersIgnored) {
  MenuContext c = IdleContext();
  RecordingSink sink;
  ApplyMenuState(1001, c, sink);
  EXPECT_EQ(MenuState().remembered, 1001);
  EXPECT_FALSE(sink.Touched(1006));  // printer set-up keeps its state

  RecordingSink none;
  ApplyMenuState(999, c, none);
  EXPECT_TRUE(none.items.empty());
  EXPECT_EQ(MenuState().remembered, 1001);

  RecordingSink rulesOnly;
  ApplyMenuState(-1, c, rulesOnly);
  EXPECT_EQ(MenuState().remembered, 1001);
  EXPECT_FALSE(rulesOnly.Touched(1001));
  EXPECT_TRUE(rulesOnly.Touched(1005));

  // Building the popup applies the remembered state whatever is passed.
  c.buildingPopup = 1;
  RecordingSink popup;
  ApplyMenuState(-1, c, popup);
  EXPECT_EQ(popup.items[1015].front(), kMenuEnableCheck);
  MenuState().remembered = 1000;
}

TEST(MenuStateRules, IdleProgram) {
  MenuContext c = IdleContext();
  RecordingSink sink;
  ApplyMenuState(1000, c, sink);
  EXPECT_EQ(sink.LastItem(1005), kMenuGrey);              // nothing to save
  EXPECT_EQ(sink.LastItem(1029 + 10), kMenuEnableCheck);  // current family
  EXPECT_EQ(sink.LastItem(1029 + 8), kMenuEnable);        // other families while idle
  EXPECT_FALSE(sink.Touched(1029 + 1));                   // no driver for family B
  EXPECT_EQ(sink.items[1551].back(), kMenuCheck);         // current language
  EXPECT_EQ(sink.items[1551].front(), kMenuEnable);
  EXPECT_EQ(sink.items[1553].front(), kMenuGrey);                            // file missing
  EXPECT_EQ(sink.LastItem(1016), kMenuGrey);                                 // bar display only for family R
  EXPECT_EQ(sink.items[1513], (std::vector<int>{kMenuEnable, kMenuCheck}));  // toolbar shown
  EXPECT_EQ(sink.LastItem(1512), kMenuUncheck);                              // designed layout
  EXPECT_EQ(sink.LastItem(1204), kMenuGrey);  // zoom needs stored data in the Y-t view
  EXPECT_EQ(sink.LastItem(1521), kMenuGrey);
}

TEST(MenuStateRules, ToolbarAndFullSizeItems) {
  struct Case {
    int exists, shown, fullSize;
    std::vector<int> toolbar;
    int layout;
  } cases[] = {
      {1, 1, 0, {kMenuEnable, kMenuCheck}, kMenuUncheck},
      {1, 0, 1, {kMenuEnable, kMenuUncheck}, kMenuCheck},  // hidden toolbar can be shown again
      {0, 0, 0, {kMenuGreyUncheck}, kMenuUncheck},
  };
  for (const Case& k : cases) {
    MenuContext c = IdleContext();
    c.toolbarExists = k.exists;
    c.toolbarShown = k.shown;
    c.fullSize = k.fullSize;
    RecordingSink sink;
    ApplyMenuState(-1, c, sink);
    EXPECT_EQ(sink.items[1513], k.toolbar) << k.exists << k.shown;
    EXPECT_EQ(sink.LastItem(1512), k.layout);
  }
}

TEST(MenuStateRules, OnlineWithRecording) {
  MenuContext c = IdleContext();
  c.programState = 2;
  c.recording = 1;
  c.records = 20;
  c.viewMode = 3;
  RecordingSink sink;
  ApplyMenuState(1023, c, sink);
  EXPECT_EQ(sink.LastItem(1005), kMenuGrey);       // not while recording
  EXPECT_EQ(sink.LastItem(1029 + 8), kMenuGrey);   // family only when idle
  EXPECT_EQ(sink.items[1552].front(), kMenuGrey);  // languages only when idle
  EXPECT_EQ(sink.LastItem(1504), kMenuGrey);
  EXPECT_EQ(sink.LastItem(1017), kMenuGrey);
  EXPECT_EQ(sink.LastItem(1506), kMenuGrey);  // the update only when idle
  EXPECT_EQ(sink.LastItem(1521), kMenuEnable);
  // The continuous print-out is built: no later greying takes it back.
  EXPECT_EQ(std::count(sink.notBuilt.begin(), sink.notBuilt.end(), 1521), 0);
  EXPECT_EQ(sink.buttons[1002].back(), kMenuCheck);  // start button pressed while recording
}

TEST(MenuStateRules, IntervalSizeAndUpdateEnabledAgainWhenIdle) {
  MenuContext c = IdleContext();
  c.programState = 2;
  RecordingSink online;
  ApplyMenuState(1002, c, online);
  c.programState = 0;
  RecordingSink closed;
  ApplyMenuState(1004, c, closed);
  for (int id : {1017, 1018}) {
    EXPECT_EQ(online.LastItem(id), kMenuGrey) << id;
    EXPECT_EQ(closed.LastItem(id), kMenuEnable) << id;
    EXPECT_EQ(closed.buttons[id].back(), kMenuEnable) << id;
  }
  // The update too, after a data file was open.
  c.programState = 1;
  RecordingSink file;
  ApplyMenuState(1001, c, file);
  EXPECT_EQ(file.LastItem(1506), kMenuGrey);
  EXPECT_EQ(closed.LastItem(1506), kMenuEnable);
}

// The commands whose feature is not built yet are greyed after every rule,
// in the most permissive state; instrument set-up follows the family.
TEST(MenuStateRules, CommandsNotBuiltAreGreyedLast) {
  for (int family : {0, 8, 10, 14}) {
    MenuContext c = IdleContext();
    c.family = family;
    c.programState = 1;
    c.storedDataView = 1;
    c.records = 30;
    c.viewMode = 2;
    c.ytExists = 1;
    c.timeShiftAllowed = 1;
    RecordingSink sink;
    ApplyMenuState(1001, c, sink);
    std::vector<int> want(kCommandsNotBuilt, kCommandsNotBuilt + kCommandsNotBuiltCount);
    EXPECT_EQ(sink.notBuilt, want) << family;
    EXPECT_EQ(sink.LastItem(1521), kMenuEnable);  // the rule alone enables the print-out
  }
  // The default sink greys item and button.
  class Default : public RecordingSink {
   public:
    void NotBuilt(int id) override { MenuSink::NotBuilt(id); }
  } d;
  ApplyMenuState(-1, IdleContext(), d);
  const int notBuilt = kCommandsNotBuilt[0];
  EXPECT_EQ(d.LastItem(notBuilt), kMenuGrey);
  EXPECT_EQ(d.buttons[notBuilt].back(), kMenuGrey);
  EXPECT_EQ(d.LastItem(1214), kMenuGrey);  // the time shift is not built yet
}

// Reading memory does nothing in demonstration mode: items and button are
// grey there for every family, in every state that enables them otherwise.
TEST(MenuStateRules, ReadMemoryGreyInDemonstration) {
  for (int family : {0, 8, 10, 14, 17})
    for (int state : {1000, 1001, 1003}) {
      MenuContext c = IdleContext();
      c.family = family;
      c.demoMode = 1;
      c.programState = state == 1000 ? 0 : 2;
      RecordingSink sink;
      ApplyMenuState(state, c, sink);
      // Greyed by the rules, or as not built after them.
      auto grey = [&](int id, int last) {
        return last == kMenuGrey || std::count(sink.notBuilt.begin(), sink.notBuilt.end(), id) != 0;
      };
      EXPECT_TRUE(grey(1003, sink.LastItem(1003))) << family << " " << state;
      EXPECT_TRUE(grey(1061, sink.LastItem(1061))) << family << " " << state;
      EXPECT_TRUE(grey(1003, sink.buttons[1003].back())) << family << " " << state;
    }
  MenuState().remembered = 1000;
}

TEST(MenuStateRules, PrinterSetupAndEventList) {
  MenuContext c = IdleContext();
  c.programState = 1;
  c.family = 10;
  c.records = 5;
  c.dataSets = 1;
  RecordingSink sink;
  ApplyMenuState(1001, c, sink);
  EXPECT_FALSE(sink.Touched(1006));
  EXPECT_EQ(sink.LastItem(1523), kMenuGrey);  // no event in the list
  // The picture of the view and the listing while a data file is open, not
  // while idle; item and button alike.
  for (int id : {1007, 1008}) {
    EXPECT_EQ(sink.LastItem(id), kMenuEnable) << id;
    EXPECT_EQ(sink.buttons[id].back(), kMenuEnable) << id;
  }
  RecordingSink idle;
  ApplyMenuState(1000, IdleContext(), idle);
  EXPECT_EQ(idle.LastItem(1007), kMenuGrey);
  EXPECT_EQ(idle.LastItem(1008), kMenuGrey);
  EXPECT_EQ(idle.buttons[1008].back(), kMenuGrey);
  c.events = 3;
  c.printerPresent = 0;
  RecordingSink again;
  ApplyMenuState(1001, c, again);
  EXPECT_EQ(again.LastItem(1006), kMenuGrey);
  EXPECT_EQ(again.LastItem(1523), kMenuEnable);
  c.recording = 1;
  RecordingSink recording;
  ApplyMenuState(-1, c, recording);
  EXPECT_EQ(recording.LastItem(1523), kMenuGrey);
}

TEST(MenuStateRules, BarDisplayOfOpenFile) {
  MenuContext c = IdleContext();
  c.programState = 1;
  c.storedDataView = 1;
  c.fileBlocks = 1;
  c.family = 17;
  RecordingSink sink;
  ApplyMenuState(-1, c, sink);
  EXPECT_EQ(sink.LastItem(1016), kMenuGrey);
  c.fileBlocks = 3;
  RecordingSink sink2;
  ApplyMenuState(-1, c, sink2);
  EXPECT_EQ(sink2.LastItem(1016), kMenuEnable);
}

// The rules that look at the data shown: its record count, type code and
// data sets, the pause and the continuous print-out.
TEST(MenuStateRules, DataDependentItems) {
  struct Case {
    const char* what;
    int state, storedView, recording, paused, contPrinting;
    long records;
    int type, dataSets, family;
    int item, action;
  } cases[] = {
      {"print-out of a live recording", 2, 0, 1, 0, 0, 5, 0, 0, 10, 1521, kMenuEnable},
      {"print-out not while paused", 2, 0, 1, 1, 0, 5, 0, 0, 10, 1521, kMenuGrey},
      {"print-out of stored data", 2, 1, 0, 0, 0, -5, 0, 0, 10, 1521, kMenuEnable},
      {"print-out of an empty recording", 2, 1, 0, 0, 0, 0, 0, 0, 10, 1521, kMenuGrey},
      {"print-out of an open file", 1, 1, 0, 0, 0, 30, 0, 0, 10, 1521, kMenuEnable},
      {"print-out running", 1, 1, 0, 0, 1, 30, 0, 0, 10, 1521, kMenuCheck},
      {"type 7: no Y-t recorder", 1, 1, 0, 0, 0, 30, 7, 0, 10, 1013, kMenuGrey},
      {"type 7: no X-Y recorder", 1, 1, 0, 0, 0, 30, 7, 0, 10, 1014, kMenuGrey},
      {"other type: X-Y recorder", 1, 1, 0, 0, 0, 30, 3, 0, 10, 1014, kMenuEnable},
      {"events of a file with data sets", 1, 1, 0, 0, 0, 30, 0, 2, 10, 1523, kMenuEnable},
      {"events need data sets", 1, 1, 0, 0, 0, 30, 0, 0, 10, 1523, kMenuGrey},
      {"events need family K", 1, 1, 0, 0, 0, 30, 0, 2, 17, 1523, kMenuGrey},
      {"events not while recording", 2, 0, 1, 0, 0, 30, 0, 2, 10, 1523, kMenuGrey},
  };
  for (const Case& c : cases) {
    MenuContext m = IdleContext();
    m.programState = c.state;
    m.storedDataView = c.storedView;
    m.recording = c.recording;
    m.paused = c.paused;
    m.contPrinting = c.contPrinting;
    m.records = c.records;
    m.dataTypeCode = c.type;
    m.dataSets = c.dataSets;
    m.family = c.family;
    m.fileBlocks = 1;
    m.events = 1;
    RecordingSink sink;
    ApplyMenuState(-1, m, sink);
    EXPECT_EQ(sink.LastItem(c.item), c.action) << c.what;
  }
}

TEST(RightMenu, TextRoundTripAndPartialValues) {
  ResetRightMenuItems();
  char text[kRightMenuItems + 1];
  RightMenuToText(text);
  EXPECT_EQ(std::string(text), "11100000011111111111110000000000000000000000");
  TextToRightMenu("0000000000");
  for (int i = 0; i < 10; ++i) EXPECT_EQ(RightMenuItems()[i].shown, 0);
  EXPECT_EQ(RightMenuItems()[10].shown, 1);  // beyond the value: unchanged
  TextToRightMenu("x1");
  EXPECT_EQ(RightMenuItems()[0].shown, 0);
  EXPECT_EQ(RightMenuItems()[1].shown, 1);
  ResetRightMenuItems();
}

TEST(RightMenu, HiddenItemsAndOrphanSeparators) {
  ResetRightMenuItems();
  int ids[100];
  int n = RightMenuRemovals(RightMenuItems(), ids, 100);
  std::vector<int> removed(ids, ids + n);
  // With the defaults the groups 20006 to 20010 are all hidden: their
  // separators go (20005 .. 20009), so nothing dangles after group 20005.
  for (int sep = 20005; sep <= 20009; ++sep)
    EXPECT_NE(std::find(removed.begin(), removed.end(), sep), removed.end()) << sep;
  for (int sep = 20001; sep <= 20004; ++sep)
    EXPECT_EQ(std::find(removed.begin(), removed.end(), sep), removed.end()) << sep;
  EXPECT_NE(std::find(removed.begin(), removed.end(), 1210), removed.end());
  EXPECT_EQ(std::find(removed.begin(), removed.end(), 1214), removed.end());

  // Everything shown: nothing removed.
  RightMenuItem all[kRightMenuItems];
  for (int i = 0; i < kRightMenuItems; ++i)
    all[i] = {RightMenuItems()[i].command, 1, RightMenuItems()[i].group};
  EXPECT_EQ(RightMenuRemovals(all, ids, 100), 0);
}

TEST(MenuTables, StructureIsBalanced) {
  for (int which = 0; which < 2; ++which) {
    int count = 0;
    MenuItemDef* t = which == 0 ? MainMenuTable(&count) : RightMenuTable(&count);
    int depth = 1;
    for (int i = 0; i < count; ++i) {
      if (t[i].flags == kMenuPopup) ++depth;
      if (t[i].flags == kMenuEnd) --depth;
    }
    EXPECT_EQ(depth, 0) << which;
    EXPECT_EQ(t[count - 1].flags, kMenuEnd);
  }
}

TEST(MenuTables, MemoryFileExtensions) {
  EXPECT_STREQ(MemoryFileExtension(0), ".MDA");
  EXPECT_STREQ(MemoryFileExtension(10), ".MDV");
  EXPECT_STREQ(MemoryFileExtension(17), "");
}

}  // namespace
