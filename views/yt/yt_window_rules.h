// The Y-t recorder window's decisions that are not drawing: the layout of
// the plot on a new size, scrolling the time window, the zoom by wheel, and
// the cursor steps by key. The window procedure collects the input, calls
// these and repaints.
#pragma once

#include <cstdint>

#include "views/yt/yt_recorder.h"

struct YtLayoutInput {
  YtRect client;
  int lineHeight;
  int sp;  // width of " "
  int a;   // width of "-0.000E-00"
  int b;   // width of "Off/On" plus "M"
};

enum : int { kLayoutOk = 0, kLayoutFailed = -1 };

// WM_SIZE: geometry, points, the window in the data, the point map and the
// cursor. kLayoutFailed when the records of the window cannot be found (the
// data is closed).
int LayoutRecorder(const YtLayoutInput& in);

// The scroll bar over the recording: range 0..10000, or 0..0 when the whole
// recording is shown.
struct YtScrollBar {
  int32_t max;
  int32_t pos;
};
YtScrollBar RecorderScrollBar();

enum : int {
  kScrollLineBack = 0,
  kScrollLineForward = 1,
  kScrollPageBack = 2,
  kScrollPageForward = 3,
  kScrollThumbPosition = 4,
  kScrollThumbTrack = 5,
  kScrollTop = 6,     // thumb position 0
  kScrollBottom = 7,  // thumb position 10000
};
enum : int { kScrollNone = 0, kScrollMoved = 1, kScrollFailed = -1 };
// Moves the time window, finds its records, rebuilds the plot and places
// the cursor at its record.
int ScrollRecorder(int code, int thumb);

// Shift + wheel: zoom in (notches >= 1) or out; true when the window changed
// (the caller lays the window out and rebuilds).
bool WheelZoom(int notches);

// Left / right arrow: the cursor point to move to, or -1 when the window
// scrolls a line instead.
int32_t CursorStep(int direction);

// Grid level of the value axis from the counts of its divisions: 2 majors
// only, 1 majors and mediums, 0 every division.
int GridLevel(int majors, int mediums, int all);
