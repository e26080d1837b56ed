/*
 * Opens, reads lines from and writes text to files through platform calls, adding path handling,
 * line splitting and error bookkeeping. The openers share one routine that fills the caller's path
 * buffer before opening. One global record holds the last error code and the fault hook; noting a
 * failure overwrites the code, and it stays until it is reset, so a later success does not clear
 * it.
 */
#include "common/file_helpers.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

struct FileHelperState {
  unsigned long lastError = 0;  // the error code of the last helper that failed; 0 none
  FileFaultHook faultHook = nullptr;
};
FileHelperState g_files;

// Builds the full path into the caller's buffer when one is given.
bool FillFullPath(const char* name, char* fullPath) {
  if (!fullPath) return true;
  return FullPathName(name, fullPath) != nullptr;
}

FileHandle OpenWith(const char* name, char* fullPath, int mode, int disposition) {
  if (!name || !FillFullPath(name, fullPath)) return kNoFile;
  return PlatformFileOpen(name, mode, disposition);
}

}  // namespace

void NoteFileError(unsigned long code) { g_files.lastError = code; }

void FileErrorReset() { g_files.lastError = 0; }

FileFaultHook SetFileFaultHook(FileFaultHook hook) {
  const FileFaultHook old = g_files.faultHook;
  g_files.faultHook = hook;
  return old;
}

// kDeleteNotDone is tested before noting, so that marker value never becomes the last error.
int FileDeleteFault(bool note) {
  if (!g_files.faultHook) return 0;
  const unsigned long code = g_files.faultHook(FileCall::kDelete);
  if (code == 0) return 0;
  if (code == kDeleteNotDone) return 2;
  if (note) NoteFileError(code);
  return 1;
}

bool FileFaultInjected(FileCall operation) {
  if (!g_files.faultHook) return false;
  const unsigned long code = g_files.faultHook(operation);
  if (code == 0) return false;
  NoteFileError(code);
  return true;
}

void FileErrorText(char* out, int size) {
  if (!out || size < 1) return;
  out[0] = 0;
  if (g_files.lastError != 0) PlatformErrorText(g_files.lastError, out, size);
}

// A zero create still creates a missing file but keeps existing content; nonzero empties it.
FileHandle FileOpenRW(const char* name, char* fullPath, int create) {
  return OpenWith(name, fullPath, 2, create ? 2 : 1);
}

FileHandle FileOpenWrite(const char* name, char* fullPath, int create) {
  return OpenWith(name, fullPath, 1, create ? 2 : 1);
}

// The seek to the end happens once, at opening; a caller that seeks elsewhere must return to the
// end itself before appending.
FileHandle FileOpenAppend(const char* name, char* fullPath) {
  FileHandle file = OpenWith(name, fullPath, 1, 1);
  if (file != kNoFile) FileSeek(file, 0, 2);
  return file;
}

FileHandle FileOpenRead(const char* name, char* fullPath) {
  return OpenWith(name, fullPath, 0, 0);
}

FileHandle FileOpenReadShared(const char* name) { return OpenWith(name, nullptr, 3, 0); }

// Reads blocks of 100 bytes and seeks back to just after the line, so the next call resumes there.
// The buffer needs limit + 1 bytes. Line ends are kept, but a zero byte ends the line and is
// dropped. End of file gives an empty string, not null.
char* FileReadLine(char* buffer, int limit, FileHandle file) {
  buffer[0] = 0;
  if (file == kNoFile) return nullptr;
  int stored = 0;
  for (;;) {
    long chunkStart = FileSeek(file, 0, 1);
    char chunk[100];
    int got = FileRead(file, chunk, sizeof chunk);
    if (got <= 0) break;  // end of file or failure: the line is what we have
    for (int i = 0; i < got; ++i) {
      if (stored >= limit) {
        // Line filled the limit: resume at the first byte not stored.
        FileSeek(file, chunkStart + i, 0);
        buffer[stored] = 0;
        return buffer;
      }
      char c = chunk[i];
      if (c == '\n') {
        buffer[stored++] = c;
        FileSeek(file, chunkStart + i + 1, 0);
        buffer[stored] = 0;
        return buffer;
      }
      if (c == 0) {
        FileSeek(file, chunkStart + i + 1, 0);
        buffer[stored] = 0;
        return buffer;
      }
      // Reached only when the byte after '\r' is neither '\n' nor zero: "ab\rcd" returns "ab\r"
      // and seeks to offset 3, the 'c'.
      if (stored > 0 && buffer[stored - 1] == '\r') {
        // A lone carriage return ended the line; this byte starts the next.
        FileSeek(file, chunkStart + i, 0);
        buffer[stored] = 0;
        return buffer;
      }
      buffer[stored++] = c;
    }
  }
  buffer[stored < limit ? stored : limit] = 0;
  return buffer;
}

int PathInFolder(const char* folder, const char* path, char* out, int size) {
  if (size <= 0) return 0;
  const bool rooted = path[0] == '\\' || path[0] == '/' || (path[0] && path[1] == ':');
  // snprintf returns the full length without the terminator, so 5 characters need a size of 6; n
  // == size is already cut off.
  const int n = snprintf(out, static_cast<size_t>(size), "%s%s", rooted ? "" : folder, path);
  return n >= 0 && n < size;
}

int FileWriteString(const char* text, FileHandle file) {
  int len = static_cast<int>(strlen(text));
  if (len == 0) return 0;
  return FileWrite(file, text, len) == len ? len : -1;
}

// Text beyond 1999 characters is cut, and the result counts only what was written.
int FilePrintf(FileHandle file, const char* format, ...) {
  char text[2000];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  text[1999] = 0;
  return FileWriteString(text, file);
}

int FileExists(char* name, int normalise) {
  if (!FileFind(name, nullptr)) return 0;
  if (normalise) {
    char full[kMaxPath + 1];
    if (FullPathName(name, full)) {
      // strncpy pads with zeros, so name must have room for at least 259 characters plus the
      // terminator, however short the path.
      strncpy(name, full, kMaxPath - 1);
      name[kMaxPath - 1] = 0;
    }
  }
  return 1;
}
