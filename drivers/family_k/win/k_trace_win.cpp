/*
 * Writes the family K traces as text files. The traffic log is held open in g_trace between
 * OpenDriverTrace and CloseDriverTrace, and DriverTrace and LinkTraceSink add to it only in that
 * span. Error lines reopen their own file for each write, so they need no such bracket.
 */
#include "drivers/family_k/win/k_trace_win.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "drivers/family_k/bus_link.h"
#include "drivers/frame/driver_frame.h"

namespace {

struct TraceState {
  FILE* traffic = nullptr;
  bool tescikOn = true;
};
TraceState g_trace;

bool TracingOn() { return DriverFrame.traceOff == 0; }

void WriteTescik(const char* text) {
  if (!g_trace.tescikOn || !TracingOn()) return;
  // The unsigned difference of two tick counts stays right even when the counter wraps to 0
  // between them.
  const DWORD start = GetTickCount();
  FILE* file = fopen("c:\\temp\\tescikm", "ab");
  if (!file) {
    // Nothing sets tescikOn back to true, so one failure ends these lines until the library is
    // loaded again.
    g_trace.tescikOn = false;
    return;
  }
  fputs(text ? text : "\r\n****** NULL ? ******\r\n", file);
  fclose(file);
  const DWORD took = GetTickCount() - start;
  if (took > 1000) {
    if (FILE* again = fopen("c:\\temp\\tescikm", "ab")) {
      fprintf(again, "\r\n****** file acces too slow (%ld) ******\r\n", static_cast<long>(took));
      fclose(again);
    }
    g_trace.tescikOn = false;
  }
}

}  // namespace

void OpenDriverTrace() {
  // A log that is already open is kept, so a nested call adds no second separator.
  if (!TracingOn() || g_trace.traffic) return;
  g_trace.traffic = fopen("c:\\temp\\tsldump.txt", "ab");
  if (!g_trace.traffic) return;
  const time_t now = time(nullptr);
  const char* text = ctime(&now);
  fprintf(g_trace.traffic, "\r\n--------- %s\r\n", text ? text : "");
}

void CloseDriverTrace() {
  if (g_trace.traffic) fclose(g_trace.traffic);
  g_trace.traffic = nullptr;
}

void DriverTrace(const char* format, ...) {
  if (!g_trace.traffic) return;
  va_list args;
  va_start(args, format);
  vfprintf(g_trace.traffic, format, args);
  va_end(args);
}

void TescikM(const char* format, ...) {
  if (!format) {
    WriteTescik(nullptr);
    return;
  }
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  WriteTescik(text);
}

// The link's error lines ("!..") go to TescikM as well.
void LinkTraceSink(const char* text) {
  if (g_trace.traffic) fputs(text, g_trace.traffic);
  if (text[0] == '!') WriteTescik(text);
}

void DumpRegisterImage() {
  if (!TracingOn()) return;
  FILE* file = fopen("c:\\temp\\tesdp.txt", "wt");
  if (!file) return;
  const uint16_t* image = BusLink().registerImage;
  for (int i = 0; i < kRegisterImageSize; ++i) {
    fprintf(file, "0x%04X,", image[i]);
    // Entry 19 ends the first line with "// 0+", entry 39 the second with "// 20+": the index of
    // the line's first register.
    if (i % 20 == 19) fprintf(file, "// %d+\n", i - 19);
  }
  fclose(file);
}
