/*
 * Turns reported port and network states into lamp bitmap numbers. AdvanceCommLamp limits how fast
 * each bit may change, using ticks kept in the model between calls.
 */
#include "core/shell/status_lamps.h"

int AdvanceCommLamp(int* reported, CommLampModel& m, uint32_t now) {
  int& L = *reported;
  int draw = 0;
  if (L < 0) {
    if (m.shown >= 0) draw = kLampClosed;
    m.txTick = m.rxTick = 0;
    m.shown = L;
    return draw;
  }
  if (m.shown < 0) {
    m.shown = L & 3;
    m.txTick = m.rxTick = now;
    L = 0;
    return kLampIdle + m.shown;
  }
  int before = m.shown;
  for (int bit = 1; bit <= 2; bit <<= 1) {
    uint32_t& tick = bit == 1 ? m.txTick : m.rxTick;
    bool s = m.shown & bit, l = L & bit;
    if (s) {
      // A lit bit stays on for over 500 ticks, then off for over 200 before pending activity
      // relights it. Unsigned subtraction keeps this right when the tick count wraps.
      if (now - tick > 500) {
        m.shown &= ~bit;
        tick = now;
      }
    } else if (l) {
      if (now - tick > 200) {
        m.shown |= bit;
        L &= ~bit;
        tick = now;
      }
    }
  }
  // Activity reported while its bit is lit is used up here, so it causes no further flash.
  L &= ~(L & m.shown);
  if (m.shown != before) draw = kLampIdle + m.shown;
  return draw;
}

int ShownLampBitmap(const CommLampModel& m) { return m.shown < 0 ? kLampClosed : kLampIdle + m.shown; }

int NetworkLampBitmap(int reported, uint32_t now) {
  if (reported == 3) return kLampNetFailure;
  if (reported < 1) return kLampNetIdle;
  return (now & 1000u) > 500u ? kLampNetActive1 : kLampNetActive2;
}
