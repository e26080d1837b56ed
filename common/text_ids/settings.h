// Text ids of the settings file and the text part of data files.

#pragma once

namespace text_id {
// A data file of an instrument family whose driver library is not installed
// (error icon; the family's name as its argument).
constexpr int kFamilyNotAvailable = 6166;
// The settings could not be saved in a file (warning icon; the file's path
// as the first argument): it is marked read-only; the system's reason as
// the second argument; no reason known; the file cannot be read, and its
// other contents would be lost.
constexpr int kSettingsReadOnly = 7251;
constexpr int kSettingsNotSavedCause = 7252;
constexpr int kSettingsNotSaved = 7253;
constexpr int kSettingsUnreadable = 7254;
}  // namespace text_id
