// Windows half of the file stamp: the size and the time of the last change
// of a file, by name, without opening it.
#include "core/datafile/file_stamp.h"

#include <windows.h>

bool PlatformFileStamp(const char* path, int64_t* size, int64_t* changed) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  *size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  *changed =
      (static_cast<int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  return true;
}
