// The recording writer: every due sample of a running recording becomes one
// record of a temporary data file. The file is created with room for exactly
// NRec records (taken on the disk at once) and used as a ring; at the end the
// header and the format record are completed, and saving copies the records
// oldest first.
//
// What is written can be read after any end: each block of records written
// is followed by the header with the count of records in the file and the
// format record with the statistics so far, and records wait in memory at
// most kPendingMilliseconds. A write that fails stops the recording: the
// bytes that could not be written are held in memory at their places in the
// file, where the readers of the recording find them, so that everything
// measured can still be saved elsewhere.
#pragma once

#include <cstdint>

#include "common/file_helpers.h"
#include "core/model/channel_model.h"
#include "core/datafile/sample_codec.h"

enum : int { kQueueSlots = 150, kRecordingWarning = 0xFFFF };
// Records are written once the oldest of them has waited this long, so that
// a recording cut by a crash loses no more than about 10 s.
enum : uint32_t { kPendingMilliseconds = 9000 };

// n = 0 creates the temporary file; n > 0 writes the n queued samples; n < 0
// finishes the file. 0 or -1.
int WriteRecordingRecords(int n);
// Writes the pending records of a running recording when the oldest has
// waited kPendingMilliseconds (also between samples, in a pause). 0, or -1
// when the write failed (reported; the recording is to stop).
int WriteDueRecords();
// Writes `count` pending records into the ring (file kNoFile: none can be
// written). 0, or -1 when a write failed: the records not written are held
// (HeldBytesActive) and count in the ring all the same.
int WriteRingRecords(FileHandle file, int64_t firstRecordPos, int32_t* fillCounter, int count);
void MakeRecordingTempName();
// The automatic data-file name and the name of its table; 1 or -1.
int MakeAutoFileName();
void ClearRecordingFlags();

// Bytes of the recording's temporary file held in memory after a failed
// write. Active while there are any and the recording's file is the one
// they belong to; OverlayHeldBytes copies those within [pos, pos + len) over
// `out`, which holds the file's bytes from pos on.
bool HeldBytesActive();
void OverlayHeldBytes(int64_t pos, uint8_t* out, int len);
// Forgets them (the file was saved, deleted or given up).
void DropHeldBytes();

struct RecordingWriterState {
  int64_t firstRecordPos = 0;  // header length + record size
  int32_t fillCounter = 0;
  int32_t pendingCount = 0;
  uint8_t pending[20000 + kSampleFieldBuffer];  // records, and room for a packed field past them
  SampleValue lastStats[10][3];                 // overall minimum, mean, maximum
  uint32_t warningWord = 0;                     // kRecordingWarning: the ring is full
  uint32_t pendingSince = 0;                    // tick count when the oldest pending record came
  int32_t writeFailed = 0;                      // a write failed: the file takes no more
  char failure[160] = "";                       // the system's text for that failure
  char autoFileName[kMaxPath + 1] = "";
  char tableName[kMaxPath + 1] = "";
};
RecordingWriterState& RecordingWriter();
