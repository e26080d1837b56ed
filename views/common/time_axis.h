// Ticks and labels of a time axis (the Y-t recorder's). For a time window
// BuildTimeAxis chooses a unit level and a step so that the tick labels fit
// between two pixel positions, draws the labels and the unit label, and
// returns the pixel positions of major and minor ticks.
//
// Times are pairs {seconds since 1990-01-01 00:00:00, nanoseconds}. Days,
// months and years are counted on the calendar without any time zone.
#pragma once

#include <cstdint>
#include <vector>

#include "core/model/civil_date.h"

struct AxisTime {
  int64_t s = 0;   // seconds since 1990-01-01 00:00:00
  int32_t ns = 0;  // 0..999,999,999
};

// Unit levels of the axis.
enum : int {
  kLevelNanoseconds = 0,
  kLevelMicroseconds = 1,
  kLevelMilliseconds = 2,
  kLevelSeconds = 3,
  kLevelMinutes = 4,
  kLevelHours = 5,
  kLevelDays = 6,
  kLevelMonths = 7,
};

// Where the axis draws its texts; the recorder implements it over its device
// context (fonts and tick marks are the recorder's).
class AxisCanvas {
 public:
  virtual ~AxisCanvas() = default;
  virtual int TextWidth(const char* text) = 0;
  // Draws a text on baseline y, its left end at x, or its right end at x
  // with alignRight.
  virtual void DrawText(int x, int y, const char* text, bool alignRight) = 0;
};

constexpr int kTickLabelSize = 32;
constexpr int kUnitLabelSize = 16;
constexpr int kMinAxisPixels = 20;
constexpr int kMaxAxisTicks = 99;

struct TimeAxisRequest {
  AxisTime start;
  AxisTime end;
  int labelBaseline = 0;  // y of the tick labels
  int left = 0;           // pixel of the axis start
  int right = 0;          // pixel of the axis end
  int lastLabelRoom = 0;  // pixels the last label may reach beyond the right end
  int unitX = 0;          // unit label: negative right-aligns at -x
  int unitY = 0;          //             negative: not drawn
  bool dayCount = false;  // count whole days from time 0 instead of dates
  bool longLabels = true;
};

// Lays out and draws the axis. `ticks` receives the pixel positions: positive
// for major ticks with a label, negated for minor ticks and for major ticks
// whose label did not fit. Returns their number; 0 means no axis.
// `unitText` (kUnitLabelSize bytes) receives the unit label when given.
int BuildTimeAxis(AxisCanvas* canvas, const TimeAxisRequest& request, std::vector<int>* ticks,
                  char* unitText);

int ChooseTimeLevel(AxisTime start, AxisTime end, bool dayCount = false);
// The index-th step of a level, in the level's unit (months at level 7); 0
// past the last one.
int64_t TimeStepCandidate(int level, int index, bool dayCount = false);
AxisTime RoundUpToTick(AxisTime t, int level, int64_t step, bool dayCount = false);
AxisTime AdvanceTick(AxisTime t, int level, int64_t step);
void FormatTickLabel(char* out, int size, AxisTime t, int level, int64_t step, bool longForm,
                     bool dayCount = false);
// The unit label (kUnitLabelSize bytes into `out`); drawn at x, y unless y is
// negative, right-aligned at -x when x is negative.
void DrawTimeUnitLabel(AxisCanvas* canvas, int level, bool longForm, int x, int y, char* out,
                       bool dayCount = false);

// b - a, normalised; the result tells whether b is later than a.
bool TimeDiff(AxisTime a, AxisTime b, AxisTime* diff);
bool SameCalendarDay(AxisTime a, AxisTime b);
CivilTime SecsToCalendar(int64_t s);
int64_t CalendarToSecs(const CivilTime& c);
