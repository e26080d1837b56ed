// The scanner link: finding scanners on the bus, reading a scanner's memory
// block by block into a memory data file, switching its send mode and
// reading the blocks it delivers there. The exchanges are the bus frames of
// protocols/bus_frames (a scanner's head is address x 4 + 1, its payload
// begins '*', '?'), with the scanner's own time-outs.
#pragma once

#include <cstdint>

#include "drivers/family_i/portable/scan_link.h"
#include "protocols/bus_link.h"

// The scanner link's own timing and per-address state.
struct ScanLinkTiming {
  uint32_t baseTimeout = 200;    // first byte of an answer
  uint32_t blockTimeout = 1200;  // first byte of a memory block
  uint32_t traceRef = 0;         // trace lines count from here
  uint8_t toggle[16] = {};       // send-mode toggle per bus address
  uint32_t totalBytes = 0;       // send-mode data delivered (trace only)
  uint32_t totalNibbles = 0;
};
ScanLinkTiming& ScanLinkState();
void ResetScanLinkState();

// One request and its 14-byte answer: 0, 252 wrong answer, 254 time-out,
// 255 port error. With retry a time-out is tried once more after 200 ms.
int ScanTransact(BusLink& link, const uint8_t payload[12], uint8_t* record, int address, bool retry);
// The request payload '*', '?', command.
void ScanPayload(uint8_t payload[12], int command);

int DetectScanner(BusLink& link, int address, uint32_t* identity);
void ScanResetBus(BusLink& link);
int DetectScanners(BusLink& link, uint8_t* addresses, int32_t* identities, int slow, int* flag);
int ScanWriteParam(BusLink& link, int address, int value);
int GiveMemoryData(BusLink& link, int address, int* blocks, int* firstBlock, int32_t* lastNibble);
int GetBlock(BusLink& link, int address, int block, uint8_t out[kScanBlockBytes]);
int SwitchScanSendMode(BusLink& link, int address, int on);
// One send-mode block: nibbles delivered (0 to 1700) or -1 wrong head, -2
// port failure or block too long, -3 time-out, -4 a check failed (the toggle
// stays, so the scanner sends the block again).
int ReadMemoryBlock(BusLink& link, int address, uint8_t data[kScanSendMaxBytes], int* reset);

// The caller's progress: fraction done; non-zero cancels.
class ScanProgress {
 public:
  virtual ~ScanProgress() = default;
  virtual int Report(int address, double fraction) = 0;
};

// An open memory data file positioned at its end, or -1.
int CreateScanDataFile(const char* path, int append);
// Bytes of memory written, 0 nothing to write, -1 failure (the file is cut
// back to its length before the entry; a file that cannot be made is a
// failure too).
int ScanToFile(BusLink& link, int address, const char* path, int append, uint32_t identity,
               ScanProgress* progress);
// Scanners written, or 1000 plus those written before a failure. mask: bit k
// selects the k-th scanner found; each found scanner's bit is cleared.
int AllScanToFile(BusLink& link, const char* path, uint16_t* mask, int append, ScanProgress* progress);
