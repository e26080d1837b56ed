/*
 * Sends commands to loggers on the bus: start and stop, memory clearing, counter resets,
 * parameters and clock, plus an unattended run that connects, does one of these or a database
 * store, and disconnects. Most commands go to the current device and return 1 only when the device
 * accepted each step; setting the clock goes through the whole found-device list instead. Commands
 * share the bus link and the data point tables, so a routine that borrows table rows for a
 * transfer puts them back afterwards. Clearing memory requires acquisition to be stopped first.
 */
#include "drivers/family_k/device_commands.h"

#include <cstring>

#include "common/platform.h"
#include "drivers/family_k/bus_link.h"
#include "drivers/family_k/bus_session.h"
#include "drivers/family_k/data_points.h"
#include "drivers/family_k/found_devices.h"
#include "drivers/family_k/parameter_db.h"

namespace {

constexpr int kActRow = kParMemory + kMemoryRows - 1;
constexpr int kSentMemoryRows = kMemoryRows - 1;  // LTYP .. PHSEL, not ACT

// Unsigned subtraction keeps the result right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
// gives 32 ms.
uint32_t Since(uint32_t tick) { return PlatformTickCount() - tick; }

// Counts from the caller's start tick, so time already spent on the bus write is part of the wait.
void WaitSince(uint32_t start, uint32_t ms) {
  while (Since(start) < ms) {
  }
}

int WriteOne(int address, int reg, uint16_t value) {
  return WriteWordsRetry(BusLink().port, address, &value, reg, 1, true);
}

// Polls the register until it reads `want`, at most the command limit from
// now. The local copy starts at 2, so that only a value the device really
// sent counts.
int PollUntil(int address, int reg, uint16_t want) {
  const uint32_t start = PlatformTickCount();
  for (;;) {
    uint16_t word = 2;
    // A failed read ends the poll at once, while a wrong value is read again until the limit. The
    // limit is tested after the comparison, so a match that arrives late still counts.
    if (!ReadWordsRetry(BusLink().port, address, &word, reg, 1)) return 0;
    if (word == want) return 1;
    if (Since(start) > kCommandLimitMs) return 0;
  }
}

}  // namespace

int SetAcquisition(int on) {
  const int address = CurrentDeviceAddress();
  if (address < 0) return 0;
  const uint32_t start = PlatformTickCount();
  const int written = WriteOne(address, kActRegister, on ? 1 : 0);
  // The logger needs its time to switch; what it then reports is shown.
  // A write it did not take switched nothing, and nothing is waited for.
  if (written != 1) return 0;
  WaitSince(start, on ? kAcquisitionOnWaitMs : kAcquisitionOffWaitMs);
  DataPoint* act = ParameterTable() + kActRow;
  // The result reports the write alone: if this read fails, the row keeps its old text and the
  // command still succeeds.
  if (ReadDataPointRun(address, act, 0, 1)) FormatDataPoint(act, false);
  return 1;
}

// Writes 1 and waits for the device to set the register back to 0, its sign that the command is
// finished.
int CommandHandshake(int reg) {
  const int address = CurrentDeviceAddress();
  if (address < 0) return 0;
  if (WriteOne(address, reg, 1) != 1) return 0;
  return PollUntil(address, reg, 0);
}

int StopAndClearMemory() { return SetAcquisition(0) && CommandHandshake(kClearMemoryRegister); }

// Sends the pulse 0, 1, 0, confirming the first two levels by reading them back before going on; k
// must be 0 to 2.
int ResetCounterRegister(int k) {
  if (BusLink().demo) return 1;
  const int address = CurrentDeviceAddress();
  if (address < 0 || k < 0 || k > 2) return 0;
  const int reg = kResetRegisterBase + k;
  return WriteOne(address, reg, 0) == 1 && PollUntil(address, reg, 0) && WriteOne(address, reg, 1) == 1 &&
         PollUntil(address, reg, 1) && WriteOne(address, reg, 0) == 1;
}

// A refused block (0) lets the later blocks go out but makes the result 0; a failed one (-1) ends
// the sending. A failed stop or clear does not hold back the writes, it only spoils the result.
int SendParameters() {
  DataPoint* par = ParameterTable();
  if (CurrentDeviceAddress() < 0) return 0;
  const int32_t pulse = ApplyRelayMode();
  const int stopped = StopAndClearMemory();
  const int relay = WriteDataPointRun(par + kParRstat, kRelayCount);
  // The table keeps its pulse length whatever the relay write did.
  SetRelayPulse(pulse);
  if (relay < 0) return 0;
  // The last rating row, kParFn, goes only to devices whose PVER raw value is above 164: 165 sends
  // rows 0 to 16, 164 sends rows 0 to 15.
  const int rows = LiveTable()[kLivePver].raw > 164 ? kParameterCount : kParameterCount - 1;
  const int ratings = WriteDataPointRun(par, rows);
  if (ratings < 0) return 0;
  const int memory = WriteDataPointRun(par + kParMemory, kSentMemoryRows);
  if (memory < 0) return 0;
  const int lcd = WriteDataPointRun(par + kParLcd1, kLcdLines);
  if (lcd < 0) return 0;
  return relay == 1 && ratings == 1 && memory == 1 && lcd == 1 ? stopped : 0;
}

int RewriteRelayRegisters() {
  if (BusLink().demo) return 1;
  const int address = CurrentDeviceAddress();
  if (address < 0) return 0;
  DataPoint* relay = ParameterTable() + kParRstat;
  DataPoint kept[kRelayCount];
  // The read below overwrites these rows with the device's own values, which are then written back
  // to it; the copy preserves the user's entries whether or not that works.
  memcpy(kept, relay, sizeof kept);
  const int read = ReadDataPointRun(address, ParameterTable(), kParRstat, kRelayCount);
  const int written = read ? WriteDataPointRun(relay, kRelayCount) : 0;
  memcpy(relay, kept, sizeof kept);
  return read && written == 1 ? 1 : 0;
}

int SetClockAllDevices() {
  const FoundDeviceList& devices = FoundDevices();
  if (devices.count <= 0) return 0;
  DataPoint* live = LiveTable();
  for (int i = 0; i < devices.count; ++i) {
    int32_t day = 0, ms = 0;
    int milliseconds = 0;
    // Taken afresh for each device, so time spent on earlier ones does not make later clocks slow.
    // The first refusal ends the loop, leaving the devices before it already set.
    PcDeviceTime(&day, &ms, &milliseconds);
    live[kLiveDat].raw = day;
    live[kLiveTim].raw = ms;
    DeviceTimeTexts(FoundDevices().dateTimeText, day, ms);
    // The milliseconds are added only after the shared text is made, so that text shows whole
    // seconds while the clock words carry the full time.
    live[kLiveTim].raw = ms + milliseconds;
    FormatDataPoint(&live[kLiveDat], true);
    FormatDataPoint(&live[kLiveTim], true);
    uint16_t words[4];
    DeviceClockWords(live[kLiveDat].raw, live[kLiveTim].raw, words);
    if (WriteWordsRetry(BusLink().port, devices.address[i], words, kClockRegister, 4, true) != 1) return 0;
  }
  return 1;
}

int RunAutoSetup(int letter, int portCode, BusTransport* port, int speed, int address, const char* path,
                 LoadStringFn texts) {
  int32_t list[kAddressListSize];
  for (int32_t& a : list) a = -1;
  list[0] = address;
  ConnectBus(portCode, speed, port, list);
  // Demonstration mode holds no port either: the automatic mode needs one.
  if (!BusLink().port) {
    DisconnectBus();
    return kAutoNoPort;
  }
  if (FoundDevices().count <= 0) {
    DisconnectBus();
    return kAutoNoDevice;
  }
  int done = 0;
  switch (letter) {
    case 'A': done = SetAcquisition(1); break;
    case 'O': done = SetAcquisition(0); break;
    case 'M': done = StopAndClearMemory(); break;
    case 'I': done = ResetCounterRegister(0); break;
    case 'D': done = ResetCounterRegister(1); break;
    case 'W': done = ResetCounterRegister(2); break;
    case 'T': done = SetClockAllDevices(); break;
    default:
      // Any other letter means a parameter store, and the database is opened only once a device
      // has been found.
      if (!path || !OpenParameterDb(path, 1, texts)) {
        DisconnectBus();
        return kAutoNoDatabase;
      }
      done = StoreParameterSet(1);
      // A store counts as done only if the database also closes properly.
      if (!CloseParameterDb()) done = 0;
      break;
  }
  DisconnectBus();
  return done ? kAutoDone : kAutoFailed;
}
