// The bus-meter memory dump file: the container into which the readout
// collects the raw memories of family I bus meters, line-protocol meters,
// family R meters and scanners before converting them. Entries are only ever
// appended, and an entry that fails is cut off again, so the file always
// ends with whole entries.
//
// File: 7-byte magic ("K75DATA", "VXLDATA" with family R), their
// exclusive-or, u16 version 5, then the entries. Entry: the 128-byte
// DumpEntryHeader twice, then blocks x 128 bytes of data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocols/bus_procedures.h"
#include "protocols/line_protocol.h"

// The entry header of a bus meter. The adapter image file of the readout
// holds the same offsets under its own names (its AkkuUnit head); this is the
// one record of the layout. Written and read field by field, little-endian.
#pragma pack(push, 1)
struct DumpEntryHeader {
  int16_t Blocks;        // bit 15: a scanner entry
  int16_t Address;       // bus address 1..15; 100 + line address for a prepared line-meter entry
  int32_t Length;        // last digit index of the memory, or the data length of a prepared entry
  int32_t Firmware;      // detectDevice's firmware word; 0 for a prepared entry
  int32_t Numbers[4];    // parameters 5 and 4 and the two values of parameter 6 (0 for class 1)
  uint8_t Clock[kBusClockRecordSize];  // the meter's BusClockRecord
  int16_t SignedValue;   // signed identification value
  int16_t DeviceClass;   // class from detectDevice (0, 1, 2); the readout takes the extended flag from it
  int16_t DeviceMode;    // ReadDeviceMode, 0..3
  uint8_t Zero[60];
};
#pragma pack(pop)
static_assert(sizeof(DumpEntryHeader) == 128, "DumpEntryHeader is 128 bytes");
static_assert(offsetof(DumpEntryHeader, Address) == 2, "layout");
static_assert(offsetof(DumpEntryHeader, Length) == 4, "layout");
static_assert(offsetof(DumpEntryHeader, Firmware) == 8, "layout");
static_assert(offsetof(DumpEntryHeader, Numbers) == 12, "layout");
static_assert(offsetof(DumpEntryHeader, Clock) == 28, "layout");
static_assert(offsetof(DumpEntryHeader, SignedValue) == 62, "layout");
static_assert(offsetof(DumpEntryHeader, DeviceClass) == 64, "layout");
static_assert(offsetof(DumpEntryHeader, DeviceMode) == 66, "layout");
static_assert(offsetof(DumpEntryHeader, Zero) == 68, "layout");

enum : int { kDumpHeaderSize = 128, kDumpFileHead = 10, kDumpVersion = 5 };

void PackDumpHeader(const DumpEntryHeader& h, uint8_t out[kDumpHeaderSize]);
void UnpackDumpHeader(const uint8_t in[kDumpHeaderSize], DumpEntryHeader* h);

struct PreparedDumpEntry {
  int16_t Address;
  int32_t Length;
  const uint8_t* Data;
};

// Family R selected: the "VXLDATA" magic and no bus dump.
struct DumpOptions {
  int FamilyR = 0;
};
DumpOptions& DumpFileOptions();

int OpenDumpFile(const char* path, int append);
int WriteDumpEntry(const char* path, const PreparedDumpEntry& entry, int append);
int WriteDeviceDumpEntry(BusLink& link, int address, const char* path, int append, int32_t firmware,
                         MemProgress progress, int deviceClass);
int AllK75toFile(BusLink& link, const char* path, uint32_t* mask, int append, int count,
                 const PreparedDumpEntry* prepared);
int ReadDumpFileDir(const char* path, uint8_t* addresses, int capacity, uint16_t* version, int32_t* scannerFlags);
// The entry's loaded block: length (bit 31 for a scanner), signed value,
// device mode, data. false when the file ends before entry n.
bool LoadDumpEntry(const char* path, int n, std::vector<uint8_t>* block, uint8_t header256[256]);
