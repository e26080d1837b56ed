// The scanner work record: 116 bytes that NEXTCVRTSCAN copies to its caller
// with every reading. The family I driver fills it; the program's memory
// readout and its send-mode acquisition read it. Both sides include this one
// definition, so its offsets are guarded here; it sits with the protocols,
// on which the driver's portable half and both readers build.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct ScanWorkRecord {
  int32_t recording;    // recording number (3 nibbles), -1 before a header
  char name[6];         // recording name, 5 characters and NUL
  int32_t function[4];  // function code of channels 1 to 4 (0 to 35)
  int32_t rateIndex;    // 0 to 15
  double interval;      // sample interval in seconds
  int32_t shiftIndex;   // value shift index (0 to 14)
  int16_t headerByte;   // two nibbles, the first read as the high half
  int32_t startDay;     // day of month minus 1
  int32_t startMonth;   // 0 to 11
  int32_t startYear;    // year modulo 100
  int32_t startHour;
  int32_t startMinute;
  double startSeconds;  // with fraction
  int32_t channel;      // channel of this reading (0 to 3)
  int32_t setCode[4];   // set code of each channel, -1 none
  char unit[4][5];      // unit text of each channel (at most 4 characters)
  int32_t extraNibble;  // the nibble that followed the last channel set
};
#pragma pack(pop)

static_assert(sizeof(ScanWorkRecord) == 116, "the work record is 116 bytes");
static_assert(offsetof(ScanWorkRecord, recording) == 0, "work record layout");
static_assert(offsetof(ScanWorkRecord, name) == 4, "work record layout");
static_assert(offsetof(ScanWorkRecord, function) == 10, "work record layout");
static_assert(offsetof(ScanWorkRecord, rateIndex) == 26, "work record layout");
static_assert(offsetof(ScanWorkRecord, interval) == 30, "work record layout");
static_assert(offsetof(ScanWorkRecord, shiftIndex) == 38, "work record layout");
static_assert(offsetof(ScanWorkRecord, headerByte) == 42, "work record layout");
static_assert(offsetof(ScanWorkRecord, startDay) == 44, "work record layout");
static_assert(offsetof(ScanWorkRecord, startMonth) == 48, "work record layout");
static_assert(offsetof(ScanWorkRecord, startYear) == 52, "work record layout");
static_assert(offsetof(ScanWorkRecord, startHour) == 56, "work record layout");
static_assert(offsetof(ScanWorkRecord, startMinute) == 60, "work record layout");
static_assert(offsetof(ScanWorkRecord, startSeconds) == 64, "work record layout");
static_assert(offsetof(ScanWorkRecord, channel) == 72, "work record layout");
static_assert(offsetof(ScanWorkRecord, setCode) == 76, "work record layout");
static_assert(offsetof(ScanWorkRecord, unit) == 92, "work record layout");
static_assert(offsetof(ScanWorkRecord, extraNibble) == 112, "work record layout");
