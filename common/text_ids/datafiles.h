// Text ids of the recorded-data files: recording, opening, reading, saving,
// cutting and the dBASE export.

#pragma once

namespace text_id {
constexpr int kMsgFileTooLarge = 6000;      // %ld records, %s bytes needed
constexpr int kMsgCannotOpen = 6001;        // %s: file name
constexpr int kMsgReadError = 6002;         // %s: file name
constexpr int kMsgCannotCreate = 6003;      // %s: file name
constexpr int kMsgWriteError = 6004;        // %s: file name
constexpr int kMsgNotDataFile = 6006;       // %s%s: file name, ".MDF" or "DBF"
constexpr int kMsgBeyond2GiB = 6007;        // %s: file name
constexpr int kMsgWriteErrorCause = 6008;   // %s: file name, %s: the system's text for the error
constexpr int kMsgCannotCreateCause = 6010; // %s: file name, %s: the system's text for the error
constexpr int kMsgSaveRecording = 6026;
// A recording's write failed and the recording stopped: %s file name, %s the
// system's text for the error.
constexpr int kMsgRecordingWriteFailed = 6028;
constexpr int kMsgTimeShiftImpossible = 6159;
constexpr int kMsgNoRoomForAutoFile = 7210;
constexpr int kMsgRoomForFewerFiles = 7211;  // %d files fit, %d planned
// A recording left behind by a run that did not end normally: %s file name,
// %s begin date and time, %ld records (7212: save? 7213, no records: delete?).
constexpr int kMsgLeftoverRecording = 7212;
constexpr int kMsgLeftoverEmpty = 7213;
// A recording's file was found replaced by another file of its name while
// the recording ran; the recording stopped: %s file name.
constexpr int kMsgRecordingFileReplaced = 7214;
// A recording cannot be saved: its file cannot be reached (%s file name, %s
// the system's text for the error), or (7216, %s file name) another file has
// taken its name.
constexpr int kMsgRecordingFileAway = 7215;
constexpr int kMsgRecordingFileLost = 7216;
// No temporary name could be made for a recording, and the system names no
// temporary folder: %s the names tried in the current folder.
constexpr int kMsgNoTempFolder = 7218;
constexpr int kMsgSaveChangedData = 7220;
// A temporary file noted for deletion at a later start still cannot be
// deleted, and a newer one takes its note: %s file name.
constexpr int kMsgTempNoLongerNoted = 7225;
// The temporary file of data that were saved (7226) or discarded (7227)
// cannot be deleted and is noted for a later start: %s file name, %s the
// system's text for the error. 7228 (saved) and 7229 (discarded): the file
// cannot be noted (it cannot be read), it stays.
constexpr int kMsgSavedTempStays = 7226;
constexpr int kMsgDroppedTempStays = 7227;
constexpr int kMsgSavedTempLeft = 7228;
constexpr int kMsgDroppedTempLeft = 7229;
}  // namespace text_id
