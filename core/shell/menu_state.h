// The menu bar and the right-button menu as constant tables of text ids and
// command ids, the table of menu states that enable, grey, check and uncheck
// the items 1001 to 1020, and the fixed rules that follow the family, the view,
// the data and the options. The rules work on a MenuContext (what the program
// is doing) and report their decisions to a MenuSink (the real menu and
// toolbar, or a test's recorder).
#pragma once

#include <cstdint>
#include <string>

// One entry of a menu table: a sub-menu (flags 0x0010) is followed by its
// entries and their own end entry (flags 0xFFFF).
struct MenuItemDef {
  uint16_t flags;
  uintptr_t text;     // a text id below 0x10000, else the address of a literal
  uintptr_t command;  // command id; for a sub-menu the builder stores the sub-menu here
};
constexpr uint16_t kMenuPopup = 0x0010;
constexpr uint16_t kMenuSeparator = 0x0800;
constexpr uint16_t kMenuEnd = 0xFFFF;

// The tables are filled when first used; the builder writes sub-menu handles
// into them.
MenuItemDef* MainMenuTable(int* count);
MenuItemDef* RightMenuTable(int* count);

// Switchable items of the right-button menu.
struct RightMenuItem {
  int command;
  int shown;
  int group;  // the separator id the item follows + 1; 20010 are the manuals
};
constexpr int kRightMenuItems = 44;
using RightMenuItemsArray = RightMenuItem[kRightMenuItems];
RightMenuItemsArray& RightMenuItems();
void ResetRightMenuItems();
// "rmenu": 44 characters, '1' shown, '0' hidden.
void RightMenuToText(char* out);
void TextToRightMenu(const char* text);
// Ids to remove from a freshly built right-button menu (hidden items and the
// separators left without items), in removal order.
int RightMenuRemovals(const RightMenuItem* items, int* out, int max);

// Menu actions of the state table.
enum MenuAction : int {
  kMenuKeep = 0,
  kMenuEnable = 1,
  kMenuGrey = 2,
  kMenuCheck = 3,
  kMenuUncheck = 4,
  kMenuGreyUncheck = 5,
  kMenuEnableCheck = 6,
};
// Action of state (1000..1028) on item (1001..1020).
int MenuStateAction(int state, int item);

// Everything the menu rules look at.
struct MenuContext {
  int programState = 0;  // 0 idle, 1 data file open, 2 online
  int viewMode = 0;
  int family = 0;
  const int* familyEnabled = nullptr;  // 19 flags
  int demoMode = 0;
  int showState = 4;
  int recording = 0;
  long records = 0;
  int paused = 0;
  int storedDataView = 0;
  int liveHarmonics = 0;
  int ytExists = 0, xyExists = 0, loggerExists = 0, barExists = 0;
  int barScopeExists = 0, barScopeVisible = 0;
  int ytLabel = -1, ytLabelCount = 0, xyLabel = -1, xyLabelCount = 0;
  int clockTimes = 0;
  int mouse = 1;
  int toolbarExists = 0, toolbarShown = 0;
  int fullSize = 0;
  int contPrinting = 0;
  int printerPresent = 1;  // a default printer was found (start-up, WM_WININICHANGE)
  int events = 0;          // entries in the event list of the last readout
  int dataTypeCode = 0;
  int fileBlocks = 0;
  int dataSets = 0;
  int timeShiftAllowed = 0;
  int currentLanguage = 0;
  const int* languageAvailable = nullptr;  // 8 flags
  int buildingPopup = 0;                   // the right-button menu is the target
};

class MenuSink {
 public:
  virtual ~MenuSink() = default;
  // One menu action on an item.
  virtual void Item(int id, int action) = 0;
  // The same action on the toolbar button of the command.
  virtual void Button(int id, int action) = 0;
  // Greys or enables the first six sub-menus of the menu bar.
  virtual void TopMenus(int enable) = 0;
  // A command whose feature is not built yet: its item and button are grey
  // whatever the rules decided. Applied after all rules.
  virtual void NotBuilt(int id) {
    Item(id, kMenuGrey);
    Button(id, kMenuGrey);
  }
};

struct MenuStateModel {
  int remembered = 1000;
};
MenuStateModel& MenuState();

// state 1000..1028: that column, remembered, then the fixed rules; negative:
// only the fixed rules; anything else: nothing. While the popup is built, the
// remembered state is applied to it whatever was passed.
void ApplyMenuState(int state, const MenuContext& c, MenuSink& sink);

// Availability of the views.
bool BarViewAvailable(const MenuContext& c);
bool YtViewAvailable(const MenuContext& c);
bool LoggerViewAvailable(const MenuContext& c);
bool ChannelViewAvailable(const MenuContext& c);

// The memory-file extension of a family for the second read-memory item, "" for none.
const char* MemoryFileExtension(int family);
