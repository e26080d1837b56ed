// The records that carry live values through the program: the decoded
// readings of each input channel (ReadingRec, a history of 160 per channel),
// the samples one acquisition step produced (SampleQueue) and the last 160
// samples of every input channel for the live views (LiveHistory). All of it
// lives in one block made by AllocLiveRecords at main initialisation; nothing
// here allocates while acquiring. GUI thread only.
//
// Also here: the acquisition's warning words, which the frame collector, the
// step and the timer loop share.
#pragma once

#include <cstdint>

#include "core/model/channel_model.h"

enum : int {
  kReadingHistory = 160,      // readings per input channel
  kMaxStepReadings = 159,     // most readings one channel keeps in a step
  kSampleRing = 150,          // ring slots of the sample queue
  kMaxQueuedSamples = 149,    // the ring holds at most this many
  kPreSampleSlot = 150,       // per channel: the sample of the first reading
  kSpareSampleSlot = 151,
  kSampleSlotsPerChannel = 152,
  kQueueTimeEntries = 151,    // ring entries plus the pre-sample's
  kLiveHistoryLength = 160,   // samples kept for the live views
  kHistoryTextLength = 10,    // display text of a HistoryText, NUL included
};

// Value of a reading that carries no number.
constexpr double kNoValueValue = 1.2e37;

// One decoded reading as the decoders produce it.
struct ReadingRec {
  int32_t DecPos;     // decimal position as in SampleValue
  char Coupling;      // ' ', 'A', 'D' or 'C'
  int32_t Range;      // row of the family's FunctionEntry table
  double Value;       // base units; +-1.1e37 overload, 1.2e37 no value
  int32_t State;      // kStateEmpty .. kStateOverload
  int32_t Filter;     // display-filter code: 0 or 3 plain, 1 and 2 averaging
  int32_t Mantissa;   // signed digits or one of the kMantissa codes
};

// One sample of one channel: minimum, sample (mean) and maximum lines.
enum : int { kLineMin = 0, kLineSample = 1, kLineMax = 2, kSampleLines = 3 };
struct SampleSlot {
  SampleValue Line[kSampleLines];
};

struct QueueTimeEntry {
  double Time;        // seconds since BegTime; -1.0 marks an empty history entry
  int32_t TrigMark;   // 1 + the channel that fired the trigger here, else 0
};

// The samples of one step, one queue position being one time for every
// channel. Empty when Head == Tail; appending at Head's predecessor drops the
// oldest sample.
struct SampleQueue {
  SampleSlot Slots[kInputChannels][kSampleSlotsPerChannel];
  QueueTimeEntry Times[kQueueTimeEntries];
  int32_t Head;
  int32_t Tail;
};

struct HistoryValue {
  double Value;
  int32_t State;
  int32_t Range;
  char Coupling;
  int32_t DecPos;
};

struct HistoryText {
  char Text[kHistoryTextLength];  // digits + 2 characters, blank padded, NUL ended
  int32_t Range;                  // the line's range when valid and not "LUT", else 0
};

// The last 160 samples of every input channel; the filled entries are a
// prefix of the arrays, oldest first.
struct LiveHistory {
  QueueTimeEntry Times[kLiveHistoryLength];
  HistoryValue Values[kInputChannels][kLiveHistoryLength][kSampleLines];
  HistoryText Texts[kInputChannels][kLiveHistoryLength][kSampleLines];
};

struct LiveRecordBlock {
  ReadingRec Readings[kInputChannels][kReadingHistory];
  SampleQueue Queue;
  LiveHistory History;
};

// The block (nullptr until AllocLiveRecords).
LiveRecordBlock* LiveRecords();

int AllocLiveRecords();   // 1 ok (or already made), 0 out of memory
void FreeLiveRecords();

// A channel's reading history (kReadingHistory entries); the block must exist.
inline ReadingRec* ReadingHistory(int channel) { return LiveRecords()->Readings[channel]; }
inline SampleQueue& LiveQueue() { return LiveRecords()->Queue; }
inline LiveHistory& LiveSampleHistory() { return LiveRecords()->History; }

// Queue arithmetic.
inline int QueueNext(int pos) { return pos + 1 >= kSampleRing ? 0 : pos + 1; }
inline int QueuePrev(int pos) { return pos <= 0 ? kSampleRing - 1 : pos - 1; }
inline int QueuedSamples(const SampleQueue& q) { return (q.Tail - q.Head + kSampleRing) % kSampleRing; }
// Advances the tail after an append; the head moves on when the tail reaches it.
void QueueAdvanceTail(SampleQueue& q);
// Empties the queue (head and tail 0), zeroes the pre-samples and marks every
// live-history entry empty.
void ClearLiveRecords();

// Appends every queued sample of the active input channels to the live
// history and hands each queue position to the X-Y recorder; returns the
// number of points the X-Y recorder took. The queue is left as it is.
int UpdateLiveHistory();

// The X-Y recorder's intake of one queue position: 1 when it appended a
// point. The views install it; without one nothing is appended.
using XyPointSink = int (*)(int queuePos);
XyPointSink SetXyPointSink(XyPointSink sink);

// ---------------------------------------------------------------------------
// Warning words: bits 0 to 11 name channels (or ports), bits 12 to 15 form the
// pending mark. The timer loop raises the word's command when bit 15 and one
// of bits 0 to 11 are set.

enum : uint32_t {
  kWarnChannelBits = 0x0FFF,
  kWarnPendingBits = 0xF000,
  kWarnDataLoss = 0xFFFF,
};

struct AcquisitionWarnings {
  uint32_t UnitChangeWarning = 0;   // command 6501
  uint32_t NoDataWarning = 0;       // command 6502
  uint32_t DataLossWarning = 0;     // command 6503
  uint32_t SlowDataMask = 0;        // channels without data for 1.5 s
};
AcquisitionWarnings& AcqWarnings();

// Sets the channel's bit and, when bits 12 to 15 are all 0, the pending mark.
inline void RaiseChannelWarning(uint32_t& word, int channel) {
  word |= 1u << channel;
  if ((word & kWarnPendingBits) == 0) word |= kWarnPendingBits;
}
// Lost readings or samples: the whole word becomes 0xFFFF unless a warning
// is already pending.
inline void RaiseDataLossWarning() {
  if ((AcqWarnings().DataLossWarning & kWarnPendingBits) == 0) AcqWarnings().DataLossWarning = kWarnDataLoss;
}
// Clears the four words (part of the links' warning reset).
void ClearAcquisitionWarnings();
