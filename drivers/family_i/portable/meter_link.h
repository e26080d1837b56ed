// The family I driver's multimeter link for its set-up dialogs: one request
// frame and one 14-byte answer with a bus multimeter (head address x 4 + 3,
// payload '+', '?', command), the commands the dialogs use, and the bus
// search that lists every family I instrument on one line. The frames are
// protocols/bus_frames; the names live in family_i because the program's
// own bus procedures use some of the same names with other meanings.
#pragma once

#include <cstdint>

#include "protocols/bus_link.h"

namespace family_i {

// Device kinds of the search list.
enum : int {
  kKindCalibrator74C = 0,
  kKindMeter73I = 1,
  kKindScanner = 2,
  kKindAdapter = 3,
};

// 0, 252 wrong answer, 254 time-out, 255 port error. record: R0..R11 (each
// masked to 6 bits). With retry a time-out is tried once more after 200 ms.
int TransactFrame(BusLink& link, const uint8_t payload[12], uint8_t* record, int address, bool retry);

// 1 a known device (kind 4 to 11 from the answer), 0 none. version: major,
// minor. record: the answer record with R11 cut to its low nibble.
int detectDevice(BusLink& link, int address, int* kind, uint8_t* version, uint8_t* record);
int ReadDeviceClock(BusLink& link, int address, uint8_t out[7]);
int WriteDeviceParam(BusLink& link, int address, int reg, const uint8_t data[3]);
int ReadDeviceParam(BusLink& link, int address, int reg, uint8_t out[3]);
int SetMemoryRecording(BusLink& link, int address, int on);
int StartMemoryRecording(BusLink& link, int address);
int ReadDeviceWord(BusLink& link, int address, uint16_t wordAddress, uint16_t* value);
// The transaction code (0 done).
int WriteDeviceWord(BusLink& link, int address, uint16_t wordAddress, uint16_t value);

// "ADDR 0" twice for the text-speaking instruments (not on a borrowed link),
// then an identify to address 0 and a second's pause.
void ResetBus(BusLink& link, bool borrowed);

// What the bus search asks of the rest of the driver.
class BusSearchHooks {
 public:
  virtual ~BusSearchHooks() = default;
  virtual bool ShiftAndCtrlHeld() = 0;
  virtual bool DetectAdapterUnits() = 0;       // the program's memory adapter answers
  virtual int ScanDetect(bool slow) = 0;       // scanners found
  virtual bool SearchAsciiDevice(int model) = 0;  // the calibrator 74C (0) or the 73I (1)
};

// The search list: entries found (0 to 15). Any output may be NULL.
int SearchBus(BusLink& link, BusSearchHooks& hooks, uint8_t* addresses, int* kinds, uint8_t (*versions)[2],
              bool slow);

}  // namespace family_i
