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
#include "views/common/channel_scales.h"
#include "views/yt/yt_recorder.h"

enum : int {
  kRecordTimeCacheSize = 1000,
};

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
