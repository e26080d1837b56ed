/*
 * Formats trace text for a link and waits for a fresh tick.
 */
#include "protocols/bus_link.h"

#include <cstdio>

void LinkTrace(BusLink& link, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  link.Trace(text);
}

uint32_t NextTick(BusLink& link) {
  const uint32_t start = link.Ticks();
  for (;;) {
    const uint32_t now = link.Ticks();
    if (now != start) return now;
    link.Idle();
    // Unsigned subtraction keeps this bound right when the tick count wraps.
    if (link.Ticks() - start > 100) return link.Ticks();
  }
}
