// Text ids of the multi-device conversion of families I and R into work
// streams, and of its dialog 6071.

#pragma once

namespace text_id {
constexpr int kMsgSelectedValues = 6072;       // %d channels selected of %d
constexpr int kMsgFamilyRDecodeFailed = 6073;  // %d: the family R decoder's result
constexpr int kSixteenValueRadio = 6074;       // label of radio button 4303
constexpr int kDropSubChannel = 6107;          // name of code 23's third sub-channel
constexpr int kPulseSubChannel = 6108;         // name of code 23's second sub-channel
constexpr int kMsgTooManySubChannels = 6109;   // %d: 10
constexpr int kMsgEntryUnreadable = 7425;      // %d
constexpr int kBusMeterPrefix = 7427;
constexpr int kScannerPrefix = 7428;
constexpr int kTextMemoryPrefix = 7485;
}  // namespace text_id
