// Family R single device commands of the set-up dialog: storing and relative
// mode, defaults, reset, memory clear, the meter's clock, its status, battery,
// software and memory texts, and the personal text written into a meter.
// Each works on the device selected by OpenPortSel (vxl_link.h).
#pragma once

#include <cstdint>

// One setting ("STORE:ON", "REL:OFF", "SET:DEF", "RST", "DEL:MEM", ...) on the
// selected device: 1 when the meter answered "OK".
int VxlDeviceCommand(const char* text);

// Sets the clock of the device with that bus address to the PC's: waits for
// the next whole second of the wall clock, then sends "SET:TIME hh:mm:ss" and
// "SET:DATE yy.mm.dd". Addresses outside 1 to 15 and demonstration mode pass
// without doing anything.
int SetDeviceClock(int address);
// "TIME?" and "DATE?" of the selected device as calendar seconds since 1970.
int ReadDeviceClock(int64_t* seconds);

// The flags byte of a "STAT?" reply (hexadecimal pairs; 4 bytes, 5 for model
// 10, whose flags are in the fourth): bit 2 relative, bit 6 storing.
int ParseStatusFlags(const char* reply, int model, int* store, int* relative);
int ReadStatusFlags(int model, int* store, int* relative);
// "BATT?" as "%.1lf V".
int ReadBatteryText(char* out, int size);
// The text after ",SW:" of the "IDN?" reply.
int ReadSoftwareText(char* out, int size);
// "OCC:MEM?" as "%.1lf %".
int ReadMemoryText(char* out, int size);

// The personal text as the meter's display can show it: upper case, only
// "ABCDEFGHIJKLMNOPRSTUVWY1234567890- " without a leading blank, each letter
// in the form of "AbCdEFGHIJKLMnOPrStUVWy1234567890- ". caret: the position
// in text; newCaret gets the same place in out.
void PersonalizeFilter(const char* text, int caret, char* out, int size, int* newCaret);
// Writes the text (trimmed, padded with blanks to 6) into the selected meter:
// "SET:TOFF <text>", "IR:ON", "OFF" (the meter switches off).
int SendPersonalText(const char* text);
