// The memory adapter: up to ten units on one line, each storing the readings
// of the meter it is plugged into. Waking and finding the units, reading a
// unit's settings and clock into an AkkuUnit record, writing settings back,
// setting all clocks at once, switching the line speed for the memory
// transfer and reading memories block by block. The AkkuUnit record also
// describes the readout list's other sources (bus meters, line meters,
// scanner units).
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocols/bus_link.h"

// One entry of the readout list; stored byte for byte as the head of each
// unit image in the readout's adapter image file, so its layout is fixed:
// 110 bytes, little-endian, unaligned. The dump entry header uses the same
// offsets for its own fields (see DumpEntryHeader).
#pragma pack(push, 1)
struct AkkuUnit {
  uint8_t Source;        // 0 empty, 1 adapter unit, 2 bus meter, 3 line meter, 4 scanner unit
  uint8_t IdentGeneration;  // identify byte 4
  uint8_t IdentByte5;
  uint8_t Mode;          // parameter 12 byte 6 & 3
  uint8_t Rate;          // parameter 2
  uint8_t Hysteresis;    // parameter 3
  uint8_t LimitFlag;     // parameter 13
  uint16_t Parameter15;
  uint8_t NewGeneration;  // identify byte 4 >= 2
  uint8_t Label[5];      // readout set-up
  uint8_t LabelFlag;     // readout set-up
  uint8_t Unit;          // unit number or address 1..15
  uint8_t Unused17[12];
  uint8_t Trigger;       // parameter 9
  uint8_t TriggerMode;   // parameter 11
  uint8_t Parameter10;
  uint8_t Parameter8;
  uint8_t Start[6];      // parameter 4: flag, five digits
  uint8_t Duration[6];   // parameter 5: flag, five digits
  uint8_t Parameter7[11];
  uint8_t Parameter6[11];
  uint8_t Clock[8];      // parameter 0
  uint8_t Weekday;       // parameter 1 byte 5 & 7
  uint8_t Week;          // parameter 1: byte 8 x 16 + byte 7
  uint8_t Parameter1Flag;
  uint8_t Parameter14[11];
  uint8_t PcTime[4];     // hour, minute, second, hundredths when the clock was read
  int16_t PcDay;
  int16_t PcMonth;       // 0..11
  int16_t PcYear;        // minus 1900
  int16_t PcWeekday;     // 0 Sunday
  int32_t MemoryStart;   // 0 for sources other than adapter units
  int32_t MemoryEnd;     // unwrapped; other sources: bytes in use
  uint8_t MemoryFlag;    // memory information byte 8 bit 1
};
#pragma pack(pop)
static_assert(sizeof(AkkuUnit) == 110, "AkkuUnit is 110 bytes");
static_assert(offsetof(AkkuUnit, Parameter15) == 7, "layout");
static_assert(offsetof(AkkuUnit, NewGeneration) == 9, "layout");
static_assert(offsetof(AkkuUnit, Label) == 10, "layout");
static_assert(offsetof(AkkuUnit, LabelFlag) == 15, "layout");
static_assert(offsetof(AkkuUnit, Unit) == 16, "layout");
static_assert(offsetof(AkkuUnit, Trigger) == 29, "layout");
static_assert(offsetof(AkkuUnit, Start) == 33, "layout");
static_assert(offsetof(AkkuUnit, Duration) == 39, "layout");
static_assert(offsetof(AkkuUnit, Parameter7) == 45, "layout");
static_assert(offsetof(AkkuUnit, Parameter6) == 56, "layout");
static_assert(offsetof(AkkuUnit, Clock) == 67, "layout");
static_assert(offsetof(AkkuUnit, Weekday) == 75, "layout");
static_assert(offsetof(AkkuUnit, Parameter14) == 78, "layout");
static_assert(offsetof(AkkuUnit, PcTime) == 89, "layout");
static_assert(offsetof(AkkuUnit, PcDay) == 93, "layout");
static_assert(offsetof(AkkuUnit, PcYear) == 97, "layout");
static_assert(offsetof(AkkuUnit, PcWeekday) == 99, "layout");
static_assert(offsetof(AkkuUnit, MemoryStart) == 101, "layout");
static_assert(offsetof(AkkuUnit, MemoryEnd) == 105, "layout");
static_assert(offsetof(AkkuUnit, MemoryFlag) == 109, "layout");

enum : int { kAkkuUnits = 10, kAkkuFrame = 14, kAkkuBlockAnswer = 259, kAkkuYearWarning = 7423 };

// The record as its 110 bytes, field by field.
void PackAkkuUnit(const AkkuUnit& u, uint8_t out[110]);

// The program-wide link state of the adapter protocol.
struct AkkuLinkState {
  int ErrorCode = 0;
  int PortSpeed = 0;
  int UnitSpeed = 0;
  int ReadState = 0;  // 0..5
  AkkuUnit Units[kAkkuUnits] = {};  // the readout list
  int Family = 0;                   // the selected family (8: family I, 17: family R)
  // Shows a warning by text id (the year check); may be null.
  void (*Warn)(int textId) = nullptr;
  // Family R's DETECT: device numbers 1..10 into out, their count; null: absent.
  int (*DetectR)(int* out, int capacity) = nullptr;
  // The family I driver's GIVEMEMORYDATA for the scanner at `address` on the
  // link's port: 1 and the last nibble index in use, 0 failed or absent.
  int (*GiveMemoryData)(BusLink& link, int address, int32_t* lastNibble) = nullptr;
};
AkkuLinkState& AkkuState();
void ResetAkkuState();

int AkkuTransact(BusLink& link, int unit, int command, int sub, uint8_t request[kAkkuFrame],
                 uint8_t answer[kAkkuFrame]);
void AkkuWakeUp(BusLink& link);
int AkkuDetectUnits(BusLink& link, int sourceType, int* sending);
int AkkuReadUnit(BusLink& link, int unitIndex, int slot, int sourceType);
// Bytes held by a memory whose last digit has the index given (-1 empty);
// the end pointer of a bus meter's or scanner's record.
int32_t BytesOfDigits(int32_t lastDigit);
int AkkuWriteUnit(BusLink& link, int slot, const AkkuUnit& record);
int AkkuSetClocks(BusLink& link);
int AkkuSetBaud(BusLink& link, int speedIndex);
void AkkuSetUnitSpeed(BusLink& link, int slot, int speedIndex);
int AkkuReadBlock(BusLink& link, int slot, uint8_t out[kAkkuBlockAnswer], int block);
int AkkuFindBlockStart(int nibble, int generation);
// Week number of a time value (seconds since 1970 of the local clock).
int AkkuWeekNumber(int64_t seconds);

// Decimal digit arrays of n digits (index 0 most significant) and a sign
// digit at index n whose bit 3 marks a negative number.
int SubtractDigits(const uint8_t* a, const uint8_t* b, uint8_t* c, int n);
int AddDigits(const uint8_t* a, const uint8_t* b, uint8_t* c, int n);
void NegateDigits(const uint8_t* a, uint8_t* c, int n);
void AddSignedDigits(const uint8_t* a, const uint8_t* b, uint8_t* c, int n);
