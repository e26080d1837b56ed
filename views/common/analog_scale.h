// The analog scale of a channel window, without any drawing: its labels and
// ticks, the automatic scale built from a measuring range, the rounded labels
// inserted at the medium and major ticks, the pointer position with its
// alarm flag and the logarithmic position of values beyond a user scale.
//
// Positions are x coordinates of the channel window's 318 x 190 grid: the
// scale span runs from 55 (left end) to 265 (right end); 10001 and 10002 stand
// for below and above the scale.
#pragma once

#include <cstdint>

#include "core/model/reading_types.h"

enum : int {
  kScaleLeft = 55,
  kScaleRight = 265,
  kScaleSpan = 210,
  kPointerBelow = 10001,
  kPointerAbove = 10002,
  kPointerNone = -10000,
  kMaxScaleLabels = 15,
  kMaxScaleTicks = 130,
};

struct ScaleLabel {
  int32_t CarriesUnit;  // the value is non-zero and the text carries the unit
  double Value;
  char Text[40];  // the longest number text, a space, a prefix and the unit
  int32_t Pos;
};

struct ScaleTick {
  int32_t Pos;
  uint8_t OutsideLimits;  // drawn red on colour displays
  int8_t Kind;            // -1 hidden, 0 minor, 1 small, 2 medium, 3 major
};

struct AnalogScale {
  ScaleLabel Labels[kMaxScaleLabels];
  ScaleTick Ticks[kMaxScaleTicks];
  double ScaleLow, ScaleHigh;  // base units, smaller and larger value
  int32_t ScaleLowMilli, ScaleHighMilli;
  double LimitLow, LimitHigh;
  int32_t LimitLowMilli, LimitHighMilli;
  int32_t LabelCount;
  int32_t TickCount;
  int32_t TickPhase[2];
  int32_t TickCountCopy;
  int32_t MediumTickPeriod;
  int32_t SmallTickPeriod;
  int32_t UserScale;  // 1 set in a scale dialog; 0 automatic from the range
  int32_t Reversed;   // the left end holds the larger value
  char UnitText[10];
  int32_t Bipolar;
  int32_t QuantityRow;
  int32_t Built;
};

struct PointerPlace {
  int32_t Pos;
  int32_t Alarm;
};

// The geometry of an automatic scale for a reading's range: 30 divisions of
// 7 units (families with range base digit 3 or 6) or 20 of 10.
struct AutoScaleGeometry {
  int Divisions, Width, OverRange;
};
AutoScaleGeometry AutoGeometry(int range);

void BuildAutoScale(int channel, const SampleValue& newest, AnalogScale* scale, int signedFlag, int symmetric);
void InsertScaleLabels(AnalogScale* scale, int divisions, int tickOffset);
PointerPlace UpdatePointerPos(const SampleValue& value, const AnalogScale& scale, int signedFlag);
double ScaleOverflowPos(int reversed, double start, double end, double span, double value);
