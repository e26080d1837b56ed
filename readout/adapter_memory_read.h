// Reading the memories of memory-adapter units into an adapter image file
// (".MDA"): each unit's record, its memory block by block as it arrives and
// the table of the places where recording blocks begin, found by scanning
// only the blocks that may hold a block header.
#pragma once

#include "protocols/akku_protocol.h"
#include "protocols/bus_link.h"

// What the read-out shows and asks while it reads.
class AdapterReadProgress {
 public:
  virtual ~AdapterReadProgress() = default;
  // Lets window messages through; true when the user cancelled (Esc).
  virtual bool Pump() { return false; }
  virtual void Step(int slot) {}
  virtual void Percent(int percent) {}
};

enum class AdapterReadStatus { kOk, kCancelled, kBlockFailed, kWriteFailed, kCreateFailed };

// A block that keeps failing is asked for this many times before the
// read-out of the unit gives up.
enum : int { kBlockTriesMax = 8 };

struct AdapterReadResult {
  AdapterReadStatus Status = AdapterReadStatus::kOk;
  int Slot = -1;  // the unit that failed
  int Images = 0;
  uint32_t ImageOffset[kAkkuUnits] = {};
  uint32_t ImageLength[kAkkuUnits] = {};
};

// Reads the units of the read-out list's slots, in the order given, into a
// new image file. Block-table entries count from the file's start, or from
// the image's start when offsetsInImage is set (images that go into a dump
// file). Any failure deletes the file.
AdapterReadResult ReadAdapterMemories(BusLink& link, const int* slots, int count, const char* path,
                                      bool offsetsInImage, AdapterReadProgress& progress);
