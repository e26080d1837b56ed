#include "common/folder_helpers.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "common/file_helpers.h"

namespace {

// Bytes at the front of a path that name its root and are never made: "C:\",
// "C:", "\\server\share\", "\" or "/"; 0 for a relative path.
size_t RootLength(const char* path) {
  const size_t n = std::strlen(path);
  if (n >= 2 && path[1] == ':') return n >= 3 && IsPathSeparator(path[2]) ? 3 : 2;
  if (n >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
    // A share: the server's and the share's names belong to the root.
    size_t i = 2;
    for (int part = 0; part < 2 && i < n; ++part) {
      while (i < n && !IsPathSeparator(path[i])) ++i;
      if (i < n) ++i;
    }
    return i;
  }
  return n >= 1 && IsPathSeparator(path[0]) ? 1 : 0;
}

}  // namespace

bool SamePath(const char* a, const char* b) { return a[0] && strcasecmp(a, b) == 0; }

int PathJoin(const char* folder, const char* name, char* out, int size) {
  if (!out || size <= 0) return 0;
  const size_t len = std::strlen(folder);
  const char separator[2] = {len == 0 || IsPathSeparator(folder[len - 1]) ? '\0' : kPathSeparator, 0};
  const int n = std::snprintf(out, static_cast<size_t>(size), "%s%s%s", folder, separator, name);
  if (n < 0 || n >= size) {
    out[0] = 0;
    return 0;
  }
  return 1;
}

int MakeFolderPath(const char* path) {
  char folder[kMaxPath + 1];
  const size_t len = path ? std::strlen(path) : 0;
  if (len == 0 || len > static_cast<size_t>(kMaxPath)) return 0;
  std::memcpy(folder, path, len + 1);
  const size_t root = RootLength(folder);
  size_t end = len;
  while (end > root && IsPathSeparator(folder[end - 1])) folder[--end] = 0;
  if (end <= root) return FolderExists(folder);
  if (FolderExists(folder)) return 1;
  // Each parent below the root, from the top down, then the folder itself.
  for (size_t i = root; i <= end; ++i) {
    if (i < end && !IsPathSeparator(folder[i])) continue;
    if (i > root && IsPathSeparator(folder[i - 1])) continue;  // a doubled separator
    const char kept = folder[i];
    folder[i] = 0;
    // A folder that another program made meanwhile counts as made.
    const bool there = FolderExists(folder) || PlatformMakeFolder(folder) || FolderExists(folder);
    folder[i] = kept;
    if (!there) return 0;
  }
  return 1;
}

int64_t FreeDiskBytesAt(const char* path) {
  const size_t len = path ? std::strlen(path) : 0;
  if (len > static_cast<size_t>(kMaxPath)) return -1;
  std::string folder = len ? path : ".";
  if (len && !FolderExists(path)) {
    // A file's folder: up to its last separator; a bare name lies in the
    // current folder, "C:name" in drive C's.
    size_t last = len;
    while (last > 0 && !IsPathSeparator(path[last - 1])) --last;
    if (last > 0)
      folder.resize(last);
    else
      folder = len >= 2 && path[1] == ':' ? folder.substr(0, 2) : ".";
  }
  // With a separator at its end: a share's folder needs one, and any other
  // names the same drive with it.
  if (!IsPathSeparator(folder.back())) folder += kPathSeparator;
  return PlatformFreeDiskBytes(folder.c_str());
}
