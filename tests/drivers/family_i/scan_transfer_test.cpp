/*
 * Checks the driver's scanner calls against simulated scanners, from finding them on the bus to
 * the bytes that end up in a file. A test fills entries in the bus map and calls a driver
 * function; the frames it writes reach a device callback, which decodes them, picks the scanners
 * addressed and answers in wire format from their fields. The scanners log the blocks and toggles
 * asked of them, so requests can be checked as well as results. The fixture resets the driver's
 * bus and scan state before it hooks the bus to the link.
 */
#include "drivers/family_i/portable/scan_transfer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "drivers/family_i/portable/scan_decoder.h"
#include "tests/drivers/family_i/scan_image_encoder.h"
#include "tests/protocols/scripted_link.h"

namespace {

// Scanners on a scripted bus, answering from the wire format: 14-byte
// answers, 266-byte memory blocks (head, nibble pairs, sum pair) and
// send-mode blocks queued by the test.
struct SimScanner {
  uint32_t identity = 0x03120534;
  int32_t write = 0;  // bytes
  // Page of 4096 bytes, or 32 blocks of 128, where the stored data begins: page 70 starts at block
  // 2240. The answer has seven bits for it, so 127 is the limit.
  int startPage = 0;
  // Decides how write is read: when false, a write position equal to the start page means empty
  // memory; when true, the data runs from the start page to the memory's end and on from 0 to
  // write.
  bool wrapped = false;
  std::vector<uint8_t> memory = std::vector<uint8_t>(kScanMemoryBlocks * 128, 0xFF);
  // Counts down by one with each memory block sent, so 2 spoils two answers and the third is
  // right.
  int badSums = 0;          // next block answers with a wrong sum
  bool wrongBlockHead = false;
  std::vector<std::vector<uint8_t>> sendBlocks;  // whole answers, in order
  std::vector<int> toggles;                      // toggle of each send-mode request
  std::vector<int> blocksAsked;
};

// Scanners on one line, keyed by address. A std::map keeps references valid when entries are
// added, so a test can hold one SimScanner& while creating the next, and a broadcast is answered
// in rising address order.
struct ScannerBus {
  std::map<int, SimScanner> scanners;
  void Attach(ScriptedLink& link) {
    link.device = [this](ScriptedLink& l, const uint8_t* data, int count) {
      if (count != kBusFrameBytes) return;
      const std::vector<uint8_t> s = DecodeRequest(data);
      if ((s[0] & 3) != 1 || s[1] != '*' || s[2] != '?') return;
      const int address = s[0] >> 2;
      for (auto& [a, sc] : scanners)
        if (address == 0 || address == a) Request(l, a, sc, s);
    };
  }
  // Puts the address before and a zero after the 12 bytes, which makes 14. Index i of r is
  // therefore byte i + 1 on the wire.
  static std::vector<uint8_t> Answer(int address, std::vector<uint8_t> r) {
    std::vector<uint8_t> a = {static_cast<uint8_t>(address)};
    a.insert(a.end(), r.begin(), r.end());
    a.push_back(0);
    return a;
  }
  void Request(ScriptedLink& l, int a, SimScanner& sc, const std::vector<uint8_t>& s) {
    const int command = s[3];
    std::vector<uint8_t> r(12, 0);
    r[0] = 39;
    if (command == 3) {
      // The three low identity bytes travel as six bits each and the top one as four: 0x03120534
      // gives 0x12, 0x23, 0x34 and 0x05 in r[3] to r[6]. Bits outside 0x0F3F3F3F are lost.
      r[3] = (sc.identity >> 16) & 0x3F;
      r[4] = 0x20 | ((sc.identity >> 24) & 15);
      r[5] = sc.identity & 0x3F;
      r[6] = (sc.identity >> 8) & 0x3F;
      l.Answer(Answer(a, r), 5);
    } else if (command == 1) {
      // Nineteen bits of write position: four nibbles, then bits 16 to 18 in bits 0, 2 and 4 of
      // r[7], which also holds the wrapped flag and bit 6 of the page. Write 287020 (0x4612C) with
      // page 70 gives 12, 2, 1, 6, then 16 + 32 = 48, and 6 in r[8].
      const int32_t w = sc.write;
      r[3] = w & 15;
      r[4] = (w >> 4) & 15;
      r[5] = (w >> 8) & 15;
      r[6] = (w >> 12) & 15;
      r[7] = static_cast<uint8_t>(((w >> 16) & 1) | ((w >> 17) & 1) << 2 | (sc.wrapped ? 8 : 0) |
                                  ((w >> 18) & 1) << 4 | ((sc.startPage >> 6) & 1) << 5);
      r[8] = sc.startPage & 63;
      l.Answer(Answer(a, r), 5);
    } else if (command == 0 && !sc.sendBlocks.empty()) {
      sc.toggles.push_back(s[8]);
      l.Answer(sc.sendBlocks.front(), 5);
      sc.sendBlocks.erase(sc.sendBlocks.begin());
    } else if (command == 0) {
      // The block number is spread over four request bytes, lowest bit first. Block 2240 arrives
      // as s[6] = 6 and s[7] = 4: 6 * 32 + 4 * 512 = 2240. It is used as an index into memory, so
      // it must be below kScanMemoryBlocks.
      const int n = ((s[4] & 8) ? 1 : 0) | (s[5] & 15) << 1 | (s[6] & 15) << 5 | (s[7] & 7) << 9;
      sc.blocksAsked.push_back(n);
      std::vector<uint8_t> wire(kScanBlockWireBytes, 0);
      wire[0] = static_cast<uint8_t>(a);
      wire[1] = sc.wrongBlockHead ? 3 : 0;
      uint8_t sum = 0;
      for (int i = 0; i < 128; ++i) {
        const uint8_t b = sc.memory[static_cast<size_t>(n) * 128 + i];
        // Low nibble first: 0xA7 goes out as 7, then 10. The nibbles fill bytes 8 to 263.
        wire[8 + 2 * i] = b & 15;
        wire[9 + 2 * i] = b >> 4;
        sum = static_cast<uint8_t>(sum + b);
      }
      // The sum is taken over the unsplit memory bytes, modulo 256. The XOR changes both of its
      // nibbles and leaves the rest of the answer right.
      if (sc.badSums > 0) {
        --sc.badSums;
        sum ^= 0x33;
      }
      wire[264] = sum & 15;
      wire[265] = sum >> 4;
      l.Answer(wire, 5);
    } else {
      l.Answer(Answer(a, r), 5);
    }
  }
};

// A send-mode block answer from codes (one nibble each), head flags given.
uint8_t Coded(int nibble) {
  // Bit 4 is set when bits 0 and 1 are equal, bit 5 when bits 2 and 3 are, so flipping a single
  // bit gives an invalid symbol. 0 becomes 0x30, 1 becomes 0x21 and 5 stays 5.
  uint8_t s = static_cast<uint8_t>(nibble & 15);
  if ((s & 1) == ((s >> 1) & 1)) s |= 16;
  if (((s >> 2) & 1) == ((s >> 3) & 1)) s |= 32;
  return s;
}
std::vector<uint8_t> SendBlock(int address, const std::vector<uint8_t>& codes, int flags) {
  std::vector<uint8_t> data((codes.size() + 1) / 2, 0);
  for (size_t i = 0; i < codes.size(); ++i) data[i / 2] |= static_cast<uint8_t>((codes[i] & 15) << (4 * (i & 1)));
  flags |= 8 | 16;
  // Flag 32 marks an odd count, whose last byte has an unused high nibble. An even count gets a
  // zero pad byte instead, which the receiver must drop; it also makes data[0] exist when there
  // are no codes.
  if (codes.size() % 2) flags |= 32;
  else data.push_back(0);
  const int length = 10 + 2 * static_cast<int>(data.size());
  std::vector<uint8_t> b = {static_cast<uint8_t>(address), 2, static_cast<uint8_t>(flags),
                            static_cast<uint8_t>(length % 64), static_cast<uint8_t>(length / 64), 0};
  uint8_t hs = 0;
  for (uint8_t x : b) hs = static_cast<uint8_t>(hs + x);
  b.push_back(hs & 15);
  b.push_back(hs >> 4);
  b.push_back(Coded(data[0]));
  b.push_back(Coded(data[0] >> 4));
  uint8_t sum = data[0];
  for (size_t i = 1; i < data.size(); ++i) {
    b.push_back(Coded(data[i]));
    b.push_back(Coded(data[i] >> 4));
    sum = static_cast<uint8_t>(sum + data[i]);
  }
  b.push_back(Coded(sum));
  b.push_back(Coded(sum >> 4));
  return b;
}

std::string TempPath(const char* name) {
  return testing::TempDir() + name;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> out;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    int c;
    while ((c = fgetc(f)) != EOF) out.push_back(static_cast<uint8_t>(c));
    fclose(f);
  }
  return out;
}

// The file the transfer must write: head, the entry head twice, the blocks
// from the first one on, wrapping at the memory's end.
std::vector<uint8_t> ExpectedEntry(const SimScanner& sc, int address, int blocks, int first, int32_t last) {
  // The entry head holds the block count with the top bit of its high byte set, the address, then
  // last and the identity, low byte first. last is the index of the final nibble: 300 bytes give 2
  // * 300 - 1 = 599.
  std::vector<uint8_t> out(128, 0);
  out[0] = static_cast<uint8_t>(blocks);
  out[1] = static_cast<uint8_t>((blocks >> 8) | 0x80);
  out[2] = static_cast<uint8_t>(address);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(last) >> (8 * i));
  for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<uint8_t>(sc.identity >> (8 * i));
  std::vector<uint8_t> twice = out;
  twice.insert(twice.end(), out.begin(), out.end());
  for (int i = 0; i < blocks; ++i) {
    const size_t n = static_cast<size_t>((first + i) % kScanMemoryBlocks);
    twice.insert(twice.end(), sc.memory.begin() + n * 128, sc.memory.begin() + (n + 1) * 128);
  }
  return twice;
}

class ScanTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetBusState();
    ResetScanLinkState();
    bus.Attach(link);
  }
  ScriptedLink link;
  ScannerBus bus;
};

// Mask bits follow the order of discovery: address 3 is bit 0 and 9 is bit 1, so mask 2 picks 9.
// It holds 300 bytes from page 70, which need three blocks of 128, starting at 70 * 32 = 2240.
TEST_F(ScanTransfer, MaskSelectsScannersInTheOrderFoundAndTheFileHoldsTheirMemory) {
  SimScanner& a = bus.scanners[3];
  a.write = 1000;
  SimScanner& b = bus.scanners[9];
  b.identity = 0x01020304;
  b.startPage = 70;  // needs the start position's top bit
  b.write = 70 * 4096 + 300;
  for (size_t i = 0; i < b.memory.size(); ++i) b.memory[i] = static_cast<uint8_t>(i * 13 + i / 4096);
  const std::string path = TempPath("scan_mask.dat");
  std::remove(path.c_str());
  uint16_t mask = 2;
  EXPECT_EQ(1, AllScanToFile(link, path.c_str(), &mask, 0, nullptr));
  EXPECT_EQ(0, mask);
  EXPECT_EQ((std::vector<int>{2240, 2241, 2242}), b.blocksAsked);
  EXPECT_TRUE(a.blocksAsked.empty());
  std::vector<uint8_t> expect = {'K', '7', '5', 'D', 'A', 'T', 'A', 0, 4, 0};
  for (int i = 0; i < 7; ++i) expect[7] ^= expect[i];
  const std::vector<uint8_t> entry = ExpectedEntry(b, 9, 3, 2240, 599);
  expect.insert(expect.end(), entry.begin(), entry.end());
  EXPECT_EQ(expect, ReadAll(path));

  // Appending the other scanner adds its entry after the first.
  mask = 1;
  EXPECT_EQ(1, AllScanToFile(link, path.c_str(), &mask, 1, nullptr));
  const std::vector<uint8_t> second = ExpectedEntry(a, 3, 8, 0, 1999);
  expect.insert(expect.end(), second.begin(), second.end());
  EXPECT_EQ(expect, ReadAll(path));
}

// Page 126 covers blocks 4032 to 4063, the end of the memory. The 64 bytes written after the wrap
// need block 0 as well, so 33 blocks are read.
TEST_F(ScanTransfer, WrappedMemoryIsReadFromItsStartAcrossTheEnd) {
  SimScanner& a = bus.scanners[5];
  a.startPage = 126;
  a.wrapped = true;
  a.write = 64;
  for (size_t i = 0; i < a.memory.size(); ++i) a.memory[i] = static_cast<uint8_t>(i / 128);
  int blocks = 0, first = 0;
  int32_t last = 0;
  ASSERT_EQ(1, GiveMemoryData(link, 5, &blocks, &first, &last));
  EXPECT_EQ(33, blocks);
  EXPECT_EQ(4032, first);
  const std::string path = TempPath("scan_wrap.dat");
  EXPECT_EQ(33 * 128, ScanToFile(link, 5, path.c_str(), 0, a.identity, nullptr));
  ASSERT_EQ(33u, a.blocksAsked.size());
  EXPECT_EQ(4063, a.blocksAsked[31]);
  EXPECT_EQ(0, a.blocksAsked[32]);
}

// Write position 8192 is exactly the start of page 2 and wrapped is false, so no byte is stored.
TEST_F(ScanTransfer, EmptyMemoryWritesNothingAndCountsNoScanner) {
  bus.scanners[4].write = 2 * 4096;
  bus.scanners[4].startPage = 2;
  const std::string path = TempPath("scan_empty.dat");
  std::remove(path.c_str());
  uint16_t mask = 1;
  EXPECT_EQ(0, AllScanToFile(link, path.c_str(), &mask, 0, nullptr));
  EXPECT_TRUE(ReadAll(path).empty());
}

class CancelAt : public ScanProgress {
 public:
  explicit CancelAt(int at) : at_(at) {}
  std::vector<double> seen;
  int Report(int, double fraction) override {
    seen.push_back(fraction);
    return static_cast<int>(seen.size()) == at_;
  }

 private:
  int at_;
};

TEST_F(ScanTransfer, FailuresLeaveNoPartialEntry) {
  SimScanner& a = bus.scanners[2];
  a.write = 1000;
  const std::string path = TempPath("scan_fail.dat");
  std::remove(path.c_str());
  uint16_t mask = 1;
  ASSERT_EQ(1, AllScanToFile(link, path.c_str(), &mask, 0, nullptr));
  const std::vector<uint8_t> before = ReadAll(path);

  // Cancelled by the progress answer after three blocks.
  CancelAt cancel(3);
  mask = 1;
  // The 1000 bytes need 8 blocks, hence steps of 1 / 8. The third report is answered with 1 and no
  // fourth follows; the result 1000 marks failure, not a number of scanners.
  EXPECT_EQ(1000, AllScanToFile(link, path.c_str(), &mask, 1, &cancel));
  EXPECT_EQ((std::vector<double>{0.0, 1.0 / 8, 2.0 / 8}), cancel.seen);
  EXPECT_EQ(before, ReadAll(path));

  // A block that never arrives whole: three attempts, then the entry goes.
  a.badSums = 3;
  a.blocksAsked.clear();
  EXPECT_EQ(-1, ScanToFile(link, 2, path.c_str(), 1, a.identity, nullptr));
  EXPECT_EQ((std::vector<int>{0, 0, 0}), a.blocksAsked);
  EXPECT_EQ(before, ReadAll(path));

  // A new file whose first entry fails is cut back to nothing, head included.
  const std::string fresh = TempPath("scan_fresh.dat");
  std::remove(fresh.c_str());
  a.badSums = 3;
  EXPECT_EQ(-1, ScanToFile(link, 2, fresh.c_str(), 0, a.identity, nullptr));
  // ReadAll gives an empty vector for a missing file too, so its existence is checked separately.
  FILE* made = fopen(fresh.c_str(), "rb");
  EXPECT_NE(made, nullptr) << "the file was made";
  if (made) fclose(made);
  EXPECT_EQ(std::vector<uint8_t>(), ReadAll(fresh));

  // A file that cannot be made fails the transfer instead of skipping it.
  mask = 1;
  const std::string bad = TempPath("no_such_folder/scan.dat");
  EXPECT_EQ(1000, AllScanToFile(link, bad.c_str(), &mask, 0, nullptr));
}

TEST_F(ScanTransfer, BlockRetriesABadSumButNotAWrongHead) {
  SimScanner& a = bus.scanners[1];
  uint8_t out[128];
  // Two spoiled answers and a right one still succeed on the third request. A wrong head ends the
  // call after one, although the sum is right.
  a.badSums = 2;
  EXPECT_EQ(1, GetBlock(link, 1, 7, out));
  EXPECT_EQ(3u, a.blocksAsked.size());
  a.blocksAsked.clear();
  a.wrongBlockHead = true;
  EXPECT_EQ(0, GetBlock(link, 1, 7, out));
  EXPECT_EQ(1u, a.blocksAsked.size());
  // Nobody at the address: three time-outs.
  EXPECT_EQ(0, GetBlock(link, 6, 7, out));
}

TEST_F(ScanTransfer, DetectsScannersOnTheBroadcast) {
  bus.scanners[3];
  bus.scanners[12].identity = 0x0A0B0C0D & 0x0F3F3F3F;
  uint8_t addresses[15] = {};
  int32_t identities[15] = {};
  int flag = -1;
  EXPECT_EQ(2, DetectScanners(link, addresses, identities, 0, &flag));
  EXPECT_EQ(0, flag);
  EXPECT_EQ(3, addresses[0]);
  EXPECT_EQ(12, addresses[1]);
  EXPECT_EQ(0x0A0B0C0D & 0x0F3F3F3F, identities[1]);
}

// Links whose reads never run dry: the driver's link without a port
// (demonstration mode), whose reads report every byte asked for and fill
// nothing, and a line that keeps answering like a multimeter, never like a
// scanner. A safety stop ends the reads of an unbounded search.
class EndlessLink : public ScriptedLink {
 public:
  explicit EndlessLink(bool fill) : fill_(fill) {}
  int reads = 0;
  bool gaveUp = false;
  // at_ runs on across calls, so the 14-byte pattern stays in step whatever sizes are read. The
  // error after 100000 reads turns an endless search into a failed check instead of a hung test.
  int Read(uint8_t* buffer, int maxCount) override {
    if (++reads > 100000) {
      gaveUp = true;
      return -1;
    }
    if (!fill_) return maxCount;
    static const uint8_t kMeter[14] = {0x0B, 39, 0, 1, 2, 3, 0x05, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < maxCount; ++i) buffer[i] = kMeter[(at_++) % 14];
    return maxCount;
  }

 private:
  bool fill_;
  int at_ = 0;
};

TEST_F(ScanTransfer, TheScannerSearchEndsOnALineThatNeverFallsSilent) {
  for (bool fill : {false, true}) {
    EndlessLink endless(fill);
    uint8_t addresses[15] = {};
    int32_t identities[15] = {};
    int flag = -1;
    EXPECT_EQ(0, DetectScanners(endless, addresses, identities, 0, &flag)) << fill;
    // The error from the safety stop could also lead to a result of 0, so the result alone proves
    // nothing.
    EXPECT_FALSE(endless.gaveUp) << (fill ? "endless meter answers" : "reads that fill nothing");
    EXPECT_EQ(0, flag) << fill;
  }
}

TEST_F(ScanTransfer, SendModeBlocks) {
  SimScanner& a = bus.scanners[7];
  ASSERT_EQ(1, SwitchScanSendMode(link, 7, 1));
  std::vector<uint8_t> codes(1100);
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(i % 11);
  a.sendBlocks.push_back(SendBlock(7, {1, 2, 3}, 1));
  std::vector<uint8_t> broken = SendBlock(7, {4, 5}, 0);
  broken[12] ^= 16;  // a code bit wrong
  a.sendBlocks.push_back(broken);
  a.sendBlocks.push_back(SendBlock(7, {4, 5}, 0));
  a.sendBlocks.push_back(SendBlock(7, {}, 0));
  a.sendBlocks.back().resize(10);
  a.sendBlocks.back()[3] = 10;  // length 10: nothing new
  a.sendBlocks.back()[4] = 0;
  a.sendBlocks.push_back(SendBlock(7, codes, 0));  // more than 512 symbols
  std::vector<uint8_t> odd = SendBlock(7, {1, 2}, 0);
  odd[3] += 1;  // an odd length
  a.sendBlocks.push_back(odd);
  uint8_t data[kScanSendMaxBytes];
  int reset = 0;
  // Results from 0 up count codes, and 0x21 shows them packed two to a byte, low nibble first.
  // Below 0, -4 is the failed symbol check, -1 the odd length and -3 silence.
  EXPECT_EQ(3, ReadMemoryBlock(link, 7, data, &reset));
  EXPECT_EQ(0x21, data[0]);
  EXPECT_EQ(-4, ReadMemoryBlock(link, 7, data, &reset));
  EXPECT_EQ(2, ReadMemoryBlock(link, 7, data, &reset));  // the pad byte dropped
  EXPECT_EQ(0, ReadMemoryBlock(link, 7, data, &reset));
  EXPECT_EQ(1100, ReadMemoryBlock(link, 7, data, &reset));
  EXPECT_EQ(0x10, data[0]);
  EXPECT_EQ(-1, ReadMemoryBlock(link, 7, data, &reset));
  // Toggle 3 after switching on; 2 after a block with flag 1; a failed
  // check asks with the same toggle again; an empty block keeps it.
  EXPECT_EQ((std::vector<int>{3, 2, 2, 3, 3, 3}), a.toggles);
  // Silence: a time-out.
  EXPECT_EQ(-3, ReadMemoryBlock(link, 8, data, &reset));
}

// The send-mode decoder fed by the scanner link.
class LinkBlocks : public ScanBlockSource {
 public:
  LinkBlocks(BusLink& link, int address) : link_(link), address_(address) {}
  // The :: picks the driver's function; the member of the same name would otherwise hide it and
  // the call would not compile.
  int ReadMemoryBlock(uint8_t* data, int* reset) override { return ::ReadMemoryBlock(link_, address_, data, reset); }
  void RestartSendMode() override {
    if (SwitchScanSendMode(link_, address_, 0)) SwitchScanSendMode(link_, address_, 1);
  }

 private:
  BusLink& link_;
  int address_;
};

TEST_F(ScanTransfer, SendModeDecodesGrowingBlocks) {
  SimScanner& a = bus.scanners[2];
  ScanStreamWriter w;
  ScanHeaderFields h;
  h.number = 4;
  w.Header(h);
  w.TimeTag(8, 15, 0);
  w.ChannelSet(4);
  w.Reading(250);
  // Both blocks start at the first code, so the second repeats the first and adds two readings.
  // The decoder has to carry on at the cut, or 250 would come out twice.
  const size_t cut = w.Size();
  w.Reading(260);
  w.Reading(-3);
  const std::vector<uint8_t>& all = w.Codes();
  ASSERT_EQ(1, SwitchScanSendMode(link, 2, 1));
  a.sendBlocks.push_back(SendBlock(2, std::vector<uint8_t>(all.begin(), all.begin() + cut), 1 | 4));
  a.sendBlocks.push_back(SendBlock(2, all, 0));
  LinkBlocks source(link, 2);
  ScanDecoderCtx ctx{};
  ScanStartBlockConvert(&ctx, 0, 2, 0);
  std::vector<std::string> texts;
  std::vector<double> times;
  for (int i = 0; i < 8; ++i) {
    char text[kScanValueTextSize];
    double t = 0;
    ScanWorkRecord rec;
    const int r = ScanNextConvert(&ctx, ScanImage{nullptr, 0}, &source, text, &t, &rec);
    if (r == 1 || r == 2) {
      texts.push_back(text);
      times.push_back(t);
    }
  }
  EXPECT_EQ((std::vector<std::string>{"+000.250", "+000.260", "-000.003"}), texts);
  EXPECT_EQ((std::vector<double>{0, 1, 2}), times);
}

}  // namespace
