// Settings-file and locale helpers of the helper library.
#pragma once

#include <string>
#include <vector>

#include "common/file_helpers.h"

// Full path of "VELTRANO.INI" in the program folder, built by MakeIniPath.
using SettingsFilePathArray = char[kMaxPath];
SettingsFilePathArray& SettingsFilePath();
// '.' or ',': the separator every number text is written and read with.
char& DecimalSeparator();

// The program's section of the settings file.
constexpr char kSettingsSection[] = "Veltrano";

void GetExeDir(char* out);
void MakeIniPath();
const char* GetIniString(const char* key, const char* path);
int GetIniInt(const char* key, const char* path, int def);
// A null value removes the key.
int PutIniString(const char* key, char* value, const char* path);
// The names of the keys of the program's section of the settings file, in
// the file's order (also those without a value).
std::vector<std::string> IniKeyNames(const char* path);
// While one lives, GetIniString answers for `path` from a copy of its section
// read once (a write to the file through PutIniString ends the copy's use).
struct IniReadScope {
  explicit IniReadScope(const char* path);
  ~IniReadScope();
  IniReadScope(const IniReadScope&) = delete;
  IniReadScope& operator=(const IniReadScope&) = delete;
};
int ReadDecimalSeparator();

#ifndef VT_DRIVER_BUILD
// The main program's demonstration mode. While it runs, settings are read
// from the file, except while the demonstration show loads its settings: then
// the loaded driver answers through DemoSettingsSource (none: empty values).
using DemoSettingsFn = int (*)(const char* key, char* value, int size);
struct DemoSettingsState {
  int demoMode = 0;
  int loadingShow = 0;
  DemoSettingsFn source = nullptr;
};
DemoSettingsState& DemoSettings();
#endif
