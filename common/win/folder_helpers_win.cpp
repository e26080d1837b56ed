// Windows half of the folder helpers: the ANSI calls, so that every name
// stays in the system's code page.
#include <windows.h>

#include <cstring>
#include <string>

#include "common/folder_helpers.h"

int64_t PlatformFreeDiskBytes(const char* folder) {
  ULARGE_INTEGER available;
  // A failed query gives -1, which a full disk's 0 cannot be mistaken for.
  if (!GetDiskFreeSpaceExA(folder, &available, nullptr, nullptr)) return -1;
  return static_cast<int64_t>(available.QuadPart);
}

int TempFolderPath(char* out, int size) {
  if (!out || size <= 1) return 0;
  const DWORD n = GetTempPathA(static_cast<DWORD>(size), out);
  // When the buffer is too small, the call gives the size it needs instead of a length, so n at or
  // above size means that no path was stored.
  if (n == 0 || n >= static_cast<DWORD>(size)) {
    out[0] = 0;
    return 0;
  }
  return 1;
}

std::vector<std::string> FolderFileNames(const char* folder) {
  std::vector<std::string> names;
  std::string pattern = folder && folder[0] ? folder : ".";
  if (!IsPathSeparator(pattern.back())) pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return names;
}

int FolderExists(const char* path) {
  if (!path || !path[0]) return 0;
  const DWORD attributes = GetFileAttributesA(path);
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit too, so a missing path must be
  // ruled out first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

int PlatformMakeFolder(const char* path) { return CreateDirectoryA(path, nullptr) ? 1 : 0; }
