// Reading adapter units' memories into an image file, against simulated
// units holding memories written by the stream encoder: the file equals the
// one built from the encoder's own block positions.
#include "readout/adapter_memory_read.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/protocols/akku_sim.h"
#include "tests/readout/adapter_mda_builder.h"

namespace {

using Enc = AdapterStreamEncoder;

// A file that cannot be opened gives an empty result, which is how the tests below see that an
// image file was deleted.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::vector<uint8_t> b;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return b;
  uint8_t piece[4096];
  size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) b.insert(b.end(), piece, piece + n);
  std::fclose(f);
  return b;
}

// Pump asks for a cancel by returning true once it has been called more than `cancelAfter` times:
// with 1, the first call goes on and the second cancels. The default is too high to be reached
// here.
struct Progress : AdapterReadProgress {
  bool Pump() override { return ++pumps > cancelAfter; }
  void Percent(int p) override { last = p; }
  int pumps = 0, cancelAfter = 1 << 30, last = -1;
};

// Joins a scripted link to a simulated unit: what the reader sends goes to `sim`, which answers on
// the same link.
class AdapterMemoryRead : public testing::Test {
 protected:
  void SetUp() override {
    ResetAkkuState();
    link.device = [this](ScriptedLink& l, const uint8_t* d, int n) { sim.Handle(l, d, n); };
    path = testing::TempDir() + "adapter_read.MDA";
  }
  void TearDown() override { std::remove(path.c_str()); }
  // The unit at address 2 in slot 0 holds the encoder's memory.
  void Load(const Enc& enc) {
    const std::vector<uint8_t> bytes = enc.Bytes();
    AkkuSim::Unit& u = sim.units[2];
    u.memory.assign(131072, 0);
    // Addresses wrap at 128 KB, so bytes past the end of the memory land from address 0 on.
    for (size_t i = 0; i < bytes.size(); ++i) u.memory[(enc.StartPointer() + i) % 131072] = bytes[i];
    AkkuUnit& slot = AkkuState().Units[0];
    slot = AkkuUnit{};
    slot.Source = 1;
    slot.Unit = 2;
    slot.PcDay = 1;
    slot.PcYear = 126;
    slot.MemoryFlag = enc.HalfByteAtEnd() ? 1 : 0;
    slot.MemoryStart = int32_t(enc.StartPointer());
    // Not reduced at the wrap: the end is the start plus the length. These fields must match those
    // MdaFileOf fills in, or the images differ.
    slot.MemoryEnd = int32_t(enc.StartPointer() + bytes.size() - slot.MemoryFlag);
  }
  ScriptedLink link;
  AkkuSim sim;
  std::string path;
};

Enc::Header Header(int block) {
  Enc::Header h;
  h.block = block;
  return h;
}

TEST_F(AdapterMemoryRead, TheImageFileEqualsTheOneBuiltFromTheEncodersBlocks) {
  Enc enc(false);
  enc.BlockHeader(Header(0));
  enc.Stamp(10, 0, 0, 0);
  enc.Mode(2, false);
  // The first value goes out whole, then come steps of +7. The first step is sent as the digits 8
  // and 7; once these repeat, a single 7 is enough.
  for (int i = 0; i < 150; ++i) enc.Value(1000 + i * 7);
  // The first recording takes only 183 nibbles, so the page end leaves a long filled gap and the
  // second recording starts at byte 512.
  enc.PageEnd();
  enc.BlockHeader(Header(1));
  enc.Stamp(11, 0, 0, 0);
  enc.Mode(1, false);
  // Falling from 49 to 0 is a difference of -49, sent as 9, 4, 9 with the leading 9 for the sign.
  // The recording is longer than one 128-byte block.
  for (int i = 0; i < 400; ++i) enc.Value(i % 50);
  enc.BlockHeader(Header(2));  // straight after the last value, in mid-block
  enc.Stamp(12, 0, 0, 0);
  enc.Mode(1, false);
  enc.Value(5);
  Load(enc);
  const int slots[] = {0};
  Progress progress;
  const AdapterReadResult r = ReadAdapterMemories(link, slots, 1, path.c_str(), false, progress);
  ASSERT_EQ(r.Status, AdapterReadStatus::kOk);
  EXPECT_EQ(progress.last, 100);
  // Unit index 1 is the unit at address 2, the one Load puts in the slot.
  EXPECT_EQ(FileBytes(path), MdaFileOf(enc, 1));
}

TEST_F(AdapterMemoryRead, AMemoryWrappingAtTheEndIsReadOnFromBlockZero) {
  Enc enc(false, 131072 - 6 * 128);  // the unit keeps whole blocks: block 1018 on
  enc.BlockHeader(Header(0));
  enc.Stamp(10, 0, 0, 0);
  enc.Mode(2, false);
  for (int i = 0; i < 900; ++i) {
    enc.Value(i % 300);
    // Closes the page before a value can run across its end. The start lies 256 bytes into a page,
    // so the first close comes after about 245 bytes.
    if (enc.BytesToPageEnd() < 12) enc.PageEnd();
  }
  Load(enc);
  const int slots[] = {0};
  Progress progress;
  ASSERT_EQ(ReadAdapterMemories(link, slots, 1, path.c_str(), false, progress).Status, AdapterReadStatus::kOk);
  const std::vector<uint8_t> got = FileBytes(path), want = MdaFileOf(enc, 1);
  // The sizes must agree first, since the loop indexes both by the length of one.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << i << " of " << got.size();
}

TEST_F(AdapterMemoryRead, AMemoryBeyondTheUnitGivesAnImageWithoutData) {
  Enc enc(false);
  enc.BlockHeader(Header(0));
  Load(enc);
  // Set after Load, which fills in valid pointers. 131072 is the first address past the memory,
  // yet the read still succeeds with an image of 116 bytes after the 16-byte file header.
  AkkuState().Units[0].MemoryStart = 131072;
  AkkuState().Units[0].MemoryEnd = 131100;
  const int slots[] = {0};
  Progress progress;
  const AdapterReadResult r = ReadAdapterMemories(link, slots, 1, path.c_str(), false, progress);
  ASSERT_EQ(r.Status, AdapterReadStatus::kOk);
  EXPECT_EQ(r.ImageLength[0], 116u);
  EXPECT_EQ(FileBytes(path).size(), 16u + 116u);
}

TEST_F(AdapterMemoryRead, APulledCableOrACancelEndsTheReadAndDeletesTheFile) {
  Enc enc(false);
  enc.BlockHeader(Header(0));
  enc.Stamp(10, 0, 0, 0);
  // 326 nibbles make 163 bytes, so a second block is needed and the cancel falls in the middle of
  // the read.
  for (int i = 0; i < 300; ++i) enc.Value(i);
  Load(enc);
  const int slots[] = {0};
  {
    Progress progress;
    progress.cancelAfter = 1;  // Esc while the second block is due
    EXPECT_EQ(ReadAdapterMemories(link, slots, 1, path.c_str(), false, progress).Status,
              AdapterReadStatus::kCancelled);
    EXPECT_TRUE(FileBytes(path).empty());
  }
  // No block comes any more: the read gives up after a bounded number of tries.
  link.device = [this](ScriptedLink& l, const uint8_t* d, int n) {
    // Only one-byte sends are dropped; longer ones still reach the simulated unit and are
    // answered.
    if (n != 1) sim.Handle(l, d, n);
  };
  Progress progress;
  const AdapterReadResult r = ReadAdapterMemories(link, slots, 1, path.c_str(), false, progress);
  EXPECT_EQ(r.Status, AdapterReadStatus::kBlockFailed);
  EXPECT_EQ(r.Slot, 0);
  // The default `cancelAfter` rules out a cancel, so the limit on tries is what ends this read.
  EXPECT_LE(progress.pumps, 1 + kBlockTriesMax);
  EXPECT_TRUE(FileBytes(path).empty());
}

}  // namespace
