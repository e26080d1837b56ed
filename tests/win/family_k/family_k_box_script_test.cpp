// The family K link in script mode: the driver's register reads and writes
// run the network box's script 2 through the real LANCAB.DLL (beside this
// program, found as the driver frame finds it) against the simulated box
// (tools/netbox), whose script 2 plays the loggers of the bus simulator. One
// box connection serves every exchange.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "drivers/family_k/bus_link.h"
#include "drivers/family_k/win/bus_box_win.h"
#include "drivers/frame/driver_frame.h"
#include "drivers/frame/ic_connection.h"
#include "tests/lancab/box/box_harness.h"

// The driver frame linked into this program speaks for family K.
const DriverFamilyInfo DriverFamily = {'K', 10, 0, "family K box script test"};

namespace {

uint16_t Initial(int address, int reg) { return static_cast<uint16_t>((address * 256 + reg) & 0xFFFF); }

class BusThroughBoxScript : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 0), &wsa);
    CreateDirectoryA("C:\\Temp", nullptr);
    const std::string box = "127.0.0.1:" + std::to_string(EnvPort("NETBOX_PORT"));
    opened_ = EnvPort("NETBOX_PORT") != 0 && OpenIC(box.c_str(), "pw", 9600, 8, 0, 0, 0, 1, 3) == 0;
  }
  static void TearDownTestSuite() { CloseIC(); }
  void SetUp() override {
    ASSERT_TRUE(opened_) << "no script-mode connection to the box (run through tools/netbox/run_with_netbox.sh)";
    box_.reset(new BoxControl(EnvPort("NETBOX_CONTROL")));
    box_->Clear();
    ResetBusLink();
    BusLink().transportMode = kBusScript;
    BusLink().script = BoxScriptRunner();
    SetTimeoutClass(1);
  }
  // The form bodies of the script-2 requests the box received.
  std::vector<std::string> ScriptBodies() const {
    std::vector<std::string> bodies;
    for (const std::string& r : box_->Requests()) {
      if (r.rfind("POST /script02.cgi", 0) != 0) continue;
      std::string body = r.substr(r.find("\r\n\r\n") + 4);
      while (!body.empty() && (body.back() == '\r' || body.back() == '\n')) body.pop_back();
      bodies.push_back(body);
    }
    return bodies;
  }
  static bool opened_;
  std::unique_ptr<BoxControl> box_;
};
bool BusThroughBoxScript::opened_ = false;

TEST_F(BusThroughBoxScript, ReadsAndWritesRegisters) {
  uint16_t words[2];
  ASSERT_EQ(ReadWordsRetry(nullptr, 5, words, 10, 2), 1);
  EXPECT_EQ(words[0], Initial(5, 10));
  EXPECT_EQ(words[1], Initial(5, 11));
  // The read frame goes out as hexadecimal text, the wait in tens of ms.
  ASSERT_EQ(ScriptBodies().size(), 1u);
  EXPECT_EQ(ScriptBodies()[0], "delayTime=150&cntOut=14&cntIn=2&dataBuf=0203050121242102000A000B2103");

  const uint16_t values[] = {1234, 5678};
  EXPECT_EQ(WriteWordsRetry(nullptr, 7, values, 608, 2, true), 1);
  ASSERT_EQ(ReadWordsRetry(nullptr, 7, words, 608, 2), 1);
  EXPECT_EQ(words[0], 1234);
  EXPECT_EQ(words[1], 5678);
  EXPECT_EQ(WriteWordsRetry(nullptr, 7, values, 2000, 1, true), 0) << "a refused write";
  uint16_t list[3] = {3, 999, 42};
  ASSERT_EQ(ReadWordsRetry(nullptr, 5, list, -1, 3), 1);
  EXPECT_EQ(list[1], Initial(5, 999));
}

TEST_F(BusThroughBoxScript, LongReadsAreSplitSoThatEachReplyFitsTheBuffer) {
  std::vector<uint16_t> many(250);
  ASSERT_EQ(ReadWordsRetry(nullptr, 7, many.data(), 300, 250), 1);
  EXPECT_EQ(many[0], Initial(7, 300));
  EXPECT_EQ(many[249], Initial(7, 549));
  // 177 registers a request: a reply of 362 bytes, "OK 362" and 362 tokens.
  const std::vector<std::string> bodies = ScriptBodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_NE(bodies[0].find("&cntIn=177&"), std::string::npos) << bodies[0].substr(0, 40);
  EXPECT_NE(bodies[1].find("&cntIn=73&"), std::string::npos) << bodies[1].substr(0, 40);

  // A read whose reply (366 bytes) would not fit: the box refuses it, and
  // the frame reports the answer without "OK" as 5.
  std::vector<uint16_t> registers(179);
  for (int i = 0; i < 179; ++i) registers[i] = static_cast<uint16_t>(i);
  uint8_t frame[kBusFrameSize];
  const int length = BuildReadFrame(frame, 5, registers.data(), 179);
  std::string hex;
  char two[3];
  for (int i = 0; i < length; ++i) {
    snprintf(two, sizeof two, "%02X", frame[i]);
    hex += two;
  }
  char reply[kScriptReplySize + 1] = "";
  EXPECT_EQ(RunIcScript(reply, kScriptReplySize, 2, "delayTime", 0, 150, "cntOut", 0, length, "cntIn", 0, 179,
                        "dataBuf", 1, hex.c_str(), static_cast<const char*>(nullptr)),
            5);
  EXPECT_STREQ(reply, "ERR reply too long");
}

TEST_F(BusThroughBoxScript, FastBlockInPieces) {
  std::vector<uint16_t> out(400);
  ASSERT_EQ(FastBlockRead(nullptr, 5, 300, out.data(), 400), 300);
  EXPECT_EQ(out[0], 301);
  EXPECT_EQ(out[299], 600);
  // The request word without acknowledgement, the header, then the words.
  const std::vector<std::string> bodies = ScriptBodies();
  ASSERT_GE(bodies.size(), 4u);
  EXPECT_NE(bodies[0].find("&cntIn=0&"), std::string::npos);
  EXPECT_EQ(bodies[1].rfind("delayTime=500&cntOut=0&cntIn=6&dataBuf=", 0), 0u) << bodies[1];
}

TEST_F(BusThroughBoxScript, SilentLoggersFailInBoundedTime) {
  SetTimeoutClass(0);
  const DWORD start = GetTickCount();
  uint16_t word = 0;
  EXPECT_EQ(ReadWordsRetry(nullptr, 9, &word, 10, 1), 0) << "nobody at address 9";
  EXPECT_EQ(WriteWordsRetry(nullptr, 9, &word, 10, 1, false), -1);
  EXPECT_LT(GetTickCount() - start, 5000u);
}

}  // namespace
