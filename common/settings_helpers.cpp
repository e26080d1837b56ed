#include "common/settings_helpers.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/platform.h"
#include "common/text_helpers.h"

namespace {
char g_settingsFilePath[kMaxPath];
}  // namespace
SettingsFilePathArray& SettingsFilePath() { return g_settingsFilePath; }
namespace {
char g_decimalSeparator = '.';
}  // namespace
char& DecimalSeparator() { return g_decimalSeparator; }

#ifndef VT_DRIVER_BUILD
namespace {
DemoSettingsState g_demoSettings;
}  // namespace
DemoSettingsState& DemoSettings() { return g_demoSettings; }
#endif

namespace {
constexpr int kValueSize = 522;
// A section of the settings file read at once, for the runs of reads that
// go through every key (reading every key by itself opens the file each time).
struct SectionCopy {
  int depth = 0;  // nested IniReadScopes
  char path[kMaxPath] = {};
  std::vector<char> entries;  // as ProfileReadSection gives them
};
struct SettingsHelperState {
  char value[kValueSize];
  SectionCopy section;
};
SettingsHelperState g_settings;
}  // namespace

void GetExeDir(char* out) {
  char name[kMaxPath];
  if (ModuleFileName(name, sizeof name) <= 0) {
    out[0] = 0;
    return;
  }
  const char* sep = nullptr;
  for (const char* p = name; *p; ++p)
    if (*p == '\\' || *p == ':' || *p == '/') sep = p;
  size_t n = sep ? static_cast<size_t>(sep - name + 1) : strlen(name);
  memcpy(out, name, n);
  out[n] = 0;
}

void MakeIniPath() {
  GetExeDir(SettingsFilePath());
  AppendBounded(SettingsFilePath(), "VELTRANO.INI", kMaxPath);
}

namespace {

bool SameTextIgnoringCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The value of key in the section copy into out (size bytes), as the profile
// function gives it: the first entry of the key, one pair of matching quotes
// taken off, cut to size - 1 characters. false when the copy is not of path.
bool ReadFromSectionCopy(const char* key, const char* path, char* out, int size) {
  const SectionCopy& copy = g_settings.section;
  if (copy.depth == 0 || strcmp(copy.path, path) != 0) return false;
  out[0] = 0;
  const size_t keyLength = strlen(key);
  for (const char* entry = copy.entries.data(); *entry; entry += strlen(entry) + 1) {
    const char* equals = strchr(entry, '=');
    const size_t nameLength = equals ? static_cast<size_t>(equals - entry) : strlen(entry);
    if (nameLength != keyLength || !SameTextIgnoringCase(entry, key, keyLength)) continue;
    if (!equals) return true;
    const char* value = equals + 1;
    size_t length = strlen(value);
    bool quoted = false;
    if ((value[0] == '"' || value[0] == '\'') && value[1] && value[length - 1] == value[0]) {
      quoted = true;
      ++value;
      --length;
    }
    size_t n = length < static_cast<size_t>(size - 1) ? length : static_cast<size_t>(size - 1);
    memcpy(out, value, n);
    out[n] = 0;
    // The closing quote goes where it was copied.
    if (quoted && static_cast<size_t>(size) >= length && n > 0) out[n - 1] = 0;
    return true;
  }
  return true;
}

}  // namespace

IniReadScope::IniReadScope(const char* path) {
  SectionCopy& copy = g_settings.section;
  if (copy.depth++ > 0) return;
  CopyBounded(copy.path, path, kMaxPath);
  copy.entries = ProfileReadSection(kSettingsSection, path);
}

IniReadScope::~IniReadScope() {
  SectionCopy& copy = g_settings.section;
  if (--copy.depth > 0) return;
  copy.entries.clear();
  copy.path[0] = 0;
}

const char* GetIniString(const char* key, const char* path) {
  g_settings.value[0] = 0;
#ifndef VT_DRIVER_BUILD
  if (DemoSettings().demoMode && DemoSettings().loadingShow) {
    if (DemoSettings().source) DemoSettings().source(key, g_settings.value, kValueSize);
    g_settings.value[kValueSize - 1] = 0;
    return TrimBlanks(g_settings.value);
  }
#endif
  if (!ReadFromSectionCopy(key, path, g_settings.value, 521))
    ProfileReadString(kSettingsSection, key, "", g_settings.value, 521, path);
  return TrimBlanks(g_settings.value);
}

int GetIniInt(const char* key, const char* path, int def) {
  const char* text = GetIniString(key, path);
  int number;
  return sscanf(text, "%d", &number) == 1 ? number : def;
}

int PutIniString(const char* key, char* value, const char* path) {
  if (value) TrimBlanks(value);
  // The copy no longer shows the file: reads go to the file again.
  if (g_settings.section.depth > 0 && strcmp(g_settings.section.path, path) == 0) g_settings.section.path[0] = 0;
  return ProfileWriteString(kSettingsSection, key, value, path);
}

std::vector<std::string> IniKeyNames(const char* path) {
  std::vector<std::string> names;
  const std::vector<char> entries = ProfileReadSection(kSettingsSection, path);
  for (const char* entry = entries.data(); *entry; entry += strlen(entry) + 1) {
    const char* equals = strchr(entry, '=');
    names.emplace_back(entry, equals ? static_cast<size_t>(equals - entry) : strlen(entry));
  }
  return names;
}

int ReadDecimalSeparator() {
  char text[2];
  int n = ProfileReadUserString("intl", "sDecimal", "", text, sizeof text);
  DecimalSeparator() = (n == 1 && text[0] == ',') ? ',' : '.';
  return n;
}
