/*
 * Puts the system's text for the calling thread's last error into the caller's buffer, cut to fit,
 * or leaves it empty when there is none.
 */
#include <windows.h>

#include <cstring>

#include "core/shell/trace_log.h"

void LastErrorText(char* out, int size) {
  out[0] = 0;
  char* message = nullptr;
  DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      GetLastError(), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&message), 0,
      nullptr);
  if (n && message) {
    strncpy(out, message, static_cast<size_t>(size - 1));
    out[size - 1] = 0;
  }
  if (message) LocalFree(message);
}
