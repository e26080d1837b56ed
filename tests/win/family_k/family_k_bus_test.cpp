// The family K link on COM1: reads, writes, fast blocks and every fault mode
// of the bus simulator behind the port (tools/ptycom/bus_k_devices.py, run by
// run_bus_test.py). One program start covers all exchanges.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "drivers/family_k/bus_link.h"
#include "drivers/family_k/win/bus_port_win.h"

namespace {

constexpr int kControl = 250;  // the simulator's fault switch

class BusOnCom1 : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    port_ = OpenBusPort(0, 3);
    ASSERT_NE(port_, nullptr) << "COM1 cannot be opened";
  }
  static void TearDownTestSuite() {
    CloseBusPort(port_);
    port_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(port_, nullptr);
    ResetBusLink();
    BusLink().port = port_;
    BusLink().ownPort = true;
    // As for every port of its own: the longer time-outs, and 310 ms after a
    // resynchronisation so that its 256 bytes leave before the next request
    // purges the port.
    BusLink().slowTiming = true;
    SetTimeoutClass(1);
  }
  // Selects a simulator fault for the next `count` requests (0: until reset).
  static void Fault(int fault, int count) {
    const uint16_t values[] = {static_cast<uint16_t>(fault), static_cast<uint16_t>(count)};
    ASSERT_EQ(WriteWordList(port_, kControl, values, 0, 2, true), 1);
  }
  static ComBusPort* port_;
};
ComBusPort* BusOnCom1::port_ = nullptr;

uint16_t Initial(int address, int reg) { return static_cast<uint16_t>((address * 256 + reg) & 0xFFFF); }

TEST_F(BusOnCom1, ReadsAndWritesRegistersOfSeveralLoggers) {
  uint16_t words[2];
  ASSERT_EQ(ReadWordsRetry(port_, 5, words, 10, 2), 1);
  EXPECT_EQ(words[0], Initial(5, 10));
  EXPECT_EQ(words[1], Initial(5, 11));
  EXPECT_EQ(BusLink().registerImage[11], Initial(5, 11));
  const uint16_t values[] = {1234, 5678};
  EXPECT_EQ(WriteWordsRetry(port_, 7, values, 608, 2, true), 1);
  ASSERT_EQ(ReadWordsRetry(port_, 7, words, 608, 2), 1);
  EXPECT_EQ(words[0], 1234);
  EXPECT_EQ(words[1], 5678);
  ASSERT_EQ(ReadWordsRetry(port_, 5, words, 608, 1), 1);
  EXPECT_EQ(words[0], Initial(5, 608)) << "the other logger keeps its value";
  // A refused write (registers from 1000 on) is 0 at once.
  EXPECT_EQ(WriteWordsRetry(port_, 7, values, 2000, 1, true), 0);
  // The longest read: 250 registers in one frame.
  std::vector<uint16_t> many(250);
  ASSERT_EQ(ReadWordsRetry(port_, 7, many.data(), 300, 250), 1);
  EXPECT_EQ(many[249], Initial(7, 549));
  uint16_t list[3] = {3, 999, 42};
  ASSERT_EQ(ReadWordsRetry(port_, 5, list, -1, 3), 1);
  EXPECT_EQ(list[1], Initial(5, 999));
}

TEST_F(BusOnCom1, FastBlockRead) {
  std::vector<uint16_t> out(400);
  ASSERT_EQ(FastBlockRead(port_, 5, 300, out.data(), 400), 300 - 0);
  EXPECT_EQ(out[0], 301);
  EXPECT_EQ(out[299], 600);
}

TEST_F(BusOnCom1, FaultsOnEveryExchangeEndInBoundedFailures) {
  SetTimeoutClass(0);  // one try of 3000 ms
  uint16_t word = 0;
  DWORD start = GetTickCount();
  EXPECT_EQ(ReadWordsRetry(port_, 9, &word, 10, 1), 0) << "nobody at address 9";
  Fault(3, 1);
  EXPECT_EQ(ReadWordsRetry(port_, 5, &word, 10, 1), 0) << "silence";
  Fault(2, 1);
  EXPECT_EQ(ReadWordsRetry(port_, 5, &word, 10, 1), 0) << "cut reply";
  Fault(3, 1);
  EXPECT_EQ(WriteWordsRetry(port_, 5, &word, 100, 1, false), -1) << "silent write";
  Fault(4, 1);
  EXPECT_EQ(ReadWordsRetry(port_, 5, &word, 10, 1), 1) << "garbage before the frame is dropped";
  EXPECT_EQ(word, Initial(5, 10));
  EXPECT_LT(GetTickCount() - start, 30000u);
  // The fast block with a bad check word fails both attempts.
  std::vector<uint16_t> out(100);
  Fault(1, 4);
  EXPECT_EQ(FastBlockRead(port_, 5, 50, out.data(), 100), -1);
  Fault(0, 0);
  // Retries in the working class: the first try times out, the second reads.
  SetTimeoutClass(1);
  Fault(3, 1);
  EXPECT_EQ(ReadWordsRetry(port_, 7, &word, 12, 1), 1);
  EXPECT_EQ(word, Initial(7, 12));
}

}  // namespace
