#include "acquisition/bus_port.h"

#include <ctime>
#include <thread>

#include "acquisition/link_state.h"
#include "acquisition/links_host.h"
#include "common/platform.h"
#include "core/model/time_base.h"
#include "core/shell/trace_log.h"

namespace {
ComBusLink g_link;
}  // namespace

int ComBusLink::Write(const uint8_t* data, int count) { return WriteCommPort(port_, data, count); }

int ComBusLink::Read(uint8_t* buffer, int maxCount) { return ReadCommPort(port_, buffer, maxCount); }

int ComBusLink::OutQueue() {
  PortStatus status;
  if (!QueryPortStatus(port_, &status)) return -1;
  return static_cast<int>(status.OutQueue);
}

void ComBusLink::Purge() { PurgeComPort(port_); }

int ComBusLink::SetLine(uint32_t baud, int dataBits) {
  PortLineSettings line;
  line.Baud = baud;
  line.ByteSize = dataBits;
  return SetPortLine(port_, line);
}

uint32_t ComBusLink::Ticks() { return PlatformTickCount(); }

void ComBusLink::Wait(uint32_t ms) { Links().Delay(ms); }

void ComBusLink::Idle() { std::this_thread::yield(); }

void ComBusLink::PumpMessages() {}

uint32_t ComBusLink::LastActivity() { return LastPortActivity(); }

int ComBusLink::ConnectionType() { return LinkConnectionType(); }

void ComBusLink::Trace(const char* text) {
  if (!Links().TraceOff()) Tescik("%s", text);
}

BusLink::LocalTime ComBusLink::Now() {
  LocalTime t;
  // The wall clock's fields and the C-library time value are two readings:
  // taken across the turn of a second, a clock set from the fields and its
  // stamp made from the time value would differ by that second. The clock
  // procedures wait for exactly that turn, so the pair is read again until
  // both lie within one second of the time value.
  WallClock wall;
  time_t now = time(nullptr);
  for (int tries = 0; tries < 3; ++tries) {
    const time_t before = now;
    ReadWallClock(&wall);
    now = time(nullptr);
    if (now == before) break;
  }
  const tm* local = localtime(&now);
  t.Year = wall.year;
  t.Month = wall.month;
  t.Day = wall.day;
  t.Hour = wall.hour;
  t.Minute = wall.minute;
  t.Second = wall.second;
  t.Millisecond = wall.milliseconds;
  t.Weekday = local ? local->tm_wday : 0;
  t.Seconds = static_cast<int64_t>(now);
  return t;
}

void ComBusLink::SearchBegins(bool longSearch) { Links().SearchBegins(longSearch); }

bool ComBusLink::SearchGoesOn() { return Links().SearchGoesOn(); }

void ComBusLink::SearchEnds() { Links().SearchEnds(); }

ComPort* OpenMeterBusPort(int comIndex) {
  ComPort* port = nullptr;
  if (!OpenCommPort(&port, comIndex)) return nullptr;
  PortLineSettings line;  // the defaults are the bus's settings
  if (!SetPortLine(port, line)) Tescik("OpenMeterBusPort: line settings refused\r\n");
  PurgeComPort(port);
  return port;
}

ComBusLink& AcqBusLink() { return g_link; }
