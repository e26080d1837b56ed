// The display record of each channel: the digital part, the pointer, the
// analog scale and the value lines that a channel window shows, and the
// working copies that the scale dialogs edit (the channel windows, the
// recorders' ways into the scale dialogs and the scale engine share them).
#pragma once

#include <cstdint>

#include "core/model/reading_types.h"
#include "views/common/analog_scale.h"

enum : int {
  kDigitSlots = 13,
  kLastDigitalParts = 20,
  kWorkRecord = 20,
};

struct ValueLine {
  SampleValue Value;
  double Time;  // seconds since 1990
};

// The fields from SignGlyph to UnitText: compared byte for byte with the
// copy last drawn to decide whether the digits are drawn again.
struct DigitalPart {
  int32_t SignGlyph;
  int32_t CouplingGlyph;
  int32_t DigitGlyphs[kDigitSlots];
  int32_t DecimalPos;
  int32_t ModeGlyph;
  int32_t EventGlyph;
  int32_t Shown;
  char UnitText[10];
};

struct ChannelDisplayRecord {
  DigitalPart Digital;
  int32_t PointerPos;
  int32_t PointerAlarm;
  AnalogScale Scale;
  int32_t SignedRange;
  int32_t RangeIndex;
  ValueLine ValueLines[3];
};

// Records 0..19 belong to the channels, 20..26 are the scale dialogs'
// working copies.
ChannelDisplayRecord& DisplayRecord(int n);
DigitalPart& LastDigitalPart(int channel);
// C_Init for one channel: no scale, no pointer, nothing shown.
void ResetDisplayRecord(int channel);
