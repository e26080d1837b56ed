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
ScrollRanges ComputeScrollRanges(int designWidth, int designHeight, int clientWidth, int clientHeight, int fullSize,
                                 int vBarWidth, int hBarHeight);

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
int ExamineWarnings(WarningWords& w, int suppressNoData, int* warningBox, void (*raise)(int command, void* ctx),
                    void* ctx, uint32_t* slowDataMask);
