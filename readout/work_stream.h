// Per-channel work streams: temporary files that carry the samples of one
// output channel from the multi-device conversion to the conversion into a
// recorded-data file. Layout (little-endian, no padding): the channel name
// with its NUL; the 64-byte MeterSampleInfo of the sub-channel; the first 66
// bytes of the device's dump entry header; then samples, each a float64 time
// and a NUL-terminated value text ("CL" no value from here, "EF" a selected
// sub-channel without samples). No trailer.
//
// The reader keeps its state in the channel's SourceSlots entry.
#pragma once

#include <cstdint>
#include <cstdio>

#include "readout/readout_state.h"

class StreamSource {
 public:
  virtual ~StreamSource() = default;
  // Reads up to size bytes: the count read (0 at the end), or -1 on an error.
  virtual int Read(void* buffer, int size) = 0;
};

class FileStreamSource : public StreamSource {
 public:
  explicit FileStreamSource(FILE* file) : file_(file) {}
  int Read(void* buffer, int size) override;

 private:
  FILE* file_;
};

enum : int { kStreamNameRead = 50, kChannelNameKept = 30, kStreamTextRead = 50 };
enum : int { kStreamErrorFunction = 11, kStreamErrorRate = 12 };

// Function code (0..77) of a stream to the row of the family's function table.
extern const int16_t kStreamFunctionRows[78];
// Change thresholds of the step rule by change class 0..14.
extern const int32_t kChangeThresholds[15];

// Reads byte by byte up to a NUL, the end or size - 1 characters; terminates
// the buffer; the characters read.
int ReadStreamName(StreamSource& in, char* buffer, int size);

// Error 11 or 12 of a stream header, reported by the caller's conversion
// (message 7425, or question 7413 during a conversion); its result is
// OpenWorkStream's.
using StreamErrorFn = int (*)(int error);

// Opens channel n's stream: 1 opened; 0 empty name or short header; else the
// error report's result. `name` gets the channel name cut to 30 characters
// (31 bytes).
int OpenWorkStream(StreamSource& in, int channel, char* name, StreamErrorFn report);

// 1 sample, 2 no value, 3 repeated previous value, 0 end, -1 read error.
int NextStreamSample(StreamSource& in, int channel);
