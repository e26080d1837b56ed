// libFuzzer targets of the readout's decoders. One source, three programs:
// FUZZ_METER_IMAGE (OpenImageDecoder / NextDecodedSample over every
// recording), FUZZ_TEXT_IMAGE (the memory text image reader) and
// FUZZ_VALUE_TEXT (ParseValueText and the fitting behind it).
// Built and run by scripts/fuzz.sh.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/model/channel_model.h"
#include "readout/meter_decoder.h"
#include "readout/sample_fit.h"
#include "readout/text_image.h"

namespace {

void SelectFamilyI() {
  static bool done = false;
  if (done) return;
  ChannelModelState& m = ChannelModel();
  m.Family = kFamilyI;
  m.Digits = 6;
  SelectFunctionTables();
  done = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#if defined(FUZZ_METER_IMAGE)
  // An exact copy, so that the sanitizer sees any read past the image.
  std::vector<uint8_t> image(data, data + size);
  MeterImageDecoder* d = nullptr;
  const int count = OpenImageDecoder(image.data(), image.size(), &d, size > 0 ? data[0] * 0x10101 : 0);
  if (!d) return 0;
  for (int k = 0; k < count && k < 8; ++k) {
    SelectDecodedRecording(k, d);
    for (int i = 0; i < 100000; ++i) {
      char text[kDecodedTextSize];
      double time;
      MeterSampleInfo info;
      const int r = NextDecodedSample(text, &time, &info, d);
      if (std::strlen(text) >= kDecodedTextSize) __builtin_trap();
      if (r >= kDecodeEnd) break;
      if (i == 99999) __builtin_trap();  // the decoder must come to an end
    }
  }
  FreeMeterDecoder(d);
#elif defined(FUZZ_TEXT_IMAGE)
  // Odd first byte: the rest is the text of an image with a sound header, so
  // that the fuzzer works on the text rather than on the header checks.
  std::vector<uint8_t> image;
  if (size > 0 && (data[0] & 1)) {
    image.assign(48, 0);
    const int32_t length = static_cast<int32_t>(size - 1) + 44;
    std::memcpy(image.data(), &length, 4);
    std::memcpy(image.data() + 4, "K74C01", 6);
    std::memcpy(image.data() + 10, &length, 4);
    image.insert(image.end(), data + 1, data + size);
  } else {
    image.assign(data, data + size);
  }
  TextReadingContext* c = nullptr;
  uint8_t time34[34];
  const int count = OpenTextImage(image.data(), image.size(), &c, time34);
  if (!c) return 0;
  for (int k = 0; k < count && k < 8; ++k) {
    if (SelectTextRecording(k, c) != 1) continue;
    TextRecordingName(c);
    for (int i = 0; i < 100000; ++i) {
      char text[30];
      double time;
      MeterSampleInfo info;
      if (NextTextSample(text, &time, &info, c) >= 4) break;
      if (i == 99999) __builtin_trap();
    }
  }
  FreeTextContext(c);
#elif defined(FUZZ_VALUE_TEXT)
  SelectFamilyI();
  if (size < 2) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
  SourceState s = {};
  s.Kind = kSourceWorkStream;
  s.FunctionRow = data[0] % 110;
  s.SourceSubtype = data[1] % 3;
  if (ParseValueText(s, text.c_str())) {
    s.ExponentCode = s.ParsedExponentCode;
    SampleValue v = {};
    NormalizeSample(s, &v, -1);
    FormatSampleDigits(v);
    if (std::strlen(v.Text) >= sizeof(v.Text)) __builtin_trap();
  }
#endif
  return 0;
}
