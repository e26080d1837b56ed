/*
 * Decides what the menus offer: it holds both menus and the switchable popup items as data, and
 * turns a snapshot of the program into enable, grey and check actions. A request passes through
 * three layers: the row actions of a numbered state, then rules computed from the context, and
 * finally the greying of commands without a handler. Where layers touch the same item, the action
 * sent last decides, so their order is the priority. The last numbered state is kept between calls
 * so that a popup built later can be brought to it.
 */
#include "core/shell/menu_state.h"

#include <cstring>
#include <vector>

#include "core/shell/command_support.h"
#include "core/shell/menu_commands.h"

namespace {
MenuStateModel g_menuState;
}  // namespace
MenuStateModel& MenuState() { return g_menuState; }
namespace {
RightMenuItem g_rightMenuItems[kRightMenuItems];
}  // namespace
// Returning a reference to the array, not a pointer, keeps its length in the type;
// ResetRightMenuItems relies on that for its sizeof.
RightMenuItemsArray& RightMenuItems() { return g_rightMenuItems; }

namespace {

// Families take the commands 1029 to 1047 and languages 1551 to 1558. FixedRules and
// ApplyMenuState loop over the literals 19 and 8, so a changed count has to be changed there as
// well.
constexpr int kFamilies = 19;
constexpr int kLanguages = 8;

struct MenuTables {
  std::vector<MenuItemDef> main;
  std::vector<MenuItemDef> right;
};
MenuTables g_tables;

void Item(std::vector<MenuItemDef>& t, int text, int command) {
  t.push_back({0, static_cast<uintptr_t>(text), static_cast<uintptr_t>(command)});
}
// A separator gets an id only where RightMenuRemovals may have to name it; id 0 marks one that is
// not meant to be removed.
void Separator(std::vector<MenuItemDef>& t, int id = 0) {
  t.push_back({kMenuSeparator, 0, static_cast<uintptr_t>(id)});
}
void Popup(std::vector<MenuItemDef>& t, int text) {
  t.push_back({kMenuPopup, static_cast<uintptr_t>(text), 0});
}
void End(std::vector<MenuItemDef>& t) { t.push_back({kMenuEnd, 0, 0}); }
// Pairs consecutive texts with consecutive commands, so both id ranges must run without gaps:
// text0 31014 and cmd0 1301 with n = 4 end at 31017 and 1304.
void Items(std::vector<MenuItemDef>& t, int text0, int cmd0, int n) {
  for (int i = 0; i < n; ++i) Item(t, text0 + i, cmd0 + i);
}

// Popups nest by position alone: an End closes the innermost open popup, so moving an entry across
// one moves it to another sub-menu.
void BuildMainTable(std::vector<MenuItemDef>& t) {
  Popup(t, 31000);  // File
  Popup(t, 31001);
  Item(t, 31002, cmd::kOpenFile);
  Item(t, 31003, cmd::kReadMemory2);
  End(t);
  Item(t, 31004, cmd::kStart);
  Item(t, 31005, cmd::kStopRecording);
  Item(t, 31006, cmd::kSave);
  Item(t, 31007, cmd::kClose);
  Separator(t);
  Item(t, 31009, cmd::kPrinterSetup);
  Item(t, 31010, cmd::kPrintPicture);
  Item(t, 31012, cmd::kContPrint);
  Item(t, 31011, cmd::kPrintList);
  Item(t, 31013, cmd::kPrintEvents);
  Separator(t);
  Item(t, 31018, cmd::kExit);
  End(t);

  Popup(t, 31072);  // Edit
  Items(t, 31014, 1301, 4);
  // Command 1305 continues the row above but its text id does not, so it needs its own entry.
  Item(t, 31078, 1305);
  Separator(t);
  Popup(t, 31034);
  Items(t, 31035, cmd::kLabelsFirst, 4);
  End(t);
  Separator(t);
  Item(t, 31065, 1214);
  End(t);

  Popup(t, 31073);  // View
  Items(t, 31020, cmd::kChannelWindows, 5);
  Separator(t);
  Popup(t, 31030);
  Item(t, 31031, cmd::kClockTime);
  Item(t, 31032, cmd::kDurations);
  End(t);
  Item(t, 31039, cmd::kFullSize);
  Item(t, 31040, cmd::kToolbar);
  Item(t, 31041, cmd::kBarScope);
  Popup(t, 31044);
  Item(t, 31045, 1204);
  Separator(t);
  Item(t, 31046, 1205);
  Item(t, 31049, 1210);
  Item(t, 31050, 1209);
  Item(t, 31051, 1208);
  Separator(t);
  Item(t, 31052, 1211);
  Item(t, 31053, 1212);
  Item(t, 31054, 1213);
  Item(t, 31055, 1207);
  End(t);
  Item(t, 31069, cmd::kDisplaySetup);
  End(t);

  Popup(t, 31074);  // Instrument
  Popup(t, 31026);
  Items(t, 6250, cmd::kFamilyBase, kFamilies);
  End(t);
  Item(t, 31075, 1535);
  Item(t, 31027, cmd::kInstrumentSetup);
  Item(t, 31008, cmd::kReadMemory);
  End(t);

  Popup(t, 31019);  // Options
  Item(t, 31025, cmd::kChannels);
  Item(t, 31028, cmd::kSamplingInterval);
  Item(t, 31029, cmd::kRecordingSize);
  Popup(t, 31033);
  Items(t, 6200, cmd::kLanguageBase, kLanguages);
  End(t);
  Separator(t);
  Item(t, 31305, cmd::kUpdate);
  Separator(t);
  Item(t, 31042, cmd::kLoadSettings);
  Item(t, 31043, cmd::kSaveSettingsAs);
  End(t);

  Popup(t, 31056);  // Help
  Item(t, 31057, cmd::kManual);
  Item(t, 31062, cmd::kFamilyManual);
  Item(t, 31097, cmd::kDemoShow);
  Separator(t);
  Item(t, 31077, cmd::kSupportPage);
  Item(t, 31064, cmd::kAbout);
  End(t);
  // The second End in a row closes the menu bar itself, after the one that closed the last
  // sub-menu.
  End(t);
}

void BuildRightTable(std::vector<MenuItemDef>& t) {
  Item(t, 31067, 1532);
  Item(t, 31066, 1531);
  Item(t, 31068, 1534);
  Separator(t);
  Item(t, 31065, 1214);
  Separator(t, 20001);
  Item(t, 31045, 1204);
  Item(t, 31046, 1205);
  Item(t, 31049, 1210);
  Item(t, 31050, 1209);
  Item(t, 31051, 1208);
  Item(t, 31052, 1211);
  Item(t, 31053, 1212);
  Item(t, 31054, 1213);
  Item(t, 31055, 1207);
  Separator(t, 20002);
  Items(t, 31014, 1301, 4);
  Item(t, 31078, 1305);
  Separator(t, 20003);
  Items(t, 31035, cmd::kLabelsFirst, 4);
  Separator(t, 20004);
  Item(t, 31025, cmd::kChannels);
  Item(t, 31069, cmd::kDisplaySetup);
  Item(t, 31070, cmd::kCalcChannels);
  Item(t, 31041, cmd::kBarScope);
  Item(t, 31076, 1536);
  Separator(t, 20005);
  Item(t, 31002, cmd::kOpenFile);
  Item(t, 31003, cmd::kReadMemory2);
  Separator(t, 20006);
  Item(t, 31004, cmd::kStart);
  Item(t, 31005, cmd::kStopRecording);
  Item(t, 31006, cmd::kSave);
  Item(t, 31007, cmd::kClose);
  Separator(t, 20007);
  Item(t, 31009, cmd::kPrinterSetup);
  Item(t, 31010, cmd::kPrintPicture);
  Item(t, 31011, cmd::kPrintList);
  Item(t, 31012, cmd::kContPrint);
  Item(t, 31013, cmd::kPrintEvents);
  Separator(t, 20008);
  Item(t, 31027, cmd::kInstrumentSetup);
  Item(t, 31028, cmd::kSamplingInterval);
  Item(t, 31029, cmd::kRecordingSize);
  Item(t, 31031, cmd::kClockTime);
  Item(t, 31032, cmd::kDurations);
  Item(t, 31042, cmd::kLoadSettings);
  Item(t, 31043, cmd::kSaveSettingsAs);
  Separator(t, 20009);
  Item(t, 31057, cmd::kManual);
  Item(t, 31062, cmd::kFamilyManual);
  Item(t, 31097, cmd::kDemoShow);
  // This separator has no id and the set-up command below is not among the switchable items, so
  // both stay even when the user hides everything else.
  Separator(t);
  Item(t, 31071, cmd::kRightMenuSetup);
  End(t);
}

// The position of an entry is also its position in the text of RightMenuToText, so reordering
// makes an existing text switch other items. Groups must not decrease from entry to entry, since
// RightMenuRemovals finds empty groups by comparing neighbours. 16 of the 44 items start out
// shown.
const RightMenuItem kRightDefaults[kRightMenuItems] = {
    {1214, 1, 20001}, {1204, 1, 20002}, {1205, 1, 20002}, {1210, 0, 20002}, {1209, 0, 20002},
    {1208, 0, 20002}, {1211, 0, 20002}, {1212, 0, 20002}, {1213, 0, 20002}, {1207, 1, 20002},
    {1301, 1, 20003}, {1302, 1, 20003}, {1305, 1, 20003}, {1303, 1, 20003}, {1304, 1, 20003},
    {1072, 1, 20004}, {1073, 1, 20004}, {1074, 1, 20004}, {1075, 1, 20004}, {1019, 1, 20005},
    {1503, 1, 20005}, {1511, 1, 20005}, {1514, 0, 20006}, {1536, 0, 20006}, {1001, 0, 20006},
    {1061, 0, 20006}, {1002, 0, 20007}, {1011, 0, 20007}, {1005, 0, 20007}, {1004, 0, 20007},
    {1006, 0, 20008}, {1007, 0, 20008}, {1008, 0, 20008}, {1521, 0, 20008}, {1523, 0, 20008},
    {1502, 0, 20009}, {1017, 0, 20009}, {1018, 0, 20009}, {1091, 0, 20009}, {1092, 0, 20009},
    {1504, 0, 20009}, {1022, 0, 20009}, {1102, 0, 20010}, {1108, 0, 20010},
};

struct RightMenuInit {
  RightMenuInit() { ResetRightMenuItems(); }
};
// Fills the item list before main runs. The defaults are constants that need no run-time set-up,
// so they are ready by then.
RightMenuInit g_rightInit;

// The non-zero entries of the state table: {state, action, items..., 0}.
struct StateRow {
  int state;
  int action;
  // Unused places are zero. The search compares all ten places without stopping at a zero, so 0
  // must not be asked for as an item.
  int items[10];
};
// One state has a row for each action it needs, and an item in none of them is left as it was. The
// view states 1012 to 1016 check their own item and uncheck the other four, which makes the views
// exclusive.
const StateRow kStateRows[] = {
    {1000, kMenuEnable, {1001, 1002, 1003, 1009, 1010, 1017, 1018, 1019, 1020}},
    {1000, kMenuGrey, {1004, 1005, 1007, 1008, 1011}},
    {1001, kMenuEnable, {1001, 1002, 1003, 1004, 1005, 1007, 1008}},
    {1001, kMenuGrey, {1011, 1020}},
    {1001, kMenuGreyUncheck, {1012}},
    {1001, kMenuUncheck, {1013, 1014}},
    {1001, kMenuEnableCheck, {1015}},
    {1002, kMenuEnable, {1001, 1002, 1003, 1004, 1005, 1007, 1012}},
    {1002, kMenuGrey, {1008, 1011, 1020}},
    {1003, kMenuEnable, {1001, 1002, 1003, 1004, 1005, 1007, 1008}},
    {1003, kMenuGrey, {1011, 1020}},
    {1003, kMenuGreyUncheck, {1012}},
    {1004, kMenuEnable, {1001, 1002, 1003, 1012, 1020}},
    {1004, kMenuGrey, {1004, 1005, 1007, 1008, 1011}},
    {1005, kMenuEnable, {1005}},
    {1011, kMenuEnable, {1005, 1008}},
    {1011, kMenuGrey, {1011}},
    {1012, kMenuCheck, {1012}},
    {1012, kMenuUncheck, {1013, 1014, 1015, 1016}},
    {1013, kMenuCheck, {1013}},
    {1013, kMenuUncheck, {1012, 1014, 1015, 1016}},
    {1014, kMenuCheck, {1014}},
    {1014, kMenuUncheck, {1012, 1013, 1015, 1016}},
    {1015, kMenuCheck, {1015}},
    {1015, kMenuUncheck, {1012, 1013, 1014, 1016}},
    {1016, kMenuCheck, {1016}},
    {1016, kMenuUncheck, {1012, 1013, 1014, 1015}},
    {1023, kMenuEnable, {1011}},
    {1023, kMenuGrey, {1005, 1008}},
    {1024, kMenuEnable, {1012}},
    {1025, kMenuGrey, {1012}},
};

// These two helpers choose availability and check mark separately; an item that needs both decided
// gets two calls.
int EnableAction(bool on) { return on ? kMenuEnable : kMenuGrey; }
int CheckAction(bool on) { return on ? kMenuCheck : kMenuUncheck; }

// An item and its toolbar button get the same action.
void Both(MenuSink& sink, int id, int action) {
  sink.Item(id, action);
  sink.Button(id, action);
}

// Runs after the state column and may replace its result: column 1005 enables saving, but with a
// recording running the first rule here greys it again.
void FixedRules(const MenuContext& c, MenuSink& sink) {
  const bool idle = c.programState == 0;
  const bool online = c.programState == 2;

  // Save.
  Both(sink, cmd::kSave, EnableAction(!c.recording && c.records != 0));

  // Labels.
  bool labels = (c.ytExists || c.xyExists) && !c.recording && c.storedDataView;
  for (int id = 1072; id <= 1075; ++id) {
    bool on = labels;
    // 1074 and 1075 also need a valid label index in the current view. In view 2, index 0 of 3
    // labels enables them, while the default index -1 greys them.
    if (on && id >= 1074) {
      if (c.viewMode == 2)
        on = c.ytLabel >= 0 && c.ytLabel < c.ytLabelCount;
      else if (c.viewMode == 4)
        on = c.xyLabel >= 0 && c.xyLabel < c.xyLabelCount;
      else
        on = false;
    }
    sink.Item(id, EnableAction(on));
  }
  sink.Button(1072, EnableAction(labels));

  // Time display.
  Both(sink, cmd::kDurations, CheckAction(!c.clockTimes));
  Both(sink, cmd::kClockTime, CheckAction(c.clockTimes != 0));

  // Families.
  for (int n = 0; n < 19; ++n) {
    // Without a flag array no family item is touched, and a family that is switched off keeps
    // whatever state it had.
    if (!c.familyEnabled || !c.familyEnabled[n]) continue;
    if (n == c.family) {
      sink.Item(cmd::kFamilyBase + n, kMenuEnableCheck);
    } else {
      // No single action both unchecks and enables, so the mark and the availability are sent one
      // after the other.
      sink.Item(cmd::kFamilyBase + n, kMenuUncheck);
      sink.Item(cmd::kFamilyBase + n, EnableAction(idle));
    }
  }
  if (c.demoMode) {
    // The demonstration has no instrument memory to read: the read-out does
    // nothing there, for every family, so its items and button are grey.
    Both(sink, cmd::kReadMemory, kMenuGrey);
    sink.Item(cmd::kReadMemory2, kMenuGrey);
    Both(sink, cmd::kInstrumentSetup, EnableAction(idle && c.family != 0));
  } else if (!idle) {
    Both(sink, cmd::kInstrumentSetup, kMenuGrey);
  }

  // Views.
  Both(sink, cmd::kChannelWindows, EnableAction(ChannelViewAvailable(c)));
  Both(sink, cmd::kYtRecorder, EnableAction(YtViewAvailable(c)));
  Both(sink, cmd::kLogger, EnableAction(LoggerViewAvailable(c)));
  Both(sink, cmd::kBarDisplay, EnableAction(BarViewAvailable(c)));
  // Only the button shows this mark; the menu item is not changed here.
  sink.Button(cmd::kStart, CheckAction(online && c.recording));
  // The interval and the recording size change only while idle. No column
  // after the first one enables them, so the rule gives them back when the
  // program is idle again (after a close).
  Both(sink, cmd::kSamplingInterval, EnableAction(idle));
  Both(sink, cmd::kRecordingSize, EnableAction(idle));
  // The update runs only while idle (its installer replaces the program).
  sink.Item(cmd::kUpdate, EnableAction(idle));

  // Copy and navigation.
  if (c.mouse && c.storedDataView && !idle) {
    sink.Item(1301, kMenuEnable);
    bool logger = c.viewMode == 3 && c.loggerExists;
    sink.Item(1302, EnableAction(logger));
    sink.Item(1305, EnableAction(logger));
  } else {
    sink.Item(1301, kMenuGrey);
    sink.Item(1302, kMenuGrey);
    sink.Item(1305, kMenuGrey);
  }
  bool cut = (c.viewMode == 2 || c.viewMode == 3) && c.storedDataView && !idle;
  sink.Item(1303, EnableAction(cut));
  sink.Item(1304, EnableAction(cut));
}

// Last of all: what has no handler yet stays grey, whatever the rules above
// decided; instrument set-up follows the set-up command of the family.
void GreyCommandsNotBuilt(const MenuContext& c, MenuSink& sink) {
  for (int i = 0; i < kCommandsNotBuiltCount; ++i) sink.NotBuilt(kCommandsNotBuilt[i]);
  if (!CommandHasHandler(cmd::kInstrumentSetup, c.family, c.demoMode)) sink.NotBuilt(cmd::kInstrumentSetup);
  // Whether memory can be read depends on the family and on demonstration mode, so these two are
  // asked about on each run instead of standing in the fixed list.
  for (int command : {cmd::kReadMemory, cmd::kReadMemory2})
    if (!CommandHasHandler(command, c.family, c.demoMode)) sink.NotBuilt(command);
}

}  // namespace

MenuItemDef* MainMenuTable(int* count) {
  // Filled once and never extended afterwards, so the returned pointer stays valid and values the
  // caller writes into the table are still there at the next call.
  if (g_tables.main.empty()) BuildMainTable(g_tables.main);
  if (count) *count = static_cast<int>(g_tables.main.size());
  return g_tables.main.data();
}

MenuItemDef* RightMenuTable(int* count) {
  if (g_tables.right.empty()) BuildRightTable(g_tables.right);
  if (count) *count = static_cast<int>(g_tables.right.size());
  return g_tables.right.data();
}

void ResetRightMenuItems() { memcpy(RightMenuItems(), kRightDefaults, sizeof RightMenuItems()); }

// out must hold 45 characters, the 44 flags and the closing zero.
void RightMenuToText(char* out) {
  for (int i = 0; i < kRightMenuItems; ++i) out[i] = RightMenuItems()[i].shown ? '1' : '0';
  out[kRightMenuItems] = 0;
}

void TextToRightMenu(const char* text) {
  // A shorter text leaves the remaining items as they are, so a caller who wants defaults for them
  // must reset first. A character other than '1' hides its item.
  for (int i = 0; i < kRightMenuItems && text[i]; ++i) RightMenuItems()[i].shown = text[i] == '1';
}

// Group g stands between the separators g - 1 and g, and lastGroup is the latest group with a
// shown item. The defaults show nothing beyond group 20005, so the separators 20006 to 20009 are
// listed in the loop and 20005 after it.
int RightMenuRemovals(const RightMenuItem* items, int* out, int max) {
  int n = 0;
  auto add = [&](int id) {
    // Ids beyond max are dropped without notice. 44 places are too few: the defaults alone give 47
    // entries, 28 hidden items and 19 separator entries, because a separator id can repeat.
    if (n < max) out[n++] = id;
  };
  int lastGroup = 20000;
  for (int i = 0; i < kRightMenuItems; ++i) {
    const RightMenuItem& item = items[i];
    // A gap of more than one means that the group before this item showed nothing, so the
    // separator between the two is surplus. It is listed again for each further item until one is
    // shown.
    if (item.group > lastGroup + 1) add(item.group - 1);
    if (item.shown)
      lastGroup = item.group;
    else
      add(item.command);
  }
  // With no shown item in the final group, the separator after the last shown group would stand
  // directly before the unnumbered one.
  if (lastGroup < items[kRightMenuItems - 1].group) add(lastGroup);
  return n;
}

int MenuStateAction(int state, int item) {
  int action = kMenuKeep;
  for (const StateRow& row : kStateRows) {
    if (row.state != state) continue;
    for (int id : row.items)
      if (id == item) action = row.action;
  }
  // If several rows of a state named the same item, the last row would win.
  return action;
}

bool BarViewAvailable(const MenuContext& c) {
  // With nothing open there is no data to judge by, so the family alone decides.
  if (c.programState == 0) return c.family == 17;
  if (c.storedDataView) return c.fileBlocks > 1;
  return c.liveHarmonics != 0;
}
bool YtViewAvailable(const MenuContext& c) { return !c.liveHarmonics; }
bool LoggerViewAvailable(const MenuContext& c) { return !c.liveHarmonics; }
bool ChannelViewAvailable(const MenuContext& c) {
  // Stored data rules this view out, but only while the program is not idle; an idle program
  // ignores a stored-data flag left set.
  return !c.liveHarmonics && (c.programState == 0 || !c.storedDataView);
}

const char* MemoryFileExtension(int family) {
  switch (family) {
    case 0: return ".MDA";
    case 8: return ".MDM";
    case 10: return ".MDV";
    case 14: return ".MDN";
    default: return "";
  }
}

// The blocks below run in order of priority: several of them overwrite what FixedRules has just
// decided, so moving that call down would undo them.
void ApplyMenuState(int state, const MenuContext& c, MenuSink& sink) {
  bool column = state >= 1000 && state <= 1028;
  if (c.buildingPopup) {
    // A new popup has not seen the earlier state changes, so the remembered column is replayed
    // whatever the caller passed.
    column = MenuState().remembered >= 1000 && MenuState().remembered <= 1028;
    state = MenuState().remembered;
  } else if (!column && state >= 0) {
    return;
  }
  if (column) {
    for (int item = 1001; item <= 1020; ++item) {
      int action = MenuStateAction(state, item);
      if (action != kMenuKeep) Both(sink, item, action);
    }
    // Set only when a column was applied; a call with a negative state refreshes the rules and
    // leaves the remembered state alone.
    MenuState().remembered = state;
  }
  FixedRules(c, sink);

  const bool idle = c.programState == 0;
  for (int i = 0; i < 8; ++i) {
    bool available = c.languageAvailable && c.languageAvailable[i];
    // Each language gets its availability and its mark separately, so the current one stays
    // checked while it is grey during a measurement. A missing array counts as no language
    // available.
    sink.Item(cmd::kLanguageBase + i, EnableAction(idle && available));
    sink.Item(cmd::kLanguageBase + i, CheckAction(i == c.currentLanguage));
  }

  // This rule only takes away: with stored data in the Y-t view the items are left as they stand,
  // not enabled. The two buttons belong to the toolbar, so building a popup leaves them alone.
  if (!(c.viewMode == 2 && c.ytExists && c.storedDataView)) {
    for (int id : {1204, 1205, 1207, 1208, 1209, 1210, 1211, 1212, 1213, 1531, 1532, 1534})
      sink.Item(id, kMenuGrey);
    if (!c.buildingPopup) {
      sink.Button(1205, kMenuGreyUncheck);
      sink.Button(1207, kMenuGreyUncheck);
    }
  }

  if (c.demoMode && state == 1000 && !c.buildingPopup) sink.TopMenus(c.showState != 0);

  sink.Button(cmd::kManual, kMenuEnable);
  // A show starts only outside demonstration mode: there the command would
  // do nothing.
  Both(sink, cmd::kDemoShow, EnableAction(!c.demoMode));
  if (!c.toolbarExists) {
    sink.Item(cmd::kToolbar, kMenuGreyUncheck);
  } else {
    sink.Item(cmd::kToolbar, kMenuEnable);
    sink.Item(cmd::kToolbar, CheckAction(c.toolbarShown != 0));
  }
  sink.Item(cmd::kFullSize, CheckAction(c.fullSize != 0));

  if (c.contPrinting) {
    // While continuous printing runs, the item is grey but keeps a check mark to show it.
    sink.Item(cmd::kContPrint, kMenuGrey);
    sink.Item(cmd::kContPrint, kMenuCheck);
  } else {
    // Printing can start on live data only during an unpaused recording, and on stored data only
    // when records exist, online or from an open file.
    bool live = c.programState == 2 && !c.storedDataView && c.recording && !c.paused;
    bool stored =
        (c.programState == 2 && c.storedDataView && c.records != 0) || (c.programState == 1 && c.records > 0);
    sink.Item(cmd::kContPrint, kMenuUncheck);
    sink.Item(cmd::kContPrint, EnableAction(live || stored));
  }

  if (c.programState == 2) Both(sink, cmd::kLoadSettings, kMenuGrey);

  // Overrides the Y-t decision of FixedRules for this kind of data, so it has to come after that
  // call.
  if (c.programState != 0 && c.dataTypeCode == 7) {
    sink.Item(cmd::kYtRecorder, kMenuGrey);
    sink.Item(cmd::kXyRecorder, kMenuGrey);
  } else {
    sink.Item(cmd::kXyRecorder, EnableAction(LoggerViewAvailable(c)));
  }

  if (c.liveHarmonics) {
    // Replaces what the column said about stopping: with live harmonics it is possible only
    // online, in view 5 and for family 17.
    sink.Item(cmd::kStopRecording, EnableAction(c.programState == 2 && c.viewMode == 5 && c.family == 17));
    sink.Item(cmd::kSave, kMenuGrey);
  }

  if (!c.mouse) sink.Item(1301, kMenuGrey);

  if (c.viewMode == 5 && c.barExists && c.barScopeExists)
    sink.Item(cmd::kBarScope, c.barScopeVisible ? kMenuEnableCheck : kMenuUncheck);
  else
    sink.Item(cmd::kBarScope, kMenuGreyUncheck);

  sink.Item(cmd::kPrintEvents, EnableAction(!idle && c.family == 10 && c.records != 0 && !c.recording &&
                                             c.dataSets > 0 && c.events > 0));
  // Without a printer, printer set-up is grey; otherwise it keeps its state
  // (the main window enables it when a printer appears).
  if (!c.printerPresent) sink.Item(cmd::kPrinterSetup, kMenuGrey);
  sink.Item(1214, EnableAction(c.timeShiftAllowed != 0));

  // Must remain the last call, since any rule after it could enable a command that nothing
  // handles.
  GreyCommandsNotBuilt(c, sink);
}
