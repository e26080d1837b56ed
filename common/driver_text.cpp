#include "common/driver_text.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>

#include "common/platform.h"

namespace {

// Appends with the bound of the output buffer.
void Append(char* out, int size, const char* text) {
  if (size <= 0) return;
  int used = static_cast<int>(strnlen(out, size - 1));
  int room = size - 1 - used;
  int n = static_cast<int>(strlen(text));
  if (n > room) n = room;
  memcpy(out + used, text, n);
  out[used + n] = 0;
}

void Copy(char* out, int size, const std::string& text) {
  if (size <= 0) return;
  out[0] = 0;
  Append(out, size, text.c_str());
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  char buf[128];
  va_list args;
  va_start(args, format);
  vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

std::string Rounded(double x) {
  std::string s;
  if (x < 0) {
    s = "-";
    x = -x;
  }
  // 1e300 prints 301 digits: room for every finite double.
  char buf[400];
  snprintf(buf, sizeof buf, "%.0lf", x + 0.000001);
  return s + buf;
}

// Text of value x 10^decimals rounded, with the decimal character inserted
// before the last `decimals` digits (decimals > 0).
std::string FixedDecimals(double value, int decimals, char decimalChar) {
  for (int i = 0; i < decimals; ++i) value *= 10;
  std::string t = Rounded(value);
  bool negative = !t.empty() && t[0] == '-';
  std::string digits = negative ? t.substr(1) : t;
  int n = static_cast<int>(digits.size());
  if (decimals <= 0) return t;
  if (n > decimals) return t.substr(0, t.size() - decimals) + decimalChar + t.substr(t.size() - decimals);
  return std::string(negative ? "-0" : "0") + decimalChar + std::string(decimals - n, '0') + digits;
}

// Number texts of values that are not finite; FormatRounded of them would
// never end the exponent loop or print "inf".
const char kNoValue[] = "- - - -";

int64_t DaysFromCivil(int64_t y, int m, int d) {  // m 1..12
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The short-date pattern of the user's settings (at most 19 characters).
// Without one the date is shown day first, as the devices' own displays do.
std::string ShortDatePattern() {
  char pattern[20] = "";
  ProfileReadUserString("intl", "sShortDate", "", pattern, sizeof pattern);
  if (!pattern[0]) return "dd.MM.yyyy";
  return pattern;
}

// Parses up to three ':'-separated whole numbers.
const char* ParseColonNumbers(const char* p, int maxParts, double* parts, int* count) {
  *count = 0;
  for (;;) {
    double v = 0;
    int digits = 0;
    p = ParseDigitRun(p, &v, &digits, -1);
    if (!digits) return nullptr;
    parts[(*count)++] = v;
    if (*count >= maxParts || *p != ':') return p;
    ++p;
  }
}

}  // namespace

// A language text used as a format for integer arguments. Only integer
// conversions take an argument; any other conversion is copied as it
// stands, so a text can never make the formatting read what was not passed.
std::string FormatWithIntegers(const std::string& format, std::initializer_list<long> args) {
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < format.size() && strchr("-+ 0#123456789", format[j])) ++j;
    while (j < format.size() && (format[j] == 'l' || format[j] == 'h')) ++j;
    if (j < format.size() && strchr("dui", format[j]) && next != args.end()) {
      std::string spec = format.substr(i, j - i);
      spec.erase(std::remove_if(spec.begin(), spec.end(), [](char ch) { return ch == 'l' || ch == 'h'; }), spec.end());
      char buf[64];
      snprintf(buf, sizeof buf, (spec + "ld").c_str(), *next++);
      out += buf;
      i = j;
    } else {
      out += c;
    }
  }
  return out;
}

int IsBlankChar(int c) {
  c &= 0xFF;
  return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

int IsDigitChar(int c) {
  c &= 0xFF;
  return c >= '0' && c <= '9';
}

char RegionalDecimalChar() {
  char value[8] = "";
  ProfileReadUserString("intl", "sDecimal", "", value, sizeof value);
  return value[0] == ',' ? ',' : '.';
}

void FormatRounded(char* out, int size, double x) { Copy(out, size, Rounded(x)); }

const char* ParseDigitRun(const char* text, double* value, int* counter, int limit, bool extraTenth) {
  const char* p = text;
  while (IsDigitChar(*p)) {
    int digit = *p - '0';
    if (limit < 0 || *counter < limit)
      *value = *value * 10 + digit;
    else if (extraTenth && *counter == limit)
      *value += digit * 0.1;
    ++*counter;
    ++p;
  }
  return p;
}

int ParseNumber(const char* text, double* value, int fractionLimit, DriverTextSet set) {
  *value = 0;
  if (!text) return 0;
  const char* p = text;
  while (IsBlankChar(*p)) ++p;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  double whole = 0;
  if (*p != '.' && *p != ',') {
    int digits = 0;
    p = ParseDigitRun(p, &whole, &digits, -1);
    if (!digits) return 0;
  }
  const bool exponentAfterFraction = set == DriverTextSet::kMultimeter || set == DriverTextSet::kCalibrator;
  double result = whole;
  bool fractionRead = false;
  if (*p == '.' || *p == ',') {
    ++p;
    double fraction = 0;
    int digits = 0;
    int limit = fractionLimit;
    p = ParseDigitRun(p, &fraction, &digits, limit);
    int kept = limit < 0 ? digits : (digits < limit ? digits : limit);
    result += fraction / std::pow(10.0, kept);
    fractionRead = true;
  }
  if ((*p == 'e' || *p == 'E') && (exponentAfterFraction || !fractionRead)) {
    ++p;
    bool negativeExponent = false;
    if (*p == '-') {
      negativeExponent = true;
      ++p;
    } else if (*p == '+' && exponentAfterFraction) {
      ++p;
    }
    double exponent = 0;
    int digits = 0;
    p = ParseDigitRun(p, &exponent, &digits, -1);
    result *= std::pow(10.0, negativeExponent ? -exponent : exponent);
  }
  *value = negative ? -result : result;
  // A huge exponent gives no number at all.
  if (!std::isfinite(*value)) {
    *value = 0;
    return 0;
  }
  return (*p == 0 || IsBlankChar(*p)) ? 1 : 0;
}

void FormatValue(char* out, int size, double value, int decimals) {
  if (!std::isfinite(value)) return Copy(out, size, kNoValue);
  if (decimals < 0) decimals = 0;
  if (decimals > 15) decimals = 15;
  const char decimalChar = RegionalDecimalChar();
  if (decimals > 0) return Copy(out, size, FixedDecimals(value, decimals, decimalChar));
  int exponent = 0;
  while (value > 99999.1 || value <= -99999.1) {
    value *= 0.001;
    exponent += 3;
  }
  std::string t = Rounded(value);
  if (exponent) t += Printf("E%d", exponent);
  Copy(out, size, t);
}

void FormatFixed(char* out, int size, double x, int code, DriverTextSet set) {
  if (!std::isfinite(x)) return Copy(out, size, kNoValue);
  if (code < 0) {
    // Spans are whole seconds; values beyond 68 years are cut to keep the
    // integer conversions defined.
    if (x > 2e9) x = 2e9;
    if (x < -2e9) x = -2e9;
    int64_t s = static_cast<int64_t>(x);
    if (code == -1) {
      struct tm t;
      CalendarFromSeconds(s, &t);
      if (set == DriverTextSet::kCalibrator)
        Copy(out, size, Printf("%02d.%02d.%02d", (t.tm_year + 1900) % 100, t.tm_mon + 1, t.tm_mday));
      else
        Copy(out, size, Printf("%d/%02d/%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday));
    } else if (set == DriverTextSet::kCalibrator) {
      struct tm t;
      CalendarFromSeconds(s, &t);
      Copy(out, size, Printf("%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec));
    } else if (code == -3 && set == DriverTextSet::kMultimeter) {
      Copy(out, size, Printf("%2d:%02d", static_cast<int>(s / 3600), static_cast<int>((s % 3600) / 60)));
    } else {
      Copy(out, size, Printf("%2d:%02d:%02d", static_cast<int>(s / 3600), static_cast<int>((s % 3600) / 60),
                             static_cast<int>(s % 60)));
    }
    return;
  }
  if (code > 15) code = 15;
  Copy(out, size, FixedDecimals(x, code, RegionalDecimalChar()));
}

void FormatEngineering(char* out, int size, double x) {
  if (!std::isfinite(x)) return Copy(out, size, kNoValue);
  if (x == 0) return Copy(out, size, "0.0");
  std::string s;
  if (x < 0) {
    s = "-";
    x = -x;
  }
  int e = 0;
  while (x >= 1000) {
    x /= 1000;
    e += 3;
  }
  while (x < 1) {
    x *= 1000;
    e -= 3;
  }
  std::string m = FixedDecimals(x, x < 10 ? 5 : x < 100 ? 4 : 3, '.');
  s += m;
  if (e) s += Printf("E%d", e);
  Copy(out, size, s);
}

void FormatScientific(char* out, int size, double x) {
  if (!std::isfinite(x)) return Copy(out, size, kNoValue);
  if (x == 0) return Copy(out, size, "0");
  std::string s;
  if (x < 0) {
    s = "-";
    x = -x;
  }
  int e = 0;
  while (x >= 1) {
    x /= 10;
    ++e;
  }
  while (x < 0.1) {
    x *= 10;
    --e;
  }
  std::string m = FixedDecimals(x, 5, '.');
  while (!m.empty() && m.back() == '0') m.pop_back();
  s += m;
  s += e < 0 ? "E-" : "E+";
  s += Rounded(e < 0 ? -e : e);
  Copy(out, size, s);
}

int ParseTimeSpan(const char* text, double* seconds, bool minutesFirst) {
  *seconds = 0;
  if (!text) return 0;
  const char* p = text;
  while (IsBlankChar(*p)) ++p;
  double parts[3];
  int count = 0;
  p = ParseColonNumbers(p, minutesFirst ? 2 : 3, parts, &count);
  if (!p) return 0;
  double h = 0, m = 0, s = 0;
  if (minutesFirst) {
    if (count == 1) {
      m = parts[0];
    } else {
      h = parts[0];
      m = parts[1];
    }
  } else if (count == 1) {
    s = parts[0];
  } else {
    h = parts[0];
    m = parts[1];
    if (count == 3) s = parts[2];
  }
  if (s > 59 || m > 59 || h > 23) return 0;
  if (*p && !IsBlankChar(*p)) return 0;
  *seconds = h * 3600 + m * 60 + s;
  return 1;
}

int ParseDate(const char* text, double* seconds, DriverTextSet set) {
  *seconds = 0;
  if (!text) return 0;
  const char* p = text;
  while (IsBlankChar(*p)) ++p;
  double v[3];
  for (int i = 0; i < 3; ++i) {
    v[i] = 0;
    int digits = 0;
    p = ParseDigitRun(p, &v[i], &digits, 9);
    if (!digits) return 0;
    if (i < 2) {
      bool separator = *p == '/' || (set == DriverTextSet::kCalibrator && *p == '.');
      if (!separator) return 0;
      ++p;
    }
  }
  double year = v[0];
  if (year < 90)
    year += 2000;
  else if (year >= 1990 && year <= 2089)
    ;
  else if (year >= 90 && year <= 189)
    year += 1900;
  else
    return 0;
  if (v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31) return 0;
  *seconds = static_cast<double>(
      SecondsFromCalendar(static_cast<int>(year), static_cast<int>(v[1]) - 1, static_cast<int>(v[2]), 0, 0, 0));
  return 1;
}

int ParseTimeValue(const char* text, int code, double* value, DriverTextSet set) {
  *value = 0;
  if (code == -1) return ParseDate(text, value, set);
  bool span = set == DriverTextSet::kMultimeter ? code < -1 : code == -2;
  if (span) return ParseTimeSpan(text, value, false);
  return 0;
}

void FormatClockText(char* out, int size, double seconds, int weekdayBase, LoadStringFn texts) {
  if (!std::isfinite(seconds)) seconds = 0;
  struct tm t;
  CalendarFromSeconds(static_cast<int64_t>(std::floor(seconds)), &t);
  std::string s = Printf("%d:%02d:%02d, ", t.tm_hour, t.tm_min, t.tm_sec);
  char day[9] = "";
  if (texts) texts(weekdayBase + t.tm_wday, day, sizeof day);
  s += day;
  Copy(out, size, s);
}

void CalendarFromSeconds(int64_t seconds, struct tm* out) {
  memset(out, 0, sizeof *out);
  int64_t days = FloorDiv(seconds, 86400);
  int64_t rest = seconds - days * 86400;
  // Civil date of a day count since 1970-01-01.
  int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  int64_t y = yoe + era * 400 + (m <= 2);
  out->tm_year = static_cast<int>(y - 1900);
  out->tm_mon = m - 1;
  out->tm_mday = d;
  out->tm_hour = static_cast<int>(rest / 3600);
  out->tm_min = static_cast<int>((rest % 3600) / 60);
  out->tm_sec = static_cast<int>(rest % 60);
  out->tm_wday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  out->tm_yday = static_cast<int>(days - DaysFromCivil(y, 1, 1));
  out->tm_isdst = 0;
}

int64_t SecondsFromCalendar(int year, int month0, int mday, int hour, int minute, int second) {
  int64_t y = year + FloorDiv(month0, 12);
  int m = static_cast<int>(month0 - FloorDiv(month0, 12) * 12);
  return (DaysFromCivil(y, m + 1, 1) + mday - 1) * 86400 + static_cast<int64_t>(hour) * 3600 +
         static_cast<int64_t>(minute) * 60 + second;
}

void DayMsToTm(struct tm* out, int32_t day, int32_t ms) {
  // A day number below the cycle start has no calendar date.
  if (day < 0) day = 0;
  static const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int c = day % 1461;
  int yearInCycle, yday;
  bool leap;
  if (c > 365) {
    leap = false;
    yearInCycle = 1 + (c - 366) / 365;
    yday = (c - 366) % 365;
  } else {
    leap = true;
    yearInCycle = 0;
    yday = c;
  }
  int year = (day / 1461) * 4 + yearInCycle;
  int month = 0;
  while (month < 11) {
    int length = kMonthDays[month] + (month == 1 && leap ? 1 : 0);
    if (yday < length) break;
    yday -= length;
    ++month;
  }
  // The year is the day number's own: no clamping, so dates after 2035 read
  // as what they are.
  int64_t ms64 = ms;
  int64_t seconds = SecondsFromCalendar(year, month, yday + 1, 0, 0, 0) + FloorDiv(ms64, 1000);
  CalendarFromSeconds(seconds, out);
}

void TmToDayMs(const struct tm& fields, int32_t* day, int32_t* ms) {
  int y = fields.tm_year + 1900;
  if (y < 0) y = 0;
  *day = (y / 4) * 1461 + (y % 4 == 0 ? 0 : (y % 4) * 365 + 1) + fields.tm_yday;
  *ms = fields.tm_sec * 1000 + fields.tm_min * 60000 + fields.tm_hour * 3600000;
}

double DayMsToTime1990(int32_t day, int32_t ms) {
  if (day <= kDeviceDay1990 - 1 || day >= kDeviceDayLimit) return 0;
  return static_cast<double>(day - kDeviceDay1990) * 86400.0 + ms * 0.001;
}

void FormatDateTime(const struct tm& fields, char* out, int size, int mode, int milliseconds) {
  std::string s;
  if (mode & 1) {
    // The pattern becomes text directly, not a printf format: a '%' in it is
    // an ordinary character, and fields after the third stay empty.
    std::string pattern = ShortDatePattern();
    int fieldsUsed = 0;
    for (size_t i = 0; i < pattern.size();) {
      char c = pattern[i];
      bool day = c == 'd', month = c == 'M' || c == 'm', year = c == 'y';
      if (!day && !month && !year) {
        s += c;
        ++i;
        continue;
      }
      size_t run = 1;
      while (i + run < pattern.size() &&
             (day ? pattern[i + run] == 'd'
                  : month ? (pattern[i + run] == 'M' || pattern[i + run] == 'm') : pattern[i + run] == 'y'))
        ++run;
      i += run;
      if (fieldsUsed++ >= 3) continue;
      if (day)
        s += Printf(run > 1 ? "%02d" : "%d", fields.tm_mday);
      else if (month)
        s += Printf(run > 1 ? "%02d" : "%d", fields.tm_mon + 1);
      else if (run > 2)
        s += Printf("%04d", fields.tm_year + 1900);
      else
        s += Printf("%02d", (fields.tm_year + 1900) % 100);
    }
  }
  if (mode == 3) s += ' ';
  if (mode & 2) {
    s += Printf("%02d:%02d:%02d", fields.tm_hour, fields.tm_min, fields.tm_sec);
    if (milliseconds > 0) {
      std::string f = Printf("%03d", milliseconds % 1000);
      while (!f.empty() && f.back() == '0') f.pop_back();
      if (!f.empty()) s += RegionalDecimalChar() + f;
    }
  }
  Copy(out, size, s);
}

void FormatTimeValue(char* out, int size, double time, int mode) {
  // Program times are zone-free seconds since 1990-01-01 (the program runs
  // on "GMT0"); times beyond the year 9999 are not dates.
  if (!std::isfinite(time) || time > 3e11 || time < -6e10) time = 0;
  double whole = std::floor(time);
  struct tm t;
  CalendarFromSeconds(static_cast<int64_t>(whole) + SecondsFromCalendar(1990, 0, 1, 0, 0, 0), &t);
  if (mode <= 0) {
    Copy(out, size,
         Printf("%02d.%02d.%04d %02d:%02d:%02d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900, t.tm_hour, t.tm_min,
                t.tm_sec));
    return;
  }
  int ms = mode >= 2 ? static_cast<int>((time - whole) * 1000) : -1;
  FormatDateTime(t, out, size, 3, ms);
}

void DurationText(char* out, int size, double value, bool withSeconds) {
  if (!std::isfinite(value) || value < 0) value = 0;
  if (value > 4294967295.0) value = 4294967295.0;
  uint32_t v = static_cast<uint32_t>(value);
  uint32_t s = 0;
  if (withSeconds) {
    s = v % 60;
    v /= 60;
  }
  uint32_t m = v % 60, h = (v / 60) % 24, d = v / 1440;
  std::string t = d > 0 ? Printf("%u.%02u:%02u", d, h, m) : Printf("%02u:%02u", h, m);
  if (withSeconds) t += Printf(":%02u", s);
  Append(out, size, t.c_str());
}

void ElapsedText(char* out, int size, double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  if (seconds > 4294967295.0) seconds = 4294967295.0;
  uint32_t total = static_cast<uint32_t>(seconds);
  uint32_t days = total / 86400, hours = (total / 3600) % 24, minutes = (total / 60) % 60;
  double rest = seconds - (static_cast<double>(total) - total % 60);
  std::string s;
  if (days > 0) s += Printf("%u.", days);
  if (days || hours) s += Printf("%02u:", hours);
  if (days || hours || minutes) {
    s += Printf("%02u:", minutes);
    if (rest < 10) s += '0';
  }
  char value[64];
  FormatValue(value, sizeof value, rest, 3);
  std::string v = value;
  char decimalChar = RegionalDecimalChar();
  if (v.find(decimalChar) != std::string::npos) {
    while (!v.empty() && v.back() == '0') v.pop_back();
    if (!v.empty() && v.back() == decimalChar) v.pop_back();
  }
  Copy(out, size, s + v);
}

void BuildFileFilter(char* title, char* filter, int titleId, int filterId, const char* extension,
                     const char* prefix, LoadStringFn texts) {
  char text[254] = "";
  std::string f;
  if (texts) texts(filterId, text, sizeof text);
  f += text;
  f += '\0';
  if (prefix) f += prefix;
  f += "*.";
  f += extension ? extension : "";
  f += '\0';
  text[0] = 0;
  if (texts) texts(28503, text, sizeof text);
  f += text;
  f += '\0';
  f += "*.*";
  f += '\0';
  f += '\0';
  // The filter holds NUL characters: copied whole, cut to 520 bytes with two
  // NULs kept at the end.
  size_t n = f.size() < 520 ? f.size() : 520;
  memcpy(filter, f.data(), n);
  if (n == 520) filter[518] = filter[519] = 0;
  text[0] = 0;
  if (texts) texts(titleId, text, sizeof text);
  strcpy(title, text);
}
