// Number, date and time texts of the driver libraries' dialogs: one source
// for the family K driver and the set-up dialogs of the family I driver
// (multimeter, scanner and calibrator sets), which differ in a few formats
// chosen by DriverTextSet.
//
// The device calendar of the family K loggers counts days in four-year cycles
// of 1461 days from a day 0 that is the first day of a leap year, so every
// year divisible by 4 is a leap year: it agrees with the Gregorian calendar
// from 1901 to 2099, the range the helpers accept.
#pragma once

#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <string>

#ifdef _WIN32
#define VT_STDCALL __stdcall
#else
#define VT_STDCALL
#endif

// The main program's text lookup (LoadStringXfar): copies text id's text
// (at most size - 1 characters) and returns its length, 0 when unknown.
using LoadStringFn = int(VT_STDCALL*)(int id, char* buffer, int size);

// The helper sets of the dialogs that share this source.
enum class DriverTextSet { kFamilyK, kMultimeter, kScanner, kCalibrator };

// Tab, LF, CR and space.
int IsBlankChar(int c);
int IsDigitChar(int c);

// The decimal character of the user's settings: ',' when the regional value
// "intl"/"sDecimal" begins with a comma, else '.'.
char RegionalDecimalChar();

// Whole-number text: "-" for a negative x, then "%.0lf" of |x| + 1e-6, so
// exact halves round up. Writes at most size - 1 characters.
void FormatRounded(char* out, int size, double x);

// Adds the run of decimal digits at text to *value (value = 10 x value +
// digit), counting every digit in *counter but accumulating only the first
// limit digits (limit < 0: all). With extraTenth (calibrator set) the digit
// after the limit is added as tenths. Returns the character after the run.
const char* ParseDigitRun(const char* text, double* value, int* counter, int limit,
                          bool extraTenth = false);

// Parses a number that may use '.' or ',' as the decimal character and keeps
// only the first fractionLimit digits of the fraction (< 0: all). The family K
// and scanner sets read an integer followed either by an exponent (scaling the
// integer, optional '-') or by a fraction; the multimeter and calibrator sets
// read integer, fraction and then an exponent ('+' or '-') that scales both.
// The number must end at the end of the text or at a blank. Returns 1/0; the
// value is stored even when the text does not end properly.
int ParseNumber(const char* text, double* value, int fractionLimit,
                DriverTextSet set = DriverTextSet::kFamilyK);

// Family K number text with the regional decimal character and `decimals`
// decimals. With 0 decimals values of 100000 and more (or -99999.1 and below)
// are shown in thousands steps with an exponent ("123E3").
void FormatValue(char* out, int size, double value, int decimals);

// Family I number, time or date text by decimals code: 0 or more decimals,
// -1 date, -2 time span h:mm:ss, -3 time span h:mm (multimeter set). Dates
// and the calibrator's times are calendar seconds since 1970-01-01.
void FormatFixed(char* out, int size, double x, int decimalsCode,
                 DriverTextSet set = DriverTextSet::kMultimeter);
// Multimeter set: mantissa 1..999 with an "E%d" exponent in thousands steps.
void FormatEngineering(char* out, int size, double x);
// Calibrator set: mantissa 0.1..1, trailing zeros removed, "E+n"/"E-n".
void FormatScientific(char* out, int size, double x);

// Time spans "h:m:s", "h:m" or "s" (minutesFirst: "m" or "h:m") to seconds.
int ParseTimeSpan(const char* text, double* seconds, bool minutesFirst);
// A date "y/m/d" (calibrator also "y.m.d") to calendar seconds since 1970 at
// 00:00:00. Two-digit years below 90 are 20xx.
int ParseDate(const char* text, double* seconds, DriverTextSet set = DriverTextSet::kMultimeter);
// Decimals code below -1 (calibrator and scanner: -2): a time span; -1: a date.
int ParseTimeValue(const char* text, int decimalsCode, double* value,
                   DriverTextSet set = DriverTextSet::kMultimeter);
// "h:mm:ss, " and the weekday text (text id weekdayBase + weekday, 0 Sunday)
// of calendar seconds since 1970.
void FormatClockText(char* out, int size, double seconds, int weekdayBase, LoadStringFn texts);
// Weekday text bases of the family I sets.
constexpr int kMultimeterWeekdayBase = 21530;
constexpr int kScannerWeekdayBase = 25087;
constexpr int kCalibratorWeekdayBase = 24009;

// Device calendar: day number of 1990-01-01, and the first day that is no
// longer accepted (2100-01-01, where the four-year rule leaves the Gregorian
// calendar).
constexpr int32_t kDeviceDay1990 = 726848;
constexpr int32_t kDeviceDayLimit = 767025;

// Calendar fields of a device day number and milliseconds of the day; the
// fields carry over as through mktime (tm_wday and tm_yday are set).
void DayMsToTm(struct tm* out, int32_t day, int32_t ms);
// Device day number and milliseconds of the day of calendar fields (the
// year, tm_yday and the time of day are used).
void TmToDayMs(const struct tm& fields, int32_t* day, int32_t* ms);
// Seconds since 1990-01-01 of a device day and milliseconds; 0 outside
// 1990-01-01 .. 2099-12-31.
double DayMsToTime1990(int32_t day, int32_t ms);

// Date and time text of calendar fields: mode bit 1 the date in the regional
// short-date pattern ("intl"/"sShortDate"), mode 3 a blank between, mode bit 2
// the time "hh:mm:ss" with the milliseconds (when above 0) as a fraction
// without trailing zeros.
void FormatDateTime(const struct tm& fields, char* out, int size, int mode, int milliseconds);
// Text of a program time (seconds since 1990-01-01): mode <= 0
// "dd.mm.yyyy hh:mm:ss", mode 1 FormatDateTime mode 3, mode >= 2 the same with
// the milliseconds of the fraction.
void FormatTimeValue(char* out, int size, double time, int mode);
// Appends "[d.]hh:mm" of a duration in minutes, or "[d.]hh:mm:ss" of one in
// seconds (withSeconds).
void DurationText(char* out, int size, double value, bool withSeconds);
// "[d.][hh:][mm:]s.fff" of seconds, leading parts and trailing zeros dropped.
void ElapsedText(char* out, int size, double seconds);

// Calendar fields of calendar seconds since 1970 (no zone, no daylight
// saving) and back.
void CalendarFromSeconds(int64_t seconds, struct tm* out);
int64_t SecondsFromCalendar(int year, int month0, int mday, int hour, int minute, int second);

// A language text used as a printf format for integer arguments (%d, %u,
// %ld, %lu with flags and widths; %% is a percent sign). Any other conversion
// is copied as it stands, so no text can make the formatting read an
// argument that was not passed.
std::string FormatWithIntegers(const std::string& format, std::initializer_list<long> args);

// File-dialog filter: text(filterId) NUL prefix "*." extension NUL
// text(28503) NUL "*.*" NUL NUL; title = text(titleId). Buffers of at least
// 256 (title) and 520 (filter) bytes.
void BuildFileFilter(char* title, char* filter, int titleId, int filterId, const char* extension,
                     const char* prefix, LoadStringFn texts);
