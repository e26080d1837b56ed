// The Y-t plot build: finds the records of the shown time window, reads one
// record per plot point (and, for the minimum and maximum sub-traces, the
// records between the points), chooses each trace's vertical scale in decade
// steps of the instrument's ranges or from the user scale, and turns values
// and times into pixel rows and columns. The result lives in the recorder's
// buffers (yt_recorder.h) and in the channel scale table, which the X-Y
// recorder, the continuous print and the scale dialogs share.
#pragma once

#include <cstdint>

#include "core/model/channel_model.h"
#include "views/yt/yt_recorder.h"

enum : int {
  kAxisBipolar = 0,
  kAxisUnipolar = 1,
  kAxisSigned = 3,  // the build's mark for a signed quantity; becomes 0
  kAxisUser = 7,
  kYtAxisTextSize = 50,
  kUnitTextSize = 10,
  kRecordTimeCacheSize = 1000,
};

struct ChannelScaleState {
  int32_t AxisRange;       // function index that sets the axis; 0 none
  int32_t AxisSubPos;      // smallest digit sub-position seen with AxisRange
  int32_t AxisPrefix;      // prefix index of AxisRange
  int32_t UserScaleRange;  // function index the user scale was defined at
  // The scale part (compared by the window with its snapshot) from here on.
  int32_t FullScale;  // full-scale number on the axis; -1 user scale; 0 no data
  int32_t UserMinMilli, UserMaxMilli;
  double UserMin, UserMax;
  char UnitText[kUnitTextSize];
  char AxisLowText[kYtAxisTextSize], AxisHighText[kYtAxisTextSize];
  int32_t AxisStyle;
  int32_t UserScaleOn;
  int32_t Coupling;
  int32_t GridFirst, GridLines, GridMajor, GridMinor;
  double ScalePoints[2];
};

struct ChannelScaleStateTable {
  ChannelScaleState Channels[kChannelCount];
  int32_t SharedAxisStyle;
};
ChannelScaleStateTable& ChannelScales();

// The scale part of every channel as of the last full repaint: true when the
// current one differs (and the snapshot is refreshed).
bool RefreshScaleSnapshot();
void ClearScaleSnapshot();

void ClearRecordTimeCache();
void CacheRecordTime(int32_t record, double time);
int RecordTimeCacheCount();

// Sets ViewPosition, WindowRecordCount and PointCount for the time window;
// 0 when a record time cannot be read or the times run backwards.
int FindWindowRecords();
// Fills the point buffers, the scales and (live) the time window.
void BuildYtPlot();
void ScaleTracePoints(int trace, int decades);
void PlacePointColumns();

// Number of value divisions the paint draws: 30 for a scale base of 3 or 6,
// else 10.
int ValueDivisions();
