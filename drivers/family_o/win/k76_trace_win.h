// The family O trace file "c:\temp\k76dump.txt": opened in append mode at the
// start of an entry point while tracing is on, closed with "<<" at its end.
#pragma once

// Opens the file (when tracing is on and it is not open yet) and writes the
// header "---------<label> <date and time>".
void OpenK76Trace(const char* label);
void CloseK76Trace();
