/*
 * Runs the bus frame functions against a ScriptedLink whose device callback sees what was written
 * and queues the answer, so coding, timing and retries are checked on simulated time. The tests
 * climb from single symbols and one request with its answer to memory blocks, adaptor page
 * streams, block send mode and parameter access. Page numbers and other bus state live in
 * BusState(), outside the link. The fixture therefore resets it before a test, and loops that
 * create a fresh link reset it again for their cases.
 */
#include "protocols/bus_frames.h"

#include <gtest/gtest.h>

#include "tests/protocols/bus_wire.h"
#include "tests/protocols/scripted_link.h"

namespace {

class BusFrames : public ::testing::Test {
 protected:
  // MemoryBlockPage is changed by GetMemoryBlock and outlives the link, so without the reset a
  // test would start with the page its predecessor left.
  void SetUp() override { ResetBusState(); }
  ScriptedLink link;
};

// Since 7 is odd, seeds less than 256 apart differ in their first byte already. A page delivered
// in the wrong place therefore fails the comparison.
std::vector<uint8_t> Block(int seed) {
  std::vector<uint8_t> b(128);
  for (int i = 0; i < 128; ++i) b[i] = static_cast<uint8_t>(seed * 7 + i * 13);
  return b;
}

TEST_F(BusFrames, SymbolsAndFramesCodeAsOnTheWire) {
  uint8_t out[3];
  // Each of the six bits fills half a byte, lowest bit first and low half first. 0x2B has bits 0,
  // 1, 3 and 5 set: FF holds bits 0 and 1, the first F0 bits 2 (clear) and 3, the second F0 bits 4
  // (clear) and 5.
  EncodeBusSymbol(0x2B, out);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0xF0);
  EXPECT_EQ(out[2], 0xF0);
  uint8_t payload[12];
  MeterPayload(payload, 3, 1);
  uint8_t wire[kBusFrameBytes];
  CodeBusFrame(payload, 7, 0, wire);
  auto s = DecodeRequest(wire);
  // Symbol 0 is the address times 4 plus a tag: 3 with a third argument of 0 (31 here), 1 with a
  // third argument of 1 (9 for address 2 below).
  EXPECT_EQ(s[0], 7 * 4 + 3);
  EXPECT_EQ(s[1], 0x2B);
  EXPECT_EQ(s[3], 3);
  EXPECT_EQ(s[4], 1);
  int sum = 0;
  for (int i = 0; i < 14; ++i) sum += s[i];
  EXPECT_EQ(sum & 0x3F, 0);  // the check symbol completes the sum
  AdaptorPayload(payload, 9, 0);
  CodeBusFrame(payload, 2, 1, wire);
  EXPECT_EQ(DecodeRequest(wire)[0], 2 * 4 + 1);
}

TEST_F(BusFrames, TransactResults) {
  struct Case {
    const char* name;
    std::vector<uint8_t> answer;
    int failWrites, failReads;
    int want;
  };
  auto good = Answer14({{5, 9}}, 0x3F);
  good[13] = 0x11;  // a wrong check symbol is not examined
  auto wrong = good;
  // One off from the expected 0x27. The frame is complete, so the result has to be kBusWrongAnswer
  // and not a timeout.
  wrong[1] = 0x26;
  const Case cases[] = {
      {"valid", good, 0, 0, kBusOk},
      {"symbol 1 not 0x27", wrong, 0, 0, kBusWrongAnswer},
      {"silence", {}, 0, 0, kBusTimeout},
      {"cut answer", {3, 0x27, 1}, 0, 0, kBusTimeout},
      {"short write", good, 1, 0, kBusPortError},
      {"read error", good, 0, 1, kBusPortError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedLink l;
    ResetBusState();
    l.failWrites = c.failWrites;
    l.failReads = c.failReads;
    l.device = [&](ScriptedLink& d, const uint8_t*, int) { d.Answer(c.answer, 20); };
    uint8_t payload[12], out[12] = {};
    MeterPayload(payload, 3, 0);
    const uint32_t start = l.now;
    EXPECT_EQ(BusTransact(l, payload, out, 1, 0), c.want);
    // Holds for every row, so silence and the cut answer must also give up within this time.
    EXPECT_LT(l.now - start, 3500u);
    if (c.want == kBusOk) {
      EXPECT_EQ(out[4], 9);
    }  // answer symbol 5
  }
}

TEST_F(BusFrames, AnAnswerThatHasBegunMayTrickleForThreeSeconds) {
  // The first byte after 150 ms of 200; the rest one every 200 ms.
  link.device = [](ScriptedLink& d, const uint8_t*, int) {
    auto a = Answer14({});
    for (size_t i = 0; i < a.size(); ++i) d.rx.push_back({d.now + 150 + 200 * static_cast<uint32_t>(i), a[i]});
  };
  uint8_t payload[12];
  MeterPayload(payload, 3, 0);
  EXPECT_EQ(BusTransact(link, payload, nullptr, 1, 0), kBusOk);  // 150 + 13 x 200 = 2750 ms
  link.rx.clear();
  // With 250 ms spacing the last symbol is due at 150 + 13 x 250 = 3400 ms, past the three
  // seconds, although symbols keep coming until then.
  link.device = [](ScriptedLink& d, const uint8_t*, int) {
    auto a = Answer14({});
    for (size_t i = 0; i < a.size(); ++i) d.rx.push_back({d.now + 150 + 250 * static_cast<uint32_t>(i), a[i]});
  };
  const uint32_t start = link.now;
  EXPECT_EQ(BusTransact(link, payload, nullptr, 1, 0), kBusTimeout);
  // The 100 ms allow for the gap that BusTransact keeps after the previous answer; the 5 ms are
  // slack.
  EXPECT_LE(link.now - start, 3000u + 100u + 5u);
}

TEST_F(BusFrames, FramesKeepTheirGap) {
  std::vector<uint32_t> writeTimes;
  link.device = [&](ScriptedLink& d, const uint8_t*, int) {
    writeTimes.push_back(d.now);
    d.Answer(Answer14({}), 5);
  };
  uint8_t payload[12];
  MeterPayload(payload, 3, 0);
  BusTransact(link, payload, nullptr, 1, 0);
  const uint32_t answerEnd = link.now;
  BusTransact(link, payload, nullptr, 1, 0);
  ASSERT_EQ(writeTimes.size(), 2u);
  // The gap counts from the end of the answer, not from the previous write. This is the stricter
  // of the two checks, since the answer ends after the first write.
  EXPECT_GE(writeTimes[1] - answerEnd, 100u);
  EXPECT_GE(writeTimes[1] - writeTimes[0], 100u);
}

TEST_F(BusFrames, IdentificationAndNumbers) {
  // Bit 3 of the second symbol is the sign, its lower three bits count sixteens. 0x5 with 0xE is
  // -(6 x 16 + 5) = -101, which becomes 0, while 0x4 with 0x6 gives 6 x 16 + 4 = 100 and is still
  // accepted.
  EXPECT_EQ(SignedIdentValue(0x5, 0x8), -5);
  EXPECT_EQ(SignedIdentValue(0x5, 0xE), 0);  // -101 is out of range
  EXPECT_EQ(SignedIdentValue(0x4, 0x6), 100);
  // Symbol 0 carries the exponent in its low five bits as a signed number and the sign of the
  // value in 0x20. The six digits follow, lowest first, and the fraction is cut off: 12345 / 1e5
  // becomes 0.
  const uint8_t n1[7] = {0x00, 5, 4, 3, 2, 1, 0};  // 012345 / 1e5
  EXPECT_EQ(DecodeBusNumber(n1), 0);
  const uint8_t n2[7] = {0x05, 5, 4, 3, 2, 1, 0};  // x 1e5
  EXPECT_EQ(DecodeBusNumber(n2), 12345);
  const uint8_t n3[7] = {0x20 | 0x06, 0, 0, 0, 0, 0, 7};  // -7e5 x 10 ^ 6 / 1e5
  EXPECT_EQ(DecodeBusNumber(n3), -7000000);
  const uint8_t n4[7] = {0x1F, 9, 9, 9, 9, 9, 9};  // e = -1
  EXPECT_EQ(DecodeBusNumber(n4), 0);
  // 999999 x 10^15 / 1e5 is far beyond 32 bits; the result must stop at INT32_MAX instead of
  // wrapping round.
  const uint8_t huge[7] = {0x0F, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(DecodeBusNumber(huge), INT32_MAX);
}

TEST_F(BusFrames, MemoryInformation) {
  int blocks = 0, first = 0;
  int32_t last = 0;
  // End 0x1234 bytes, segment 0.
  const uint8_t plain[6] = {4, 3, 2, 1, 0, 0};
  BusMemInfoFromAnswer(plain, &blocks, &first, &last);
  // Positions count half bytes, 256 to a block. 0x1234 bytes are 9320 half bytes, so the last one
  // is 9319 and 37 blocks are needed.
  EXPECT_EQ(last, 0x1234 * 2 - 1);
  EXPECT_EQ(blocks, (0x1234 * 2 + 255) / 256);
  EXPECT_EQ(first, 0);
  // End below the start of segment 3: the ring has wrapped.
  const uint8_t wrapped[6] = {0, 0, 0, 1, 2, 3};  // end 0x1000, half digit
  BusMemInfoFromAnswer(wrapped, &blocks, &first, &last);
  // Segment 3 starts at block 3 x 32 = 96. The end adds up to 0x2001 half bytes, or 33 blocks, and
  // the wrap adds the 992 - 96 = 896 blocks from the start to the ring's end, 929 in all.
  EXPECT_EQ(first, 96);
  EXPECT_EQ(blocks, (0x2001 + 255) / 256 + 896);
  EXPECT_EQ(last, 0x2001 + 896 * 256 - 1);
}

TEST_F(BusFrames, AStartSegmentBeyondTheRingIsRefused) {
  // The ring has 31 segments of 32 blocks (0 to 990 as first blocks); a
  // start symbol of 31 or more names a first block past 991 or, once the
  // wrap is added, a negative count: the answer cannot be right.
  for (uint8_t segment : {31, 35, 40, 63}) {
    SCOPED_TRACE(int(segment));
    const uint8_t answer[6] = {0, 0, 0, 1, 0, segment};
    int blocks = -7, first = -7;
    int32_t last = -7;
    EXPECT_EQ(BusMemInfoFromAnswer(answer, &blocks, &first, &last), 0);
    ScriptedLink l;
    ResetBusState();
    l.device = [&](ScriptedLink& d, const uint8_t*, int) {
      // The same six values as in the array above, now in symbols 4 to 9 of a frame, so the
      // refusal must also come through ReadBusMemInfo.
      d.Answer(Answer14({{4, 0}, {5, 0}, {6, 0}, {7, 1}, {8, 0}, {9, segment}}));
    };
    EXPECT_EQ(ReadBusMemInfo(l, 3, &blocks, &first, &last), 0);
  }
  // Segment 30 is the highest one accepted, which pins the limit from the other side.
  const uint8_t last30[6] = {0, 0, 0, 1, 0, 30};
  int blocks = 0, first = 0;
  int32_t last = 0;
  EXPECT_EQ(BusMemInfoFromAnswer(last30, &blocks, &first, &last), 1);
  EXPECT_EQ(first, 960);
  EXPECT_EQ(blocks, 32 + 32);  // 0x1000 bytes from 0, plus the wrap from 960
}

TEST_F(BusFrames, DetectDeviceClassesAndFirmware) {
  struct Case {
    int kind, major, minor, wantClass;
    bool page1;
  };
  // Kind 12 gives class 0 and must not cause a page 1 request. The other kinds are asked for it,
  // and only 14 gives class 2.
  const Case cases[] = {{14, 1, 2, 2, true}, {12, 1, 1, 0, false}, {13, 1, 0, 1, true}, {7, 0, 9, 1, true}};
  for (const auto& c : cases) {
    ScriptedLink l;
    ResetBusState();
    int page1Requests = 0;
    l.device = [&](ScriptedLink& d, const uint8_t* w, int) {
      auto s = DecodeRequest(w);
      if (s[4] == 1) {
        ++page1Requests;
        d.Answer(Answer14({{4, 0x13}, {5, 0x02}}));
      } else {
        d.Answer(Answer14({{4, static_cast<uint8_t>(c.minor)}, {5, static_cast<uint8_t>(c.major)},
                           {12, static_cast<uint8_t>(c.kind)}}));
      }
    };
    int cls = -9, kind = 0;
    int32_t fw = 0;
    ASSERT_EQ(detectDevice(l, 3, &cls, &fw, &kind), 1);
    EXPECT_EQ(cls, c.wantClass);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(page1Requests, c.page1 ? 1 : 0);
    // Major and minor number fill the top two bytes, page 1 the lower two, symbol 5 above symbol
    // 4. Version 1.2 with 0x02 and 0x13 gives 0x01020213; without page 1 the lower half stays 0.
    EXPECT_EQ(fw, (c.major << 24) + (c.minor << 16) + (c.page1 ? 0x213 : 0));
  }
  ScriptedLink silent;
  EXPECT_EQ(detectDevice(silent, 3, nullptr, nullptr, nullptr), 0);
}

TEST_F(BusFrames, DeviceBlocks) {
  const auto data = Block(3);
  int requests = 0;
  int mode = 0;  // 0 good, 1 bad sum, 2 symbol 1 not 0
  link.device = [&](ScriptedLink& d, const uint8_t* w, int) {
    ++requests;
    auto s = DecodeRequest(w);
    EXPECT_EQ(s[4], 0x08);  // block 5: bit 0 as 0x08
    EXPECT_EQ(s[5], 2);
    auto a = MeterBlockAnswer(data, mode == 2 ? 1 : 0);
    if (mode == 1) a[100] ^= 1;
    d.Answer(a);
  };
  uint8_t out[128];
  EXPECT_EQ(ReadDeviceBlock(link, 4, 5, out), 1);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 128), data);
  mode = 1;
  requests = 0;
  EXPECT_EQ(ReadDeviceBlock(link, 4, 5, out), 0);
  // A bad sum is worth asking again, up to three requests in all. A wrong symbol 1, tested next,
  // ends the read after a single one.
  EXPECT_EQ(requests, 3);
  mode = 2;
  requests = 0;
  EXPECT_EQ(ReadDeviceBlock(link, 4, 5, out), 0);
  EXPECT_EQ(requests, 1);
}

// ---- adaptor page streams

struct PageScript {
  int address = 5;
  int questionMarks = 0;    // '?' heads before each page
  // Page index within a request, counted from 0; -1 matches no page, so no '/' is sent.
  int slashAfter = -1;      // '/' instead of page n
  int failingAttempts = 0;  // attempts whose pages have a bad sum
  bool endlessQuestion = false;
  std::vector<int> counts;  // page count of each request
};

void PageDevice(PageScript& p, ScriptedLink& d, const uint8_t* w) {
  auto s = DecodeRequest(w);
  // A count symbol of 0 stands for 16 pages. The translated number is recorded, so the tests
  // compare real page counts.
  int count = s[8] == 0 ? 16 : s[8];
  // Page 990 arrives as bit 3 of s[4] clear, s[5] = 15, s[6] = 14 and s[7] = 1: 30 + 448 + 512.
  const int first = ((s[4] & 8) ? 1 : 0) + 2 * s[5] + 32 * s[6] + 512 * (s[7] & 1);
  p.counts.push_back(count);
  d.Answer(Answer14({}, static_cast<uint8_t>(p.address * 4 + 1)));
  // The current request is already in counts, so failingAttempts = 1 spoils the first request
  // only.
  const bool bad = static_cast<int>(p.counts.size()) <= p.failingAttempts;
  if (p.endlessQuestion) {
    for (int i = 0; i < 20000; ++i) d.Answer({static_cast<uint8_t>(p.address), '?'}, 1);
    return;
  }
  for (int page = 0; page < count; ++page) {
    if (page == p.slashAfter) {
      d.Answer({static_cast<uint8_t>(p.address), '/'});
      return;
    }
    for (int q = 0; q < p.questionMarks; ++q) d.Answer({static_cast<uint8_t>(p.address), '?'}, 50);
    d.Answer({0x3E});  // a foreign symbol before the head is skipped
    auto a = AdaptorPage(p.address, Block(first + page));
    if (bad) a[50] ^= 1;
    d.Answer(a);
  }
}

TEST_F(BusFrames, AdaptorPagesReadAndSwitchTheLine) {
  PageScript p;
  p.questionMarks = 3;
  // The callback holds p by reference, so assigning a new PageScript later changes the device's
  // behaviour and empties counts without installing it again.
  link.device = [&](ScriptedLink& d, const uint8_t* w, int) { PageDevice(p, d, w); };
  std::vector<uint8_t> out(16 * 128);
  int count = 4;
  // 2 means success at the first attempt, 1 success after a repeat, 0 failure.
  EXPECT_EQ(ReadAdaptorPages(link, 5, 990, &count, out.data()), 2);
  EXPECT_EQ(count, 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 128 * i, out.begin() + 128 * (i + 1)), Block(990 + i));
  ASSERT_EQ(link.lines.size(), 2u);
  // The line is switched to 38400 baud with 6 data bits for the pages and must be back at 9600
  // with 8 afterwards, or later frames would go out with the wrong settings.
  EXPECT_EQ(link.lines[0], std::make_pair(38400u, 6));
  EXPECT_EQ(link.lines[1], std::make_pair(9600u, 8));
  // A failed first attempt: result 1 with the same count.
  p = PageScript();
  p.failingAttempts = 1;
  count = 16;
  EXPECT_EQ(ReadAdaptorPages(link, 5, 0, &count, out.data()), 1);
  EXPECT_EQ(count, 16);
  EXPECT_EQ(p.counts, (std::vector<int>{16, 16}));
}

TEST_F(BusFrames, AdaptorPagesHalveTheCountUntilTheyGiveUp) {
  PageScript p;
  p.failingAttempts = 100;
  link.device = [&](ScriptedLink& d, const uint8_t* w, int) { PageDevice(p, d, w); };
  std::vector<uint8_t> out(16 * 128);
  int count = 16;
  EXPECT_EQ(ReadAdaptorPages(link, 5, 0, &count, out.data()), 0);
  EXPECT_EQ(count, 1);
  // Three attempts at each count before it is halved, and the read gives up after the third
  // attempt with a single page.
  EXPECT_EQ(p.counts, (std::vector<int>{16, 16, 16, 8, 8, 8, 4, 4, 4, 2, 2, 2, 1, 1, 1}));
  // '/' before the last page fails each attempt the same way.
  p = PageScript();
  p.slashAfter = 0;
  count = 2;
  EXPECT_EQ(ReadAdaptorPages(link, 5, 0, &count, out.data()), 0);
  // Starting from 2 pages this makes 2, 2, 2, 1, 1, 1.
  EXPECT_EQ(p.counts.size(), 6u);
}

TEST_F(BusFrames, AnEndlessStreamOfWaitMarksEndsInBoundedTime) {
  PageScript p;
  p.endlessQuestion = true;
  link.device = [&](ScriptedLink& d, const uint8_t* w, int) {
    // Drops marks left from the previous attempt, so that they do not pile up ahead of the new
    // answer.
    d.rx.clear();
    PageDevice(p, d, w);
  };
  std::vector<uint8_t> out(16 * 128);
  int count = 1;
  const uint32_t start = link.now;
  EXPECT_EQ(ReadAdaptorPages(link, 5, 0, &count, out.data()), 0);
  // A count of 1 allows three attempts, and the limit covers them together. If each mark simply
  // renewed the wait, the read would last as long as the marks do.
  EXPECT_LT(link.now - start, 70000u);
}

// ---- block send mode

struct BlockCase {
  const char* name;
  std::vector<uint8_t> answer;
  // Result of GetMemoryBlock: a position in half bytes, or a negative error code.
  int want;
  int wantPage;
};

TEST_F(BusFrames, BlockSendModeAnswers) {
  // Five bytes are ten digits. The result is one less than the digits of the bytes kept when bit 5
  // is set, two less when it is clear: 0x39 gives 10 - 1 = 9, 0x31 gives 8 - 1 = 7, 0x19 gives 10
  // - 2 = 8.
  const std::vector<uint8_t> data = {0x12, 0x34, 0x56, 0x78, 0x9A};
  auto withBit = [&](uint8_t status) { return BlockSendAnswer(status, data); };
  auto badParity = withBit(0x39);
  badParity[10] ^= 0x10;
  auto badSum3 = withBit(0x39);
  badSum3[badSum3.size() - 1] ^= 1;
  auto notBlock = withBit(0x39);
  notBlock[1] = 0;
  const BlockCase cases[] = {
      // bit 3 keeps the first byte, bit 4 the last, bit 5 the last digit only.
      {"all kept, odd digits", withBit(0x39), 9, 2},
      {"first dropped", withBit(0x31), 7, 2},
      {"last dropped", withBit(0x29), 7, 2},
      {"even digits", withBit(0x19), 8, 2},
      {"next page 3", withBit(0x38), 9, 3},
      {"empty block", BlockSendAnswer(0x39, {}), 0, 2},
      {"parity", badParity, -4, 2},
      {"data sum", badSum3, -4, 2},
      {"not in block send mode", notBlock, -1, 2},
      {"silence", {}, -3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedLink l;
    ResetBusState();
    // The request must carry this page in symbol 8. Bit 0 of the status picks the next one, 2 when
    // set and 3 when clear, and a failed read leaves it at 2 so the same block can be fetched
    // again.
    BusState().MemoryBlockPage[6] = 2;
    int requests = 0;
    l.device = [&](ScriptedLink& d, const uint8_t* w, int) {
      ++requests;
      EXPECT_EQ(DecodeRequest(w)[8], 2);
      d.Answer(c.answer);
    };
    uint8_t out[kBlockSendMaxBytes + 1];
    int32_t restart = -1;
    EXPECT_EQ(GetMemoryBlock(l, 6, out, &restart), c.want);
    EXPECT_EQ(BusState().MemoryBlockPage[6], c.wantPage);
    if (c.want == 9) {
      EXPECT_EQ(std::vector<uint8_t>(out, out + 5), data);
    }
    // Two rows expect 7; only the one with status 0x31 loses its first byte, so that the second
    // byte moves to the front.
    if (c.want == 7 && c.answer[2] == 0x31) {
      EXPECT_EQ(out[0], 0x34);
    }
  }
}

TEST_F(BusFrames, ACorruptedBlockHeaderIsRefusedBeforeReadingOn) {
  // Lengths a corrupted header may claim; with CHKSUM1 right or wrong none of
  // them may make the reader wait for (or take) the rest of the line.
  struct Case {
    const char* name;
    int length;
    bool breakSum;
    int want;
  };
  const Case cases[] = {
      {"header sum wrong, odd length", 23, true, -4}, {"length 11", 11, false, -4}, {"length 3", 3, false, -4},
      {"odd data length", 23, false, -4}, {"length 0", 0, false, -4},   {"too long", 4095 - 1, false, -2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedLink l;
    ResetBusState();
    // The length is split into a low six-bit symbol and a multiple of 64: 4094 becomes 62 and 63.
    std::vector<uint8_t> head = {0x03, 2, 0x39, 0, static_cast<uint8_t>(c.length % 64),
                                 static_cast<uint8_t>(c.length / 64)};
    uint8_t sum = 0;
    for (uint8_t v : head) sum = static_cast<uint8_t>(sum + v);
    // The sum goes out low half first. For length 23 it is 3 + 2 + 57 + 23 = 85 = 0x55, sent as 5
    // and 5, or as 5 and 4 when breakSum is set.
    head.push_back(sum & 0xF);
    head.push_back((sum >> 4) ^ (c.breakSum ? 1 : 0));
    head.push_back(WithParity(1));
    head.push_back(WithParity(2));
    // Plenty of symbols with good parity, so a reader that believed the length would find data to
    // take instead of running into a timeout.
    std::vector<uint8_t> rest(600, WithParity(3));
    l.device = [&](ScriptedLink& d, const uint8_t*, int) {
      d.Answer(head);
      d.Answer(rest, 1);
    };
    uint8_t out[kBlockSendMaxBytes + 1];
    int32_t restart = 0;
    const uint32_t start = l.now;
    EXPECT_EQ(GetMemoryBlock(l, 6, out, &restart), c.want);
    EXPECT_LT(l.now - start, 1000u);
    EXPECT_GE(l.purges, 2);  // the frame write's and the refusal's
  }
}

TEST_F(BusFrames, ASpoiltHeaderSumKeepsSendModeInStep) {
  // The meter sends at 9600 baud (about 1.04 ms a symbol) and answers each
  // request with its block; the first answer has symbol 3 spoilt, which
  // only CHKSUM1 notices. The length is plausible, so the reader takes the
  // block to its end before it asks again: the next request gets the block
  // whole instead of the middle of the spoilt one.
  for (int bytes : {50, 300, 850}) {
    SCOPED_TRACE(bytes);
    ScriptedLink l;
    // Ten bits a symbol (start, eight data, stop) at 9.6 bits a millisecond.
    l.byteMs = 10.0 / 9.6;
    ResetBusState();
    BusState().MemoryBlockPage[4] = 2;
    std::vector<uint8_t> data(static_cast<size_t>(bytes));
    for (int i = 0; i < bytes; ++i) data[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 37 + 5);
    const std::vector<uint8_t> good = BlockSendAnswer(0x38, data);  // next page byte 3
    std::vector<uint8_t> spoilt = good;
    // Symbol 3 is no part of the length, which therefore still tells the reader where the spoilt
    // block ends.
    spoilt[3] ^= 0x05;
    int requests = 0;
    l.device = [&](ScriptedLink& d, const uint8_t*, int) { d.Answer(requests++ == 0 ? spoilt : good, 5); };
    std::vector<uint8_t> out(kBlockSendMaxBytes + 1);
    int32_t restart = 0;
    EXPECT_EQ(GetMemoryBlock(l, 4, out.data(), &restart), -4);
    EXPECT_EQ(BusState().MemoryBlockPage[4], 2) << "the same block is asked for again";
    // Status 0x38 has bits 3 to 5 set, so every byte is kept and the result is one less than the
    // number of digits: 99 for 50 bytes.
    EXPECT_EQ(GetMemoryBlock(l, 4, out.data(), &restart), 2 * bytes - 1);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + bytes), data);
    EXPECT_EQ(BusState().MemoryBlockPage[4], 3);
  }
}

TEST_F(BusFrames, BlockSendModeLongAnswerIsReadInChunks) {
  std::vector<uint8_t> data(850);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31);
  // 0x3C is 0x38 plus bit 2, which has to come out as restart = 1. The callback reads data by
  // reference, so the byte added below makes the next answer 851 bytes long, one more than is
  // accepted.
  link.device = [&](ScriptedLink& d, const uint8_t*, int) { d.Answer(BlockSendAnswer(0x3C, data)); };
  std::vector<uint8_t> out(kBlockSendMaxBytes + 1);
  int32_t restart = 0;
  EXPECT_EQ(GetMemoryBlock(link, 2, out.data(), &restart), 1699);
  EXPECT_EQ(restart, 1);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 850), data);
  EXPECT_EQ(BusState().MemoryBlockPage[2], 3);
  data.push_back(0);  // 851 bytes
  EXPECT_EQ(GetMemoryBlock(link, 2, out.data(), &restart), -2);
}

TEST_F(BusFrames, ParameterReadsAndWrites) {
  std::vector<std::vector<uint8_t>> requests;
  link.device = [&](ScriptedLink& d, const uint8_t* w, int) {
    auto s = DecodeRequest(w);
    requests.push_back(s);
    if (s[3] == 5 && s[4] == 3)  // counter: 0x89ABCDEF in symbols 12 down to 5
      d.Answer(Answer14({{5, 0xF}, {6, 0xE}, {7, 0xD}, {8, 0xC}, {9, 0xB}, {10, 0xA}, {11, 9}, {12, 8}}));
    else if (s[3] == 5 && s[4] == 0)
      d.Answer(Answer14({{5, 1}, {6, 2}, {7, 3}, {8, 4}, {9, 5}, {10, 6}, {11, 7}, {12, 8}}));
    else if (s[3] == 5 && s[4] == 1)
      d.Answer(Answer14({{7, 9}, {8, 8}, {9, 7}, {10, 6}, {11, 5}, {12, 4}}));
    else if (s[3] == 5 && s[4] == 16)
      d.Answer(Answer14({{6, 0xA}, {7, 0x5}, {8, 0x1}, {9, 0x2}, {10, 0xF}, {11, 0xE}}));
    else if (s[3] == 5 && s[4] == 12)
      d.Answer(Answer14({{5, 0x3E}}));
    else
      d.Answer(Answer14({}));
  };
  uint32_t counter = 0;
  EXPECT_EQ(ReadBusCounter(link, 1, 1, &counter), 1);
  EXPECT_EQ(counter, 0x89ABCDEFu);
  EXPECT_EQ(requests.back()[5], 1);
  uint8_t digits[14];
  EXPECT_EQ(ReadBusDeviceClock(link, 1, digits), 1);
  // The 14 digits come from two requests: symbols 5 to 12 of page 0 fill digits 0 to 7, symbols 7
  // to 12 of page 1 digits 8 to 13.
  EXPECT_EQ(digits[0], 1);
  EXPECT_EQ(digits[7], 8);
  EXPECT_EQ(digits[8], 9);
  EXPECT_EQ(digits[13], 4);
  uint8_t stamp[3];
  EXPECT_EQ(ReadClockStamp(link, 1, 0, stamp), 1);
  // Symbols come in pairs, low half first: 0xA and 0x5 make 0x5A. The write below must split the
  // bytes into the same symbols again.
  EXPECT_EQ(stamp[0], 0x5A);
  EXPECT_EQ(stamp[1], 0x21);
  EXPECT_EQ(stamp[2], 0xEF);
  int mode = -1;
  EXPECT_EQ(ReadDeviceMode(link, 1, &mode), 1);
  // The answer was 0x3E; only its low two bits make the mode, the higher ones must be dropped.
  EXPECT_EQ(mode, 2);
  // Empties the record so that the indices 0 to 2 below are the three writes in order.
  requests.clear();
  EXPECT_EQ(WriteClockStamp(link, 2, 1, stamp), 1);
  EXPECT_EQ(requests[0][3], 4);
  EXPECT_EQ(requests[0][4], 16);
  EXPECT_EQ(requests[0][5], 1);
  EXPECT_EQ(requests[0][6], 0xA);
  EXPECT_EQ(requests[0][7], 0x5);
  EXPECT_EQ(requests[0][11], 0xE);
  EXPECT_EQ(ClearBusDeviceMemory(link, 2), 1);
  EXPECT_EQ(requests[1][11], 15);
  EXPECT_EQ(requests[1][12], 15);
  EXPECT_EQ(WriteBusCounterMode(link, 1), 1);
  EXPECT_EQ(requests[2][0], 3);  // broadcast
  EXPECT_EQ(requests[2][5], 1);
}

}  // namespace
