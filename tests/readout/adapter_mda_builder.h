// An adapter image file (".MDA") of one unit whose memory an encoder wrote.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "readout/adapter_image.h"
#include "tests/readout/adapter_stream_encoder.h"

inline std::vector<uint8_t> MdaFileOf(const AdapterStreamEncoder& enc, int unitIndex = 0) {
  const std::vector<uint8_t> memory = enc.Bytes();
  AkkuUnit unit{};
  unit.Source = 1;
  unit.Unit = uint8_t(unitIndex + 1);
  unit.NewGeneration = enc.Extended() ? 2 : 0;
  unit.PcDay = 1;
  unit.PcYear = 126;
  unit.MemoryFlag = enc.HalfByteAtEnd() ? 1 : 0;
  unit.MemoryStart = int32_t(enc.StartPointer());
  unit.MemoryEnd = int32_t(enc.StartPointer() + memory.size() - unit.MemoryFlag);
  std::vector<uint8_t> bytes(16);
  std::memcpy(bytes.data(), "MDAF", 4);
  bytes[8] = 1;
  bytes[10] = 16;
  bytes[14] = uint8_t(unitIndex);
  const std::vector<uint32_t>& blocks = enc.Blocks();
  std::vector<uint8_t> image(kEmptyImageLength + memory.size() + 4 * blocks.size());
  BuildAdapterImage(unit, memory.data(), memory.size(), blocks.data(), int(blocks.size()), 16, image.data(),
                    image.size());
  bytes.insert(bytes.end(), image.begin(), image.end());
  const uint32_t size = uint32_t(bytes.size());
  std::memcpy(bytes.data() + 4, &size, 4);
  return bytes;
}

// A file of one unit image whose record has the older 120-byte layout: the
// start and duration groups spread over 11 bytes each, every other byte a
// digit. No memory; with a block, one block-table entry where the current
// layout's memory would start.
inline std::vector<uint8_t> Layout120MdaFile(const AkkuUnit& unit, int unitIndex, bool withBlock) {
  const uint8_t* cur = reinterpret_cast<const uint8_t*>(&unit);
  std::vector<uint8_t> stored(120, 0);
  std::memcpy(stored.data(), cur, 9);
  std::memcpy(stored.data() + 29, cur + 29, 4);
  for (int g = 0; g < 2; ++g) {
    stored[size_t(33 + 11 * g)] = cur[33 + 6 * g];
    for (int j = 0; j < 5; ++j) stored[size_t(34 + 11 * g + 2 * j)] = cur[34 + 6 * g + j];
  }
  std::memcpy(stored.data() + 55, cur + 45, 65);
  const uint32_t o = 16;
  const uint32_t length = 4 + 120 + (withBlock ? 4 : 0) + 2;
  std::vector<uint8_t> file(o + length, 0);
  auto put32 = [&file](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  std::memcpy(file.data(), "MDAF", 4);
  put32(4, uint32_t(file.size()));
  file[8] = 1;
  put32(10, o);
  file[14] = uint8_t(unitIndex);
  put32(o, length);
  std::memcpy(file.data() + o + 4, stored.data(), 120);
  if (withBlock) {
    put32(o + 124, o + 114);
    file[o + 128] = 1;
  }
  return file;
}

// Writes the bytes as the next file of the read-out's file list; the path,
// or "" when it cannot be written.
inline std::string AddImageFileToList(const std::vector<uint8_t>& bytes, const std::string& folder,
                                      const char* stem) {
  ImageFileListState& list = ImageFileList();
  const std::string path = folder + stem + std::to_string(list.Count) + ".MDA";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return "";
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  std::snprintf(list.Path[list.Count++], kImagePathSize, "%s", path.c_str());
  return path;
}
