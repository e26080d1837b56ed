// The main program's diagnostic trace. Off by default; start-up switches it
// on for "dumpon" and for the automatic mode's '@' and '$' forms. Any failure
// of the trace only switches the trace off.
#pragma once

struct TraceLogState {
  int on = 0;      // the trace switch, set once at start-up
  int usable = 1;  // cleared for the rest of the run when the file fails or is slow
  int depth = 0;   // active Tescik calls, to catch re-entry
  const char* path = "c:\\temp\\tescik.txt";
};
TraceLogState& TraceLog();

void Tescik(const char* format, ...) __attribute__((format(printf, 1, 2)));
void TraceLastError();

// Platform half: the system's message text for the calling thread's last
// error code, or an empty text.
void LastErrorText(char* out, int size);
