// The extractor's native half, for the unit tests: member files get their
// time through utimes.
#include <sys/stat.h>
#include <sys/time.h>

#include <ctime>

#include "core/update/lha_extract.h"

void MakeFileWritable(const char* path) {
  // A path that does not exist yet fails here and is left alone.
  struct stat st;
  if (stat(path, &st) == 0 && !(st.st_mode & S_IWUSR)) chmod(path, st.st_mode | S_IWUSR);
}

void SetMemberFileTime(const char* path, const DosDateTime& when) {
  // The packed DOS fields can hold values such as month 0 or second 62, which mktime would
  // silently roll over into another date.
  if (when.month < 1 || when.month > 12 || when.day < 1 || when.hour > 23 || when.minute > 59 || when.second > 59)
    return;
  struct tm t = {};
  t.tm_year = when.year - 1900;
  t.tm_mon = when.month - 1;
  t.tm_mday = when.day;
  t.tm_hour = when.hour;
  t.tm_min = when.minute;
  t.tm_sec = when.second;
  // A negative value lets mktime work out whether daylight saving applied at that time.
  t.tm_isdst = -1;
  const time_t at = mktime(&t);
  if (at == static_cast<time_t>(-1)) return;
  struct timeval times[2] = {{at, 0}, {at, 0}};
  utimes(path, times);
}
