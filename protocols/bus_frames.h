// The binary bus of the family I meters and their memory adaptors: request
// frames of 14 six-bit symbols sent as 42 bytes, answers of plain bytes, the
// meters' and adaptors' commands, and the three forms in which a meter's
// memory travels (single blocks, adaptor page streams, block send mode).
//
// Every exchange waits only as long as the answer time-outs below allow, and
// every failure comes back as a BusResult (252, 254, 255) or as the
// operation's own failure value.
#pragma once

#include <cstdint>

#include "protocols/bus_link.h"

enum BusResult : int {
  kBusOk = 0,
  kBusWrongAnswer = 252,
  kBusTimeout = 254,
  kBusPortError = 255,
};

enum : int {
  kBusFrameSymbols = 14,
  kBusFrameBytes = 42,
  kBusAddresses = 16,
  kMeterBlockSymbols = 266,
  kMeterBlockBytes128 = 128,
  kMeterMemoryBlocks = 992,  // 31 segments of 32 blocks of 128 bytes
  kMeterMemorySegments = 31,
  kBlockSendMaxBytes = 850,
};

// Symbol heads of the two request kinds.
enum : uint8_t { kMeterHead1 = 0x2B, kMeterHead2 = 0x3F, kAdaptorHead1 = 0x2A, kAdaptorHead2 = 0x00 };
enum : uint8_t { kAnswerValid = 0x27 };

// The timing and per-address state of the bus, one set for the program.
struct BusLinkState {
  uint32_t LastFrameWrite = 0;
  uint32_t LastAnswerEnd = 0;
  uint32_t BaseTimeout = 200;
  uint32_t LongTimeout = 1200;
  uint32_t CurrentTimeout = 200;
  uint8_t MemoryBlockPage[kBusAddresses] = {};
  // The adaptor's speed parameter saved when send mode was switched on at an
  // address; -1 when nothing is saved.
  int SavedAdaptorSpeed[kBusAddresses][2];
  int CheckFlag = 0;       // block-send-mode check failure of the last GetMemoryBlock
  int LastBusResult = 0;   // of the operations that keep it
  // Running totals of the block-send-mode trace.
  uint32_t TraceBytes = 0;
  uint32_t TraceDigits = 0;
  uint8_t Answer[1800] = {};  // the program's answer buffer
  BusLinkState();
};
BusLinkState& BusState();
// Back to the program's start values (tests).
void ResetBusState();
// Sets the base answer time-out (the current one follows it).
void SetBusBaseTimeout(uint32_t ms);
void SetBusTimeouts(uint32_t baseMs, uint32_t longMs);

// While the readout's block-send-mode trace is open, GetMemoryBlock writes
// its blocks to it.
using BlockTraceWriter = void (*)(const char* text);
void SetBlockTraceWriter(BlockTraceWriter writer);

// ---- frames
// The three wire bytes of one symbol: bit k becomes the low (even k) or high
// (odd k) nibble of byte k / 2, 0xF for a one.
void EncodeBusSymbol(uint8_t symbol, uint8_t out[3]);
// The check symbol of a frame whose symbols 0 to 12 are given.
uint8_t BusCheckSymbol(const uint8_t symbols[13]);
// The 42 wire bytes of a request.
void CodeBusFrame(const uint8_t payload[12], int address, int adaptor, uint8_t out[kBusFrameBytes]);

int WriteFrame(BusLink& link, const uint8_t payload[12], int address, int adaptor);
int fillFrame(BusLink& link, uint8_t* buffer, int n);
// out: answer symbols 1 to 12 on success (may be null).
int BusTransact(BusLink& link, const uint8_t payload[12], uint8_t* out, int address, int adaptor);

// Payload heads.
void MeterPayload(uint8_t payload[12], int command, int sub);
void AdaptorPayload(uint8_t payload[12], int command, int sub);

// ---- adaptors
int detectAdaptor(BusLink& link, int address);
int detectAdaptorMem(BusLink& link, int address);
int ReadAdaptorSpeed(BusLink& link, int address, int out[2]);
int WriteAdaptorSpeed(BusLink& link, int address, const int speed[2]);
int SetBusBaud(BusLink& link, int speedIndex);
int ReadAdaptorPages(BusLink& link, int address, int firstBlock, int* pageCount, uint8_t* out);

// ---- meters
int detectDevice(BusLink& link, int address, int* classOut, int32_t* firmware, int* kind);
int IdentifyBusDevice(BusLink& link, int address, int* classOut, uint8_t* symbols7);
int IdentifyBusDevicePage1(BusLink& link, int address, uint8_t* symbols7);
int ReadSignedIdentValue(BusLink& link, int address, int* value);
// The signed identification value of page 1's symbols 8 (low) and 9 (high).
int SignedIdentValue(uint8_t low, uint8_t high);
int ReadBusMemInfo(BusLink& link, int address, int* blocks, int* firstBlock, int32_t* lastDigit);
// The memory information of a meter's answer symbols 4 to 9; 0 when the
// start segment lies beyond the ring.
int BusMemInfoFromAnswer(const uint8_t s4to9[6], int* blocks, int* firstBlock, int32_t* lastDigit);
int ReadDeviceBlock(BusLink& link, int address, int block, uint8_t out[128]);
int GetMemoryBlock(BusLink& link, int address, uint8_t* out, int32_t* restart);
int ReadDeviceMode(BusLink& link, int address, int* mode);
int ReadDeviceNumbers(BusLink& link, int address, int32_t out[4]);
int32_t DecodeBusNumber(const uint8_t symbols7[7]);
int ClearBusDeviceMemory(BusLink& link, int address);
int LatchBusCounters(BusLink& link, int address, int value);
int ReadBusCounter(BusLink& link, int address, int selector, uint32_t* value);
int ReadBusDeviceClock(BusLink& link, int address, uint8_t digits[14]);
int ReadSetCounter(BusLink& link, int address, int* counter);
int ReadClockStamp(BusLink& link, int address, int selector, uint8_t bytes[3]);
int WriteClockStamp(BusLink& link, int address, int selector, const uint8_t bytes[3]);
int WriteDeviceParam(BusLink& link, int address, int parameter, int symbol5, const uint8_t* data, int first,
                     int length);
int WriteBusTime(BusLink& link, int address, const uint8_t digits[8]);
int WriteBusDate(BusLink& link, int address, const uint8_t digits[6]);
int WriteBusCounterMode(BusLink& link, int flag);
int SetDeviceRate(BusLink& link, int address, int rate, int second);
void SendModeCommand(BusLink& link, int address, int mode);
