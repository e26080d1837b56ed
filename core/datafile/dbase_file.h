// dBASE III table files (".DBF") with character and numeric fields, and the
// export of a recording into the table that accompanies a series of
// automatic data files.
//
// One table is open at a time. The header is written at creation with no
// record; the record count, header length and record length are rewritten at
// closing. A write error closes the file, after which every call fails; the
// table then keeps what was written, without a corrected header.
#pragma once

#include <cstdint>

enum : int {
  kDbfHeaderBytes = 32,
  kDbfRecordingFields = 22,
  kDbfRecordingRecordLength = 351,
  kDbfExportRecords = 100,  // a recording table takes the first 100 records
  kDbfFileField = 15,       // width of the recording table's "File" field
};

// mode 1: open an existing table for appending (a new one when it cannot be
// opened); mode 0: create a new table. 2 opened, 1 created, 0 error.
int DbfOpen(const char* path, int mode);
int DbfGetLayout(int* fields, int32_t* records, int* recordLength);
int DbfAddField(const char* name, int numeric, int length, int decimals);
int DbfNewRecord();
int DbfWriteField(const char* text, int width);
int DbfWrite(const void* bytes, int count);
int DbfClose();

// Appends the first records of the open data to the recording table at path
// (creating it with the recording fields when it does not exist). With
// createOnly only the table is made. 1 or 0 (reported in a message box).
int DbfExportRecording(const char* path, int createOnly);
// The pieces of that export: the 22 fields of a recording table (for a table
// just created with DbfOpen mode 0), and one table record from a logical
// record of the open data with the given "File" text. 1 or 0.
int DbfAddRecordingFields();
int DbfAppendRecordingRecord(const uint8_t* record, const char* fileText);

// Platform half: converts a single-byte text from the ANSI code page to the
// OEM code page in place.
void DbfAnsiToOem(char* text, int length);
