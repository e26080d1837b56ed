/*
 * Turns the facts of one recording into the single text line shown for it in a list, with separate
 * paths for adapter recordings and for device entries. The adapter path takes a date already
 * worked out: a wrapped week number becomes a day count, and the day count a calendar date, before
 * the line is put together. The device path reads date, units and type from the first sample and
 * branches on the subtype, since scanners, text images and bus meters describe what was measured
 * differently. Nothing is kept between calls, and the line is cut to the caller's buffer size.
 */
#include "readout/recording_list.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "readout/sub_channel_names.h"

namespace {
const char* const kFunctionNames[16] = {"",
                                        "V DC",
                                        "A DC",
                                        "A AC+DC",
                                        "V AC+DC",
                                        "V AC",
                                        "Ohm",
                                        "Hz",
                                        "A AC",
                                        "%",
                                        "V AC+DC E",
                                        "V DIODE",
                                        "\xB0"
                                        "C",
                                        "nF",
                                        "dB",
                                        "Cnt"};
}  // namespace

const char* AdapterFunctionName(int function) {
  return function >= 0 && function < 16 ? kFunctionNames[function] : "";
}

// Dividing the remainder by 103 rather than 102 keeps the tenth to one digit: 1023 / 103 is 9,
// where 1023 / 102 would give 10. So 5000 bytes become 4 and 904 / 103 = 8, "4.8".
void FormatAdapterSize(int bytes, char* out, int size) {
  if (bytes >= 10240)
    std::snprintf(out, size_t(size), "%d", bytes / 1024);
  else if (bytes >= 103)
    std::snprintf(out, size_t(size), "%d.%d", bytes / 1024, (bytes % 1024) / 103);
  else
    std::snprintf(out, size_t(size), "0.1");
}

// The header keeps only the low 8 bits of the week, so 256 is added until the week lies no more
// than 128 behind the current one. With current week 1700, a stored 150 becomes 1686.
int AdapterStartDay(int week, int weekday, int64_t now) {
  const int64_t days = now > kAdapterDayOrigin ? (now - kAdapterDayOrigin) / 86400 : 0;
  const int64_t current = (days + 6) / 7;
  int64_t w = week;
  while (current - w > 128) w += 256;
  int64_t day = w > 0 ? weekday % 7 + 7 * w - 6 : weekday % 7 - 6;
  // Week 0 holds only day 0, a Saturday (weekday 6); its other weekdays come out as -6 to -1 and
  // move on to days 1 to 6.
  if (day < 0) day += 7;
  return int(day);
}

void AdapterDayDate(int day, int* year, int* month, int* dayOfMonth) {
  // Civil date of the day count since 1970 (the origin's 05:00 stays in its day).
  int64_t z = (kAdapterDayOrigin + int64_t(day) * 86400) / 86400 + 719468;
  // Years are counted from 1 March, so a leap day falls at the end of its year; 146097 days make
  // one 400-year cycle. Day 0 gives era 4, year 393 of it and day 306, which is 1 January 1994.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = int(doy - (153 * mp + 2) / 5 + 1);
  // Months 10 and 11 of the March-based year are January and February, which belong to the next
  // calendar year.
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
    // The label is stored last character first, so it is printed from index 4 down to 0.
    std::snprintf(name + at, sizeof name - size_t(at), "%d '%c%c%c%c%c'", in.number, l[4], l[3], l[2], l[1],
                  l[0]);
  } else {
    std::snprintf(name + at, sizeof name - size_t(at), "%.18s %d", in.recordingText, in.number);
  }
  char kb[16];
  FormatAdapterSize(in.lengthBytes, kb, sizeof kb);
  const int32_t* d = in.digits;
  std::snprintf(out, size_t(size), "%s (%skB)  %c%d-%02d-%02d %d%d:%d%d:%d%d  [%s]", name, kb,
                in.headerFlag ? ' ' : '~', in.year, in.month, in.day, d[0], d[1], d[2], d[3], d[4], d[5],
                AdapterFunctionName(in.function));
}

namespace {

// " AC", " DCAC" or " DC" (bus meters), " A", " C" or " D" (scanners) by the
// function's default coupling; nothing for power, drop and blank letters.
std::string CouplingSuffix(int code, const DeviceLineInput& in, bool bus) {
  // These codes leave before the lookup, so even a default coupling in their table row adds
  // nothing.
  if (code == 13 || code == 14 || code == 23) return "";
  switch (FunctionCodeCoupling(code, in.functions, in.functionCount)) {
    case 'A': return bus ? " AC" : " A";
    case 'C': return bus ? " DCAC" : " C";
    case 'D': return bus ? " DC" : " D";
    default: return "";
  }
}

}  // namespace

void FormatDeviceLine(const DeviceLineInput& in, char* out, int size) {
  const MeterSampleInfo& i = *in.info;
  std::string name = in.prefix;
  // A prefix of 69 characters or more leaves no room, and the recording text is dropped.
  name += std::string(in.recordingText).substr(0, name.size() < 69 ? 69 - name.size() : 0);
  // Two-digit years pivot at 70: 69 is 2069, 70 is 1970.
  const int year = i.StartYear + (i.StartYear < 70 ? 2000 : 1900);
  // The small addition keeps a second stored just below a whole number, such as 11.99999999, from
  // being cut to 11.
  const int second = int(i.StartSeconds + 1e-7);
  char date[48];
  std::snprintf(date, sizeof date, "%d-%02d-%02d %02d:%02d:%02d", year, i.StartMonth + 1, i.StartDay + 1,
                i.StartHour, i.StartMinute, second);
  std::string what;
  if (in.subtype == kSubtypeScanner) {
    for (int channel = 0; channel < 4; ++channel) {
      // Bit 0 stands for the first channel, so mask 5 lists the first and third, separated by a
      // comma.
      if (!((in.channelMask >> channel) & 1)) continue;
      const int code = in.scannerCodes[channel];
      if (!what.empty()) what += ",";
      what += FunctionCodeUnit(code, in.functions, in.functionCount);
      if (code == 23) what += std::string(" ") + in.dropText;
      what += CouplingSuffix(code, in, false);
    }
    std::snprintf(out, size_t(size), "%s %d  %s  [%s]", name.c_str(), in.number, date, what.c_str());
    return;
  }
  if (in.subtype == kSubtypeTextImage) {
    const int t = i.Type;
    what = t == 59                ? "HARM V"
           : (t >= 60 && t <= 62) ? "HARM A"
           : (t == 27 || t == 46 || t == 67)
               ? "MAINS ACDC"
               : std::string(i.Units[0], strnlen(i.Units[0], sizeof i.Units[0]));
    std::snprintf(out, size_t(size), "%s %d %s %s  [%s]", name.c_str(), in.number,
                  in.recordingName ? in.recordingName : "", date, what.c_str());
    return;
  }
  // The length is bounded by the field size, so a unit that fills its field without a terminating
  // zero is not read past its end.
  what.assign(i.Units[0], strnlen(i.Units[0], sizeof i.Units[0]));
  if (i.Type == 23) what += std::string(" ") + in.dropText;
  if (i.Type == 13 || i.Type == 14) {
    what += ",";
    what.append(i.Units[1], strnlen(i.Units[1], sizeof i.Units[1]));
    what += ",";
    what.append(i.Units[2], strnlen(i.Units[2], sizeof i.Units[2]));
  }
  what += CouplingSuffix(i.Type, in, true);
  std::snprintf(out, size_t(size), "%s %d  %s  [%s]", name.c_str(), in.number, date, what.c_str());
}
