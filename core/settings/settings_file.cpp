#include "core/settings/settings_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "common/settings_helpers.h"
#include "common/text_helpers.h"
#include "core/model/channel_model.h"
#include "core/datafile/mdf_format.h"
#include "core/shell/menu_state.h"
#include "core/settings/settings_keywords.h"
#include "core/settings/settings_state.h"

namespace {

constexpr int kLineLimit = 499;
constexpr int kValueSize = 600;

SettingsFileState g_files;

// Keys that belong to the program, not to a recording: a data file's lines
// of these keys are passed over.
bool FileSkipsKey(int key) {
  switch (key) {
    case kKeyView: case kKeyTimemode: case kKeyLanguage: case kKeyChannels:
    case kKeyProgmode: case kKeyScreen: case kKeyDigirec: case kKeyFftspos:
    case kKeyCh17: case kKeyCh24: case kKeyRmenu: case kKeyExtset:
    case kKeyIcadr: case kKeyIcpass: case kKeyIcport: case kKeyUpdate:
    case kKeyZV50DIR: case kKeyZV50IP:
      return true;
    default:
      return false;
  }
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
    int written = value ? FilePrintf(file, "%s %s\r\n", head, value)
                        : FilePrintf(file, "%s\r\n", head);
    if (written < 0) failed = true;
  }
  void Key(int key, int number = 0, bool indexed = false) {
    char value[kValueSize];
    int has = FormatSettingValue(key, number, value, sizeof value);
    Line(key, number, indexed, has ? value : nullptr);
  }
  void Range(int key) {
    int low, high;
    KeyIndexRange(key, &low, &high);
    for (int n = low; n <= high; ++n) Key(key, n, true);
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

void IniRange(int key, const char* path) {
  int low, high;
  KeyIndexRange(key, &low, &high);
  for (int n = low; n <= high; ++n) IniKey(key, path, n);
}

void PutKey(int key, int number, const char* path) {
  char name[32];
  int low, high;
  if (KeyIndexRange(key, &low, &high))
    snprintf(name, sizeof name, "%s%d", GetSettingsKeywords()[key], number);
  else
    snprintf(name, sizeof name, "%s", GetSettingsKeywords()[key]);
  char value[kValueSize];
  if (!FormatSettingValue(key, number, value, sizeof value)) value[0] = 0;
  PutIniString(name, value, path);
}

void PutRange(int key, const char* path) {
  int low, high;
  KeyIndexRange(key, &low, &high);
  for (int n = low; n <= high; ++n) PutKey(key, n, path);
}

void SwitchThresholdOffForTinyInterval() {
  if (fabs(ChannelHost().SamplingInterval()) < kIntervalEpsilon)
    Settings().Recording.ThresholdOn = 0;
}

void ReadMultiPortList() {
  MultiPortList& list = Settings().MultiPort;
  list.On = GetIniInt("SELCOM_ON", SettingsFilePath, 0) == 1 ? 1 : 0;
  for (int i = 0; i < 10; ++i) {
    char name[16];
    snprintf(name, sizeof name, "SELCOM_%d", i);
    int port = GetIniInt(name, SettingsFilePath, 0);
    list.Ports[i] = port >= 1 && port <= 255 ? port : 0;
  }
}

void WriteMultiPortList(const char* path) {
  MultiPortList& list = Settings().MultiPort;
  char value[16];
  snprintf(value, sizeof value, "%d", list.On ? 1 : 0);
  PutIniString("SELCOM_ON", value, path);
  for (int i = 0; i < 10; ++i) {
    char name[16];
    snprintf(name, sizeof name, "SELCOM_%d", i);
    if (list.Ports[i] > 0)
      snprintf(value, sizeof value, "%d", static_cast<int>(list.Ports[i]));
    else
      value[0] = 0;
    PutIniString(name, value, path);
  }
}

}  // namespace

SettingsFileState& SettingsFiles() { return g_files; }

// ---------------------------------------------------------------------------

void ApplySettingValue(int key, int number, const char* text, int fromFile) {
  int low = 0, high = 0;
  KeyIndexRange(key, &low, &high);
  const int slot = number - low;
  SettingsHost& host = SettingsHostRef();
  switch (key) {
    case kKeyComment: ParseCommentValue(text); break;
    case kKeyChan: ParseChanValue(text, slot); break;
    case kKeyLalarm: ParseAlarmValue(text, slot, 0); break;
    case kKeyHalarm: ParseAlarmValue(text, slot, 1); break;
    case kKeyRate: ApplyRateValue(text, fromFile); break;
    case kKeySize: ParseSizeValue(text); break;
    case kKeyTrig: ParseTrigValue(text); break;
    case kKeyScale: ParseScaleValue(text, slot); break;
    case kKeyXysize: ParseXysizeValue(text); break;
    case kKeyXydraw: ParseXydrawValue(text); break;
    case kKeyHyst: ParseHystValue(text); break;
    case kKeyRlabel: ParseRlabelValue(text); break;
    case kKeyXlabel: ParseXlabelValue(text); break;
    case kKeyLut: ParseLutValue(text, slot); break;
    case kKeyView: ParseViewValue(text); break;
    case kKeyTimemode: ParseTimemodeValue(text); break;
    case kKeyChannels: ParseChannelsValue(text); break;
    case kKeyColors: ParseColorsValue(text, fromFile); break;
    case kKeyProgmode: ParseProgmodeValue(text); break;
    case kKeyLanguage: ParseLanguageValue(text); break;
    case kKeyLoginp: ParseLogSetValue(text, 0); break;
    case kKeyLogcal: ParseLogSetValue(text, 1); break;
    case kKeyRecinp: ParseRecSetValue(text, 0); break;
    case kKeyReccal: ParseRecSetValue(text, 1); break;
    case kKeyXyrinp: ParseXyrSetValue(text, 0); break;
    case kKeyXyrcal: ParseXyrSetValue(text, 1); break;
    case kKeyMulinp: ParseMulSetValue(text, 0); break;
    case kKeyMulcal: ParseMulSetValue(text, 1); break;
    case kKeyVardef: host.ParseCalcLine(text); break;
    case kKeyVarscale: ParseVarscaleValue(text, kInputChannels + slot); break;
    case kKeyCalmode: ParseCalmodeValue(text); break;
    case kKeyScreen: ParseScreenValue(text); break;
    case kKeyPrcoinf: ParsePrcoinfValue(text); break;
    case kKeyPrcoch: ParsePrcochValue(text, slot); break;
    case kKeyFfttab: ParseFfttabValue(text); break;
    case kKeyFftlim: ParseFftlimValue(text, slot); break;
    case kKeyFftspos: ParseFftsposValue(text); break;
    case kKeyFchinx: ParseFchinxValue(text); break;
    case kKeyFile: ParseFileValue(text); break;
    case kKeyChK74: case kKeyChVXL: case kKeyChtsl: case kKeyChP83:
    case kKeyChDWQ: case kKeyChRZN: case kKeyChWBT:
      ParseChannelMapValue(text, ChannelMapOfKey(key),
                           ChannelMapItemCount(key, LeadingBusAddresses()));
      break;
    case kKeyExtset: ParseExtsetValue(text, slot); break;
    case kKeyIcadr: ParseIcadrValue(text); break;
    case kKeyIcpass: ParseIcpassValue(text); break;
    case kKeyIcport: ParseIcportValue(text); break;
    case kKeyUpdate: ParseUpdateValue(text); break;
    case kKeyAutoname: ParseAutonameValue(text); break;
    case kKeyAutodir: ParseAutodirValue(text); break;
    case kKeyRmenu: TextToRightMenu(text); break;
    case kKeyDevadr: case kKeyDevbd: case kKeyAdvimul:
    case kKeyAdviakku: case kKeyAdvimem: case kKeyVintlim:
      host.ParseForeignValue(key, number, text);
      break;
    default:
      break;  // digirec, ch17, ch24, ZV50DIR, ZV50IP carry no value
  }
}

void CheckChannelMaps() {
  int n = LeadingBusAddresses();
  ParseChannelMapValue(nullptr, ChannelMapOfKey(kKeyChtsl), ChannelMapItemCount(kKeyChtsl, n));
  ParseChannelMapValue(nullptr, ChannelMapOfKey(kKeyChP83), ChannelMapItemCount(kKeyChP83, n));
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
    if (key < 0 || FileSkipsKey(key)) continue;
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

  w.Key(kKeyComment);
  w.Range(kKeyChan);
  for (int n = 1; n <= kInputChannels; ++n) {
    w.Key(kKeyLalarm, n, true);
    w.Key(kKeyHalarm, n, true);
    w.Key(kKeyScale, n, true);
    w.Key(kKeyLut, n, true);
  }
  w.Key(kKeyColors);
  for (int key : {kKeyRate, kKeyHyst, kKeySize, kKeyXysize, kKeyXydraw, kKeyTrig, kKeyAutoname,
                  kKeyAutodir})
    w.Key(key);

  char value[kValueSize];
  for (int i = 0; FormatRlabelLine(i, value, sizeof value); ++i) w.Line(kKeyRlabel, 0, false, value);
  for (int i = 0; FormatXlabelLine(i, value, sizeof value); ++i) w.Line(kKeyXlabel, 0, false, value);

  for (int k = 1; k <= kCalcChannels; ++k) {
    w.Key(kKeyVardef, k, true);
    w.Key(kKeyVarscale, k, true);
  }
  for (int key = kKeyLoginp; key <= kKeyMulcal; ++key) w.Key(key);
  w.Key(kKeyCalmode);
  w.Range(kKeyPrcoch);
  w.Key(kKeyPrcoinf);
  w.Key(kKeyFfttab);
  if (Settings().Fft.LimitSet == 4) w.Range(kKeyFftlim);
  w.Range(kKeyDevadr);
  w.Key(kKeyDevbd);
  w.Range(kKeyAdvimul);
  w.Range(kKeyAdviakku);
  w.Key(kKeyAdvimem);
  w.Key(kKeyVintlim);
  w.Key(kKeyFchinx);
  for (int key = kKeyChK74; key <= kKeyChWBT; ++key) w.Key(key);
  for (int i = 0; i < Recording().dataSetCount; ++i) w.Key(kKeyFile, i);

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

void LoadIniSettings(int pass, int fromFile) {
  SettingsHost& host = SettingsHostRef();
  if (pass == 0) {
    IniKey(kKeyProgmode, SettingsFilePath);
    IniKey(kKeyLanguage, SettingsFilePath);
    return;
  }

  CheckChannelMaps();
  if (fromFile) {
    char chosen[kMaxPath] = {};
    if (!host.OpenSettingsFileDialog(chosen) || !ResolveSettingsPath(chosen)) return;
  }
  const char* path = fromFile ? g_files.AltSettingsPath : SettingsFilePath;
  const int state = Recording().state;

  if (state == 0) {
    IniKey(kKeyIcadr, path);
    IniKey(kKeyIcpass, path);
    IniKey(kKeyIcport, path);
    IniKey(kKeyChannels, path);
    host.CheckAdrTab(0);
    IniRange(kKeyDevadr, path);
    host.CheckAdrTab(1);
    IniKey(kKeyDevbd, path);
    for (int key = kKeyChK74; key <= kKeyChWBT; ++key) IniKey(key, path);
    NormaliseActiveMask();
    EnsureLoggerColumn(0);
    QueryIcChoices(1);
    IniKey(kKeyRate, path);
    IniKey(kKeyHyst, path);
    SwitchThresholdOffForTinyInterval();
    for (int key : {kKeySize, kKeyTrig, kKeyAutoname, kKeyAutodir}) IniKey(key, path);
  }

  if (state == 1) {
    int32_t before[kInputChannels];
    memcpy(before, Settings().Names.Fchinx, sizeof before);
    IniKey(kKeyFchinx, path);
    if (memcmp(before, Settings().Names.Fchinx, sizeof before) != 0) host.RereadDataSet();
  }

  DefaultViewSetsFromMask();
  IniKey(kKeyColors, path);
  IniKey(kKeyTimemode, path);
  if (state == 0) IniKey(kKeyView, path);
  host.ClearCalcChannels();
  for (int k = 1; k <= kCalcChannels; ++k) {
    IniKey(kKeyVardef, path, k);
    IniKey(kKeyVarscale, path, k);
  }
  for (int key = kKeyLoginp; key <= kKeyMulcal; ++key) IniKey(key, path);
  IniKey(kKeyCalmode, path);
  IniKey(kKeyScreen, path);
  IniRange(kKeyChan, path);
  for (int n = 1; n <= kInputChannels; ++n) {
    IniKey(kKeyLalarm, path, n);
    IniKey(kKeyHalarm, path, n);
    IniKey(kKeyScale, path, n);
  }
  IniRange(kKeyLut, path);
  IniKey(kKeyXysize, path);
  IniKey(kKeyXydraw, path);
  if (!host.ContPrintWindowOpen()) {
    IniRange(kKeyPrcoch, path);
    IniKey(kKeyPrcoinf, path);
  }
  IniKey(kKeyFfttab, path);
  IniRange(kKeyFftlim, path);
  IniKey(kKeyFftspos, path);
  host.ReadModemIni(path);
  IniRange(kKeyExtset, path);
  IniRange(kKeyAdvimul, path);
  IniRange(kKeyAdviakku, path);
  IniKey(kKeyAdvimem, path);
  IniKey(kKeyVintlim, path);
  IniKey(kKeyRmenu, path);
  IniKey(kKeyUpdate, path);

  ReadMultiPortList();
  g_files.SecondPassDone = 1;
}

void SaveIniSettings(int toFile) {
  SettingsHost& host = SettingsHostRef();
  if (toFile) {
    char chosen[kMaxPath] = {};
    if (!host.SaveSettingsFileDialog(chosen) || !ResolveSettingsPath(chosen)) return;
  }
  const char* path = toFile ? g_files.AltSettingsPath : SettingsFilePath;

  PutRange(kKeyChan, path);
  for (int n = 1; n <= kInputChannels; ++n) {
    PutKey(kKeyLalarm, n, path);
    PutKey(kKeyHalarm, n, path);
    PutKey(kKeyScale, n, path);
  }
  PutRange(kKeyLut, path);
  for (int key : {kKeyRate, kKeyHyst, kKeySize, kKeyXysize, kKeyXydraw, kKeyTrig, kKeyAutoname,
                  kKeyAutodir, kKeyView, kKeyTimemode, kKeyProgmode, kKeyLanguage, kKeyChannels,
                  kKeyIcadr, kKeyIcpass, kKeyIcport})
    PutKey(key, 0, path);
  for (int k = 1; k <= kCalcChannels; ++k) {
    PutKey(kKeyVardef, k, path);
    PutKey(kKeyVarscale, k, path);
  }
  PutKey(kKeyColors, 0, path);
  for (int key = kKeyLoginp; key <= kKeyMulcal; ++key) PutKey(key, 0, path);
  PutKey(kKeyCalmode, 0, path);
  PutKey(kKeyScreen, 0, path);
  PutRange(kKeyPrcoch, path);
  PutKey(kKeyPrcoinf, 0, path);
  PutKey(kKeyFfttab, 0, path);
  PutRange(kKeyFftlim, path);
  PutKey(kKeyFftspos, 0, path);
  PutRange(kKeyDevadr, path);
  PutKey(kKeyDevbd, 0, path);
  PutRange(kKeyAdvimul, path);
  PutRange(kKeyAdviakku, path);
  PutKey(kKeyAdvimem, 0, path);
  PutKey(kKeyVintlim, 0, path);
  PutKey(kKeyRmenu, 0, path);
  for (int key = kKeyChK74; key <= kKeyChWBT; ++key) PutKey(key, 0, path);
  host.WriteModemIni(path);
  PutRange(kKeyExtset, path);
  PutKey(kKeyUpdate, 0, path);
  PutKey(kKeyFchinx, 0, path);
  WriteMultiPortList(path);
}

void TakeIniSnapshot() {
  RestoreIniSnapshot();
  char name[kMaxPath];
  if (!SettingsHostRef().MakeTempSettingsName(name)) return;
  CopyBounded(g_files.SnapshotPath, name, kMaxPath);
  char saved[kMaxPath];
  CopyBounded(saved, SettingsFilePath, kMaxPath);
  CopyBounded(SettingsFilePath, g_files.SnapshotPath, kMaxPath);
  SaveIniSettings(0);
  CopyBounded(SettingsFilePath, saved, kMaxPath);
}

void RestoreIniSnapshot() {
  if (!g_files.SnapshotPath[0]) return;
  char saved[kMaxPath];
  CopyBounded(saved, SettingsFilePath, kMaxPath);
  CopyBounded(SettingsFilePath, g_files.SnapshotPath, kMaxPath);
  LoadIniSettings(1, 0);
  CopyBounded(SettingsFilePath, saved, kMaxPath);
  FileDelete(g_files.SnapshotPath);
  g_files.SnapshotPath[0] = 0;
}
