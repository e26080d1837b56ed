// The family I call trace: every export writes an entry line when it starts
// and the outermost one a "ret=" line when it ends, into "c:\temp\k74dump"
// while tracing is on. The link layers write their own lines into the same
// file while an export holds it open.
#pragma once

#include <windows.h>

// name: the export at entry; NULL and the result at exit.
void TraceExportCall(const char* name, int result);
// printf-style line into the open family trace file (nothing outside an
// export call or with tracing off).
void FamilyTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
HINSTANCE FamilyInstance();
// The program's printer callback as PRINTERDCFUN stored it, or NULL.
FARPROC FamilyPrinterDc();
