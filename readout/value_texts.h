// Value texts of the bus-meter decoder: a decoded whole-number value or a fast
// recording's raw sample becomes the text that the conversions parse: a sign,
// fixed digits around a decimal point and, where needed, an exponent in steps
// of three. The texts depend on the sample's measuring type and ranges
// (MeterSampleInfo) and on the meter's device mode.
#pragma once

#include <cstdint>

#include "readout/meter_sample_info.h"

// Room the caller gives each of these operations for its text. A text that
// would not fit (only absurd shift codes or runs of differences make one) is
// written as "OL" rather than cut into a different number.
enum : int { kValueTextSize = 20 };

// The text of value v of the current sub-channel (info->SubChannel). 1 text
// made; 0 no sample: a type 23 time correction, which moves *elapsed2 (the
// decoder's elapsed time of sub-channel 2) back.
int FormatDecodedValue(char* text, int32_t value, const MeterSampleInfo* info, int16_t deviceMode,
                       uint32_t versionWord, int16_t correction, double* elapsed2);

// The text of a fast recording's raw sample: the low 16 bits, or -1 for an
// overload; scaled by rawFactor.
void FormatRawValue(char* text, int32_t raw, const MeterSampleInfo* info, double rawFactor,
                    int16_t deviceMode);

// value with d decimals, rounded half up on the magnitude; at most `size`
// bytes with the terminator.
void FormatFixedPoint(char* text, double value, int32_t decimals, int size = kValueTextSize);
