// The receive rings of the ten input channels and the splitting of the
// interface adapter's multiplexed stream into them. Adapter families store
// six-bit symbols; the driver families store value texts framed by 0 bytes.
#pragma once

#include <cstdint>

enum : int { kRxRingSize = 5000, kRxRingChannels = 10, kRxRawArea = 10 };

// One block of eleven 5000-byte areas: the rings of channels 0 to 9 and the
// raw area the adapter stream is read into.
struct RxRingBlock {
  uint8_t Area[kRxRingChannels + 1][kRxRingSize];
  int WriteIndex[kRxRingChannels];
  int ReadIndex[kRxRingChannels];
};

struct RxRingState {
  RxRingBlock* Block = nullptr;  // allocated once at main initialisation
  // Frame-collector position of each channel; -1 after a ring reset.
  int CollectPos[kRxRingChannels] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};
RxRingState& RxRing();

// The adapter stream's decoding state.
struct AdapterStreamRecord {
  int LastSymbol = 0;
  int Pending = 0;      // a data symbol waits for its device marker
  int Device = -1;      // 0..9, -1 unknown
  int Input = -1;       // 0..3, -1 unknown
  int DirectStream = 0; // family A's port: every byte is device 0, input 0
  // The demonstration stream: its simulated adapter numbers the meters by
  // the channels they feed (device c is channel c), whatever source item the
  // channel names. Set by every adapter poll in demonstration mode.
  int DemoChannels = 0;
  // Per channel: bit k set when input k of the channel's device was seen.
  uint8_t InputsSeen[kRxRingChannels] = {};
};
AdapterStreamRecord& AdapterStreamState();

// Function index of each channel as the family O driver poll reported it by
// a mode code (-1 none); the reading decoder takes it.
int (&DriverFunctionIndex())[kRxRingChannels];

int AllocRxRings();  // 1 ok, 0 out of memory
void FreeRxRings();
void ResetRxRing(int channel);
void ResetAllRxRings();  // all ten rings and the stream state
void ResetAdapterStream();

// Stores one byte; returns the channel's bit when the oldest byte was lost.
uint32_t RxRingPutByte(int channel, uint8_t byte);
int RxRingGetByte(int channel);  // oldest byte, -1 when empty
int RxRingCount(int channel);

uint32_t DistrCommByte(uint8_t byte);
uint32_t PutValueText(int channel, const char* text);
// Function index of a family O mode code (three hexadecimal digits), -1 when
// the table does not list it.
int FamilyOModeFunction(int code);
void ClearDriverFunctionIndices();
