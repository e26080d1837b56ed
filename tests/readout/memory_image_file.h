// An image file held in memory, for the adapter image and decoder tests.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "readout/adapter_image.h"

// Serves whole and partial reads from a byte vector that it owns.
class MemoryImageFile : public ImageFileAccess {
 public:
  explicit MemoryImageFile(std::vector<uint8_t> bytes) : bytes(std::move(bytes)) {}
  int64_t Size() override { return int64_t(bytes.size()); }
  // A read cut short by the end returns false, yet has already written the bytes it found.
  bool ReadAt(int64_t offset, void* buffer, int size) override {
    return ReadSome(offset, buffer, size) == size;
  }
  // Copies only what lies before the end: with 10 bytes held, asking 4 at offset 8 gives 2, at 10
  // gives 0, at 11 gives -1.
  int ReadSome(int64_t offset, void* buffer, int size) override {
    if (offset < 0 || offset > int64_t(bytes.size())) return -1;
    const int n = int(std::min<int64_t>(size, int64_t(bytes.size()) - offset));
    std::memcpy(buffer, bytes.data() + offset, size_t(n));
    return n;
  }
  std::vector<uint8_t> bytes;
};
