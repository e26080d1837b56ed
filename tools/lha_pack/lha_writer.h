// An LHA archive writer for the tests: level-1 member headers, the methods
// -lh0- (stored) and -lh5- (LZSS over an 8 KB window with static Huffman
// codes), the format's CRC-16 and an end marker. Written from the format, so
// that an independent decoder (Debian's lhasa) can check what it writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct LhaPackMember {
  std::string name;
  std::vector<uint8_t> data;
  int method = 5;          // 0 stored, 5 compressed
  uint16_t dosDate = 0x5A21;  // 2025-01-01
  uint16_t dosTime = 0x6000;  // 12:00:00
  bool extendedHeader = false;  // one extended header (a time stamp) before the data
};

struct LhaPackOptions {
  int blockSymbols = 32768;  // symbols per -lh5- block (1 to 65535)
  int chainLimit = 128;      // match candidates looked at per position
};

uint16_t LhaPackCrc16(const uint8_t* data, size_t n);
// The packed data of one -lh5- member.
std::vector<uint8_t> Lh5Compress(const uint8_t* data, size_t n, const LhaPackOptions& options = {});
// A whole archive with its end marker.
std::vector<uint8_t> LhaPackArchive(const std::vector<LhaPackMember>& members, const LhaPackOptions& options = {});
