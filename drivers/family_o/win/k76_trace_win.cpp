/*
 * Brackets one entry point's trace output; state.Trace doubles as the open flag, so a second open
 * keeps the running file and a close without an open returns at once.
 */
#include "drivers/family_o/win/k76_trace_win.h"

#include <windows.h>

#include <cstdio>
#include <ctime>

#include "drivers/family_o/k76_link.h"
#include "drivers/frame/driver_frame.h"

void OpenK76Trace(const char* label) {
  K76State& state = K76();
  if (state.Trace || DriverFrame.traceOff) return;
  state.Trace = fopen("c:\\temp\\k76dump.txt", "ab");
  if (!state.Trace) return;
  time_t now = time(nullptr);
  fprintf(state.Trace, "\r\n---------%s %s\r\n", label, ctime(&now));
}

void CloseK76Trace() {
  K76State& state = K76();
  if (!state.Trace) return;
  fputs("<<\r\n", state.Trace);
  fclose(state.Trace);
  state.Trace = nullptr;
}
