/*
 * Checks the decision rules behind the main window: scrolling, minimum sizes, acquisition timing,
 * warnings, the end of a recording and the start panel. Most are plain functions tested with
 * numbers. Those that act do so through a callback or a TimerStepHost, replaced here by
 * RecordingHost, whose log shows which actions ran and in what order. RunTimerSteps asks the host
 * for the recording's state and handles its end as RunRecordingEnd does. TimerLoopState and
 * RepeatSeries carry over from one call to the next, so the order of calls within a test matters.
 */
#include "core/shell/main_window_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/language_store.h"
#include "core/shell/menu_commands.h"

namespace {

// A line moves by 1 and a page by 50, and the result is kept within 0 and max: 80 plus a page
// gives 100, not 130. For the thumb codes the new position comes from the high word of wParam, and
// an unhandled code leaves the position alone.
TEST(ScrollPos, CodesAndClamping) {
  struct Case {
    int max, pos;
    uint32_t wParam;
    int result;
  } cases[] = {
      {100, 10, kSbLineUp, 9},
      {100, 0, kSbLineUp, 0},
      {100, 10, kSbLineDown, 11},
      {100, 60, kSbPageUp, 10},
      {100, 30, kSbPageUp, 0},
      {100, 40, kSbPageDown, 90},
      {100, 80, kSbPageDown, 100},
      {100, 5, (70u << 16) | kSbThumbTrack, 70},
      {100, 5, (170u << 16) | kSbThumbPosition, 100},
      {100, 5, 8 /* SB_ENDSCROLL */, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(ScrollPosFromCode(c.max, c.pos, c.wParam), c.result) << c.wParam;
}

// The third argument chooses between two limits: for 2 and 5 the width is 38 characters with 1,
// but 30 with 0.
TEST(MinSizes, TrackAndGrow) {
  EXPECT_EQ(MinClientSize(0, 3, 1).widthChars, 30);
  EXPECT_EQ(MinClientSize(2, 1, 0).heightLines, 22);
  EXPECT_EQ(MinClientSize(2, 5, 1).widthChars, 38);
  EXPECT_EQ(MinClientSize(2, 5, 0).widthChars, 30);  // the bar display grows less than it tracks
  EXPECT_EQ(MinClientSize(2, 0, 1).heightLines, 12);
}

// A bar needed in one direction takes 16 from the other. At 600 x 500 the width lacks 40, and the
// remaining height of 484 still holds 460. At 600 x 450 both bars are needed, giving 640 - 584 =
// 56 and 460 - 434 = 26. With the fifth argument 1 there is no horizontal range.
TEST(ScrollRangesTest, Overflow) {
  ScrollRanges r = ComputeScrollRanges(640, 460, 700, 500, 0, 16, 16);
  EXPECT_EQ(r.maxX, 0);
  EXPECT_EQ(r.maxY, 0);
  r = ComputeScrollRanges(640, 460, 600, 500, 0, 16, 16);  // horizontal bar eats height
  EXPECT_EQ(r.maxX, 40);
  EXPECT_EQ(r.maxY, 0);
  r = ComputeScrollRanges(640, 460, 600, 450, 0, 16, 16);
  EXPECT_EQ(r.maxX, 56);
  EXPECT_EQ(r.maxY, 26);
  r = ComputeScrollRanges(640, 460, 600, 450, 1, 16, 16);
  EXPECT_EQ(r.maxX, 0);
}

// A last step of 0 means none has run yet. In doubles, 1000.4 - 1000.0 comes out just below 0.4,
// so that case does not settle whether exactly 0.4 s would be due.
TEST(TimerPacing, FirstStepAtOnceThenEveryFourTenths) {
  EXPECT_TRUE(AcquisitionStepDue(1000.0, 0));
  EXPECT_FALSE(AcquisitionStepDue(1000.1, 1000.0));
  EXPECT_FALSE(AcquisitionStepDue(1000.4, 1000.0));
  EXPECT_TRUE(AcquisitionStepDue(1000.5, 1000.0));
}

void Record(int command, void* ctx) { static_cast<std::vector<int>*>(ctx)->push_back(command); }

// Bit 0x8000 marks a warning as pending and the low bits are its channels. Raising it drops only
// the pending bit, so 0x8003 becomes 0x3 and the channels stay known.
TEST(Warnings, OrderAndClearing) {
  WarningWords w;
  w.unitChange = 0x8000 | 0x3;
  w.noData = 0x8000;  // pending but no channel left: cleared
  w.dataLoss = 0x8000 | 0x1;
  std::vector<int> raised;
  int box = 0;
  uint32_t slow = 7;
  EXPECT_EQ(ExamineWarnings(w, 0, &box, Record, &raised, &slow), 2);
  EXPECT_EQ(raised, (std::vector<int>{6501, 6503}));
  EXPECT_EQ(w.unitChange, 0x3u);
  EXPECT_EQ(w.noData, 0u);
  EXPECT_EQ(slow, 0u);
  EXPECT_EQ(box, 1);
  // While a warning box is up nothing else is raised.
  w.recordWrite = 0x8001;
  // The box flag is still 1 from the first call, so the new word must keep its pending bit for
  // later.
  EXPECT_EQ(ExamineWarnings(w, 0, &box, Record, &raised, &slow), 0);
  EXPECT_EQ(w.recordWrite, 0x8001u);
  // The no-data warning can be suppressed.
  box = 0;
  w.recordWrite = 0;
  w.noData = 0x8004;
  raised.clear();
  EXPECT_EQ(ExamineWarnings(w, 1, &box, Record, &raised, &slow), 0);
  // Suppressing does not clear the word, unlike the case above with no channel left.
  EXPECT_EQ(w.noData, 0x8004u);
}

// Records what the end-of-recording handling and the timer step do.
class RecordingHost : public TimerStepHost {
 public:
  std::vector<std::string> log;
  // RunRecordingEnd goes on with the series after a 6; the 7 used further down counts as a failed
  // save.
  int saveResult = 6;
  long written = 100;
  RecordingEndInput input;
  double clock = 10.0;
  int acquired = 0;

  void StopRecording(int how) override { log.push_back("stop " + std::to_string(how)); }
  int SaveAutomatic() override {
    log.push_back("save");
    return saveResult;
  }
  long MarkSaved() override { return -written; }
  int ResetDataCaches() override { return 0; }
  void ExtendRecorderTimeAxis() override { log.push_back("axis"); }
  void StartNextRecording() override { log.push_back("next"); }
  void ShowRecordingDone() override { log.push_back("6059"); }
  void RedrawStatusLine() override { log.push_back("redraw"); }
  double Now() override { return clock; }
  // The cast cuts toward zero, which equals rounding down only for times that are not negative, as
  // used here.
  double FloorSecond(double t) override { return static_cast<double>(static_cast<long>(t)); }
  void AcquireSamples() override { ++acquired; }
  void RedrawStatusTime() override {}
  RecordingEndInput RecordingEnd() override { return input; }
};

RecordingEndInput FullRepeatRecording() {
  RecordingEndInput in;
  in.recording = 1;
  in.repeatMode = 1;
  in.recordsWritten = 500;
  in.ringSize = 500;
  return in;
}

// The counter runs 3, -2, -1, 3: after the first file it holds the recordings left as a negative
// number, and the last one puts the 3 back for a new series. Three files need only two restarts.
TEST(RecordingEnd, RepeatSeriesOfThreeWritesThreeFilesAndRearms) {
  RecordingHost host;
  RepeatSeries series;
  series.counter = 3;
  series.atStart = 3;
  std::vector<int> counters;
  std::vector<int> results;
  for (int i = 0; i < 3; ++i) {
    results.push_back(RunRecordingEnd(FullRepeatRecording(), series, host));
    counters.push_back(series.counter);
  }
  EXPECT_EQ(counters, (std::vector<int>{-2, -1, 3}));
  EXPECT_EQ(results, (std::vector<int>{kRecordingRepeated, kRecordingRepeated, kRepeatSeriesDone}));
  EXPECT_EQ(series.fileNumber, 3);
  int saves = 0, starts = 0;
  for (const std::string& s : host.log) {
    saves += s == "save";
    starts += s == "next";
  }
  EXPECT_EQ(saves, 3);
  EXPECT_EQ(starts, 2);
}

// In repeat mode a full ring ends the recording, except in trigger mode 2, which waits for the
// countdown to reach 0. A single recording ends by the countdown alone, however full the ring is.
TEST(RecordingEnd, WhenEachCaseEnds) {
  struct Case {
    const char* what;
    int repeatMode, triggerMode;
    long written, ring;
    int countdown;
    int result;
  } cases[] = {
      {"ring not full yet", 1, 0, 499, 500, -1, kRecordingGoesOn},
      {"repeat by trigger countdown", 1, 2, 10, 500, 0, kRecordingRepeated},
      {"trigger mode 2 ignores a full ring", 1, 2, 500, 500, 3, kRecordingGoesOn},
      {"single recording ends by trigger", 0, 1, 10, 500, 0, kRecordingStopped},
      {"single full recording goes on", 0, 0, 500, 500, -1, kRecordingGoesOn},
  };
  for (const Case& c : cases) {
    RecordingHost host;
    RepeatSeries series;
    // With 2 one more recording is left after this end, so the result is kRecordingRepeated and
    // not kRepeatSeriesDone.
    series.counter = 2;
    RecordingEndInput in;
    in.recording = 1;
    in.repeatMode = c.repeatMode;
    in.triggerMode = c.triggerMode;
    in.recordsWritten = c.written;
    in.ringSize = c.ring;
    in.countdown = c.countdown;
    EXPECT_EQ(RunRecordingEnd(in, series, host), c.result) << c.what;
  }
  RecordingHost host;
  RepeatSeries series;
  RecordingEndInput in;
  // These values would stop a running recording, as in the fourth case; only the recording flag
  // left at its default prevents it.
  in.triggerMode = 1;
  in.countdown = 0;
  EXPECT_EQ(RunRecordingEnd(in, series, host), kRecordingGoesOn) << "nothing without a recording";
  EXPECT_TRUE(host.log.empty());
}

TEST(RecordingEnd, SingleTriggeredRecordingStopsAndTells) {
  RecordingHost host;
  RepeatSeries series;
  RecordingEndInput in;
  in.recording = 1;
  in.triggerMode = 5;
  in.countdown = 0;
  RunRecordingEnd(in, series, host);
  // The whole log is compared, so an automatic save here would fail the test. A single recording
  // stops with 1, a repeated one with 2.
  EXPECT_EQ(host.log, (std::vector<std::string>{"stop 1", "6059"}));
}

// A failed automatic save stops the series but must not leave the timer's
// step-running flag set: the next tick acquires again.
TEST(TimerSteps, FailedAutomaticSaveDoesNotFreezeAcquisition) {
  RecordingHost host;
  host.saveResult = 7;
  host.input = FullRepeatRecording();
  TimerLoopState state;
  RepeatSeries series;
  series.counter = 2;
  EXPECT_EQ(RunTimerSteps(state, series, 10.0, host), 1);
  // After the failed save there is no "next", so no new recording was started.
  EXPECT_EQ(host.log, (std::vector<std::string>{"stop 2", "save"}));
  EXPECT_EQ(series.counter, 2) << "the series stops where it was";
  EXPECT_EQ(state.stepRunning, 0);
  // The host's clock and the time passed in move together, and 0.5 s is enough for the next step
  // to be due.
  host.clock = 10.5;
  EXPECT_EQ(RunTimerSteps(state, series, 10.5, host), 1);
  EXPECT_EQ(host.acquired, 2);
}

TEST(TimerSteps, NoSecondStepWhileOneRuns) {
  RecordingHost host;
  TimerLoopState state;
  RepeatSeries series;
  state.stepRunning = 1;
  EXPECT_EQ(RunTimerSteps(state, series, 10.0, host), 0);
  EXPECT_EQ(host.acquired, 0);
  // A refused call must leave the flag alone, since it belongs to the step still running.
  EXPECT_EQ(state.stepRunning, 1);
  state.stepRunning = 0;
  RunTimerSteps(state, series, 10.0, host);
  RunTimerSteps(state, series, 10.1, host);  // within 0.4 s of the last step
  EXPECT_EQ(host.acquired, 1);
}

// The start panel stays through a language switch, the program's own offer
// of leftover recordings and the show command (until a show starts); every
// other command closes it. A show started from it brings it back at its end
// when the program is idle again, outside demonstration and automatic mode.
TEST(StartPanel, WhichCommandsCloseItAndWhenItComesBack) {
  // Tests the language commands at both ends of their range and one number beyond each end, where
  // the panel closes again.
  const struct {
    int command;
    bool closes;
  } commands[] = {
      {cmd::kLanguageBase, false},
      {cmd::kLanguageBase + 1, false},
      {cmd::kLanguageBase + kLanguageCount - 1, false},
      {cmd::kLeftoverRecordings, false},
      {cmd::kDemoShow, false},
      {cmd::kLanguageBase + kLanguageCount, true},
      {cmd::kLanguageBase - 1, true},
      {0, true},
      {1001, true},
      {1512, true},
      {cmd::kDemoQuery, true},
  };
  for (const auto& c : commands) EXPECT_EQ(CommandClosesStartPanel(c.command), c.closes) << c.command;

  // Only the first argument has to be true; a single nonzero value among the other three keeps the
  // panel away.
  EXPECT_TRUE(StartPanelBackAfterShow(true, 0, 0, 0));
  EXPECT_FALSE(StartPanelBackAfterShow(false, 0, 0, 0)) << "the show was started later";
  EXPECT_FALSE(StartPanelBackAfterShow(true, 1, 0, 0)) << "demonstration mode";
  EXPECT_FALSE(StartPanelBackAfterShow(true, 0, 1, 0)) << "a data file open";
  EXPECT_FALSE(StartPanelBackAfterShow(true, 0, 0, 'E')) << "automatic mode";
}

}  // namespace
