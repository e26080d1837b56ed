#include "core/settings/settings_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "common/file_holder.h"
#include "common/platform.h"
#include "common/settings_helpers.h"
#include "common/text_helpers.h"
#include "common/text_ids.h"
#include "core/model/channel_model.h"
#include "core/datafile/mdf_format.h"
#include "core/settings/ini_text.h"
#include "core/settings/settings_keywords.h"
#include "core/settings/settings_replace.h"
#include "core/settings/settings_state.h"

namespace {

constexpr int kLineLimit = 499;
constexpr int kValueSize = 600;

SettingsFileState g_files;

// The keys of a list place by place: calls `each(keys, count)` for every
// step that has keys, in step order, with the keys of that step in key order.
template <typename StepOf, typename Each>
void WalkSteps(StepOf stepOf, Each each) {
  for (int step = 1; step <= kMaxSettingsStep; ++step) {
    int keys[kSettingsKeyCount];
    int count = 0;
    for (int key = 0; key < kSettingsKeyCount; ++key)
      if (stepOf(SettingsKeyRowOf(key)) == step) keys[count++] = key;
    if (count) each(keys, count);
  }
}

// The numbers of a step's keys: the keys of one step share their range and
// are visited number by number ("lalarm 1", "halarm 1", "scale 1", ...).
template <typename Visit>
void ForEachNumber(const int* keys, int count, Visit visit) {
  const SettingsKeyRow& first = SettingsKeyRowOf(keys[0]);
  const int low = first.Indexed ? first.Low : 0;
  const int high = first.Indexed ? first.High : 0;
  for (int n = low; n <= high; ++n)
    for (int i = 0; i < count; ++i) visit(keys[i], n);
}

// The first blank-delimited word of a text (cut to size - 1) and the position
// after it.
const char* FirstWord(const char* text, char* word, int size) {
  const char* p = text;
  while (*p && IsBlank(*p)) ++p;
  int n = 0;
  while (p[n] && !IsBlank(p[n])) {
    if (n < size - 1) word[n] = p[n];
    ++n;
  }
  word[n < size - 1 ? n : size - 1] = 0;
  return p + n;
}

void StripLineEnd(char* line) {
  int n = static_cast<int>(strlen(line));
  while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = 0;
}

// Reads the next line; false at the end of the file.
bool NextLine(FileHandle file, char* line, long* start) {
  *start = FileSeek(file, 0, 1);
  FileReadLine(line, kLineLimit, file);
  if (FileSeek(file, 0, 1) == *start) return false;
  StripLineEnd(line);
  return true;
}

// ---- Writing the text part -------------------------------------------------

struct LineWriter {
  FileHandle file;
  bool failed = false;

  // "key", " number" for an indexed key, then " value" unless there is none.
  void Line(int key, int number, bool indexed, const char* value) {
    char head[32];
    if (indexed)
      snprintf(head, sizeof head, "%s %d", GetSettingsKeywords()[key], number);
    else
      snprintf(head, sizeof head, "%s", GetSettingsKeywords()[key]);
    int written = value ? FilePrintf(file, "%s %s\r\n", head, value) : FilePrintf(file, "%s\r\n", head);
    if (written < 0) failed = true;
  }
  void Key(int key, int number = 0, bool indexed = false) {
    char value[kValueSize];
    int has = FormatSettingValue(key, number, value, sizeof value);
    Line(key, number, indexed, has ? value : nullptr);
  }
};

// ---- Reading the settings file ---------------------------------------------

// The value of a settings-file key: the keyword, followed by the number for
// indexed keys.
const char* IniValue(int key, int number, const char* path) {
  char name[32];
  int low, high;
  if (KeyIndexRange(key, &low, &high))
    snprintf(name, sizeof name, "%s%d", GetSettingsKeywords()[key], number);
  else
    snprintf(name, sizeof name, "%s", GetSettingsKeywords()[key]);
  return GetIniString(name, path);
}

void IniKey(int key, const char* path, int number = 0) {
  char value[kValueSize];
  CopyBounded(value, IniValue(key, number, path), sizeof value);
  ApplySettingValue(key, number, value, 0);
}

// A key's value as the settings file stores it: trimmed, empty when the
// key has none.
void PutKey(IniText& text, int key, int number) {
  char name[32];
  int low, high;
  if (KeyIndexRange(key, &low, &high))
    snprintf(name, sizeof name, "%s%d", GetSettingsKeywords()[key], number);
  else
    snprintf(name, sizeof name, "%s", GetSettingsKeywords()[key]);
  char value[kValueSize];
  if (!FormatSettingValue(key, number, value, sizeof value)) value[0] = 0;
  text.Put(kSettingsSection, name, TrimBlanks(value));
}

void SwitchThresholdOffForTinyInterval() {
  if (fabs(ChannelHost().SamplingInterval()) < kIntervalEpsilon) Settings().Recording.ThresholdOn = 0;
}

void ReadMultiPortList() {
  MultiPortList& list = Settings().MultiPort;
  list.On = GetIniInt("SELCOM_ON", SettingsFilePath(), 0) == 1 ? 1 : 0;
  for (int i = 0; i < 10; ++i) {
    char name[16];
    snprintf(name, sizeof name, "SELCOM_%d", i);
    int port = GetIniInt(name, SettingsFilePath(), 0);
    list.Ports[i] = port >= 1 && port <= 255 ? port : 0;
  }
}

void PutMultiPortList(IniText& text) {
  MultiPortList& list = Settings().MultiPort;
  char value[16];
  snprintf(value, sizeof value, "%d", list.On ? 1 : 0);
  text.Put(kSettingsSection, "SELCOM_ON", value);
  for (int i = 0; i < 10; ++i) {
    char name[16];
    snprintf(name, sizeof name, "SELCOM_%d", i);
    if (list.Ports[i] > 0)
      snprintf(value, sizeof value, "%d", static_cast<int>(list.Ports[i]));
    else
      value[0] = 0;
    text.Put(kSettingsSection, name, value);
  }
}

// The whole file into `bytes`; a file that is not there is empty. false
// when it is there but cannot be read.
bool ReadWholeFile(const char* path, std::string* bytes) {
  bytes->clear();
  // Opened with sharing, as the profile functions do: a reader of the file
  // does not stop the save.
  FileHolder file(FileOpenReadShared(path));
  if (!file.IsOpen()) {
    char name[kMaxPath];
    CopyBounded(name, path, sizeof name);
    return !FileExists(name, 0);
  }
  char chunk[4096];
  int n;
  while ((n = FileRead(file.Get(), chunk, sizeof chunk)) > 0) bytes->append(chunk, static_cast<size_t>(n));
  return n == 0;
}

bool WriteWholeFile(const char* path, const std::string& bytes) {
  FileHandle file = FileOpenWrite(path, nullptr, 1);
  if (file == kNoFile) return false;
  const int size = static_cast<int>(bytes.size());
  const bool written = size == 0 || FileWrite(file, bytes.data(), size) == size;
  return FileClose(file) && written;
}

// Why a save of the settings was not made.
enum class NotSaved { kNone, kUnreadable, kReadOnly, kNotWritten };

// Says once that the settings could not be saved in the file, and why: the
// system's reason for a file that could not be written, where it gave one.
void SayNotSaved(const char* path, NotSaved why) {
  const unsigned type = kMbOk | kMbIconWarning;
  char reason[160] = "";
  FileErrorText(reason, sizeof reason);
  switch (why) {
    case NotSaved::kReadOnly: DataFileMessage(type, text_id::kSettingsReadOnly, path); break;
    case NotSaved::kUnreadable: DataFileMessage(type, text_id::kSettingsUnreadable, path); break;
    default:
      if (reason[0])
        DataFileMessage(type, text_id::kSettingsNotSavedCause, path, reason);
      else
        DataFileMessage(type, text_id::kSettingsNotSaved, path);
      break;
  }
}

// Puts the settings text in place of the file at `path`, which held
// `before`: the text goes whole into a copy beside the file (its name's
// last character made '~'), the modem section is written into the copy,
// and the copy takes the file's name in one step. A reader of the file
// meanwhile finds it as it was, and then the new one whole (the profile
// functions write the file anew for every key, leaving it empty or cut
// short for a moment again and again). When the copy cannot be made or put
// in place, or the file is marked read-only (which a replace would lose),
// the file stays as it was and the result says why.
template <typename WriteModem>
NotSaved PutSettingsText(const char* path, const std::string& text, const std::string& before,
                         WriteModem writeModem) {
  char copy[kMaxPath];
  if (!CopyBounded(copy, path, sizeof copy) || !copy[0]) return NotSaved::kNotWritten;
  char& last = copy[strlen(copy) - 1];
  last = last == '~' ? '$' : '~';
  if (!WriteWholeFile(copy, text)) {
    FileDelete(copy);
    return NotSaved::kNotWritten;
  }
  writeModem(copy);
  // Nothing changed: the file is left as it is, as the profile functions
  // leave a file whose values are the same.
  std::string after;
  if (ReadWholeFile(copy, &after) && after == before && !before.empty()) {
    FileDelete(copy);
    return NotSaved::kNone;
  }
  if (FileIsReadOnly(path)) {
    FileDelete(copy);
    return NotSaved::kReadOnly;
  }
  if (PutFileInPlace(copy, path)) return NotSaved::kNone;
  FileDelete(copy);
  return NotSaved::kNotWritten;
}

}  // namespace

SettingsFileState& SettingsFiles() { return g_files; }

// ---------------------------------------------------------------------------

void ApplySettingValue(int key, int number, const char* text, int fromFile) {
  const SettingsKeyRow& row = SettingsKeyRowOf(key);
  // digirec, ch17, ch24, ZV50DIR and ZV50IP carry no value.
  if (row.Parse) row.Parse(key, number - (row.Indexed ? row.Low : 0), text, fromFile);
}

void CheckChannelMaps() {
  int n = LeadingBusAddresses();
  for (int key : {kKeyChtsl, kKeyChP83})
    ParseChannelMapValue(nullptr, ChannelMapOfKey(key), ChannelMapItemCount(key, n));
}

// ---------------------------------------------------------------------------
// Text part of data and set-up files

int ReadFileSettings(const char* path) {
  CheckChannelMaps();
  FileHandle file = FileOpenRead(path, nullptr);
  if (file == kNoFile) return -1;
  Recording().type = -1;

  SettingsHost& host = SettingsHostRef();
  char line[kLineLimit + 2];
  char word[kLineLimit + 2];
  long start = 0;
  long signatureAt = -1;
  int type = -1;
  while (NextLine(file, line, &start)) {
    FirstWord(line, word, sizeof word);
    if (!word[0]) continue;
    type = MdfTypeOfSignature(word);
    if (type >= 0) {
      signatureAt = start;
      break;
    }
  }
  if (signatureAt < 0) {
    FileClose(file);
    return -2;
  }

  int family = MdfTypeFamily(type);
  if (family < 0) {
    FileClose(file);
    return -3;
  }
  if (!host.FamilyEnabled(family)) {
    FileClose(file);
    host.ShowFamilyNotAvailable(family);
    return -3;
  }
  if (family != ChannelModel().Family) {
    host.SwitchFamily(family);
    if (family != ChannelModel().Family) {
      FileClose(file);
      return -3;
    }
  }
  Recording().type = type;

  FileSeek(file, 0, 0);
  Settings().Recording.ThresholdOn = 0;
  SetDefaultChannelMaps(0);
  // A text part describes its own data sets and labels.
  Recording().dataSetCount = 0;
  Settings().Labels.RecCount = 0;
  Settings().Labels.XyCount = 0;

  bool calcListEmptied = false;
  while (NextLine(file, line, &start) && start < signatureAt) {
    const char* rest = FirstWord(line, word, 16);
    int key = FindSettingsKeyword(word);
    if (key < 0 || !SettingsKeyRowOf(key).FromFiles) continue;
    int number = 0, low, high;
    if (KeyIndexRange(key, &low, &high)) {
      char numberWord[8];
      rest = FirstWord(rest, numberWord, sizeof numberWord);
      if (!ParseKeyIndex(key, numberWord, &number)) continue;
    }
    if (key == kKeyComment) {
      const char* value = rest;
      while (*value && IsBlank(*value)) ++value;
      if (value - line >= 300) continue;
    }
    if (key == kKeyVardef && !calcListEmptied) {
      host.ClearCalcChannels();
      calcListEmptied = true;
    }
    ApplySettingValue(key, number, rest, 1);
  }

  SwitchThresholdOffForTinyInterval();
  host.CheckAdrTab(1);
  FileClose(file);
  return static_cast<int>(signatureAt);
}

int WriteFileSettings(const char* path) {
  FileHandle file = FileOpenWrite(path, nullptr, 1);
  if (file == kNoFile) return -1;
  LineWriter w{file};
  WalkSteps([](const SettingsKeyRow& row) { return row.FileStep; },
            [&](const int* keys, int count) {
              const SettingsKeyRow& row = SettingsKeyRowOf(keys[0]);
              if (row.Lines) {
                char value[kValueSize];
                for (int i = 0; row.Format(keys[0], i, value, sizeof value); ++i)
                  w.Line(keys[0], 0, false, value);
                return;
              }
              // The harmonic limits go into files only with the user's limit set.
              if (keys[0] == kKeyFftlim && Settings().Fft.LimitSet != 4) return;
              ForEachNumber(keys, count,
                            [&](int key, int n) { w.Key(key, n, SettingsKeyRowOf(key).Indexed); });
            });

  long end = FileSeek(file, 0, 1);
  FileClose(file);
  return w.failed || end < 0 ? -1 : static_cast<int>(end);
}

// ---------------------------------------------------------------------------
// The settings file

int ResolveSettingsPath(const char* path) {
  if (!path || !path[0]) return 0;
  char full[kMaxPath];
  if (!FullPathName(path, full)) return 0;
  CopyBounded(g_files.AltSettingsPath, full, kMaxPath);
  return 1;
}

namespace {

// Whether a settings-file key of the reader group is read in program state
// `state` (0 idle, 1 data file open, 2 online).
bool IniGroupRead(char group, int state) {
  switch (group) {
    case kIniIdle: return state == 0;
    case kIniDataFile: return state == 1;
    case kIniAlways: return true;
    default: return false;
  }
}

// Reads the keys of one load step, with what other modules do around them.
void LoadIniStep(const int* keys, int count, const char* path, int state) {
  SettingsHost& host = SettingsHostRef();
  const int first = keys[0];
  if (!IniGroupRead(SettingsKeyRowOf(first).IniGroup, state)) return;
  // Continuous printing keeps its settings while its window is open.
  if ((first == kKeyPrcoch || first == kKeyPrcoinf) && host.ContPrintWindowOpen()) return;

  int32_t namesBefore[kInputChannels];
  switch (first) {
    case kKeyDevadr: host.CheckAdrTab(0); break;
    case kKeyFchinx: memcpy(namesBefore, Settings().Names.Fchinx, sizeof namesBefore); break;
    // The view sets start from the channel mask; the settings file's sets
    // then replace them.
    case kKeyColors: DefaultViewSetsFromMask(); break;
    case kKeyVardef: host.ClearCalcChannels(); break;
    default: break;
  }
  ForEachNumber(keys, count, [&](int key, int n) { IniKey(key, path, n); });
  switch (first) {
    case kKeyDevadr: host.CheckAdrTab(1); break;
    case kKeyChWBT:  // the last family map
      NormaliseActiveMask();
      EnsureLoggerColumn(0);
      QueryIcChoices(1);
      break;
    case kKeyHyst: SwitchThresholdOffForTinyInterval(); break;
    case kKeyFchinx:
      if (memcmp(namesBefore, Settings().Names.Fchinx, sizeof namesBefore) != 0) host.RereadDataSet();
      break;
    case kKeyFftspos: host.ReadModemIni(path); break;
    default: break;
  }
}

// A file that is there but cannot be read gives every key its default: it
// is noted, and not saved over later (its settings would be lost), until it
// is read again.
void NoteReadable(const char* path) {
  std::string bytes;
  if (!ReadWholeFile(path, &bytes))
    CopyBounded(g_files.UnreadPath, path, kMaxPath);
  else if (strcmp(g_files.UnreadPath, path) == 0)
    g_files.UnreadPath[0] = 0;
}

}  // namespace

void LoadIniSettings(int pass, int fromFile) {
  if (pass == 0) {
    const IniReadScope once(SettingsFilePath());
    WalkSteps([](const SettingsKeyRow& row) { return row.IniGroup == kIniStartUp ? row.IniLoadStep : 0; },
              [](const int* keys, int count) {
                ForEachNumber(keys, count, [](int key, int n) { IniKey(key, SettingsFilePath(), n); });
              });
    return;
  }

  CheckChannelMaps();
  if (fromFile) {
    char chosen[kMaxPath] = {};
    if (!SettingsHostRef().OpenSettingsFileDialog(chosen) || !ResolveSettingsPath(chosen)) return;
  }
  const char* path = fromFile ? g_files.AltSettingsPath : SettingsFilePath();
  const int state = Recording().state;
  if (!DemoSettings().loadingShow) NoteReadable(path);
  const IniReadScope once(path);
  WalkSteps([](const SettingsKeyRow& row) { return row.IniGroup == kIniStartUp ? 0 : row.IniLoadStep; },
            [&](const int* keys, int count) { LoadIniStep(keys, count, path, state); });

  ReadMultiPortList();
  g_files.SecondPassDone = 1;
}

int SaveIniSettings(int toFile) {
  SettingsHost& host = SettingsHostRef();
  if (toFile) {
    char chosen[kMaxPath] = {};
    if (!host.SaveSettingsFileDialog(chosen) || !ResolveSettingsPath(chosen)) return 0;
  }
  const char* path = toFile ? g_files.AltSettingsPath : SettingsFilePath();
  // The file's other sections, comments and keys stay; one that cannot be
  // read, or could not be read when the settings were loaded from it, is not
  // replaced by the settings alone.
  FileErrorReset();
  std::string before;
  if (!ReadWholeFile(path, &before) || strcmp(path, g_files.UnreadPath) == 0) {
    SayNotSaved(path, NotSaved::kUnreadable);
    return 0;
  }
  IniText text(before);
  WalkSteps([](const SettingsKeyRow& row) { return row.IniSaveStep; },
            [&](const int* keys, int count) {
              ForEachNumber(keys, count, [&](int key, int n) { PutKey(text, key, n); });
            });
  PutMultiPortList(text);
  // The modem section, written among the keys before, comes into the copy
  // after them: in a section of its own, where it stands in the file is the
  // same (behind the program's section when it is new).
  const NotSaved why =
      PutSettingsText(path, text.Text(), before, [&](const char* copy) { host.WriteModemIni(copy); });
  if (why == NotSaved::kNone) return 1;
  SayNotSaved(path, why);
  return 0;
}

int TakeIniSnapshot() {
  RestoreIniSnapshot();
  char name[kMaxPath];
  if (!SettingsHostRef().MakeTempSettingsName(name)) {
    char folder[kMaxPath] = "";
    FileHost().TempFolder(folder);
    DataFileMessage(kMbOk | kMbIconWarning, text_id::kSettingsNotSaved, folder);
    return 0;
  }
  CopyBounded(g_files.SnapshotPath, name, kMaxPath);
  char saved[kMaxPath];
  CopyBounded(saved, SettingsFilePath(), kMaxPath);
  CopyBounded(SettingsFilePath(), g_files.SnapshotPath, kMaxPath);
  const int taken = SaveIniSettings(0);
  CopyBounded(SettingsFilePath(), saved, kMaxPath);
  // Without the copy there is nothing to bring back: reading the missing
  // file would give every key its default.
  if (!taken) {
    FileDelete(g_files.SnapshotPath);
    g_files.SnapshotPath[0] = 0;
  }
  return taken;
}

void RestoreIniSnapshot() {
  if (!g_files.SnapshotPath[0]) return;
  char saved[kMaxPath];
  CopyBounded(saved, SettingsFilePath(), kMaxPath);
  CopyBounded(SettingsFilePath(), g_files.SnapshotPath, kMaxPath);
  LoadIniSettings(1, 0);
  CopyBounded(SettingsFilePath(), saved, kMaxPath);
  FileDelete(g_files.SnapshotPath);
  g_files.SnapshotPath[0] = 0;
}

int SettingsDataFileHost::ReadFileSettings(const char* path) { return ::ReadFileSettings(path); }

int SettingsDataFileHost::WriteFileSettings(const char* path) { return ::WriteFileSettings(path); }

void SettingsDataFileHost::SetStoredChannelName(int k, const char* name) {
  if (k < 0 || k >= kChannelNameSlots) return;
  CopyBounded(Settings().Names.Names[k], name ? name : "", kChannelNameLength + 1);
}

const char* SettingsDataFileHost::LinearisationUnit(int channel) {
  return channel >= 0 && channel < kInputChannels ? Settings().Luts.Entries[channel].Label : "";
}
