// Text ids of the command dispatcher and the file dialogs: the questions and
// warnings of opening, closing, recording and the family change.
#pragma once

namespace text_id {
constexpr int kMsgReplaceFile = 6005;         // %s: the file's path
constexpr int kMsgRecordingWriteWarning = 6044;
constexpr int kMsgUnitChanged = 6052;
constexpr int kMsgDataLoss = 6053;
constexpr int kMsgNoDataSome = 6054;
constexpr int kMsgNoDataAtAll = 6055;
constexpr int kMsgChangeFamily = 6070;        // %s: the family's name
constexpr int kMsgPortDataLoss = 6091;
constexpr int kMsgNoPdfReader = 6171;
constexpr int kMsgCutRecords = 7242;
constexpr int kMsgSupportPageFailed = 31431;
}  // namespace text_id
