// Times of adapter recordings: the decoder's time at each time stamp after a
// recording's first one, and the difference between a unit's clock and the
// PC's clock when the unit was read.
#pragma once

#include "protocols/akku_protocol.h"
#include "readout/readout_state.h"

constexpr double kSecondsPerDay = 86400;
enum : int { kMaxDayCount = 21960 };

// Sets the row's Time and TimeStampTime from its current time digits so that
// days are counted right and time never runs backwards. step is the family's
// smallest time step.
void CorrectBlockTime(SourceState& row, double step);

// The PC clock minus the unit clock, folded into -43,200 to +43,200 s.
double ClockOffsetOf(const AkkuUnit& unit);
// Sets the row's clock offset from the unit record of the same slot.
inline void ComputeClockOffset(SourceState& row, const AkkuUnit& unit) {
  row.ClockOffset = ClockOffsetOf(unit);
}
