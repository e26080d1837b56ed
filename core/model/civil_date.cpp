#include "core/model/civil_date.h"

// Day counting after H. Hinnant's "days_from_civil": years are shifted to
// start in March, so that the leap day is the last day of a shifted year.

int64_t DaysFromCivil(int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = FloorDiv(year, 400);
  const int64_t yearOfEra = year - era * 400;                                          // 0..399
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;  // 0..365
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int64_t* year, int* month, int* day) {
  days += 719468;
  const int64_t era = FloorDiv(days, 146097);
  const int64_t dayOfEra = days - era * 146097;  // 0..146096
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;  // 0..399
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // 0..11, March first
  *day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  *month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  *year = yearOfEra + era * 400 + (*month <= 2 ? 1 : 0);
}

int64_t CivilToSeconds(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                       int64_t second) {
  // Months carry into years first; everything below a month is a plain
  // number of seconds added to the first of the month.
  const int64_t monthIndex = month - 1;
  year += FloorDiv(monthIndex, 12);
  const int monthOfYear = static_cast<int>(FloorMod(monthIndex, 12)) + 1;
  const int64_t days = DaysFromCivil(year, monthOfYear, 1) + (day - 1);
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

int64_t CivilToSeconds(const CivilTime& c) {
  return CivilToSeconds(c.year, c.month, c.day, c.hour, c.minute, c.second);
}

CivilTime SecondsToCivil(int64_t seconds) {
  CivilTime c;
  const int64_t days = FloorDiv(seconds, 86400);
  const int64_t secondOfDay = seconds - days * 86400;
  CivilFromDays(days, &c.year, &c.month, &c.day);
  c.hour = static_cast<int>(secondOfDay / 3600);
  c.minute = static_cast<int>(secondOfDay / 60 % 60);
  c.second = static_cast<int>(secondOfDay % 60);
  return c;
}
