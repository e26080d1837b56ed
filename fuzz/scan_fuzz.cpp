// libFuzzer target of the family I scanner memory decoder: the input is a
// scanner image (its first word gets bit 31 so that every input is decoded);
// every recording is read to its end. Built and run by scripts/fuzz.sh.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drivers/family_i/portable/scan_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // An exact copy, so that the sanitizer sees any read past the image.
  std::vector<uint8_t> image(data, data + size);
  image[3] |= 0x80;
  ScanDecoderCtx ctx;
  std::memset(&ctx, 0, sizeof ctx);
  uint8_t flags[64];
  const int count = ScanStartConvert(&ctx, ScanImage{image.data(), image.size()}, 0, flags, sizeof flags);
  if (count < 0) abort();
  // Each step reads at least one nibble: more results than nibbles is a loop.
  const long bound = 2 * static_cast<long>(size) + 16;
  for (int k = 0; k < count && k < 16; ++k) {
    ScanSelectRecording(&ctx, k);
    long steps = 0;
    for (;;) {
      char text[kScanValueTextSize];
      double time;
      ScanWorkRecord record;
      const int r = ScanNextConvert(&ctx, ScanImage{image.data(), image.size()}, nullptr, text, &time, &record);
      if (r < 1 || r > 3) break;
      if (std::memchr(text, 0, sizeof text) == nullptr) abort();
      if (++steps > bound) abort();
    }
  }
  return 0;
}
