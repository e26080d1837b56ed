// The family K link in tunnel mode: OpenIC with the password value 2 opens
// the serial tunnel through the real LANCAB.DLL (beside this program, found
// as the driver frame finds it) to the simulated box (tools/netbox), which
// passes the tunnel to simulated loggers on its serial line. The driver's
// frames go through the tunnel byte for byte; one tunnel serves every
// exchange.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "drivers/family_k/bus_link.h"
#include "drivers/family_k/win/bus_box_win.h"
#include "drivers/family_k/win/bus_port_win.h"
#include "drivers/frame/driver_frame.h"
#include "drivers/frame/ic_connection.h"
#include "tests/lancab/box/box_harness.h"

// The driver frame linked into this program speaks for family K.
const DriverFamilyInfo DriverFamily = {'K', 10, 0, "family K box tunnel test"};

namespace {

uint16_t Initial(int address, int reg) { return static_cast<uint16_t>((address * 256 + reg) & 0xFFFF); }

std::string Frame(const uint8_t* bytes, int n) { return std::string(reinterpret_cast<const char*>(bytes), n); }

// Family K's line at speed index 0: 9600 baud (box code 5), 8 data bits, no
// parity, as the main program hands it to OpenIC and SetIC.
constexpr int kBaud = 9600;

class BusThroughBoxTunnel : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 0), &wsa);
    CreateDirectoryA("C:\\Temp", nullptr);
    const std::string box = "127.0.0.1:" + std::to_string(EnvPort("NETBOX_PORT"));
    // The password argument 2 selects tunnel mode; lcPort is the box's
    // tunnel port.
    opened_ = EnvPort("NETBOX_PORT") != 0 &&
              OpenIC(box.c_str(), reinterpret_cast<const char*>(2), kBaud, 8, 0, 0, 0, 1, EnvPort("NETBOX_TUNNEL")) == 0;
  }
  static void TearDownTestSuite() { CloseIC(); }
  void SetUp() override {
    ASSERT_TRUE(opened_) << "no tunnel to the box (run through tools/netbox/run_with_netbox.sh)";
    box_.reset(new BoxControl(EnvPort("NETBOX_CONTROL")));
    box_->Clear();
    box_->Command("tunnel-bus");
    // What the driver's connect does for port code 2001.
    ResetBusLink();
    BusLink().transportMode = kBusTunnel;
    BusLink().port = BoxTunnelPort();
    BusLink().slowTiming = true;
    SetTimeoutClass(1);
  }
  int LoggerBytesSent() const { return std::stoi(box_->Command("tunnel-bus-sent")); }

  static bool opened_;
  std::unique_ptr<BoxControl> box_;
};
bool BusThroughBoxTunnel::opened_ = false;

TEST_F(BusThroughBoxTunnel, ReadsAndWritesRegisters) {
  EXPECT_EQ(box_->Command("serial-line"), "5,8,N,1,0") << "the form set the box's line";
  uint16_t words[2];
  ASSERT_EQ(ReadWordsRetry(BusLink().port, 5, words, 10, 2), 1);
  EXPECT_EQ(words[0], Initial(5, 10));
  EXPECT_EQ(words[1], Initial(5, 11));
  // The frame goes through the tunnel as it would go on the serial line.
  const uint8_t read[] = {0x02, 0x03, 0x05, 0x01, 0x21, 0x24, 0x21, 0x02, 0x00, 0x0A, 0x00, 0x0B, 0x21, 0x03};
  EXPECT_EQ(box_->TunnelReceived(), Frame(read, sizeof read));

  const uint16_t values[] = {1234, 5678};
  EXPECT_EQ(WriteWordsRetry(BusLink().port, 7, values, 608, 2, true), 1);
  ASSERT_EQ(ReadWordsRetry(BusLink().port, 7, words, 608, 2), 1);
  EXPECT_EQ(words[0], 1234);
  EXPECT_EQ(words[1], 5678);
  EXPECT_EQ(WriteWordsRetry(BusLink().port, 7, values, 2000, 1, true), 0) << "a refused write";
  uint16_t list[3] = {3, 999, 42};
  ASSERT_EQ(ReadWordsRetry(BusLink().port, 5, list, -1, 3), 1);
  EXPECT_EQ(list[1], Initial(5, 999));

  // No reply buffer limits the tunnel: 250 registers in one frame.
  box_->Clear();
  box_->Command("tunnel-bus");
  std::vector<uint16_t> many(250);
  ASSERT_EQ(ReadWordsRetry(BusLink().port, 7, many.data(), 300, 250), 1);
  EXPECT_EQ(many[0], Initial(7, 300));
  EXPECT_EQ(many[249], Initial(7, 549));
  EXPECT_EQ(box_->TunnelReceived().size(), 2u * 250 + 10);
}

TEST_F(BusThroughBoxTunnel, FastBlock) {
  std::vector<uint16_t> out(400);
  ASSERT_EQ(FastBlockRead(BusLink().port, 5, 300, out.data(), 400), 300);
  EXPECT_EQ(out[0], 301);
  EXPECT_EQ(out[299], 600);
  EXPECT_EQ(BusLink().timeoutMs, 4000) << "class 1 with the tunnel's slow timing again";
}

TEST_F(BusThroughBoxTunnel, SilentAddressFailsInBoundedTime) {
  SetTimeoutClass(0);
  const DWORD start = GetTickCount();
  uint16_t word = 0;
  EXPECT_EQ(ReadWordsRetry(BusLink().port, 9, &word, 10, 1), 0) << "nobody at address 9";
  const DWORD readMs = GetTickCount() - start;
  // 3000 ms of class 0 with the slow timing, then 256 bytes of 0xFF and a
  // pause of 310 ms for the bus.
  EXPECT_GE(readMs, 3000u);
  EXPECT_LT(readMs, 4500u);
  const std::string received = box_->TunnelReceived();
  ASSERT_GE(received.size(), 256u);
  EXPECT_EQ(received.substr(received.size() - 256), std::string(256, '\xFF'));
  EXPECT_EQ(WriteWordsRetry(BusLink().port, 9, &word, 10, 1, false), -1);
  EXPECT_LT(GetTickCount() - start, 9000u);
  // The bus works again at once.
  SetTimeoutClass(1);
  EXPECT_EQ(ReadWordsRetry(BusLink().port, 5, &word, 10, 1), 1);
}

TEST_F(BusThroughBoxTunnel, ALateReplyIsNotTakenForTheNext) {
  // The loggers' control address: the next request is answered 3.5 s late,
  // after the search class's 3 s.
  const uint16_t late[] = {5, 1, 3500};
  ASSERT_EQ(WriteWordsRetry(BusLink().port, 250, late, 0, 3, false), 1);
  SetTimeoutClass(0);
  const int sentBefore = LoggerBytesSent();
  uint16_t word = 0;
  EXPECT_EQ(ReadWordsRetry(BusLink().port, 5, &word, 10, 1), 0);
  // Wait until the late reply (10 bytes) is in the client's ring.
  ASSERT_TRUE(WaitUntil([&] { return LoggerBytesSent() >= sentBefore + 10; }, 3000));
  // The client's reader takes them within its 100 ms poll; reading the ring
  // to see them would remove them.
  Sleep(300);
  ASSERT_EQ(ReadWordsRetry(BusLink().port, 5, &word, 20, 1), 1);
  EXPECT_EQ(word, Initial(5, 20)) << "the answer to the read before";
}

TEST_F(BusThroughBoxTunnel, NewSerialSettingsReopenTheTunnel) {
  // The loggers run at 19200 baud: SetIC sets the box's line anew and opens
  // a new tunnel.
  box_->Command("tunnel-bus 6,8,N,1,0");
  ASSERT_EQ(SetIC(19200, 8, 0, 0, 0, 1), 0);
  EXPECT_EQ(box_->Command("serial-line"), "6,8,N,1,0");
  ASSERT_TRUE(WaitUntil([&] { return box_->TunnelCount() == 1 && box_->TunnelState() == "open"; }));
  uint16_t word = 0;
  ASSERT_EQ(ReadWordsRetry(BusLink().port, 7, &word, 44, 1), 1);
  EXPECT_EQ(word, Initial(7, 44));

  // A box that refuses the form leaves no tunnel: nothing counts as sent.
  box_->Fault("busy");
  EXPECT_EQ(SetIC(4800, 8, 0, 0, 0, 1), 1);
  EXPECT_EQ(WriteWordList(BusLink().port, 5, &word, 10, 1, false), -1) << "no tunnel, nothing sent";
  EXPECT_EQ(ReadWordsRetry(BusLink().port, 5, &word, 10, 1), 0);

  // Back at 9600 baud for the loggers and the box.
  box_->Clear();
  box_->Command("tunnel-bus");
  ASSERT_EQ(SetIC(kBaud, 8, 0, 0, 0, 1), 0);
  EXPECT_EQ(box_->Command("serial-line"), "5,8,N,1,0");
  ASSERT_TRUE(WaitUntil([&] { return box_->TunnelState() == "open"; }));
  EXPECT_EQ(ReadWordsRetry(BusLink().port, 5, &word, 10, 1), 1);
}

// Runs last: closing the bus in tunnel mode ends the connection to the box
// (the client library is released with it), as the driver's disconnect needs.
TEST_F(BusThroughBoxTunnel, ClosingTheBusEndsTheBoxConnection) {
  uint16_t word = 0;
  ASSERT_EQ(ReadWordsRetry(BusLink().port, 5, &word, 10, 1), 1);
  ASSERT_EQ(box_->TunnelState(), "open");
  CloseBusPort(BusLink().port);
  EXPECT_TRUE(WaitUntil([&] { return box_->TunnelState() == "closed"; })) << box_->TunnelState();
  EXPECT_EQ(GetModuleHandleA("LANCAB.DLL"), nullptr) << "the client library stays loaded";
}

}  // namespace
