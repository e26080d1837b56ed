// The devices that the last bus search found, the current one among them,
// and the texts of the current device's clock.
#pragma once

#include <cstdint>

constexpr int kMaxFoundDevices = 19;

struct FoundDeviceList {
  uint8_t address[kMaxFoundDevices] = {};
  int count = 0;
  int current = -1;
  // The set-up dialog's parameter source: 3 = loaded from the parameter
  // database, whose device date is kept on a device change.
  int parameterSource = 0;
  char dateTimeText[40] = "";   // the current device's clock, "" when not known
  char dayBeforeText[40] = "";  // the date of the day before it
};
FoundDeviceList& FoundDevices();

// Empties the list and the clock texts (disconnection).
void ClearFoundDevices();
// Adds a found address; 0 when the list is full.
int AddFoundDevice(int address);
int SelectDevice(int index);
// Address of the current device, -1 when none is found or current.
int CurrentDeviceAddress();

// out := the date-and-time text of (day, ms); the day-before text := the
// date of (day - 1, ms). out is at least 40 bytes.
void DeviceTimeTexts(char* out, int32_t day, int32_t ms);
const char* DateTextBuffer();
