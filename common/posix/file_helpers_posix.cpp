// Native half of the file helpers, for the unit tests. Windows opens files
// without sharing; an exclusive advisory lock stands in for that here, so a
// second open of an open file fails in the same way.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/file_helpers.h"

namespace {
// Notes errno for FileErrorText; returns the failure value given.
template <typename T>
T Failed(T result) {
  NoteFileError(static_cast<unsigned long>(errno));
  return result;
}
}  // namespace

FileHandle PlatformFileOpen(const char* name, int mode, int disposition) {
  if (FileFaultInjected(FileCall::kOpen)) return kNoFile;
  // Mode 3 reads with sharing: without the lock that stands in for none.
  const bool shared = mode == 3;
  if (shared) mode = 0;
  int flags = mode == 0 ? O_RDONLY : mode == 1 ? O_WRONLY : O_RDWR;
  if (disposition == 1) flags |= O_CREAT;
  if (disposition == 2) flags |= O_CREAT | O_TRUNC;
  // Take the lock before truncating, so that a refused open leaves the file alone.
  int fd = open(name, (flags & ~O_TRUNC) | O_CLOEXEC, 0644);
  if (fd < 0) return Failed(kNoFile);
  // A folder opens only for reading (opening it for writing fails above), so
  // only a file opened for reading is checked for being one.
  struct stat st;
  if (mode == 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) errno = EISDIR;
  if ((mode == 0 && (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) || (!shared && flock(fd, LOCK_EX | LOCK_NB) != 0)) {
    NoteFileError(static_cast<unsigned long>(errno));
    close(fd);
    return kNoFile;
  }
  // An empty file is left as it is: on ext4, truncating a file (even an
  // empty one) marks it to be flushed to disk when it is closed, which for a
  // temporary file made just before costs more than writing it.
  if ((flags & O_TRUNC) && (fstat(fd, &st) != 0 || st.st_size != 0) && ftruncate(fd, 0) != 0) {
    NoteFileError(static_cast<unsigned long>(errno));
    close(fd);
    return kNoFile;
  }
  return fd;
}

int FileIsReadOnly(const char* name) {
  struct stat st;
  return stat(name, &st) == 0 && !S_ISDIR(st.st_mode) && !(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH));
}

int FileDelete(const char* name) {
  if (const int fault = FileDeleteFault(false)) return fault == 2;
  return unlink(name) == 0 ? 1 : 0;
}

int FileDeleteNoting(const char* name) {
  if (const int fault = FileDeleteFault(true)) return fault == 2;
  return unlink(name) == 0 ? 1 : Failed(0);
}

int FileFind(const char* pattern, char* nameOut) {
  std::string pat(pattern);
  size_t slash = pat.find_last_of("/\\");
  std::string dir = slash == std::string::npos ? "." : pat.substr(0, slash);
  if (dir.empty()) dir = "/";
  std::string mask = slash == std::string::npos ? pat : pat.substr(slash + 1);
  int found = 0;
  if (mask.empty()) {
    // A path ending in a separator names the folder itself.
    struct stat st;
    found = (!nameOut && stat(dir.c_str(), &st) == 0) ? 1 : 0;
  } else if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      // Windows matches names without regard to case.
      if (fnmatch(mask.c_str(), e->d_name, FNM_CASEFOLD) != 0) continue;
      if (!nameOut) {
        found = 1;
        break;
      }
      if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
      struct stat st;
      std::string full = dir + "/" + e->d_name;
      if (stat(full.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
      strncpy(nameOut, e->d_name, kMaxPath - 1);
      nameOut[kMaxPath - 1] = 0;
      found = 1;
      break;
    }
    closedir(d);
  }
  if (!found && nameOut) nameOut[0] = 0;
  return found;
}

char* FullPathName(const char* name, char* out) {
  std::string path(name);
  if (path.empty()) return nullptr;
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return nullptr;
    path = std::string(cwd) + "/" + path;
  }
  if (path.size() >= static_cast<size_t>(kMaxPath)) return nullptr;
  strcpy(out, path.c_str());
  char* sep = strrchr(out, '/');
  return sep ? sep + 1 : out;
}

long FileSeek(FileHandle file, long distance, int origin) {
  if (file == kNoFile) return -1;
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  off_t pos = lseek(file, distance, whence);
  if (pos < 0 || pos >= 0x80000000LL) return -1;
  return static_cast<long>(pos);
}

int FileRead(FileHandle file, void* buffer, int n) {
  if (file == kNoFile || n < 1 || FileFaultInjected(FileCall::kRead)) return -1;
  ssize_t got = read(file, buffer, static_cast<size_t>(n));
  return got < 0 ? Failed(-1) : static_cast<int>(got);
}

// A write to a file stops short only when the disk (or the file size limit)
// is reached: the rest is tried once more, which fails with the reason.
int FileWrite(FileHandle file, const void* buffer, int n) {
  if (file == kNoFile || n < 1 || FileFaultInjected(FileCall::kWrite)) return -1;
  const char* bytes = static_cast<const char*>(buffer);
  ssize_t put = write(file, bytes, static_cast<size_t>(n));
  if (put < 0) return Failed(-1);
  if (put > 0 && put < n) {
    const ssize_t more = write(file, bytes + put, static_cast<size_t>(n - put));
    if (more < 0) NoteFileError(static_cast<unsigned long>(errno));
    if (more > 0) put += more;
  }
  return static_cast<int>(put);
}

int FileWriteAt(FileHandle file, long pos, const void* buffer, int n) {
  if (file == kNoFile || n < 1 || pos < 0 || FileFaultInjected(FileCall::kWrite)) return -1;
  const char* bytes = static_cast<const char*>(buffer);
  ssize_t put = pwrite(file, bytes, static_cast<size_t>(n), static_cast<off_t>(pos));
  if (put < 0) return Failed(-1);
  if (put > 0 && put < n) {
    const ssize_t more = pwrite(file, bytes + put, static_cast<size_t>(n - put), static_cast<off_t>(pos + put));
    if (more < 0) NoteFileError(static_cast<unsigned long>(errno));
    if (more > 0) put += more;
  }
  return static_cast<int>(put);
}

int FileReserve(FileHandle file, int64_t from, int64_t size) {
  if (file == kNoFile || from < 0 || size < from) return 0;
  if (size == from) return 1;
  // posix_fallocate allocates the blocks (or, where the file system cannot,
  // writes into each of them), so a full disk shows here.
  const int error = posix_fallocate(file, static_cast<off_t>(from), static_cast<off_t>(size - from));
  if (error != 0) {
    NoteFileError(static_cast<unsigned long>(error));
    return 0;
  }
  return 1;
}

void PlatformErrorText(unsigned long code, char* out, int size) {
  strncpy(out, strerror(static_cast<int>(code)), static_cast<size_t>(size) - 1);
  out[size - 1] = 0;
}

int FileTruncateHere(FileHandle file) {
  if (file == kNoFile) return 0;
  const off_t at = lseek(file, 0, SEEK_CUR);
  return at >= 0 && ftruncate(file, at) == 0 ? 1 : 0;
}

int FileClose(FileHandle file) {
  if (file == kNoFile) return 0;
  const bool fault = FileFaultInjected(FileCall::kClose);
  return close(file) == 0 && !fault ? 1 : 0;
}
