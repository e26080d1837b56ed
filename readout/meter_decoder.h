// Bus-meter memory decoder. Family I bus multimeters store their recordings as
// a stream of 4-bit codes, and send the same stream live in block send mode.
// A MeterImageDecoder turns such a stream into samples: a value text, a time
// in seconds from the start of the sample's recording and the recording's
// MeterSampleInfo.
//
// Two sources: a memory image (one meter's memory as stored in a dump entry:
// int32 last nibble index, int16 correction, int16 device mode, then the codes
// two per byte, low nibble first), or a meter in block send mode reached
// through a MeterBus. The caller owns the image and must keep it alive while
// the decoder is used; it frees the decoder with FreeMeterDecoder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "readout/meter_sample_info.h"

// What a send-mode decoder needs of the bus.
class MeterBus {
 public:
  virtual ~MeterBus() = default;
  // The meter's next block: codes into `buffer` (850 bytes, two per byte, low
  // nibble first). The number of codes, or -1 not in block send mode, -2
  // error, -3 time-out, -4 checksum error. *resetMark: the block's reset mark.
  virtual int GetMemoryBlock(uint8_t address, uint8_t* buffer, int32_t* resetMark) = 0;
  // The meter's send-mode command (bus command 6) with its two parameters; 0
  // when the meter answered correctly.
  virtual int SendBlockModeReset(uint8_t address, int modeA, int modeB) = 0;
  // 1 with the meter's 2-bit device setting, 0 after a bus error.
  virtual int ReadDeviceMode(uint8_t address, int16_t* mode) = 0;
  // Line-protocol meters: one live value into text and info; 1 read, 0 failed.
  virtual int ReadAsciiValue(uint8_t address, char* text, MeterSampleInfo* info) = 0;
};

struct MeterImageDecoder;

// Results of NextDecodedSample.
enum : int {
  kDecodeNoCode = 0,
  kDecodeSample = 1,
  kDecodeSampleChanged = 2,
  kDecodeTick = 3,
  kDecodeEnd = 4,
  kDecodeError = 5,
  kDecodeNoMemory = 6,
  kDecodeNotSendMode = 7,
  kDecodeBusError = 8,
  kDecodeTimeout = 9,
  kDecodeChecksum = 10,
};

// Room the caller gives NextDecodedSample for the value text.
enum : int { kDecodedTextSize = 30, kMeterBlockBytes = 850, kImageHeaderBytes = 8 };

// Opens a decoder over a memory image and counts its recordings. The count
// (>= 0); -1 when the decoder cannot be made; -2 when the image's first word
// is negative or the image is shorter than its header. *decoder is null after
// a failure.
int OpenImageDecoder(const uint8_t* image, size_t size, MeterImageDecoder** decoder, int32_t versionWord);

// Rewinds an image decoder to look for recording `number` (0-based); leaves a
// send-mode decoder as it is.
void SelectDecodedRecording(int32_t number, MeterImageDecoder* decoder);

// The next sample; text gets kDecodedTextSize bytes. Results as above.
int NextDecodedSample(char* text, double* time, MeterSampleInfo* info, MeterImageDecoder* decoder);

// A decoder fed live by a meter in block send mode (version word -1 or -2: a
// line-protocol meter read one value per call). Null when it cannot be made,
// the device mode cannot be read or is 3.
MeterImageDecoder* OpenSendModeDecoder(MeterBus* bus, uint8_t address, int32_t versionWord);

void FreeMeterDecoder(MeterImageDecoder* decoder);

// Interval table of the meters by rate code (0 for 20 and above).
double MeterInterval(int rateCode);
