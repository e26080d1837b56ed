// The acquisition step with a scripted clock and scripted readings: sample
// counts on the interval grid, interval and overall statistics, held and
// missing readings, publication to the views, pause and overloads.

#include <gtest/gtest.h>

#include "tests/acquisition/step_test_support.h"

#include <cmath>
#include <deque>
#include <vector>

#include "acquisition/acq_step.h"
#include "acquisition/live_records.h"
#include "acquisition/rec_trigger.h"
#include "common/platform.h"
#include "core/model/channel_model.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_writer.h"
#include "core/model/sample_text.h"

namespace {

constexpr int kRangeVdc = 2;    // family A " V" DC, signed, base unit mV
constexpr int kRangeVac = 4;    // family A " V" AC, one-sided
constexpr int kRangeMaDc = 14;  // family A "mA" DC

ReadingRec Volts(double volts, int range = kRangeVdc) {
  ReadingRec r = {};
  r.DecPos = 1;
  r.Coupling = range == kRangeVac ? 'A' : 'D';
  r.Range = range;
  r.Value = volts * 1000.0;
  r.State = kStateValid;
  r.Filter = 3;
  r.Mantissa = static_cast<int32_t>(std::lround(volts * 10000));
  return r;
}

ReadingRec WithState(ReadingRec r, int state) {
  r.State = state;
  if (state == kStateNoValue) {
    r.Value = kNoValueNumber;
    r.Mantissa = kMantissaNoValue;
  }
  return r;
}

class ScriptedHost : public AcqStepHost {
 public:
  double now = 10000.0;
  double interval = 1.0;
  int view = kViewYtRecorder;
  int recording = 0;
  int records = 0;
  uint32_t overflow = 0;
  std::deque<ReadingRec> arriving[kInputChannels];
  int notifications = 0;
  std::vector<int> dde;

  double TimeNow() override { return now; }
  double SamplingInterval() override { return interval; }
  int ConnectionType() override { return 0; }
  int IsOnline() override { return 1; }
  int ViewMode() override { return view; }
  int RecordingRunning() override { return recording; }
  int RecordsWritten() override { return records; }
  void ClearRecordsWritten() override { records = 0; }
  int PollConnection(uint32_t* mask) override {
    *mask = overflow;
    return 1;
  }
  void DropReceivedData() override {
    for (auto& readings : arriving) readings.clear();
  }
  int CollectReading(int channel, int pos) override {
    if (arriving[channel].empty()) return 0;
    ReadingHistory(channel)[pos] = arriving[channel].front();
    arriving[channel].pop_front();
    return 1;
  }
  void SetAdapterNoDataTime(double) override {}
  void NotifyView(int) override { ++notifications; }
  void PublishDdeValue(int channel) override { dde.push_back(channel); }
  int CalcChannelCount() override { return 0; }
};

class AcqStepTest : public testing::Test {
 protected:
  void SetUp() override {
    // Table tests run SetUp again inside the test: keep the host from before.
    AcqStepHost* previous = vt_test::StartStepModel(&host);
    if (previous != &host) previous_ = previous;
    AcqStep() = AcqStepState();
    ResetAcquisition();
    // The measurement begins on a whole second after the reset; the steps
    // of the tests count from there.
    host.now = AcqStep().LastTime;
  }
  void TearDown() override {
    SetAcqStepHost(previous_);
    FreeAcquisition();
    FreeChannelTable();
  }

  // One step `seconds` after the previous clock reading.
  void Step(double seconds) {
    host.now += seconds;
    AcquireSamples();
  }
  static void SetPeriod(int ch, double p) { ChannelModel().ReadingPeriod[ch] = p; }
  static int HistoryUsed() {
    int used = 0;
    while (used < kLiveHistoryLength && LiveSampleHistory().Times[used].Time >= 0) ++used;
    return used;
  }
  static const HistoryValue& Line(int ch, int entry, int line) {
    return LiveSampleHistory().Values[ch][entry][line];
  }
  static double Time(int entry) { return LiveSampleHistory().Times[entry].Time; }
  static ChannelRecord& Work(int ch) { return ChannelModel().Channels->Working(ch); }
  static ChannelRecord& Pub(int ch) { return ChannelModel().Channels->Published(ch); }

  ScriptedHost host;
  AcqStepHost* previous_ = nullptr;
};

// ---------------------------------------------------------------------------
// Sample counts and times

struct CountCase {
  const char* name;
  double interval;
  int requests;
  double elapsed;
  int samples;
  std::vector<double> times;  // of the first samples, seconds since BegTime
  double passLtime;
};

TEST_F(AcqStepTest, DueSamplesFollowTheIntervalGrid) {
  const CountCase cases[] = {
      {"1 s interval, 2.3 s", 1.0, 0, 2.3, 2, {1.0, 2.0}, 2.0},
      {"three presses in 2 s", 0.0, 3, 2.0, 3, {2.0 / 3, 4.0 / 3, 2.0}, 2.0},
      {"one press in 0.45 s", 0.0, 1, 0.45, 1, {0.45}, 0.45},
      {"two presses in 0.45 s", 0.0, 2, 0.45, 2, {0.45, 0.45}, 0.45},
      {"no press", 0.0, 0, 2.0, 0, {}, 2.0},
      {"less than one grid step", 1.0, 0, 0.04, 0, {}, 0.0},
      {"0.5 s interval, 1.2 s", 0.5, 0, 1.2, 2, {0.5, 1.0}, 1.0},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    host.interval = c.interval;
    for (int k = 0; k < c.requests; ++k) RequestSample();
    const double beg = AcqStep().BegTime;
    Step(c.elapsed);
    EXPECT_EQ(HistoryUsed(), c.samples);
    for (size_t k = 0; k < c.times.size(); ++k) EXPECT_NEAR(Time(static_cast<int>(k)), c.times[k], 1e-9);
    EXPECT_NEAR(AcqStep().PassLtime, c.passLtime, 1e-9);
    EXPECT_NEAR(AcqStep().LastTime - beg, c.elapsed < 0.05 ? 0.0 : c.passLtime, 1e-9);
    EXPECT_EQ(AcqStep().SampleRequests, 0);
    TearDown();
  }
}

TEST_F(AcqStepTest, TooManyDueSamplesAreCutAndTheTimeSkipped) {
  Step(200.0);
  EXPECT_EQ(HistoryUsed(), kMaxQueuedSamples);
  EXPECT_EQ(AcqWarnings().DataLossWarning, 0xFFFFu);
  // 51 s without samples are skipped; the samples end at the present.
  EXPECT_NEAR(AcqStep().PassLtime, 200.0, 1e-9);
  EXPECT_NEAR(Time(0), 52.0, 1e-9);
  EXPECT_NEAR(Time(148), 200.0, 1e-9);
}

TEST_F(AcqStepTest, RemainingTimeWaitsForTheNextStep) {
  Step(2.3);
  EXPECT_NEAR(AcqStep().LastTime - AcqStep().BegTime, 2.0, 1e-9);
  Step(0.75);  // 1.05 s since LastTime: one more sample
  EXPECT_EQ(HistoryUsed(), 3);
  EXPECT_NEAR(Time(2), 3.0, 1e-9);
}

// ---------------------------------------------------------------------------
// Interval statistics

TEST_F(AcqStepTest, TwoReadingsMakeOneSampleWithMinimumMeanAndMaximum) {
  host.arriving[0] = {Volts(1.2)};
  Step(1.0);  // the channel starts
  host.arriving[0] = {Volts(1.0), Volts(2.0)};
  Step(1.0);
  ASSERT_EQ(HistoryUsed(), 2);
  EXPECT_EQ(Line(0, 1, kLineSample).State, kStateValid);
  EXPECT_DOUBLE_EQ(Line(0, 1, kLineSample).Value, 1500.0);
  EXPECT_DOUBLE_EQ(Line(0, 1, kLineMin).Value, 1000.0);
  EXPECT_DOUBLE_EQ(Line(0, 1, kLineMax).Value, 2000.0);
  // Overall statistics over everything since the reset.
  EXPECT_DOUBLE_EQ(Work(0).Slots[kSlotMin].Value, 1000.0);
  EXPECT_DOUBLE_EQ(Work(0).Slots[kSlotMax].Value, 2000.0);
  EXPECT_EQ(Work(0).Slots[kSlotMean].State, kStateValid);
}

TEST_F(AcqStepTest, OneReadingSpreadsOverSeveralSamples) {
  host.arriving[0] = {Volts(1.0)};
  Step(1.0);
  host.arriving[0] = {Volts(2.5)};
  Step(3.0);
  ASSERT_EQ(HistoryUsed(), 4);
  for (int k = 1; k < 4; ++k) {
    EXPECT_EQ(Line(0, k, kLineSample).State, kStateValid);
    EXPECT_DOUBLE_EQ(Line(0, k, kLineSample).Value, 2500.0);
    EXPECT_DOUBLE_EQ(Line(0, k, kLineMin).Value, 2500.0);
  }
}

TEST_F(AcqStepTest, FirstReadingOfANewChannelFillsTheLastDueSample) {
  host.arriving[0] = {Volts(1.5)};
  Step(3.0);
  ASSERT_EQ(HistoryUsed(), 3);
  EXPECT_EQ(Line(0, 0, kLineSample).State, kStateEmpty);
  EXPECT_EQ(Line(0, 1, kLineSample).State, kStateEmpty);
  EXPECT_EQ(Line(0, 2, kLineSample).State, kStateValid);
  EXPECT_DOUBLE_EQ(Line(0, 2, kLineSample).Value, 1500.0);
  const SampleValue& pre = LiveQueue().Slots[0][kPreSampleSlot].Line[kLineSample];
  EXPECT_EQ(pre.State, kStateValid);
  EXPECT_DOUBLE_EQ(pre.Value, 1500.0);
  EXPECT_EQ(AcqStep().Started[0], 1);
}

TEST_F(AcqStepTest, ReadingWithoutValueRepeatsThePreviousInterval) {
  host.arriving[0] = {Volts(1.0)};
  Step(1.0);
  host.arriving[0] = {Volts(3.0), WithState(Volts(0), kStateNoValue)};
  Step(1.0);
  ASSERT_EQ(HistoryUsed(), 2);
  EXPECT_DOUBLE_EQ(Line(0, 1, kLineSample).Value, 1000.0);
  // The newest-reading line still shows what arrived.
  EXPECT_EQ(Work(0).Slots[kSlotNewest].State, kStateNoValue);
}

TEST_F(AcqStepTest, SilentChannelRepeatsUntilFlaggedThenEmpties) {
  SetPeriod(0, 0.5);
  host.arriving[0] = {Volts(1.0)};
  Step(1.0);
  Step(1.0);  // no reading, not flagged: repeats
  AcqWarnings().SlowDataMask = 1;
  Step(1.0);  // the step that finds the flag still repeats
  Step(1.0);  // empty from now on
  ASSERT_EQ(HistoryUsed(), 4);
  EXPECT_DOUBLE_EQ(Line(0, 1, kLineSample).Value, 1000.0);
  EXPECT_EQ(Line(0, 2, kLineSample).State, kStateValid);
  EXPECT_DOUBLE_EQ(Line(0, 2, kLineSample).Value, 1000.0);
  EXPECT_EQ(Line(0, 3, kLineSample).State, kStateEmpty);
}

TEST_F(AcqStepTest, UnknownPeriodWaitsForTheNoDataWarning) {
  host.arriving[0] = {Volts(1.0)};
  Step(1.0);
  AcqWarnings().SlowDataMask = 1;  // ignored while the period is unknown
  Step(1.0);
  AcqWarnings().NoDataWarning = 0xF001;
  Step(1.0);
  Step(1.0);
  EXPECT_EQ(Line(0, 1, kLineSample).State, kStateValid);
  EXPECT_EQ(Line(0, 2, kLineSample).State, kStateValid);
  EXPECT_EQ(Line(0, 3, kLineSample).State, kStateEmpty);
}

// Steps come every 0.4 s; a 2 s interval spans several of them, some without
// a reading. The sample is the mean of every reading of its interval.
TEST_F(AcqStepTest, StepsWithoutReadingsKeepTheIntervalReadings) {
  host.interval = 2.0;
  host.arriving[0] = {Volts(1.0)};
  Step(2.0);  // started, first sample
  host.arriving[0] = {Volts(1.0)};
  Step(0.4);
  Step(0.4);  // nothing arrived
  host.arriving[0] = {Volts(3.0)};
  Step(0.4);
  Step(0.4);  // nothing arrived
  host.arriving[0] = {Volts(2.0)};
  Step(0.4);  // 2.0 s: the sample is due
  ASSERT_EQ(HistoryUsed(), 2);
  EXPECT_DOUBLE_EQ(Line(0, 1, kLineSample).Value, 2000.0);
  EXPECT_DOUBLE_EQ(Line(0, 1, kLineMin).Value, 1000.0);
  EXPECT_DOUBLE_EQ(Line(0, 1, kLineMax).Value, 3000.0);
}

// Three readings where the reading period promises four: the missing one is
// filled in, the last reading repeated and the one before it the mean of its
// neighbours.
TEST_F(AcqStepTest, OneMissingReadingIsFilledIn) {
  SetPeriod(0, 0.25);
  host.arriving[0] = {Volts(1.0)};
  Step(1.0);
  host.arriving[0] = {Volts(1.0), Volts(2.0), Volts(4.0)};
  Step(1.0);
  ASSERT_EQ(HistoryUsed(), 2);
  EXPECT_DOUBLE_EQ(Line(0, 1, kLineSample).Value, 2500.0);  // (1 + 2 + 3 + 4) / 4
  EXPECT_DOUBLE_EQ(Line(0, 1, kLineMin).Value, 1000.0);
  EXPECT_DOUBLE_EQ(Line(0, 1, kLineMax).Value, 4000.0);
  // Two missing readings are not made up.
  host.arriving[0] = {Volts(1.0), Volts(2.0)};
  Step(1.0);
  EXPECT_DOUBLE_EQ(Line(0, 2, kLineSample).Value, 1500.0);
}

// ---------------------------------------------------------------------------
// Readings held for later samples and released across channels

TEST_F(AcqStepTest, SurplusReadingsAreHeldAndReleasedAcrossChannels) {
  ChannelModel().ActiveChannelMask = 3;
  SetPeriod(0, 0.1);
  SetPeriod(1, 0.1);
  host.arriving[0] = {Volts(1.0)};
  host.arriving[1] = {Volts(1.0)};
  Step(1.0);
  // 0.5 s later, no sample due: ten readings expected at most five.
  for (int k = 0; k < 12; ++k) host.arriving[0].push_back(Volts(1.0 + k * 0.01));
  Step(0.5);
  // Seven held, but channel 1 holds none: all but two are released.
  EXPECT_EQ(AcqStep().HeldReadings[0], 2);
  EXPECT_EQ(AcqStep().StepReadings[0], 10);
  EXPECT_EQ(AcqStep().HeldReadings[1], 0);
  // The held readings come first in the next step.
  Step(0.5);
  EXPECT_DOUBLE_EQ(ReadingHistory(0)[0].Value, 1100.0);
}

// The channel windows show the newest reading at once, also one that waits
// for a later sample; the overall minimum and maximum beside it take it in
// at once too, so that the reading shown never lies outside them. Taken into
// its sample later, it changes them no more.
TEST_F(AcqStepTest, HeldReadingsReachTheOverallExtremesAtOnce) {
  SetPeriod(0, 0.25);
  host.arriving[0] = {Volts(1.0)};
  Step(1.0);
  // 0.4 s: one reading expected, three came; the last two wait.
  host.arriving[0] = {Volts(2.0), Volts(0.5), Volts(9.0)};
  Step(0.4);
  ASSERT_EQ(AcqStep().HeldReadings[0], 2);
  EXPECT_DOUBLE_EQ(Work(0).Slots[kSlotNewest].Value, 9000.0);
  EXPECT_DOUBLE_EQ(Work(0).Slots[kSlotMax].Value, 9000.0);
  EXPECT_DOUBLE_EQ(Work(0).Slots[kSlotMin].Value, 500.0);
  EXPECT_STREQ(Pub(0).Slots[kSlotMax].Text, Work(0).Slots[kSlotMax].Text);
  const double maxTime = Work(0).SlotTime[kSlotMax];
  EXPECT_DOUBLE_EQ(maxTime, host.now);
  // The sample that takes them keeps the extremes and their times.
  Step(0.6);
  ASSERT_EQ(HistoryUsed(), 2);
  EXPECT_DOUBLE_EQ(Line(0, 1, kLineMax).Value, 9000.0);
  EXPECT_DOUBLE_EQ(Work(0).Slots[kSlotMax].Value, 9000.0);
  EXPECT_DOUBLE_EQ(Work(0).SlotTime[kSlotMax], maxTime);
  EXPECT_DOUBLE_EQ(Work(0).Slots[kSlotMin].Value, 500.0);
}

TEST_F(AcqStepTest, TooManyReadingsDropTheOldestTen) {
  SetPeriod(0, 0.0);
  host.arriving[0] = {Volts(1.0)};
  Step(1.0);
  for (int k = 0; k < 165; ++k) host.arriving[0].push_back(Volts(k * 0.001));
  AcqWarnings().DataLossWarning = 0;
  Step(1.0);
  EXPECT_EQ(AcqWarnings().DataLossWarning, 0xFFFFu);
  EXPECT_EQ(AcqStep().ReadingCount[0], 166);
  // The 160th kept reading drops the ten oldest (0 to 9 mV).
  EXPECT_EQ(AcqStep().StepReadings[0], 155);
  EXPECT_DOUBLE_EQ(Work(0).Slots[kSlotLast].Value, 164.0);
  EXPECT_DOUBLE_EQ(Line(0, 1, kLineMin).Value, 10.0);
}

// Readings that keep coming faster than the reading period, or at the
// period but for an interval that is no whole multiple of it, are taken into
// the samples instead of being held over without end (which overflowed the
// history and warned of lost data after a few seconds or minutes). Every
// reading reaches a sample, at the rate at which the readings arrive.
TEST_F(AcqStepTest, ReadingsFasterThanThePeriodAreNotHeldForEver) {
  struct Case {
    double interval;
    double every;  // seconds between two readings
  };
  for (Case c : {Case{1.0, 0.4}, Case{1.0, 0.05}, Case{0.05, 0.05}, Case{10.0, 0.05}, Case{3.0, 0.1}}) {
    SCOPED_TRACE(testing::Message() << c.interval << " s interval, a reading every " << c.every << " s");
    SetUp();
    host.interval = c.interval;
    SetPeriod(0, 0.4);
    double next = c.every;
    double t = 0.0;
    int sent = 0;
    int maxHeld = 0;
    for (int k = 0; k < 1000; ++k) {  // 400 s
      t += 0.4;
      for (; next <= t + 1e-9; next += c.every, ++sent)
        host.arriving[0].push_back(Volts(1.0 + sent % 7 * 0.1));
      Step(0.4);
      ASSERT_EQ(AcqWarnings().DataLossWarning, 0u) << "at " << t << " s";
      if (AcqStep().HeldReadings[0] > maxHeld) maxHeld = AcqStep().HeldReadings[0];
    }
    EXPECT_EQ(AcqStep().ReadingCount[0], sent);
    // What waits is at most the readings of one step and a little.
    EXPECT_LE(maxHeld, 0.4 / c.every + 3);
    // The newest sample still means its own interval: with readings 1.0 to
    // 1.6 V in turn, its mean lies within them.
    const int last = HistoryUsed() - 1;
    EXPECT_EQ(Line(0, last, kLineSample).State, kStateValid);
    EXPECT_GE(Line(0, last, kLineSample).Value, 1000.0);
    EXPECT_LE(Line(0, last, kLineSample).Value, 1600.0);
  }
}

// A real overrun still warns: more readings in one step than the history
// holds, from a meter whose period is known.
TEST_F(AcqStepTest, MoreReadingsThanTheHistoryHoldsStillWarn) {
  SetPeriod(0, 0.4);
  host.arriving[0] = {Volts(1.0)};
  Step(1.0);
  ASSERT_EQ(AcqWarnings().DataLossWarning, 0u);
  for (int k = 0; k < 170; ++k) host.arriving[0].push_back(Volts(k * 0.001));
  Step(1.0);
  EXPECT_EQ(AcqWarnings().DataLossWarning, 0xFFFFu);
  EXPECT_EQ(AcqStep().ReadingCount[0], 171);
}

TEST_F(AcqStepTest, RingOverflowOfAStartedChannelRaisesDataLoss) {
  host.arriving[0] = {Volts(1.0)};
  host.overflow = 2;  // channel 1 has not started
  Step(1.0);
  EXPECT_EQ(AcqWarnings().DataLossWarning, 0u);
  host.overflow = 1;
  Step(1.0);
  EXPECT_EQ(AcqWarnings().DataLossWarning, 0xFFFFu);
}

// ---------------------------------------------------------------------------
// Function changes

TEST_F(AcqStepTest, FunctionChangeRestartsTheStatistics) {
  host.arriving[0] = {Volts(1.0)};
  Step(1.0);
  host.arriving[0] = {Volts(2.0)};
  Step(1.0);
  ASSERT_EQ(HistoryUsed(), 2);
  Pub(0).ChangeWord = 0;
  ReadingRec current = Volts(0.5);
  current.Range = kRangeMaDc;
  current.Coupling = 'D';
  host.arriving[0] = {Volts(2.2), current};
  Step(3.0);
  // The live history restarts with one sample of the new function only.
  ASSERT_EQ(HistoryUsed(), 1);
  EXPECT_EQ(Line(0, 0, kLineSample).Range, kRangeMaDc);
  EXPECT_DOUBLE_EQ(Line(0, 0, kLineSample).Value, 500.0);
  EXPECT_EQ(Work(0).Slots[kSlotMin].Range, kRangeMaDc);
  EXPECT_EQ(Pub(0).ChangeWord & (kChangeLine1 | kChangeLine2 | kChangeMean),
            kChangeLine1 | kChangeLine2 | kChangeMean);
}

TEST_F(AcqStepTest, FunctionChangeDuringARecordingDropsTheReadings) {
  host.recording = 1;
  host.records = 5;  // not the first record
  host.arriving[0] = {Volts(1.0)};
  Step(1.0);
  ReadingRec other = Volts(0.5);
  other.Range = kRangeMaDc;
  host.arriving[0] = {other};
  Step(0.5);  // no sample due
  EXPECT_EQ(AcqWarnings().UnitChangeWarning & 0x0FFF, 1u);
  EXPECT_EQ(AcqWarnings().UnitChangeWarning & 0xF000, 0xF000u);
  EXPECT_EQ(Work(0).Slots[kSlotLast].Range, kRangeVdc);
}

// The channel window's reset buttons flag a value line between steps; the
// next step restarts it from the last reading, before it takes new ones.
TEST_F(AcqStepTest, ResetButtonsRestartValueLinesFromTheLastReading) {
  host.arriving[0] = {Volts(1.0), Volts(3.0)};
  Step(1.0);
  ASSERT_DOUBLE_EQ(Work(0).Slots[kSlotMin].Value, 1000.0);
  Work(0).ChangeWord |= kChangeLine1 | kChangeLine3;
  Step(1.0);  // no new reading
  EXPECT_DOUBLE_EQ(Work(0).Slots[kSlotMin].Value, 3000.0);
  EXPECT_DOUBLE_EQ(Work(0).SlotTime[kSlotMin], host.now);
  EXPECT_DOUBLE_EQ(Work(0).Slots[kSlotLine3].Value, 3000.0);
  EXPECT_DOUBLE_EQ(Work(0).Slots[kSlotMax].Value, 3000.0);  // untouched
  EXPECT_EQ(Pub(0).ChangeWord & (kChangeLine1 | kChangeLine3), kChangeLine1 | kChangeLine3);
  EXPECT_EQ(Work(0).ChangeWord, 0u);
}

// ---------------------------------------------------------------------------
// The interval lines that the Y-t recorder's live panel shows

// The panel shows the published interval minimum, current sample and
// interval maximum side by side, at whatever moment the record was last
// published: also between two samples, when a new overall extreme or a new
// value held back by the half-second spacing publishes the running
// interval. The three always describe the same readings.
struct PanelStep {
  double seconds;
  std::vector<ReadingRec> readings;
  enum { kNone, kPause, kSlow } before;
};
struct PanelCase {
  const char* name;
  double interval;
  double period;
  std::vector<PanelStep> steps;
  bool empty;       // the three lines after the last step are empty
  double shown[3];  // else the values their texts give, in mV
};

TEST_F(AcqStepTest, LivePanelLinesDescribeTheSameReadings) {
  ReadingRec over = Volts(1.0);
  over.State = kStateOverload;
  over.Value = kOverloadValue;
  over.Mantissa = kMantissaOverload;
  const double OL = kOverloadValue;
  const PanelCase cases[] = {
      {"readings between two samples",
       2.0,
       0.0,
       {{2.0, {Volts(1.0)}, PanelStep::kNone}, {0.4, {Volts(3.0), Volts(4.0)}, PanelStep::kNone}},
       false,
       {3000, 3500, 4000}},
      {"a step without readings, then one more reading",
       2.0,
       0.0,
       {{2.0, {Volts(1.0)}, PanelStep::kNone},
        {0.4, {Volts(3.0), Volts(4.0)}, PanelStep::kNone},
        {0.4, {}, PanelStep::kNone},
        {0.4, {Volts(5.0)}, PanelStep::kNone}},
       false,
       {3000, 4000, 5000}},
      // The second sample comes 0.4 s after the first is published: its new
      // value waits, and goes out with the next step, in the middle of the
      // third interval (no new overall extreme there).
      {"a new value held back, published between two samples",
       1.0,
       0.0,
       {{1.9, {Volts(0.0), Volts(9.0)}, PanelStep::kNone},
        {0.4, {Volts(5.0)}, PanelStep::kNone},
        {0.4, {Volts(3.0), Volts(4.0)}, PanelStep::kNone}},
       false,
       {3000, 3500, 4000}},
      {"the first reading of the next interval",
       2.0,
       0.0,
       {{2.0, {Volts(2.0), Volts(3.0)}, PanelStep::kNone}, {0.4, {Volts(0.5)}, PanelStep::kNone}},
       false,
       {500, 500, 500}},
      {"an overload between two samples",
       2.0,
       0.0,
       {{2.0, {Volts(1.0)}, PanelStep::kNone}, {0.4, {Volts(1.5), over}, PanelStep::kNone}},
       false,
       {1500, OL, OL}},
      {"readings in a pause: the newest stands for the mean",
       1.0,
       0.0,
       {{1.0, {Volts(1.0)}, PanelStep::kNone}, {1.0, {Volts(5.0), Volts(6.0)}, PanelStep::kPause}},
       false,
       {5000, 6000, 6000}},
      {"a silent channel's interval cleared",
       1.0,
       0.5,
       {{1.0, {Volts(1.0)}, PanelStep::kNone}, {1.0, {}, PanelStep::kSlow}},
       true,
       {}},
  };
  const int width = ChannelModel().DisplayDigits[0];
  // The value a line's text gives, as the panel shows it.
  auto shown = [](SampleValue v) {
    ParseSampleValue(v);
    return v.Value;
  };
  for (const PanelCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    host.interval = c.interval;
    SetPeriod(0, c.period);
    for (size_t k = 0; k < c.steps.size(); ++k) {
      const PanelStep& step = c.steps[k];
      SCOPED_TRACE(k);
      if (step.before == PanelStep::kPause) PauseSampling();
      if (step.before == PanelStep::kSlow) AcqWarnings().SlowDataMask = 1;
      host.arriving[0].assign(step.readings.begin(), step.readings.end());
      Step(step.seconds);
      const SampleValue lines[3] = {Pub(0).IntMin, Pub(0).IntValue, Pub(0).IntMax};
      // Emptied together, filled together.
      EXPECT_EQ(lines[0].State == kStateEmpty, lines[1].State == kStateEmpty);
      EXPECT_EQ(lines[2].State == kStateEmpty, lines[1].State == kStateEmpty);
      if (lines[1].State == kStateEmpty) continue;
      // The mean's text is that of its value.
      SampleValue mean = lines[1];
      FormatSampleValue(mean, width);
      EXPECT_STREQ(lines[1].Text, mean.Text);
      EXPECT_LE(shown(lines[0]), shown(lines[1]));
      EXPECT_LE(shown(lines[1]), shown(lines[2]));
    }
    const ChannelRecord& pub = Pub(0);
    const SampleValue* lines[3] = {&pub.IntMin, &pub.IntValue, &pub.IntMax};
    for (int k = 0; k < 3; ++k) {
      if (c.empty) {
        EXPECT_EQ(lines[k]->State, kStateEmpty) << "line " << k;
      } else {
        ASSERT_NE(lines[k]->State, kStateEmpty) << "line " << k;
        EXPECT_NEAR(shown(*lines[k]), c.shown[k], 1e-6 * std::fabs(c.shown[k])) << "line " << k;
      }
    }
    TearDown();
  }
}

// ---------------------------------------------------------------------------
// Publication

TEST_F(AcqStepTest, NewValuesReachTheViewsAtMostEveryHalfSecond) {
  host.view = kViewChannelWindows;
  host.arriving[0] = {Volts(1.0)};
  Step(0.6);  // forced: the first step after the reset publishes
  EXPECT_EQ(host.dde, std::vector<int>{0});
  EXPECT_TRUE(Pub(0).ChangeWord & kChangeNew);
  host.arriving[0] = {Volts(1.1)};
  Step(0.2);  // 0.2 s after the publication: deferred
  EXPECT_EQ(host.dde.size(), 1u);
  EXPECT_EQ(Pub(0).ChangeWord & (kChangeNew | kChangeDisplay), static_cast<uint32_t>(kChangeDisplay));
  EXPECT_EQ(AcqStep().DeferredNew[0], static_cast<uint32_t>(kChangeNew));
  Step(0.3);  // 0.5 s: the deferred value goes out without a new reading
  EXPECT_EQ(host.dde.size(), 2u);
  EXPECT_EQ(AcqStep().DeferredNew[0], 0u);
  EXPECT_TRUE(Pub(0).ChangeWord & kChangeNew);
  EXPECT_EQ(host.notifications, 3);
}

TEST_F(AcqStepTest, BarDisplayIsNotToldByTheStep) {
  host.view = kViewBarDisplay;
  host.arriving[0] = {Volts(1.0)};
  Step(1.0);
  EXPECT_EQ(host.notifications, 0);
  EXPECT_TRUE(Pub(0).ChangeWord & kChangeNew);
}

TEST_F(AcqStepTest, StoredDataViewStopsTheStep) {
  struct StoredHost : ScriptedHost {
    int StoredDataView() override { return 1; }
  } stored;
  SetAcqStepHost(&stored);
  stored.now = host.now + 1.0;
  stored.arriving[0] = {Volts(1.0)};
  AcquireSamples();
  EXPECT_EQ(stored.arriving[0].size(), 1u);
  EXPECT_EQ(HistoryUsed(), 0);
  SetAcqStepHost(&host);
}

// ---------------------------------------------------------------------------
// Recording

TEST_F(AcqStepTest, FirstStepOfARecordingStartsWithThePreSample) {
  struct RecordingHost : ScriptedHost {
    int RecordsWritten() override { return Recording().recordCount; }
  } rec;
  LiveDataFileHost files;
  DataFileHost* previousFiles = SetDataFileHost(&files);
  rec.now = host.now + 2.0;
  rec.recording = 1;
  SetAcqStepHost(&rec);
  Recording().ringSize = 100;
  Recording().recordCount = 0;
  // The recording's file was made just now (no file is made here): its
  // records wait in memory.
  RecordingWriter().writtenSince = PlatformTickCount();
  rec.arriving[0] = {Volts(1.0), Volts(2.0)};
  AcquireSamples();
  // The writer took the pre-sample and both samples from the live queue.
  EXPECT_EQ(Recording().recordCount, 3);
  ASSERT_EQ(HistoryUsed(), 3);
  EXPECT_DOUBLE_EQ(Time(0), 0.0);
  EXPECT_DOUBLE_EQ(Line(0, 0, kLineSample).Value, 1000.0);
  EXPECT_DOUBLE_EQ(Time(1), 1.0);
  EXPECT_DOUBLE_EQ(Line(0, 1, kLineSample).Value, 1000.0);
  EXPECT_DOUBLE_EQ(Line(0, 2, kLineSample).Value, 2000.0);
  EXPECT_EQ(QueuedSamples(LiveQueue()), 0);
  Recording().recordCount = 0;
  Recording().ringSize = 0;
  SetDataFileHost(previousFiles);
  SetAcqStepHost(&host);
}

// The live host's table of the queue leads to the lines QueueLines gives for
// every channel and every slot the writer reads; without the live records
// there is no table.
TEST_F(AcqStepTest, QueueTableGivesTheLinesOfEachChannelAndSlot) {
  LiveDataFileHost files;
  SampleQueueTable table;
  ASSERT_TRUE(files.QueueTable(&table));
  for (int ch = 0; ch < kInputChannels; ++ch)
    for (int slot = 0; slot < kSampleRing; ++slot)
      ASSERT_EQ(table.At(ch, slot), files.QueueLines(ch, slot)) << "channel " << ch << " slot " << slot;
  FreeLiveRecords();
  EXPECT_FALSE(files.QueueTable(&table));
}

// ---------------------------------------------------------------------------
// Pause

TEST_F(AcqStepTest, PausedTimeDoesNotAppearOnTheTimeAxis) {
  host.arriving[0] = {Volts(1.0)};
  Step(1.0);
  PauseSampling();
  host.arriving[0] = {Volts(2.0)};
  Step(5.0);
  EXPECT_EQ(HistoryUsed(), 1);                               // no samples while paused
  EXPECT_DOUBLE_EQ(Work(0).Slots[kSlotLast].Value, 2000.0);  // but readings are taken
  ResumeSampling();
  EXPECT_EQ(AcqStep().Paused, 0);
  const double pass = AcqStep().PassLtime;
  host.arriving[0] = {Volts(3.0)};
  Step(1.0);
  ASSERT_EQ(HistoryUsed(), 2);
  EXPECT_NEAR(Time(1), pass + 1.0, 1e-9);
  EXPECT_DOUBLE_EQ(Line(0, 1, kLineSample).Value, 3000.0);
}

// ---------------------------------------------------------------------------
// Overloads stay overloads

TEST_F(AcqStepTest, OverloadTravelsAsOverloadThroughEveryStage) {
  host.arriving[0] = {Volts(1.0)};
  Step(1.0);
  // A decoder that left the state valid but the mantissa an overload code.
  ReadingRec over = Volts(1.0);
  over.Mantissa = kMantissaOverload;
  over.Value = kMantissaOverload * 0.1;
  host.arriving[0] = {Volts(1.5), over, Volts(1.2)};
  Step(1.0);
  const HistoryValue& sample = Line(0, 1, kLineSample);
  EXPECT_EQ(sample.State, kStateOverload);
  EXPECT_DOUBLE_EQ(sample.Value, kOverloadValue);
  const SampleValue& queued = LiveQueue().Slots[0][1].Line[kLineSample];
  EXPECT_EQ(queued.Mantissa, kMantissaOverload);
  EXPECT_EQ(Work(0).Slots[kSlotMax].State, kStateOverload);
  EXPECT_EQ(Work(0).Slots[kSlotMax].Mantissa, kMantissaOverload);
  EXPECT_EQ(Work(0).Slots[kSlotMean].State, kStateOverload);
  // The next interval is valid again; the overall mean stays overloaded.
  host.arriving[0] = {Volts(1.0)};
  Step(1.0);
  EXPECT_EQ(Line(0, 2, kLineSample).State, kStateValid);
  EXPECT_DOUBLE_EQ(Line(0, 2, kLineSample).Value, 1000.0);
  EXPECT_EQ(Work(0).Slots[kSlotMean].State, kStateOverload);
}

TEST_F(AcqStepTest, NegativeOverloadOfAOneSidedFunctionKeepsItsSign) {
  ReadingRec under = Volts(-1.0, kRangeVac);
  under.State = kStateOverload;
  under.Value = -kOverloadValue;
  under.Mantissa = kMantissaNegOverload;
  host.arriving[0] = {Volts(1.0, kRangeVac)};
  Step(1.0);
  host.arriving[0] = {under};
  Step(1.0);
  EXPECT_EQ(Line(0, 1, kLineSample).State, kStateOverload);
  EXPECT_DOUBLE_EQ(Line(0, 1, kLineSample).Value, -kOverloadValue);
  EXPECT_EQ(Work(0).Slots[kSlotMin].Mantissa, kMantissaNegOverload);
  // A negative valid reading of the same function shows as 0.
  host.arriving[0] = {Volts(-0.5, kRangeVac)};
  Step(1.0);
  EXPECT_DOUBLE_EQ(Line(0, 2, kLineSample).Value, 0.0);
}

// ---------------------------------------------------------------------------
// Live harmonics (family R with the bar display)

TEST_F(AcqStepTest, LiveHarmonicsReadEveryFiveSecondsInsteadOfSampling) {
  struct HarmonicsHost : ScriptedHost {
    int reads = 0, result = 0, barNotes = 0;
    int BarDisplayExists() override { return 1; }
    int MonitorFftToDataFile() override {
      ++reads;
      return result;
    }
    void NotifyBarDisplay() override { ++barNotes; }
  } bar;
  bar.now = host.now;
  SetAcqStepHost(&bar);
  AcqStep().LiveHarmonicsMode = 1;
  bar.arriving[0] = {Volts(1.0)};
  bar.now += 3.0;
  AcquireSamples();  // not 5 s yet
  EXPECT_EQ(bar.reads, 0);
  bar.now += 2.5;
  AcquireSamples();  // a failed read names channels 0 to 3
  EXPECT_EQ(bar.reads, 1);
  EXPECT_EQ(AcqWarnings().NoDataWarning, 0xF00Fu);
  bar.now += 1.0;
  AcquireSamples();  // the clock restarted with the read
  EXPECT_EQ(bar.reads, 1);
  bar.result = 1;
  AcqWarnings().NoDataWarning = 0xF30F;
  bar.now += 5.5;
  AcquireSamples();
  EXPECT_EQ(bar.reads, 2);
  EXPECT_EQ(bar.barNotes, 1);
  EXPECT_EQ(AcqWarnings().NoDataWarning, 0xF300u);  // bits 8 to 15 kept
  // No samples, no readings taken.
  EXPECT_EQ(HistoryUsed(), 0);
  EXPECT_EQ(bar.arriving[0].size(), 1u);
  AcqStep().LiveHarmonicsMode = 0;
  SetAcqStepHost(&host);
}

// ---------------------------------------------------------------------------
// Reset

TEST_F(AcqStepTest, ResetStartsTheMeasurementAfresh) {
  host.arriving[0] = {Volts(1.0)};
  Step(1.0);
  RequestSample();
  AcqWarnings().DataLossWarning = 0xFFFF;
  host.now += 7.0;
  ResetAcquisition();
  EXPECT_DOUBLE_EQ(AcqStep().BegTime, host.now + 1.0);
  EXPECT_DOUBLE_EQ(AcqStep().LastTime, AcqStep().BegTime);
  EXPECT_DOUBLE_EQ(AcqStep().PassLtime, 0.0);
  EXPECT_EQ(AcqStep().SampleRequests, 0);
  EXPECT_EQ(AcqStep().Started[0], 0);
  EXPECT_EQ(AcqStep().ForcePublish, 1);
  EXPECT_EQ(AcqWarnings().DataLossWarning, 0u);
  EXPECT_EQ(HistoryUsed(), 0);
  EXPECT_EQ(Work(0).Slots[kSlotMin].State, kStateEmpty);
  EXPECT_EQ(LiveQueue().Slots[0][kPreSampleSlot].Line[kLineSample].State, kStateEmpty);
}

// A measurement begins on a whole second: the file header keeps whole seconds
// only, so a begin with a fraction would date every recorded time early by
// it. The begin moves to the next second, or the one after when more than
// half a second has gone.
TEST_F(AcqStepTest, ResetMovesTheBeginToAWholeSecond) {
  struct Case {
    double now;
    double begin;
  } cases[] = {{10100.3, 10101.0}, {10100.5, 10101.0}, {10100.7, 10102.0}, {10100.0, 10101.0}};
  for (const Case& c : cases) {
    host.now = c.now;
    ResetAcquisition();
    EXPECT_DOUBLE_EQ(AcqStep().BegTime, c.begin) << c.now;
    EXPECT_DOUBLE_EQ(AcqStep().LastTime, c.begin) << c.now;
    EXPECT_DOUBLE_EQ(AcqStep().LastPublishTime, c.begin) << c.now;
  }
  // No sample is due before the begin, and what arrives before it is not
  // taken into the first samples; the first lies one interval after it.
  host.now = 10100.3;
  ResetAcquisition();
  host.arriving[0] = {Volts(1.0)};
  host.now = 10100.9;
  AcquireSamples();
  EXPECT_EQ(HistoryUsed(), 0);
  host.arriving[0] = {Volts(2.0)};
  host.now = 10102.0;
  AcquireSamples();
  ASSERT_EQ(HistoryUsed(), 1);
  EXPECT_DOUBLE_EQ(Time(0), 1.0);
  EXPECT_DOUBLE_EQ(Line(0, 0, kLineSample).Value, 2000.0);
  EXPECT_DOUBLE_EQ(Line(0, 0, kLineMin).Value, 2000.0);
}

}  // namespace
