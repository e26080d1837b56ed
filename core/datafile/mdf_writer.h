// The recording writer: every due sample of a running recording becomes one
// record of a temporary data file. The file is created with room for exactly
// NRec records (taken on the disk at once) and used as a ring; at the end the
// header and the format record are completed, and saving copies the records
// oldest first.
//
// What is written can be read after any end: each block of records written
// is followed by the header with the count of records in the file and the
// format record with the statistics so far, and records wait in memory only
// until the newest record in the file is kPendingMilliseconds old. A write
// that fails stops the recording: the bytes that could not be written are
// held in memory at their places in the file, where the readers of the
// recording find them, so that everything measured can still be saved
// elsewhere.
#pragma once

#include <cstdint>

#include "common/file_helpers.h"
#include "core/model/channel_model.h"
#include "core/datafile/sample_codec.h"

enum : int { kQueueSlots = 150, kRecordingWarning = 0xFFFF };
// Records are written once the newest record in the file came this long
// ago, so that a recording cut by a crash loses no more than that and the
// lag of a write step: at most 10 s, with room for a loaded machine.
enum : uint32_t { kPendingMilliseconds = 5000 };

// n = 0 creates the temporary file; n > 0 writes the n queued samples; n < 0
// finishes the file. 0 or -1.
int WriteRecordingRecords(int n);
// Writes the pending records of a running recording when the newest record
// in the file came kPendingMilliseconds ago (also between samples, in a
// pause). 0, or -1 when the write failed (reported; the recording is to
// stop).
int WriteDueRecords();
// Writes `count` pending records into the ring (file kNoFile: none can be
// written). 0, or -1 when a write failed: the records not written are held
// (HeldBytesActive) and count in the ring all the same.
int WriteRingRecords(FileHandle file, int64_t firstRecordPos, int32_t* fillCounter, int count);
// After a cut of the finished recording (Recording()'s ring start and
// record count name the records kept): its file holds the records kept and
// nothing more that a reader could take for records, and its format record
// their statistics. The header never counts more than the file holds, also
// after a failed write (the held bytes go into the file first). A cut whose
// records start at slot 0 is made in the file; any other writes the records
// in their order into a new temporary file, which then is the recording's
// (ring start 0). 1 done; 0 failed: the file is the recording as before
// the cut (bytes that could not be put back are held, as after a failed
// write), and FileErrorText gives the system's reason where it gave one.
int CutRecordingFile();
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
// Forgets the recording's file: the bytes held for it and what the writer
// knows of the file it made (the file was saved, deleted or given up).
void ForgetRecordingFile();

// The recording's file as the writer made it. RecordingFileMade: `path` is
// the file the writer made for the recording (not, say, a recording left
// behind by an earlier run). RecordingFileIsOwn: `file`, opened under
// `path`, is that file as the writer left it (with the header line last
// written, or the one from before a write whose close failed), and not
// another one that took its name since; true for any file the writer did
// not make.
// RecordingFileReplaced: a write step found another file under its name.
bool RecordingFileMade(const char* path);
bool RecordingFileIsOwn(const char* path, FileHandle file);
bool RecordingFileReplaced(const char* path);

struct RecordingWriterState {
  int64_t firstRecordPos = 0;  // header length + record size
  int32_t fillCounter = 0;
  int32_t pendingCount = 0;
  uint8_t pending[20000 + kSampleFieldBuffer];  // records, and room for a packed field past them
  SampleValue lastStats[10][3];                 // overall minimum, mean, maximum
  uint32_t warningWord = 0;                     // kRecordingWarning: the ring is full
  uint32_t newestSince = 0;                     // tick count when the newest pending record came
  uint32_t writtenSince = 0;                    // when the newest record in the file came (or it was made)
  int32_t writeFailed = 0;                      // a write failed: the file takes no more
  char failure[160] = "";                       // the system's text for that failure
  char autoFileName[kMaxPath + 1] = "";
  char tableName[kMaxPath + 1] = "";
};
RecordingWriterState& RecordingWriter();
