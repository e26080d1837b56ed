// The view windows' portable half: which channels the channel-window view
// shows, and where each window of a view lies inside the view rectangle.
#pragma once

#include "core/model/channel_model.h"

struct ViewRect {
  int x, y, width, height;
};

// Layout inputs, all in pixels: the view rectangle (left, top, bottom, width,
// height), the room of the status line S, the status bar height B, the UI line
// height h, the UI digit width d, the UI font's maximum character width w
// (0 when not known) and the height of the Y-t recorder's scroll bar (0
// where it shows none: live data have no time to scroll through).
struct ViewGeometry {
  int left, top, bottom, width, height;
  int statusRoom;
  int statusBar;
  int lineHeight;
  int digitWidth;
  int maxCharWidth = 0;
  int recorderScrollBar = 0;
};

// The Y-t recorder's plot is as high as its window's client area less the
// line height and kYtPlotMargins pixels: the margins above and below the
// plot and the time axis's row under it.
constexpr int kYtPlotMargins = 35;
// The plot that the Y-t recorder keeps in a low main window, in line heights.
constexpr int kYtMinPlotLines = 2;
// Height of the Y-t readout panel's window with `rows` trace rows: its head
// row, the rows and the margins, (rows + 1) h + 2 rows + 12.
int YtPanelHeight(int rows, int lineHeight);

// Slots of the view window table.
enum : int {
  kViewSlotCount = 17,
  kSlotYtRecorder = 10,
  kSlotYtPanel = 11,
  kSlotLogger = 12,
  kSlotLoggerHeader = 13,
  kSlotXyRecorder = 14,
  kSlotXyPanel = 15,
  kSlotBar = 16,
};

// Width of the X-Y recorder's side panel: 24 digit widths and 4 pixels,
// or more where its own columns need it. The panel lays out its texts in
// units of the font's maximum character width w: its block heads reach
// 15 w, and its values start at 7 w and are padded to 10 characters. A font
// whose widest character is much wider than its digits (Wine's replacement for
// the interface font: 19 pixels against digits of 8) would push the values
// and the X mark past 24 digit widths, so the panel is then 17 w wide and
// 9 pixels (the left margin of 5 and the sunken edges).
int XyPanelWidth(const ViewGeometry& g);
// Place of the window of a view slot in view mode 2..5; false when the mode
// has no window in that slot. The Y-t readout panel holds six trace rows;
// where that would leave the recorder's plot (with its scroll bar) lower
// than kYtMinPlotLines line heights, the panel gives up whole rows from the
// bottom, down to its head and one row, and the recorder takes their room:
// a plot two pixels high shows nothing, and rows the panel does not hold
// are left out whole.
bool ViewWindowRect(int viewMode, int slot, const ViewGeometry& g, ViewRect* out);
// Place of channel window k of count windows.
ViewRect ChannelWindowRect(int k, int count, int single, const ViewGeometry& g);

// Inputs of the channel-window selection.
struct ChannelSelectInput {
  int storedDataView = 0;
  int programState = 0;                     // the view exists only online (2)
  int calcLiveMode = 0;                     // the calculated display mode has its live-data flag
  unsigned activeMask = 0;                  // ActiveChannelMask
  int calcCount = 0;                        // number of calculated channels
  const unsigned* calcInputMask = nullptr;  // per calculated channel, bits 0..9
};
// Fills the first four slots of active from the channel windows' input or
// calculated set; returns the count. A calculated channel with an unmeasured
// input is switched off in both sets and reported through reportMissing with
// its letter.
int SelectChannelSlots(const ChannelSelectInput& in, ViewChannelSlot* active, ViewChannelSlot* inputSet,
                       ViewChannelSlot* calcSet, void (*reportMissing)(char letter));
