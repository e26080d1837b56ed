// The X-Y plot window's rules without the window: the square plot's layout,
// the scroll bar and scroll requests over the recording, the re-centring on
// the shared cursor, the crosshair's snap and pick over the drawn points, and
// the side panel's block hit test, channel keys and the axis value at the
// crosshair.
#pragma once

#include <cstdint>

#include "views/xy/xy_points.h"

struct XyReadoutRecord {
  int32_t Valid;
  double Time;
  SampleValue Value;
};
// X (record 0) and Y1..Y3: the point under the crosshair.
XyReadoutRecord* XyReadout();

struct XyClientRect {
  int32_t left, top, right, bottom;
};

// Lays the square plot out in the client area; scaleColumn6 is value 6 of
// the scale columns and sp their spacing. Returns 1 when the plot is at least
// 2 pixels each way, else 0 (then nothing is laid out or drawn).
int LayoutXyPlot(const XyClientRect& client, int32_t scaleColumn6, int32_t sp);
// The plot is usable (laid out at least 2 x 2 pixels).
bool XyPlotUsable();
// The client area without the strip left of PlotLeft - 10 and below
// PlotBottom + 10: what a data change repaints.
XyClientRect XyRepaintRect(const XyClientRect& client);

// File mode, after a layout: when another view laid ViewPosition out last,
// the window is centred on the shared cursor's record and the crosshair goes
// onto it at the next paint.
void RecentreXyWindow();

struct XyScrollBar {
  int32_t Max, Pos;
};
XyScrollBar XyScrollBarFor(int32_t records, int32_t n, int32_t start);

enum XyScrollRequest : int {
  kXyLineUp,
  kXyLineDown,
  kXyPageUp,
  kXyPageDown,
  kXyThumb,
  kXyHome,
  kXyEnd,
  kXyOther,
};
// The new first record for a request (p the current one, records the record
// count, n the point count; thumb and scrollMax for kXyThumb).
int32_t XyScrollStart(XyScrollRequest request, int32_t p, int32_t records, int32_t n, int32_t thumb,
                      int32_t scrollMax);

// Inside the plot (at most 2 pixels outside): the point clamped into it and 1.
int XyPlotPoint(int32_t x, int32_t y, int32_t* outX, int32_t* outY, bool minimised = false);
// The drawn Y point nearest to (x, y) within the plot grown by 5 pixels;
// false when there is none.
bool XySnapTarget(int32_t x, int32_t y, int32_t* outX, int32_t* outY);
// The readouts and SelectedEntry for the crosshair's position.
void PickXyCrosshairPoint();

// Side panel: the slot whose block holds y (line height h), or -1.
int XyPanelBlockAt(int32_t y, int32_t h);
// The channel a key names ('0'..'9', 'A'..'J' or 'a'..'j'), or -1.
int XyChannelOfKey(int key);
// The key that names channel c.
int XyKeyOfChannel(int channel);
// The axis value of a slot at the crosshair's position (no point there): the
// text the panel shows, empty when the axis has no value yet or its texts
// cannot be read.
void XyAxisValueText(int slot, char* out, int size);

// The shown slots from the X-Y channel set: slots 0 and 1 always, 2 and 3
// when enabled; an input channel when available and not taken before; a
// calculated channel k (below calcCount) when all its inputs (inputMasks[k])
// are available, else its slot is refused (bit s of *refused: message 7315
// and the slot disabled in the set). Fewer than two: the lowest available
// inputs not taken are added. Returns the count, 0 when two cannot be had.
int ChooseXySlots(const ViewChannelSlot set[kXySlots], uint32_t available, int calcCount,
                  const int32_t* inputMasks, ViewChannelSlot out[kXySlots], uint32_t* refused);

// The Y grid when the Y axes share the user-scale style: the first Y channel
// with a non-zero full scale gives it (its own user grid, or 61 lines for
// scale base 3, else 21, with majors every 10 and mediums every 5).
// Another such channel with a different first line sets Mixed; one with a
// different line count whose steps do not fit the first's sets Clash and ends
// the comparison. Any is false when no Y channel has a full scale.
struct XyYGrid {
  int32_t Lines, First, Major, Minor;
  bool Any, Mixed, Clash;
};
XyYGrid ChooseXyYGrid(const int* channels, int count, int scaleBase);
// The height above the plot bottom of the zero line the user-scale Y axes
// share (0 .. 2 x halfHeight), or -1 when their zeros differ or none lies
// inside.
int32_t XyCommonZero(const int* channels, int count, int32_t halfHeight);
