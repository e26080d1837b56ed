/*
 * Reads date-time texts into program time and selects events by time. ParsePrintDateTime either
 * reads the given text or has EventTextTime search an event's text; both ways end in ReadDateTime,
 * which checks the ranges. SelectEventRange works on an array of times, a negative limit meaning
 * that none was given.
 */
#include "views/print/print_range.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/model/civil_date.h"
#include "core/model/time_base.h"
#include "views/print/event_list.h"

namespace {

constexpr int kSearchedCharacters = 131;
constexpr int kDateTimeLength = 19;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

double ReadDateTime(const char* text) {
  int day, month, year, hour, minute, second;
  if (std::sscanf(text, "%d.%d.%d %d:%d:%d", &day, &month, &year, &hour, &minute, &second) != 6) return -1;
  if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1990 || year > 2030 || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return -1;
  // Calendar seconds carry day 31 of a short month into the next month.
  return static_cast<double>(CivilToSeconds(year, month, day, hour, minute, second) - GetEpoch1990());
}

}  // namespace

double EventTextTime(const char* eventText) {
  if (!eventText) return -1;
  char head[kSearchedCharacters + 1];
  std::snprintf(head, sizeof head, "%s", eventText);
  int n = static_cast<int>(std::strlen(head));
  for (int i = 0; n - i >= kDateTimeLength; ++i) {
    const char* p = head + i;
    if (IsDigit(p[0]) && IsDigit(p[1]) && p[2] == '.' && p[5] == '.' && p[13] == ':' && p[16] == ':') {
      char found[kDateTimeLength + 1];
      std::memcpy(found, p, kDateTimeLength);
      found[kDateTimeLength] = '\0';
      // The first place with the right punctuation decides: if its numbers fail in ReadDateTime
      // the result is -1 and the search does not go on.
      return ReadDateTime(found);
    }
  }
  return -1;
}

double ParsePrintDateTime(int index, const char* text) {
  if (index >= 0) {
    const EventList& list = ProgramEventList();
    if (index >= list.count || !list.texts) return -1;
    return EventTextTime(list.texts[index]);
  }
  return text ? ReadDateTime(text) : -1;
}

int SelectEventRange(const double* times, int count, double from, double to, int* first, int* last) {
  if (count <= 0) return 0;
  if (from < 0) from = times[0];
  if (to < 0) to = times[count - 1];
  if (from > to) {
    double swap = from;
    from = to;
    to = swap;
  }
  // The times must ascend, since each scan stops at the first event that is not outside. With
  // events at 10 and 20 and a range of 12 to 15, a becomes 1 and b 0, so 0 is returned and first
  // and last stay unwritten.
  int a = 0;
  while (a < count && times[a] < from - 1e-7) ++a;
  int b = count - 1;
  while (b >= 0 && times[b] > to + 1e-7) --b;
  if (a >= count || b < 0 || b < a) return 0;
  *first = a;
  *last = b;
  return 1;
}
