// The loggers' command registers: acquisition on and off (516), clearing
// the memory (77, which the device sets back to 0 when done), the resets of
// the statistics, the maxima and the counters (63..65, a 0-1-0 handshake),
// the clock (54..57), the download of a complete parameter set, and the
// automatic mode's one-command run (AUTOSETUP). Every command addresses the
// current device and waits on the tick count with bounded limits.
#pragma once

#include <cstdint>

#include "common/driver_text.h"
#include "drivers/family_k/pc_clock.h"

class BusTransport;

enum : int {
  kActRegister = 516,
  kClearMemoryRegister = 77,
  kResetRegisterBase = 63,  // + 0 statistics, 1 maxima, 2 counters
  kCommandLimitMs = 10000,
  kAcquisitionOnWaitMs = 6000,
  kAcquisitionOffWaitMs = 3000,
};

// 1 when the write of ACT was accepted.
int SetAcquisition(int on);
// Writes 1 to the register and waits until the device sets it back to 0.
int CommandHandshake(int reg);
int StopAndClearMemory();
// k = 0 statistics, 1 maxima, 2 counters.
int ResetCounterRegister(int k);
// The relay, parameter (16 or 17 rows by PVER), memory-definition and LCD
// rows to the current device, after stopping and clearing its memory.
int SendParameters();
// The "reset alarm": the relay registers read from the device and written
// back unchanged; the tables keep their rows.
int RewriteRelayRegisters();
// The PC clock to every found device in search order.
int SetClockAllDevices();

// AUTOSETUP's results.
enum : int { kAutoDone = 0, kAutoNoPort = 1, kAutoNoDevice = 2, kAutoFailed = 3, kAutoNoDatabase = 4 };
// Connects to the device at the address, runs the command of the letter
// (A, O, M, I, D, W, T; any other stores a parameter set into the database
// at the path) and releases the port.
int RunAutoSetup(int letter, int portCode, BusTransport* port, int speed, int address, const char* path,
                 LoadStringFn texts);
