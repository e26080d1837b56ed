// The adapter nibble-stream decoder on short hand-made recordings.
#include "readout/adapter_decoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/readout/memory_image_file.h"

namespace {

enum : int { A = 10, B = 11, C = 12, D = 13, E = 14, F = 15 };

// A normal unit's block header: 1 s rate, change class 0, device 1, V DC.
const std::vector<int> kHeader = {F, E, 0, 0, 0, 0, 4, 0, 1, 1, 2, 5, 0, 1};
// 10:20:30.0, all seven digits, lowest first.
const std::vector<int> kStamp = {E, 0, 0, 3, 0, 2, 0, 1};

struct Decoding {
  std::vector<int> codes;
  MemoryImageFile file{{}};
  ImageFileAccess* list[1] = {&file};
  AkkuUnit slots[kSourceSlots] = {};
  AdapterDecodeContext ctx{};

  static int Record(void* owner, int code) {
    static_cast<Decoding*>(owner)->codes.push_back(code);
    return -1;
  }

  // Builds a one-unit, one-recording image of the nibbles and opens it.
  explicit Decoding(std::vector<int> nibbles) {
    if (nibbles.size() % 2) nibbles.push_back(0);
    std::vector<uint8_t> memory;
    for (size_t i = 0; i < nibbles.size(); i += 2)
      memory.push_back(uint8_t(nibbles[i] | nibbles[i + 1] << 4));
    AkkuUnit unit{};
    unit.Source = 1;
    unit.PcDay = 1;
    unit.PcYear = 126;
    std::vector<uint8_t> bytes(16);
    std::memcpy(bytes.data(), "MDAF", 4);
    bytes[8] = 1;
    bytes[10] = 16;
    std::vector<uint8_t> image(kEmptyImageLength + memory.size() + 4);
    const uint32_t block = 0;
    BuildAdapterImage(unit, memory.data(), memory.size(), &block, 1, 16, image.data(),
                      image.size());
    bytes.insert(bytes.end(), image.begin(), image.end());
    const uint32_t size = uint32_t(bytes.size());
    std::memcpy(bytes.data() + 4, &size, 4);
    file.bytes = bytes;
    EXPECT_EQ(OpenAdapterImages(list, 1, nullptr, SourceSlots(), slots).Units, 1);
    EXPECT_EQ(AllocAkkuWindows(), 1);
    ctx = {list, 1, slots, 0.05, false, &Record, this};
  }
  SourceState& row() { return SourceSlots()[0]; }
};

struct Sample {
  int result;
  double time;
  int32_t mantissa;
  int range;
};

TEST(AdapterDecoder, AbsoluteAndDifferenceValuesWithARepeatBeforeAGap) {
  std::vector<int> stream = kHeader;
  stream.insert(stream.end(), kStamp.begin(), kStamp.end());
  // Mode block: range 2, positive; 12345 absolute; +2; a skipped interval;
  // +1 two intervals on; -1 (lead digit 5); close line.
  const std::vector<int> rest = {F, D, 0, 2, 5, 4, 3, 2, 1, 2, C, 1, 5, D};
  stream.insert(stream.end(), rest.begin(), rest.end());
  Decoding dec(stream);
  ASSERT_EQ(StartBlockDecode(dec.ctx, 0, 0), 1);
  EXPECT_EQ(dec.row().FirstTimeDigits[0], 1);
  EXPECT_EQ(dec.row().FirstTimeDigits[3], 0);
  EXPECT_EQ(dec.row().FirstTimeDigits[4], 3);
  const Sample expected[] = {
      {1, 0, 12345, 2}, {1, 1, 12347, 2}, {3, 2, 12347, 2},
      {1, 3, 12348, 2}, {1, 4, 12347, 2}, {0, 4, 12347, 2},
  };
  for (const Sample& s : expected) {
    const int result = DecodeNextSample(dec.ctx, 0);
    EXPECT_EQ(result, s.result);
    EXPECT_DOUBLE_EQ(dec.row().Time, s.time);
    EXPECT_EQ(dec.row().Mantissa, s.mantissa);
    EXPECT_EQ(dec.row().ExponentCode, s.range);
  }
  EXPECT_TRUE(dec.codes.empty());
}

TEST(AdapterDecoder, BadStreamsReportTheirCode) {
  struct Case {
    const char* name;
    std::vector<int> afterStamp;
    bool stamp;
    int code;
  } cases[] = {
      {"no time stamp after the header", {5, 0, 0, 0}, false, 13},
      {"escape without a meaning", {F, 0, 0, 0}, true, 14},
      {"value digit count below one", {F, 1, 7, A, 3, 0, 0, 0}, true, 17},
      {"value digit count too large", {F, 7, 1, 0, 0, 0}, true, 17},
      {"bad lead digit of a difference", {F, 1, 7, F, 2, 0, A, 0, 0, 0}, true, 18},
  };
  for (const Case& c : cases) {
    std::vector<int> stream = kHeader;
    if (c.stamp) stream.insert(stream.end(), kStamp.begin(), kStamp.end());
    stream.insert(stream.end(), c.afterStamp.begin(), c.afterStamp.end());
    Decoding dec(stream);
    int result = StartBlockDecode(dec.ctx, 0, 0);
    for (int i = 0; i < 10 && result > 0; ++i) result = DecodeNextSample(dec.ctx, 0);
    EXPECT_LT(result, 0) << c.name;
    ASSERT_EQ(dec.codes.size(), 1u) << c.name;
    EXPECT_EQ(dec.codes[0], c.code) << c.name;
  }
}

TEST(AdapterDecoder, ErrorInTheLastNibblesIsTheEnd) {
  std::vector<int> stream = kHeader;
  stream.insert(stream.end(), kStamp.begin(), kStamp.end());
  stream.push_back(F);
  stream.push_back(0);
  Decoding dec(stream);
  EXPECT_EQ(StartBlockDecode(dec.ctx, 0, 0), 1);
  EXPECT_EQ(DecodeNextSample(dec.ctx, 0), 0);
  EXPECT_TRUE(dec.codes.empty());
}

}  // namespace
