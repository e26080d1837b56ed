#include "core/datafile/mdf_temp_files.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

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

// Notes kept at most; a new one beyond them pushes out the oldest.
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

void NoteKey(int k, char* out, int size) { std::snprintf(out, size, "tmpdone%d", k); }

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

void WriteNotes(const std::vector<TempNote>& notes) {
  const char* ini = SettingsFilePath();
  if (!ini[0]) return;
  for (int k = 0; k < kNotes; ++k) {
    char key[16];
    NoteKey(k, key, sizeof key);
    char value[kMaxPath + 48] = "";
    if (k < static_cast<int>(notes.size()))
      std::snprintf(value, sizeof value, "%" PRId64 " %" PRId64 " %08x %s", notes[k].identity.size,
                    notes[k].identity.changed, static_cast<unsigned>(notes[k].identity.sum),
                    notes[k].path.c_str());
    PutIniString(key, value, ini);
  }
}

void AddNote(const char* path, const FileIdentity& identity) {
  std::vector<TempNote> notes = ReadNotes();
  for (size_t i = 0; i < notes.size(); ++i)
    if (SamePath(notes[i].path.c_str(), path)) {
      notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  if (static_cast<int>(notes.size()) >= kNotes) notes.erase(notes.begin());
  notes.push_back({path, identity});
  WriteNotes(notes);
}

// The folder of a path, with its separator.
std::string FolderOf(const std::string& path) {
  size_t cut = path.size();
  while (cut > 0 && !IsPathSeparator(path[cut - 1]) && path[cut - 1] != ':') --cut;
  return path.substr(0, cut);
}

}  // namespace

bool DeleteDoneTempFile(const char* path, bool saved) {
  if (!path || !path[0]) return true;
  TempFilesState& s = State();
  if (SamePath(s.conversion, path)) s.conversion[0] = 0;
  FileIdentity identity;
  const bool readable = IdentityOf(path, &identity);
  FileErrorReset();
  if (FileHost().DeleteTempFile(path)) return true;
  char reason[160] = "";
  FileErrorText(reason, sizeof reason);
  // A file that cannot be read is not known to be that file: unnoted, a
  // discarded one is offered again at a later start, which loses nothing.
  if (readable) AddNote(path, identity);
  if (readable || saved)
    DataFileMessage(kMbOk | kMbIconWarning,
                    saved ? text_id::kMsgSavedTempStays : text_id::kMsgDroppedTempStays, path, reason);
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
    const char* path = note.path.c_str();
    int64_t size = 0, changed = 0;
    if (!PlatformFileStamp(path, &size, &changed)) {
      // Gone from a folder that is there: forgotten. Its folder away (a
      // drive not mounted now): noted until it is back.
      if (FolderExists(FolderOf(note.path).c_str())) continue;
      kept.push_back(note);
      stay.push_back(note.path);
      continue;
    }
    FileIdentity identity;
    if (IdentityOf(path, &identity)) {
      // Another file has taken its name: that one is not the program's to
      // delete unasked.
      if (!(identity == note.identity)) continue;
      if (FileHost().DeleteTempFile(path)) continue;
    }
    kept.push_back(note);
    stay.push_back(note.path);
  }
  if (kept.size() != notes.size()) WriteNotes(kept);
  return stay;
}
