// What the Y-t recorder paint draws, decided without a device context: the
// reference lines of scaled channels, the trace a time-shift band drags and
// how far, and the filled runs of the minimum/maximum envelope. The window
// turns the returned points into pens, brushes and GDI calls.
#pragma once

#include <cstdint>
#include <vector>

#include "views/yt/yt_recorder.h"

// One dotted reference line of a scaled channel.
struct YtReferenceLine {
  int32_t trace;
  int32_t channel;
  int32_t y;
  int32_t left, right;  // PlotLeft .. PlotRight + 5
};

// The reference lines of the shown traces: every trace with a non-zero
// FullScale whose channel has a scale definition (bit c of scaledChannels)
// gets a line for each of its two ScalePoints strictly between 0 and 1, when
// the line lies strictly inside the plot.
std::vector<YtReferenceLine> YtReferenceLines(uint32_t scaledChannels);

// The row of the zero that every shown trace with an axis shares
// (SharedAxisStyle 7), or -1 when their zeros differ or one lies outside.
int32_t YtCommonZeroY();
// The row the one-trace bars rise from: the plot middle for bipolar axes,
// the common zero of user-scale axes when there is one, else the bottom.
int32_t YtBarBaseLine();
// Top of the trigger mark "T" of a point whose mean lies at row y: 5 pixels
// below it, or textHeight + 10 above it when below would pass the plot middle.
int32_t YtTriggerTextY(int32_t row, int32_t textHeight);

// The words of a value-scale row of trace t (row 0 upper, 1 lower): the
// number (the first word of the axis text, a calculated channel's exponent
// cut off as an SI prefix) and the unit (the prefix letter and the unit of a
// calculated channel; an input channel's unit, or its linearisation table's
// unit on the linearisation pseudo-function).
void YtScaleRowTexts(int t, int row, char* number, int numberSize, char* unit, int unitSize);

// The trace a time-shift band (BandMode 2) drags and its shift in pixels.
struct YtShiftDrag {
  int32_t trace = -1;    // -1: no band, no input trace or no point with a row
  int32_t channel = -1;
  double seconds = 0;    // rounded to whole sample intervals, signed
  int32_t offset = 0;    // pixels, signed like seconds
};
// Picks the input trace with a point nearest to the band's start at
// BandAnchorY (by horizontal plus vertical distance) and sets ShiftPreselect
// to its channel. The shift is 0 when the band is not longer than one sample
// interval or longer than 30 days.
YtShiftDrag YtTimeShiftDrag();

// The shift a band of `pixels` (signed, end minus start) stands for:
// rounded to whole sample intervals, 0 when not above one interval or above
// 30 days.
double BandShiftSeconds(int32_t pixels);

// The polygons of trace t's envelope (minimum and maximum without the mean).
// Each run of points with both rows is one polygon: its maximum points
// forward, four connector points when the run ended at a wide step, its
// minimum points backward. An overloaded point of families I and R is a run
// of its own whose two rows are first made equal in YtPoints. Every x is
// moved by xOffset (a dragged trace).
std::vector<std::vector<YtPoint>> YtEnvelopePolygons(int t, bool overloadBreaks, int32_t xOffset = 0);

// Twice the mean column distance of the points; 2 when that is 0. A step of
// at least this breaks an envelope run.
int32_t YtWideStep();
