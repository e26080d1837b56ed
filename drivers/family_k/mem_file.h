// The family K memory data file (".MDV"): what MEMTOFILE reads out of the
// loggers, one record per device, and the readers that serve it back
// without a connection: the record count, a record, its directory entry,
// its items one by one and its harmonic tables.
//
// File: "TESDATA", the XOR of those seven bytes, u16 version 6, then the
// records back to back, each a u32 length (header and blocks, at least 256)
// and a 256-byte header followed by the event block, the interval block, the
// 812-byte harmonic block and the four daily blocks. Little-endian
// throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/file_helpers.h"
#include "common/mem_dir_entry.h"
#include "drivers/family_k/memory_readout.h"

enum : int {
  kMemFileVersion = 6,
  kMemFileHead = 10,
  kRecordHeaderBytes = 256,
  kHarmonicBlockBytes = 812,
  kOldHarmonicBlockBytes = 492,  // files of version below 4: the voltage table only
  kMaxStoredDevices = 32,
  kMaxDirectoryRecords = 32,
};

// Offsets in the record header.
enum : int {
  kHdrAddress = 0,        // i16
  kHdrReadoutTime = 2,    // i32, seconds since 1970 (GMT)
  kHdrEventWords = 6,     // i32
  kHdrIntervalWords = 10, // i32, column header included
  kHdrVoltDecimals = 14,  // i16
  kHdrCurrentDecimals = 16,
  kHdrDay = 18,           // i32 DeviceDay
  kHdrMs = 22,            // i32 milliseconds of the day
  kHdrSmode = 26,
  kHdrSpauf = 28,
  kHdrIint = 30,
  kHdrSerial = 32,        // i32
  kHdrTyp = 36,
  kHdrDailyWords = 38,    // 4 x i32
  kHdrVintlim = 54,
  kHdrNominal = 56,       // UN raw
  kHdrVersion = 199,      // loaded records: low byte of the file's version
  kHdrEventCursor = 200,  // i32 byte cursor, u16 sample index at 204
  kHdrIntervalCursor = 206,  // i32 byte cursor, u16 value index at 210
};

// A loaded record's blocks, checked against the loaded bytes: valid when
// the header and the event and interval blocks lie within them.
struct RecordView {
  const uint8_t* data = nullptr;
  size_t size = 0;
  int64_t eventBytes = 0;
  int64_t intervalBytes = 0;
  int spauf = 0;
  int version = 0;
  int voltDecimals = 0;
  int currentDecimals = 0;
  bool valid = false;
  const uint8_t* Events() const { return data + kRecordHeaderBytes; }
  const uint8_t* Intervals() const { return data + kRecordHeaderBytes + eventBytes; }
  int64_t HarmonicOffset() const { return kRecordHeaderBytes + eventBytes + intervalBytes; }
};
RecordView ViewRecord(const uint8_t* record, size_t size);

// Record words and times.
inline uint16_t StoredWord(const uint8_t* block, int64_t index) {
  return static_cast<uint16_t>(block[2 * index] | (block[2 * index + 1] << 8));
}
// An event record's time (bit 15 of its day word is the form flag).
double StoredEventTime(const uint8_t* record);
// An interval record's time and the length of its intervals.
double StoredIntervalTime(const uint8_t* record, int* seconds);
// Data-point columns of an interval block in use: those before the first
// whose 14-bit code is 0 (0 when the block has no column header).
int IntervalColumnCount(const uint8_t* block, int64_t bytes);

// Storing.
int StoreSelectedDevices(const char* path, int append, uint32_t mask, ReadoutProgress progress, double cutoff,
                         int vintlim);
FileHandle OpenMemFile(const char* path, int append);
int StoreDeviceMemory(int address, const char* path, int append, ReadoutProgress progress, double cutoff,
                      int vintlim);
int ReadDeviceIdentity(int address, int* voltDecimals, int* currentDecimals, int32_t* day, int32_t* ms,
                       uint32_t* serial, int* type);
// info: events present, intervals present, option flags (1: TYP bit 0,
// 2: TYP bit 3). The device's address, 0 when it cannot be read.
int DeviceMemoryInfo(int index, int16_t* info);
// 1 when the device clock differs from the PC clock by less than the limit,
// 0 when not, -1 when it cannot be read.
int ClockWithinLimit(int index, double limit);

// Reading.
int CountMemFileRecords(const char* path);
// The record without its length field, header byte 199 set to the version
// and the item cursors cleared; empty when it cannot be loaded.
std::vector<uint8_t> LoadMemRecord(const char* path, int index, uint8_t* headerCopy);
void ResetItemCursors(uint8_t* record);

struct MemItemOut {
  int32_t code = 0;
  int32_t remaining = 0;
  double time = 0;
  double value = 0;
  int32_t unit = 0;
  double duration = 0;  // events only; interval items leave it as it was
};
// The next event (kind 0) or interval value (kind 1) of a loaded record; 0
// when none is left (the cursors then start again).
int NextMemItem(uint8_t* record, size_t size, int kind, MemItemOut* item, int vintlim);
// The record's harmonic tables; 0 (tables unchanged) when the record does
// not hold them.
int FillFftTables(const uint8_t* record, size_t size, double* u, double* x, double* y);
int EventCategory(int code, double duration, double value, int limit);

// The body of MEMFILEDIR: selector -1 fills entries[0..count-1] and returns
// the last record that loaded; a selector r of 0 or more returns record r
// and leaves the entries alone. Empty: nothing loaded.
std::vector<uint8_t> MemFileDirectory(const char* path, MemDirEntry* entries, int selector, int* count,
                                      int vintlim);
