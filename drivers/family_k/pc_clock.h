// The PC's local date and time, and the same time as a logger's clock counts
// it: a day number (day 726848 is 1 January 1990) and the milliseconds of
// the day, which the clock registers DAT (54-55) and TIM (56-57) hold, high
// word first.
#pragma once

#include <cstdint>

// The PC's local date and time (GetLocalTime on Windows). Tests replace it.
struct PcLocalTime {
  int year = 1990, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, milliseconds = 0;
};
using PcClockFn = void (*)(PcLocalTime* out);
void SetPcClock(PcClockFn clock);

constexpr int kClockRegister = 54;  // DAT 54-55, TIM 56-57

// The PC time as the logger's day and the milliseconds of the day up to the
// whole second; `milliseconds` gets those of the current second.
void PcDeviceTime(int32_t* day, int32_t* msOfDay, int* milliseconds);
// The four clock registers of a logger day and milliseconds of the day.
void DeviceClockWords(int32_t day, int32_t ms, uint16_t words[4]);
// The four clock registers of a logger whose clock shows the PC time.
void PcClockWords(uint16_t words[4]);
