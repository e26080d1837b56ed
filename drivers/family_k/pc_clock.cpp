/*
 * Turns the PC's calendar time into the day number and milliseconds that a logger's clock counts,
 * and splits them into register words; the time comes from a replaceable clock function.
 */
#include "drivers/family_k/pc_clock.h"

#include <ctime>

#include "common/driver_text.h"

namespace {

void NoClock(PcLocalTime* out) { *out = PcLocalTime(); }
PcClockFn g_clock = NoClock;

}  // namespace

// A null clock selects NoClock, which reports midnight of 1 January 1990.
void SetPcClock(PcClockFn clock) { g_clock = clock ? clock : NoClock; }

void PcDeviceTime(int32_t* day, int32_t* msOfDay, int* milliseconds) {
  PcLocalTime now;
  g_clock(&now);
  // The calendar fields normalised (a 31 June is 1 July) with the day of
  // the year that the device day needs.
  struct tm fields;
  CalendarFromSeconds(SecondsFromCalendar(now.year, now.month - 1, now.day, now.hour, now.minute, now.second),
                      &fields);
  TmToDayMs(fields, day, msOfDay);
  *milliseconds = now.milliseconds;
}

// Day 726848 gives the words 11 and 5952, as 11 x 65536 + 5952 = 726848.
void DeviceClockWords(int32_t day, int32_t ms, uint16_t words[4]) {
  const uint32_t d = static_cast<uint32_t>(day), t = static_cast<uint32_t>(ms);
  words[0] = static_cast<uint16_t>(d >> 16);
  words[1] = static_cast<uint16_t>(d);
  words[2] = static_cast<uint16_t>(t >> 16);
  words[3] = static_cast<uint16_t>(t);
}

void PcClockWords(uint16_t words[4]) {
  int32_t day = 0, ms = 0;
  int milliseconds = 0;
  PcDeviceTime(&day, &ms, &milliseconds);
  DeviceClockWords(day, ms + milliseconds, words);
}
