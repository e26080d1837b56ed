// The clean-up tool's steps: delete one file after a delay, retrying while it
// is in use, then remove its folder when that has become empty. The system
// calls are passed in, so the order of the steps can be tested anywhere.
#pragma once

struct ScrubOps {
  void (*wait)(unsigned ms);
  void (*makeNormal)(const char* path);  // clear read-only and other attributes
  int (*deleteFile)(const char* path);   // non-zero on success
  void (*removeFolder)(const char* path);
};

constexpr unsigned kScrubStartDelayMs = 2000;
constexpr unsigned kScrubRetryDelayMs = 1000;
constexpr int kScrubAttempts = 10;
constexpr int kScrubPathSize = 500;

// Runs the steps for the command line (none: nothing but the self-delete
// attempt, which the caller does). Returns the number of delete attempts.
int Scrub(const char* commandLine, const ScrubOps& ops);

// The folder part of a path: everything before its last backslash, or an
// empty text when it has none.
void ScrubFolderOf(const char* path, char* folder, int size);
