// What the family K and O read-out dialog shows: the lines of its device and
// record lists and of the item list, how the list selections map onto the
// directory's selection bytes, and which buttons are enabled. The dialog
// itself only moves these into its controls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "readout/mem_records.h"

// Selection kinds: the radio buttons of the dialog.
enum : int { kReadoutEvents = 4301, kReadoutDataPoints = 4302, kReadoutSpectrum = 4303 };

// The texts a device line uses: 6131 events, 6132 data points, 6133
// spectrum (family K) and 6134 (family O).
struct DeviceLineTexts {
  const char* events;
  const char* dataPoints;
  const char* spectrum;
  const char* meter;
};
// Family K: "%3d. " and the kinds the device holds joined by ", " (or
// "---"); flags are {events, data points, option bits}. Family O: "%s %3d.".
void DeviceLine(int family, int32_t address, const int16_t* flags, const DeviceLineTexts& texts, char* out,
                size_t size);

// The record list's line of directory entry `index` for a selection kind.
void RecordLine(int family, int kind, int index, char* out, size_t size);
// The item list's line of item k of entry `index`: family K the data
// point's description, family O "#%d %s" (bank + 1, unit of its function).
void ItemLine(MemRecordDriver& driver, int family, int index, int k, char* out, size_t size);
// Puts the mark of selected data points (two 0xBB) or two blanks over the
// first two characters of a record line.
void MarkRecordLine(char* line, bool marked);

// The directory's selection from the record list (kinds 4301 and 4303):
// `selected` holds one flag per line and is corrected in place (records
// without events are deselected for 4301). The entries' first selection
// bytes follow the lines. Returns whether any line stays selected.
bool TakeRecordSelection(int kind, char* selected, int count);
// The directory's selection of record `current` from the item list (kind
// 4302): `selected` one flag per item, corrected in place (a family K record
// without data points keeps none). Returns the number of selected items.
int TakeItemSelection(int family, int current, char* selected, int count);
// Whether any entry has a data point or bank selected.
bool AnyDataPointSelected();

// Enabled buttons of the dialog outside the automatic mode.
struct ReadoutButtons {
  bool convert = false;     // 4271
  bool exportDbf = false;   // 4285
  bool exportText = false;  // 4296
  bool read = false;        // 4270
  bool readFrom = false;    // 4292, 4293
  bool kinds = false;       // 4301..4303
  bool daily = false;       // 4294
  bool statistics = false;  // 4295
  bool addFile = false;     // 4273
};
ReadoutButtons ReadoutButtonStates(int family, bool fileMode, int kind, bool somethingSelected, int current,
                                   int devicesSelected, bool automatic);
