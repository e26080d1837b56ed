#include "common/settings_helpers.h"

#include <cstdio>
#include <cstring>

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
struct SettingsHelperState {
  char value[kValueSize];
};
SettingsHelperState g_settings;
const char kSection[] = "Veltrano";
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

const char* GetIniString(const char* key, const char* path) {
  g_settings.value[0] = 0;
#ifndef VT_DRIVER_BUILD
  if (DemoSettings().demoMode && DemoSettings().loadingShow) {
    if (DemoSettings().source) DemoSettings().source(key, g_settings.value, kValueSize);
    g_settings.value[kValueSize - 1] = 0;
    return TrimBlanks(g_settings.value);
  }
#endif
  ProfileReadString(kSection, key, "", g_settings.value, 521, path);
  return TrimBlanks(g_settings.value);
}

int GetIniInt(const char* key, const char* path, int def) {
  const char* text = GetIniString(key, path);
  int number;
  return sscanf(text, "%d", &number) == 1 ? number : def;
}

int PutIniString(const char* key, char* value, const char* path) {
  TrimBlanks(value);
  return ProfileWriteString(kSection, key, value, path);
}

int ReadDecimalSeparator() {
  char text[2];
  int n = ProfileReadUserString("intl", "sDecimal", "", text, sizeof text);
  DecimalSeparator() = (n == 1 && text[0] == ',') ? ',' : '.';
  return n;
}
