// Parameter set files (".tsl"): the settable parameters of one logger as
// raw register values in four profile sections (ratings, memory definition,
// LCD lines, relay), and the built-in default parameters.
#pragma once

#include "drivers/family_k/data_points.h"

extern const char kParameterSection[];  // "Tessilo Parameters"
extern const char kMemorySection[];     // "Tessilo Memory Parameters"
extern const char kLcdSection[];        // "Tessilo LCD Parameters"
extern const char kRelaySection[];      // "Tessilo Relais Parameters"

// Writes the four sections; 1 when every key was written.
int SaveParameterSetFile(const char* path);
// Lays the file's sections over the tables (over the defaults first when
// asked); a section stops at its first missing or invalid key, and every
// section is held within its limits. Always 1.
int LoadParameterSetFile(const char* path, int defaultsFirst);
// One key per point: its raw value as an unsigned 32-bit number. 1 when all
// were written.
int WriteIniTable(const DataPoint* points, int count, const char* path, const char* section);
// Reads the points in order until a key is missing or no number; 1 when all
// were read (then the texts are refreshed when asked).
int ReadIniTable(DataPoint* points, int count, const char* path, const char* section, int refresh);
void LoadDefaultParameters();
void ZeroTableValues(DataPoint* points, int count);
