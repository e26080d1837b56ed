// The largest bus-meter memory (4064 blocks of 128 bytes), full of one
// recording: 1 s voltage samples stored as one-code differences, with a time
// group now and then, as a meter writes them. Shared by the benchmarks.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace bench {

inline constexpr size_t kBlocks = 4064;
inline constexpr size_t kImageBytes = 8 + kBlocks * 128;

inline const std::vector<uint8_t>& LargestImage() {
  static std::vector<uint8_t> image;
  if (!image.empty()) return image;
  std::vector<uint8_t> codes;
  auto group = [&codes](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) codes.push_back(static_cast<uint8_t>((v >> (4 * i)) & 15));
  };
  codes.push_back(15);
  codes.push_back(7);
  group(1, 3);   // recording code
  group(1, 2);   // type 1
  group(10, 2);  // 1 s
  group(0, 1);   // shift
  group(4, 2);
  group(2, 1);
  group(25, 2);
  group(0x36F, 4);  // range 3, range info 0
  codes.push_back(14);
  group(0x12345670, 7);  // time group, one omitted digit
  group(0x1E8480, 6);    // absolute value 500000 (register 1000000)
  const size_t total = (kImageBytes - 8) * 2;
  uint32_t n = 0;
  while (codes.size() + 4 < total) {
    if (++n % 256 == 0) {
      codes.push_back(14);  // time group of one digit
      codes.push_back(static_cast<uint8_t>(n / 256 % 10));
    }
    codes.push_back(static_cast<uint8_t>(n * 5 % 8));  // small differences up and down
  }
  image.assign(kImageBytes, 0);
  const int32_t last = static_cast<int32_t>(codes.size()) - 1;
  std::memcpy(image.data(), &last, 4);
  for (size_t i = 0; i < codes.size(); ++i)
    image[8 + i / 2] |= static_cast<uint8_t>(codes[i] << ((i & 1) * 4));
  return image;
}

}  // namespace bench
