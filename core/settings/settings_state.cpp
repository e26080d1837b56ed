#include "core/settings/settings_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/file_helpers.h"
#include "common/text_helpers.h"
#include "core/formula/calc_channels.h"
#include "core/datafile/mdf_host.h"

// The second ten entries mirror the first ten: channels 0 and 19 both get 12, channels 1 and 18
// both get 9.
const int32_t kDefaultChannelColors[kChannelCount] = {12, 9, 10, 13, 11, 14, 3,  6,  5, 2,
                                                      2,  5, 6,  3,  14, 11, 13, 10, 9, 12};

namespace {

struct SettingsModule {
  SettingsState state;
};
SettingsModule* g_module = nullptr;

// Fchinx must start as the identity map, which value initialisation does not give, so this has to
// follow each fresh SettingsState.
void InitState(SettingsState& s) {
  for (int i = 0; i < kInputChannels; ++i) s.Names.Fchinx[i] = i;
}

// The number must reach the end of the text: "5" passes, while "5 V", "5 " and an empty text fail.
bool ParseNumber(const char* text, double* out) {
  char* end;
  *out = strtod(text, &end);
  return end != text && *end == 0;
}

DefaultSettingsHost g_default;
SettingsHost* g_host = &g_default;

}  // namespace

int DefaultSettingsHost::FamilyEnabled(int family) { return family >= 0 && family < kFamilyCount; }
void DefaultSettingsHost::SwitchFamily(int family) { ChannelModel().Family = family; }
void DefaultSettingsHost::ShowFamilyNotAvailable(int) {}
void DefaultSettingsHost::ApplyViewCommand(int) {}
int DefaultSettingsHost::OpenSettingsFileDialog(char*) { return 0; }
int DefaultSettingsHost::SaveSettingsFileDialog(char*) { return 0; }

int64_t DefaultSettingsHost::CalendarTime() { return static_cast<int64_t>(time(nullptr)); }
int DefaultSettingsHost::AutoModePort() { return -1; }
int DefaultSettingsHost::ContPrintWindowOpen() { return 0; }
void DefaultSettingsHost::RereadDataSet() {}
int DefaultSettingsHost::MakeTempSettingsName(char* path) {
  return FileHost().MakeTempFileName("INI", path) != 0;
}

// Returns -1 for a text that is no number or for equal ends, -2 when the third or fourth value
// lies outside the ends; out is written only on success. The ends may come in falling order: 10,
// 0, 2, 8 passes, checked against 0..10 but stored as given.
int DefaultSettingsHost::ApplyScaleText(int channel, const char* t1, const char* t2, const char* t3,
                                        const char* t4, const char* unit, int, ScaleTextResult* out) {
  const char* texts[4] = {t1, t2, t3, t4};
  double v[4];
  for (int i = 0; i < 4; ++i)
    if (!ParseNumber(texts[i], &v[i])) return -1;
  if (v[0] == v[1]) return -1;
  double lo = v[0] < v[1] ? v[0] : v[1], hi = v[0] < v[1] ? v[1] : v[0];
  for (int i = 2; i < 4; ++i)
    if (v[i] < lo || v[i] > hi) return -2;
  *out = ScaleTextResult{};
  out->Function = 1;
  for (int i = 0; i < 4; ++i) {
    out->Values[i] = v[i];
    // The cast cuts towards zero, so 1.2345 becomes 1234.
    out->Milli[i] = static_cast<int32_t>(v[i] * 1000);
    CopyBounded(out->Texts[i], texts[i], kScaleTextSize);
  }
  out->TickCount = 10;
  out->MediumPeriod = 5;
  out->SmallPeriod = 5;
  return 0;
}
void DefaultSettingsHost::CommitUserScale(int) {}
// Takes the texts unchecked and returns 1 even for a channel outside the calculated range, which
// it ignores.
int DefaultSettingsHost::ApplyCalcScale(int channel, const char* t1, const char* t2, const char* t3,
                                        const char* t4, int mode) {
  if (channel < kInputChannels || channel >= kChannelCount) return 1;
  ScaleDefEntry& def = Settings().ScaleDefs.Entries[channel];
  const char* texts[4] = {t1, t2, t3, t4};
  for (int i = 0; i < 4; ++i) CopyBounded(def.Texts[i], texts[i], kScaleTextSize);
  def.Mode = mode;
  Settings().Axes.Entries[channel].Mode = mode;
  return 1;
}
// Only tests that the file can be opened; no content is read.
int DefaultSettingsHost::LoadLutFile(const char* path, int) {
  FileHandle file = FileOpenRead(path, nullptr);
  if (file == kNoFile) return -1;
  FileClose(file);
  return 1;
}

int DefaultSettingsHost::CalcChannelCount() { return ::CalcChannelCount(); }
void DefaultSettingsHost::ClearCalcChannels() { ::ClearCalcChannels(); }
int DefaultSettingsHost::ParseCalcLine(const char* line) { return ::ParseCalcLine(line); }
void DefaultSettingsHost::FormatCalcLine(char* out, int size, int k) { ::FormatCalcLine(out, size, k); }

void DefaultSettingsHost::CheckAdrTab(int) {}
// With no stored entry, slot 0 answers 1 and other slots -1. A stored text must be a whole number
// from 0 to 254, else the result is -1, for slot 0 too.
int DefaultSettingsHost::BusAddress(int slot) {
  auto it = foreign_.find({49, slot});  // devadr
  if (it == foreign_.end()) return slot == 0 ? 1 : -1;
  char* end;
  long v = strtol(it->second.c_str(), &end, 10);
  return (end != it->second.c_str() && !*end && v >= 0 && v <= 254) ? static_cast<int>(v) : -1;
}

void DefaultSettingsHost::ParseForeignValue(int key, int index, const char* text) {
  char buffer[600];
  CopyBounded(buffer, text, sizeof buffer);
  foreign_[{key, index}] = TrimBlanks(buffer);
}
// Returns 1 even for a key never stored, with an empty text in out.
int DefaultSettingsHost::FormatForeignValue(int key, int index, char* out, int size) {
  auto it = foreign_.find({key, index});
  CopyBounded(out, it == foreign_.end() ? "" : it->second.c_str(), size);
  return 1;
}
void DefaultSettingsHost::ReadModemIni(const char*) {}
void DefaultSettingsHost::WriteModemIni(const char*) {}

SettingsState& Settings() {
  if (!g_module) {
    g_module = new SettingsModule;
    InitState(g_module->state);
  }
  return g_module->state;
}

void ResetSettingsState() {
  SettingsState& s = Settings();
  // Assigned in place, so references obtained from Settings() earlier stay valid.
  s = SettingsState{};
  InitState(s);
  // The calculated channels keep their display switch themselves.
  SetCalcSiPrefixes(0);
}

// Returns nullptr when the default host was active; passing the result back later therefore
// restores whichever host was there before.
SettingsHost* SetSettingsHost(SettingsHost* host) {
  SettingsHost* old = g_host == &g_default ? nullptr : g_host;
  g_host = host ? host : &g_default;
  return old;
}

SettingsHost& SettingsHostRef() { return *g_host; }
