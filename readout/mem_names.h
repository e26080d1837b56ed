// Rules of the family K and O read-out dialog that need no window: the
// read-from date, the names of per-device memory files and of the record
// exports.
#pragma once

#include <cstddef>

// The read-from field "%d.%d.%d %d:%d" (or without the time, midnight):
// 1 with the time (seconds since 1990) and the normalised text
// "dd.mm.yyyy hh:mm" (at least 17 bytes); 0 for a bad date or a time not
// before `now`. Two-digit years 0..89 are 2000..2089, 90..99 1990..1999;
// years 1999..2099 are accepted.
int ParseReadFromDate(const char* text, double now, double* time, char* normalized, size_t size);

// The memory file of the k-th device (k from 0) of a per-device read:
// base + "%02d" of k + 1 + extension.
void PerDeviceFileName(const char* base, const char* extension, int k, char* out, size_t size);
// Splits a chosen name into base and extension (at most 4 characters with
// its dot) and checks the name part: 0 when it is longer than 25 characters.
int SplitPerDeviceName(const char* chosen, char* base, size_t baseSize, char* extension, size_t extSize);

// Export names. Kind 0 data points (dBASE, letter 'S'), 1 events (dBASE,
// letter 'E'), 2 events as text (".HUE"). The chosen full path becomes the
// file name the export writes.
void ExportFileName(const char* chosen, int kind, char* out, size_t size);
// The automatic mode's table: the result name with ".DBF"; while both
// exports run (letter X) the kind letter goes before the name part. 0 when
// the result name has no backslash or its name part (with the backslash) is
// shorter than 2 or longer than 27 characters.
int AutoExportFileName(const char* resultName, int kind, int bothExports, char* out, size_t size);
