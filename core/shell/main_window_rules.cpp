/*
 * Decides on scrolling, minimum size, deferred warnings, the measurement timer and the start panel
 * from the values passed in; actions go through host objects or a callback. On a tick,
 * RunTimerSteps asks AcquisitionStepDue whether to sample, then hands the recording's state after
 * that to RunRecordingEnd through the same host. The repeat counters, step flag and warning words
 * belong to the caller and carry over between calls.
 */
#include "core/shell/main_window_rules.h"
#include "core/model/language_store.h"
#include "core/shell/menu_commands.h"

int ScrollPosFromCode(int maximum, int position, uint32_t wParam) {
  int code = static_cast<int>(wParam & 0xFFFF);
  int high = static_cast<int>((wParam >> 16) & 0xFFFF);
  switch (code) {
    case kSbLineUp: position -= 1; break;
    case kSbLineDown: position += 1; break;
    case kSbPageUp: position -= 50; break;
    case kSbPageDown: position += 50; break;
    case kSbThumbPosition:
    case kSbThumbTrack: position = high; break;
    default: break;
  }
  // The lower bound is applied last, so a negative maximum still gives 0.
  if (position > maximum) position = maximum;
  if (position < 0) position = 0;
  return position;
}

MinSize MinClientSize(int programState, int viewMode, int track) {
  if (programState == 0) return {30, 18};
  switch (viewMode) {
    case 1: return {41, 22};
    case 2: return {28, 18};
    case 3: return {25, 13};
    case 4: return {50, 13};
    case 5: return track ? MinSize{38, 15} : MinSize{30, 12};
    default: return {30, 12};
  }
}

ScrollRanges ComputeScrollRanges(int designWidth, int designHeight, int clientWidth, int clientHeight,
                                 int fullSize, int vBarWidth, int hBarHeight) {
  int x = designWidth - clientWidth;
  int y = designHeight - clientHeight;
  if (fullSize || (x <= 0 && y <= 0)) return {0, 0};
  // A scroll bar takes space from the other direction: with 10 too wide, 10 to spare in height and
  // bars of 17, the height falls short by 7 and the ranges become 27 and 7.
  if (x > 0) y += hBarHeight;
  if (y > 0) x += vBarWidth;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  return {x, y};
}

// A lastStep of 0 makes the first step due at once; later a gap of exactly 0.4 is not yet enough.
bool AcquisitionStepDue(double now, double lastStep) { return lastStep == 0 || now - lastStep - 0.4 > 1e-7; }

int ExamineWarnings(WarningWords& w, int suppressNoData, int* warningBox, void (*raise)(int, void*),
                    void* ctx, uint32_t* slowDataMask) {
  struct Entry {
    uint32_t* word;
    int command;
  } entries[] = {{&w.unitChange, cmd::kWarnUnitChange},
                 {&w.recordWrite, cmd::kWarnRecordingWrite},
                 {&w.noData, cmd::kWarnNoData},
                 {&w.dataLoss, cmd::kWarnDataLoss}};
  int raised = 0;
  // The flag is tested once, on entry, so one call can raise several warnings; after that nothing
  // is raised until the caller clears it.
  if (*warningBox) return 0;
  for (Entry& e : entries) {
    if (e.command == cmd::kWarnNoData && suppressNoData) continue;
    if (!(*e.word & 0x8000u)) continue;
    *e.word &= ~0x8000u;
    // Bit 0x8000 marks a word as pending, the low 12 bits carry its content: 0x8003 becomes 0x0003
    // and is raised, 0x8000 becomes 0 without a warning.
    if (*e.word & 0x0FFFu) {
      *warningBox = 1;
      ++raised;
      if (raise) raise(e.command, ctx);
    } else {
      *e.word = 0;
      if (e.command == cmd::kWarnNoData && slowDataMask) *slowDataMask = 0;
    }
  }
  return raised;
}

int RunRecordingEnd(const RecordingEndInput& in, RepeatSeries& series, RecordingEndHost& host) {
  if (!in.recording) return kRecordingGoesOn;
  const bool byTrigger = in.triggerMode == 1 || in.triggerMode == 2 || in.triggerMode == 5;
  const bool full = byTrigger ? in.countdown == 0 : in.recordsWritten == in.ringSize;
  if (in.repeatMode && full) {
    host.StopRecording(2);
    // On a failed save the recording has already stopped, while counter and file number keep their
    // values.
    if (host.SaveAutomatic() != 6) return kRepeatSaveFailed;
    long written = host.MarkSaved();
    if (written != 0 && host.ResetDataCaches() == 0) host.ExtendRecorderTimeAxis();
    int r = series.counter;
    // The magnitude falls by one per saved file and the sign turns negative: 3, -2, -1, 0. At 0
    // the series is done and the counter goes back to atStart.
    series.counter = 1 - (r < 0 ? -r : r);
    series.fileNumber += 1;
    int result;
    if (series.counter != 0) {
      host.StartNextRecording();
      result = kRecordingRepeated;
    } else {
      series.counter = series.atStart;
      result = kRepeatSeriesDone;
    }
    host.RedrawStatusLine();
    return result;
  }
  if (in.countdown == 0) {
    host.StopRecording(1);
    host.ShowRecordingDone();
    return kRecordingStopped;
  }
  return kRecordingGoesOn;
}

int RunTimerSteps(TimerLoopState& state, RepeatSeries& series, double now, TimerStepHost& host) {
  // A tick that arrives while a step is running does nothing, so host calls cannot start a second
  // acquisition.
  if (state.stepRunning) return 0;
  state.stepRunning = 1;
  if (AcquisitionStepDue(now, state.lastStep)) {
    host.AcquireSamples();
    double second = host.FloorSecond(now);
    if (second - state.lastShownSecond >= 1e-7 || state.lastShownSecond - second >= 1e-7) {
      host.RedrawStatusTime();
      state.lastShownSecond = second;
    }
    // The clock is read again after sampling, so the 0.4 gap counts from the end of the
    // acquisition.
    state.lastStep = host.Now();
  }
  // Whatever the end of a recording does (a failed save included), the flag
  // is cleared below, so the next tick acquires again.
  RunRecordingEnd(host.RecordingEnd(), series, host);
  state.stepRunning = 0;
  return 1;
}

bool CommandClosesStartPanel(int command) {
  // Choosing a language leaves the start panel open; the upper end of the range is exclusive.
  if (command >= cmd::kLanguageBase && command < cmd::kLanguageBase + kLanguageCount) return false;
  return command != cmd::kLeftoverRecordings && command != cmd::kDemoShow;
}

bool StartPanelBackAfterShow(bool shownBeforeShow, int demoMode, int programState, int autoMode) {
  return shownBeforeShow && !demoMode && programState == 0 && !autoMode;
}
