#include <cerrno>
#include <cstdio>

#include "common/file_helpers.h"
#include "core/settings/settings_replace.h"

// A rename replaces the target in one step; a failure's reason is noted for
// FileErrorText.
bool PutFileInPlace(const char* from, const char* to) {
  if (std::rename(from, to) == 0) return true;
  NoteFileError(static_cast<unsigned long>(errno));
  return false;
}
