// The acquisition step and the statistics of samples.
#include "acquisition/acq_step.h"

#include <cmath>
#include <cstring>

#include "acquisition/acq_session.h"
#include "acquisition/frame_collect.h"
#include "acquisition/link_state.h"
#include "acquisition/links_host.h"
#include "acquisition/rec_trigger.h"
#include "acquisition/rx_rings.h"
#include "acquisition/send_mode.h"
#include "core/formula/calc_channels.h"
#include "core/model/interval_text.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_writer.h"
#include "core/model/sample_text.h"
#include "core/settings/settings_state.h"
#include "core/model/time_base.h"

namespace {
AcqStepState g_acqStep;
}  // namespace

AcqStepState& AcqStep() { return g_acqStep; }

namespace {

constexpr double kTolerance = 1e-7;
constexpr double kPublishSpacing = 0.5;  // new values reach the views at most this often

struct StepModule {
  AcqStepHost defaults;
  AcqStepHost* host = nullptr;
};
StepModule g_step;

double BeginTimeOfMeasurement() { return AcqStep().BegTime; }

int FloorInt(double x) { return static_cast<int>(FloorTime(x)); }

ChannelRecord& Work(int channel) { return ChannelModel().Channels->Working(channel); }

int DisplayWidth(int channel) {
  const int digits = ChannelModel().DisplayDigits[channel];
  if (digits >= 4 && digits <= kMaxDisplayDigits) return digits;
  return ChannelModel().Digits;
}

bool IntervalSet(double interval) { return std::fabs(interval) >= kTolerance; }

// Overloads and missing values travel as codes: a reading whose mantissa is
// an overload code is an overload whatever its state says, and an overload
// keeps the overload value and mantissa, so that no later stage takes
// +-999000000 for a number.
void NormaliseReading(ReadingRec& r) {
  if (r.State != kStateValid && r.State != kStateOverload) return;
  if (r.Mantissa == kMantissaNoValue) {
    r.State = kStateNoValue;
    r.Value = kNoValueNumber;
    return;
  }
  bool negative;
  if (r.Mantissa == kMantissaOverload || r.Mantissa == kMantissaNegOverload) {
    negative = r.Mantissa < 0;
  } else if (r.State == kStateOverload || std::fabs(r.Value) >= kOverloadValue) {
    negative = r.Value < 0 || r.Mantissa < 0;
  } else {
    return;
  }
  r.State = kStateOverload;
  r.Value = negative ? -kOverloadValue : kOverloadValue;
  r.Mantissa = negative ? kMantissaNegOverload : kMantissaOverload;
}

void CopyReading(SampleValue& v, const ReadingRec& r) {
  v.DecPos = r.DecPos;
  v.Coupling = r.Coupling;
  v.Range = r.Range;
  v.Value = r.Value;
  v.State = r.State;
  if (r.State == kStateOverload) v.Mantissa = r.Mantissa;
}

double IntervalMean(long double sum, int32_t count) {
  return static_cast<double>(count < 2 ? sum : sum / count);
}

// A reading as the statistics take it: formatted at the channel's display
// width; a negative reading of a one-sided function shows as 0, an overload
// keeps its sign.
SampleValue ReadingValue(int channel, const ReadingRec& r) {
  const FunctionEntry* row = FunctionRow(r.Range);
  SampleValue s = {};
  s.Coupling = r.Coupling;
  s.State = r.State;
  s.DecPos = r.DecPos;
  s.Range = r.Range;
  s.Value = r.State == kStateValid && r.Value < 0 && row && !row->Signed ? 0 : r.Value;
  s.Mantissa = r.Mantissa;
  FormatSampleValue(s, DisplayWidth(channel));
  return s;
}

// The overall minimum and maximum take a lower or higher value; an empty
// line never replaces them.
void TakeExtremes(ChannelRecord& rec, const SampleValue& low, const SampleValue& high, double now) {
  if (low.State != kStateEmpty &&
      (rec.Slots[kSlotMin].State == kStateEmpty || low.Value < rec.Slots[kSlotMin].Value)) {
    rec.Slots[kSlotMin] = low;
    rec.SlotTime[kSlotMin] = now;
    rec.ChangeWord |= kChangeLine1;
  }
  if (high.State != kStateEmpty &&
      (rec.Slots[kSlotMax].State == kStateEmpty || rec.Slots[kSlotMax].Value < high.Value)) {
    rec.Slots[kSlotMax] = high;
    rec.SlotTime[kSlotMax] = now;
    rec.ChangeWord |= kChangeLine2;
  }
}

bool PreSampleEmpty(int channel) {
  return LiveQueue().Slots[channel][kPreSampleSlot].Line[kLineSample].State == kStateEmpty;
}

// Moves `count` history readings from `from` to the front.
void MoveToFront(ReadingRec* history, int from, int count) {
  if (from <= 0 || count <= 0) return;
  std::memmove(history, history + from, sizeof(ReadingRec) * count);
}

// Working values of one AcquireSamples call, shared by its parts.
struct StepRun {
  AcqStepHost* host;
  double now;
  double elapsed;
  double interval;  // SamplingInterval
  double I;         // sample interval
  double R;         // time the samples cover
  int S;            // due samples
  bool first;       // recording without records yet
  bool recording;
  bool statsReset;
  int viewMode;
  uint32_t active;
  uint32_t gotMask;
  uint32_t validMask;
  uint32_t noValueMask;
  uint32_t unitChangeMask;
  int retaken[kInputChannels];  // held readings the intake took back
};

// The reset and hold buttons of the channel windows flagged
// value lines to be taken from the current value.
void ApplyHeldLines(const StepRun& run) {
  const int calcCount = run.host->CalcChannelCount();
  for (int ch = 0; ch < kInputChannels + calcCount && ch < kChannelCount; ++ch) {
    if (ch < kInputChannels && !(run.active & (1u << ch))) continue;
    ChannelRecord& rec = Work(ch);
    const SampleValue& source = rec.Slots[ch < kInputChannels ? kSlotLast : kSlotNewest];
    if (rec.ChangeWord & kChangeLine1) {
      rec.Slots[kSlotMin] = source;
      rec.SlotTime[kSlotMin] = run.now;
    }
    if (rec.ChangeWord & kChangeLine2) {
      rec.Slots[kSlotMax] = source;
      rec.SlotTime[kSlotMax] = run.now;
    }
    if (rec.ChangeWord & kChangeLine3) {
      rec.Slots[kSlotLine3] = source;
      rec.SlotTime[kSlotLine3] = run.now;
    }
  }
}

// Reading intake: the readings of one channel for this step.
void TakeReadings(StepRun& run, int ch) {
  AcqStepState& a = AcqStep();
  ChannelRecord& rec = Work(ch);
  ReadingRec* history = ReadingHistory(ch);
  const uint32_t bit = 1u << ch;

  int key = rec.Slots[kSlotLast].State == kStateValid ? UnitKey(rec.Slots[kSlotLast].Range) : 0;
  bool got = false;

  int held = a.HeldReadings[ch];
  if (held > 0) {
    if (a.StepReadings[ch] + held > kReadingHistory) held = kReadingHistory - a.StepReadings[ch];
    MoveToFront(history, a.StepReadings[ch], held);
  } else {
    held = 0;
  }
  a.HeldReadings[ch] = held;
  run.retaken[ch] = held;
  a.StepReadings[ch] = 0;
  int i = 0;
  int heldPos = 0;  // next held reading still to take

  for (;;) {
    ReadingRec* r;
    if (a.HeldReadings[ch] > 0) {
      --a.HeldReadings[ch];
      r = &history[heldPos++];
    } else {
      if (!run.host->CollectReading(ch, a.StepReadings[ch])) break;
      ++a.ReadingCount[ch];
      r = &history[a.StepReadings[ch]];
    }
    got = true;
    NormaliseReading(*r);
    CopyReading(rec.Slots[kSlotNewest], *r);

    if (r->State == kStateEmpty || r->State == kStateNoValue) {
      run.noValueMask |= bit;
      continue;
    }
    const int readingKey = UnitKey(r->Range);
    if (key == 0 || readingKey == key) {
      if (key == 0) {
        run.host->ResetRepeatState(ch);
        key = readingKey;
      }
      run.validMask |= bit;
    } else {
      run.host->ResetRepeatState(ch);
      if (!run.recording || !a.Started[ch]) {
        // The function changed: the new reading starts everything afresh.
        history[0] = *r;
        i = 1;
        a.StepReadings[ch] = a.ReadingsSinceSample[ch] = 1;
        run.statsReset = true;
        key = readingKey;
      } else {
        run.unitChangeMask |= bit;
      }
      continue;
    }

    // Keep the reading at position i. The display shows it now, even when
    // it waits for a later sample: the overall minimum and maximum beside
    // the display take it now as well, so that it never lies outside them.
    if (r != &history[i]) history[i] = *r;
    const SampleValue kept = ReadingValue(ch, history[i]);
    TakeExtremes(rec, kept, kept, run.now);
    ++a.StepReadings[ch];
    ++a.ReadingsSinceSample[ch];
    if (a.StepReadings[ch] > kMaxStepReadings) {
      std::memmove(history, history + 10, sizeof(ReadingRec) * (a.StepReadings[ch] - 10));
      a.StepReadings[ch] -= 10;
      a.ReadingsSinceSample[ch] -= 10;
      if (a.ReadingsSinceSample[ch] < 0) a.ReadingsSinceSample[ch] = 0;
      if (a.Started[ch]) RaiseDataLossWarning();
    }
    i = a.StepReadings[ch];
  }

  if (got) {
    run.gotMask |= bit;
    if (run.viewMode == kViewChannelWindows) {
      FormatSampleValue(rec.Slots[kSlotNewest], DisplayWidth(ch));
      rec.ChangeWord |= kChangeNew;
    }
    SampleValue& display = rec.Slots[kSlotDisplay];
    FormatSampleValue(display, DisplayWidth(ch));
    if (ChannelModel().Family == kFamilyI && display.State == kStateValid && display.Range == 21)
      run.host->SetAdapterNoDataTime(display.Value * 0.00001 + 4.0);
  }
}

void HoldReadings(int ch, int d, int& n, int& ns) {
  AcqStepState& a = AcqStep();
  if (d > kMaxStepReadings) d = kMaxStepReadings;
  if (d > n) d = n;
  if (d <= 0) return;
  a.HeldReadings[ch] += d;
  if (a.HeldReadings[ch] > kMaxStepReadings) a.HeldReadings[ch] = kMaxStepReadings;
  n -= d;
  ns -= d;
}

// Readings that belong to later samples wait for them.
void AlignReadings(const StepRun& run, int ch) {
  AcqStepState& a = AcqStep();
  if (!IntervalSet(run.interval) || a.Paused) {
    a.HeldReadings[ch] = a.ReadingsSinceSample[ch] = 0;
    return;
  }
  double P = ChannelModel().ReadingPeriod[ch];
  if (!(P > 0)) {
    a.HeldReadings[ch] = a.ReadingsSinceSample[ch] = 0;
    return;
  }
  ReadingRec* history = ReadingHistory(ch);
  int n = a.StepReadings[ch];
  int ns = a.ReadingsSinceSample[ch];
  a.HeldReadings[ch] = 0;
  // The period of the function table is the meter's nominal one. A meter
  // that reads faster (the demonstration meters send every 0.05 s), or an
  // interval that is no whole multiple of the period, brings more readings
  // than the time since the last sample explains. Held over as readings of
  // later samples, that surplus would come back in every step, grow until
  // the history overflows and be dropped with a data-loss warning. So when
  // more readings arrived than the period explains and either the step
  // already took back readings it had held, or more than twice as many
  // came, the readings are placed by the rate at which they really arrive:
  // those of the time already sampled go into the due samples (or the
  // running interval) and only the share of the time not yet sampled waits.
  if (run.elapsed > 0 && ns > FloorInt(run.elapsed / P) &&
      (run.retaken[ch] > 0 || ns > 2 * FloorInt(run.elapsed / P) + 2))
    P = run.elapsed / ns;
  int J = FloorInt(run.S * run.I / P);
  int L = FloorInt(run.elapsed / P);

  if (run.first && !a.Started[ch]) {
    // The recording starts with the newest readings.
    J = FloorInt(run.I / P);
    L = J + 1;
    int D = ns - L;
    if (D > 1) {
      --D;
      L = J + 2;
    }
    if (D > 0 && D <= n && D <= ns) {
      int keep = n - D < L ? n - D : L;
      MoveToFront(history, D, keep);
      n -= D;
      ns -= D;
    }
  }

  if (J < 1 || ns - J < 1) {
    if (J >= 3 && n == J - 1 && history[n - 2].State == kStateValid && history[n - 1].State == kStateValid) {
      // One reading is missing: the last one is repeated and the one before
      // it becomes the mean of its neighbours.
      history[n] = history[n - 1];
      history[n - 1].Value = (history[n - 2].Value + history[n - 1].Value) / 2;
      ++n;
      ++ns;
    } else if (J == 0 && L > 0 && ns - L > 0) {
      HoldReadings(ch, ns - L, n, ns);
    }
  } else {
    HoldReadings(ch, ns - J, n, ns);
  }
  a.StepReadings[ch] = n;
  a.ReadingsSinceSample[ch] = ns < 0 ? 0 : ns;
}

// A channel that holds many more readings than the others
// releases the surplus, so that the channels stay together in time.
void AlignChannels(uint32_t active) {
  AcqStepState& a = AcqStep();
  int m = -1;
  for (int ch = 0; ch < kInputChannels; ++ch)
    if ((active & (1u << ch)) && (m < 0 || a.HeldReadings[ch] < m)) m = a.HeldReadings[ch];
  if (m < 0) return;
  for (int ch = 0; ch < kInputChannels; ++ch) {
    if (!(active & (1u << ch)) || a.HeldReadings[ch] <= m + 3) continue;
    const int release = a.HeldReadings[ch] - m - 2;
    a.HeldReadings[ch] -= release;
    a.StepReadings[ch] += release;
    a.ReadingsSinceSample[ch] += release;
  }
}

void NoteUnitChanges(const StepRun& run) {
  uint32_t& word = AcqWarnings().UnitChangeWarning;
  uint32_t u = (word | run.unitChangeMask) & ~run.validMask & 0xFFFF;
  if (u != 0 && (u & kWarnPendingBits) == 0) u = run.unitChangeMask | kWarnPendingBits;
  if ((u & kWarnChannelBits) == 0 && (u & 0x4000) == 0) u &= 0xC000;
  word = u;
}

void FlagValidStatistics() {
  for (int ch = 0; ch < kChannelCount; ++ch) {
    ChannelRecord& rec = Work(ch);
    if (rec.Slots[kSlotMin].State == kStateValid) rec.ChangeWord |= kChangeLine1;
    if (rec.Slots[kSlotMax].State == kStateValid) rec.ChangeWord |= kChangeLine2;
    if (rec.Slots[kSlotMean].State == kStateValid) rec.ChangeWord |= kChangeMean;
    if (rec.Slots[kSlotLine3].State == kStateValid) rec.ChangeWord |= kChangeLine3;
  }
}

bool SilentChannel(int ch) {
  const uint32_t bit = 1u << ch;
  const bool periodKnown = ChannelModel().ReadingPeriod[ch] > 0;
  return (!periodKnown && (AcqWarnings().NoDataWarning & bit)) ||
         (periodKnown && (AcqWarnings().SlowDataMask & bit)) || (AcqWarnings().UnitChangeWarning & bit);
}

// Writes one sample of the channel at the queue's tail; the first sample of
// a recording is preceded by the channel's pre-sample.
void WriteSample(const StepRun& run, int ch, double t, bool& pending) {
  SampleQueue& q = LiveQueue();
  if (IntervalSet(run.interval) && pending) {
    if (PreSampleEmpty(ch)) {
      EmitSample(ch, q.Tail, 0.0);
    } else {
      q.Slots[ch][q.Tail] = q.Slots[ch][kPreSampleSlot];
      q.Times[q.Tail] = q.Times[kPreSampleSlot];
    }
    QueueAdvanceTail(q);
    pending = false;
  }
  EmitSample(ch, q.Tail, t);
  QueueAdvanceTail(q);
}

// The due samples of one channel.
void MakeSamples(const StepRun& run, int ch) {
  AcqStepState& a = AcqStep();
  ChannelRecord& rec = Work(ch);
  const uint32_t bit = 1u << ch;
  bool pending = run.first;
  const int S = run.S;

  if (run.noValueMask & bit) {
    // A reading without value spoils the step's readings of this channel;
    // the held readings move up so that they still follow the step's.
    MoveToFront(ReadingHistory(ch), a.StepReadings[ch], a.HeldReadings[ch]);
    a.StepReadings[ch] = 0;
  }
  int N = a.StepReadings[ch];

  if (N < 1) {
    for (int j = 1; j <= S; ++j) WriteSample(run, ch, a.PassLtime + j * run.R / S, pending);
    // The counters restart only when samples were written: a step that falls
    // inside a sampling interval keeps the interval's readings. Restarting
    // them here would leave a sample's mean, minimum and maximum to the
    // readings that came after the last step that brought none.
    if (S > 0) {
      rec.SampleRepeat = 0;
      a.ReadingsSinceSample[ch] = 0;
    }
    if (SilentChannel(ch)) ClearIntervalStats(ch);
  } else {
    ReadingRec* history = ReadingHistory(ch);
    if (!a.Started[ch] && N < S) {
      // The first readings of a channel fill the last of the due samples.
      const int shift = S - N;
      int held = a.HeldReadings[ch];
      if (S + held > kReadingHistory) held = a.HeldReadings[ch] = kReadingHistory - S;
      std::memmove(history + shift, history, sizeof(ReadingRec) * (N + held));
      for (int k = 0; k < shift; ++k) {
        history[k] = ReadingRec{};
        history[k].State = kStateEmpty;
        history[k].Value = kNoValueNumber;
        history[k].Coupling = ' ';
      }
      N = a.StepReadings[ch] = S;
    }
    a.Started[ch] = 1;
    int j = 1;
    for (int i = 0; i < N; ++i) {
      if (rec.SampleRepeat == 0) ClearIntervalStats(ch);
      AddReadingToInterval(ch, i, run.now);
      if (PreSampleEmpty(ch)) EmitSample(ch, kPreSampleSlot, 0.0);
      ++rec.SampleRepeat;
      while (j <= (i + 1) * S / N) {
        WriteSample(run, ch, a.PassLtime + j * run.R / S, pending);
        ++j;
        rec.SampleRepeat = 0;
      }
    }
    if (rec.SampleRepeat == 0) {
      a.ReadingsSinceSample[ch] = 0;
      if (SilentChannel(ch)) ClearIntervalStats(ch);
    }
  }

  const bool got = (run.gotMask & bit) != 0;
  if (run.viewMode == kViewChannelWindows) {
    if (got || run.statsReset) rec.ChangeWord |= kChangeNew | kChangeDisplay;
  } else {
    if (S > 0 || run.statsReset) rec.ChangeWord |= kChangeNew;
    if ((run.viewMode == kViewYtRecorder || run.viewMode == kViewXyRecorder) && IntervalSet(run.interval) &&
        run.host->RecordsWritten() == 0 && S == 0 && got && !(a.GotReadingMask & bit))
      rec.ChangeWord |= kChangeNew;
  }
  if (got) a.GotReadingMask |= bit;
}

void ClearInputNewFlags() {
  for (int ch = 0; ch < kInputChannels; ++ch) Work(ch).ChangeWord &= ~static_cast<uint32_t>(kChangeNew);
}

// Publication: changed working records go to the published half.
void Publish(const StepRun& run) {
  AcqStepState& a = AcqStep();
  ChannelTable& table = *ChannelModel().Channels;
  if (!run.host->StoredDataView()) {
    const double shown = run.host->TimeNow() - a.LastPublishTime;
    const bool due = kPublishSpacing - shown <= kTolerance || a.ForcePublish;
    uint32_t change = 0;
    uint32_t copied = 0;
    for (int ch = 0; ch < kInputChannels; ++ch) {
      if (!(run.active & (1u << ch))) continue;
      ChannelRecord& rec = table.Working(ch);
      if (due) {
        rec.ChangeWord |= a.DeferredNew[ch];
        a.DeferredNew[ch] = 0;
      } else if (rec.ChangeWord & kChangeNew) {
        a.DeferredNew[ch] = kChangeNew;
        rec.ChangeWord &= ~static_cast<uint32_t>(kChangeNew);
      }
      if (rec.ChangeWord) {
        table.Published(ch) = rec;
        change |= rec.ChangeWord;
        copied |= 1u << ch;
        rec.ChangeWord = 0;
      }
    }
    const int calcCount = run.host->CalcChannelCount();
    for (int k = 0; k < calcCount && k < kCalcChannels; ++k) {
      ChannelRecord& rec = table.Working(kInputChannels + k);
      table.Published(kInputChannels + k).ChangeWord = rec.ChangeWord;
      change |= rec.ChangeWord;
      rec.ChangeWord = 0;
    }
    // Only records published in this step carry a new value for DDE.
    for (int ch = 0; ch < kInputChannels; ++ch)
      if ((copied & (1u << ch)) && (table.Published(ch).ChangeWord & kChangeNew))
        run.host->PublishDdeValue(ch);
    if (change && run.viewMode != kViewBarDisplay) run.host->NotifyView(run.viewMode);
    if (change & kChangeNew) a.LastPublishTime = run.host->TimeNow();
  }
  a.ForcePublish = 0;
}

void RunLiveHarmonics(AcqStepHost& host, double now) {
  AcqStepState& a = AcqStep();
  if (!host.BarDisplayExists() || !(now - a.LastTime > 5.0)) return;
  uint32_t& word = AcqWarnings().NoDataWarning;
  if (host.MonitorFftToDataFile()) {
    word &= ~0xFFu;
    host.NotifyBarDisplay();
  } else if ((word & 0xF00F) == 0) {
    word = 0xF00F;
  }
  a.LastTime = now;
}

}  // namespace

// ---------------------------------------------------------------------------
// The default host

double AcqStepHost::TimeNow() { return GetTimeNow(1); }
double AcqStepHost::SamplingInterval() { return ChannelHost().SamplingInterval(); }
int AcqStepHost::ConnectionType() { return LinkConnectionType(); }
int AcqStepHost::RemoteLinkState() { return Links().RemoteLinkState(); }
int AcqStepHost::IsOnline() { return Recording().state == 2; }
int AcqStepHost::ViewMode() { return Settings().View.ViewMode; }
int AcqStepHost::RecordingRunning() { return Recording().recordingFlag != 0; }
int AcqStepHost::RecordsWritten() { return Recording().recordCount; }
void AcqStepHost::ClearRecordsWritten() { Recording().recordCount = 0; }
int AcqStepHost::CollectReading(int channel, int pos) { return GetCommByte(channel, pos); }
void AcqStepHost::ResetRepeatState(int channel) { ResetCollectorRepeat(channel); }
void AcqStepHost::RestartDisplayFilter(int channel) { ::RestartDisplayFilter(channel); }
void AcqStepHost::ClearLastDataTime(int channel) { ::ClearLastDataTime(channel); }
void AcqStepHost::SetAdapterNoDataTime(double seconds) { AdapterNoDataTime() = seconds; }
int AcqStepHost::CalcChannelCount() { return ::CalcChannelCount(); }

int AcqStepHost::PollConnection(uint32_t* mask) {
  *mask = 0;
  const int family = ChannelModel().Family;
  const int index = LinkComIndex();
  const bool open = index >= 0 && index < kPortSlots && AcqPorts().Open[index];
  if (family == kFamilyI && LinkMode() == kLinkModeSendMode) {
    // Send mode has its own queues: the send-mode poll decodes the meters'
    // streams into the receive rings. Too soon after the last delivery the
    // step ends at once.
    const int r = K74ReadCommBuffer();
    if (r < 0) return 0;
    *mask = static_cast<uint32_t>(r) & 0x3FF;
    return 1;
  }
  if (family == kFamilyA || family == kFamilyI) {
    if (open) *mask = PollAdapterStream();
    return 1;
  }
  if (family == kFamilyK || family == kFamilyO || family == kFamilyR) {
    if (open) *mask = PollDriverValues();
    return 1;
  }
  return 0;
}

void AcqStepHost::DropReceivedData() {
  if (RxRing().Block)
    for (int ch = 0; ch < kRxRingChannels; ++ch)
      RxRing().Block->WriteIndex[ch] = RxRing().Block->ReadIndex[ch] = 0;
  ClearSendModeQueues();
}

namespace {
double StepClock() { return AcqHost().TimeNow(); }
}  // namespace

AcqStepHost* SetAcqStepHost(AcqStepHost* host) {
  AcqStepHost* old = g_step.host;
  g_step.host = host;
  // The frame collector stamps readings with the step's clock; the default
  // host's clock is the collector's own.
  SetCollectorClock(host ? &StepClock : nullptr);
  return old;
}

AcqStepHost& AcqHost() { return g_step.host ? *g_step.host : g_step.defaults; }

namespace {
void RedrawStatusLineOfStep() { AcqHost().RedrawStatusLine(); }
}  // namespace

// ---------------------------------------------------------------------------

int InitAcquisition() {
  if (!AllocLiveRecords()) return 0;
  SetBeginTimeSource(&BeginTimeOfMeasurement);
  // The recording start that AlignStartTime rounds is the measurement's
  // begin time, which the status line shows as it stands.
  RecordingStartHooks start;
  start.startTime = &AcqStep().BegTime;
  start.redrawStatusLine = &RedrawStatusLineOfStep;
  SetRecordingStartHooks(start);
  return 1;
}

void FreeAcquisition() {
  FreeLiveRecords();
  SetBeginTimeSource(nullptr);
  SetRecordingStartHooks(RecordingStartHooks());
}

int UnitKey(int range) {
  const FunctionEntry* row = FunctionRow(range);
  if (!row) return -1;
  return row->Quantity + 100 * static_cast<unsigned char>(row->DefCoupling);
}

void ClearIntervalStats(int channel) {
  ChannelRecord& rec = Work(channel);
  rec.IntSum = 0;
  rec.IntCount = 0;
  rec.IntState = 0;
  rec.IntMin.State = kStateEmpty;
  rec.IntMax.State = kStateEmpty;
  // The current sample goes with them: the Y-t panel shows the three side
  // by side, and a mean left from the previous interval beside an empty
  // minimum and maximum would describe readings the others no longer hold.
  // A sample is always made afresh from the last reading.
  rec.IntValue.State = kStateEmpty;
}

void AddReadingToInterval(int channel, int index, double now) {
  ChannelRecord& rec = Work(channel);
  const SampleValue s = ReadingValue(channel, ReadingHistory(channel)[index]);
  const double v = s.Value;
  rec.Slots[kSlotLast] = s;

  const double interval = AcqHost().SamplingInterval();
  if (s.State == kStateValid && IntervalSet(interval) && !AcqStep().Paused) {
    if (rec.IntState != kStateOverload) {
      rec.IntSum += v;
      ++rec.IntCount;
      rec.IntState = kStateValid;
    }
  } else {
    rec.IntSum = v;
    rec.IntCount = 1;
    rec.IntState = s.State;
  }

  if (v < rec.IntMin.Value || rec.IntMin.State == kStateEmpty) rec.IntMin = s;
  if (v > rec.IntMax.Value || rec.IntMax.State == kStateEmpty) rec.IntMax = s;

  if (rec.IntState != 0) {
    // The current sample is what a sample taken now would hold: the newest
    // reading with the interval's mean, text included. Between two samples
    // the Y-t panel shows it beside the running interval's minimum and
    // maximum; with only its value changed it kept the text of the previous
    // sample's mean, which could lie outside them.
    SampleValue& cur = rec.IntValue;
    cur = s;
    cur.Value = IntervalMean(rec.IntSum, rec.IntCount);
    cur.State = rec.IntState;
    FormatSampleValue(cur, DisplayWidth(channel));
  }

  TakeExtremes(rec, rec.IntMin, rec.IntMax, now);
}

void EmitSample(int channel, int slot, double t) {
  ChannelRecord& rec = Work(channel);
  SampleQueue& q = LiveQueue();
  q.Times[slot].Time = t;

  const int width = DisplayWidth(channel);
  SampleValue& cur = rec.IntValue;
  cur = rec.Slots[kSlotLast];
  if (rec.IntState == 0) {
    cur.State = kStateEmpty;
    if (rec.Slots[kSlotLine3].State == kStateValid) {
      rec.Slots[kSlotLine3].State = kStateEmpty;
      rec.ChangeWord |= kChangeLine3;
    }
  } else if (IntervalSet(AcqHost().SamplingInterval())) {
    cur.Value = IntervalMean(rec.IntSum, rec.IntCount);
    cur.State = rec.IntState;
  }
  FormatSampleValue(cur, width);

  SampleSlot& out = q.Slots[channel][slot];
  out.Line[kLineSample] = cur;
  out.Line[kLineMin] = rec.IntMin.State != kStateEmpty ? rec.IntMin : cur;
  out.Line[kLineMax] = rec.IntMax.State != kStateEmpty ? rec.IntMax : cur;

  if (rec.IntState != 0) {
    if (cur.State == kStateValid && rec.MeanState != 0) {
      if (rec.MeanState != kStateOverload) {
        rec.MeanSum += cur.Value;
        ++rec.MeanCount;
      }
    } else {
      rec.MeanSum = cur.Value;
      rec.MeanCount = 1;
    }
    if (rec.MeanState != kStateOverload) rec.MeanState = cur.State;
    SampleValue& mean = rec.Slots[kSlotMean];
    if (mean.State == kStateEmpty) mean = cur;
    if (rec.MeanCount > 0) {
      rec.ChangeWord |= kChangeMean;
      mean.Value = IntervalMean(rec.MeanSum, rec.MeanCount);
      mean.State = rec.MeanState;
      FormatSampleValue(mean, width);
    }
  }
}

void ClearSampleState() {
  DropHeldSample();
  ChannelModelState& model = ChannelModel();
  AcqStepHost& host = AcqHost();
  for (int ch = 0; ch < kInputChannels; ++ch) {
    model.ReadingPeriod[ch] = 0;
    host.RestartDisplayFilter(ch);
  }
  if (model.Channels) {
    for (int ch = 0; ch < kChannelCount; ++ch) {
      ChannelRecord& rec = Work(ch);
      rec.MeanSum = 0;
      rec.MeanCount = 0;
      rec.MeanState = 0;
      rec.IntSum = 0;
      rec.IntCount = 0;
      rec.IntState = 0;
      rec.IntMin.State = kStateEmpty;
      rec.IntMax.State = kStateEmpty;
      rec.IntValue.State = kStateEmpty;
      for (SampleValue& v : rec.Slots) v.State = kStateEmpty;
      rec.TrigLast.State = kStateEmpty;
      rec.SampleRepeat = 0;
    }
  }
  ClearLiveRecords();
  AcqStep().GotReadingMask = 0;
}

void ResetAcquisition() {
  AcqStepState& a = AcqStep();
  AcqStepHost& host = AcqHost();
  a.SampleRequests = 0;
  a.BegTime = host.TimeNow();
  AlignStartTime(1);
  a.LastTime = a.BegTime;
  a.PassLtime = 0;
  ClearSampleState();
  for (int ch = 0; ch < kInputChannels; ++ch) {
    a.HeldReadings[ch] = 0;
    a.ReadingsSinceSample[ch] = 0;
    host.ClearLastDataTime(ch);
  }
  a.LastPublishTime = a.LastTime;
  a.Paused = 0;
  host.ClearRecordsWritten();
  a.ForcePublish = 1;
  ResetLinkWarnings();
  ClearAcquisitionWarnings();
  for (double& t : AcqPorts().LastDataTime) t = 0;
  for (int ch = 0; ch < kInputChannels; ++ch) {
    host.ResetRepeatState(ch);
    a.Started[ch] = 0;
    a.DeferredNew[ch] = 0;
  }
}

void PauseSampling() { AcqStep().Paused = 1; }

void ResumeSampling() {
  AcqStepState& a = AcqStep();
  if (!a.Paused) return;
  for (int ch = 0; ch < kInputChannels; ++ch) {
    if (ChannelModel().Channels) {
      ClearIntervalStats(ch);
      Work(ch).SampleRepeat = 0;
    }
    a.HeldReadings[ch] = 0;
    a.ReadingsSinceSample[ch] = 0;
  }
  a.Paused = 0;
  if (LiveRecords()) LiveQueue().Head = LiveQueue().Tail = 0;
  a.LastTime = AcqHost().TimeNow();
}

void AcquireSamples() {
  AcqStepState& a = AcqStep();
  AcqStepHost& host = AcqHost();
  if (!LiveRecords() || !ChannelModel().Channels) return;

  if (host.ConnectionType() != kConnectionDirect && host.RemoteLinkState() < 2) return;
  double now = host.TimeNow();
  if (a.LiveHarmonicsMode && host.IsOnline()) {
    RunLiveHarmonics(host, now);
    return;
  }
  if (!host.IsOnline() || host.StoredDataView()) return;

  StepRun run = {};
  run.host = &host;
  run.recording = host.RecordingRunning() != 0;
  now = host.TimeNow();
  run.now = now;

  // Poll the connection; the low ten bits name channels whose receive ring
  // overflowed.
  uint32_t overflow = 0;
  if (!host.PollConnection(&overflow)) return;
  if (overflow & 0x3FF) {
    bool loss = false;
    for (int ch = 0; ch < kInputChannels; ++ch) {
      if (!(overflow & (1u << ch))) continue;
      a.HeldReadings[ch] = 0;
      if (a.Started[ch]) loss = true;
    }
    if (loss || PortErrorFlag()) RaiseDataLossWarning();
  }
  if (host.StoredDataView()) {
    host.DropReceivedData();
    return;
  }
  // The measurement begins on the whole second after its start: what
  // arrives before that belongs to no sample and would otherwise be taken
  // in with the first step as a backlog that delays every later sample.
  if (a.PassLtime < kTolerance && a.BegTime - now > kTolerance) {
    host.DropReceivedData();
    return;
  }

  // Whole grid steps since the last step.
  run.elapsed = now - a.LastTime;
  const double grid = ChannelModel().TimeGrid;
  const int steps = grid > 0 ? FloorInt(run.elapsed / grid) : 0;
  run.R = steps * grid;
  if (steps < 1) return;
  run.first = run.recording && host.RecordsWritten() == 0;

  // Due samples and their interval.
  run.interval = host.SamplingInterval();
  if (IntervalSet(run.interval)) {
    run.I = run.interval;
    if (a.Paused) {
      run.S = 0;
    } else {
      const int n = FloorInt(run.R / run.I);
      run.R = n * run.I;
      const int limit = kSampleRing - (run.first ? 1 : 0);
      if (n < limit) {
        run.S = n;
      } else {
        run.S = kMaxQueuedSamples - (run.first ? 1 : 0);
        RaiseDataLossWarning();
      }
    }
  } else {
    int n = a.SampleRequests;
    a.SampleRequests = 0;
    if (n > steps) n = steps;
    if (n > kMaxQueuedSamples) n = kMaxQueuedSamples;
    run.S = n;
    run.I = n >= 1 ? RoundToStep(run.R / n, 1.0) : 1.0;
  }
  if (run.S > 0) {
    const double d = run.R - run.S * run.I;
    if (d > 0) {
      // Time that yields no sample is skipped: the samples end at the present.
      a.LastTime += d;
      a.PassLtime += d;
      run.R = run.S * run.I;
    }
  }

  run.viewMode = host.ViewMode();
  run.active = ChannelModel().ActiveChannelMask & 0x3FF;
  ApplyHeldLines(run);

  for (int ch = 0; ch < kInputChannels; ++ch) {
    if (!(run.active & (1u << ch))) continue;
    TakeReadings(run, ch);
    AlignReadings(run, ch);
  }
  AlignChannels(run.active);
  if (run.recording) NoteUnitChanges(run);

  if (run.statsReset) {
    FlagValidStatistics();
    ClearSampleState();
    if (run.S > 1) {
      run.S = 1;
      run.R = run.I;
    }
  }

  // Samples: every channel starts from the same queue position.
  SampleQueue& q = LiveQueue();
  const int head = q.Head;
  const int tail = q.Tail;
  for (int ch = 0; ch < kInputChannels; ++ch) {
    if (!(run.active & (1u << ch))) continue;
    q.Head = head;
    q.Tail = tail;
    MakeSamples(run, ch);
  }

  if (run.R > 0) {
    a.PassLtime += run.R;
    a.LastTime += run.R;
  }

  int S = run.S;
  if (run.recording && S > 0) {
    S = SelectSamplesToRecord(AcqHost(), AcqStep().BegTime);
    if (S > 0 && WriteRecordingRecords(S) < 0) {
      host.StopRecording();
      return;
    }
  }
  // Records wait in memory a bounded time, also in steps without samples
  // (a pause, a long interval).
  if (run.recording && S == 0 && WriteDueRecords() < 0) {
    host.StopRecording();
    return;
  }
  if (S > 0 || run.statsReset) {
    const int points = UpdateLiveHistory();
    if (points == 0 && run.viewMode == kViewXyRecorder && !host.XyLiveRingEmpty()) ClearInputNewFlags();
    q.Head = q.Tail;
  }

  if (run.viewMode != kViewChannelWindows && S == 0 &&
      (host.RecordsWritten() > 0 || (run.viewMode != kViewYtRecorder && run.viewMode != kViewXyRecorder)))
    ClearInputNewFlags();

  Publish(run);
}

// ---------------------------------------------------------------------------

int LiveDataFileHost::QueueHead() { return LiveRecords() ? LiveQueue().Head : 0; }
int LiveDataFileHost::QueueTail() { return LiveRecords() ? LiveQueue().Tail : 0; }
void LiveDataFileHost::SetQueueTail(int tail) {
  if (LiveRecords()) LiveQueue().Tail = tail;
}
double LiveDataFileHost::QueueTime(int slot) {
  return LiveRecords() && slot >= 0 && slot < kQueueTimeEntries ? LiveQueue().Times[slot].Time : 0.0;
}
const SampleValue* LiveDataFileHost::QueueLine(int channel, int slot, int line) {
  if (!LiveRecords() || channel < 0 || channel >= kInputChannels || slot < 0 ||
      slot >= kSampleSlotsPerChannel || line < 0 || line >= kSampleLines)
    return nullptr;
  return &LiveQueue().Slots[channel][slot].Line[line];
}
const SampleValue* LiveDataFileHost::QueueLines(int channel, int slot) {
  if (!LiveRecords() || channel < 0 || channel >= kInputChannels || slot < 0 || slot >= kSampleSlotsPerChannel)
    return nullptr;
  return LiveQueue().Slots[channel][slot].Line;
}
bool LiveDataFileHost::QueueTable(SampleQueueTable* table) {
  if (!LiveRecords()) return false;
  const SampleQueue& q = LiveQueue();
  table->lines = reinterpret_cast<const char*>(q.Slots[0][0].Line);
  table->channelStride = sizeof q.Slots[0];
  table->slotStride = sizeof q.Slots[0][0];
  return true;
}
