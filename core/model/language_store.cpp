/*
 * Holds the texts of one language file in memory and hands them out by id. Loading reads the file
 * whole, checks its header and table, then copies the texts in table order into one block, where
 * each entry keeps its text's position. Loader, lookup and file scan share one global state, whose
 * folder must be set before language paths are built. Loading another file frees the old texts
 * first, so a failed load leaves no texts and lookups give "#".
 */
#include "core/model/language_store.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/le_bytes.h"
#include "common/platform.h"
#include "common/text_helpers.h"

namespace {
LanguageStoreState g_languageStore;
}  // namespace
LanguageStoreState& LanguageStore() { return g_languageStore; }

namespace {

// The order fixes each language's index. Every name must be five characters plus a three-letter
// code, because the code is read from the sixth character on.
const char* const kLanguageFiles[kLanguageCount] = {"MULTIENG", "MULTIGER", "MULTIFRE", "MULTIITA",
                                                    "MULTISPA", "MULTICZE", "MULTIDUT", "MULTISLK"};

// Copies at most size - 1 characters and terminates; any size above 0 is fine.
void CopyText(char* dest, const char* source, int size) {
  if (size <= 0) return;
  int n = 0;
  while (n < size - 1 && source[n]) {
    dest[n] = source[n];
    ++n;
  }
  dest[n] = 0;
}

void FreeStore() {
  free(LanguageStore().block);
  LanguageStore().block = nullptr;
  LanguageStore().blockSize = 0;
  LanguageStore().entries.clear();
}

void ReportError(int code, const char* path) {
  char text[400];
  snprintf(text, sizeof text, "Err: %d - %s", code, path);
  PlatformMessageBox(text, "Error!", kMbOk | kMbIconInformation);
}

// An empty file counts as read; the caller's length check then rejects it.
bool ReadWholeFile(FILE* file, std::vector<unsigned char>& data) {
  if (fseek(file, 0, SEEK_END) != 0) return false;
  long size = ftell(file);
  if (size < 0 || fseek(file, 0, SEEK_SET) != 0) return false;
  data.resize(static_cast<size_t>(size));
  return size == 0 || fread(data.data(), 1, data.size(), file) == data.size();
}

}  // namespace

const char* LanguageFileName(int i) { return i >= 0 && i < kLanguageCount ? kLanguageFiles[i] : nullptr; }

const char* LanguageCode(int i) { return i >= 0 && i < kLanguageCount ? kLanguageFiles[i] + 5 : nullptr; }

int LanguageIndexOfCode(const char* code) {
  // Four zero bytes keep the code terminated after three letters, so a longer text such as
  // "english" is cut to "ENG" and matches.
  char upper[4] = {};
  for (int k = 0; k < 3 && code[k]; ++k)
    upper[k] = static_cast<char>(toupper(static_cast<unsigned char>(code[k])));
  for (int i = 0; i < kLanguageCount; ++i)
    if (strcmp(upper, kLanguageFiles[i] + 5) == 0) return i;
  return -1;
}

void MakePath(char* out, const char* folder, const char* name) {
  size_t f = strlen(folder);
  // memmove copies the zero byte too and allows out and folder to be the same buffer.
  memmove(out, folder, f + 1);
  if (f + strlen(name) <= 260) strcat(out, name);
}

void LanguagePath(char* out, int i) {
  char name[16];
  snprintf(name, sizeof name, "%s.DLS", LanguageFileName(i));
  MakePath(out, LanguageStore().folder, name);
}

int ReadZString(const unsigned char* data, size_t pos, size_t end, char* buffer, int size) {
  int count = 0;
  int stored = 0;
  // Counting goes on after the buffer is full, so an overlong text is noticed: with size 250, 249
  // characters and the zero byte give 250, one character more gives -1.
  while (pos < end) {
    unsigned char c = data[pos++];
    ++count;
    if (stored < size - 1) buffer[stored++] = static_cast<char>(c);
    if (c == 0) break;
  }
  if (size > 0) buffer[stored < size ? stored : size - 1] = 0;
  return count > size ? -1 : count;
}

int LoadDlsFile(const char* path) {
  LanguageStoreState& s = LanguageStore();
  // The block, not the path, shows that a file is loaded, since the path is stored before the file
  // is opened.
  if (s.block) {
    if (path && strcmp(path, s.path) == 0) return 1;
    FreeStore();
  }
  if (!path) {
    s.path[0] = 0;
    return 1;
  }
  CopyText(s.path, path, sizeof s.path);
  FILE* file = fopen(path, "rb");
  if (!file) return 0;

  // The file is read once; the checks follow the file's layout entry by entry.
  std::vector<unsigned char> data;
  bool readable = ReadWholeFile(file, data);
  fclose(file);
  int error = 0;
  uint32_t count = 0;
  if (!readable) {
    error = 3;
  } else if (data.size() < 20 || memcmp(data.data(), "MKSTRING", 8) != 0 ||
             (count = GetLE32(data.data() + 16)) < 1 || count > kDlsMaxEntries) {
    error = 1;
  } else if (data.size() < 20 + 8ull * count) {
    error = 2;
  }
  if (error) {
    ReportError(error, path);
    return 0;
  }
  memcpy(s.header, data.data(), 20);
  size_t fileSize = data.size();
  // The spare kDlsMaxText bytes leave room for a full text even when it starts at fileSize, the
  // last start the loop allows. Entries may share an offset and are copied separately, so the
  // texts can outgrow the file.
  s.block = static_cast<char*>(calloc(fileSize + kDlsMaxText, 1));
  if (!s.block) {
    PlatformMessageBox("Not enough memory to load DLS file.", "Error!", kMbOk | kMbIconInformation);
    return 0;
  }
  s.blockSize = fileSize + kDlsMaxText;
  s.entries.resize(count);
  size_t textBase = 20 + 8ull * count;
  size_t stored = 0;
  for (uint32_t k = 0; k < count && !error; ++k) {
    DlsEntry& e = s.entries[k];
    e.id = static_cast<int32_t>(GetLE32(data.data() + 20 + 8 * k));
    e.offset = GetLE32(data.data() + 24 + 8 * k);
    if (stored > fileSize) {
      error = 4;
      break;
    }
    // The text's position, in 64 bits on every build: a seek to a position
    // beyond the signed 32-bit file offset fails, whatever the width of size_t.
    const uint64_t at = static_cast<uint64_t>(textBase) + e.offset;
    if (at > 0x7FFFFFFFu) {
      error = 5;
      break;
    }
    int n = ReadZString(data.data(), static_cast<size_t>(at), fileSize, s.block + stored, kDlsMaxText);
    // An empty text still counts its zero byte, so 0 means only that the offset lies at or beyond
    // the file's end.
    if (n == 0)
      error = 6;
    else if (n < 0)
      error = 7;
    else {
      e.position = static_cast<uint32_t>(stored);
      stored += static_cast<size_t>(n);
    }
  }
  if (error) {
    FreeStore();
    ReportError(error, path);
    return 0;
  }
  return 1;
}

void LoadStringX(int id, char* buffer, int size) {
  if (size <= 0 || !buffer) return;
  buffer[0] = 0;
  if (id == 0 || !LanguageStore().block) {
    CopyText(buffer, "#", size);
    return;
  }
  // With duplicate ids the first entry wins.
  for (const DlsEntry& e : LanguageStore().entries) {
    if (e.id == id) {
      CopyText(buffer, LanguageStore().block + e.position, size);
      return;
    }
  }
}

#ifdef _WIN32
extern "C" int __stdcall LoadStringXfar(int id, char* buffer, int size) {
  LoadStringX(id, buffer, size);
  return size > 0 && buffer && buffer[0] ? 1 : 0;
}
#endif

int ScanLanguageFiles(int i) {
  int first = -1;
  // The loop does not stop at the first hit, because every available flag must be refreshed.
  for (int k = 0; k < kLanguageCount; ++k) {
    char path[kMaxPath + 16];
    LanguagePath(path, k);
    FILE* file = fopen(path, "rb");
    LanguageStore().available[k] = file != nullptr;
    if (file) {
      fclose(file);
      if (first < 0) first = k;
    }
  }
  if (i >= 0 && i < kLanguageCount && LanguageStore().available[i]) return i;
  return first;
}

int LoadFirstLanguage(int silent) {
  for (int i = 0; i < kLanguageCount; ++i) {
    char path[kMaxPath + 16];
    LanguagePath(path, i);
    // A missing file fails to open without a message; a damaged one is
    // reported and the next is tried.
    if (LoadDlsFile(path)) {
      LanguageStore().startup = i;
      LanguageStore().current = i;
      return 1;
    }
  }
  // The automatic mode shows no box: its caller writes the text into the
  // mode's progress file.
  if (!silent) PlatformMessageBox(kNoLanguageFileText, "VELTRANO.EXE", kMbOk | kMbIconWarning);
  return 0;
}
