// The drivers' set-up dialog, the automatic mode's unattended read-out and
// the family I driver's adapter callback.
// Both open a connection for the driver through the acquisition session, so
// they sit above the session and the driver host, which the session uses to
// read live values.
#pragma once

#include "acquisition/driver_host.h"

// The family's set-up dialog in its driver ("ECONENTRY"); families I and K
// on a remote connection get the opened link.
void DrvEconEntry();

// The unattended read-out of the automatic mode (family K): hands the whole
// job to the driver's AUTOSETUP, which connects, reads and writes the dBASE
// table outputPath by itself. A modem or network link is opened first and
// left open. 1 when the driver reported success; every failure, a library
// without AUTOSETUP included, is reported by one message and gives 0.
int AutoSetupRead(int letter, int device, const char* outputPath);

// The family I driver's callback: mode 1 runs the adapter set-up dialog and
// returns the COM index; modes 0 and 2 detect (and with 2 set the clocks of)
// the battery adapters on the port.
extern "C" int VT_STDCALL Set64in75(int comIndex, int mode);
