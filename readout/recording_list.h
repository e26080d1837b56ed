// Lines of the adapter read-out dialog's recording list and the start day of
// an adapter recording from its block header's week and weekday.
#pragma once

#include <cstdint>

#include "core/model/reading_types.h"
#include "readout/meter_sample_info.h"
#include "readout/readout_state.h"

// 1994-01-01 05:00 in seconds since 1970: day 0 of the adapter week count.
constexpr int64_t kAdapterDayOrigin = 757400400;

// The function name of an adapter function code 0..15 ("" outside).
const char* AdapterFunctionName(int function);
// The size part: KB as "%d" from 10,240 bytes, "%d.%d" from 103, else "0.1".
void FormatAdapterSize(int bytes, char* out, int size);
// The day number of a recording's start from its header week (8 bits) and
// weekday, relative to the current week of `now` (seconds since 1970).
int AdapterStartDay(int week, int weekday, int64_t now);
// The calendar date of a day number.
void AdapterDayDate(int day, int* year, int* month, int* dayOfMonth);

struct AdapterLineInput {
  const char* familyPrefix;   // text 7426 for family I, else null
  const char* recordingText;  // text 7424
  int number;                 // recording number shown
  bool extended;
  const char* label;  // five characters in header order
  int labelFlag;
  int lengthBytes;
  int headerFlag;
  int year, month, day;   // calendar date
  const int32_t* digits;  // time digits d0..d5
  int function;
};
// "<name> (<size>kB)  <~ or blank><date> <hh:mm:ss>  [<function>]".
void FormatAdapterLine(const AdapterLineInput& in, char* out, int size);

// A recording of a dump file's device entry (bus meter, scanner or memory
// text image), described by its first sample.
struct DeviceLineInput {
  int subtype;                // kSubtypeBusMeter, kSubtypeScanner, kSubtypeTextImage
  const char* prefix;         // 7427, 7428, "QX:" or 7485
  const char* recordingText;  // 7424, cut so that prefix and it stay under 70 characters
  int number;                 // from 1
  const MeterSampleInfo* info;
  const char* recordingName;    // text images
  int channelMask;              // scanners: channels 1..4 recorded
  const int32_t* scannerCodes;  // scanners: function code per channel
  const char* dropText;         // text 6110 for function 23
  const FunctionEntry* functions;
  int functionCount;
};
// "<prefix> <n>  yyyy-mm-dd hh:mm:ss  [<what was measured>]" (text images
// with the recording's name after the number).
void FormatDeviceLine(const DeviceLineInput& in, char* out, int size);
