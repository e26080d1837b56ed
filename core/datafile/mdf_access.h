// Access to recorded-data files: opening, the record source (the file or the
// time-shifted image in memory), the record cache through which every reader
// gets logical records, and the decoding of the format record and the first
// record into the channel table.
#pragma once

#include <cstdint>

#include "common/file_helpers.h"
#include "core/datafile/file_stamp.h"

// 1 opened, 2 not opened (cancelled or reported).
int OpenDataFile(int demo);
// n >= 0: copies logical record n (1 copied, 0 past the end, -1 error).
// n < 0 (re)opens the data: -1 after opening or saving, -2 after a change of
// the header, -3 after a change of the time offsets, -4 without the size
// check and the image (0 opened, -1 error). wide = 1 caches as many records
// as fit in the record buffer.
int GetDataRecord(int n, uint8_t* buffer, int wide);
// Records n .. n + *count - 1 read as GetDataRecord(n, ..., 1) reads them,
// without copying: the first of them as it lies in the record cache, the
// others following it at the record size. *count is cut to the records the
// cache holds in a row from n on; it is 0 (and the result null) past the
// end and -1 on a read error. kRecordRunSlack bytes after the last record
// of the run can be read too. The records stay until the next read.
enum : int { kRecordRunSlack = 16 };
const uint8_t* GetDataRecordRun(int32_t n, int32_t* count);
// Reads group `record` (-1 the format record) into `slot` of the record
// buffer: assembled (the record size) or as the group's physical records
// (their length). From the image when file is kNoFile. 0 on failure.
int ReadRecords(FileHandle file, int slot, int record, int ringSize, int assemble);
// n >= 0 reads into buffer slot n; -1 closes the file; -2 drops the image;
// -3 rebuilds it; -4: 0 when neither a file nor an image is open.
int RecordSource(int n, int record, int ringSize, int assemble);
// Decodes a logical record into the published channel records; format = 1
// for the format record. 0 or -1.
int DecodeRecord(const uint8_t* record, int format);

// The shared 20000-byte record buffer (ReadRecords' slots).
uint8_t* RecordBuffer();
// The coupling letter each channel of the open data shows.
char DataChannelCoupling(int channel);
// The source file of the open data, opened by its full path when needed
// (kNoFile when it cannot be opened). RecordSource (-1) closes it.
FileHandle OpenSource();
// Size of the open source file in bytes; -1 when none or 2 GiB and more.
int64_t SourceFileSize();
// Forgets the cached records (after the file was changed on disk).
void DropRecordCache();
