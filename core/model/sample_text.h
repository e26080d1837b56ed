// Conversion between the numeric and the text side of a SampleValue: the
// program's common number format for readings, limits and stored values.
#pragma once

#include "core/model/channel_model.h"

// Fills Text, Mantissa and DecPos from Value, Range, DecPos and State as an
// instrument of the current family would show them. Chooses another range of
// the same quantity when the value overflows its range (Range then holds it),
// turns values beyond every range into overloads and cuts the text to the
// instrument's own digit count (width code 4 to 7) with rounding.
void FormatSampleValue(SampleValue& v, int width);

// Reads Text with the given Range into DecPos, Coupling, Value and State.
// A text that cannot be read leaves State 0.
void ParseSampleValue(SampleValue& v);

// The fixed texts.
const char* OverloadText(int family);  // without the sign position
const char* NoValueText(int width);
