// The export of a recording into the dBASE table that accompanies a series of
// automatic data files, over the helper library's table writer.
#pragma once

#include <cstdint>

#include "common/dbase_table.h"

enum : int {
  kDbfRecordingFields = 22,
  kDbfRecordingRecordLength = 351,
  kDbfExportRecords = 100,  // a recording table takes the first 100 records
  kDbfFileField = 15,       // width of the recording table's "File" field
};

// Appends the first records of the open data to the recording table at path
// (creating it with the recording fields when it does not exist). With
// createOnly only the table is made. 1 or 0 (reported in a message box).
int DbfExportRecording(const char* path, int createOnly);
// The pieces of that export: the 22 fields of a recording table (for a table
// just created with DbfOpen mode 0), and one table record from a logical
// record of the open data with the given "File" text. 1 or 0.
int DbfAddRecordingFields();
int DbfAppendRecordingRecord(const uint8_t* record, const char* fileText);
// A channel whose field repeats the one of the record before takes that
// record's texts again (on by default); off, every field is decoded and
// formatted. The texts are the same either way: tests compare the two.
void DbfKeepChannelTexts(int keep);
