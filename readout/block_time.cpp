/*
 * Rebuilds a row's running time from clock digits that carry no day count, taking the days from
 * the previous Time and from DayOffset, and works out how far a unit's clock differs from the
 * PC's.
 */
#include "readout/block_time.h"

#include <cmath>

#include "core/model/time_base.h"

void CorrectBlockTime(SourceState& row, double step) {
  const double t = row.Time;
  double days = std::floor(t / kSecondsPerDay + 1e-7);
  if (days < 0 || days > kMaxDayCount) days = 0;
  const int32_t* d = row.TimeDigits;
  const int32_t* f = row.FirstTimeDigits;
  double b = (d[6] - f[6]) / 16.0 + (d[5] - f[5]) + 10.0 * (d[4] - f[4]) + 60.0 * (d[3] - f[3]) +
             600.0 * (d[2] - f[2]) + 3600.0 * (d[1] - f[1]) + 36000.0 * (d[0] - f[0]);
  // A clock reading earlier than the first one belongs to the next day: 23:00 followed by 01:00
  // gives -79200 s, then 7200 s.
  if (b < -1e-7) b += kSecondsPerDay;
  double time = kSecondsPerDay * days + (b < 0 ? 0 : b);
  // The block headers say that more days have passed.
  const double ahead = kSecondsPerDay * (row.DayOffset - 1) - time;
  if (ahead >= -1e-7) time += RoundToStep(ahead + 86399, kSecondsPerDay);
  // A day boundary was crossed.
  while (time - t < -60) time += kSecondsPerDay;
  const int rate = row.RateIndex >= 0 && row.RateIndex < kAdapterIntervalCount ? row.RateIndex : 0;
  time = RoundToStep(time, kAdapterIntervals[rate]);
  // Rounding or a repeated stamp must not stall the time, so it advances by at least one step.
  if (time < t + step - 1e-7) time = t + step;
  row.Time = time;
  row.TimeStampTime = time;
}

double ClockOffsetOf(const AkkuUnit& unit) {
  const uint8_t* q = unit.Clock;
  const double u = q[0] / 256.0 + q[1] / 16.0 + (q[2] % 10) + 10.0 * (q[3] % 6) +
                   60.0 * (q[4] % 10) + 600.0 * (q[5] % 6) + 3600.0 * (q[6] % 10) +
                   36000.0 * (q[7] % 3);
  const uint8_t* pc = unit.PcTime;
  const double p = (pc[3] % 100) / 100.0 + (pc[2] % 60) + 60.0 * (pc[1] % 60) + 3600.0 * (pc[0] % 24);
  // PC 00:00:10 against unit 23:59:50 gives -86380 s, folded to +20 s.
  double offset = p - u;
  if (offset > 43200) offset -= kSecondsPerDay;
  if (offset < -43200) offset += kSecondsPerDay;
  return offset;
}
