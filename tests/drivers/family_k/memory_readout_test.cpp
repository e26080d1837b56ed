/*
 * Reads the memory of simulated loggers over a fake bus and compares the words that come back with
 * the words put in. A test sets up a logger's registers and memory, connects, reads through
 * ReadMemoryBlock or ReadDailyBlock, and disconnects before another case changes the device.
 * Register 83 decides between paged and fast transfer, register 520 which blocks exist. The word
 * count tells the outcomes apart: positive for data, 0 for an empty or absent block, -1 for a
 * failed or cancelled read. Time comes from a fake tick counter, so timeouts cost no real waiting.
 */
#include "drivers/family_k/memory_readout.h"

#include <gtest/gtest.h>

#include "drivers/family_k/bus_session.h"
#include "drivers/family_k/data_points.h"
#include "drivers/family_k/found_devices.h"
#include "tests/drivers/family_k/fake_loggers.h"

namespace {

using fake_k::Append;
using fake_k::FakeBus;
using fake_k::Logger;
using fake_k::Words;

const int32_t kDay = fake_k::DeviceDay(2024, 5, 17);

// Short events from the newest (10:00) back, one a minute.
Words Events(int count) {
  Words w;
  for (int i = 0; i < count; ++i) Append(w, fake_k::ShortEvent(kDay, fake_k::Ms(10, 0, 0) - i * 60000, 2, 50, 950));
  return w;
}

std::vector<int> g_progress;
// Returning 0 lets the read go on. The counts are kept so that a test can check how many blocks
// were reported.
int Progress(int address, double count) {
  g_progress.push_back(static_cast<int>(count));
  (void)address;
  return 0;
}
int g_cancelAt = 0;
// Returns 1, which stops the read, from the count g_cancelAt on.
int Cancel(int, double count) { return count >= g_cancelAt ? 1 : 0; }

// The bus link and the tick hook are global and outlive a test. TearDown therefore disconnects
// while the bus object still exists and then puts the earlier hook back.
class MemoryReadoutTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetTickCountHook(fake_k::FakeTick);
    ResetBusLink();
    ResetDataPoints();
    ClearFoundDevices();
    g_progress.clear();
  }
  void TearDown() override {
    DisconnectBus();
    ResetBusLink();
    SetTickCountHook(previous_);
  }
  Logger& Device(int address, int pver, int spauf) {
    Logger& d = bus.loggers[address];
    d.registers[42] = 100;
    d.registers[83] = static_cast<uint16_t>(pver);
    d.registers[520] = static_cast<uint16_t>(spauf);
    d.registers[51] = 0;
    d.registers[52] = 4711;
    return d;
  }
  void Connect(int address) {
    // Room for ten addresses; -1 marks the unused places.
    const int32_t list[10] = {address, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    ASSERT_EQ(ConnectBus(1000, 0, &bus, list), 1);
  }
  std::vector<uint16_t> Read(int address, int kind, int* words, double cutoff = 0,
                             ReadoutProgress progress = Progress) {
    return ReadMemoryBlock(address, words, kind, progress, cutoff);
  }
  FakeBus bus;
  TickCountHook previous_ = nullptr;
};

TEST_F(MemoryReadoutTest, PagesAndFastBlocksGiveTheWholeBlock) {
  struct Case {
    int pver;
    int events;  // 6 words each
    bool fast;
  } cases[] = {{200, 50, false}, {165, 40, false}, {180, 50, true}, {280, 150, true}, {272, 0, true}};
  // The transfer is not chosen by a simple version limit: 180 reads fast while the higher 200
  // reads by pages. The case with no events still makes a fast request, so it is the logger's
  // answer that shows the block to be empty.
  for (const Case& c : cases) {
    bus.loggers.clear();
    Logger& d = Device(5, c.pver, 3);
    d.memory[0] = Events(c.events);
    Connect(5);
    int words = 0;
    std::vector<uint16_t> block = Read(5, 0, &words);
    EXPECT_EQ(words, 6 * c.events) << c.pver;
    EXPECT_EQ(block, d.memory[0]) << c.pver;
    EXPECT_EQ(d.fastRequests > 0, c.fast) << c.pver;
    EXPECT_EQ(d.pageCommands > 0, !c.fast) << c.pver;
    DisconnectBus();
  }
}

TEST_F(MemoryReadoutTest, PageCountsAndTheExactMultipleOfAPage) {
  Logger& d = Device(5, 200, 2);
  d.memory[0] = Events(40);  // 240 words: two full pages, then an empty one
  Connect(5);
  int words = 0;
  Read(5, 0, &words);
  EXPECT_EQ(words, 240);
  // A page holds 120 words. A full page cannot show that it was the last, so 240 words need a
  // third, empty one, and progress is reported for that page too.
  EXPECT_EQ(g_progress, (std::vector<int>{1, 2, 3}));
  // The interval block counts on: the counter belongs to the device.
  d.registers[524] = 4;
  d.memory[1] = fake_k::IntervalRecord(kDay, fake_k::Ms(10, 0, 0), 1, {230});
  std::vector<uint16_t> block = Read(5, 1, &words);
  // 40 header words, then a record of 5 head words and 1 value. The 6 record words fit into one
  // page, so the counter moves only from 3 to 4.
  EXPECT_EQ(words, 40 + 6);
  EXPECT_EQ(g_progress.back(), 4);
  ASSERT_EQ(block.size(), 46u);
  EXPECT_EQ(block[0], 4);
  EXPECT_EQ(block[1], 0);
  EXPECT_EQ(block[40 + 5], 230);
}

TEST_F(MemoryReadoutTest, LayoutDecidesTheBlocks) {
  struct Case {
    int spauf;
    bool events, intervals;
  } cases[] = {{0, true, false}, {1, false, true}, {2, true, true}, {3, true, false}, {4, true, true}};
  for (const Case& c : cases) {
    bus.loggers.clear();
    Logger& d = Device(5, 200, c.spauf);
    d.memory[0] = Events(2);
    d.registers[524] = 4;
    d.memory[1] = fake_k::IntervalRecord(kDay, 0, 1, {1});
    Connect(5);
    // Both memory blocks hold data in each case, so an empty result can only come from the layout.
    // Starting at -5 proves that the call writes the count itself, 0 for a block that is not
    // there.
    int words = -5;
    EXPECT_EQ(Read(5, 0, &words).empty(), !c.events) << c.spauf;
    EXPECT_EQ(words, c.events ? 12 : 0) << c.spauf;
    EXPECT_EQ(Read(5, 1, &words).empty(), !c.intervals) << c.spauf;
    EXPECT_EQ(words, c.intervals ? 46 : 0) << c.spauf;
    DisconnectBus();
  }
}

TEST_F(MemoryReadoutTest, EmptyBlocksGiveNoHandle) {
  Logger& d = Device(5, 200, 2);
  d.registers[524] = 4;  // one column, no records
  Connect(5);
  int words = -5;
  EXPECT_TRUE(Read(5, 0, &words).empty());
  EXPECT_EQ(words, 0);
  // The 40 header words alone do not make a block: with no record behind them the count is 0, not
  // 40.
  EXPECT_TRUE(Read(5, 1, &words).empty());
  EXPECT_EQ(words, 0);
}

TEST_F(MemoryReadoutTest, IntervalHeaderJoinsPointAndPhase) {
  Logger& d = Device(5, 200, 1);
  d.registers[524] = 28;  // WP, two registers
  d.registers[525] = 29;
  d.registers[526] = 10;
  d.registers[527] = 0;
  d.registers[528] = 12;  // after the end: not used
  d.registers[568 + 2] = 2;
  d.memory[1] = fake_k::IntervalRecord(kDay, 0, 1, {1, 2, 3});
  Connect(5);
  int words = 0;
  std::vector<uint16_t> block = Read(5, 1, &words);
  ASSERT_EQ(words, 48);
  // The phase sits in the top two bits above the point code: 10 + 2 x 16384 = 32778. Codes start
  // at register 524 and phases at 568, so column 2 pairs 526 with 570.
  EXPECT_EQ(block[2], 10 + 2 * 16384);
  // The header carries even the 12 behind the empty column, but groupPoints stops at the first 0
  // and counts 3, with WP taking two of them.
  EXPECT_EQ(block[4], 12);
  EXPECT_EQ(Readout().groupPoints, 3);
}

TEST_F(MemoryReadoutTest, CutOffKeepsTheNewerEvents) {
  for (int pver : {200, 280}) {
    bus.loggers.clear();
    Logger& d = Device(5, pver, 0);
    // 39 short events a minute apart (10:00 .. 09:22), then a curve that
    // spans the end of a page (and of a fast block), then older events: the
    // cut-off at 09:20:30 keeps the 39 events.
    d.memory[0] = Events(39);
    // The 39 events end at word 234. The curve takes 36 words, 6 of head and 30 of values, and so
    // runs across word 240, the end of a page, and word 250, the end of a fast block.
    Append(d.memory[0], fake_k::LongEvent(kDay, fake_k::Ms(9, 19, 50), 20, std::vector<int>(30, 2300)));
    for (int i = 0; i < 20; ++i)
      Append(d.memory[0], fake_k::ShortEvent(kDay, fake_k::Ms(9, 10, 0) - i * 1000, 3, 10, 900));
    d.fastBlockWords = 250;
    Connect(5);
    int words = 0;
    std::vector<uint16_t> block = Read(5, 0, &words, fake_k::Time1990(kDay, fake_k::Ms(9, 20, 30)));
    EXPECT_EQ(words, 6 * 39) << pver;
    EXPECT_EQ(block, Words(d.memory[0].begin(), d.memory[0].begin() + 234)) << pver;
    // The read ends there: far fewer pages than the block holds.
    EXPECT_LT(d.pageCommands + d.fastRequests, 6) << pver;
    // A cut-off between the curve and the older events keeps the curve.
    words = 0;
    Read(5, 0, &words, fake_k::Time1990(kDay, fake_k::Ms(9, 15, 0)));
    EXPECT_EQ(words, 234 + 36) << pver;
    // Cut-off 0 trims nothing.
    Read(5, 0, &words, 0);
    EXPECT_EQ(words, static_cast<int>(d.memory[0].size())) << pver;
    DisconnectBus();
  }
}

// A record's time belongs to its newest group, and each following group is one interval older.
// With code 3 the groups stand at 10:30, 10:15 and 10:00, so a cut at 10:10 keeps two; with code 0
// they stand at 10:30, 10:25 and 10:20, so 10:22 keeps two as well.
TEST_F(MemoryReadoutTest, CutOffShortensAnIntervalRecordToItsNewerGroups) {
  struct Case {
    const char* what;
    int code;       // interval code: 3 = 900 s, 0 = 300 s
    int hour, minute;  // cut-off
    int keptGroups;    // of the first record; -1: the whole first record
    int words;
  } cases[] = {
      {"15 min groups, cut at 10:10", 3, 10, 10, 2, 40 + 5 + 2 * 2},
      {"cut before every group", 3, 9, 0, -1, 40 + 11},
      {"5 min groups (code 0), cut at 10:22", 0, 10, 22, 2, 40 + 5 + 2 * 2},
      {"cut after the newest", 3, 10, 31, 0, 0},
  };
  for (const Case& c : cases) {
    bus.loggers.clear();
    Logger& d = Device(5, 200, 1);
    d.registers[524] = 4;
    d.registers[525] = 5;
    // Three groups of two columns at 10:30 and back; then an older record.
    d.memory[1] = fake_k::IntervalRecord(kDay, fake_k::Ms(10, 30, 0), c.code, {1, 2, 3, 4, 5, 6});
    Append(d.memory[1], fake_k::IntervalRecord(kDay, fake_k::Ms(8, 0, 0), c.code, {7, 8}));
    Connect(5);
    int words = 0;
    std::vector<uint16_t> block = Read(5, 1, &words, fake_k::Time1990(kDay, fake_k::Ms(c.hour, c.minute, 0)));
    // Header 40, record head 5 and 2 x 2 values make 49 words. A cut at 9:00 keeps the 11 words of
    // the first record and drops the one from 8:00. A cut after 10:30 leaves no record, so the
    // header goes too.
    EXPECT_EQ(words, c.words) << c.what;
    // The fifth head word counts the values that follow. Cutting the record has to lower it from 6
    // to 4, or a reader would run past the end.
    if (c.keptGroups > 0) {
      EXPECT_EQ(block[40 + 4], 2 * c.keptGroups) << c.what;
    }
    if (c.keptGroups < 0) {
      EXPECT_EQ(block[40 + 4], 6) << c.what;
    }
    DisconnectBus();
  }
}

TEST_F(MemoryReadoutTest, FaultsEndTheBlockWithinBoundedTime) {
  struct Case {
    const char* what;
    int pver;
    FakeBus::Fault fault;
    int faultAfter;
    int words;  // -1 failure, else the whole block
  } cases[] = {
      {"silent after a page", 200, FakeBus::kSilentInBlock, 1, -1},
      {"silent after a fast block", 280, FakeBus::kSilentInBlock, 1, -1},
      {"page size 121", 200, FakeBus::kPageSize121, 0, -1},
      {"read pointer never ready", 200, FakeBus::kNeverReady, 0, -1},
      {"bad fast check: read again by pages", 280, FakeBus::kBadFastCheck, 0, 300},
  };
  for (const Case& c : cases) {
    bus.loggers.clear();
    // One bus serves all cases, so the last fault must be gone before connecting. The new one is
    // set only after Connect, which has to succeed.
    bus.fault = FakeBus::kNone;
    Logger& d = Device(5, c.pver, 0);
    d.memory[0] = Events(50);
    d.fastBlockWords = 100;
    Connect(5);
    bus.fault = c.fault;
    bus.faultAfter = c.faultAfter;
    const uint32_t start = fake_k::FakeTicks();
    int words = 0;
    std::vector<uint16_t> block = Read(5, 0, &words);
    // A bad fast check costs only the fast way: the 50 events still arrive by pages as 300 words.
    // The other faults give -1 and an empty block, not the words received so far.
    EXPECT_EQ(words, c.words) << c.what;
    EXPECT_EQ(block.empty(), c.words < 0) << c.what;
    // Measured on the fake clock, so this bounds the waits and retries, not the real running time.
    EXPECT_LT(fake_k::FakeTicks() - start, 200000u) << c.what;
    bus.fault = FakeBus::kNone;
    DisconnectBus();
  }
}

TEST_F(MemoryReadoutTest, ACancelEndsTheBlockInBothModes) {
  for (int pver : {200, 280}) {
    bus.loggers.clear();
    Logger& d = Device(5, pver, 0);
    d.memory[0] = Events(100);
    d.fastBlockWords = 100;
    Connect(5);
    // 600 words need several pages, or fast blocks of 100, so stopping at the second report ends
    // the read in the middle.
    g_cancelAt = 2;
    int words = 0;
    EXPECT_TRUE(Read(5, 0, &words, 0, Cancel).empty()) << pver;
    EXPECT_EQ(words, -1) << pver;
    // No second attempt by pages after a cancelled fast read.
    if (pver == 280) {
      EXPECT_EQ(d.pageCommands, 0);
    }
    DisconnectBus();
  }
}

TEST_F(MemoryReadoutTest, DailyBlocksPackAndUnpack) {
  Logger& d = Device(5, 200, 2);
  // Values derived from the register number let each word of a block show which register it came
  // from.
  for (int r = 22; r <= 38; ++r) d.registers[r] = static_cast<uint16_t>(r * 3);
  for (int r = 388; r <= 454; ++r) d.registers[r] = static_cast<uint16_t>(r);
  d.registers[25] = 0xFFFE;  // PMAX -2, signed
  Connect(5);
  struct Case {
    int kind;
    int words;
  } cases[] = {{0, 6}, {1, 4}, {2, 7}, {3, 56}};
  for (const Case& c : cases) {
    int words = 0;
    std::vector<uint16_t> block = ReadDailyBlock(5, &words, c.kind);
    EXPECT_EQ(words, c.words) << c.kind;
    EXPECT_EQ(DailyBlockWords(c.kind), c.words);
    ASSERT_EQ(static_cast<int>(block.size()), c.words);
    // The device keeps the high half in the lower register and the block turns the pair round: 29
    // x 3 = 87 comes before 28 x 3 = 84.
    if (c.kind == 1) {
      // WP (28-29): the 32-bit value, low half first.
      EXPECT_EQ(block[0], 29 * 3);
      EXPECT_EQ(block[1], 28 * 3);
    }
    if (c.kind == 3) {
      EXPECT_EQ(block[0], 388);
      EXPECT_EQ(block[38], 427);  // UL1T: 426-427, low half first
      EXPECT_EQ(block[39], 426);
    }
    ResetDataPoints();
    // One word less than the kind needs is refused; the full count then loads into the tables just
    // reset.
    EXPECT_EQ(LoadDailyBlock(2, 1, block.data(), c.kind, words - 1), 0) << c.kind;
    ASSERT_EQ(LoadDailyBlock(2, 1, block.data(), c.kind, words), 1) << c.kind;
  }
  // The halves are joined again with 426 on top: 426 x 65536 + 427 = 27918763. The value is still
  // there because kind 3 was the last one loaded in the loop.
  EXPECT_EQ(ParameterTable()[kParStatistics + 38].raw, (426 << 16) | 427);
  EXPECT_EQ(LoadDailyBlock(2, 1, nullptr, 4, 100), 0);
  // PMAX is stored unsigned and shown signed: -2 / 10 x 3 with V + C - 3 = 1.
  int words = 0;
  std::vector<uint16_t> maxima = ReadDailyBlock(5, &words, 0);
  ASSERT_EQ(LoadDailyBlock(2, 2, maxima.data(), 0, words), 1);
  EXPECT_STREQ(DailyTable()[3].valueText, "-0.6");
}

}  // namespace
