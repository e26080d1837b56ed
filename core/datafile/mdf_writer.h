// The recording writer: every due sample of a running recording becomes one
// record of a temporary data file. The file is created with room for exactly
// NRec records and used as a ring; at the end the header and the format
// record are completed, and saving copies the records oldest first.
#pragma once

#include <cstdint>

#include "common/file_helpers.h"
#include "core/model/channel_model.h"
#include "core/datafile/sample_codec.h"

enum : int { kQueueSlots = 150, kRecordingWarning = 0xFFFF };

// n = 0 creates the temporary file; n > 0 writes the n queued samples; n < 0
// finishes the file. 0 or -1.
int WriteRecordingRecords(int n);
// Writes `count` pending records into the ring. 0 or -1; after a failed
// write the records not written are the pending records.
int WriteRingRecords(FileHandle file, int64_t firstRecordPos, int32_t* fillCounter, int count);
void MakeRecordingTempName();
// The automatic data-file name and the name of its table; 1 or -1.
int MakeAutoFileName();
void ClearRecordingFlags();

struct RecordingWriterState {
  int64_t firstRecordPos = 0;  // header length + record size
  int32_t fillCounter = 0;
  int32_t pendingCount = 0;
  uint8_t pending[20000 + kSampleFieldBuffer];  // records, and room for a packed field past them
  SampleValue lastStats[10][3];                 // overall minimum, mean, maximum
  uint32_t warningWord = 0;                     // kRecordingWarning: the ring is full
  char autoFileName[kMaxPath + 1] = "";
  char tableName[kMaxPath + 1] = "";
};
RecordingWriterState& RecordingWriter();
