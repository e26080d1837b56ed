// Test-side writer of memory text images: int32 length L, the tag "K74C01",
// L again, 34 time bytes, then the text up to offset L + 4.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

inline std::vector<uint8_t> MakeTextImage(const std::string& text, int32_t lengthAt0 = -1,
                                          int32_t lengthAt10 = -1) {
  std::vector<uint8_t> image(48, 0);
  const int32_t length = static_cast<int32_t>(text.size()) + 44;  // the text ends at L + 4
  const int32_t a = lengthAt0 < 0 ? length : lengthAt0;
  const int32_t b = lengthAt10 < 0 ? length : lengthAt10;
  std::memcpy(image.data(), &a, 4);
  std::memcpy(image.data() + 4, "K74C01", 6);
  std::memcpy(image.data() + 10, &b, 4);
  for (int i = 0; i < 34; ++i) image[14 + i] = static_cast<uint8_t>(i + 1);
  image.insert(image.end(), text.begin(), text.end());
  return image;
}

// A keyword line with the start flag 'S' at the given column (-1 none).
inline std::string KeywordLine(const std::string& keyword, int flagColumn = -1) {
  std::string line = keyword;
  if (flagColumn >= 0) {
    line.resize(flagColumn, ' ');
    line += 'S';
  }
  return line + "\r\n";
}
