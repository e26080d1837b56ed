// One directory entry of a family memory file (family K ".MDV", family O
// ".MDN"): the main program owns an array of them, the driver libraries fill
// them through MEMFILEDIR. The layout crosses between separately built
// deliverables, so it is fixed: little-endian, packed, 534 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct MemDirEntry {
  int32_t FileIndex;     // main program: index in the memory-file list
  int32_t RecordIndex;   // main program: record index inside that file
  int32_t ItemCount;     // driver: valid elements of Items (0..40)
  int32_t Items[40];     // family K data-point codes; family O bank indices
  uint8_t ItemSelected[40];  // main program: 1 = item selected
  double EventTime;      // family K: time of the first event (seconds since 1990)
  double DataTime;       // family K: time of the data-point series
  int16_t ItemFunctionCodes[15];  // family O: function code of each bank
  uint8_t Unused[210];
  uint8_t RecordHeader[58];  // family K: the first 58 bytes of the record header
  int32_t HasEvents;
  int32_t HasData;
};
#pragma pack(pop)

static_assert(sizeof(MemDirEntry) == 534, "a directory entry is 534 bytes");
static_assert(offsetof(MemDirEntry, ItemCount) == 8, "entry layout");
static_assert(offsetof(MemDirEntry, Items) == 12, "entry layout");
static_assert(offsetof(MemDirEntry, ItemSelected) == 172, "entry layout");
static_assert(offsetof(MemDirEntry, EventTime) == 212, "entry layout");
static_assert(offsetof(MemDirEntry, DataTime) == 220, "entry layout");
static_assert(offsetof(MemDirEntry, ItemFunctionCodes) == 228, "entry layout");
static_assert(offsetof(MemDirEntry, RecordHeader) == 468, "entry layout");
static_assert(offsetof(MemDirEntry, HasEvents) == 526, "entry layout");
static_assert(offsetof(MemDirEntry, HasData) == 530, "entry layout");

// Fields inside RecordHeader (offsets in the header).
enum : int {
  kMemDirHeaderBytes = 58,
  kMemDirRecordNumber = 0,  // i16
  kMemDirRecordTime = 2,    // i32, seconds since 1970
  kMemDirIntervalCode = 30,  // u16 (family K)
  kMemDirDeviceSerial = 32,  // u32 (family K)
  kMemDirFftFlags = 36,      // u8 (family K)
  kMemDirDailyLengths = 38,  // 3 x i32, then the statistics length (family K)
};

// Item values that are no number: the drivers deliver them through
// GETMEMITEM, the program's conversions take the first as an overload (with
// its sign) and the second as a reading without value.
constexpr double kMemOverload = 1.1e37;
constexpr double kMemNoValue = 1.2e37;
