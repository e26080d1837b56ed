// Text ids of the adapter memory read-out: recording lists and reports of
// bad memory data.

#pragma once

namespace text_id {
constexpr int kDropSuffix = 6110;           // after the unit of function 23
constexpr int kAskFullDataFile = 7412;      // yes save, no discard, cancel stop
constexpr int kAskGoOnAfterBadData = 7413;  // %d: the decoder's code
constexpr int kMsgNoSourceData = 7414;
constexpr int kMsgPcYearOutOfRange = 7423;
constexpr int kRecordingText = 7424;        // "Rec." before a recording number
constexpr int kAdapterUnitPrefix = 7426;    // before adapter units of family I
}  // namespace text_id

// The read-out dialog of families A, I and R.
namespace text_id {
constexpr int kReadDlgPortsTitle = 7406;    // status line or title of a device listing
constexpr int kReadDlgByteCount = 7407;     // %ld: bytes held
constexpr int kMsgUnitNoAnswer = 7408;      // %d unit, %d error code + 1000
constexpr int kAskClearMemories = 7422;
constexpr int kMsgReadCancelled = 7460;
constexpr int kMsgReadFailed = 7461;
constexpr int kMsgNoBusAnswer = 7468;
constexpr int kMsgDumpPartly = 7469;
constexpr int kAskBusAddressTaken = 7480;   // %d: the address
}  // namespace text_id

// The adapter set-up dialogs (4201, 4202, 3730).
namespace text_id {
constexpr int kTriggerModeFirst = 4233;   // 4233 to 4237: trigger modes of extended units
constexpr int kSendSetupText = 7401;      // dialog 4202 in send mode
constexpr int kSendClearText = 7402;      // dialog 4202 in clear mode
constexpr int kMsgSetupFailed = 7403;     // %d: the unit
constexpr int kMsgSetupNoAnswer = 7404;   // %d: the unit
constexpr int kMsgClocksSet = 7405;       // %s: the units
constexpr int kMsgNoUnitAnswers = 7417;
constexpr int kAskStartRecording = 7418;  // button 4285
constexpr int kAskStartAll = 7419;        // button 4286
constexpr int kMsgSpeedSet = 7420;        // %s: the units
constexpr int kAskSendChangedSetups = 6094;
}  // namespace text_id
