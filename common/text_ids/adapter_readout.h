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
