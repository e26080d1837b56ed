// Windows half of the file helpers: CreateFile without sharing and with the
// random-access hint.
#include <windows.h>

#include <cstring>

#include "common/file_helpers.h"

// File handles are kept as ints: kernel handles carry 32 significant bits on
// both 32-bit and 64-bit Windows, so the round trip through intptr_t is exact.

namespace {
HANDLE ToHandle(FileHandle file) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(file)); }
}  // namespace

FileHandle PlatformFileOpen(const char* name, int mode, int disposition) {
  DWORD access = mode == 0 ? GENERIC_READ : mode == 1 ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE;
  DWORD how = disposition == 0 ? OPEN_EXISTING : disposition == 1 ? OPEN_ALWAYS : CREATE_ALWAYS;
  HANDLE h = CreateFileA(name, access, 0, nullptr, how, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return kNoFile;
  return static_cast<FileHandle>(reinterpret_cast<intptr_t>(h));
}

int FileDelete(const char* name) { return DeleteFileA(name) ? 1 : 0; }

int FileFind(const char* pattern, char* nameOut) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(pattern, &data);
  if (find == INVALID_HANDLE_VALUE) {
    if (nameOut) nameOut[0] = 0;
    return 0;
  }
  int found = 0;
  if (!nameOut) {
    found = 1;
  } else {
    const DWORD skip = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                       FILE_ATTRIBUTE_COMPRESSED;
    do {
      if (strcmp(data.cFileName, ".") == 0 || strcmp(data.cFileName, "..") == 0) continue;
      if (data.dwFileAttributes & skip) continue;
      strncpy(nameOut, data.cFileName, kMaxPath - 1);
      nameOut[kMaxPath - 1] = 0;
      found = 1;
      break;
    } while (FindNextFileA(find, &data));
    if (!found) nameOut[0] = 0;
  }
  FindClose(find);
  return found;
}

char* FullPathName(const char* name, char* out) {
  char* filePart = nullptr;
  DWORD n = GetFullPathNameA(name, kMaxPath, out, &filePart);
  if (n == 0 || n >= static_cast<DWORD>(kMaxPath)) return nullptr;
  return filePart ? filePart : out + strlen(out);
}

long FileSeek(FileHandle file, long distance, int origin) {
  if (file == kNoFile) return -1;
  DWORD method = origin == 0 ? FILE_BEGIN : origin == 1 ? FILE_CURRENT : FILE_END;
  LONG high = distance < 0 ? -1 : 0;
  DWORD low = SetFilePointer(ToHandle(file), distance, &high, method);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return -1;
  if (high != 0 || low >= 0x80000000UL) return -1;
  return static_cast<long>(low);
}

int FileRead(FileHandle file, void* buffer, int n) {
  if (file == kNoFile || n < 1) return -1;
  DWORD got = 0;
  if (!ReadFile(ToHandle(file), buffer, static_cast<DWORD>(n), &got, nullptr)) return -1;
  return static_cast<int>(got);
}

int FileWrite(FileHandle file, const void* buffer, int n) {
  if (file == kNoFile || n < 1) return -1;
  DWORD put = 0;
  if (!WriteFile(ToHandle(file), buffer, static_cast<DWORD>(n), &put, nullptr)) return -1;
  return static_cast<int>(put);
}

// On a handle opened for synchronous access the offset in the OVERLAPPED
// structure places the write, and the call returns when it is done.
int FileWriteAt(FileHandle file, long pos, const void* buffer, int n) {
  if (file == kNoFile || n < 1 || pos < 0) return -1;
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(pos);
  DWORD put = 0;
  if (!WriteFile(ToHandle(file), buffer, static_cast<DWORD>(n), &put, &at)) return -1;
  return static_cast<int>(put);
}

int FileTruncateHere(FileHandle file) {
  if (file == kNoFile) return 0;
  return SetEndOfFile(ToHandle(file)) ? 1 : 0;
}

int FileClose(FileHandle file) {
  if (file == kNoFile) return 0;
  return CloseHandle(ToHandle(file)) ? 1 : 0;
}
