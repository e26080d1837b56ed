// The rules of the multimeter set-up window: its list of found devices and
// which one is chosen, the state of what it shows (nothing, a set-up file,
// a meter's set-up), which buttons are usable, and the texts of the address
// box and the device version.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "drivers/family_i/portable/meter_transfer.h"

namespace family_i {

enum SetupState { kShowsNothing = 0, kShowsFile = 1, kShowsMeter = 2 };

struct MeterDialogModel {
  FoundDevice found[15];
  int count = 0;
  int16_t listSelected = 0;  // the list's chosen entry, 0 after a clear
  int16_t shown = -1;        // the entry chosen in the address box, -1 none
  int state = kShowsNothing;
  int comIndex = 0;          // -1 the program's link
  bool borrowed = false;
  bool demonstration = false;
  std::string comment;       // at most 400 characters
};
MeterDialogModel& MeterDialog();

// The devices a demonstration search lists: three meters of classes 4, 2
// and 1, a class 8 meter, the adapter, a scanner, the calibrator 74C and the
// meter 73I.
std::vector<FoundDevice> DemoDevices();
// Replaces the found list.
void SetFoundDevices(const std::vector<FoundDevice>& devices);

// The address box: its entries (an address, or the name of the adapter,
// scanner, 74C or 73I), the count text, and the entry it selects (the
// list's chosen one, within the list; -1 for none), whose class becomes
// current.
struct AddressBox {
  std::vector<std::string> entries;
  std::string countText;
  int selected = -1;
};
AddressBox FillAddressBox();
// An entry chosen in the address box: it becomes the selected entry, its
// class current, and nothing is shown.
void ChooseEntry(int index);
// The selected entry, NULL when none.
const FoundDevice* SelectedDevice();

// Whether each control of the window is usable now.
std::vector<std::pair<int, bool>> SetupControlStates();
// The device version text: the class of a loaded file without a device,
// the model and version of the selected device.
std::string DeviceVersionText();

// Sends the tables to an address and, when the send succeeded, lists the
// address (the last entry gives way when the list is full).
int SendToAddress(MeterBus& bus, int address);

// The set-ups of the other devices on the line that open from this window:
// the scanner's, the calibrator 74C's and the meter 73I's (the memory
// adapter's belongs to the program, so its read-in stays grey).
bool DeviceSetupAvailable(int kind);
// The same on the window's link: the text-speaking instruments are not
// reached over the program's link.
bool DeviceSetupOpens(int kind);

}  // namespace family_i
