// The family K library's trace files, written only while the main program
// has switched tracing on: the traffic log "c:\temp\tsldump.txt" (entry-point
// markers and the link traffic), the link's error lines "c:\temp\tescikm",
// and the register image "c:\temp\tesdp.txt" written when the library is
// unloaded.
#pragma once

// Opens the traffic log for one entry point and writes its separator line.
void OpenDriverTrace();
void CloseDriverTrace();
void DriverTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The link's error lines; turns itself off for good when a write takes more
// than a second or the file cannot be opened.
void TescikM(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The link layer's trace sink.
void LinkTraceSink(const char* text);
// The 1000 registers of the device last read, twenty a line.
void DumpRegisterImage();
