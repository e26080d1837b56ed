// The scanner set-up on the bus and in its window: the scanners found, the
// one chosen, what the window shows (nothing, a set-up file, a scanner's
// set-up) and which of its buttons are usable; reading a scanner's set-up
// into the tables, sending the tables to one scanner or to all, the
// scanners' clocks and the clearing of a scanner's memory. Every exchange is
// one scanner request of 12 payload bytes ('*', '?', command 4 write, 5 read
// or 2 clear, the register, eight values) and its reply record.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "protocols/bus_link.h"

namespace family_i {

enum ScanDataState { kScanShowsNothing = 0, kScanShowsFile = 1, kScanShowsScanner = 2 };

struct ScanDialogModel {
  uint8_t addresses[15] = {};
  int count = 0;
  int selected = 0;  // the list's chosen scanner, kept across searches
  int shown = -1;    // the entry shown in the address box, -1 none
  int state = kScanShowsNothing;
  std::string comment;  // at most 400 characters
  int stage = 0;        // automatic search: 0 just opened, 1 search posted, 2 done
};
ScanDialogModel& ScanDialog();

// The link of one operation: the port of the dialog, or none; in
// demonstration mode every operation succeeds without traffic.
struct ScanBus {
  BusLink* link = nullptr;
  bool demonstration = false;
};

// A scanner is chosen within the found list and there is a link.
bool ScanSelectionValid(const ScanBus& bus);

// The search: with a link the scanners that answer; in demonstration mode
// two at addresses 3 and 7; else none. Replaces the found list.
int SearchScanners(ScanBus& bus);
// The address box: "%d" of each address, the count text (empty when none)
// and the entry it selects (-1 none), which becomes the shown one.
struct ScanAddressBox {
  std::vector<std::string> entries;
  std::string countText;
  int selected = -1;
};
ScanAddressBox FillScanAddressBox();

// The chosen scanner's set-up into the tables, from the defaults (now: the
// PC time for them). 1 read, also without a valid selection (defaults); 0
// failed, with the tables at their defaults.
int ReadScannerSetup(ScanBus& bus, int64_t now);
// The tables to the scanner at an address (1 to 15). 1 sent, also without
// a link or for an address outside 1 to 15; 0 at the first failing exchange.
int SendScannerSetup(ScanBus& bus, int address);
// Every found address in turn, going on after failures. 1 when none failed.
int SendScannerSetupToAll(ScanBus& bus);
// The chosen scanner's clock: the time and then the date. 1 done or nothing
// to do (no valid selection), 0 failed.
int SetScannerClock(ScanBus& bus);
// Every scanner's clock at the start of the next PC second: time, date and
// register 0x11 to address 0, their answers not examined. 0 without a link.
int SetAllScannerClocks(BusLink* link);
// "h:mm:ss, weekday" of the chosen scanner's clock, "- - - -" when it does
// not answer, the PC clock's (pcNow) without a valid selection.
std::string ReadScannerClockText(ScanBus& bus, int64_t pcNow);
// 1 the chosen scanner's memory was cleared; 0 failed or no valid selection.
int ClearScannerMemory(ScanBus& bus);

// Whether each button and box of the window is usable now.
std::vector<std::pair<int, bool>> ScanControlStates();

// The request payload of a register read (command 5) or write (command 4).
void ScanRegisterPayload(uint8_t payload[12], int command, int reg);
// The payloads the send writes, in order: the four channel registers and
// the eight parameter registers (the External Reference first brought into
// the unit "Unit" names).
std::vector<std::vector<uint8_t>> ScannerSetupPayloads();
// A reply record of one of those registers into the tables (what a read-in
// does with it). reg 0x26 is a channel's ('&'); the channel is the read's P4.
void DecodeScannerRegister(int reg, int channel, const uint8_t record[12]);

}  // namespace family_i
