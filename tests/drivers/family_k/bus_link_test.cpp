/*
 * Runs the driver's register link against fakes of the port, the script runner and the clock. The
 * fake bus cuts what the driver writes into frames, answers them from a register map and queues
 * the replies for the driver's reads, spoiled by a chosen fault if the test wants one. The state
 * behind BusLink() is shared by the tests, so the fixture resets it first and then sets port and
 * time-out class; slowTiming has to be set before SetTimeoutClass. In script mode the replies are
 * texts handed out one per call, in the order queued.
 */
#include "drivers/family_k/bus_link.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "common/platform.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A clock that moves 1 ms per reading, so every busy wait ends at once.
uint32_t g_tick = 100000;
// Time here is the number of clock readings: a 1500 ms time-out ends after about 1500 of them. The
// count runs on from test to test, so tests compare it with a start value.
uint32_t FakeTick() { return g_tick += 1; }

// Loggers on one bus, answering the request frames written to the port.
class FakeBus : public BusTransport {
 public:
  // kPortError makes Read return -1; the others act in Answer. kWrongLength drops one word from a
  // read reply but keeps its header and check right for the shorter length. kRefuse answers a
  // write with 1 and stores nothing.
  enum Fault { kNone, kSilent, kCutAfter3, kGarbageFirst, kPortError, kRefuse, kWrongLength };
  std::map<int, std::map<int, uint16_t>> devices;  // address -> registers
  Fault fault = kNone;
  Bytes written;
  std::vector<Bytes> frames;  // request frames seen, resync bytes left out
  int resyncBytes = 0;
  std::deque<uint8_t> pending;

  int Read(uint8_t* buffer, int n) override {
    if (fault == kPortError) return -1;
    int count = 0;
    while (count < n && !pending.empty()) {
      buffer[count++] = pending.front();
      pending.pop_front();
    }
    return count;
  }
  int Write(const uint8_t* buffer, int n) override {
    written.insert(written.end(), buffer, buffer + n);
    for (int i = 0; i < n; ++i) {
      // 0xFF counts as a resync byte only between frames. Once a frame has begun it is data, for
      // example half of a register value.
      if (input_.empty() && buffer[i] == 0xFF) {
        ++resyncBytes;
        continue;
      }
      input_.push_back(buffer[i]);
    }
    Parse();
    return n;
  }
  // Counts purges; drops the queued bytes only when asked, so the fast
  // block cases can queue a block before the request goes out.
  void Purge() override {
    ++purges;
    if (purgeDrops) pending.clear();
  }
  int purges = 0;
  bool purgeDrops = false;

  void Queue(const Bytes& bytes) { pending.insert(pending.end(), bytes.begin(), bytes.end()); }

  // Six header bytes, the last being the XOR of the other five, then the words and their XOR, high
  // byte first: 2 * n + 8 bytes. Words 0x1234 and 0xABCD from address 5 give the header 02 02 05
  // 01 21 25 and the check word 0xB9F9.
  static Bytes Reply(int address, const std::vector<uint16_t>& words) {
    int l = static_cast<int>(words.size());
    Bytes r = {0x02, static_cast<uint8_t>(l), static_cast<uint8_t>(address), 0x01, 0x21, 0};
    r[5] = r[0] ^ r[1] ^ r[2] ^ r[3] ^ r[4];
    unsigned check = 0;
    for (uint16_t w : words) {
      r.push_back(w >> 8);
      r.push_back(w & 0xFF);
      check ^= w;
    }
    r.push_back(check >> 8);
    r.push_back(check & 0xFF);
    return r;
  }

 private:
  Bytes input_;
  void Parse() {
    // Eight bytes are needed before the code at 6 and the count at 7 can be read. A write has four
    // bytes per register, a read two, and ten more cover the leading bytes and the check word, so
    // two registers make 18 or 14. An incomplete frame stays in input_ until the next Write.
    while (input_.size() >= 8) {
      int n = input_[7];
      size_t length = input_[6] == 0x22 ? 4 * n + 10 : 2 * n + 10;
      if (input_.size() < length) return;
      Bytes frame(input_.begin(), input_.begin() + length);
      input_.erase(input_.begin(), input_.begin() + length);
      frames.push_back(frame);
      Answer(frame);
    }
  }
  void Answer(const Bytes& f) {
    int address = f[2], n = f[7];
    auto device = devices.find(address);
    if (device == devices.end() || fault == kSilent) return;
    Bytes reply;
    if (f[6] == 0x21) {
      std::vector<uint16_t> words;
      // A register that the test did not set is created here with the value 0.
      for (int i = 0; i < n; ++i) words.push_back(device->second[(f[8 + 2 * i] << 8) | f[9 + 2 * i]]);
      if (fault == kWrongLength) words.pop_back();
      reply = Reply(address, words);
    } else {
      for (int i = 0; i < n; ++i) {
        int reg = (f[8 + 4 * i] << 8) | f[9 + 4 * i];
        if (reg == 565) return;  // the fast-block request is not acknowledged
        if (fault != kRefuse) device->second[reg] = (f[10 + 4 * i] << 8) | f[11 + 4 * i];
      }
      reply = Reply(address, {static_cast<uint16_t>(fault == kRefuse ? 1 : 0)});
    }
    if (fault == kCutAfter3) reply.resize(3);
    if (fault == kGarbageFirst) reply.insert(reply.begin(), 0x55);
    Queue(reply);
  }
};

class BusLinkTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetTickCountHook(FakeTick);
    ResetBusLink();
    BusLink().port = &bus;
    SetTimeoutClass(1);
    bus.devices[5][10] = 0x1234;
    bus.devices[5][11] = 0xABCD;
  }
  void TearDown() override {
    // The link's port points to a member of this fixture, so the link is reset before that member
    // goes away.
    ResetBusLink();
    SetTickCountHook(previous_);
  }
  FakeBus bus;
  TickCountHook previous_ = nullptr;
};

TEST(BusFrames, ReadAndWriteFramesAsOnTheWire) {
  uint8_t frame[kBusFrameSize];
  const uint16_t regs[] = {10, 11};
  // Byte 1 counts the words between header and check: 0x2102 and two registers make 3. Byte 5 is
  // 02 ^ 03 ^ 05 ^ 01 ^ 21 = 24 in hex, and the check word is 0x2102 ^ 10 ^ 11 = 0x2103.
  int n = BuildReadFrame(frame, 5, regs, 2);
  EXPECT_EQ(Bytes(frame, frame + n), (Bytes{0x02, 0x03, 0x05, 0x01, 0x21, 0x24, 0x21, 0x02, 0x00, 0x0A, 0x00, 0x0B,
                                            0x21, 0x03}));
  const uint16_t values[] = {0x0102, 0x0304};
  n = BuildWriteFrame(frame, 7, 608, values, 2);
  ASSERT_EQ(n, 18);
  EXPECT_EQ(frame[1], 5);
  EXPECT_EQ(frame[6], 0x22);
  unsigned check = 0x2202 ^ 608 ^ 0x0102 ^ 609 ^ 0x0304;
  EXPECT_EQ(frame[16], check >> 8);
  EXPECT_EQ(frame[17], check & 0xFF);
  // Every request header XORs to 0.
  for (int address = 0; address < 256; address += 37)
    for (int count = 1; count <= kMaxReadWords; count += 61) {
      uint16_t many[kMaxReadWords] = {};
      BuildReadFrame(frame, address, many, count);
      EXPECT_EQ(frame[0] ^ frame[1] ^ frame[2] ^ frame[3] ^ frame[4] ^ frame[5], 0);
    }
}

TEST_F(BusLinkTest, ReadsRunAndListFormAndKeepsTheImage) {
  uint16_t words[2];
  ASSERT_EQ(ReadWordsRetry(&bus, 5, words, 10, 2), 1);
  EXPECT_EQ(words[0], 0x1234);
  EXPECT_EQ(words[1], 0xABCD);
  EXPECT_EQ(BusLink().registerImage[11], 0xABCD);
  ASSERT_EQ(bus.frames.size(), 1u);
  EXPECT_EQ(bus.frames[0], (Bytes{2, 3, 5, 1, 0x21, 0x24, 0x21, 2, 0, 10, 0, 11, 0x21, 3}));
  // A first register of -1 selects the list form: the buffer holds the register numbers on entry
  // and their values, in the same order, on return.
  uint16_t list[2] = {11, 10};
  ASSERT_EQ(ReadWordsRetry(&bus, 5, list, -1, 2), 1);
  EXPECT_EQ(list[0], 0xABCD);
  EXPECT_EQ(list[1], 0x1234);
}

TEST_F(BusLinkTest, DropsBytesBeforeTheFrameStart) {
  bus.fault = FakeBus::kGarbageFirst;
  uint16_t words[2];
  EXPECT_EQ(ReadWordList(&bus, 5, words, 10, 2), 1);
  EXPECT_EQ(words[1], 0xABCD);
}

TEST_F(BusLinkTest, FailedRepliesResynchroniseAndRetry) {
  // Silence and a cut reply end in a time-out on each of the three tries, which makes 768 resync
  // bytes. A short reply that arrives whole and a port error also use three tries but send none.
  struct Case {
    FakeBus::Fault fault;
    int resyncs;  // 256 x 0xFF per time-out
  } cases[] = {{FakeBus::kSilent, 3}, {FakeBus::kCutAfter3, 3}, {FakeBus::kWrongLength, 0}, {FakeBus::kPortError, 0}};
  for (const Case& c : cases) {
    bus.frames.clear();
    bus.resyncBytes = 0;
    bus.pending.clear();
    bus.fault = c.fault;
    uint16_t words[2] = {7, 7};
    uint32_t start = g_tick;
    EXPECT_EQ(ReadWordsRetry(&bus, 5, words, 10, 2), 0) << c.fault;
    EXPECT_EQ(words[0], 7) << "a failed read leaves the words";
    EXPECT_EQ(bus.frames.size(), 3u) << c.fault;
    EXPECT_EQ(bus.resyncBytes, 256 * c.resyncs) << c.fault;
    EXPECT_LT(g_tick - start, 3u * (1500 + 500 + 200) * 4) << "every wait is bounded";
  }
}

// A line that never stops talking: every read brings noise bytes and never
// the frame start. The search for 0x02 is bounded from the start of the
// reception, so the exchange times out, resynchronises and the read fails.
class TalkingLine : public BusTransport {
 public:
  int reads = 0;
  bool gaveUp = false;  // the safety stop of the test, never reached by a bounded search
  int resyncBytes = 0;
  int Read(uint8_t* buffer, int n) override {
    if (++reads > 2000000) {
      gaveUp = true;
      return -1;
    }
    for (int i = 0; i < n; ++i) buffer[i] = 0x55;
    return n;
  }
  int Write(const uint8_t* buffer, int n) override {
    // Every 0xFF written is counted, even inside a request. The request for registers 10 and 11 at
    // address 5 contains none, so the total is the resync bytes alone.
    for (int i = 0; i < n; ++i) resyncBytes += buffer[i] == 0xFF;
    return n;
  }
};

TEST_F(BusLinkTest, ATalkingLineEndsTheSearchForTheFrameStart) {
  for (bool slow : {false, true}) {
    TalkingLine line;
    BusLink().port = &line;
    BusLink().slowTiming = slow;
    SetTimeoutClass(1);
    uint16_t words[2] = {7, 7};
    const uint32_t start = g_tick;
    EXPECT_EQ(ReadWordsRetry(&line, 5, words, 10, 2), 0) << slow;
    EXPECT_FALSE(line.gaveUp) << "the search for the frame start never ended";
    EXPECT_EQ(line.resyncBytes, 3 * 256) << "each try ends with a resynchronisation";
    EXPECT_EQ(words[0], 7);
    EXPECT_LT(g_tick - start, 3u * ((slow ? 4000 : 1500) + 500 + 400)) << "every wait is bounded";
  }
}

TEST_F(BusLinkTest, TunnelDropsALateReplyBeforeTheNextRequest) {
  // The reply to an earlier read that timed out sits in the tunnel's ring,
  // as long as the reply to the next read of the same length.
  BusLink().transportMode = kBusTunnel;
  // A reply carries an address and values but no register number, so the late 0x1234 would pass as
  // the value of register 20. It has to be purged before the request goes out, and this flag makes
  // Purge drop bytes.
  bus.purgeDrops = true;
  bus.devices[5][20] = 0x2020;
  bus.Queue(FakeBus::Reply(5, {0x1234}));
  uint16_t word = 0;
  ASSERT_EQ(ReadWordList(&bus, 5, &word, 20, 1), 1);
  EXPECT_EQ(word, 0x2020) << "the late reply was taken for this one";
  EXPECT_TRUE(bus.pending.empty());
}

// Class 0 makes one try, where class 1 makes three in the other tests. Address 9 has no device, so
// the request meets silence.
TEST_F(BusLinkTest, SearchClassTriesOnceWithShortTimeout) {
  SetTimeoutClass(0);
  uint16_t word;
  uint32_t start = g_tick;
  EXPECT_EQ(ReadWordsRetry(&bus, 9, &word, 53, 1), 0);
  EXPECT_EQ(bus.frames.size(), 1u);
  EXPECT_LT(g_tick - start, 2000u);
  BusLink().slowTiming = true;
  SetTimeoutClass(1);
  EXPECT_EQ(BusLink().timeoutMs, 4000);
  SetTimeoutClass(2);
  EXPECT_EQ(BusLink().timeoutMs, 7500);
}

// The result is 1 for acknowledged, 0 for refused and -1 for no answer or a count outside the
// limits. A refusal is an answer and ends the call, while silence uses up all three tries.
TEST_F(BusLinkTest, WritesWithAcknowledgement) {
  const uint16_t values[] = {42, 43};
  EXPECT_EQ(WriteWordsRetry(&bus, 5, values, 608, 2, true), 1);
  EXPECT_EQ(bus.devices[5][609], 43);
  EXPECT_EQ(BusLink().registerImage[608], 0) << "writes leave the image";
  bus.frames.clear();
  bus.fault = FakeBus::kRefuse;
  EXPECT_EQ(WriteWordsRetry(&bus, 5, values, 608, 2, true), 0);
  EXPECT_EQ(bus.frames.size(), 1u) << "a refusal is not retried";
  bus.frames.clear();
  bus.fault = FakeBus::kSilent;
  EXPECT_EQ(WriteWordsRetry(&bus, 5, values, 608, 2, true), -1);
  EXPECT_EQ(bus.frames.size(), 3u);
  EXPECT_EQ(WriteWordList(&bus, 5, values, 608, 0, true), -1);
  EXPECT_EQ(WriteWordList(&bus, 5, values, 608, kMaxWriteWords + 1, true), -1);
}

TEST_F(BusLinkTest, DemonstrationModeAnswersAtAddress2FromTheImage) {
  BusLink().demo = true;
  BusLink().port = nullptr;
  BusLink().registerImage[53] = 77;
  uint16_t word = 0;
  EXPECT_EQ(ReadWordsRetry(nullptr, 2, &word, 53, 1), 1);
  EXPECT_EQ(word, 77);
  EXPECT_EQ(ReadWordsRetry(nullptr, 3, &word, 53, 1), 0);
  // Register 53 is replaced by its value from the image, while 2000 comes back as the number the
  // caller put in. A result of 1 therefore does not mean that each entry was replaced.
  uint16_t list[2] = {53, 2000};
  EXPECT_EQ(ReadWordList(nullptr, 2, list, -1, 2), 1);
  EXPECT_EQ(list[0], 77);
  EXPECT_EQ(list[1], 2000);
  EXPECT_EQ(WriteWordsRetry(nullptr, 2, &word, 53, 1, true), 1);
  EXPECT_EQ(BusLink().registerImage[53], 77);
}

// A fast block: header, echo, data words and the check word.
Bytes FastBlock(uint16_t request, const std::vector<uint16_t>& data, int nibbleOverride = -1) {
  // c counts the echo and the data but not the check word, and goes out as a low byte plus a
  // multiple of 254 in the nibble, which starts at 3. 258 data words give c = 259 = 1 * 254 + 5,
  // so nibble 4 and low byte 5.
  int c = static_cast<int>(data.size()) + 1;
  int high = c / 254 + 3, low = c % 254;
  // Replaced before the XOR is taken, so the header still passes its own check and the count alone
  // is wrong.
  if (nibbleOverride >= 0) high = nibbleOverride;
  Bytes h = {0x02, static_cast<uint8_t>(low), 0x01, 0x01, static_cast<uint8_t>(0x20 | high), 0};
  h[5] = h[0] ^ h[1] ^ h[2] ^ h[3] ^ h[4];
  unsigned check = request;
  std::vector<uint16_t> words = {request};
  for (uint16_t w : data) {
    words.push_back(w);
    check ^= w;
  }
  words.push_back(check);
  for (uint16_t w : words) {
    h.push_back(w >> 8);
    h.push_back(w & 0xFF);
  }
  return h;
}

TEST_F(BusLinkTest, FastBlockRead) {
  // Header 02 05 01 01 24 23 announces 259 words: echo, 258 data, check.
  std::vector<uint16_t> data(258);
  for (int i = 0; i < 258; ++i) data[i] = static_cast<uint16_t>(i * 7);
  Bytes block = FastBlock(0x1111, data);
  ASSERT_EQ(Bytes(block.begin(), block.begin() + 6), (Bytes{0x02, 0x05, 0x01, 0x01, 0x24, 0x23}));
  // The fake bus does not answer register 565, so the block has to be waiting before the request
  // is sent. This relies on purgeDrops being false, or a purge would throw it away.
  bus.Queue(block);
  std::vector<uint16_t> out(300);
  EXPECT_EQ(FastBlockRead(&bus, 5, 0x1111, out.data(), 300), 258);
  EXPECT_EQ(out[257], 257 * 7);
  EXPECT_EQ(BusLink().timeoutMs, 1500) << "class 1 again";
  // The request went to register 565 without acknowledgement.
  ASSERT_EQ(bus.frames.size(), 1u);
  EXPECT_EQ(bus.frames[0][6], 0x22);
  EXPECT_EQ((bus.frames[0][8] << 8) | bus.frames[0][9], 565);
}

TEST_F(BusLinkTest, FastBlockReadRefusesBadHeadersAndChecks) {
  std::vector<uint16_t> out(600, 0xEEEE);
  Bytes cut = FastBlock(0x22, {1, 2, 3});
  cut.resize(9);
  // Three data words give c = 4, so nibble 2 decodes to (2 - 3) * 254 + 4 = -250 and nibble 0 to
  // -758. Each block is queued twice below, one copy for each attempt.
  struct Case {
    const char* what;
    Bytes block;
  } cases[] = {
      // A low nibble below 3 used to give a negative count.
      {"nibble 2", FastBlock(0x22, {1, 2, 3}, 2)},
      {"nibble 0", FastBlock(0x22, {1, 2, 3}, 0)},
      {"echo", FastBlock(0x23, {1, 2, 3})},
      {"cut", cut},
      {"silence", Bytes()},
  };
  for (Case& c : cases) {
    bus.pending.clear();
    bus.frames.clear();
    bus.Queue(c.block);
    bus.Queue(c.block);
    EXPECT_EQ(FastBlockRead(&bus, 5, 0x22, out.data(), 600), -1) << c.what;
    EXPECT_EQ(bus.frames.size(), 2u) << c.what << ": two attempts";
    EXPECT_EQ(out[0], 0xEEEE) << c.what;
  }
  Bytes bad = FastBlock(0x22, {1, 2, 3});
  // One flipped bit in the check word spoils the first block after it has been read whole, so the
  // second attempt begins at the header of the good one.
  bad[bad.size() - 1] ^= 1;
  bus.pending.clear();
  bus.Queue(bad);
  bus.Queue(FastBlock(0x22, {1, 2, 3}));
  EXPECT_EQ(FastBlockRead(&bus, 5, 0x22, out.data(), 600), 3) << "second attempt after a check error";
}

// The box's script 2 with a scripted reply per call.
class FakeScript : public BusScriptRunner {
 public:
  std::deque<std::string> replies;
  std::vector<std::string> sent;
  std::vector<int> countsIn;
  // Logs the call even when it fails. With no reply queued it returns 1, which plays a script that
  // failed; snprintf cuts a reply longer than size.
  int RunScript(char* reply, int size, int delayTime, int cntOut, int cntIn, const char* dataBuf) override {
    sent.push_back(dataBuf);
    countsIn.push_back(cntIn);
    if (replies.empty()) return 1;
    snprintf(reply, size, "%s", replies.front().c_str());
    replies.pop_front();
    return 0;
  }
};

// Gives the count, then each byte in hex without leading zeros: 02 1F becomes OK 2 2 1F. The four
// characters of two hold a space, two digits and the terminator.
std::string ScriptReply(const Bytes& bytes) {
  std::string s = "OK " + std::to_string(bytes.size());
  char two[4];
  for (uint8_t b : bytes) {
    snprintf(two, sizeof two, " %X", b);
    s += two;
  }
  return s;
}

TEST_F(BusLinkTest, ScriptModeExchanges) {
  FakeScript script;
  BusLink().transportMode = kBusScript;
  BusLink().script = &script;
  script.replies.push_back(ScriptReply(FakeBus::Reply(5, {0x1234, 0xABCD})));
  uint16_t words[2];
  ASSERT_EQ(ReadWordList(&bus, 5, words, 10, 2), 1);
  EXPECT_EQ(words[1], 0xABCD);
  EXPECT_EQ(script.sent[0], "020305012124210200" "0A000B2103");
  // A reply whose count exceeds the frame buffer used to be written past it.
  std::string huge = "OK 600";
  for (int i = 0; i < 600; ++i) huge += " 00";
  script.replies.push_back(huge);
  EXPECT_EQ(ReadWordList(&bus, 5, words, 10, 2), 0);
  uint8_t small[8];
  // Four malformed replies give 1: nine bytes for a buffer of eight, a byte that is not hex, one
  // above FF and a negative count. The fifth call finds the queue empty, so the script fails and
  // the result is 0.
  script.replies.push_back("OK 9 1 2 3 4 5 6 7 8 9");
  EXPECT_EQ(ScriptFrameTransfer(small, sizeof small, 0, 9), 1);
  script.replies.push_back("OK 2 1 XY");
  EXPECT_EQ(ScriptFrameTransfer(small, sizeof small, 0, 2), 1);
  script.replies.push_back("OK 2 1 100");
  EXPECT_EQ(ScriptFrameTransfer(small, sizeof small, 0, 2), 1);
  script.replies.push_back("OK -4");
  EXPECT_EQ(ScriptFrameTransfer(small, sizeof small, 0, 2), 1);
  EXPECT_EQ(ScriptFrameTransfer(small, sizeof small, 0, 2), 0) << "script failed";
  script.replies.push_back(ScriptReply(FakeBus::Reply(5, {0})));
  EXPECT_EQ(WriteWordList(&bus, 5, words, 608, 1, true), 1);
  script.replies.push_back(ScriptReply(FakeBus::Reply(5, {1})));
  EXPECT_EQ(WriteWordList(&bus, 5, words, 608, 1, true), 0);
}

TEST_F(BusLinkTest, ScriptModeRefusesACutReadReply) {
  // Registers 40 to 43: the reply frame holds 2 x 4 + 8 = 16 bytes. A reply
  // cut after 10 of them would leave the request's own register numbers in
  // the frame buffer where the values belong.
  FakeScript script;
  BusLink().transportMode = kBusScript;
  BusLink().script = &script;
  const Bytes whole = FakeBus::Reply(5, {0x1111, 0x2222, 0x3333, 0x4444});
  ASSERT_EQ(whole.size(), 16u);
  // 10 bytes are the header and two words, 15 are one byte short of the frame. ScriptReply
  // announces the shortened count, so the text itself is well formed.
  for (size_t cut : {size_t{10}, size_t{15}}) {
    script.replies.push_back(ScriptReply(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut))));
    uint16_t words[4] = {1, 2, 3, 4};
    EXPECT_EQ(ReadWordList(&bus, 5, words, 40, 4), 0) << cut;
    EXPECT_EQ(words[0], 1) << cut << ": nothing stored";
    EXPECT_EQ(words[3], 4) << cut;
  }
  script.replies.push_back(ScriptReply(whole));
  uint16_t words[4] = {};
  EXPECT_EQ(ReadWordList(&bus, 5, words, 40, 4), 1);
  EXPECT_EQ(words[3], 0x4444);
}

TEST_F(BusLinkTest, ScriptModeRequestsFitTheReplyBuffer) {
  FakeScript script;
  BusLink().transportMode = kBusScript;
  BusLink().script = &script;
  // 250 registers go out as two requests whose replies fit 1,100 characters.
  std::vector<uint16_t> all(250);
  for (int i = 0; i < 250; ++i) all[i] = static_cast<uint16_t>(i);
  // This has to split the registers as the driver does, because the fake hands out replies in
  // order whatever is asked. The size check keeps each text within the driver's reply buffer.
  for (int start = 0; start < 250; start += kScriptMaxReadWords) {
    int n = std::min(kScriptMaxReadWords, 250 - start);
    std::vector<uint16_t> part(all.begin() + start, all.begin() + start + n);
    std::string reply = ScriptReply(FakeBus::Reply(5, part));
    ASSERT_LT(reply.size(), static_cast<size_t>(kScriptReplySize));
    script.replies.push_back(reply);
  }
  std::vector<uint16_t> words(250);
  ASSERT_EQ(ReadWordList(&bus, 5, words.data(), 0, 250), 1);
  EXPECT_EQ(words[249], 249);
  EXPECT_EQ(script.countsIn.size(), 2u);
  for (int c : script.countsIn) EXPECT_LE(2 * c + 8, kScriptMaxBytes);
  // A fast block read comes in pieces of at most kScriptMaxFastWords words.
  script.countsIn.clear();
  std::vector<uint16_t> data(400, 3);
  Bytes block = FastBlock(0x99, data);
  script.replies.push_back(ScriptReply(FakeBus::Reply(5, {0})));  // the request write (no ack)
  // The replies follow the order of the driver's calls: the six header bytes, the echo word alone,
  // then up to kScriptMaxFastWords words at a time. Any other split would hand later calls the
  // wrong bytes. With echo and check, 400 data words make 804 bytes after the header.
  script.replies.push_back(ScriptReply(Bytes(block.begin(), block.begin() + 6)));
  size_t at = 6;
  int piece = 1;
  while (at < block.size()) {
    size_t n = std::min(block.size() - at, static_cast<size_t>(2 * piece));
    script.replies.push_back(ScriptReply(Bytes(block.begin() + at, block.begin() + at + n)));
    at += n;
    piece = kScriptMaxFastWords;
  }
  std::vector<uint16_t> out(500);
  EXPECT_EQ(FastBlockRead(&bus, 5, 0x99, out.data(), 500), 400);
  for (int c : script.countsIn) EXPECT_LE(c, kScriptMaxBytes);
}

}  // namespace
