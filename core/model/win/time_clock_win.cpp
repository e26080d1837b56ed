// The PC's wall clock. GetLocalTime gives the clock of the machine's zone,
// which is what the instruments and the user see; the C library's clock
// would give UTC because the program runs with "TZ=GMT0".
#include <windows.h>

#include "core/model/time_base.h"

void PlatformReadWallClock(WallClock* out) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  out->year = st.wYear;
  out->month = st.wMonth;
  out->day = st.wDay;
  out->hour = st.wHour;
  out->minute = st.wMinute;
  out->second = st.wSecond;
  out->milliseconds = st.wMilliseconds;
}
