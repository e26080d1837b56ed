/*
 * Keeps one shared list of found bus addresses, the index of the current one and two clock texts.
 * The first address added becomes current, SelectDevice moves the index, and CurrentDeviceAddress
 * checks it against the count before use.
 */
#include "drivers/family_k/found_devices.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/driver_text.h"

namespace {
FoundDeviceList g_devices;
}

FoundDeviceList& FoundDevices() { return g_devices; }

void ClearFoundDevices() {
  int source = g_devices.parameterSource;
  g_devices = FoundDeviceList();
  g_devices.parameterSource = source;
}

int AddFoundDevice(int address) {
  if (g_devices.count >= kMaxFoundDevices) return 0;
  g_devices.address[g_devices.count++] = static_cast<uint8_t>(address);
  if (g_devices.current < 0) g_devices.current = 0;
  return 1;
}

int SelectDevice(int index) {
  if (index < 0 || index > g_devices.count - 1) return 0;
  g_devices.current = index;
  if (g_devices.parameterSource != 3) g_devices.dateTimeText[0] = 0;
  return 1;
}

int CurrentDeviceAddress() {
  if (g_devices.count <= 0 || g_devices.current < 0 || g_devices.current >= g_devices.count) return -1;
  return g_devices.address[g_devices.current];
}

void DeviceTimeTexts(char* out, int32_t day, int32_t ms) {
  struct tm t;
  DayMsToTm(&t, day, ms);
  FormatDateTime(t, out, 40, 3, -1);
  // The caller may pass the shared buffer itself, and snprintf must not copy a buffer onto itself.
  if (out != g_devices.dateTimeText) snprintf(g_devices.dateTimeText, sizeof g_devices.dateTimeText, "%s", out);
  // A day of 0 or less gives 0, not a negative day.
  DayMsToTm(&t, day > 0 ? day - 1 : 0, ms);
  FormatDateTime(t, g_devices.dayBeforeText, sizeof g_devices.dayBeforeText, 1, -1);
}

const char* DateTextBuffer() { return g_devices.dateTimeText; }
