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
