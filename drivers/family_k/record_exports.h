// The outputs of one stored device record (as loaded from the memory data
// file): dBASE tables of its interval data points or of its events, the
// fixed-width event text file (".HUE"), and the stored daily values and
// statistics put back into the data points for their displays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/driver_text.h"

// The library's own string resources (the dBASE field names): copies the
// text of the id, at most size - 1 characters; 0 when unknown.
using FieldNameFn = int (*)(int id, char* out, int size);

// Declares a field from a field-name resource, used as a printf format for
// argument when that is not 0; numeric when decimals >= 0, else character
// (decimal byte 6).
int DeclareFormattedField(int textId, int argument, int decimals, int width, FieldNameFn names);

int ExportIntervalsToDbf(const uint8_t* record, size_t size, const char* path, int append, const char* title,
                         LoadStringFn texts, FieldNameFn names);
// *warning := 1 when a duration above 1,000,000 s was written.
int ExportEventsToDbf(const uint8_t* record, size_t size, const char* path, int append, const char* title,
                      LoadStringFn texts, FieldNameFn names, int* warning, int limit);
int ExportEventsToText(const uint8_t* record, size_t size, const char* path, const char* title, int limit);

// GETDPNAME: with the event flag the event name of the code (1 valid);
// otherwise the data point's description and name, with the long and the
// short name of the phase in bits 14..15 when it is not 0, both cut to
// size - 1 characters; 1.
int NameOfCode(int code, char* description, int size, char* name, LoadStringFn texts, int eventFlag);
// The interruption limit of the event text file: 90..100, else 99.
int TextExportLimit(int limit);

// The event name of a name code (a language text used as a format); 1 when
// the code names a valid event.
int EventName(int code, char* out, int size, LoadStringFn texts);
int StartEventPhase(int code, int* phase);
int EndEventPhase(int code, int* phase);
char EventKindLetter(int code);

// One 60-character line of the event text file (with its "\r\n").
std::string SpaRecord(const char* title, const char* kind, double nominal, double time, double duration,
                      int phaseDigit, double extreme, double zero, double last, char letter);

// Unpacks daily block k (0..3) of the record into its data points; the
// block's word count, 0 when the record does not hold it.
int LoadStoredBlock(const uint8_t* record, size_t size, int k);
// What the daily-values and statistics displays show of a stored record:
// the blocks unpacked, the device date texts and the option set. 1 / 0.
int PrepareStoredDaily(const uint8_t* record, size_t size);
int PrepareStoredStatistics(const uint8_t* record, size_t size);
