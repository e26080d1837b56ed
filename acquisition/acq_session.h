// Acquisition connections: opening and closing the connection over which live
// readings arrive (a serial port with the family's line settings, a remote
// link, or a connection inside a driver library), the port table, polling the
// adapter stream and the driver values into the receive rings, and the
// connection-level read and write that the protocols use.
#pragma once

#include <cstdint>

#include "acquisition/comm_port.h"
#include "acquisition/link_state.h"
#include "acquisition/links_host.h"

// A port-table slot holds nothing, a ComPort (a serial port or the record of
// a remote link) or this marker: a driver library owns the connection.
inline ComPort* DriverOwnedSlot() { return reinterpret_cast<ComPort*>(static_cast<uintptr_t>(1)); }

struct AcqPortTable {
  ComPort* Slot[kPortSlots] = {};
  int Open[kPortSlots] = {};
  double LastDataTime[kPortSlots] = {};  // time base seconds; 0 = no data yet
  int LongTimeout[kLinkChannels] = {};   // channels served through the bus
};
AcqPortTable& AcqPorts();

// Link warnings: set after 20 failed error checks; bit per port index that
// delivered recently; seconds without data before a port counts as silent.
int& PortErrorFlag();
uint32_t& PortAliveMask();
double& AdapterNoDataTime();

enum : int {
  kSessionClose = 0,
  kSessionMeasure = 1,
  kSessionInterfaceTest = 3,
  kSessionDriverDialog = 4,
};

int SetCommSession(WindowRef owner, int type);
int OpenAcqPort(WindowRef owner, int index);
void CloseAcqPort(int index);
uint32_t PollAdapterStream();
uint32_t PollDriverValues();
int ReadCommBytes(void* buffer, int count, int timeoutMs);
int WriteCommBytes(const void* data, int count, int drainMs);
WindowRef GetMsgBoxParent(WindowRef window);

// The real port in a slot: nullptr for an empty slot or a driver's connection.
ComPort* SlotPort(int index);
// ClearCommError with retries: 0 ok, 1 the port failed 20 times (then it is
// purged and PortErrorFlag() is set). Demonstration mode has nothing to check.
int CheckPortErrors(ComPort* port, PortStatus* status);
void ResetLinkWarnings();
// The line settings of the adapter families for the family and speed index.
PortLineSettings AdapterLineSettings(int family, int speedIndex);
