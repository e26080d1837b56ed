// The multi-device conversion of families I and R: a read-out may hold the
// memories of several bus meters, scanners, line-protocol meters and family R
// loggers. ConvertDevicesToStreams decodes each selected device's chosen
// recording and spreads its samples over one work stream per selected
// sub-channel, at most ten in all, which the conversion into a recorded-data
// file then reads as its sources (readout/work_stream.h has the layout).
//
// It runs two passes over the device slots: the naming pass reads each
// device up to its first usable sample and names its sub-channels; then the
// selection is made (family I: the first ten; family R: dialog 6071 when
// there is a choice) and the writing pass decodes each device once more and
// writes the streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/file_helpers.h"
#include "protocols/scan_work_record.h"
#include "readout/meter_sample_info.h"
#include "readout/readout_state.h"

enum : int { kScanRecordingTable = 1000, kDumpEntryHeaderBytes = 256 };

// The family I driver's scanner exports (STARTCVRTSCAN, SELECTSCANFILE,
// NEXTCVRTSCAN) for one device at a time.
class ScannerExports {
 public:
  virtual ~ScannerExports() = default;
  // Opens the scanner dump image: the recording count (-1 no memory, -2 not
  // a scanner dump); table gets the channel bits of recording r in byte r.
  virtual int Start(const uint8_t* image, size_t size, int32_t versionWord, uint8_t* table, int tableSize) = 0;
  virtual void Select(int recording) = 0;
  // 1 or 2 a reading, 4 the end of the recording, 5 or more an error.
  virtual int Next(char* text, double* time, ScanWorkRecord* record) = 0;
  // Frees what Start made.
  virtual void Close() = 0;
};

// What the conversion needs of the program.
class MultiDeviceHost {
 public:
  virtual ~MultiDeviceHost() = default;
  // The scanner exports of the loaded driver; null when one is missing.
  virtual std::unique_ptr<ScannerExports> BindScanner();
  // The dump entry's memory image (a family R logger's already turned into
  // text); false when it cannot be read.
  virtual bool LoadDumpEntry(const char* path, int entry, std::vector<uint8_t>* block,
                             uint8_t header[kDumpEntryHeaderBytes]);
  // Runs dialog 6071 modally; it leaves its choice in SubChannels().
  virtual void RunSelectionDialog(void* window);
  // Message box by text id.
  virtual int Message(void* window, unsigned type, int textId, int number, const char* text);
  virtual void LoadText(int id, char* out, int size);
  // A new temporary file name with the prefix; 0 on failure.
  virtual int MakeTempFileName(const char* prefix, char* out);
  virtual void SetWaitCursor(int on);
  virtual uint32_t TickCount();
  // Writes to a stream: the count written, or -1.
  virtual int Write(FileHandle file, const void* data, int n);
};
// nullptr: the default (no driver, no dialog, the data-file host's files
// and boxes).
MultiDeviceHost* SetMultiDeviceHost(MultiDeviceHost* host);
MultiDeviceHost& DeviceHost();

// The devices of the read-out list that the conversion reads.
struct DeviceReadoutList {
  uint32_t SelectionMask = 0;            // bit n: device slot n was checked
  char DumpFile[kSourceSlots][262] = {};  // the memory dump file holding slot n's entry
  int32_t AdapterCount = 0;              // adapters of the read-out list
};
DeviceReadoutList& DeviceList();

// Per output channel: the stream's file (-1 none), its file name and the
// device slot it came from.
struct WorkStreamEntry {
  FileHandle Handle = kNoFile;
  char Name[kMaxPath] = {};
  int32_t DeviceSlot = -1;
};
using WorkStreamTable = WorkStreamEntry[kSourceSlots];
WorkStreamTable& StreamTable();

// Mode 0: forgets every stream; 0. Mode 1: converts; 1 when the streams are
// written, 0 when nothing was converted. Mode 2: closes and deletes every
// stream; 0.
int ConvertDevicesToStreams(void* window, int mode);

// Formats (at most 1000 characters) and writes the text, with its NUL when
// terminator is 1. 0 written, 1 write error.
int WriteStreamText(FileHandle file, int terminator, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The rate index of a device whose samples came at least g seconds apart:
// two steps finer than the largest interval not above g (one step from
// index 1), never below 0.
int RateIndexForGap(double g);
