// The adapter nibble-stream decoder: turns one recording of an adapter image
// into samples (time in seconds since the recording's first time stamp, a
// signed mantissa with a range index, or a no-value mark). Each decoder row
// reads its recording through its own 2,000-byte window (AkkuReadWindow).
#pragma once

#include "protocols/akku_protocol.h"
#include "readout/adapter_image.h"
#include "readout/readout_state.h"
#include "readout/work_stream.h"

enum : int32_t { kOverloadMantissa = 999000000 };

// Sample results of DecodeNextSample.
enum : int {
  kAdapterEnd = 0,
  kAdapterSample = 1,
  kAdapterNoValue = 2,
  kAdapterRepeat = 3,
};

// What the decoder works with: the open image files (by a row's FileNumber),
// the read-out slots, the family's smallest time step and the report of bad
// data, which returns 0 to go on (the caller takes it as the recording's
// end) or -1.
struct AdapterDecodeContext {
  ImageFileAccess* const* Files;
  int FileCount;
  const AkkuUnit* Slots;
  double Step;   // 0.05; 0.0005 for family I
  bool FamilyA;  // extended units are refused (code 0)
  int (*Report)(void* owner, int code);
  void* Owner;
  // Families I and R: the work stream of each row of kind 2 (null for the
  // others). Their samples come from NextStreamSample; the row's Time is set
  // from its NextTime so that callers read every row alike.
  StreamSource* const* Streams = nullptr;
};

// Positions the row on recording k and reads its first time stamp: the
// result of the first DecodeNextSample, or below 1 after a reported error.
int StartBlockDecode(const AdapterDecodeContext& ctx, int row, int k);
// 1 a sample, 2 a no-value, 3 the previous reading repeated, 0 the end,
// below 0 a reported error.
int DecodeNextSample(const AdapterDecodeContext& ctx, int row);

// Start of row b's recording minus the start of row a's, in seconds. Each
// row's start is filled in as a date and time of day (StartYear ... Second)
// on the way. Adapter rows place the header's 8-bit week in the 256-week
// cycle nearest to the week of `now` (seconds since 1970).
double RecordingStartDifference(int a, int b);
// The row's start date and time (whole seconds) as a program time.
double StartDateTime(const SourceState& row);
double RecordingStartDifferenceAt(int a, int b, int64_t now);

// Number of ranges of an adapter function code 0..15.
int AdapterRangeCount(int function);
// Label characters of an extended unit's header, by code 0..63.
char AdapterLabelChar(int code);
