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
constexpr int kMsgSaveRecording = 6026;
constexpr int kMsgTimeShiftImpossible = 6159;
constexpr int kMsgNoRoomForAutoFile = 7210;
constexpr int kMsgRoomForFewerFiles = 7211;  // %d files fit, %d planned
constexpr int kMsgSaveChangedData = 7220;
}  // namespace text_id
