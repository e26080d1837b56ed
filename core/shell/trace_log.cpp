/*
 * Appends one formatted message per call to a file opened and closed within that call. A depth
 * counter spans the call, so a nested call shows an error box instead of writing. A failed open or
 * a slow write clears the usable flag, and later calls leave the file alone.
 */
#include "core/shell/trace_log.h"

#include <cstdarg>
#include <cstdio>

#include "common/platform.h"

TraceLogState TraceLog;

namespace {
constexpr uint32_t kSlowWriteMs = 1000;
}

void Tescik(const char* format, ...) {
  // At depth 2 the recurrence box is open; calls arriving through its message loop are dropped
  // here, or boxes would pile up.
  if (TraceLog.depth >= 2) return;
  if (++TraceLog.depth == 2) {
    // Re-entered from a message handled while the box below or a write runs.
    PlatformMessageBox("Tescik recurrence", "Tescik", kMbOk | kMbIconError);
    --TraceLog.depth;
    return;
  }
  if (TraceLog.on && TraceLog.usable) {
    uint32_t start = PlatformTickCount();
    FILE* file = fopen(TraceLog.path, "ab");
    if (!file) {
      TraceLog.usable = 0;
    } else {
      if (format) {
        va_list args;
        va_start(args, format);
        vfprintf(file, format, args);
        va_end(args);
      } else {
        fputs("\r\n****** NULL ? ******\r\n", file);
      }
      uint32_t elapsed = PlatformTickCount() - start;
      if (elapsed > kSlowWriteMs) {
        fprintf(file, "\r\n****** file acces too slow (%ld) ******\r\n", static_cast<long>(elapsed));
        TraceLog.usable = 0;
      }
      fclose(file);
    }
  }
  --TraceLog.depth;
}

void TraceLastError() {
  char text[512];
  LastErrorText(text, sizeof text);
  Tescik("GetLastError: <%s>\r\n", text);
}
