// The serial port devices of the PC, as both the main program's port list
// and the family R driver's port search walk them: every present device of
// the "Ports" setup class with its "PortName" and device description; where
// that class lists none (Wine, some USB adapter set-ups), the ports of the
// serial device map, each with the map's device name as its description.
#pragma once

#include <windows.h>

// One device: portName and description are nullptr where the value is
// missing or not a string. Returns 1 to end the walk.
using ComPortDeviceOffer = int (*)(const char* portName, const char* description, void* context);
// printf-style trace of the walk's steps ("<label> - err1\r\n" ...).
using ComPortWalkTrace = void (*)(const char* format, ...);

// The devices of the "Ports" setup class; the number offered.
int WalkPortsClassDevices(const char* label, ComPortDeviceOffer offer, void* context, ComPortWalkTrace trace);
// The ports of HKLM\HARDWARE\DEVICEMAP\SERIALCOMM (the caller's fallback
// when the class gave no port); the number offered.
int WalkSerialDeviceMap(const char* label, ComPortDeviceOffer offer, void* context, ComPortWalkTrace trace);
