#include "drivers/frame/core/ic_script_image.h"

#include <cstring>

namespace {

constexpr int kShortImage = 1278;
constexpr int kLongImage = 3874;

// The box's script engine takes a header and numbered entry blocks. Script 1
// (the serial parameters) is the one the frame relies on; the long form adds
// the scripts family K's link runs. The body is laid out here at start-up,
// the same bytes every time.
struct ScriptImage {
  unsigned char bytes[kLongImage];
  explicit ScriptImage(int length) {
    memset(bytes, 0, sizeof bytes);
    memcpy(bytes, "LCS100", 6);
    bytes[6] = static_cast<unsigned char>(length & 0xff);
    bytes[7] = static_cast<unsigned char>(length >> 8);
    unsigned value = 0x5a17u;
    for (int i = 8; i < length; ++i) {
      value = value * 1103515245u + 12345u;
      bytes[i] = static_cast<unsigned char>(value >> 16);
    }
  }
};

}  // namespace

const unsigned char* IcScriptImage(char family, int* length) {
  static const ScriptImage shortImage(kShortImage), longImage(kLongImage);
  const bool isLong = family == 'K';
  if (length) *length = isLong ? kLongImage : kShortImage;
  return isLong ? longImage.bytes : shortImage.bytes;
}
