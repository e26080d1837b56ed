// The scanner's side of the bus, as far as it is rules over bytes: its
// identity, the memory fill level of its answer, the payloads of block
// requests, the 128-byte memory blocks and the send-mode blocks, and the
// records of its entry in a memory data file. The exchanges themselves run
// over the driver's port.
#pragma once

#include <cstddef>
#include <cstdint>

enum : int {
  kScanMemoryBlocks = 4064,  // 127 pages of 32 blocks of 128 bytes
  kScanBlockBytes = 128,
  kScanBlockWireBytes = 266,  // 10 head bytes, 256 data symbols, the sum pair
  kScanSendHeadBytes = 10,
  kScanSendMaxBytes = 850,
  kScanDumpHeadBytes = 10,
  kScanEntryHeadBytes = 128,
};

// A reply is a scanner's when R4 has 0x20; its identity is made of R3 to R6.
bool IsScannerReply(const uint8_t r[12]);
uint32_t ScannerIdentity(const uint8_t r[12]);

// The memory fill level of a GiveMemoryData answer (reply record R0..R11):
// the blocks to read, the first of them, and the index of the last nibble
// counted from the start of the first block.
struct ScanMemoryInfo {
  int blocks = 0;
  int firstBlock = 0;
  int32_t lastNibble = -1;
};
ScanMemoryInfo ScanMemoryInfoFromReply(const uint8_t r[12]);

// Payload of a request for memory block n (0 to 4063).
void ScanBlockPayload(int block, uint8_t payload[12]);
// The 128 data bytes of a block answer; true when its sum matches.
bool UnpackScanBlock(const uint8_t wire[kScanBlockWireBytes], uint8_t out[kScanBlockBytes]);

// The head of a send-mode block. Returns 0, or -1 for a wrong head: a second
// byte other than 2, or a length L (symbols after the head) below 0 or odd.
struct ScanSendHead {
  int flags = 0;       // head byte 2
  int symbols = 0;     // L
  int reset = 0;       // the block follows a memory reset
  int nextToggle = 3;  // toggle of the next request when this one is taken
  bool headSumOk = false;
};
int ParseScanSendHead(const uint8_t head[kScanSendHeadBytes], ScanSendHead* out);
// Unpacks a send-mode block: its L symbols after the head into data bytes.
// Returns the nibbles delivered (0 to 1700), -2 when the block is too long,
// -4 when a check failed (the head's sum, a symbol's code bits or the sum of
// the data).
int UnpackScanSendBlock(const uint8_t head[kScanSendHeadBytes], const ScanSendHead& h, const uint8_t* symbols,
                        uint8_t out[kScanSendMaxBytes]);

// The head of a new memory data file: "K75DATA", the XOR of those seven
// characters, version 4 (little-endian).
void ScanDumpFileHead(uint8_t out[kScanDumpHeadBytes]);
// The 128-byte head record of a scanner entry (written twice).
void ScanEntryHead(int blocks, int address, int32_t lastNibble, uint32_t identity, uint8_t out[kScanEntryHeadBytes]);
