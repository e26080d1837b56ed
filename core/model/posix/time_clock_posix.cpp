// Native version of the PC's wall clock: the local time of the host.
#include <sys/time.h>

#include <ctime>

#include "core/model/time_base.h"

void PlatformReadWallClock(WallClock* out) {
  timeval now;
  gettimeofday(&now, nullptr);
  const time_t seconds = now.tv_sec;
  tm parts;
  localtime_r(&seconds, &parts);
  out->year = parts.tm_year + 1900;
  out->month = parts.tm_mon + 1;
  out->day = parts.tm_mday;
  out->hour = parts.tm_hour;
  out->minute = parts.tm_min;
  out->second = parts.tm_sec;
  out->milliseconds = static_cast<int>(now.tv_usec / 1000);
}
