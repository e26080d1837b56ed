#include "core/datafile/mdf_temp_files.h"

#include <cctype>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "common/file_helpers.h"
#include "common/file_holder.h"
#include "common/platform.h"
#include "common/folder_helpers.h"
#include "common/settings_helpers.h"
#include "common/text_helpers.h"
#include "common/text_ids.h"
#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"

namespace {

// Notes kept at most. Before a new one pushes out the oldest, every noted
// file is tried once more; one that still stays then is named to the user.
constexpr int kNotes = 16;
// Bytes from the file's start that its sum covers: the header line with the
// recording's begin, and more.
constexpr int kSummedBytes = 512;

// What tells a noted file from another one that took its name later: its
// length, the time of its last change and the sum of its first bytes.
struct FileIdentity {
  int64_t size = -1;
  int64_t changed = 0;
  uint32_t sum = 0;
  bool operator==(const FileIdentity& o) const {
    return size == o.size && changed == o.changed && sum == o.sum;
  }
};

struct TempNote {
  std::string path;
  FileIdentity identity;
};

struct TempFilesState {
  char conversion[kMaxPath + 1] = "";  // the conversion's output the open data come from
  bool conversionSaveFailed = false;   // their last save failed: the output is their only copy
};
TempFilesState& State() {
  static TempFilesState state;
  return state;
}

// The file's identity, its first bytes summed with FNV-1a; false when it
// cannot be read.
bool IdentityOf(const char* path, FileIdentity* out) {
  FileIdentity id;
  if (!PlatformFileStamp(path, &id.size, &id.changed)) return false;
  const FileHolder file(FileOpenRead(path, nullptr));
  if (!file.IsOpen()) return false;
  uint8_t bytes[kSummedBytes];
  const int want = id.size < kSummedBytes ? static_cast<int>(id.size) : kSummedBytes;
  if (want > 0 && FileRead(file.Get(), bytes, want) != want) return false;
  id.sum = 2166136261u;
  for (int i = 0; i < want; ++i) id.sum = (id.sum ^ bytes[i]) * 16777619u;
  *out = id;
  return true;
}

// The folder of a path, with its separator.
std::string FolderOf(const std::string& path) {
  size_t cut = path.size();
  while (cut > 0 && !IsPathSeparator(path[cut - 1]) && path[cut - 1] != ':') --cut;
  return path.substr(0, cut);
}

// A folder as it compares: without its closing separators and without a
// closing "." (the current folder written into a full path).
std::string BareFolder(std::string folder) {
  for (;;) {
    const size_t n = folder.size();
    if (n > 1 && IsPathSeparator(folder[n - 1]) && folder[n - 2] != ':')
      folder.pop_back();
    else if (n > 2 && folder[n - 1] == '.' && IsPathSeparator(folder[n - 2]))
      folder.resize(n - 2);
    else
      return folder;
  }
}

// The folder where the program makes its temporary files: the system's
// temporary folder, or the current folder when the system names none.
std::string TempFilesFolder() {
  char folder[kMaxPath + 1] = "";
  if (FileHost().TempFolder(folder)) return BareFolder(folder);
  char full[kMaxPath + 1];
  if (!FullPathName("MUL0000.TMP", full)) return "";
  return BareFolder(FolderOf(full));
}

// The name of a recording's temporary file as the program makes it:
// "MUL", one to four hexadecimal digits, ".TMP".
bool IsRecordingTempName(const char* name) {
  const size_t n = std::strlen(name);
  if (n < 8 || n > 11 || strncasecmp(name, "MUL", 3) != 0 || strcasecmp(name + n - 4, ".TMP") != 0)
    return false;
  for (size_t i = 3; i < n - 4; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// The file begins with the header line of a recorded-data file.
bool HoldsRecordingHeader(const char* path) {
  const FileHolder file(FileOpenRead(path, nullptr));
  char header[257] = {};
  const int got = file.IsOpen() ? FileRead(file.Get(), header, 256) : -1;
  return got >= 16 && HeaderTypeAtStart(header, got, nullptr) >= 0;
}

// Only what the program itself could have left behind is ever deleted
// unasked: a file named as a recording's temporary file, in the folder
// where the program makes them (a note's relative path is in none),
// holding a recording's header.
bool NamedAsOwn(const std::string& path) {
  const std::string folder = FolderOf(path);
  return IsRecordingTempName(path.c_str() + folder.size()) &&
         SamePath(BareFolder(folder).c_str(), TempFilesFolder().c_str());
}
bool IsProgramTempFile(const std::string& path) {
  return NamedAsOwn(path) && HoldsRecordingHeader(path.c_str());
}

void NoteKey(int k, char* out, int size) { std::snprintf(out, size, "tmpdone%d", k); }
// A key of the notes' kind: "tmpdone" and anything after it.
bool IsNoteKeyName(const std::string& name) { return strncasecmp(name.c_str(), "tmpdone", 7) == 0; }

// The notes as the settings file holds them: "length change sum path"
// each.
std::vector<TempNote> ReadNotes() {
  std::vector<TempNote> notes;
  const char* ini = SettingsFilePath();
  if (!ini[0]) return notes;
  const IniReadScope scope(ini);
  for (int k = 0; k < kNotes; ++k) {
    char key[16];
    NoteKey(k, key, sizeof key);
    const char* value = GetIniString(key, ini);
    long long size = 0, changed = 0;
    unsigned sum = 0;
    int at = 0;
    if (std::sscanf(value, "%lld %lld %x %n", &size, &changed, &sum, &at) != 3 || at <= 0 || !value[at])
      continue;
    notes.push_back({value + at, {size, changed, static_cast<uint32_t>(sum)}});
  }
  return notes;
}

// Writes the notes under the first keys (those that hold them already are
// left as they are) and removes every other key of the notes' kind: the
// keys after them, and any that holds something that is no readable note
// (empty, cut short, edited by hand), which would otherwise stay for ever.
void WriteNotes(const std::vector<TempNote>& notes) {
  const char* ini = SettingsFilePath();
  if (!ini[0]) return;
  const IniReadScope scope(ini);
  const int count = static_cast<int>(notes.size()) < kNotes ? static_cast<int>(notes.size()) : kNotes;
  for (int k = 0; k < count; ++k) {
    char key[16];
    NoteKey(k, key, sizeof key);
    char value[kMaxPath + 48];
    std::snprintf(value, sizeof value, "%" PRId64 " %" PRId64 " %08x %s", notes[k].identity.size,
                  notes[k].identity.changed, static_cast<unsigned>(notes[k].identity.sum),
                  notes[k].path.c_str());
    if (std::strcmp(GetIniString(key, ini), value) != 0) PutIniString(key, value, ini);
  }
  for (const std::string& name : IniKeyNames(ini)) {
    if (!IsNoteKeyName(name)) continue;
    bool written = false;
    for (int k = 0; k < count && !written; ++k) {
      char key[16];
      NoteKey(k, key, sizeof key);
      written = strcasecmp(name.c_str(), key) == 0;
    }
    if (!written) PutIniString(name.c_str(), nullptr, ini);
  }
}

// Tries a noted file once more: deleted when it is still the file noted
// and the program's own. True while it stays noted (it still cannot be
// deleted, or its folder is away).
bool StaysNoted(const TempNote& note) {
  const char* path = note.path.c_str();
  // A note of a file the program never made is forgotten, and the file is
  // left as it is.
  if (!NamedAsOwn(note.path)) return false;
  int64_t size = 0, changed = 0;
  // Gone from a folder that is there: forgotten. Its folder away (a drive
  // not mounted now): noted until it is back.
  if (!PlatformFileStamp(path, &size, &changed)) return !FolderExists(FolderOf(note.path).c_str());
  FileIdentity identity;
  if (!IdentityOf(path, &identity)) return true;
  // Another file has taken its name (or holds no recording): not the
  // program's to delete unasked.
  if (!(identity == note.identity) || !HoldsRecordingHeader(path)) return false;
  return !FileHost().DeleteTempFile(path);
}

// Notes the file `path` (full) for a later start. When the notes are full,
// the noted files are tried once more first; the oldest that still stays
// then loses its note, and the user is told that it stays.
void AddNote(const char* path, const FileIdentity& identity) {
  std::vector<TempNote> notes = ReadNotes();
  for (size_t i = 0; i < notes.size(); ++i)
    if (SamePath(notes[i].path.c_str(), path)) {
      notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  if (static_cast<int>(notes.size()) >= kNotes) {
    std::vector<TempNote> kept;
    for (const TempNote& note : notes)
      if (StaysNoted(note)) kept.push_back(note);
    notes.swap(kept);
  }
  if (static_cast<int>(notes.size()) >= kNotes) {
    DataFileMessage(kMbOk | kMbIconWarning, text_id::kMsgTempNoLongerNoted, notes.front().path.c_str());
    notes.erase(notes.begin());
  }
  notes.push_back({path, identity});
  WriteNotes(notes);
}

}  // namespace

bool DeleteDoneTempFile(const char* path, bool saved) {
  if (!path || !path[0]) return true;
  TempFilesState& s = State();
  if (SamePath(s.conversion, path)) s.conversion[0] = 0;
  // Noted by its full path: a later start may have another current folder.
  char full[kMaxPath + 1];
  if (!FullPathName(path, full)) CopyBounded(full, path, sizeof full);
  FileIdentity identity;
  const bool readable = IdentityOf(full, &identity);
  FileErrorReset();
  if (FileHost().DeleteTempFile(path)) return true;
  char reason[160] = "";
  FileErrorText(reason, sizeof reason);
  // A file that cannot be read is not known to be that file, and one that
  // is not the program's own would not be deleted by the later start: both
  // stay unnoted, and the message says so.
  const bool noted = readable && IsProgramTempFile(full);
  if (noted) AddNote(full, identity);
  int text = saved ? text_id::kMsgSavedTempStays : text_id::kMsgDroppedTempStays;
  if (!noted) text = saved ? text_id::kMsgSavedTempLeft : text_id::kMsgDroppedTempLeft;
  DataFileMessage(kMbOk | kMbIconWarning, text, path, reason);
  return false;
}

void NoteConversionOutput(const char* path) {
  TempFilesState& s = State();
  CopyBounded(s.conversion, path ? path : "", sizeof s.conversion);
  s.conversionSaveFailed = false;
}

void ConversionOutputSaved(const char* source, bool failed) {
  TempFilesState& s = State();
  if (!SamePath(s.conversion, source)) return;
  // The data moved on to their new file (also when reopening it failed).
  if (!SamePath(Recording().fullPath, source)) {
    DeleteDoneTempFile(source, true);
    return;
  }
  if (failed) s.conversionSaveFailed = true;
}

void ConversionOutputDiscarded() { State().conversionSaveFailed = false; }

void CloseConversionOutput() {
  TempFilesState& s = State();
  char path[kMaxPath + 1];
  CopyBounded(path, s.conversion, sizeof path);
  const bool keep = s.conversionSaveFailed;
  s.conversion[0] = 0;
  s.conversionSaveFailed = false;
  if (path[0] && !keep && SamePath(Recording().fullPath, path)) DeleteDoneTempFile(path, false);
}

std::vector<std::string> SweepDoneTempFiles() {
  const std::vector<TempNote> notes = ReadNotes();
  std::vector<TempNote> kept;
  std::vector<std::string> stay;
  for (const TempNote& note : notes) {
    if (!StaysNoted(note)) continue;
    kept.push_back(note);
    stay.push_back(note.path);
  }
  // Also when every note stays: keys that hold no readable note go.
  WriteNotes(kept);
  return stay;
}
