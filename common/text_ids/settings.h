// Text ids of the settings file and the text part of data files.

#pragma once

namespace text_id {
// A data file of an instrument family whose driver library is not installed
// (error icon; the family's name as its argument).
constexpr int kFamilyNotAvailable = 6166;
}  // namespace text_id
