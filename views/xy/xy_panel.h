// The texts of the X-Y side panel: each slot's range line, the value at the
// crosshair, the live value lines of an input channel and the time rows.
#pragma once

#include "core/model/reading_types.h"

// The range line of a channel: empty before its axis has seen a value.
void XyRangeLineText(int channel, char* out, int size);
// The value of a slot's valid readout at the crosshair (state not 0).
void XyReadoutValueText(int channel, const SampleValue& value, char* out, int size);
// Value line 0..2 (overall minimum, mean and maximum) of an input channel's
// published record: a valid value with its unit, an overload as its text
// ("---" on the middle line), else empty.
void XyLiveValueText(int channel, int line, char* out, int size);
// The two time rows of a point's time.
void XyTimeTexts(double time, char* first, char* second, int size);
