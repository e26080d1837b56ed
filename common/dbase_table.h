// dBASE III tables (".DBF") with character and numeric fields: the writer
// that the main program and the family K driver carry alike.
//
// One table is open at a time. The header is written at creation with no
// record; the record count, header length and record length are rewritten at
// closing. A write error closes the file, after which every call fails; the
// table then keeps what was written, without a corrected header.
#pragma once

#include <cstdint>

enum : int { kDbfHeaderBytes = 32 };

// mode 1: open an existing table for appending (a new one when it cannot be
// opened); mode 2: open an existing table for reading only (0 when missing);
// mode 0: create a new table. 2 opened, 1 created, 0 error.
int DbfOpen(const char* path, int mode);
int DbfGetLayout(int* fields, int32_t* records, int* recordLength);
int DbfAddField(const char* name, int numeric, int length, int decimals);
int DbfNewRecord();
int DbfWriteField(const char* text, int width);
// n bytes of the open table's next bytes set to blanks, to be filled in place
// with DbfPutFieldText (a whole record's fields at once); null when the table
// is not writable or the bytes before could not be written.
char* DbfReserveBlanks(int n);
// DbfNewRecord and DbfReserveBlanks of the record's n field bytes in one
// call: the fields after the new record's deletion flag, blank-filled; null
// when the record could not be started.
char* DbfNewRecordBlanks(int n);
// A value over the blanks of its field, cut to the field's width, in the OEM
// code page.
void DbfPutFieldText(char* field, const char* text, int width);
int DbfWrite(const void* bytes, int count);
// Record n of a table opened existing (modes 1 and 2): record length bytes,
// its deletion flag first. 0 beyond the record count; a short read closes
// the table.
int DbfReadRecord(int32_t n, void* buffer);
int DbfClose();

// The date written into a new table's header: the C library's today unless
// the program gives its own clock (null restores the library's).
using DbfDateFn = void (*)(int* year, int* month, int* day);
void DbfSetDateSource(DbfDateFn source);

// Platform half: converts a single-byte text from the ANSI code page to the
// OEM code page in place.
void DbfAnsiToOem(char* text, int length);
