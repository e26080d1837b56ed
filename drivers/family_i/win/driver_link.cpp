/*
 * Carries the bus link's calls to a serial port and to the Windows clock, and passes the search
 * calls to the common progress window. Transfers go through the ComPort functions, while queue and
 * line settings use the port's handle directly. Without a port these two report success and touch
 * nothing.
 */
#include "drivers/family_i/win/driver_link.h"

#include <windows.h>

#include <ctime>

#include "common/driver_text.h"
#include "common/win/search_progress_win.h"
#include "drivers/family_i/win/bus_search_win.h"
#include "drivers/family_i/win/family_i_trace.h"

// The time is stamped before the transfer, so LastActivity counts a failed write too.
int DriverPortLink::Write(const uint8_t* data, int count) {
  lastWrite_ = GetTickCount();
  return WriteComPort(port_, data, count);
}

int DriverPortLink::Read(uint8_t* buffer, int maxCount) { return ReadComPort(port_, buffer, maxCount); }

int DriverPortLink::OutQueue() {
  if (!port_) return 0;
  DWORD errors = 0;
  COMSTAT stat = {};
  // A failed query gives -1, which is distinct from an empty queue (0).
  if (!ClearCommError(static_cast<HANDLE>(port_->Handle), &errors, &stat)) return -1;
  return static_cast<int>(stat.cbOutQue);
}

int DriverPortLink::SetLine(uint32_t baud, int dataBits) {
  if (!port_) return 1;
  DCB dcb = {};
  dcb.DCBlength = sizeof dcb;
  // The current settings are read first, so that flow control and the other fields not set below
  // are kept.
  if (!GetCommState(static_cast<HANDLE>(port_->Handle), &dcb)) return 0;
  dcb.BaudRate = baud;
  dcb.ByteSize = static_cast<BYTE>(dataBits);
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  return SetCommState(static_cast<HANDLE>(port_->Handle), &dcb) ? 1 : 0;
}

uint32_t DriverPortLink::Ticks() { return GetTickCount(); }
void DriverPortLink::Wait(uint32_t ms) { Sleep(ms); }
void DriverPortLink::Idle() { Sleep(1); }
void DriverPortLink::Trace(const char* text) { FamilyTrace("%s", text); }

BusLink::LocalTime DriverPortLink::Now() {
  // The wall clock: the library's C time functions run in GMT.
  SYSTEMTIME st;
  GetLocalTime(&st);
  LocalTime t;
  t.Year = st.wYear;
  t.Month = st.wMonth;
  t.Day = st.wDay;
  t.Hour = st.wHour;
  t.Minute = st.wMinute;
  t.Second = st.wSecond;
  t.Millisecond = st.wMilliseconds;
  t.Weekday = st.wDayOfWeek;
  struct tm parts = {};
  parts.tm_year = st.wYear - 1900;
  parts.tm_mon = st.wMonth - 1;
  parts.tm_mday = st.wDay;
  parts.tm_hour = st.wHour;
  parts.tm_min = st.wMinute;
  parts.tm_sec = st.wSecond;
  // mktime takes the fields as local time, and the library runs with TZ=GMT0, so Seconds counts
  // the wall clock as if it were GMT.
  t.Seconds = static_cast<int64_t>(mktime(&parts));
  return t;
}

void DriverPortLink::SearchBegins(bool longSearch) { DriverSearchBegins(longSearch); }
bool DriverPortLink::SearchGoesOn() { return DriverSearchGoesOn(); }
void DriverPortLink::SearchEnds() { DriverSearchEnds(); }

void DriverSearchBegins(bool longSearch) {
  SearchProgressBeginWithTexts(longSearch, reinterpret_cast<LoadStringFn>(FamilyILink().loadString));
}

bool DriverSearchGoesOn() { return SearchProgressGoesOn(); }
void DriverSearchEnds() { SearchProgressEnd(); }
