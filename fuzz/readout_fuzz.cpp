// libFuzzer targets of the readout's decoders. One source, three programs:
// FUZZ_METER_IMAGE (OpenImageDecoder / NextDecodedSample over every
// recording), FUZZ_TEXT_IMAGE (the memory text image reader) and
// FUZZ_VALUE_TEXT (ParseValueText and the fitting behind it) and
// FUZZ_ADAPTER_IMAGE (OpenAdapterImages and the nibble-stream decoder over
// every recording).
// Built and run by scripts/fuzz.sh.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/model/channel_model.h"
#include "readout/adapter_decoder.h"
#include "readout/adapter_image.h"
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

// An image file held in memory.
class BytesImageFile : public ImageFileAccess {
 public:
  explicit BytesImageFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  int64_t Size() override { return int64_t(bytes_.size()); }
  bool ReadAt(int64_t offset, void* buffer, int size) override {
    return ReadSome(offset, buffer, size) == size;
  }
  int ReadSome(int64_t offset, void* buffer, int size) override {
    if (offset < 0 || size < 0 || offset > int64_t(bytes_.size())) return -1;
    const int64_t left = int64_t(bytes_.size()) - offset;
    const int n = int(size < left ? size : left);
    if (n > 0) std::memcpy(buffer, bytes_.data() + offset, size_t(n));
    return n;
  }

 private:
  std::vector<uint8_t> bytes_;
};

int GoOnOrStop(void* owner, int) { return *static_cast<int*>(owner); }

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
#elif defined(FUZZ_ADAPTER_IMAGE)
  // Odd first byte: the rest is the memory of one unit (recordings at the
  // block offsets of the second byte's bits) inside a sound image file, so
  // that the fuzzer works on the nibble stream; else the whole file.
  if (size < 2) return 0;
  std::vector<uint8_t> bytes;
  if (data[0] & 1) {
    const uint8_t* memory = data + 2;
    const size_t n = size - 2;
    AkkuUnit unit{};
    unit.Source = 1;
    unit.NewGeneration = (data[0] & 2) ? 2 : 0;
    unit.PcDay = 1;
    unit.PcYear = 126;
    unit.MemoryStart = int32_t(data[1]) * 8;
    unit.MemoryEnd = unit.MemoryStart + int32_t(n);
    uint32_t blocks[8];
    int count = 0;
    for (int b = 0; b < 8; ++b)
      if (data[1] & (1 << b)) blocks[count++] = uint32_t(n * 2 * b / 8);
    if (!count) blocks[count++] = 0;
    bytes.assign(16, 0);
    std::memcpy(bytes.data(), "MDAF", 4);
    bytes[8] = 1;
    bytes[10] = 16;
    std::vector<uint8_t> image(kEmptyImageLength + n + 4 * size_t(count));
    BuildAdapterImage(unit, memory, n, blocks, count, 16, image.data(), image.size());
    bytes.insert(bytes.end(), image.begin(), image.end());
    const uint32_t total = uint32_t(bytes.size());
    std::memcpy(bytes.data() + 4, &total, 4);
  } else {
    bytes.assign(data, data + size);
  }
  BytesImageFile file(bytes);
  ImageFileAccess* files[1] = {&file};
  static AkkuUnit slots[kSourceSlots];
  if (AkkuReadWindow(0) == nullptr && AllocAkkuWindows() != 1) return 0;
  const ImageOpenResult opened = OpenAdapterImages(files, 1, nullptr, SourceSlots(), slots);
  if (opened.Status != ImageOpenStatus::kOk) return 0;
  int answer = (data[0] & 4) ? 0 : -1;
  const AdapterDecodeContext ctx{files, 1, slots, 0.05, (data[0] & 8) != 0, &GoOnOrStop, &answer};
  // Every call reads at least one nibble or hands out a held sample, so a
  // recording ends within twice its nibbles.
  const long bound = 2L * long(bytes.size()) * 2 + 16;
  for (int row = 0; row < opened.Units; ++row) {
    const int recordings = SourceSlots()[row].RecordingCount;
    for (int k = 0; k < recordings && k < 8; ++k) {
      int r = StartBlockDecode(ctx, row, k);
      for (long i = 0; r > 0; ++i) {
        if (i > bound) __builtin_trap();
        r = DecodeNextSample(ctx, row);
      }
    }
  }
#endif
  return 0;
}
