// Frame collection and the display filter. GetCommByte turns the bytes that
// wait in one input channel's receive ring into at most one reading per call:
// it gathers a binary frame of six-bit symbols (families A and I on the
// adapter stream) or a NUL-framed value text (families K, O and R, family I
// in send mode), has the decoder make the channel's current reading of it and
// writes the reading into the channel's reading history. Between readings it
// watches how long a channel has been silent.
//
// AverageReadings makes the display value (Slots 6 of the working channel
// record): the mean of ten readings for the family A meters that ask for it,
// the plain reading otherwise.
//
// All state is fixed per channel; nothing is allocated. GUI thread only.
#pragma once

#include <cstdint>

#include "acquisition/live_records.h"
#include "core/model/channel_model.h"

enum : int {
  kFrameBufferSize = 20,  // bytes of one frame or value text, NUL included
  kTextLimit = 20,        // a text of this many bytes or more is dropped
  kFilterCount = 10,      // readings averaged by the display filter
};

// Display-filter codes of a reading (ReadingRec::Filter).
enum : int32_t {
  kFilterNone = 0,      // a merged reading: the filter leaves it alone
  kFilterAverage1 = 1,  // family A value frames that ask for averaging
  kFilterAverage2 = 2,
  kFilterPlain = 3,  // shown as it is
};

// Repeat state of the interpolation of two equal frames.
enum : int32_t {
  kRepeatIdle = 0,
  kRepeatProduced = 1,  // a frame was written
  kRepeatStarted = 2,   // a new frame started after one was written
  kRepeatPending = 3,   // the second frame waits for the next call
};

constexpr int32_t kFilterLastNone = 0x800000;  // no filtered mantissa yet
constexpr double kBusNoDataTime = 16.0;        // channels served through the bus
constexpr double kSlowDataTime = 1.5;

struct FrameCollector {
  uint8_t Frame[kFrameBufferSize];
  ReadingRec Current;  // the decoder's output
  ReadingRec Last;     // the previous decoded reading
  int32_t RepeatState;
  double LastDataTime;  // absolute time of the last reading; 0 = not yet known
  int32_t FilterCount;  // -1: the filter restarts with the next reading
  int32_t FilterSum;
  int32_t FilterLast;  // kFilterLastNone or the last filtered mantissa
};

struct FrameCollectState {
  FrameCollector Channel[kInputChannels];
  uint32_t LastReadingTick;  // tick count of the last reading (trace)
};
FrameCollectState& FrameCollect();

// The clock that stamps a channel's last reading (LastDataTime): the
// acquisition step installs its own, so that a test that plays the step's
// timing plays the silence watch with it. nullptr: GetTimeNow(1). Returns the
// clock it replaces.
using CollectorClock = double (*)();
CollectorClock SetCollectorClock(CollectorClock clock);

// Collects bytes of the channel's ring; 1 when a reading was written to
// history position `position`, 0 when none was made.
int GetCommByte(int channel, int position);

// Updates the channel's display value (Slots 6 of its working record).
void AverageReadings(int channel, const ReadingRec& reading);
// Decimal position, coupling, range, value and state of a reading into a
// SampleValue; text, mantissa and exponent are left as they are.
void CopyReadingToValue(SampleValue& value, const ReadingRec& reading);
// 0 when both readings are valid with the same range and coupling, else -1.
int SameReading(const ReadingRec& reading, const ReadingRec& last);
// The last reading becomes the mean of itself and the current reading.
void MergeRepeatedReading(int channel);

// Resets used by the acquisition step: the repeat state when a channel's
// function changes, the display filter with the statistics, the last-data
// time at the start of a measurement.
void ResetCollectorRepeat(int channel);
void RestartDisplayFilter(int channel);
void ClearLastDataTime(int channel);
// Everything of every channel back to the start (frame positions included).
void ResetFrameCollect();
