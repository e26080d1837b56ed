// Text ids of the time base, the interval texts and the rate and size dialogs.

#pragma once

namespace text_id {
// Messages (warning icon). 6035 takes the shortest and the longest interval
// as texts, 6045 the smallest and the largest record count as numbers.
constexpr int kIntervalOutOfRange = 6035;
constexpr int kRecordCountOutOfRange = 6045;
// The change threshold is no whole number in its range (warning icon; the
// smallest and the largest threshold as numbers).
constexpr int kThresholdOutOfRange = 7250;

// Rate dialog (3200).
constexpr int kRateDialogCaption = 23080;
constexpr int kRateEveryReadingText = 23081;      // radio 3201
constexpr int kRateFixedIntervalText = 23082;     // radio 3202
constexpr int kRateWithThresholdText = 23083;     // radio 3203
constexpr int kRateIntervalLabel = 23084;         // label 31253
constexpr int kRateThresholdLabel = 23085;        // label 31254

// Size dialog (3300).
constexpr int kSizeDialogCaption = 23086;
constexpr int kSizeCountLabel = 23087;            // label 31255
}  // namespace text_id
