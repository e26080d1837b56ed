// The readout panel below the Y-t recorder: its column layout, the minimum,
// time-weighted mean and maximum of the records between the two cursors, the
// jump of both cursors to an extreme, and the texts of its rows. The window
// (win/yt_panel_win.cpp) creates the check box, paints these texts and forwards clicks.
#pragma once

#include <cstdint>

#include "core/model/channel_model.h"
#include "views/yt/yt_recorder.h"

// Widths the layout needs, measured by the window in the UI font.
struct YtPanelMetrics {
  int32_t sp;          // width of " "
  int32_t h;           // line height of the UI font
  int32_t v;           // the wider of the family's two widest value texts
  int32_t numberMark;  // width of "#W "
  int32_t mark;        // width of "M"
  int32_t channelHead; // width of the channel column's head text
  int32_t boxWidth;    // width of "W"
  int32_t statHead;    // width of the minimum column's head text
  int32_t timeLine;    // lead-in, marks and the two widest elapsed-time texts
  int32_t x;           // width of "X"
};

struct YtPanelColumns {
  int32_t RowTop, RowHeight, ColourX, NumberX, MarkX, NamesEnd;
  int32_t StatX, StatWidth, StatPitch;
  int32_t BoxX, BoxY, BoxWidth, BoxHeight;
  int32_t HeadX, HeadWidth, StatsEnd;
  int32_t CursorValX, TimeLineX, TimeLineWidth;
  int32_t Col2Sep, Col2X, Col2Width, Col3Sep, Col3X;
};

struct YtPanelState {
  int32_t StatsOn = 0;  // the statistics check box, kept across re-creations
  int32_t StatsFirstRecord = -1, StatsLastRecord = -1;  // -1: none
  SampleValue PanelStats[kYtMaxTraces][3] = {};         // minimum, mean, maximum
  YtPanelColumns Columns = {};
};
YtPanelState& YtPanel();

void LayoutPanel(const YtPanelMetrics& m, YtPanelColumns* out);

// Where a text of textWidth pixels stands in its cell from x, width pixels
// wide: two pixels in from the cell's left (a rule may stand on its edge),
// or in its middle. A text is drawn only whole: within its cell and left of
// the panel's right edge `right` (a narrow window cuts the last columns);
// -1 otherwise, and the cell stays empty.
int32_t PanelTextX(int32_t x, int32_t width, int32_t textWidth, bool centred, int32_t right);

// How many of the first `count` rows stand whole in a panel whose client
// area is `height` pixels high; row t stands from RowTop + 3 + t RowHeight
// and is h high. The rows below are left out whole (a low main window gives
// the panel less than its six rows, and a row cut at its foot would show
// other digits).
int32_t PanelRowsShown(const YtPanelColumns& c, int32_t h, int32_t height, int32_t count);

// The left and right cursor's absolute records (by point index).
void CursorRecordRange(int32_t* first, int32_t* last);

// Clears the statistics of the shown traces.
void ClearPanelStats();

enum : int {
  kStatsCleared = 0,    // statistics off: cleared
  kStatsCurrent = 1,    // range unchanged: nothing read
  kStatsComputed = 2,   // read and computed
  kStatsAborted = -1,   // a read error or Escape: dropped, data to be closed
};
// Recomputes the statistics between the cursors (file mode only; statsOn is
// the check box). escapePressed, when given, is asked after every record.
int UpdateCursorStats(int statsOn, bool (*escapePressed)() = nullptr);

enum : int {
  kSeekNotApplicable = 0,  // not in file mode, too few points, cursors together
  kSeekBeep = -1,          // no value found or a record could not be read
  kSeekMoved = 1,          // the extreme lies on a plot point: *point
  kSeekRebuilt = 2,        // the plot was rebuilt with the extreme on a point
};
// Finds the record of the smallest (kind 0) or largest (kind 1) value of the
// channel between the cursors. Only valid readings and overloads compete;
// entries without a value never do. On kSeekMoved the caller moves both
// cursors to *point; on kSeekRebuilt the cursors are already there.
int SeekExtreme(int kind, int channel, int32_t* point);

// ---------------------------------------------------------------------------
// Texts of the rows

enum : int { kPanelTextSize = 64 };

// "1".."10" for an input channel, "#A".."#J" for a calculated one.
void PanelChannelLabel(int channel, char* out, int size);
// A statistics cell: ". . ." when empty.
void FormatPanelStat(int channel, const SampleValue& v, char* out, int size);
// The three cursor cells of a trace (left value, right value with unit,
// difference) for the left and right cursor points lo and hi.
void FormatCursorCells(int trace, int32_t lo, int32_t hi, char out[3][kPanelTextSize]);
// LevelText: the value at the level line of the one-trace mode in the one
// trace's axis; empty outside that mode, without an axis or when the axis
// texts cannot be read.
void FormatLevelText();
// The cursor time line after its lead-in text: the direction mark, the first
// cursor's time and the difference to the second.
void FormatCursorTimeLine(char* out, int size);
