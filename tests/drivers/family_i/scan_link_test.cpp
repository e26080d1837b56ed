#include "drivers/family_i/portable/scan_link.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A GiveMemoryData reply record from a write position (bytes), the odd
// nibble flag, the start page (0 to 126) and the wrap flag, laid out as the
// scanner sends them.
std::vector<uint8_t> MemoryReply(int32_t write, bool oddNibble, int startPage, bool wrapped) {
  std::vector<uint8_t> r(12, 0);
  r[0] = 39;
  r[3] = write & 15;
  r[4] = (write >> 4) & 15;
  r[5] = (write >> 8) & 15;
  r[6] = (write >> 12) & 15;
  r[7] = static_cast<uint8_t>(((write >> 16) & 1) | (oddNibble ? 2 : 0) | ((write >> 17) & 1) << 2 |
                              (wrapped ? 8 : 0) | ((write >> 18) & 1) << 4 | ((startPage >> 6) & 1) << 5);
  r[8] = startPage & 63;
  return r;
}

TEST(ScanLink, MemoryFillLevel) {
  struct Case {
    const char* what;
    int32_t write;
    bool odd;
    int page;
    bool wrapped;
    int blocks, first;
    int32_t last;
  } cases[] = {
      {"empty", 0, false, 0, false, 0, 0, -1},
      {"empty at a later start", 5 * 4096, false, 5, false, 0, 160, -1},
      {"from block 0", 1000, true, 0, false, 8, 0, 2000},
      // Counted from the start position, not from block 0.
      {"from page 2", 2 * 4096 + 1000, false, 2, false, 8, 64, 1999},
      // Start pages 64 and above need R7 bit 5.
      {"from page 70", 70 * 4096 + 128, false, 70, false, 1, 2240, 255},
      // Wrapped at start page 100: 27 x 32 blocks before the wrap.
      {"wrapped", 128, false, 100, true, 864 + 1, 3200, 256 * 864 + 255},
      {"wrapped, write below start", 128, false, 100, false, 864 + 1, 3200, 256 * 864 + 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScanMemoryInfo info = ScanMemoryInfoFromReply(MemoryReply(c.write, c.odd, c.page, c.wrapped).data());
    EXPECT_EQ(c.blocks, info.blocks);
    EXPECT_EQ(c.first, info.firstBlock);
    EXPECT_EQ(c.last, info.lastNibble);
  }
}

TEST(ScanLink, IdentityAndBlockRequests) {
  uint8_t r[12] = {39, 0, 0, 0x12, 0x23, 0x34, 0x05, 0, 0, 0, 0, 0};
  EXPECT_TRUE(IsScannerReply(r));
  EXPECT_EQ(0x03120534u, ScannerIdentity(r));
  r[4] = 0x03;
  EXPECT_FALSE(IsScannerReply(r));
  uint8_t p[12];
  ScanBlockPayload(4063, p);
  EXPECT_EQ((std::vector<uint8_t>{'*', '?', 0, 8, 15, 14, 7, 0, 0, 0, 0, 0}), std::vector<uint8_t>(p, p + 12));
  ScanBlockPayload(2, p);
  EXPECT_EQ((std::vector<uint8_t>{'*', '?', 0, 0, 1, 0, 0}), std::vector<uint8_t>(p, p + 7));
}

TEST(ScanLink, MemoryBlockAndItsSum) {
  uint8_t wire[kScanBlockWireBytes] = {};
  uint8_t sum = 0;
  for (int i = 0; i < 128; ++i) {
    const uint8_t b = static_cast<uint8_t>(i * 7 + 3);
    wire[8 + 2 * i] = b & 15;
    wire[9 + 2 * i] = b >> 4;
    sum = static_cast<uint8_t>(sum + b);
  }
  wire[264] = sum & 15;
  wire[265] = sum >> 4;
  uint8_t out[128];
  EXPECT_TRUE(UnpackScanBlock(wire, out));
  EXPECT_EQ(3, out[0]);
  EXPECT_EQ(static_cast<uint8_t>(127 * 7 + 3), out[127]);
  wire[100] ^= 1;
  EXPECT_FALSE(UnpackScanBlock(wire, out));
}

// One symbol with its code bits.
uint8_t Coded(int nibble) {
  uint8_t s = static_cast<uint8_t>(nibble & 15);
  if ((s & 1) == ((s >> 1) & 1)) s |= 16;
  if (((s >> 2) & 1) == ((s >> 3) & 1)) s |= 32;
  return s;
}

// A send-mode block of the given data bytes: head, symbols and the sum.
struct SendBlock {
  uint8_t head[10] = {};
  std::vector<uint8_t> symbols;
};
SendBlock MakeSendBlock(const std::vector<uint8_t>& data, int flags) {
  SendBlock b;
  const int symbols = 2 * static_cast<int>(data.size());  // data after the first, and the sum pair
  const int total = symbols + 10;
  b.head[0] = 0x05;
  b.head[1] = 2;
  b.head[2] = static_cast<uint8_t>(flags);
  b.head[3] = total % 64;
  b.head[4] = static_cast<uint8_t>(total / 64);
  b.head[5] = 0;
  uint8_t hs = 0;
  for (int i = 0; i < 6; ++i) hs = static_cast<uint8_t>(hs + b.head[i]);
  b.head[6] = hs & 15;
  b.head[7] = hs >> 4;
  b.head[8] = Coded(data[0]);
  b.head[9] = Coded(data[0] >> 4);
  uint8_t sum = data[0];
  for (size_t i = 1; i < data.size(); ++i) {
    b.symbols.push_back(Coded(data[i]));
    b.symbols.push_back(Coded(data[i] >> 4));
    sum = static_cast<uint8_t>(sum + data[i]);
  }
  b.symbols.push_back(Coded(sum));
  b.symbols.push_back(Coded(sum >> 4));
  return b;
}

TEST(ScanLink, SendModeBlocks) {
  const std::vector<uint8_t> data = {0xA1, 0x12, 0x23, 0x34, 0x45};
  struct Case {
    int flags;
    int nibbles;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {8 | 16 | 32, 9, {0xA1, 0x12, 0x23, 0x34, 0x45}},  // every byte, the last one half
      {8 | 16, 8, {0xA1, 0x12, 0x23, 0x34}},            // the last byte dropped
      {16 | 32, 7, {0x12, 0x23, 0x34, 0x45}},           // the first byte dropped
      {0, 4, {0x12, 0x23}},                             // the first and two last dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    SendBlock b = MakeSendBlock(data, c.flags | 1);
    ScanSendHead h;
    ASSERT_EQ(0, ParseScanSendHead(b.head, &h));
    EXPECT_EQ(2, h.nextToggle);
    EXPECT_EQ(static_cast<int>(b.symbols.size()), h.symbols);
    uint8_t out[kScanSendMaxBytes];
    ASSERT_EQ(c.nibbles, UnpackScanSendBlock(b.head, h, b.symbols.data(), out));
    EXPECT_EQ(c.bytes, std::vector<uint8_t>(out, out + c.bytes.size()));
  }
  // Each check failing: the head's sum, a symbol's code bits, the data sum.
  for (int which = 0; which < 3; ++which) {
    SendBlock b = MakeSendBlock(data, 8 | 16);
    if (which == 0) b.head[6] ^= 1;
    if (which == 1) b.symbols[3] ^= 16;
    if (which == 2) b.symbols[2] = Coded((b.symbols[2] & 15) ^ 1);
    ScanSendHead h;
    ASSERT_EQ(0, ParseScanSendHead(b.head, &h));
    uint8_t out[kScanSendMaxBytes];
    EXPECT_EQ(-4, UnpackScanSendBlock(b.head, h, b.symbols.data(), out)) << which;
  }
}

TEST(ScanLink, SendModeHeads) {
  uint8_t head[10] = {0, 2, 4, 10, 0, 0, 0, 0, 0, 0};
  ScanSendHead h;
  ASSERT_EQ(0, ParseScanSendHead(head, &h));
  EXPECT_EQ(0, h.symbols);
  EXPECT_EQ(1, h.reset);
  EXPECT_EQ(3, h.nextToggle);
  uint8_t out[kScanSendMaxBytes];
  EXPECT_EQ(0, UnpackScanSendBlock(head, h, nullptr, out));
  // Wrong heads: the second byte, a length below the head, an odd length.
  const uint8_t wrong[][10] = {{0, 0, 0, 12}, {0, 2, 0, 8, 0}, {0, 2, 0, 13, 0}};
  for (const auto& w : wrong) EXPECT_EQ(-1, ParseScanSendHead(w, &h));
  // More than 850 data bytes.
  uint8_t longHead[10] = {0, 2, 0, 0, 0};
  const int total = 2 * 851 + 10;
  longHead[3] = total % 64;
  longHead[4] = total / 64;
  ASSERT_EQ(0, ParseScanSendHead(longHead, &h));
  std::vector<uint8_t> symbols(static_cast<size_t>(h.symbols), 0x30);
  EXPECT_EQ(-2, UnpackScanSendBlock(longHead, h, symbols.data(), out));
}

TEST(ScanLink, DumpFileRecords) {
  uint8_t head[kScanDumpHeadBytes];
  ScanDumpFileHead(head);
  uint8_t x = 0;
  for (char c : std::string("K75DATA")) x ^= static_cast<uint8_t>(c);
  EXPECT_EQ(0, std::memcmp(head, "K75DATA", 7));
  EXPECT_EQ(x, head[7]);
  EXPECT_EQ(4, head[8]);
  EXPECT_EQ(0, head[9]);
  uint8_t entry[kScanEntryHeadBytes];
  ScanEntryHead(865, 9, 0x12345, 0x03120534u, entry);
  const uint8_t expect[12] = {0x61, 0x83, 9, 0, 0x45, 0x23, 0x01, 0, 0x34, 0x05, 0x12, 0x03};
  EXPECT_EQ(0, std::memcmp(entry, expect, 12));
  for (int i = 12; i < kScanEntryHeadBytes; ++i) EXPECT_EQ(0, entry[i]);
}

}  // namespace
