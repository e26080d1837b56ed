// Calendar arithmetic of the program's own: proleptic Gregorian dates and
// seconds counted without any time zone or daylight offset. The program runs
// with "TZ=GMT0", so these give the same results as the C library's calendar
// routines would there, but identically in every build and for every year.
#pragma once

#include <cstdint>

// A broken-down calendar time. Month is 1..12, day 1..31 once normalised.
struct CivilTime {
  int64_t year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Calendar seconds of 1990-01-01 00:00:00, the origin of every program time.
constexpr int64_t kEpoch1990Seconds = 631152000;

// Days since 1970-01-01 of a valid date (month 1..12).
int64_t DaysFromCivil(int64_t year, int month, int day);
// The date of a day count since 1970-01-01.
void CivilFromDays(int64_t days, int64_t* year, int* month, int* day);

// Calendar seconds (since 1970-01-01 00:00:00) of a broken-down time whose
// fields may lie outside their ranges: they carry over as they would through
// mktime (month 13 is January of the next year, day 0 the last of the month
// before, and so on).
int64_t CivilToSeconds(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                       int64_t second);
int64_t CivilToSeconds(const CivilTime& c);
// The broken-down time of calendar seconds.
CivilTime SecondsToCivil(int64_t seconds);

// Floor division and the matching non-negative remainder.
inline int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
inline int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }
