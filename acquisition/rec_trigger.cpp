// Recording trigger, record-while condition and change filter.
#include "acquisition/rec_trigger.h"

#include <cmath>
#include <cstdlib>

#include "acquisition/live_records.h"
#include "core/formula/formula_engine.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/settings/settings_state.h"

namespace {
// Decides which queued samples are recorded and when the recording trigger fires.
// SelectSamplesToRecord walks the live queue once, checks each sample against the alarm limits and
// against the last accepted one, and moves the accepted samples together in place. The last
// accepted and the last held-back sample live in the channels' working records, and the held flag
// and time in a shared record, so they carry over from one call to the next.
TriggerSettingsRecord g_triggerSettings;
HeldSampleRecord g_heldSample;
}  // namespace

TriggerSettingsRecord& TriggerSettings() { return g_triggerSettings; }
HeldSampleRecord& HeldSample() { return g_heldSample; }

namespace {

constexpr double kTolerance = 1e-7;

ChannelRecord& Work(int channel) { return ChannelModel().Channels->Working(channel); }

// The setting counts mantissa units. Where the channel's display digits differ from the model's,
// it is taken tenfold: 3 becomes 30.
int Threshold(int channel) {
  const int h = Settings().Recording.Threshold;
  return ChannelModel().DisplayDigits[channel] == ChannelModel().Digits ? h : 10 * h;
}

// Records before the trigger: the pre-trigger share of the ring, as a
// countdown of the records after it, limited to 1 .. NRec.
int32_t LimitCount(int64_t count, int32_t nrec) {
  // The lower limit comes last, so the result is at least 1 even when nrec is 0.
  if (count > nrec) count = nrec;
  if (count < 1) count = 1;
  return static_cast<int32_t>(count);
}

// PreTrigger is a percentage: 20 with a ring of 500 leaves 400 records after the trigger. The
// product is formed in 64 bits, so a large ring does not overflow it.
int64_t PostTriggerRecords(int32_t nrec) {
  return (static_cast<int64_t>(100 - TriggerSettings().PreTrigger) * nrec) / 100;
}

// A limit that cannot be used takes over the result of the other, so a single limit is enough to
// decide. Both stay -1 when neither is usable.
void Conditions(int channel, const SampleValue& s, int mode, int* low, int* high) {
  const SampleValue& last = Work(channel).TrigLast;
  *low = LimitCondition(channel, s, 0, mode, last);
  *high = LimitCondition(channel, s, 1, mode, last);
  if (*low == -1) *low = *high;
  if (*high == -1) *high = *low;
}

int FirstActiveChannel(uint32_t active) {
  for (int ch = 0; ch < kInputChannels; ++ch)
    if (active & (1u << ch)) return ch;
  return 0;
}

}  // namespace

void DropHeldSample() { HeldSample().Held = 0; }

// Tells whether the sample breaks the low limit (k 0) or the high limit (k 1): 1 beyond it, 0
// within it or exactly on it, -1 when they cannot be compared.
int LimitCondition(int channel, const SampleValue& s, int k, int mode, const SampleValue& last) {
  const AlarmLimits& alarms = Settings().Alarms;
  const SampleValue& limit = k == 0 ? alarms.Low[channel] : alarms.High[channel];
  if (limit.State != kStateValid || s.State == kStateEmpty) return -1;
  const FunctionEntry* row = FunctionRow(s.Range);
  if (!row) return -1;
  double x;
  if (limit.Range == 0) {
    // A relative limit: a share of the full scale of the sample's range.
    const int d = ChannelModel().Digits > 0 ? ChannelModel().Digits : 1;
    // Brings the exponent into 0..d-1, also for a negative DecPos: with d 4, DecPos 2 gives 1 and
    // DecPos 0 gives 3.
    const int power = ((s.DecPos + d - 1) % d + d) % d;
    x = std::pow(10.0, power) * row->ScaleUnit * limit.Value;
  } else {
    const FunctionEntry* limitRow = FunctionRow(limit.Range);
    if (!limitRow || limitRow->Quantity != row->Quantity) return -1;
    x = limit.Value;
  }
  double q = s.Value;
  // In this mode the limits apply to the step since the last accepted sample; without such a
  // sample the step is 0.
  if (mode == kTriggerChangeOutside) q = last.State == kStateEmpty ? 0.0 : s.Value - last.Value;
  if (k == 0) return q >= x ? 0 : 1;
  return q <= x ? 0 : 1;
}

// Grades the step from the last accepted sample: 0 negligible, 1 moderate, 2 large. With a
// threshold of 5, differences up to 5 give 0, 6 to 10 give 1 and 11 gives 2.
int ClassifySampleChange(int channel, int queuePos) {
  const SampleValue& s = LiveQueue().Slots[channel][queuePos].Line[kLineSample];
  const SampleValue& t = Work(channel).TrigLast;
  const bool sEmpty = s.State == kStateEmpty;
  const bool tEmpty = t.State == kStateEmpty;
  if (sEmpty && tEmpty) return 0;
  if (sEmpty) return 2;
  if (tEmpty) return 1;
  // Mantissas in different ranges or decimal positions have no common unit, so their difference
  // would mean nothing.
  if (s.Range != t.Range || s.DecPos != t.DecPos) return 2;
  // Overload and no-value mantissas are codes, not digits: a change between
  // a number, an overload and a missing value is always a large change.
  if (s.State != t.State) return 2;
  const int64_t d = std::llabs(static_cast<int64_t>(t.Mantissa) - s.Mantissa);
  const int64_t h = Threshold(channel);
  if (d > 2 * h) return 2;
  if (d <= h) return 0;
  return 1;
}

// Returns the number of accepted samples, which then fill the queue from Head to Tail. The write
// position never passes the read position, so no unread sample is overwritten.
int SelectSamplesToRecord(RecordTriggerHost& host, double begTime) {
  SampleQueue& q = LiveQueue();
  RecordingTriggerState& trig = FileHost().Trigger();
  const uint32_t active = ChannelModel().ActiveChannelMask & 0x3FF;
  // Without a sampling interval triggers do not fire and each sample is accepted.
  const bool intervalSet = std::fabs(host.SamplingInterval()) >= kTolerance;
  const int mode = trig.Mode;
  const int32_t nrec = Recording().ringSize;
  const int written = host.RecordsWritten();
  const bool filterOn = Settings().Recording.ThresholdOn != 0;
  const bool printing = host.ContinuousPrinting() != 0;

  const int n = QueuedSamples(q);
  int read = q.Head;
  int write = q.Head;
  int accepted = 0;

  for (int k = 0; k < n; ++k) {
    const int r = read;
    // Printing comes before the filter and the blanking below, so it also gets samples that are
    // not recorded.
    if (printing) {
      CalcState state = {};
      for (int c = 0; c < kInputChannels; ++c)
        if (active & (1u << c)) state.Slots[c] = q.Slots[c][r].Line[kLineSample];
      ClearCalcSlots(&state, kCalcNoValue);
      host.ContPrnAddSample(&state, q.Times[r].Time);
    }

    q.Times[r].TrigMark = 0;
    int changed = 0;
    bool record = false;
    bool fired = false;       // any trigger fired on this position
    bool limitFired = false;  // a limit trigger fired on this position
    const double sampleTime = begTime + q.Times[r].Time;

    // A Countdown of -1 means that no trigger has fired yet. The start time counts as reached
    // within the tolerance, and its event has channel -1.
    if (intervalSet && trig.Countdown == -1 &&
        (mode == kTriggerOutside || mode == kTriggerInside || mode == kTriggerChangeOutside)) {
      const double start = TriggerSettings().StartTime;
      if (start > 0 && start <= sampleTime + kTolerance) {
        trig.Countdown = LimitCount(PostTriggerRecords(nrec) + accepted, nrec);
        trig.EventChannel = -1;
        trig.EventKind = 0;
        trig.EventRecordIndex = written + accepted;
        trig.EventTime = sampleTime;
        q.Times[r].TrigMark = 1 + FirstActiveChannel(active);
        host.RedrawStatusLine();
        record = true;
        changed = 1;
        fired = true;
      }
    }

    for (int c = 0; c < kInputChannels; ++c) {
      if (!(active & (1u << c))) continue;
      const SampleValue& s = q.Slots[c][r].Line[kLineSample];
      int low = -1, high = -1;
      if (mode != kTriggerOff && !fired) Conditions(c, s, mode, &low, &high);
      // One channel that meets the record-while condition is enough to keep the sample of all
      // channels.
      if (!intervalSet || (mode != kRecordWhileOutside && mode != kRecordWhileInside) ||
          (mode == kRecordWhileInside && low == 0 && high == 0) ||
          (mode == kRecordWhileOutside && (low == 1 || high == 1)))
        record = true;
      const int change = ClassifySampleChange(c, r);
      if (change > changed) changed = change;

      const bool fires = ((mode == kTriggerOutside || mode == kTriggerChangeOutside) && (low == 1 || high == 1)) ||
                         (mode == kTriggerInside && low == 0 && high == 0);
      if (intervalSet && trig.Countdown == -1 && fires) {
        if (TriggerSettings().PreTrigger == 100 && nrec == 1 && written >= 1) {
          // The one record the recording keeps is already there.
          trig.Countdown = 0;
          trig.EventChannel = c;
          trig.EventKind = 0;
          trig.EventRecordIndex = 0;
          trig.EventTime = sampleTime;
          host.RedrawStatusLine();
          // Drops this sample and the rest of the queue, keeping those already accepted.
          q.Tail = write;
          return accepted;
        }
        // Records accepted earlier in this call are added: PreTrigger 50, a ring of 100 and 3
        // accepted give 53.
        trig.Countdown = LimitCount(PostTriggerRecords(nrec), nrec) + accepted;
        trig.EventChannel = c;
        trig.EventKind = 0;
        trig.EventRecordIndex = written + accepted;
        trig.EventTime = sampleTime;
        q.Times[r].TrigMark = c + 1;
        host.RedrawStatusLine();
        record = true;
        if (changed < 1) changed = 1;
        TriggerSettings().StartTime = 0;
        limitFired = true;
        break;
      }
    }

    // The blanked sample is not accepted but held back, so a later large change puts an empty
    // record in front of the new values.
    if (!record) {
      changed = -1;
      for (int c = 0; c < kInputChannels; ++c) {
        if (!(active & (1u << c))) continue;
        for (SampleValue& line : q.Slots[c][r].Line) {
          line.State = kStateEmpty;
          line.Text[0] = 0;
        }
      }
    }

    const bool accept = !intervalSet || limitFired || ((!filterOn || changed != 0) && changed >= 0);
    if (accept) {
      // With threshold 5 and the values 100, 103 and 150, 103 is held back and then recorded
      // before 150. The check on n makes sure that a slot is free for it.
      if (changed > 1 && HeldSample().Held && n < kMaxQueuedSamples) {
        // A large change: the last sample held back goes first, so that the
        // step shows with its old level.
        if (write == read) {
          // The held sample comes from an earlier call, so no gap has opened yet and Head moves
          // back by one slot to make room.
          const bool wasHead = write == q.Head;
          write = QueuePrev(write);
          if (wasHead) q.Head = write;
        }
        for (int c = 0; c < kInputChannels; ++c) {
          if (!(active & (1u << c))) continue;
          const ChannelRecord& rec = Work(c);
          for (int line = 0; line < kSampleLines; ++line) q.Slots[c][write].Line[line] = rec.PreTrigger[line];
        }
        q.Times[write].Time = HeldSample().Time;
        q.Times[write].TrigMark = 0;
        write = QueueNext(write);
        ++accepted;
        // The inserted record pushes the trigger record one place further, so index and countdown
        // move with it.
        if (limitFired) {
          ++trig.Countdown;
          ++trig.EventRecordIndex;
        }
      }
      // Only accepted samples become the reference, so a slow drift adds up until it passes the
      // threshold.
      for (int c = 0; c < kInputChannels; ++c)
        if (active & (1u << c)) Work(c).TrigLast = q.Slots[c][read].Line[kLineSample];
      ++accepted;
      if (write != read) {
        q.Times[write] = q.Times[read];
        for (int c = 0; c < kInputChannels; ++c)
          if (active & (1u << c)) q.Slots[c][write] = q.Slots[c][read];
      }
      read = QueueNext(read);
      write = QueueNext(write);
      HeldSample().Held = 0;
    } else {
      // Only the newest held sample is kept; it replaces the one before.
      HeldSample().Held = 1;
      HeldSample().Time = q.Times[read].Time;
      for (int c = 0; c < kInputChannels; ++c) {
        if (!(active & (1u << c))) continue;
        ChannelRecord& rec = Work(c);
        for (int line = 0; line < kSampleLines; ++line) rec.PreTrigger[line] = q.Slots[c][read].Line[line];
      }
      read = QueueNext(read);
    }
  }
  q.Tail = write;
  return accepted;
}
