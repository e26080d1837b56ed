// The program's time base. Every time of the main program (reading, sample,
// record, begin and alarm times) is one double: seconds since 1990-01-01
// 00:00:00 of the local wall clock, 1/100 s resolution when read from the
// clock. Negative values are durations before the origin. Two times are equal
// when they differ by less than 1e-7.
#pragma once

#include <cstdint>

struct TimeParts {
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t hundredths = 0;
};

struct DateParts {
  uint16_t year = 0;
  uint8_t day = 0;
  uint8_t month = 0;  // 1..12
};

// The current time, updated at start and by every timer step.
double& Now();
// Settings key "timemode": 0 shows durations since the measurement's begin,
// 1 clock times (commands 1091 and 1092 switch it).
int& TimeDisplayMode();

// Clock years outside this range are taken as a clock that was never set and
// replaced by kClockYearMin. Every other check of a clock year uses the same
// bounds through IsClockYearValid.
constexpr int kClockYearMin = 1996;
constexpr int kClockYearMax = 2099;
inline bool IsClockYearValid(int year) { return year >= kClockYearMin && year <= kClockYearMax; }

// The PC's wall clock, as GetLocalTime gives it.
struct WallClock {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int milliseconds = 0;
};
// Reads the wall clock (through the test hook when one is set).
void ReadWallClock(WallClock* out);
// Platform half: the machine's local wall clock.
void PlatformReadWallClock(WallClock* out);
using WallClockHook = void (*)(WallClock* out);
WallClockHook SetWallClockHook(WallClockHook hook);

// The begin time of the running measurement (seconds since 1990), which the
// clock form of FormatTime adds to relative times. The acquisition installs
// its source; without one the begin is 0.
using BeginTimeSource = double (*)();
BeginTimeSource SetBeginTimeSource(BeginTimeSource source);
// The begin time that the clock form of FormatTime adds now (0 without a
// source): for callers that keep formatted clock texts and must see it move.
double CurrentBeginTime();

// The current wall-clock time. With `monotone` the result is corrected against
// Now for one-hour clock steps (daylight-saving changes). The caller decides
// whether the result becomes Now.
double GetTimeNow(int monotone);
// The local clock split into parts (either pointer may be null).
void GetLocalTimeParts(TimeParts* time, DateParts* date);
// Calendar seconds of 1990-01-01 00:00:00.
int64_t GetEpoch1990();
// The time of clock parts; 0 when not after the origin. Hundredths are ignored.
double MakeTime(const TimeParts& time, const DateParts& date);
// The same from plain numbers, for texts read as "%d.%d.%d" and "%d:%d:%d".
double MakeTimeOf(int year, int month, int day, int hour, int minute, int second);
// Splits a time into parts; hundredths are 0. Either pointer may be null.
void SplitTime(double t, TimeParts* time, DateParts* date);

// The rounding routines below add a tolerance before they cut: 1e-7, or one
// unit in the last place of x where that is larger. From 2007 on a time of
// today's dates is held to less than 1e-7 s (at 2026 to 2.4e-7 s), so
// 01:48:11.62 may be stored a hair below .62; a tolerance of 1e-7 alone
// would vanish in the addition and the time would read 01:48:11.619999.
double TimeTolerance(double x);
double FloorTime(double x);                 // floor(x + tolerance)
double FracTime(double x, double m);        // remainder modulo m in whole microseconds
double RoundToStep(double x, double step);  // nearest multiple of step, halves up
int64_t TimeSeconds(double t);              // whole seconds, with the tolerance
int TimeNanos(double t);                    // the fraction in nanoseconds, whole microseconds
// The fraction that FormatTime writes for nanos nanoseconds: the separator
// and the microseconds without their trailing zeros, nothing when there are
// none. Returns its length (at most 7); no end mark.
int TimeFractionText(int nanos, char separator, char* out);

// Size of FormatTime's result and of the caller's second text.
constexpr int kTimeTextSize = 50;
// Formats a time or a duration by code. The result is a static text that the
// next call overwrites. With a second text (kTimeTextSize bytes), clock forms
// put the time of day there and return the date alone. The fraction is in
// whole microseconds and uses DecimalSeparator; dates keep their points.
//
//   code      TimeDisplayMode 0 (durations)        TimeDisplayMode 1 (clock)
//   -6        dd.mm.yyyy hh:mm:ss.ffffff, trailing zeros removed (both modes)
//   -5        dd.mm.yyyy                            same
//   -4        dd.mm.yyyy hh:mm:ss                   same
//   -3        hh:mm:ss                              same
//   -2        yyyy.mm.dd                            same
//   -1, < -6  yyyy.mm.dd hh:mm:ss                   same
//   0         [dd - ]hh:mm:ss.ffffff, zeros cut     begin + t, yyyy.mm.dd hh:mm:ss.ffffff, zeros cut
//   1         hh:mm:ss                              time of day hh:mm:ss
//   2         mm:ss.fff                             of the time of day
//   3         ss.ffffff                             of the time of day
//   4         .ffffff                               of the time of day
//   5..9      hh:mm:ss.ffffff                       time of day hh:mm:ss.ffffff
//   10        clock form, trailing zeros removed    same
//   11        compact duration ("05.0", "01:05.25", "0.5", "01:00:00")
//   12, >= 15 clock form, six fraction digits       same
//   13        [dd - ]hh:mm:ss.ffffff                same
//   14        signed compact duration, hours up to 2399, no days
// Negative times give an empty text for every code but 14; an empty result
// becomes "0".
const char* FormatTime(double t, char* secondText, int code);
// FormatTime without its quick form of code 0, which every line of an export
// takes: the same texts, the tests compare the two.
const char* FormatTimeGeneral(double t, char* secondText, int code);
