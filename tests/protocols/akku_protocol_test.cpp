/*
 * Plays requests, broadcasts and block reads against simulated units and checks some arithmetic on
 * digits, weeks and records. In the Akku tests the code under test writes to a ScriptedLink, whose
 * device function passes the bytes to AkkuSim, and the simulator answers as its units are set up.
 * Outcomes come back partly as return values and partly in AkkuState, which is shared and outlives
 * a call, so the fixture resets it before a test. The AkkuRules tests need no link.
 */
#include "protocols/akku_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "tests/protocols/akku_sim.h"
#include "tests/protocols/scripted_link.h"

namespace {

class Akku : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAkkuState();
    link.device = [this](ScriptedLink& l, const uint8_t* d, int n) { sim.Handle(l, d, n); };
  }
  ScriptedLink link;
  AkkuSim sim;
};

TEST_F(Akku, AddressedAnswers) {
  uint8_t request[14] = {}, answer[14];
  sim.units[3].byte1 = 38;
  // 0 means that the unit answered but reported a fault, apart from -1, where no usable answer
  // came. The codes tell the failures apart: 6 a wrong sum, 8 a failed write, 10 silence.
  EXPECT_EQ(AkkuTransact(link, 3, 1, 0, request, answer), 0);
  EXPECT_EQ(AkkuState().ErrorCode, 7);
  EXPECT_EQ(request[0], 0x73);
  uint8_t sum = 0;
  for (uint8_t b : request) sum = static_cast<uint8_t>(sum + b);
  // The 14 request bytes must add up to a multiple of 128; the top bit of the sum is left out of
  // the check.
  EXPECT_EQ(sum & 0x7F, 0);
  sim.units[3] = AkkuSim::Unit();
  sim.units[3].badSum = true;
  sim.frames.clear();
  EXPECT_EQ(AkkuTransact(link, 3, 1, 0, request, answer), -1);
  EXPECT_EQ(AkkuState().ErrorCode, 6);
  EXPECT_EQ(sim.frames.size(), 2u);  // a second attempt
  sim.units[3].badSum = false;
  EXPECT_EQ(AkkuTransact(link, 3, 1, 0, request, answer), 1);
  EXPECT_EQ(AkkuTransact(link, 4, 1, 0, request, answer), -1);  // silence
  EXPECT_EQ(AkkuState().ErrorCode, 10);
  EXPECT_EQ(AkkuTransact(link, 4, 7, 0, request, answer), 1);  // awaits no answer
  link.failWrites = 1;
  EXPECT_EQ(AkkuTransact(link, 3, 1, 0, request, answer), -1);
  EXPECT_EQ(AkkuState().ErrorCode, 8);
}

TEST_F(Akku, BroadcastIdentify) {
  // Naming a unit is enough to put it on the line with default settings.
  sim.units[1];
  sim.units[2];
  sim.units[4].generation = 3;
  uint8_t request[14] = {}, answer[14];
  // Units 1, 2 and 3 expected, two answer (and a new-generation unit outside family I is ignored).
  for (int i = 0; i < 3; ++i) {
    AkkuState().Units[i].Source = 1;
    AkkuState().Units[i].Unit = static_cast<uint8_t>(i + 1);
  }
  sim.frames.clear();
  // The result has one bit per unit, unit n at bit n - 1: units 1 and 2 give 1 + 2 = 3. Unit 3 is
  // expected but absent, hence code 9 and the second attempt.
  EXPECT_EQ(AkkuTransact(link, 0, 3, 0, request, answer), 3);
  EXPECT_EQ(AkkuState().ErrorCode, 9);
  EXPECT_EQ(sim.frames.size(), 2u);
  AkkuState().Family = 8;
  ResetAkkuState();
  AkkuState().Family = 8;
  // After the reset no unit is expected, and with family 8 unit 4 counts too: 1 + 2 + 8 = 0xB.
  EXPECT_EQ(AkkuTransact(link, 0, 3, 0, request, answer), 0xB);
}

TEST_F(Akku, BroadcastEndsWhileAStationKeepsSending) {
  // A stuck unit repeats its answer for minutes, paced like the line.
  link.byteMs = 1;
  link.device = [](ScriptedLink& l, const uint8_t*, int n) {
    if (n != 14) return;
    std::vector<uint8_t> babble;
    for (int i = 0; i < 10000; ++i) {
      const auto a = AkkuSim::Frame(1, {{4, 1}});
      babble.insert(babble.end(), a.begin(), a.end());
    }
    l.Answer(babble, 2);
  };
  uint8_t request[14] = {}, answer[14];
  const uint32_t start = link.now;
  EXPECT_EQ(AkkuTransact(link, 0, 3, 0, request, answer), 1);
  // The line does not fall silent here, so waiting for silence would not end; the broadcast needs
  // a time limit of its own. The time is the link's simulated clock.
  EXPECT_LT(link.now - start, 2000u);
}

TEST_F(Akku, BlocksFallBackInSpeed) {
  AkkuState().Units[0].Source = 1;
  AkkuState().Units[0].Unit = 2;
  AkkuSim::Unit& u = sim.units[2];
  // The pattern shifts by 128 from one block of 128 bytes to the next, so reading a neighbouring
  // block would show.
  for (size_t i = 0; i < u.memory.size(); ++i) u.memory[i] = static_cast<uint8_t>(i * 5 + 1);
  u.failBlocksAtSpeed = 0x80;  // every block at 38400 baud is spoilt
  uint8_t out[259];
  // The 0 is the slot in Units, not the unit number; slot 0 holds unit 2, which is why byte 5 of
  // the command is 2. Block 5 starts at 5 * 128 = 640.
  EXPECT_EQ(AkkuReadBlock(link, 0, out, 5), 1);
  // Block 5: byte 4 = 8, byte 5 = 2, bytes 6 and 7 = 0, byte 8 = 1.
  std::vector<uint8_t> blockCommand;
  for (auto& f : sim.frames)
    if (f[3] == 0) blockCommand = f;
  EXPECT_EQ(blockCommand[4], 8);
  EXPECT_EQ(blockCommand[5], 2);
  EXPECT_EQ(blockCommand[6], 0);
  EXPECT_EQ(blockCommand[8], 1);
  EXPECT_EQ(sim.requestBytes, (std::vector<uint8_t>{0x80, 0xF8}));
  EXPECT_EQ(AkkuState().ReadState, 3);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 128), std::vector<uint8_t>(u.memory.begin() + 640, u.memory.begin() + 768));
  // Later blocks stay at 19200 baud without a new block command.
  const size_t commands = sim.frames.size();
  EXPECT_EQ(AkkuReadBlock(link, 0, out, 6), 1);
  EXPECT_EQ(sim.requestBytes.back(), 0xF8);
  int blockCommands = 0;
  for (size_t i = commands; i < sim.frames.size(); ++i)
    if (sim.frames[i][3] == 0) ++blockCommands;
  EXPECT_EQ(blockCommands, 0);
  // A unit that spoils every block gives up after 9600 baud.
  u.failBlocksAtSpeed = -2;
  // Forgets the speed reached so far, so that the next read starts over instead of staying at
  // 19200 baud.
  AkkuState().ReadState = 0;
  sim.units[2].memory.assign(4096, 0);
  link.device = [&](ScriptedLink& l, const uint8_t* d, int n) {
    // A single byte is the request for a block; leaving it unanswered while commands still reach
    // the simulator makes each speed fail.
    if (n == 1) return;  // no block comes
    sim.Handle(l, d, n);
  };
  EXPECT_EQ(AkkuReadBlock(link, 0, out, 1), -1);
  EXPECT_EQ(AkkuState().ReadState, 5);
  EXPECT_EQ(AkkuState().ErrorCode, 2);
}

// A meter's or scanner's memory is listed with the bytes its digits fill.
TEST(AkkuRules, BytesOfAMemoryFromItsLastDigit) {
  struct Case {
    int32_t lastDigit, bytes;
  } cases[] = {{-1, 0}, {0, 1}, {1, 1}, {2, 2}, {1535, 768}, {2047, 1024}, {-7, 0}};
  // Two digits share a byte, so index n needs n / 2 + 1 bytes: 1535 gives 768. Negative indexes
  // mean no digits and give 0.
  for (const Case& c : cases) EXPECT_EQ(BytesOfDigits(c.lastDigit), c.bytes) << c.lastDigit;
}

TEST(AkkuRules, WeekNumbersBlockStartsAndDigits) {
  EXPECT_EQ(AkkuWeekNumber(757400400 + 7 * 86400 + 7 * 3600), 1);
  EXPECT_EQ(AkkuWeekNumber(100), 0);
  ResetAkkuState();
  EXPECT_EQ(AkkuFindBlockStart(-1, 0), 0);
  EXPECT_EQ(AkkuFindBlockStart(15, 0), 0);
  EXPECT_EQ(AkkuFindBlockStart(15, 0), 2);
  // AkkuFindBlockStart takes one digit at a time and remembers the earlier ones between calls, so
  // the order counts. The value returned is that of the last digit.
  auto header = [](std::initializer_list<int> rest) {
    int r = 0;
    r |= AkkuFindBlockStart(15, 0);
    r |= AkkuFindBlockStart(14, 0);
    for (int n : rest) r = AkkuFindBlockStart(n, 0);
    return r;
  };
  // The block number comes lowest digit first: 3 + 20 + 100 = 123. A header that repeats the
  // number is not reported as a new block.
  EXPECT_EQ(header({3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 1);  // block 123
  EXPECT_EQ(header({3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 0);  // the same again
  // Six digits, highest first, then the sign: 0 for plus, 8 for minus. With unlike signs the
  // smaller amount is taken from the larger, whose sign stays, so 1234 - 500 = 734 in either
  // order.
  uint8_t a[7] = {0, 0, 1, 2, 3, 4, 0}, b[7] = {0, 0, 0, 5, 0, 0, 8}, c[7];
  AddSignedDigits(a, b, c, 6);  // 1234 + (-500)
  EXPECT_EQ(std::vector<uint8_t>(c, c + 7), (std::vector<uint8_t>{0, 0, 0, 7, 3, 4, 0}));
  AddSignedDigits(b, a, c, 6);  // -500 + 1234
  EXPECT_EQ(std::vector<uint8_t>(c, c + 7), (std::vector<uint8_t>{0, 0, 0, 7, 3, 4, 0}));
  uint8_t d[7] = {0, 0, 0, 5, 0, 0, 0};
  AddSignedDigits(d, b, c, 6);  // 500 + (-500)... equal signs? no: 0 and 8
  EXPECT_EQ(c[5], 0);
  EXPECT_EQ(AddDigits(a, a, c, 6), 0);
  EXPECT_EQ(c[5], 8);
}

TEST(AkkuRules, UnitRecordBytes) {
  AkkuUnit u{};
  u.Parameter15 = 0x1234;
  u.PcYear = 126;
  u.MemoryEnd = 0x01020304;
  u.MemoryFlag = 1;
  uint8_t b[110];
  PackAkkuUnit(u, b);
  EXPECT_EQ(b[7], 0x34);
  EXPECT_EQ(b[8], 0x12);
  EXPECT_EQ(b[97], 126);
  // MemoryEnd fills bytes 105 to 108 low byte first, 4, 3, 2, 1, and the flag follows directly at
  // 109.
  EXPECT_EQ(b[105], 4);
  EXPECT_EQ(b[108], 1);
  EXPECT_EQ(b[109], 1);
  EXPECT_EQ(memcmp(b, &u, 110), 0);  // the packed record is the same bytes on a little-endian machine
}

}  // namespace
