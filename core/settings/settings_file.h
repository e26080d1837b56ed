// The readers and writers of the settings: the settings file "VELTRANO.INI"
// (section "Veltrano") and the text part that opens every data file and
// instrument set-up file. Both use the keyword table of settings_keywords.h.
#pragma once

#include "common/file_helpers.h"
#include "core/datafile/mdf_host.h"

struct SettingsFileState {
  char AltSettingsPath[kMaxPath] = {};  // a settings file chosen by the user
  char SnapshotPath[kMaxPath] = {};     // temporary copy of the settings; empty: none
  // A settings file that was there but could not be read when the settings
  // were loaded from it (they took their defaults); empty: none.
  char UnreadPath[kMaxPath] = {};
  int SecondPassDone = 0;               // settings may be written at exit
};
SettingsFileState& SettingsFiles();

// Applies one value of a key (number already checked and given as written,
// e.g. 1..50 for "chan"). fromFile 1: the value comes from a data or set-up
// file's text part, 0: from the settings file.
void ApplySettingValue(int key, int number, const char* text, int fromFile);

// Text part of a data or set-up file. Result: the byte position of the type
// signature line, -1 the file cannot be opened, -2 no signature line, -3 the
// file's family is not available.
int ReadFileSettings(const char* path);
// Creates the file and writes the text part; the byte position after it, or
// -1 when the file cannot be created or written.
int WriteFileSettings(const char* path);

// The data-file host that keeps the text part of data files, the names of
// stored channels and the tables' units in the settings: the program's host
// builds on it, and tests that open or save data files install it.
class SettingsDataFileHost : public DataFileHost {
 public:
  int ReadFileSettings(const char* path) override;
  int WriteFileSettings(const char* path) override;
  void SetStoredChannelName(int k, const char* name) override;
  const char* LinearisationUnit(int channel) override;
};

// pass 0: family and language (start-up); pass 1: everything else.
// fromFile 1 asks for a settings file first.
void LoadIniSettings(int pass, int fromFile);
// toFile 1 asks for a file first. The file is written whole beside and put
// in place in one step; 1 saved, 0 not (no file chosen, or the file stays
// as it was: a file marked read-only, one that cannot be read, one that
// could not be written; a message names the file and the reason).
int SaveIniSettings(int toFile);
// The settings into a temporary file, which RestoreIniSnapshot reads back;
// 0 when it could not be written (said in a message): nothing to restore.
int TakeIniSnapshot();
void RestoreIniSnapshot();
void CheckChannelMaps();
// Keeps the full path of a chosen settings file; 0 when empty or unresolvable.
int ResolveSettingsPath(const char* path);
