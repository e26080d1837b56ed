// The parameter database: a dBASE III table in which complete parameter
// sets of loggers follow each other, 636 records a set, each set's first
// record telling in its REMARK field how many records the set has. Sets
// are written from the data-point tables (read from the device first for
// the automatic mode), listed by the date of the device clock they hold,
// and loaded back into the tables.
//
// Fields (record length 226 with the deletion flag): DESCR C 75, NAME C 15,
// VALUE C 15, UNIT C 15, REMARK C 75, RECORD_NUM N 15, DATAPOINT N 15.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/driver_text.h"
#include "drivers/family_k/record_exports.h"

enum : int {
  kParameterDbFields = 7,
  kParameterDbRecordLength = 226,
  kParameterSetRecords = 636,
};

struct ParameterDbState {
  char path[261] = "";  // the file of the DATABASE and FETCHDB dialogs
  int setCount = 0;     // sets of the opened file; the index of the next set written
  int loadFlags = 0;    // UR, UG, IR, IG loaded (bits 0..3)
};
ParameterDbState& ParameterDb();

// The field names come from the library's own string resources.
void SetParameterDbFieldNames(FieldNameFn names);
int DeclareNamedField(int textId, int numeric, int width);

// clear 1 creates a new table; 0 opens an existing one for appending (it
// must have the layout; its sets are counted) or creates it. A callback
// given replaces the library's text lookup. 1 / 0 (the table is closed).
int OpenParameterDb(const char* path, int clear, LoadStringFn texts);
int CloseParameterDb();

// Appends one set of the tables; fromDevice reads every point group of the
// current device first. 1 / 0.
int StoreParameterSet(int fromDevice);

// Opens the table read-only and gives one entry per set: the date and time
// of the device clock the set holds. The table stays open for the load; on
// a failure it is closed and the entries are empty.
int ListParameterSets(const char* path, std::vector<std::string>* entries);
// Loads the set into the tables from the table that the list left open.
// 1 / 0; a set that cannot be loaded leaves the tables as they were.
int LoadParameterSet(int setIndex);
// One record (record length bytes, deletion flag first) into the tables.
int LoadRecordIntoTable(const uint8_t* record);

// The save dialog's name rule: a file name that neither begins with "p" or
// "P" nor has a base name of 8 characters is offered a "P" in front.
bool DatabaseNameNeedsPrefix(const char* path);
// Puts "P" in front of the file name of the path (size: the buffer's).
void PrefixDatabaseName(char* path, int size);
