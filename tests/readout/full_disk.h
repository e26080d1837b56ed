// A disk that fills up, for the tests of what a conversion does when its
// writes fail: while a DiskFillsAfter lives, no regular file of the test
// process can grow past the given size, and a write past it fails as on a
// full disk (POSIX file-size limit; the signal it raises is ignored).
#pragma once

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>

class DiskFillsAfter {
 public:
  explicit DiskFillsAfter(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~DiskFillsAfter() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, oldHandler_);
  }
  DiskFillsAfter(const DiskFillsAfter&) = delete;
  DiskFillsAfter& operator=(const DiskFillsAfter&) = delete;

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
};
#endif
