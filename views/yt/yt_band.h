// The Y-t measuring band: a band dragged with the right button (Shift or
// Ctrl held) over the plot zooms the time window in or out, proposes a time
// shift, or zooms the value axis. These are its rules: which mode a drag
// takes, which bands collapse, where the band is drawn and what its release
// does. The window tracks the mouse, draws the rectangle and opens dialogs.
#pragma once

#include <cstdint>

#include "views/yt/yt_recorder.h"

enum : int {
  kBandZoomIn = 0,
  kBandZoomOut = 1,
  kBandTimeShift = 2,
  kBandValueZoom = 3,
};

// Whether a right press may start a band: file mode, no label selected, no
// band yet and a window longer than one sample interval.
bool BandMayStart(bool fileMode, bool labelSelected);

// The mode while a drag is tracked: Ctrl turns zoom in into zoom out and
// back; the other modes stay.
int TrackedBandMode(int mode, bool ctrl);

// Sets the band's ends after the mode's checks (a band the mode refuses
// collapses to its start); (-1, -1) removes it. True when the window must be
// repainted whole (a time-shift band, or the mode differs from the one last
// painted), false when redrawing the outline is enough.
bool SetBandEnds(int32_t a, int32_t b);

// The rectangle the band is drawn as; false when nothing is drawn (no band,
// no length, an end outside the plot, a time-shift band of no whole sample
// interval). A time-shift band is drawn over whole sample intervals.
bool BandRectangle(YtRect* r);

// What releasing the band does.
struct YtBandRelease {
  enum Kind : int { kNone = 0, kZoomed, kShift, kValueZoom } kind = kNone;
  double shift = 0;          // kShift: seconds, whole sample intervals
  int32_t top = 0, bottom = 0;  // kValueZoom: y offsets from the plot top, top < bottom
};
// Ends the band: modes 0 and 1 set the new time window themselves (kZoomed;
// the caller lays the window out again), mode 2 returns the proposed shift
// (kNone below 1e-7 s), mode 3 the rows to zoom to. The band is removed.
YtBandRelease ReleaseBand();

// New scale ends of a vertical zoom onto the rows a..b (offsets from the
// plot top, a < b) of a plot H pixels high.
// An input channel's ends in thousandths, within -limit..limit, widened to
// round numbers. False when lo equals hi.
bool ZoomValueEndsMilli(int32_t lo, int32_t hi, int32_t a, int32_t b, int32_t H, int32_t limit, int32_t* newLo,
                        int32_t* newHi);
// A calculated channel's ends, cut to four significant digits and widened
// to round numbers. False when lo equals hi.
bool ZoomValueEnds(double lo, double hi, int32_t a, int32_t b, int32_t H, double* newLo, double* newHi);
