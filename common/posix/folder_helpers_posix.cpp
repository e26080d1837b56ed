// Native half of the folder helpers, for the unit tests: the names are the
// bytes that the file system holds, as the ANSI calls give them on Windows.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/folder_helpers.h"

int64_t PlatformFreeDiskBytes(const char* folder) {
  struct statvfs info;
  if (statvfs(folder, &info) != 0) return -1;
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize; both are widened
  // first so that the product is formed in 64 bits.
  return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

int TempFolderPath(char* out, int size) {
  if (!out || size <= 1) return 0;
  const char* folder = std::getenv("TMPDIR");
  if (!folder || !folder[0]) folder = "/tmp";
  const size_t len = std::strlen(folder);
  // The folder is not empty here, so its last byte exists: "/var/tmp" becomes "/var/tmp/".
  const int n =
      std::snprintf(out, static_cast<size_t>(size), "%s%s", folder, folder[len - 1] == '/' ? "" : "/");
  // snprintf returns the length it wanted, so a cut result shows as n >= size: "/tmp/" needs a
  // size of 6.
  if (n < 0 || n >= size) {
    out[0] = 0;
    return 0;
  }
  return 1;
}

std::vector<std::string> FolderFileNames(const char* folder) {
  std::vector<std::string> names;
  const std::string dir = folder && folder[0] ? folder : ".";
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string full = dir;
    if (full.back() != '/') full += '/';
    full += e->d_name;
    struct stat st;
    // stat follows links: a link to a folder is left out, as are a dangling link, "." and "..".
    if (stat(full.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) names.push_back(e->d_name);
  }
  closedir(d);
  return names;
}

int FolderExists(const char* path) {
  struct stat st;
  return path && path[0] && stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

// An existing folder gives 0 too, which is why MakeFolderPath looks again after a failure.
int PlatformMakeFolder(const char* path) { return mkdir(path, 0755) == 0 ? 1 : 0; }
