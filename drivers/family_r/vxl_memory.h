// Family R memory read-out: how much of a meter's flash is in use, the
// binary block request "RMEM", the end-of-data scans, identity, date and
// time, and clearing. Portable; the image block of the main program is
// reached through VxlImageBlock.
#pragma once

#include <cstdint>

// The flash size of a "TYPE:MEM?" reply, 0 when no known part is named.
int FlashPartSize(const char* reply);
// The memory in use for an occupied percentage of a part: capped at the part.
int MemoryInUse(double percent, int partSize);

// The end-of-data scan of the two logger models: records {type, length,
// body} across 128-byte blocks, 0xFF ends the data.
struct LoggerBlockScan {
  int Carry = 0;
  int Split = 0;
  void Reset() { Carry = 0, Split = 0; }
  // One block of count bytes (128, or fewer for the last piece): sets used
  // to the data bytes of the block; true when the end was found.
  bool Scan(const uint8_t* block, int count, int* used);
};

// The main program's image block: a header followed by the memory.
class VxlImageBlock {
 public:
  virtual ~VxlImageBlock() = default;
  // Resizes to total bytes (new bytes zero); the data, nullptr on failure.
  virtual uint8_t* Resize(int total) = 0;
  // Lets the window messages through while a read-out runs.
  virtual void Pump() {}
};

// progress(device number, fraction) returns non-zero to cancel.
using VxlProgress = int (*)(int device, double fraction, void* context);

int MemInf(int device);
int MemRead(int device, int32_t* model, VxlImageBlock& block, int32_t* length, VxlProgress progress,
            void* context);
int GetIdTime(int device, char* identity, char* date, char* time);
int ClearMem(int device);

// The file whose contents replace a meter's memory when it exists.
const char*& VxlSpecDataPath();
