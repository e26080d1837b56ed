/*
 * Formats one line, cut at 511 characters, for the link's trace sink; without a sink it does
 * nothing.
 */
#include "drivers/family_k/trace_log.h"

#include <cstdarg>
#include <cstdio>

#include "drivers/family_k/bus_link.h"

void KLog(const char* format, ...) {
  if (!BusLink().trace) return;
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  BusLink().trace(text);
}
