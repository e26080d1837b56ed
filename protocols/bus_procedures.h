// Procedures over the whole meter bus: waking it, searching it for meters
// (with the line-protocol meters that share the line), switching send mode,
// reading every meter's clock and counters against the PC clock for the
// memory dump, setting all clocks at once, and clearing memories.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocols/bus_frames.h"

// One meter's clock reading, copied byte for byte into its dump entry header.
#pragma pack(push, 1)
struct BusClockRecord {
  uint8_t PcHour;
  uint8_t PcMinute;
  uint8_t PcSecond;
  uint8_t PcHundredths;
  int32_t TickOffset;     // ms from the common reference tick to this meter's reading
  uint8_t ClockDigits[14];  // eight time digits, then six date digits
  int32_t Counter0;       // parameter 3 selector 0, right after the clock
  int32_t StampTime;      // the clock stamp's time when its check byte is right, else 0
  int32_t Counter1;       // parameter 3 selector 1, right after the common latch
};
#pragma pack(pop)
static_assert(sizeof(BusClockRecord) == 34, "BusClockRecord is 34 bytes");
static_assert(offsetof(BusClockRecord, TickOffset) == 4, "layout");
static_assert(offsetof(BusClockRecord, ClockDigits) == 8, "layout");
static_assert(offsetof(BusClockRecord, Counter0) == 22, "layout");
static_assert(offsetof(BusClockRecord, StampTime) == 26, "layout");
static_assert(offsetof(BusClockRecord, Counter1) == 30, "layout");

enum : int { kBusClockRecordSize = 34 };
// The record as its 34 bytes, little-endian.
void PackBusClockRecord(const BusClockRecord& r, uint8_t out[kBusClockRecordSize]);

// The table ReadBusClocks fills, index = address (0 unused).
BusClockRecord* BusClocks();

void BusWakeUp(BusLink& link);
int IsDeviceSending(BusLink& link, int address);
int DetectBusDevices(BusLink& link, int* addresses, int32_t* values, int* kinds, int acceptAll, int* sending,
                     int probe, uint32_t mask, int* adaptorData);
int SetSendMode(BusLink& link, int address, int on);
int ReadBusClocks(BusLink& link);
int SetBusClocks(BusLink& link);
int ClearAllMemories(BusLink& link, uint32_t mask);

// The six bytes of the clock stamp for a time value (seconds since 1970 of
// the local clock); byte 5 carries the tens digit of the two-digit year.
void BuildClockStamp(int64_t seconds, int yearTens, uint8_t out[6]);
// The stamp time, or 0 when the check byte does not match.
int32_t ClockStampTime(const uint8_t stamp[6]);
