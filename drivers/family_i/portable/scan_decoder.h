// The scanner memory decoder: turns the scanner's packed nibble stream
// (recording headers, time tags, channel switches and sets, readings coded
// as differences) into timed readings per channel. It reads either a memory
// image (a 32-bit word with bit 31 set and the index of the last valid
// nibble, then the memory bytes) or, in send mode, the blocks a scanner
// delivers through a ScanBlockSource.
//
// The context is plain data: the driver keeps it in a movable, zero-filled
// global memory block that the caller owns, and locks it for one call only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocols/scan_work_record.h"

// Where send-mode blocks come from (the scanner link in the driver, a script
// in tests).
class ScanBlockSource {
 public:
  virtual ~ScanBlockSource() = default;
  // One send-mode block into data (850 bytes): nibbles delivered (0 to 1700)
  // or -1 wrong head, -2 port failure, -3 time-out, -4 a check failed.
  virtual int ReadMemoryBlock(uint8_t* data, int* reset) = 0;
  // After a format error: send mode off and, when that works, on again.
  virtual void RestartSendMode() = 0;
};

// Results of ScanNextConvert (and of one decoding step).
enum : int {
  kScanNoData = 0,
  kScanReading = 1,
  kScanNewRecord = 2,
  kScanMarker = 3,
  kScanEnd = 4,
  kScanFormatError = 5,
  kScanBadHandle = 6,
  kScanBlockFailed = 7,  // 7 to 10: the block read failed with -1 to -4
};

constexpr int kScanSendBufferBytes = 850;
constexpr int kScanValueTextSize = 30;
constexpr int kScanPageNibbles = 8192;

struct ScanChannelState {
  int64_t reading;  // 64 bits: shifted magnitudes and running sums exceed 32
  double time;      // seconds since the recording's time origin
  uint8_t slots[6];
  uint8_t valid;
  uint8_t timeSet;
  int16_t pending;  // -1 none
  int16_t count;    // nibbles of the next reading, -1 none
};

// The decoding state proper; cleared by every reset.
struct ScanDecodeState {
  uint32_t position;  // nibble position after the image's first word
  uint8_t endFlag;
  uint8_t freshHeader;
  uint8_t newRecord;
  uint8_t continuation;
  ScanChannelState channels[4];
  int16_t timePending;
  int16_t timeCount;
  int16_t timeSkip;
  int16_t timeNibbles[8];
  double origin;    // time of day of the first time tag, -1 before it
  double timeBase;  // added to every output time
  int32_t headerDay, headerMonth, headerYear;  // date of the latest header
  ScanWorkRecord work;
};

struct ScanDecoderCtx {
  uint8_t sendMode;
  uint8_t address;
  uintptr_t source;     // the dump block (image mode) or the driver's ComPort (send mode)
  int32_t lastNibble;   // index of the last valid nibble of the image
  int16_t state;        // 0 before the selected recording, 1 inside, 2 done
  int32_t selected;
  int32_t kept;         // the start call's value, stored for the caller
  uint8_t buffer[kScanSendBufferBytes];
  int32_t bufferNibbles;
  int32_t previousCount;
  ScanDecodeState d;
};

// What the decoder sees of a memory image while a call runs.
struct ScanImage {
  const uint8_t* data;
  size_t size;
};

// Counts the recordings of an image and leaves the context at recording 0.
// flags (or NULL) gets the channel bits (1, 2, 4, 8) of recording r in byte
// r. Returns the count, or -2 when the image is not a scanner image.
int ScanStartConvert(ScanDecoderCtx* ctx, ScanImage image, int kept, uint8_t* flags, int flagsSize);
void ScanSelectRecording(ScanDecoderCtx* ctx, int recording);
// Prepares a zero-filled context for send mode (state 1).
void ScanStartBlockConvert(ScanDecoderCtx* ctx, uintptr_t port, uint8_t address, int kept);
// The next reading: text (kScanValueTextSize bytes or more), time and work
// record. image is ignored in send mode, source is ignored in image mode.
int ScanNextConvert(ScanDecoderCtx* ctx, ScanImage image, ScanBlockSource* source, char* text, double* time,
                    ScanWorkRecord* record);

// The reading's text for the channel's function code and set code, for
// example "+012.345" or "-12.3400E-3"; "OL" and "OT" for over-range marks.
void FormatScanValue(int64_t value, int function, int setCode, char* text, size_t size);

// Trace hook of the driver (NULL: no trace).
extern void (*ScanDecoderTrace)(const char* text);
