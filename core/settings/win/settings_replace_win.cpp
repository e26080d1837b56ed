#include <windows.h>

#include "common/file_helpers.h"
#include "core/settings/settings_replace.h"

namespace {
// Another program that reads the file at that moment (a backup, a virus
// scanner) may hold it without letting it be replaced: tried again, for
// about a second.
constexpr int kTries = 20;
constexpr DWORD kPauseMs = 50;
}  // namespace

// MoveFileEx replaces the target by a rename of the finished file, written
// through to the disk before it returns. A failure's reason is noted for
// FileErrorText.
bool PutFileInPlace(const char* from, const char* to) {
  DWORD error = 0;
  for (int i = 0; i < kTries; ++i) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) break;
    Sleep(kPauseMs);
  }
  NoteFileError(error);
  return false;
}
