// The calibrator 74C and the meter 73I on the line and in their set-up
// window: the instruments found, the one chosen, what the window shows and
// which of its buttons are usable; reading an instrument's settings into the
// tables, sending the tables to one instrument or to all, the start and stop
// commands of the 74C's programs, and the clock, memory and battery
// services. Every operation first selects the instrument with "ADDR n".
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "protocols/bus_link.h"

namespace family_i {

enum CalDataState { kCalShowsNothing = 0, kCalShowsFile = 1, kCalShowsInstrument = 2 };

struct CalDialogModel {
  uint8_t addresses[15] = {};
  int count = 0;
  int selected = -1;  // the list's chosen instrument
  int shown = -1;     // the entry shown in the address box
  int state = kCalShowsNothing;
  std::string comment;
  bool firstSearch = false;  // the search at opening reads the instrument it finds
  double firmware = 0;       // of the 73I last identified, 0 unknown
  int variant = 0;           // 0 "qvl 73m", 1 "qvl 73i"
};
CalDialogModel& CalDialog();

struct CalBus {
  BusLink* link = nullptr;
  bool demonstration = false;
};
// The chosen entry lies within the found list, outside demonstration mode,
// with a link.
bool CalSelectionValid(const CalBus& bus);

// The instruments of the model in force: addresses 3 and 7 in
// demonstration mode, else those whose identification names the model.
int FindCalibrators(CalBus& bus);
struct CalAddressBox {
  std::vector<std::string> entries;
  std::string countText;
  int selected = -1;
};
// The address box after a search: the chosen index becomes
// min(max(chosen, 0), count - 1), and the shown one.
CalAddressBox FillCalAddressBox();

int ReadCalibratorSetup(CalBus& bus);
int SendCalibratorSetup(CalBus& bus, int address);
int SendCalibratorSetupToAll(CalBus& bus);
int SetCalibratorClock(CalBus& bus);
int ClearCalibratorMemory(CalBus& bus);
// The start and stop commands 0 to 5: "STRT:RAMP", "STOP:RAMP", "STRT:INT",
// "STOP:INT", "STRT:REC", "STOP:REC". 1 acknowledged.
int StartStopProgram(CalBus& bus, int index);
// "h:mm:ss, weekday" of the instrument's clock ("- - - -" when it cannot be
// read), the PC clock's (pcNow) without a valid selection.
std::string ReadCalibratorClockText(CalBus& bus, int64_t pcNow);
// "12.3 V" (0 to 20 V), or "- - - -".
std::string ReadBatteryText(CalBus& bus);

// One entry by its query / its setting command (entries without a command
// are not transferred: 1). 1 done, 0 failed.
int QueryCalParam(BusLink& link, int table, int entry);
int SendCalParam(BusLink& link, int table, int entry);
// Every entry of a table with a command, in order.
int QueryCalTable(BusLink& link, int table);
int SendCalTable(BusLink& link, int table);

// Whether each button and box of the window is usable now.
std::vector<std::pair<int, bool>> CalControlStates();

}  // namespace family_i
