// The recording trigger, the record-while modes and the change filter over a
// queue filled by hand.

#include <gtest/gtest.h>

#include "tests/acquisition/step_test_support.h"

#include <vector>

#include "acquisition/acq_step.h"
#include "acquisition/live_records.h"
#include "acquisition/rec_trigger.h"
#include "core/model/channel_model.h"
#include "core/datafile/mdf_format.h"
#include "core/model/sample_text.h"
#include "core/settings/settings_state.h"

namespace {

constexpr int kRangeVdc = 2;   // family A " V" DC, 3 V full scale, base unit mV
constexpr int kRangeAdc = 15;  // family A " A" DC

// Supplies the host answers the tests steer: interval 0 means samples on request, records is the
// base from which EventRecordIndex is counted, and redraws counts the status line updates a
// trigger causes.
class TriggerHost : public AcqStepHost {
 public:
  double interval = 1.0;
  int records = 0;
  int redraws = 0;
  double SamplingInterval() override { return interval; }
  int RecordsWritten() override { return records; }
  void RedrawStatusLine() override { ++redraws; }
};

// Builds a valid DC reading in the base unit, so Volts(1.5) stores 1500. FormatSampleValue comes
// last because it works from the range, state and value set before it.
SampleValue Volts(double volts) {
  SampleValue v = {};
  v.Range = kRangeVdc;
  v.Coupling = 'D';
  v.DecPos = 1;
  v.State = kStateValid;
  v.Value = volts * 1000;
  FormatSampleValue(v, 5);
  return v;
}

// Builds an alarm limit. With a real range the value is in base units; with range 0 it is a share
// of full scale, so Limit(0.5, 0) stands for 1.5 V on the 3 V range.
SampleValue Limit(double value, int range) {
  SampleValue v = {};
  v.State = kStateValid;
  v.Range = range;
  v.Value = value;
  return v;
}

class RecTriggerTest : public testing::Test {
 protected:
  // Resets the global trigger, alarm and queue state the tests share. The ring size of 1000 and
  // BegTime of 1000 are the figures behind the expected countdowns and event times.
  void SetUp() override {
    previous_ = vt_test::StartStepModel(&host);
    TriggerSettings() = TriggerSettingsRecord();
    // The held sample lives outside the queue, so one left by an earlier test would otherwise turn
    // up in front of this test's samples.
    DropHeldSample();
    saved_ = Settings().Recording;
    Settings().Alarms = AlarmLimits();
    Recording().ringSize = 1000;
    AcqStep().BegTime = 1000.0;
  }
  void TearDown() override {
    Settings().Recording = saved_;
    Settings().Alarms = AlarmLimits();
    // The host is a member of this fixture, so the global pointer must be put back before the
    // fixture is destroyed.
    SetAcqStepHost(previous_);
    FreeAcquisition();
    FreeChannelTable();
  }

  // Queues samples of channel 0 one second apart, from queue position `head`.
  void Queue(const std::vector<SampleValue>& values, int head = 0) {
    SampleQueue& q = LiveQueue();
    // Drops whatever was queued before. next_time_ is not reset here, so times run on over several
    // calls unless a test sets it back to 1.
    q.Head = q.Tail = head;
    for (const SampleValue& v : values) {
      q.Times[q.Tail] = QueueTimeEntry{static_cast<double>(next_time_++), 0};
      // Each display line gets the same value, so the result does not depend on which line is
      // read.
      for (SampleValue& line : q.Slots[0][q.Tail].Line) line = v;
      QueueAdvanceTail(q);
    }
  }
  // Main values of the accepted samples, in volts.
  static std::vector<double> Accepted() {
    std::vector<double> out;
    const SampleQueue& q = LiveQueue();
    // Walks with QueueNext because the range may wrap: a held sample can move Head back to the
    // last slot of the ring.
    for (int p = q.Head; p != q.Tail; p = QueueNext(p))
      out.push_back(q.Slots[0][p].Line[kLineSample].Value / 1000);
    return out;
  }
  // Takes volts and stores base units, so Band(1.0, 2.0) sets limits of 1000 and 2000 for channel
  // 0.
  static void Band(double low, double high) {
    Settings().Alarms.Low[0] = Limit(low * 1000, kRangeVdc);
    Settings().Alarms.High[0] = Limit(high * 1000, kRangeVdc);
  }
  // The threshold h counts last digits of the display, not volts: 5 means 0.0005 V for a reading
  // such as 1.0000 V.
  static void FilterOn(int h) {
    Settings().Recording.ThresholdOn = 1;
    Settings().Recording.Threshold = h;
  }

  TriggerHost host;
  AcqStepHost* previous_ = nullptr;
  RecordingSettings saved_;
  int next_time_ = 1;
};

TEST_F(RecTriggerTest, LimitTriggerFiresOnTheFirstSampleOutsideTheBand) {
  Band(1.0, 2.0);
  FileHost().Trigger().Mode = kTriggerOutside;
  TriggerSettings().PreTrigger = 25;
  host.records = 7;
  Queue({Volts(1.5), Volts(1.5), Volts(2.5), Volts(1.5)});
  EXPECT_EQ(SelectSamplesToRecord(AcqHost(), AcqStep().BegTime), 4);
  const RecordingTriggerState& trig = FileHost().Trigger();
  // A pre-trigger share of 25 % leaves 750 of the 1000 ring records to come. The 2 adds the
  // samples of this step that lie ahead of the firing one.
  EXPECT_EQ(trig.Countdown, 750 + 2);
  EXPECT_EQ(trig.EventChannel, 0);
  // Seven records are already written and two queued samples precede the event.
  EXPECT_EQ(trig.EventRecordIndex, 7 + 2);
  // The third sample has queue time 3, which counts from BegTime.
  EXPECT_DOUBLE_EQ(trig.EventTime, 1000.0 + 3);
  EXPECT_EQ(LiveQueue().Times[2].TrigMark, 1);
  EXPECT_EQ(LiveQueue().Times[1].TrigMark, 0);
  EXPECT_EQ(host.redraws, 1);
}

TEST_F(RecTriggerTest, InsideTriggerNeedsEveryValueInTheBand) {
  Band(1.0, 2.0);
  FileHost().Trigger().Mode = kTriggerInside;
  // 0.5 V satisfies only the high limit and 2.5 V only the low one, so neither may fire. With the
  // pre-trigger left at its default the whole ring of 1000 is still to come.
  Queue({Volts(0.5), Volts(2.5), Volts(1.5)});
  SelectSamplesToRecord(AcqHost(), AcqStep().BegTime);
  EXPECT_EQ(FileHost().Trigger().Countdown, 1000 + 2);
  EXPECT_EQ(LiveQueue().Times[2].TrigMark, 1);
}

// The expected conditions are 1 when the limit is crossed, 0 when it is not, and -1 when it has no
// say because it is empty or in another unit.
struct ConditionCase {
  const char* name;
  SampleValue low;
  SampleValue high;
  double volts;
  int lowCondition;
  int highCondition;
};

TEST_F(RecTriggerTest, LimitConditions) {
  const SampleValue none = {};
  const ConditionCase cases[] = {
      // Relative limits: a share of the 3 V full scale.
      {"relative high, above", none, Limit(0.5, 0), 1.6, -1, 1},
      {"relative high, below", none, Limit(0.5, 0), 1.4, -1, 0},
      {"relative low, below", Limit(0.5, 0), none, 1.4, 1, -1},
      // A limit in amperes has no say while the channel measures volts.
      {"ampere limit ignored", Limit(1000, kRangeAdc), Limit(2000, kRangeVdc), 2.5, -1, 1},
      {"absolute low, on the limit", Limit(1000, kRangeVdc), none, 1.0, 0, -1},
      {"absolute high, on the limit", none, Limit(2000, kRangeVdc), 2.0, -1, 0},
  };
  for (const ConditionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Settings().Alarms.Low[0] = c.low;
    Settings().Alarms.High[0] = c.high;
    const SampleValue s = Volts(c.volts);
    const SampleValue last = {};
    // The third argument picks the limit, 0 for low and 1 for high. A value exactly on a limit
    // gives 0, so outside means strictly beyond it.
    EXPECT_EQ(LimitCondition(0, s, 0, kTriggerOutside, last), c.lowCondition);
    EXPECT_EQ(LimitCondition(0, s, 1, kTriggerOutside, last), c.highCondition);
  }
  // The ampere limit alone leaves the decision to the other one: a band of
  // "no low limit, high 2 V" fires on 2.5 V.
  Settings().Alarms.Low[0] = Limit(1000, kRangeAdc);
  Settings().Alarms.High[0] = Limit(2000, kRangeVdc);
  FileHost().Trigger().Mode = kTriggerOutside;
  Queue({Volts(1.5), Volts(2.5)});
  SelectSamplesToRecord(AcqHost(), AcqStep().BegTime);
  EXPECT_EQ(LiveQueue().Times[1].TrigMark, 1);
}

TEST_F(RecTriggerTest, RecordWhileOutsideHoldsInsideSamplesBack) {
  Band(1.0, 2.0);
  FileHost().Trigger().Mode = kRecordWhileOutside;
  FilterOn(5);
  // 2.5 V is accepted, 1.5 V is held, 1.6 V takes its place, and 2.8 V brings the held one out.
  // Four samples thus become three.
  Queue({Volts(2.5), Volts(1.5), Volts(1.6), Volts(2.8)});
  EXPECT_EQ(SelectSamplesToRecord(AcqHost(), AcqStep().BegTime), 3);
  // The last sample inside goes (emptied) before the large change to 2.8 V.
  const SampleQueue& q = LiveQueue();
  int p = q.Head;
  EXPECT_DOUBLE_EQ(q.Slots[0][p].Line[kLineSample].Value, 2500.0);
  p = QueueNext(p);
  EXPECT_EQ(q.Slots[0][p].Line[kLineSample].State, kStateEmpty);
  // Time 3 belongs to the 1.6 V sample, which shows that the newer inside sample replaced the
  // older one.
  EXPECT_DOUBLE_EQ(q.Times[p].Time, 3.0);
  p = QueueNext(p);
  EXPECT_DOUBLE_EQ(q.Slots[0][p].Line[kLineSample].Value, 2800.0);
  EXPECT_EQ(FileHost().Trigger().Countdown, -1);  // record-while never fires
}

struct FilterCase {
  const char* name;
  double second;  // volts after 1.0000 V (0.0001 V a digit)
  std::vector<double> accepted;
};

// With a threshold of 5, a change of up to 5 digits is held back, 6 to 10 is recorded alone, and
// beyond twice the threshold the held sample is recorded first.
TEST_F(RecTriggerTest, ChangeFilterByLastDigits) {
  const FilterCase cases[] = {
      {"5 digits: held back", 1.0005, {1.0}},
      {"6 digits: recorded alone", 1.0006, {1.0, 1.0006}},
      {"10 digits: recorded alone", 1.0010, {1.0, 1.0010}},
      {"11 digits: after the held sample", 1.0011, {1.0, 1.0003, 1.0011}},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    FilterOn(5);
    DropHeldSample();
    // An empty last sample makes the first 1.0 V count as a change, so it is accepted in each
    // case.
    ChannelModel().Channels->Working(0).TrigLast = SampleValue();
    next_time_ = 1;
    if (c.accepted.size() == 3) {
      // The change is measured from the last accepted sample, not the held one. From 1.0000 V to
      // 1.0011 V is 11 digits; from 1.0003 V it would be 8 and the held sample would be lost.
      Queue({Volts(1.0), Volts(1.0003), Volts(c.second)});
    } else {
      Queue({Volts(1.0), Volts(c.second)});
    }
    SelectSamplesToRecord(AcqHost(), AcqStep().BegTime);
    const std::vector<double> got = Accepted();
    ASSERT_EQ(got.size(), c.accepted.size());
    for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.accepted[k], 1e-9);
  }
}

TEST_F(RecTriggerTest, HeldSampleGoesFirstEvenAtTheQueueHead) {
  FilterOn(5);
  Queue({Volts(1.0), Volts(1.0002)}, 0);
  // 1.0002 V is 2 digits away from 1.0 V, so it leaves the queue and is kept for the next step.
  EXPECT_EQ(SelectSamplesToRecord(AcqHost(), AcqStep().BegTime), 1);
  EXPECT_TRUE(HeldSample().Held);
  // The next step starts with a large change: the held sample is put in
  // front of it, the head stepping back (wrapping).
  LiveQueue().Head = LiveQueue().Tail;
  Queue({Volts(2.0)}, 0);
  EXPECT_EQ(SelectSamplesToRecord(AcqHost(), AcqStep().BegTime), 2);
  // Head was 0, so making room for the held sample takes it to the last slot of the ring.
  EXPECT_EQ(LiveQueue().Head, kSampleRing - 1);
  const std::vector<double> got = Accepted();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NEAR(got[0], 1.0002, 1e-9);
  EXPECT_NEAR(got[1], 2.0, 1e-9);
  EXPECT_FALSE(HeldSample().Held);
}

TEST_F(RecTriggerTest, StartTimeAddsBeforeLimitingAndLimitTriggerAfter) {
  Recording().ringSize = 1;
  TriggerSettings().PreTrigger = 50;
  FileHost().Trigger().Mode = kTriggerOutside;
  // This is the time of the second queued sample. No limits are set here, so the start time alone
  // can fire, and the event belongs to no channel (-1).
  TriggerSettings().StartTime = 1000.0 + 2;
  Queue({Volts(1.5), Volts(1.5)});
  SelectSamplesToRecord(AcqHost(), AcqStep().BegTime);
  EXPECT_EQ(FileHost().Trigger().Countdown, 1);  // (0 + 1) limited to 1
  EXPECT_EQ(FileHost().Trigger().EventChannel, -1);
  EXPECT_EQ(LiveQueue().Times[1].TrigMark, 1);

  // A trigger that has fired keeps its countdown, so the second half starts from a fresh state and
  // a cleared start time.
  FileHost().Trigger() = RecordingTriggerState();
  FileHost().Trigger().Mode = kTriggerOutside;
  TriggerSettings().StartTime = 0;
  Band(1.0, 2.0);
  next_time_ = 1;
  Queue({Volts(1.5), Volts(2.5)});
  SelectSamplesToRecord(AcqHost(), AcqStep().BegTime);
  EXPECT_EQ(FileHost().Trigger().Countdown, 2);  // 0 limited to 1, plus 1
}

TEST_F(RecTriggerTest, FullPreTriggerOfAOneRecordRingEndsAtOnce) {
  Recording().ringSize = 1;
  TriggerSettings().PreTrigger = 100;
  FileHost().Trigger().Mode = kTriggerOutside;
  host.records = 1;
  Band(1.0, 2.0);
  Queue({Volts(1.5), Volts(2.5), Volts(1.5)});
  // The second sample fires with nothing left to record after it, so the selection ends there and
  // one sample stays in the queue.
  EXPECT_EQ(SelectSamplesToRecord(AcqHost(), AcqStep().BegTime), 1);
  EXPECT_EQ(QueuedSamples(LiveQueue()), 1);
  EXPECT_EQ(FileHost().Trigger().Countdown, 0);
  EXPECT_EQ(FileHost().Trigger().EventRecordIndex, 0);
}

TEST_F(RecTriggerTest, SamplesOnRequestAreAllAccepted) {
  // An interval of 0 marks samples on request. The band and the filter set below would each hold
  // back a repeated 1.5 V, yet all three samples pass.
  host.interval = 0;
  Band(1.0, 2.0);
  FileHost().Trigger().Mode = kRecordWhileOutside;
  FilterOn(5);
  Queue({Volts(1.5), Volts(1.5), Volts(1.5)});
  EXPECT_EQ(SelectSamplesToRecord(AcqHost(), AcqStep().BegTime), 3);
  EXPECT_EQ(FileHost().Trigger().Countdown, -1);
}

struct ChangeCase {
  const char* name;
  SampleValue last;
  SampleValue sample;
  int expected;
};

// The classes are 0 for no change worth recording, 1 for a change recorded alone and 2 for a large
// change that brings the held sample with it.
TEST_F(RecTriggerTest, ClassifySampleChange) {
  FilterOn(5);
  SampleValue over = Volts(1.0);
  over.State = kStateOverload;
  // Formatted again because the state changed after Volts had formatted the number.
  FormatSampleValue(over, 5);
  SampleValue noValue = Volts(1.0);
  noValue.State = kStateNoValue;
  noValue.Mantissa = kMantissaNoValue;
  SampleValue otherDp = Volts(1.0);
  // The value stays the same, but digits at different decimal positions cannot be compared, so
  // this counts as a large change.
  otherDp.DecPos = 2;
  const ChangeCase cases[] = {
      {"both empty", SampleValue(), SampleValue(), 0},
      {"sample empty", Volts(1.0), SampleValue(), 2},
      {"last empty", SampleValue(), Volts(1.0), 1},
      {"other decimal position", Volts(1.0), otherDp, 2},
      {"same", Volts(1.0), Volts(1.0), 0},
      // An overload and a missing value differ by one in their codes, which
      // are no digits: still a large change.
      {"overload to no value", over, noValue, 2},
      {"number to overload", Volts(2.9999), over, 2},
      {"overload stays", over, over, 0},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ChannelModel().Channels->Working(0).TrigLast = c.last;
    LiveQueue().Slots[0][0].Line[kLineSample] = c.sample;
    EXPECT_EQ(ClassifySampleChange(0, 0), c.expected);
  }
  // A channel with fewer digits than the family uses ten times the threshold.
  ChannelModel().DisplayDigits[0] = ChannelModel().Digits - 1;
  ChannelModel().Channels->Working(0).TrigLast = Volts(1.0);
  // The change is 40 digits of 0.0001 V: under the raised threshold of 50, but far above the plain
  // 5.
  LiveQueue().Slots[0][0].Line[kLineSample] = Volts(1.0040);
  EXPECT_EQ(ClassifySampleChange(0, 0), 0);
}

}  // namespace
