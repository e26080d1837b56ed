// The record that travels with every decoded bus-meter sample, every sample of
// a memory text image and every work stream header. It crosses into files
// (work streams) and the live acquisition's value rings byte for byte, so its
// layout is fixed to the byte: 64 bytes, little-endian, no padding.
//
// Bytes 57 to 59 are written two ways. The bus-meter decoder writes its
// range info as an int16 at 57 (a single code, so byte 58 stays 0); the text
// image reader writes the model as an int16 at 58 and again as an int32 at
// 60. The live acquisition reads byte 58 as its flag byte (bits 0 and 1 status,
// bit 7 overload), which a bus meter leaves 0.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct MeterSampleInfo {
  int16_t RecordingCode;  // 12-bit code of the block header; -1 before the first
  int16_t Type;           // measuring type 0..26; text images and streams: function code
  int16_t RateCode;       // index into the interval table
  double Interval;        // seconds between two samples
  int16_t ShiftCode;      // 0..15, scale of the values
  int16_t StartDay;       // day of month minus 1
  int16_t StartMonth;     // month minus 1
  int16_t StartYear;      // two-digit year as stored
  int16_t StartHour;
  int16_t StartMinute;
  double StartSeconds;  // seconds of the minute with fraction
  int16_t SubChannel;   // 0..2 (text images 0..31)
  int16_t Ranges[3];    // range of sub-channels 0..2; -1 not selected
  char Units[3][5];     // zero-terminated unit texts of sub-channels 0..2
  union {
    struct {
      int16_t RangeInfo;  // the code that followed the last range selection
      uint8_t Spare;
    } Meter;
    struct {
      uint8_t Spare;
      int16_t Model;  // model of the text image's recording
    } Text;
    struct {
      uint8_t Spare;
      uint8_t Flags;  // live acquisition: bits 0, 1 status, bit 7 overload
      uint8_t Spare2;
    } Live;
  } Tail;
  int32_t Model;  // text images: the model again, as int32
};
#pragma pack(pop)

static_assert(sizeof(MeterSampleInfo) == 64, "MeterSampleInfo is 64 bytes");
static_assert(offsetof(MeterSampleInfo, RecordingCode) == 0, "layout");
static_assert(offsetof(MeterSampleInfo, Type) == 2, "layout");
static_assert(offsetof(MeterSampleInfo, RateCode) == 4, "layout");
static_assert(offsetof(MeterSampleInfo, Interval) == 6, "layout");
static_assert(offsetof(MeterSampleInfo, ShiftCode) == 14, "layout");
static_assert(offsetof(MeterSampleInfo, StartDay) == 16, "layout");
static_assert(offsetof(MeterSampleInfo, StartMonth) == 18, "layout");
static_assert(offsetof(MeterSampleInfo, StartYear) == 20, "layout");
static_assert(offsetof(MeterSampleInfo, StartHour) == 22, "layout");
static_assert(offsetof(MeterSampleInfo, StartMinute) == 24, "layout");
static_assert(offsetof(MeterSampleInfo, StartSeconds) == 26, "layout");
static_assert(offsetof(MeterSampleInfo, SubChannel) == 34, "layout");
static_assert(offsetof(MeterSampleInfo, Ranges) == 36, "layout");
static_assert(offsetof(MeterSampleInfo, Units) == 42, "layout");
static_assert(offsetof(MeterSampleInfo, Tail) == 57, "layout");
static_assert(offsetof(MeterSampleInfo, Tail.Meter.RangeInfo) == 57, "layout");
static_assert(offsetof(MeterSampleInfo, Tail.Text.Model) == 58, "layout");
static_assert(offsetof(MeterSampleInfo, Tail.Live.Flags) == 58, "layout");
static_assert(offsetof(MeterSampleInfo, Model) == 60, "layout");

enum : int { kMeterSampleInfoSize = 64 };
