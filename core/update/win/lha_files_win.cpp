// The extractor's Windows half: member files lose their read-only attribute
// before they are replaced and get the member's time as their access and
// modification times.
#include <windows.h>

#include "core/update/lha_extract.h"

void MakeFileWritable(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesA(path, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

void SetMemberFileTime(const char* path, const DosDateTime& when) {
  SYSTEMTIME local = {};
  local.wYear = static_cast<WORD>(when.year);
  local.wMonth = static_cast<WORD>(when.month);
  local.wDay = static_cast<WORD>(when.day);
  local.wHour = static_cast<WORD>(when.hour);
  local.wMinute = static_cast<WORD>(when.minute);
  local.wSecond = static_cast<WORD>(when.second);
  FILETIME localTime, fileTime;
  // A DOS stamp that names no real day (month 0, hour 31) leaves the times alone.
  if (!SystemTimeToFileTime(&local, &localTime) || !LocalFileTimeToFileTime(&localTime, &fileTime)) return;
  HANDLE file = CreateFileA(path, FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  SetFileTime(file, nullptr, &fileTime, &fileTime);
  CloseHandle(file);
}
