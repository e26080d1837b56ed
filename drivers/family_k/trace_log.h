// printf-style lines into the family K traffic log (the link's trace sink,
// which the library points at its trace file while tracing is on).
#pragma once

void KLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
