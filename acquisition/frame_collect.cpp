#include "acquisition/frame_collect.h"

#include <cstdlib>

#include "acquisition/acq_session.h"
#include "acquisition/decoders.h"
#include "acquisition/link_state.h"
#include "acquisition/rx_rings.h"
#include "common/platform.h"
#include "core/model/time_base.h"

static_assert(static_cast<int>(kFrameBufferSize) == static_cast<int>(kDecodeFrameLimit),
              "the decoder reads a whole frame buffer");

namespace {

struct CollectorModule {
  FrameCollectState state;
  CollectorClock clock = nullptr;
};
CollectorModule g_collector;

double ReadingTime() { return g_collector.clock ? g_collector.clock() : GetTimeNow(1); }

}  // namespace

FrameCollectState& FrameCollect() { return g_collector.state; }

CollectorClock SetCollectorClock(CollectorClock clock) {
  const CollectorClock old = g_collector.clock;
  g_collector.clock = clock;
  return old;
}

namespace {

// Marker bits of a six-bit symbol.
enum : int { kMarkStart = 0x00, kMarkRange1 = 0x10, kMarkRange2 = 0x20, kMarkData = 0x30 };
enum : int { kRangePosition = 4 };

// Family A entries whose last digit the display filter pulls toward zero
// (the current ranges' offset), with their decimal position.
struct PullEntry {
  int range, decPos;
};
const PullEntry kPullToZero[] = {{18, 3}, {14, 2}, {15, 1}};

bool ValidChannel(int c) { return c >= 0 && c < kInputChannels; }

bool BinaryFrames() {
  const int family = ChannelModel().Family;
  return family == kFamilyA || (family == kFamilyI && LinkMode() != kLinkModeSendMode);
}

int FrameLength(int deviceCode) {
  if (deviceCode == 15) return 11;
  if (deviceCode == 12 || deviceCode == 14) return 13;
  return 10;
}

void WriteHistory(int position, int channel, const ReadingRec& reading) {
  if (!LiveRecords() || position < 0 || position >= kReadingHistory) return;
  ReadingHistory(channel)[position] = reading;
}

SampleValue* DisplayValue(int channel) {
  ChannelTable* table = ChannelModel().Channels;
  return table ? &table->Working(channel).Slots[kSlotDisplay] : nullptr;
}

// A decoded frame: display filter, interpolation of a repeated frame, the
// reading into the history.
void TakeFrameReading(int channel, int position) {
  FrameCollector& fc = FrameCollect().Channel[channel];
  if (fc.Current.Filter == kFilterNone) fc.Current.Filter = kFilterPlain;
  AverageReadings(channel, fc.Current);
  // Two frames of one function and range in a row: the mean of both goes
  // first, the second frame follows with the next call. A meter that moved
  // its decimal point has changed range: the mean of two mantissas of
  // different scale would be no number at all.
  if (fc.RepeatState == kRepeatStarted && SameReading(fc.Current, fc.Last) == 0 &&
      fc.Current.DecPos == fc.Last.DecPos) {
    fc.RepeatState = kRepeatPending;
    MergeRepeatedReading(channel);
    fc.Last.Filter = kFilterNone;
    WriteHistory(position, channel, fc.Last);
  } else {
    fc.RepeatState = kRepeatProduced;
    WriteHistory(position, channel, fc.Current);
  }
  fc.Last = fc.Current;
}

// One symbol of a binary frame; true when a reading was produced.
bool CollectSymbol(int channel, int position, int b, int& pos) {
  FrameCollector& fc = FrameCollect().Channel[channel];
  const int family = ChannelModel().Family;
  const int mark = b & 0x30;
  if (mark == kMarkStart) {
    fc.Current.Filter = kFilterNone;
    pos = 0;
    fc.RepeatState = fc.RepeatState == kRepeatProduced ? kRepeatStarted : kRepeatIdle;
  } else if (mark == kMarkRange1 || mark == kMarkRange2) {
    int dc = fc.Frame[0] & 0x0F;
    if (dc == 12 || dc == 14) {
      fc.Frame[0] = static_cast<uint8_t>((fc.Frame[0] & 0xF0) | 1);
      dc = 1;
    }
    fc.Current.Filter =
        ((pos == kRangePosition && dc == 13) || family == kFamilyI) ? kFilterPlain : mark / 16;
    // A range byte before the frame's header drops the frame.
    pos = pos < kRangePosition ? -1 : kRangePosition;
  }
  if (pos < 0) return false;
  const int dc = fc.Frame[0] & 0x0F;
  const int n = FrameLength(pos == 0 ? (b & 0x0F) : dc);
  if (mark == kMarkData && pos >= n) return false;  // extra data after a frame
  fc.Frame[pos] = static_cast<uint8_t>(b);
  if (++pos < n) return false;
  // Complete. Family A has no use for the bus meters' frames.
  if (family == kFamilyA && (dc == 12 || dc == 14 || dc == 15 || dc == 1)) return false;
  if (!DecodeChannelReading(channel, fc.Frame, n, fc.Current)) return false;
  TakeFrameReading(channel, position);
  return true;
}

// One byte of a value text; true when a reading was produced.
bool CollectTextByte(int channel, int position, int b, int& pos) {
  FrameCollector& fc = FrameCollect().Channel[channel];
  if (b == 0) {
    if (pos < 1) {
      pos = 0;  // an empty or over-long text is skipped
      return false;
    }
    fc.Frame[pos] = 0;
    DecodeChannelReading(channel, fc.Frame, pos, fc.Current);
    fc.Current.Filter = kFilterPlain;
    AverageReadings(channel, fc.Current);
    WriteHistory(position, channel, fc.Current);
    pos = -1;
    return true;
  }
  if (pos < 0) return false;
  fc.Frame[pos++] = static_cast<uint8_t>(b);
  if (pos >= kTextLimit) pos = -1;
  return false;
}

}  // namespace

int GetCommByte(int channel, int position) {
  if (!ValidChannel(channel)) return 0;
  FrameCollector& fc = FrameCollect().Channel[channel];
  if (fc.LastDataTime == 0) fc.LastDataTime = Now();

  bool produced = false;
  const bool binary = BinaryFrames();
  const int family = ChannelModel().Family;
  if ((family == kFamilyA || family == kFamilyI) && fc.RepeatState == kRepeatPending) {
    fc.RepeatState = kRepeatProduced;
    WriteHistory(position, channel, fc.Last);
    produced = true;
  } else {
    int& pos = RxRing().CollectPos[channel];
    for (int b; !produced && (b = RxRingGetByte(channel)) >= 0;)
      produced =
          binary ? CollectSymbol(channel, position, b, pos) : CollectTextByte(channel, position, b, pos);
  }

  uint32_t bit = 1u << channel;
  if (produced) {
    AcqWarnings().NoDataWarning &= ~bit & 0xFFFF;
    AcqWarnings().SlowDataMask &= ~bit & 0xFFFF;
    // The step's clock (GetTimeNow in the program), so that a test that
    // plays the step's timing plays the silence watch with it.
    fc.LastDataTime = ReadingTime();
    FrameCollect().LastReadingTick = PlatformTickCount();
    return 1;
  }

  const double silent = Now() - fc.LastDataTime;
  if (!(AcqWarnings().SlowDataMask & bit) && silent > kSlowDataTime) AcqWarnings().SlowDataMask |= bit;
  const double limit = AcqPorts().LongTimeout[channel] ? kBusNoDataTime : AdapterNoDataTime();
  if (!(AcqWarnings().NoDataWarning & bit) && silent > limit)
    RaiseChannelWarning(AcqWarnings().NoDataWarning, channel);
  return 0;
}

void CopyReadingToValue(SampleValue& value, const ReadingRec& reading) {
  value.DecPos = reading.DecPos;
  value.Coupling = reading.Coupling;
  value.Range = reading.Range;
  value.Value = reading.Value;
  value.State = reading.State;
}

int SameReading(const ReadingRec& reading, const ReadingRec& last) {
  return reading.State == kStateValid && last.State == kStateValid && reading.Range == last.Range &&
                 reading.Coupling == last.Coupling
             ? 0
             : -1;
}

void MergeRepeatedReading(int channel) {
  if (!ValidChannel(channel)) return;
  FrameCollector& fc = FrameCollect().Channel[channel];
  fc.Last.DecPos = fc.Current.DecPos;
  fc.Last.Value = (fc.Last.Value + fc.Current.Value) / 2;
  // Integer division halves toward zero.
  fc.Last.Mantissa = static_cast<int32_t>((static_cast<int64_t>(fc.Last.Mantissa) + fc.Current.Mantissa) / 2);
}

namespace {

// The last-digit hold for a sum of 0 or more: the shown mantissa stays at
// `last` while the mean lies from last - 0.5 to last + 1.5 and otherwise
// moves only as far as that band needs.
int32_t HoldLastDigit(int32_t m, int32_t q, int32_t last) {
  if (m > last && q <= 5) return m - 1;
  if (m < last && q >= 5) return m + 1;
  return m;
}

int32_t PullTowardZero(int32_t m) {
  if (m >= -2 && m <= 2) return 0;
  if (m >= 3 && m <= 5) return m - 2;
  if (m >= 6 && m <= 9) return m - 1;
  if (m >= -5 && m <= -3) return m + 2;
  if (m >= -9 && m <= -6) return m + 1;
  return m;
}

}  // namespace

void AverageReadings(int channel, const ReadingRec& r) {
  if (!ValidChannel(channel)) return;
  SampleValue* display = DisplayValue(channel);
  if (!display || r.Filter == kFilterNone) return;
  SampleValue& F = *display;
  FrameCollector& fc = FrameCollect().Channel[channel];
  if (r.Filter == kFilterPlain || r.Range == 20 || r.State != kStateValid) {
    CopyReadingToValue(F, r);
    fc.FilterCount = -1;
    return;
  }
  if (fc.FilterCount == -1 || r.Range != F.Range || r.Coupling != F.Coupling || r.DecPos != F.DecPos) {
    CopyReadingToValue(F, r);
    fc.FilterCount = 0;
    fc.FilterSum = 0;
    fc.FilterLast = kFilterLastNone;
  }
  ++fc.FilterCount;
  fc.FilterSum += r.Mantissa;
  if (fc.FilterCount < kFilterCount) return;

  const int32_t sum = fc.FilterSum;
  fc.FilterCount = 0;
  fc.FilterSum = 0;
  if (std::abs(sum) > ChannelModel().Display.MaxDisplayCount) {
    F.Value = sum < 0 ? -kOverloadValue : kOverloadValue;
    F.Mantissa = sum < 0 ? kMantissaNegOverload : kMantissaOverload;
    F.State = kStateOverload;
    return;
  }
  int32_t m = sum / kFilterCount;
  const int32_t q = sum - kFilterCount * m;
  if (fc.FilterLast != kFilterLastNone) {
    // A negative sum holds the mirrored way, so that the band lies
    // symmetrically to that of positive values.
    m = sum >= 0 ? HoldLastDigit(m, q, fc.FilterLast) : -HoldLastDigit(-m, -q, -fc.FilterLast);
  }
  fc.FilterLast = m;
  if (ChannelModel().Family == kFamilyA) {
    for (const PullEntry& e : kPullToZero)
      if (F.Range == e.range && F.DecPos == e.decPos) m = PullTowardZero(m);
    if (LastDeviceCode() == 13 &&
        ((F.Range == 3 && m < 100) || ((F.Range == 21 || F.Range == 22) && m < 300)))
      m = 0;
  }
  const FunctionEntry* e = FunctionRow(F.Range);
  const int dp = F.DecPos >= 0 && F.DecPos <= kMaxDisplayDigits ? F.DecPos : 0;
  F.Value = m * ChannelModel().RecipSteps[dp] * (e ? e->Factor : 1.0);
  // After an overloaded sum the next mean is a value again.
  F.State = kStateValid;
}

void ResetCollectorRepeat(int channel) {
  if (ValidChannel(channel)) FrameCollect().Channel[channel].RepeatState = kRepeatIdle;
}

void RestartDisplayFilter(int channel) {
  if (!ValidChannel(channel)) return;
  FrameCollector& fc = FrameCollect().Channel[channel];
  fc.FilterCount = -1;
  fc.FilterSum = 0;
  fc.FilterLast = kFilterLastNone;
}

void ClearLastDataTime(int channel) {
  if (ValidChannel(channel)) FrameCollect().Channel[channel].LastDataTime = 0;
}

void ResetFrameCollect() {
  FrameCollect() = FrameCollectState();
  for (int c = 0; c < kInputChannels; ++c) {
    RestartDisplayFilter(c);
    RxRing().CollectPos[c] = -1;
  }
}
