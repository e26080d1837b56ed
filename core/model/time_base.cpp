#include "core/model/time_base.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/double_rounding.h"
#include "common/settings_helpers.h"
#include "common/text_helpers.h"
#include "core/model/civil_date.h"

namespace {
double g_now = 0.0;
}  // namespace
double& Now() { return g_now; }
namespace {
int g_timeDisplayMode = 0;
}  // namespace
int& TimeDisplayMode() { return g_timeDisplayMode; }

namespace {

constexpr double kTolerance = 1e-7;
constexpr double kHour = 3600.0;
// Whole-second counts are kept far inside the range of int64_t and of exact
// doubles, so that absurd inputs still format without overflow.
constexpr double kSecondsLimit = 1e15;

double NoBeginTime() { return 0.0; }

struct TimeBaseModule {
  WallClockHook clockHook = nullptr;
  BeginTimeSource beginTime = &NoBeginTime;
  char result[kTimeTextSize] = {};
};
TimeBaseModule g_time;

// Appends formatted text to a buffer of `size` bytes, never beyond it.
void Append(char* buffer, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Append(char* buffer, int size, const char* format, ...) {
  const int used = static_cast<int>(strlen(buffer));
  if (used >= size - 1) return;
  va_list args;
  va_start(args, format);
  vsnprintf(buffer + used, static_cast<size_t>(size - used), format, args);
  va_end(args);
}

// Keeps `count` characters of `text` starting at `from` (fewer when shorter).
void KeepPart(char* text, int from, int count) {
  const int length = static_cast<int>(strlen(text));
  if (from >= length) {
    text[0] = 0;
    return;
  }
  int n = length - from;
  if (n > count) n = count;
  memmove(text, text + from, static_cast<size_t>(n));
  text[n] = 0;
}

// Removes trailing zeros of the fraction behind the last separator, then a
// separator left at the end.
void TrimFraction(char* text, char separator) {
  char* sep = strrchr(text, separator);
  if (!sep) return;
  int n = static_cast<int>(strlen(text));
  while (n > 0 && text[n - 1] == '0' && text + n - 1 > sep) --n;
  if (text + n - 1 == sep) --n;
  text[n] = 0;
}

// The six-digit fraction of nanoseconds with trailing zeros removed; at least
// one digit stays.
void FractionDigits(char* out, int size, int nanos) {
  char digits[16];
  snprintf(digits, sizeof digits, "%09d", nanos);
  int n = 6;
  while (n > 1 && digits[n - 1] == '0') --n;
  digits[n] = 0;
  snprintf(out, static_cast<size_t>(size), "%s", digits);
}

// yyyy.mm.dd written digit by digit (every field in its range): listings and
// exports format the date of every row.
void DateText(char* out, int year, int month, int day) {
  for (int i = 3; i >= 0; --i) {
    out[i] = static_cast<char>('0' + year % 10);
    year /= 10;
  }
  out[4] = '.';
  out[5] = static_cast<char>('0' + month / 10);
  out[6] = static_cast<char>('0' + month % 10);
  out[7] = '.';
  out[8] = static_cast<char>('0' + day / 10);
  out[9] = static_cast<char>('0' + day % 10);
  out[10] = 0;
}

// hh:mm:ss followed by the separator and six fraction digits.
void LongClockText(char* out, int size, int hours, int minutes, int seconds, int nanos) {
  // The usual case (every field in its range, room for the whole text) is
  // written digit by digit: this runs once per line of a long text export.
  const char sep = DecimalSeparator();
  if (sep != 0 && size > 15 && hours >= 0 && hours < 100 && minutes >= 0 && minutes < 100 && seconds >= 0 && seconds < 100 &&
      nanos >= 0 && nanos < 1000000000) {
    const int parts[3] = {hours, minutes, seconds};
    int k = 0;
    for (int i = 0; i < 3; ++i) {
      if (i) out[k++] = ':';
      out[k++] = static_cast<char>('0' + parts[i] / 10);
      out[k++] = static_cast<char>('0' + parts[i] % 10);
    }
    out[k++] = sep;
    int micros = nanos / 1000;
    for (int i = 5; i >= 0; --i) {
      out[k + i] = static_cast<char>('0' + micros % 10);
      micros /= 10;
    }
    out[k + 6] = 0;
    return;
  }
  char text[64];
  snprintf(text, sizeof text, "%02d:%02d:%02d%c%09d", hours, minutes, seconds, DecimalSeparator(), nanos);
  text[strlen(text) - 3] = 0;
  snprintf(out, static_cast<size_t>(size), "%s", text);
}

// The compact duration of codes 11 and 14: only the fields that carry
// information.
void CompactDuration(char* out, int size, int64_t days, int64_t hours, int minutes, int seconds, int nanos) {
  out[0] = 0;
  const bool hoursWritten = days > 0 || hours > 0;
  if (hoursWritten) Append(out, size, "%02lld:", static_cast<long long>(hours));
  const bool minutesWritten = hoursWritten || minutes > 0;
  if (minutesWritten) Append(out, size, "%02d", minutes);
  const bool secondsWritten = (minutesWritten && (days == 0 || nanos != 0)) || seconds > 0;
  if (secondsWritten) {
    Append(out, size, "%s%02d", minutesWritten ? ":" : "", seconds);
    if (!minutesWritten || nanos != 0) {
      Append(out, size, "%c", DecimalSeparator());
      if (nanos == 0) Append(out, size, "0");
    }
  } else if (nanos != 0) {
    Append(out, size, "0%c", DecimalSeparator());
  }
  if (nanos != 0) {
    char digits[16];
    FractionDigits(digits, sizeof digits, nanos);
    Append(out, size, "%s", digits);
  }
}

bool IsDurationForm(int code) {
  if (code == 11 || code == 13 || code == 14) return true;
  return code >= 0 && code <= 9 && TimeDisplayMode() == 0;
}

}  // namespace

void ReadWallClock(WallClock* out) {
  *out = WallClock();
  if (g_time.clockHook)
    g_time.clockHook(out);
  else
    PlatformReadWallClock(out);
}

WallClockHook SetWallClockHook(WallClockHook hook) {
  WallClockHook previous = g_time.clockHook;
  g_time.clockHook = hook;
  return previous;
}

BeginTimeSource SetBeginTimeSource(BeginTimeSource source) {
  BeginTimeSource previous = g_time.beginTime == &NoBeginTime ? nullptr : g_time.beginTime;
  g_time.beginTime = source ? source : &NoBeginTime;
  return previous;
}

double CurrentBeginTime() { return g_time.beginTime(); }

int TimeFractionText(int nanos, char separator, char* out) {
  int micros = nanos / 1000;
  if (micros == 0) return 0;
  // At most five trailing zeros: taken off three, two and one at a time.
  int digits = 6;
  if (micros % 1000 == 0) micros /= 1000, digits -= 3;
  if (micros % 100 == 0) micros /= 100, digits -= 2;
  if (micros % 10 == 0) micros /= 10, digits -= 1;
  out[0] = separator;
  for (int i = digits; i >= 1; --i) {
    out[i] = static_cast<char>('0' + micros % 10);
    micros /= 10;
  }
  return digits + 1;
}

double GetTimeNow(int monotone) {
  WallClock clock;
  ReadWallClock(&clock);
  const int hundredths = (clock.milliseconds % 1000) / 10;
  // A clock that was never set shows a year far off; its times start in 1996.
  if (!IsClockYearValid(clock.year)) clock.year = kClockYearMin;
  TimeParts time;
  time.hour = static_cast<uint8_t>(clock.hour);
  time.minute = static_cast<uint8_t>(clock.minute);
  time.second = static_cast<uint8_t>(clock.second);
  DateParts date;
  date.year = static_cast<uint16_t>(clock.year);
  date.month = static_cast<uint8_t>(clock.month);
  date.day = static_cast<uint8_t>(clock.day);
  double t = MakeTime(time, date) + hundredths * 0.01;

  if (monotone && std::fabs(Now()) >= kTolerance) {
    // The end of daylight-saving time sets the wall clock back by an hour;
    // the program's times keep rising by staying an hour ahead. Small
    // corrections of the clock (time synchronisation) are not such a step:
    // they would otherwise put every later time an hour ahead for months.
    if (Now() - t > kTolerance && Now() - t > kHour / 2 && Now() >= kHour - kTolerance) t += kHour;
    // A jump forward by more than an hour is taken back by one hour.
    if (t - (Now() + kHour) > kTolerance) t -= kHour;
  }
  return t;
}

void GetLocalTimeParts(TimeParts* time, DateParts* date) {
  WallClock clock;
  ReadWallClock(&clock);
  if (time) {
    time->hour = static_cast<uint8_t>(clock.hour);
    time->minute = static_cast<uint8_t>(clock.minute);
    time->second = static_cast<uint8_t>(clock.second);
    time->hundredths = static_cast<uint8_t>((clock.milliseconds % 1000) / 10);
  }
  if (date) {
    date->year = static_cast<uint16_t>(clock.year);
    date->month = static_cast<uint8_t>(clock.month);
    date->day = static_cast<uint8_t>(clock.day);
  }
}

int64_t GetEpoch1990() { return CivilToSeconds(1990, 1, 1, 0, 0, 0); }

double MakeTime(const TimeParts& time, const DateParts& date) {
  const int64_t seconds =
      CivilToSeconds(date.year, date.month, date.day, time.hour, time.minute, time.second) - GetEpoch1990();
  return seconds <= 0 ? 0.0 : static_cast<double>(seconds);
}

double MakeTimeOf(int year, int month, int day, int hour, int minute, int second) {
  TimeParts t;
  t.hour = static_cast<uint8_t>(hour);
  t.minute = static_cast<uint8_t>(minute);
  t.second = static_cast<uint8_t>(second);
  DateParts d;
  d.year = static_cast<uint16_t>(year);
  d.month = static_cast<uint8_t>(month);
  d.day = static_cast<uint8_t>(day);
  return MakeTime(t, d);
}

void SplitTime(double t, TimeParts* time, DateParts* date) {
  const CivilTime c = SecondsToCivil(TimeSeconds(t) + GetEpoch1990());
  if (time) {
    time->hour = static_cast<uint8_t>(c.hour);
    time->minute = static_cast<uint8_t>(c.minute);
    time->second = static_cast<uint8_t>(c.second);
    time->hundredths = 0;
  }
  if (date) {
    date->year = static_cast<uint16_t>(c.year);
    date->month = static_cast<uint8_t>(c.month);
    date->day = static_cast<uint8_t>(c.day);
  }
}

namespace {

// floor(x) and fmod(x, 1) without the library calls for every x whose
// whole part fits 63 bits (both are exact there: the whole part and the
// fraction of a double are doubles); others go to the library.
constexpr double kWholeLimit = 9.2e18;
// The argument as the library's floor and fmod see it: a double. The 32-bit
// build would otherwise keep a sum such as x + tolerance in the x87 unit's
// wider registers, and its cut could differ from the library's by one.
inline double AsArgument(double x) {
#if FLT_EVAL_METHOD != 0
  return AsStoredDouble(x);
#else
  return x;
#endif
}

double FloorOf(double x) {
  x = AsArgument(x);
  if (!(x > -kWholeLimit && x < kWholeLimit)) return std::floor(x);
  const double whole = static_cast<double>(static_cast<int64_t>(x));  // toward zero
  if (whole == x) return x;  // keeps the sign of a zero, as floor does
  return whole > x ? whole - 1.0 : whole;
}
double FractionOf(double x) {
  x = AsArgument(x);
  if (!(x > -kWholeLimit && x < kWholeLimit)) return std::fmod(x, 1.0);
  return x - static_cast<double>(static_cast<int64_t>(x));
}

}  // namespace

double TimeTolerance(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const uint64_t exponent = (bits >> 52) & 0x7FF;
  // Infinities and NaN keep the plain tolerance; below 2^29 s (the year
  // 2007) a unit in the last place is smaller than it.
  if (exponent == 0x7FF || exponent < 1023 + 29) return kTolerance;
  const uint64_t ulpBits = (exponent - 52) << 52;
  double ulp;
  std::memcpy(&ulp, &ulpBits, sizeof ulp);
  return ulp > kTolerance ? ulp : kTolerance;
}

double FloorTime(double x) { return FloorOf(x + TimeTolerance(x)); }

double FracTime(double x, double m) {
  const double guarded = x + TimeTolerance(x);
  const double rest = m == 1.0 ? FractionOf(guarded) : std::fmod(AsArgument(guarded), m);
  const double r = FloorOf(rest * 1e6 + 0.1) * 1e-6;
  return std::isfinite(r) ? r : 0.0;
}

double RoundToStep(double x, double step) {
  if (!(step > 0.0)) return x;  // no grid: nothing to round to
  return std::floor((x + step / 2 + TimeTolerance(x)) / step) * step;
}

int64_t TimeSeconds(double t) {
  double v = FloorTime(t) + 0.5;
  if (std::isnan(v)) return 0;
  if (v > kSecondsLimit) v = kSecondsLimit;
  if (v < -kSecondsLimit) v = -kSecondsLimit;
  return static_cast<int64_t>(v);
}

int TimeNanos(double t) {
  const double v = FracTime(t, 1.0) * 1e9 + 0.5;
  if (!(v > -1e9 && v < 1e9)) return 0;
  return static_cast<int>(v);
}

namespace {

char* TwoDigits(char* out, int v) {
  out[0] = static_cast<char>('0' + v / 10);
  out[1] = static_cast<char>('0' + v % 10);
  return out + 2;
}

// hh:mm:ss, then the separator and the fraction in microseconds without its
// trailing zeros (nothing of it when it is zero), and the end mark.
char* ClockWithFraction(char* out, int hours, int minutes, int seconds, int nanos, char sep) {
  out = TwoDigits(out, hours);
  *out++ = ':';
  out = TwoDigits(out, minutes);
  *out++ = ':';
  out = TwoDigits(out, seconds);
  out += TimeFractionText(nanos, sep, out);
  *out = 0;
  return out;
}

// Code 0 written straight into the result, for the forms that every line of
// a listing, export or table takes: the separator a point or a comma, every
// field in its range. False leaves the other forms to the general path.
bool FormatCodeZero(char* result, char* secondText, int64_t s, int nanos, char sep) {
  if ((sep != '.' && sep != ',') || s < 0 || nanos < 0 || nanos >= 1000000000) return false;
  char* out = result;
  if (TimeDisplayMode() == 0) {
    const int64_t days = s / 86400;
    if (days > 0) {
      // At least two digits, as "%02lld".
      char digits[24];
      int k = 0;
      for (int64_t d = days; d > 0 || k < 2; d /= 10) digits[k++] = static_cast<char>('0' + d % 10);
      while (k > 0) *out++ = digits[--k];
      *out++ = ' ';
      *out++ = '-';
      *out++ = ' ';
    }
    ClockWithFraction(out, static_cast<int>(s % 86400 / 3600), static_cast<int>(s % 3600 / 60),
                      static_cast<int>(s % 60), nanos, sep);
    return true;
  }
  if (secondText) return false;
  const CivilTime c = SecondsToCivil(s + TimeSeconds(g_time.beginTime()) + GetEpoch1990());
  if (c.year < 0 || c.year > 9999) return false;
  DateText(out, static_cast<int>(c.year), c.month, c.day);
  out[10] = ' ';
  ClockWithFraction(out + 11, c.hour, c.minute, c.second, nanos, sep);
  return true;
}

}  // namespace

const char* FormatTime(double t, char* secondText, int code) {
  if (code == 0 && t >= -kTolerance) {
    if (secondText) secondText[0] = 0;
    if (FormatCodeZero(g_time.result, secondText, TimeSeconds(t), TimeNanos(t), DecimalSeparator()))
      return g_time.result;
  }
  return FormatTimeGeneral(t, secondText, code);
}

const char* FormatTimeGeneral(double t, char* secondText, int code) {
  char* result = g_time.result;
  result[0] = 0;
  if (secondText) secondText[0] = 0;

  bool negative = false;
  if (code == 14) {
    if (t < 0) {
      t = -t;
      negative = true;
    }
  } else if (t < -kTolerance) {
    return result;
  }

  int64_t s = TimeSeconds(t);
  const int n = TimeNanos(t);
  const char sep = DecimalSeparator();

  char prefix[kTimeTextSize] = "";    // the date or the day prefix
  char timePart[kTimeTextSize] = "";  // the duration or the time of day
  const bool duration = IsDurationForm(code);
  if (duration) {
    int64_t days, hours;
    if (code == 14) {
      days = 0;
      hours = s / 3600 % 2400;
    } else {
      days = s / 86400;
      hours = s % 86400 / 3600;
    }
    const int minutes = static_cast<int>(s % 3600 / 60);
    const int seconds = static_cast<int>(s % 60);
    if (days > 0) snprintf(prefix, sizeof prefix, "%02lld - ", static_cast<long long>(days));
    if (code == 11 || code == 14)
      CompactDuration(timePart, sizeof timePart, days, hours, minutes, seconds, n);
    else
      LongClockText(timePart, sizeof timePart, static_cast<int>(hours), minutes, seconds, n);
  } else {
    if (code >= 0) s += TimeSeconds(g_time.beginTime());
    const CivilTime c = SecondsToCivil(s + GetEpoch1990());
    const long long year = static_cast<long long>(c.year);
    if (code == -6 || code == -5 || code == -4)
      snprintf(prefix, sizeof prefix, "%02d.%02d.%04lld", c.day, c.month, year);
    else if (year >= 0 && year <= 9999 && c.month >= 0 && c.month < 100 && c.day >= 0 && c.day < 100)
      DateText(prefix, static_cast<int>(year), c.month, c.day);
    else
      snprintf(prefix, sizeof prefix, "%04lld.%02d.%02d", year, c.month, c.day);
    if (code == -2 || code == -5) {
      // date only
    } else if (code < 0 && code != -6) {
      snprintf(timePart, sizeof timePart, "%02d:%02d:%02d", c.hour, c.minute, c.second);
    } else {
      LongClockText(timePart, sizeof timePart, c.hour, c.minute, c.second, n);
    }
  }

  switch (code) {
    case -6:
    case 0:
    case 10: TrimFraction(timePart, sep); break;
    case 1:
      KeepPart(timePart, 0, 8);  // hh:mm:ss
      break;
    case 2:
      KeepPart(timePart, 3, 9);  // mm:ss.fff
      break;
    case 3:
      KeepPart(timePart, 6, 9);  // ss.ffffff
      break;
    case 4:
      KeepPart(timePart, 8, kTimeTextSize);  // separator and fraction
      break;
    default: break;
  }

  if (duration) {
    CopyBounded(result, prefix, kTimeTextSize);
    AppendBounded(result, timePart, kTimeTextSize);
  } else if (code == -3) {
    CopyBounded(result, timePart, kTimeTextSize);
  } else if (secondText) {
    CopyBounded(result, prefix, kTimeTextSize);
    CopyBounded(secondText, timePart, kTimeTextSize);
  } else {
    CopyBounded(result, prefix, kTimeTextSize);
    if (timePart[0]) {
      AppendBounded(result, " ", kTimeTextSize);
      AppendBounded(result, timePart, kTimeTextSize);
    }
  }

  if (code >= 1 && code <= 9 && (!secondText || !secondText[0])) CopyBounded(result, timePart, kTimeTextSize);

  if (code == 14 && negative && result[0]) {
    char text[kTimeTextSize] = "-";
    result[48] = 0;
    AppendBounded(text, result, kTimeTextSize);
    CopyBounded(result, text, kTimeTextSize);
  }
  if (!result[0]) snprintf(result, kTimeTextSize, "0");
  return result;
}
