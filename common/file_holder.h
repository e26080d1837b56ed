// Owner of one open file of the file helpers: the file is closed when the
// holder goes, on every path out of the function that opened it. Close()
// closes it earlier and tells whether closing succeeded, for the callers that
// must know (a write is complete only once the file closed without error).
#pragma once

#include "common/file_helpers.h"

class FileHolder {
 public:
  FileHolder() = default;
  explicit FileHolder(FileHandle file) : file_(file) {}
  ~FileHolder() { Reset(); }
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;
  FileHolder(FileHolder&& other) noexcept : file_(other.Release()) {}
  FileHolder& operator=(FileHolder&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  FileHandle Get() const { return file_; }
  bool IsOpen() const { return file_ != kNoFile; }

  // Closes the file held (if any) and holds `file` instead.
  void Reset(FileHandle file = kNoFile) {
    if (file_ != kNoFile && file_ != file) FileClose(file_);
    file_ = file;
  }
  // Closes the file now: FileClose's result, 0 when none was open.
  int Close() {
    const FileHandle file = Release();
    return file == kNoFile ? 0 : FileClose(file);
  }
  // Gives the file up without closing it.
  FileHandle Release() {
    const FileHandle file = file_;
    file_ = kNoFile;
    return file;
  }

 private:
  FileHandle file_ = kNoFile;
};
