#include "scrubo/scrub.h"

#include <cstring>

void ScrubFolderOf(const char* path, char* folder, int size) {
  const char* cut = strrchr(path, '\\');
  int n = cut ? static_cast<int>(cut - path) : 0;
  if (n > size - 1) n = size - 1;
  memcpy(folder, path, static_cast<size_t>(n));
  folder[n] = 0;
}

int Scrub(const char* commandLine, const ScrubOps& ops) {
  if (!commandLine) return 0;
  // The command line is the path as it stands: quotes stay, blanks belong to it.
  char path[kScrubPathSize];
  strncpy(path, commandLine, sizeof path - 1);
  path[sizeof path - 1] = 0;
  ops.wait(kScrubStartDelayMs);
  int attempts = 0;
  if (path[0]) {
    ops.makeNormal(path);
    while (attempts < kScrubAttempts) {
      ++attempts;
      if (ops.deleteFile(path)) break;
      ops.wait(kScrubRetryDelayMs);
    }
  }
  char folder[kScrubPathSize];
  ScrubFolderOf(path, folder, sizeof folder);
  // "C:" alone (a file in a drive root) is never removed.
  if (strlen(folder) > 3) ops.removeFolder(folder);
  return attempts;
}
