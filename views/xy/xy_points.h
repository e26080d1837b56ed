// The X-Y recorder's point store and its module state: one ring of points per
// value source (ten input channels, four calculated slots) sharing one head
// and tail, the screen points of the last paint, the live feed of one sample
// per queue position and the build of the points from the open recording,
// which ends by scaling them onto the four axes (ScaleXyPoints). Everything
// runs on the GUI thread; the data comes through the views' YtRecorderHost.
#pragma once

#include <cstdint>

#include "core/model/channel_model.h"
#include "views/common/view_data.h"

enum : int {
  kXyRingEntries = 1002,  // room per ring; only the first N entries are used
  kXyRings = 14,          // 0..9 input channels, 10 + s the calculated channel of slot s
  kXySlots = 4,           // X, Y1, Y2, Y3
  kXyMinPoints = 10,
  kXyMaxPoints = 1000,
  kXyNoPoint = 32767,  // not converted yet, or no point
  kXyAbove = 32766,    // above the axis range
  kXyBelow = 32765,    // below the axis range
};
constexpr uint32_t kXyRescaleAll = 0xFFFF;

struct XyPointEntry {
  int32_t Offset;        // pixels along the slot's axis, or one of the marks
  double Time;           // seconds
  int32_t RecordOffset;  // ring 0 only: record - ViewPosition (file), -1 live
  SampleValue Value;
};

struct XyRingSet {
  XyPointEntry Rings[kXyRings][kXyRingEntries];
};

struct XyScreenPoint {
  int32_t x, y;
};
struct XyScreenPoints {
  // Part s (1..3): where the last paint drew slot s's point e; part 0 is the
  // paint's scratch polyline.
  XyScreenPoint Parts[kXySlots][kXyRingEntries];
};

// The automatic axis of one slot.
struct XySlotScale {
  double SlotTop = 0;    // automatic full scale in value units
  double SlotLimit = 0;  // value above which the axis grows one decade
  int32_t SlotDecade = 0;
  int32_t SlotDigit = 0;
  int32_t SlotFixed = 0;
  int32_t AxisOrigin = 0;   // screen coordinate of the axis zero
  int32_t AxisDivisor = 1;  // 2 bipolar automatic axis, else 1
};

struct XyRecState {
  int32_t Head = 0, Tail = 0;
  uint32_t RescaleMask = kXyRescaleAll;
  int32_t CalcRebuild = 0;
  int32_t LastRecordRead = -1;
  int32_t CursorPoint = -1;
  int32_t CrosshairPlaced = 0;
  int32_t CrosshairX = 32767, CrosshairY = 32767;
  int32_t SelectedEntry = -1;
  int32_t CursorChannel = 0;
  // The point count N the store was filled with (see XyPointCount).
  int32_t StoreCount = kXyMaxPoints;
  XySlotScale Slots[kXySlots];
  // Plot geometry (laid out by the window).
  int32_t PlotLeft = 0, PlotTop = 0, PlotRight = 0, PlotBottom = 0;
  int32_t MidX = 0, MidY = 0, HalfWidth = 0, HalfHeight = 0;
};

// The shown slots (ActiveViewSet of the recorder): X, then Y1 to Y3.
struct XySlotList {
  ViewChannelSlot Slots[kXySlots] = {};
  int32_t Count = 0;
};

int AllocXyRecBuffers();  // 1 when the rings and screen points exist
void FreeXyRecBuffers();
XyRingSet& XyRings();        // AllocXyRecBuffers must have succeeded
XyScreenPoints& XyScreen();  // likewise
XyRecState& XyState();
XySlotList& XyShownSlots();

// Ring index of slot s: its channel for an input channel, 10 + s for a
// calculated one.
int XyRingOf(int slot);

// The X-Y point count N of the settings (10..1000). A change of N empties
// the store first: head and tail of the old count could lie beyond the new.
int32_t XyPointCount();

void ResetXyRecorder();
void ClearXyRecPoints();

// One live sample: v[c] the main value of input channel c, `mask` the live
// active channels. 1 when a point was appended, 0 when it repeats the newest.
int AddXyLivePoint(const SampleValue v[kInputChannels], double time, uint32_t mask);
// The acquisition's X-Y point sink: queue position pos of the live queue.
int AddXyRecPoint(int queuePos);

// The stored range: first entry and the entry after the last (wrapping at N).
struct XyRange {
  int32_t From, To;
};
// Index after e in the ring of N entries.
inline int32_t XyNext(int32_t e, int32_t n) { return e + 1 >= n ? 0 : e + 1; }

void BuildXyRecPoints();
// Converts the range's points onto the axes and makes the axis texts.
void ScaleXyPoints(XyRange range);

void ClampXyWindowStart();
int GetXyListChannels(ViewChannelSlot* out);
