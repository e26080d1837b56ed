/*
 * Lays out a time axis: BuildTimeAxis picks a starting level from the window's length, then tries
 * that level's steps and those of coarser levels until TryTickStep finds labels that fit.
 * LayoutTicks turns the chosen step into positions and texts, and MinorTicks fills the gaps. Trial
 * and layout share WindowFor, FirstTick and AdvanceTick, so what was measured is what gets drawn.
 * Times are seconds from the 1990 epoch plus nanoseconds, kept normalised because Before compares
 * the two fields directly. Only the labels and the unit text are drawn here; tick positions go
 * back to the caller.
 */
#include "views/common/time_axis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/settings_helpers.h"

namespace {

constexpr int64_t kNanosPerSecond = 1000000000;
constexpr int64_t kSecondsPerDay = 86400;
// A safety bound for the drawing walk; the step search never accepts more
// than kMaxAxisTicks.
constexpr int kMaxDrawnTicks = 1000;

// Brings ns into 0..999999999 and carries the rest into s, also downwards: 0 s and -1 ns become -1
// s and 999999999 ns.
AxisTime Normalise(int64_t s, int64_t ns) {
  AxisTime t;
  t.s = s + FloorDiv(ns, kNanosPerSecond);
  t.ns = static_cast<int32_t>(FloorMod(ns, kNanosPerSecond));
  return t;
}

bool Before(AxisTime a, AxisTime b) { return a.s < b.s || (a.s == b.s && a.ns < b.ns); }

// Negating twice turns rounding down into rounding up: 7 with step 5 gives -(-2) * 5 = 10, while
// 10 stays 10.
int64_t CeilToMultiple(int64_t x, int64_t step) { return -FloorDiv(-x, step) * step; }

// Rounds half up, unit by unit from nanoseconds to the unit of `level`.
AxisTime RoundToLevelUnit(AxisTime t, int level) {
  int64_t s = t.s;
  int64_t ns = t.ns;
  // Each stage works on the result of the one before, so halves can cascade: 499999500 ns becomes
  // 500000000 at the microsecond stage and then a whole second at level seconds.
  if (level >= kLevelMicroseconds) {
    const int64_t r = ns % 1000;
    ns += (r >= 500 ? 1000 : 0) - r;
  }
  if (level >= kLevelMilliseconds) {
    const int64_t r = ns % 1000000;
    ns += (r >= 500000 ? 1000000 : 0) - r;
  }
  if (level >= kLevelSeconds) {
    s += ns >= 500000000 ? 1 : 0;
    ns = 0;
  }
  AxisTime out = Normalise(s, ns);
  if (level < kLevelMinutes) return out;

  // From minutes upwards the calendar fields are rounded. A field may end one past its range here
  // (minute 60, hour 24, month 13); nothing in this function carries it, so CalendarToSecs has to.
  CivilTime c = SecsToCalendar(out.s);
  if (c.second >= 30) ++c.minute;
  c.second = 0;
  if (level >= kLevelHours) {
    if (c.minute >= 30) ++c.hour;
    c.minute = 0;
  }
  if (level >= kLevelDays) {
    if (c.hour >= 12) ++c.day;
    c.hour = 0;
  }
  if (level >= kLevelMonths) {
    if (c.day >= 15) ++c.month;
    // Setting the day to 1 keeps a day such as the 31st from spilling over into another month
    // after the month was raised.
    c.day = 1;
  }
  out.s = CalendarToSecs(c);
  out.ns = 0;
  return out;
}

// t - ws in the unit that positions are measured in at a level: whole
// seconds above level 3, milliseconds at level 3, microseconds at level 2 and
// nanoseconds below. (Windows of those levels are short enough that the
// differences never overflow.)
int64_t PositionUnits(AxisTime t, AxisTime ws, int level) {
  // dns may be negative when t has the smaller nanosecond part; the term in ds makes up for it.
  const int64_t ds = t.s - ws.s;
  const int64_t dns = static_cast<int64_t>(t.ns) - ws.ns;
  if (level > kLevelSeconds) return ds;
  if (level == kLevelSeconds) return ds * 1000 + FloorDiv(dns, 1000000);
  if (level == kLevelMilliseconds) return ds * 1000000 + FloorDiv(dns, 1000);
  return ds * kNanosPerSecond + dns;
}

// Pixel position of t on an axis of `length` pixels from ws to we.
int Position(AxisTime t, AxisTime ws, AxisTime we, int level, int length) {
  const int64_t span = PositionUnits(we, ws, level);
  if (span <= 0) return 0;
  // Multiplying before dividing keeps the precision; the floor puts a time between two pixels on
  // the left one.
  return static_cast<int>(FloorDiv(static_cast<int64_t>(length) * PositionUnits(t, ws, level), span));
}

// The number of trailing fraction digits that a step makes redundant: 1 for 20, 2 for 500.
int CountTens(int64_t step) {
  int n = 0;
  while (step >= 10) {
    step /= 10;
    ++n;
  }
  return n;
}

bool IsPowerOfTen(int64_t step) {
  // Zero would divide by ten without end below, so it's refused first.
  if (step < 1) return false;
  while (step % 10 == 0) step /= 10;
  return step == 1;
}

void ReplacePoints(char* text) {
  for (; *text; ++text)
    if (*text == '.') *text = DecimalSeparator();
}

// What stays the same for all steps tried on one axis. WindowFor derives the part that depends on
// level and step.
struct AxisContext {
  AxisCanvas* canvas;
  AxisTime start;
  AxisTime end;
  int length;  // axis length in pixels
  int room;    // room for the last label, less half the width of "0"
  int gap;     // width of "00"
  bool dayCount;
  bool longLabels;
};

// The window as one level and step sees it: start and end rounded to whole
// units of the level below (whole months for yearly steps).
struct AxisWindow {
  AxisTime start;
  AxisTime end;
  bool longLabels;
};

AxisWindow WindowFor(const AxisContext& ctx, int level, int64_t step) {
  AxisWindow w{ctx.start, ctx.end, ctx.longLabels};
  // Rounding yearly steps only to days would leave the window's ends inside a month, while their
  // ticks fall on the first of a month.
  if (level == kLevelMonths && step >= 12) {
    w.start = RoundToLevelUnit(w.start, kLevelMonths);
    w.end = RoundToLevelUnit(w.end, kLevelMonths);
  } else if (level > kLevelNanoseconds) {
    w.start = RoundToLevelUnit(w.start, level - 1);
    w.end = RoundToLevelUnit(w.end, level - 1);
  }
  // Within one day the day field would be the same on each label, so the short form is enough.
  if (level == kLevelMinutes && SameCalendarDay(w.start, w.end)) w.longLabels = false;
  return w;
}

AxisTime FirstTick(const AxisWindow& w, int level, int64_t step, bool dayCount) {
  AxisTime tick = RoundUpToTick(w.start, level, step, dayCount);
  // RoundUpToTick first rounds to the level's unit and can therefore land before the start:
  // 10:00:20 with a step of one minute gives 10:00, and the next tick, 10:01, is the first one
  // inside.
  if (Before(tick, w.start)) tick = AdvanceTick(tick, level, step);
  return tick;
}

int LabelWidth(const AxisContext& ctx, AxisTime t, int level, int64_t step, bool longForm) {
  char label[kTickLabelSize];
  FormatTickLabel(label, sizeof label, t, level, step, longForm, ctx.dayCount);
  return ctx.canvas->TextWidth(label);
}

// How well one step fits: 0 two or more ticks with a fitting last label, 1
// three or more with a last label that does not fit, 2 one fitting tick or
// two with a last label that does not fit, 3 one tick that does not fit, 4
// labels touch or too many ticks, 5 no tick in the window.
int TryTickStep(const AxisContext& ctx, int level, int64_t step) {
  const AxisWindow w = WindowFor(ctx, level, step);
  // Rounding can collapse a short window at a coarse level, which leaves nothing to place.
  if (!Before(w.start, w.end)) return 5;
  AxisTime tick = FirstTick(w, level, step, ctx.dayCount);
  if (Before(w.end, tick)) return 5;

  int count = 0;
  int lastPos = 0;
  int lastWidth = 0;
  while (!Before(w.end, tick)) {
    // Giving up here also bounds the work for a step far too fine for the window.
    if (++count > kMaxAxisTicks) return 4;
    const int pos = Position(tick, w.start, w.end, level, ctx.length);
    const int width = LabelWidth(ctx, tick, level, step, w.longLabels);
    // Compares with the tick just before, as a step is accepted only if neighbouring labels keep
    // the gap. LayoutTicks is more lenient and skips labels instead.
    if (count > 1 && pos < lastPos + lastWidth + ctx.gap) return 4;
    lastPos = pos;
    lastWidth = width;
    tick = AdvanceTick(tick, level, step);
  }
  // Only the last label is tested against the end, as the others stand to its left.
  const bool fits = lastPos + lastWidth < ctx.length + ctx.room;
  // The order of the tests matters: two ticks whose last label doesn't fit fall through to 2, and
  // so does a single tick that fits.
  if (count >= 2 && fits) return 0;
  if (count >= 3) return 1;
  if (count == 1 && !fits) return 3;
  return 2;
}

// One major tick, with pos counted from the axis's left end and not yet shifted by the request's
// left pixel. The text is kept even if it isn't to be shown.
struct AxisTick {
  int pos;
  bool labelled;
  char label[kTickLabelSize];
};

// The ticks of one step as they are drawn: a label is left out where it
// would touch the previous one or run past the room at the end.
std::vector<AxisTick> LayoutTicks(const AxisContext& ctx, int level, int64_t step) {
  std::vector<AxisTick> ticks;
  const AxisWindow w = WindowFor(ctx, level, step);
  if (!Before(w.start, w.end)) return ticks;
  AxisTime t = FirstTick(w, level, step, ctx.dayCount);
  bool anyDrawn = false;
  int drawnEnd = 0;
  // The cap is needed because BuildTimeAxis also lays out a step that TryTickStep refused, perhaps
  // for having too many ticks.
  while (!Before(w.end, t) && static_cast<int>(ticks.size()) < kMaxDrawnTicks) {
    AxisTick tick;
    tick.pos = Position(t, w.start, w.end, level, ctx.length);
    FormatTickLabel(tick.label, sizeof tick.label, t, level, step, w.longLabels, ctx.dayCount);
    const int width = ctx.canvas->TextWidth(tick.label);
    // The distance is measured from the last label shown, not from the last tick. After a skipped
    // label the next one gets another chance.
    tick.labelled = !(anyDrawn && tick.pos < drawnEnd + ctx.gap) && tick.pos + width < ctx.length + ctx.room;
    if (tick.labelled) {
      anyDrawn = true;
      drawnEnd = tick.pos + width;
    }
    ticks.push_back(tick);
    t = AdvanceTick(t, level, step);
  }
  return ticks;
}

int LabelledCount(const std::vector<AxisTick>& ticks) {
  int n = 0;
  for (const AxisTick& t : ticks) n += t.labelled ? 1 : 0;
  return n;
}

// Whether a major step may be split into n parts so that the minor ticks fall on round values.
// Yearly steps are judged in years, so 24 months count as 2.
bool SubdivisionAllowed(int level, int64_t step, int n) {
  const bool yearly = level == kLevelMonths && step >= 12;
  const int64_t unitStep = yearly ? step / 12 : step;
  // A step of one unit is split into parts of the next smaller unit: one minute into 2, 3, 4 or 6
  // parts gives 30, 20, 15 or 10 seconds.
  if (!yearly && step == 1) {
    if (level >= kLevelMicroseconds && level <= kLevelSeconds) return n == 2 || n == 5;
    if (level >= kLevelMinutes && level <= kLevelDays) return n == 2 || n == 3 || n == 4 || n == 6;
    if (level == kLevelMonths) return n == 2 || n == 3 || n == 4;
  }
  if (yearly && unitStep == 1) return n == 2 || n == 4;
  if ((level <= kLevelMilliseconds || level == kLevelDays || yearly) && IsPowerOfTen(unitStep))
    return n == 2 || n == 5;
  // Other steps must divide evenly. For seconds and minutes, a part above 2 must also be a
  // multiple of 5: 30 can be split by 6 into fives, but not by 5 into sixes.
  if (unitStep % n != 0) return false;
  const int64_t part = unitStep / n;
  if ((level == kLevelSeconds || level == kLevelMinutes) && part > 2 && part % 5 != 0) return false;
  return true;
}

// Minor ticks between and around 2 to 9 major ticks, as positions (not yet
// negated) in ascending order.
std::vector<int> MinorTicks(const std::vector<int>& majors, int level, int64_t step, int length) {
  std::vector<int> minors;
  const int count = static_cast<int>(majors.size());
  if (count < 2 || count > 9) return minors;
  // The first allowed subdivision that gives at least 9 minor intervals,
  // else the largest allowed one.
  int n = 0;
  // With four majors 10 seconds apart, 2 gives only 6 intervals, 3 and 4 are not allowed, and 5
  // gives 15 and ends the search. With two majors 9 is out of reach, so the largest allowed value
  // remains.
  for (int k = 2; k <= 6; ++k) {
    if (!SubdivisionAllowed(level, step, k)) continue;
    n = k;
    if ((count - 1) * k >= 9) break;
  }
  if (n == 0) return minors;
  // The first interval sets the spacing used outside the majors, where there is no second major to
  // measure against.
  const double spacing = static_cast<double>(majors[1] - majors[0]) / n;
  if (!(spacing > 0)) return minors;

  // Walks left from the first major to the axis start. The positions come out descending, hence
  // the reversal afterwards.
  for (int k = 1;; ++k) {
    const double x = majors[0] - k * spacing;
    if (x < 0) break;
    minors.push_back(static_cast<int>(std::floor(x + 0.5)));
  }
  std::reverse(minors.begin(), minors.end());
  for (int i = 0; i + 1 < count; ++i) {
    // Each interval is divided by its own width, since months differ in length and pixel rounding
    // varies.
    const double interval = majors[i + 1] - majors[i];
    for (int k = 1;; ++k) {
      const double x = majors[i] + std::floor(k * interval / n + 0.5);
      // Stopping half a spacing short of the next major keeps a minor tick from doubling it.
      if (x > majors[i + 1] - spacing / 2) break;
      minors.push_back(static_cast<int>(x));
    }
  }
  for (int k = 1;; ++k) {
    const double x = majors[count - 1] + k * spacing;
    if (x > length) break;
    minors.push_back(static_cast<int>(std::floor(x + 0.5)));
  }
  return minors;
}

}  // namespace

CivilTime SecsToCalendar(int64_t s) { return SecondsToCivil(s + kEpoch1990Seconds); }

int64_t CalendarToSecs(const CivilTime& c) { return CivilToSeconds(c) - kEpoch1990Seconds; }

// True only if b is strictly later than a. diff may be null; a negative difference is normalised
// as well, so 1 ns backwards is stored as -1 s and 999999999 ns.
bool TimeDiff(AxisTime a, AxisTime b, AxisTime* diff) {
  const AxisTime d = Normalise(b.s - a.s, static_cast<int64_t>(b.ns) - a.ns);
  if (diff) *diff = d;
  return d.s > 0 || (d.s == 0 && d.ns > 0);
}

bool SameCalendarDay(AxisTime a, AxisTime b) {
  // Rounding down keeps times before the epoch on their proper day; truncation would merge the
  // days on either side of it.
  return FloorDiv(a.s, kSecondsPerDay) == FloorDiv(b.s, kSecondsPerDay);
}

// Picks a level whose unit is well below the window's length, so that several ticks can fall
// inside: a window of 1 to 60 seconds starts at milliseconds. An end before the start gives
// nanoseconds.
int ChooseTimeLevel(AxisTime start, AxisTime end, bool dayCount) {
  AxisTime d;
  TimeDiff(start, end, &d);
  if (d.s < 0 || (d.s == 0 && d.ns < 1000)) return kLevelNanoseconds;
  if (d.s < 1) return kLevelMicroseconds;
  if (d.s < 60) return kLevelMilliseconds;
  if (d.s < 3600) return kLevelSeconds;
  if (d.s < kSecondsPerDay) return kLevelMinutes;
  const CivilTime a = SecsToCalendar(start.s);
  const CivilTime b = SecsToCalendar(end.s);
  // Counts calendar months without regard to the day. December to the following January is years =
  // 1 and months = -11, which the borrow turns into 0 and 1, so the level is hours.
  int64_t years = b.year - a.year;
  int months = b.month - a.month;
  if (months < 0) {
    months += 12;
    --years;
  }
  if (years == 0 && months <= 1) return kLevelHours;
  // A day count has no months, so long windows stay at days.
  if (years >= 2) return dayCount ? kLevelDays : kLevelMonths;
  return kLevelDays;
}

// The step to try at a position of a level's list, in the level's own unit and ascending. 0 marks
// the end of the list, which is how BuildTimeAxis knows to move to the next level.
int64_t TimeStepCandidate(int level, int index, bool dayCount) {
  static const int64_t kSeconds[] = {1, 5, 10, 20, 30};
  static const int64_t kHours[] = {1, 6, 12};
  static const int64_t kMonths[] = {1, 2, 3, 6};
  if (index < 0) return 0;
  // The 1-2-5 series 1, 2, 5, 10, 20, 50, ... up to `count` values.
  auto series = [](int i, int count) -> int64_t {
    // Index 7 takes mantissa 2 and two factors of ten, which gives 200.
    if (i >= count) return 0;
    static const int64_t kMantissa[] = {1, 2, 5};
    int64_t v = kMantissa[i % 3];
    for (int k = 0; k < i / 3; ++k) v *= 10;
    return v;
  };
  switch (level) {
    case kLevelNanoseconds:
    case kLevelMilliseconds: return series(index, 9);
    case kLevelMicroseconds: return series(index, 18);
    case kLevelSeconds:
    case kLevelMinutes: return index < 5 ? kSeconds[index] : 0;
    case kLevelHours: return index < 3 ? kHours[index] : 0;
    case kLevelDays: return series(index, dayCount ? 16 : 5);
    case kLevelMonths:
      if (index < 4) return kMonths[index];
      // After the monthly steps come years expressed in months, from 12 up to 12 * 200 = 2400.
      return index < 12 ? 12 * series(index - 4, 8) : 0;
    default: return 0;
  }
}

// The first multiple of step at or after t, once t has been rounded to the level's unit. That
// rounding can move t back, so a caller that needs a tick inside its window must check, as
// FirstTick does.
AxisTime RoundUpToTick(AxisTime t, int level, int64_t step, bool dayCount) {
  // Keeps CeilToMultiple from dividing by zero.
  if (step < 1) step = 1;
  t = RoundToLevelUnit(t, level);
  switch (level) {
    // Multiples are counted within the second. One that reaches the full second is carried over by
    // Normalise.
    case kLevelNanoseconds: return Normalise(t.s, CeilToMultiple(t.ns, step));
    case kLevelMicroseconds: return Normalise(t.s, CeilToMultiple(t.ns / 1000, step) * 1000);
    case kLevelMilliseconds: return Normalise(t.s, CeilToMultiple(t.ns / 1000000, step) * 1000000);
    case kLevelDays:
      // Multiples of days make sense only when days are counted from the epoch. With dates the
      // step is ignored here, and ticks start at the rounded day.
      if (dayCount) t.s = CeilToMultiple(FloorDiv(t.s, kSecondsPerDay), step) * kSecondsPerDay;
      return t;
    default: break;
  }
  if (level < kLevelSeconds || level > kLevelMonths) return t;
  CivilTime c = SecsToCalendar(t.s);
  switch (level) {
    // Counted within the minute: 47 with step 20 gives 60, which is left for CalendarToSecs to
    // carry into the next minute.
    case kLevelSeconds: c.second = static_cast<int>(CeilToMultiple(c.second, step)); break;
    case kLevelMinutes: c.minute = static_cast<int>(CeilToMultiple(c.minute, step)); break;
    case kLevelHours: c.hour = static_cast<int>(CeilToMultiple(c.hour, step)); break;
    case kLevelMonths:
      if (step < 12) {
        // Months are counted from 0 for the multiple, so quarters start in January: May is 4, goes
        // up to 6 and becomes July.
        c.month = static_cast<int>(CeilToMultiple(c.month - 1, step)) + 1;
      } else {
        // Yearly ticks: half a year and more is the next year; the year is a
        // multiple of the step in years counted from 1900.
        if (c.month - 1 >= 6) ++c.year;
        c.month = 1;
        // August 2023 with a step of 60 months first becomes 2024, then 124 years from 1900 rise
        // to 125, giving 2025.
        c.year = CeilToMultiple(c.year - 1900, step / 12) + 1900;
      }
      break;
    default: break;
  }
  AxisTime out;
  out.s = CalendarToSecs(c);
  return out;
}

// The tick after t. Expects a t from RoundUpToTick or an earlier call, as it only adds the step
// and doesn't align.
AxisTime AdvanceTick(AxisTime t, int level, int64_t step) {
  switch (level) {
    case kLevelNanoseconds: return Normalise(t.s, t.ns + step);
    case kLevelMicroseconds: return Normalise(t.s, t.ns + step * 1000);
    case kLevelMilliseconds: return Normalise(t.s, t.ns + step * 1000000);
    case kLevelSeconds: return Normalise(t.s + step, t.ns);
    case kLevelMinutes: return Normalise(t.s + step * 60, t.ns);
    case kLevelHours: return Normalise(t.s + step * 3600, t.ns);
    case kLevelDays: return Normalise(t.s + step * kSecondsPerDay, t.ns);
    case kLevelMonths: {
      // Months and years vary in length, so they are added to the calendar fields and not as
      // seconds. Ticks of this level stand on day 1, which exists in each month. A month above 12
      // is left to CivilToSeconds.
      CivilTime c = SecsToCalendar(t.s);
      if (step >= 12)
        c.year += step / 12;
      else
        c.month += static_cast<int>(step);
      return Normalise(CivilToSeconds(c.year, c.month, c.day, c.hour, c.minute, c.second) - kEpoch1990Seconds,
                       t.ns);
    }
    default: return Normalise(t.s + step, t.ns);
  }
}

// Writes the full text of the level first, then trims fraction digits, then drops the leading
// field for the short form. TryTickStep measures the very texts that LayoutTicks produces, so both
// must pass the same arguments.
void FormatTickLabel(char* out, int size, AxisTime t, int level, int64_t step, bool longForm, bool dayCount) {
  if (!out || size <= 0) return;
  char text[64];
  const CivilTime c = SecsToCalendar(t.s);
  const long long days = static_cast<long long>(FloorDiv(t.s, kSecondsPerDay));
  const long long year = static_cast<long long>(c.year);
  switch (level) {
    case kLevelNanoseconds: snprintf(text, sizeof text, "%1dns", t.ns % 1000); break;
    case kLevelMicroseconds: snprintf(text, sizeof text, ".%06d", t.ns / 1000); break;
    case kLevelMilliseconds:
      snprintf(text, sizeof text, "%02d:%02d.%03d", c.minute, c.second, t.ns / 1000000);
      break;
    case kLevelSeconds: snprintf(text, sizeof text, "%02d:%02d:%02d", c.hour, c.minute, c.second); break;
    case kLevelMinutes:
      if (dayCount)
        snprintf(text, sizeof text, "%02lld-%02d:%02d", days, c.hour, c.minute);
      else
        snprintf(text, sizeof text, "%02d-%02d:%02d", c.day, c.hour, c.minute);
      break;
    case kLevelHours:
      if (dayCount)
        snprintf(text, sizeof text, "%lld-%02d", days, c.hour);
      else
        snprintf(text, sizeof text, "%02d/%02d-%02d", c.month, c.day, c.hour);
      break;
    case kLevelDays:
      if (dayCount)
        snprintf(text, sizeof text, "%lld", days);
      else
        snprintf(text, sizeof text, "%4lld-%02d/%02d", year, c.month, c.day);
      break;
    default: snprintf(text, sizeof text, "%4lld-%02d", year, c.month); break;
  }
  if (level == kLevelMicroseconds || level == kLevelMilliseconds) {
    // A coarser step shows fewer fraction digits.
    int n = static_cast<int>(strlen(text)) - CountTens(step);
    const char* point = strchr(text, '.');
    // At least one digit stays after the point.
    if (point && n < point - text + 2) n = static_cast<int>(point - text) + 2;
    text[n] = 0;
  }
  const char* shown = text;
  if (!longForm && level >= kLevelMilliseconds) {
    // The short form leaves out the first field.
    const char* sep = strpbrk(text, ":-/");
    // "05:12.34" becomes "12.34". A plain day count such as "123" has no separator and stays
    // whole.
    if (sep) shown = sep + 1;
  }
  snprintf(out, static_cast<size_t>(size), "%s", shown);
  // Comes last, because the trimming above looks for '.'.
  ReplacePoints(out);
}

void DrawTimeUnitLabel(AxisCanvas* canvas, int level, bool longForm, int x, int y, char* out, bool dayCount) {
  static const char* const kShort[] = {"NNNns", ".MILMIC", "SS.MIL", "MM:SS",
                                       "HH:MM", "DD-HH",   "MM/DD",  "YYYY-MM"};
  static const char* const kLong[] = {"NNNns",    ".MILMIC",  "MM:SS.MIL",  "HH:MM:SS",
                                      "DD-HH:MM", "MM/DD-HH", "YYYY-MM/DD", "YYYY-MM"};
  // The level indexes the tables below, so it's brought into their range first.
  if (level < kLevelNanoseconds) level = kLevelNanoseconds;
  if (level > kLevelMonths) level = kLevelMonths;
  char text[kUnitLabelSize];
  if (level == kLevelDays && dayCount)
    snprintf(text, sizeof text, "DDD");
  else
    snprintf(text, sizeof text, "%s", longForm ? kLong[level] : kShort[level]);
  ReplacePoints(text);
  if (out) snprintf(out, kUnitLabelSize, "%s", text);
  // A negative y suppresses the drawing but still returns the text through out. A negative x is
  // passed on as its magnitude, with the last argument set to true.
  if (canvas && y >= 0) {
    if (x < 0)
      canvas->DrawText(-x, y, text, true);
    else
      canvas->DrawText(x, y, text, false);
  }
}

// Returns the number of major and minor ticks, or 0 if no axis can be built. canvas is required,
// as it measures the texts; ticks and unitText may be null.
int BuildTimeAxis(AxisCanvas* canvas, const TimeAxisRequest& request, std::vector<int>* ticks,
                  char* unitText) {
  // Cleared before the checks, so that a refused request doesn't leave an earlier axis's values
  // behind.
  if (ticks) ticks->clear();
  if (unitText) unitText[0] = 0;
  const int length = request.right - request.left;
  if (!canvas || length < kMinAxisPixels || request.lastLabelRoom < 0) return 0;
  const AxisTime start = Normalise(request.start.s, request.start.ns);
  const AxisTime end = Normalise(request.end.s, request.end.ns);
  if (!TimeDiff(start, end, nullptr)) return 0;

  const int zeroWidth = canvas->TextWidth("0");
  // Labels are drawn half a "0" to the right of their tick, so the room at the end shrinks by the
  // same amount.
  AxisContext ctx{canvas,
                  start,
                  end,
                  length,
                  request.lastLabelRoom - zeroWidth / 2,
                  canvas->TextWidth("00"),
                  request.dayCount,
                  request.longLabels};

  // Search the steps from the window's own level upwards.
  const int lastLevel = request.dayCount ? kLevelDays : kLevelMonths;
  int result = 5;
  int level = -1;
  int64_t step = 0;
  int fallbackLevel = -1, previousLevel = -1;
  int64_t fallbackStep = 0, previousStep = 0;
  // result carries over from the inner loop: 2 or less ends the search across levels too.
  for (int l = ChooseTimeLevel(start, end, request.dayCount); l <= lastLevel && result > 2; ++l) {
    for (int i = 0;; ++i) {
      const int64_t candidate = TimeStepCandidate(l, i, request.dayCount);
      if (candidate == 0) break;
      result = TryTickStep(ctx, l, candidate);
      if (result <= 2) {
        level = l;
        step = candidate;
        break;
      }
      // Remembers the first, and so finest, step with a single label that doesn't fit, for use if
      // nothing better turns up.
      if (result == 3 && fallbackLevel < 0) {
        fallbackLevel = l;
        fallbackStep = candidate;
      }
      // Reached only for refused steps, so this ends up as the step just before the accepted one,
      // possibly from the level below.
      previousLevel = l;
      previousStep = candidate;
    }
  }
  if (result > 2) {
    // No step gave even a single tick, so there is nothing to draw.
    if (fallbackLevel < 0) return 0;
    result = 3;
    level = fallbackLevel;
    step = fallbackStep;
  }

  std::vector<AxisTick> layout = LayoutTicks(ctx, level, step);
  if (result == 2 && previousLevel >= 0) {
    // One label (or two that do not fit) says little; a finer step shows
    // more labels even when some of its labels must be left out.
    std::vector<AxisTick> finer = LayoutTicks(ctx, previousLevel, previousStep);
    // The finer step replaces the accepted one only if it really shows two labels or more; level
    // and step must follow, as the unit text and minor ticks depend on them.
    if (LabelledCount(finer) > 1) {
      layout.swap(finer);
      level = previousLevel;
      step = previousStep;
    }
  }
  if (layout.empty()) return 0;

  // Worked out again because the finer step may have changed the level, and with it the label
  // form.
  const AxisWindow w = WindowFor(ctx, level, step);
  // Hour labels with a day count read like "12-06". The short unit "DD-HH" describes that, while
  // the long one names a month.
  const bool longUnit = w.longLabels && !(level == kLevelHours && request.dayCount);
  char unit[kUnitLabelSize];
  DrawTimeUnitLabel(canvas, level, longUnit, request.unitX, request.unitY, unit, request.dayCount);
  if (unitText) snprintf(unitText, kUnitLabelSize, "%s", unit);

  std::vector<int> majors;
  for (const AxisTick& t : layout) {
    majors.push_back(t.pos);
    if (t.labelled)
      canvas->DrawText(request.left + t.pos + zeroWidth / 2, request.labelBaseline, t.label, false);
  }
  const std::vector<int> minors = MinorTicks(majors, level, step, length);

  if (ticks) {
    // Ascending positions, each shifted by the left pixel with its sign kept.
    size_t m = 0;
    // Merges the two ascending lists. The sign tells the caller the kind of tick: positive for a
    // major with a label, negative for a minor or a major without one.
    for (const AxisTick& t : layout) {
      while (m < minors.size() && minors[m] < t.pos) ticks->push_back(-(minors[m++] + request.left));
      ticks->push_back(t.labelled ? t.pos + request.left : -(t.pos + request.left));
    }
    while (m < minors.size()) ticks->push_back(-(minors[m++] + request.left));
  }
  return static_cast<int>(layout.size() + minors.size());
}
