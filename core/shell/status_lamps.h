// The communication lamp of the status line: how the lamp follows the port
// activity that the port layer and the drivers report.
#pragma once

#include <cstdint>

// Lamp bitmaps.
enum : int {
  kLampClosed = 100,
  kLampIdle = 106,  // + shown bits: 107 writing, 108 reading, 109 both
  kLampModem = 105,
  kLampNetIdle = 110,
  kLampNetActive1 = 111,
  kLampNetActive2 = 112,
  kLampNetFailure = 113,
};

struct CommLampModel {
  int shown = -1;  // -1 no lamp / port closed, else bits 0 (write) and 1 (read)
  uint32_t txTick = 0;
  uint32_t rxTick = 0;
};

// Advances the shown lamp from the reported state (-1 closed, 0 idle, bit 0 a
// write, bit 1 a read), which loses the bits that are now shown. Returns the
// bitmap to draw, or 0 when the lamp did not change.
int AdvanceCommLamp(int* reported, CommLampModel& m, uint32_t now);
// The bitmap of the lamp as shown now.
int ShownLampBitmap(const CommLampModel& m);
// The network-box link lamp for the reported state and the tick count.
int NetworkLampBitmap(int reported, uint32_t now);
