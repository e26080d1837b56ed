// Rules of the main window that need no window: scrolling of the fixed view
// layout, its minimum sizes and the pacing of the timer loop.
#pragma once

#include <cstdint>

// Scroll codes of the system (SB_LINEUP ...).
enum : int {
  kSbLineUp = 0,
  kSbLineDown = 1,
  kSbPageUp = 2,
  kSbPageDown = 3,
  kSbThumbPosition = 4,
  kSbThumbTrack = 5,
};
// The new scroll position for a scroll message's wParam, clamped to 0..maximum.
int ScrollPosFromCode(int maximum, int position, uint32_t wParam);

// Minimum client size in units of the UI digit width and line height.
struct MinSize {
  int widthChars, heightLines;
};
// track: the minimum tracking size (GetMinTrackSize), else the size the window
// is grown to (EnsureMinWindowSize).
MinSize MinClientSize(int programState, int viewMode, int track);

// Scroll ranges for the client size as it would be without scroll bars.
struct ScrollRanges {
  int maxX, maxY;  // 0 = no scrolling on that axis
};
ScrollRanges ComputeScrollRanges(int designWidth, int designHeight, int clientWidth, int clientHeight,
                                 int fullSize, int vBarWidth, int hBarHeight);

// The start panel shows from the start until the user's first command. A
// language switch keeps it (its texts follow the new language), and so do
// the program's own offer of the recordings left behind and the show
// command, whose chooser may be cancelled: the panel goes when a show
// starts. Every other command, the queries of the show and the test
// drivers included, closes it.
bool CommandClosesStartPanel(int command);
// The start panel comes back at the end of a demonstration show that was
// started from it, once the program is idle again, outside demonstration
// and automatic mode.
bool StartPanelBackAfterShow(bool shownBeforeShow, int demoMode, int programState, int autoMode);

// The timer's pacing: the next acquisition step is due when none ran yet or
// 0.4 s have passed since the last one.
bool AcquisitionStepDue(double now, double lastStep);

// Deferred warnings of the acquisition: the four warning words in the order in
// which the timer examines them, and the command each raises.
struct WarningWords {
  uint32_t unitChange = 0;   // command 6501
  uint32_t recordWrite = 0;  // command 6500
  uint32_t noData = 0;       // command 6502
  uint32_t dataLoss = 0;     // command 6503
};
// Runs the examination: for each word with the pending mark (bit 15) the mark
// is cleared; a word with channel bits left raises its command through raise
// after setting *warningBox (the command clears it again when its box is
// answered); an empty word is cleared. Nothing happens while *warningBox is
// set on entry. Returns the number of commands raised.
int ExamineWarnings(WarningWords& w, int suppressNoData, int* warningBox,
                    void (*raise)(int command, void* ctx), void* ctx, uint32_t* slowDataMask);

// The end of a running recording, looked at on every timer tick: a repeat
// series saves each full (or triggered) recording under its automatic name
// and starts the next; a single triggered recording stops when its countdown
// has run out.
struct RecordingEndInput {
  int recording = 0;    // a recording is running
  int repeatMode = 0;   // repeat recordings are switched on
  int triggerMode = 0;  // 1, 2 and 5 end by the trigger countdown
  long recordsWritten = 0;
  long ringSize = 0;
  int32_t countdown = -1;  // 0 once the trigger has fired and its samples are in
};

class RecordingEndHost {
 public:
  virtual ~RecordingEndHost() = default;
  virtual void StopRecording(int how) = 0;    // command 1011 with lParam 1 (stop) or 2 (keep the ports)
  virtual int SaveAutomatic() = 0;            // SaveRecording mode 2: 6 saved
  virtual long MarkSaved() = 0;               // negates the records written, returns the new count
  virtual int ResetDataCaches() = 0;          // 0 when the caches of the saved data were reset
  virtual void ExtendRecorderTimeAxis() = 0;  // the Y-t recorder keeps its window over the longer data
  virtual void StartNextRecording() = 0;      // resets the acquisition and starts recording (1023)
  virtual void ShowRecordingDone() = 0;       // task-modal information 6059
  virtual void RedrawStatusLine() = 0;
};

// Repeat series state of the main window.
struct RepeatSeries {
  int counter = 0;  // negative while a series runs
  int fileNumber = 0;
  int atStart = 0;  // the counter as the measurement started
};

// Repeat recordings run when numbered files are switched on and the
// measurement started with a file count.
inline int RepeatModeOn(int numberedFiles, int countAtStart) {
  return numberedFiles != 0 && countAtStart != 0;
}

enum RecordingEndResult : int {
  kRecordingGoesOn = 0,
  kRecordingRepeated = 1,  // saved, and the next of the series started
  kRepeatSeriesDone = 2,   // saved, the series is complete
  kRepeatSaveFailed = 3,   // the series stops; the recording stays stopped
  kRecordingStopped = 4,   // the trigger countdown ended a single recording
};
int RunRecordingEnd(const RecordingEndInput& in, RepeatSeries& series, RecordingEndHost& host);

// The part of the 100 ms timer step behind the lamps and warnings: the
// acquisition step when it is due and the end-of-recording handling. The
// step-running flag keeps the step from starting again inside its own message
// pumps and is cleared on every way out.
struct TimerLoopState {
  int stepRunning = 0;
  double lastStep = 0;
  double lastShownSecond = -1;
};

class TimerStepHost : public RecordingEndHost {
 public:
  virtual double Now() = 0;  // the time read again
  virtual double FloorSecond(double t) = 0;
  virtual void AcquireSamples() = 0;
  virtual void RedrawStatusTime() = 0;  // the status line's time (mode 0)
  virtual RecordingEndInput RecordingEnd() = 0;
};

// now: the time read at the start of the tick. Returns 0 when the step was
// skipped because another one is running, else 1.
int RunTimerSteps(TimerLoopState& state, RepeatSeries& series, double now, TimerStepHost& host);
