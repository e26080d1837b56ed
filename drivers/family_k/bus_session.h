// Connecting to the family K bus, searching it for loggers, and the work on
// the found devices that needs no dialog: the live reading of data points for
// the main program's channel windows, the device clock, a new bus address
// and a new bus speed. The port itself, the cursor and the message pump are
// the library's Windows half, reached through BusSessionHooks.
#pragma once

#include <cstdint>

#include "drivers/family_k/bus_link.h"

// Platform services of the session. Tests replace them; any that is null is
// skipped (a null openPort opens nothing).
struct BusSessionHooks {
  // The driver's own port COM<index + 1> at speed index 0..3, or null.
  BusTransport* (*openPort)(int index, int speed) = nullptr;
  // Closes the port when the driver opened it itself (own-port flag), else
  // only purges it; clears the own-port flag.
  void (*releasePort)(BusTransport* port) = nullptr;
  void (*waitCursor)(bool on) = nullptr;
  // Lets the waiting window messages of the application through.
  void (*pumpMessages)() = nullptr;
};
BusSessionHooks& SessionHooks();

constexpr int kAddressListSize = 10;

// Connects by the transport that the port code selects (negative:
// demonstration; 0..999 the driver's own port; 1000 and up the given port;
// 2000 and 2001 the network box in script and tunnel mode, whose runner or
// tunnel the caller has set in the link state) and searches the bus. The
// number of devices found; 0 when the own port cannot be opened.
int ConnectBus(int portCode, int speed, BusTransport* port, const int32_t* list);
// The link state of a port code without a search: transport mode, slow
// timing and demonstration as ConnectBus sets them, and the port (null in
// demonstration mode), held but not owned: the caller closes its own port.
void UseBusLink(int portCode, BusTransport* port);
// Resynchronises the bus and probes the list's addresses (or 2..20).
int SearchBusDevices(BusTransport* port, const int32_t* list);
// Forgets the devices and the port (releasing it unless in demonstration).
int DisconnectBus();
// The address (2..254) becomes the only found device when it answers.
int SelectSingleAddress(BusTransport* port, int address);
// MONITOROPEN's map of the main program's address list: slot k gets the
// index of the found device at its address (the first such slot), or -1;
// found[k] (when given) 1 or 0. The highest slot with a device, plus 1.
int MapMonitorSlots(const int32_t* list, int* slotMap, int32_t* found);
// The body of MONITOR: reads the codes (ended by 0, at most ten) from the
// current device and writes their texts into out[k * 15], 15 bytes each.
int ReadMonitorPoints(const int32_t* codes, char* out);
// Gives found device `index` the new bus address and updates the address
// list; 1 done.
int ChangeDeviceAddress(int index, int newAddress, int32_t* list);
// Tells every device (the list's, or 2..20) the new speed index on the
// driver's own port.
void SetBusSpeedAll(int portIndex, int speed, int newSpeed, const int32_t* list);
// Reads the current device's clock into the device clock texts.
int ReadDeviceClock();

// The registers of the logger that demonstration mode plays at address 2,
// and one step of their live values.
void FillDemoRegisters(uint16_t* image);
void StepDemoRegisters(uint16_t* image);
