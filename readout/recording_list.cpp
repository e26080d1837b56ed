#include "readout/recording_list.h"

#include <cstdio>
#include <cstring>

namespace {
const char* const kFunctionNames[16] = {"",      "V DC",      "A DC",     "A AC+DC", "V AC+DC", "V AC",
                                        "Ohm",   "Hz",        "A AC",     "%",       "V AC+DC E",
                                        "V DIODE", "\xB0" "C", "nF",      "dB",      "Cnt"};
}  // namespace

const char* AdapterFunctionName(int function) {
  return function >= 0 && function < 16 ? kFunctionNames[function] : "";
}

void FormatAdapterSize(int bytes, char* out, int size) {
  if (bytes >= 10240) std::snprintf(out, size_t(size), "%d", bytes / 1024);
  else if (bytes >= 103) std::snprintf(out, size_t(size), "%d.%d", bytes / 1024, (bytes % 1024) / 103);
  else std::snprintf(out, size_t(size), "0.1");
}

int AdapterStartDay(int week, int weekday, int64_t now) {
  const int64_t days = now > kAdapterDayOrigin ? (now - kAdapterDayOrigin) / 86400 : 0;
  const int64_t current = (days + 6) / 7;
  int64_t w = week;
  while (current - w > 128) w += 256;
  int64_t day = w > 0 ? weekday % 7 + 7 * w - 6 : weekday % 7 - 6;
  if (day < 0) day += 7;
  return int(day);
}

void AdapterDayDate(int day, int* year, int* month, int* dayOfMonth) {
  // Civil date of the day count since 1970 (the origin's 05:00 stays in its day).
  int64_t z = (kAdapterDayOrigin + int64_t(day) * 86400) / 86400 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = int(doy - (153 * mp + 2) / 5 + 1);
  const int m = int(mp < 10 ? mp + 3 : mp - 9);
  *year = int(yoe + era * 400 + (m <= 2 ? 1 : 0));
  *month = m;
  *dayOfMonth = d;
}

void FormatAdapterLine(const AdapterLineInput& in, char* out, int size) {
  char name[96] = "";
  int at = 0;
  if (in.familyPrefix) at = std::snprintf(name, sizeof name, "%.9s", in.familyPrefix);
  if (in.extended && in.labelFlag) {
    const char* l = in.label;
    std::snprintf(name + at, sizeof name - size_t(at), "%d '%c%c%c%c%c'", in.number, l[4], l[3],
                  l[2], l[1], l[0]);
  } else {
    std::snprintf(name + at, sizeof name - size_t(at), "%.18s %d", in.recordingText, in.number);
  }
  char kb[16];
  FormatAdapterSize(in.lengthBytes, kb, sizeof kb);
  const int32_t* d = in.digits;
  std::snprintf(out, size_t(size), "%s (%skB)  %c%d-%02d-%02d %d%d:%d%d:%d%d  [%s]", name, kb,
                in.headerFlag ? ' ' : '~', in.year, in.month, in.day, d[0], d[1], d[2], d[3], d[4],
                d[5], AdapterFunctionName(in.function));
}
