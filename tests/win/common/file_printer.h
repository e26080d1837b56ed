// A printer for tests: a file printer on Wine's PostScript driver, added to
// the prefix as its default printer (and removed again), so that a print
// job gets a real printer device context and writes its pages into a file.
#pragma once

// The printer writes to portFile (for example "C:\\out.ps"); ppd is the
// PostScript description the driver reads (a host path). true when the
// printer is in place and the default printer.
bool AddFilePrinter(const char* portFile, const char* ppd);
void RemoveFilePrinter();
bool HasDefaultPrinter();
