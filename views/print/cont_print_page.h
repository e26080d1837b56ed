// The layout rules of one band of a continuous print-out page, without any
// drawing: the common value scale of the band's pens (ticks, division lines
// and value labels), which value labels fit beside the pen texts, and the
// free "0" label. The window in views/print/win draws from these.
#pragma once

#include <cstdint>

#include "core/settings/settings_state.h"

enum : int {
  kContMaxTicks = 1000,
  kContMaxDivisions = 100,
  kContMaxLabels = 20,
  kContLabelSize = 12,
  kContTickMinor = 0,
  kContTickMedium = 1,
  kContTickMajor = 2,
};

// Indexes into ContPrintPen::Ticks: the tick data of the channel's display scale.
enum : int { kPenTickCount = 0, kPenTickOffset = 1, kPenMajorStep = 2, kPenMediumStep = 3 };

struct ContTick {
  int32_t y;
  int32_t Class;  // kContTickMinor .. kContTickMajor
};

struct ContLabel {
  char Text[kContLabelSize];
  int32_t y;
};

struct ContBandScale {
  ContTick Ticks[kContMaxTicks];
  int TickCount = 0;
  int32_t Divisions[kContMaxDivisions];
  int DivisionCount = 0;
  ContLabel Labels[kContMaxLabels];
  int LabelCount = 0;
  int AllMinor = 0;   // the pens' first major ticks differ
  int NoNumbers = 0;  // the pens' scales differ: no value labels
  int EndsOnly = 0;   // the tick counts cannot share a grid: first and last tick only
};

// The scale of a band from its pens (in pen order), between the band's top
// and bottom edge. formatMs turns milli-units into the label text.
void BuildBandScale(const ContPrintPen* const pens[], int count, int top, int bottom, ContBandScale* out,
                    void (*formatMs)(char* out, long ms));

// The y of value 0 when all pens put it inside their scales at the same y,
// else -1.
int CommonZeroY(const ContPrintPen* const pens[], int count, int top, int bottom);

// A vertical extent taken by a text (pen texts, labels drawn).
struct ContSpan {
  int32_t top, bottom;
};
// Which labels are drawn: from both ends inwards, each centred on its y with
// the text height, skipped where it would overlap a taken span or a label
// already drawn. Writes 1 (drawn) or 0 per label; returns the number drawn.
int PlaceValueLabels(const ContLabel* labels, int count, int textHeight, const ContSpan* taken, int takenCount,
                     int drawn[]);
