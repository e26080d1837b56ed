/*
 * Copies the message for the current errno into the caller's buffer, cut to fit and
 * zero-terminated.
 */
#include <cerrno>
#include <cstring>

#include "core/shell/trace_log.h"

void LastErrorText(char* out, int size) {
  strncpy(out, strerror(errno), static_cast<size_t>(size - 1));
  out[size - 1] = 0;
}
