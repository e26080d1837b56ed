// A tunnel reader that does not stop when the tunnel closes: the test build
// of the library (LANCABT.DLL) stalls it on request, holding the log lock
// and deaf to its stop request, against the simulated box.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "tests/lancab/box/box_harness.h"

namespace {

LancabDll dll;
int(WINAPI* StallReader)(int) = nullptr;

class LancabStallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 0), &wsa);
    CreateDirectoryA("C:\\Temp", nullptr);
    loaded_ = dll.Load("LANCABT.DLL");
    if (loaded_) {
      StallReader = reinterpret_cast<int(WINAPI*)(int)>(
          reinterpret_cast<void*>(GetProcAddress(dll.module, "LancabTestStallReader")));
      loaded_ = StallReader != nullptr;
    }
  }

  static void TearDownTestSuite() {
    if (StallReader) StallReader(0);
  }

  void SetUp() override {
    ASSERT_TRUE(loaded_) << "LANCABT.DLL or one of its exports is missing";
    boxPort_ = EnvPort("NETBOX_PORT");
    ASSERT_NE(boxPort_, 0) << "run through tools/netbox/run_with_netbox.sh";
    box_.reset(new BoxControl(EnvPort("NETBOX_CONTROL")));
    dll.SetTimeout(3);
    box_->Clear();
  }

  std::string BoxUrl() const { return "127.0.0.1:" + std::to_string(boxPort_); }

  // An open tunnel whose reader has taken bytes and then stalled.
  void OpenStalledTunnel() {
    ASSERT_EQ(dll.LC2_ConnectLancab(BoxUrl().c_str(), EnvPort("NETBOX_TUNNEL"), 9600, 0, nullptr), 0);
    ASSERT_TRUE(WaitUntil([&] { return box_->TunnelState() == "open"; }));
    StallReader(1);
    ASSERT_TRUE(box_->TunnelSend("stall"));
    ASSERT_TRUE(WaitUntil([] { return StallReader(2) == 1; }));
  }

  // Every export answers at once with its failure and sends nothing; the
  // time-out can still be set.
  void ExpectEveryCallFailsAtOnce(const char* after) {
    box_->Clear();
    std::string url = BoxUrl();
    int tunnelPort = EnvPort("NETBOX_TUNNEL");
    char buffer[16];
    char block[] = "a\0b\0";
    struct Call {
      const char* name;
      std::function<int()> call;
      int result;
    };
    const Call calls[] = {
        {"LC2_ReadBytes", [&] { return dll.LC2_ReadBytes(buffer, 16); }, -1},
        {"LC2_SendBytes", [] { return dll.LC2_SendBytes("x", 1); }, 3},
        {"LC2_ConnectLancab",
         [&] { return dll.LC2_ConnectLancab(url.c_str(), tunnelPort, 9600, 0, nullptr); }, 5},
        {"LC2_ConnectLancab reopen", [] { return dll.LC2_ConnectLancab(nullptr, 0, 4800, 1, nullptr); }, 5},
        {"ConnectLancab", [&] { return dll.ConnectLancab(url.c_str(), 1, "pw", nullptr); }, 5},
        {"CloseConnection", [] { return dll.CloseConnection(); }, 0},
        {"RunScript", [&] { return dll.RunScript(1, buffer, 15, block, 1); }, 3},
        {"UploadFile", [] { return dll.UploadFile("x", "f", 1, 0); }, 3},
        {"UploadScript", [] { return dll.UploadScript("x", 1, 1); }, 3},
        {"DeleteAllFiles", [] { return dll.DeleteAllFiles(); }, 3},
        {"SetPassword", [] { return dll.SetPassword("u", nullptr); }, 3},
        {"SetTimeout", [] { return dll.SetTimeout(4); }, 4},
        {"GetTimeout", [] { return dll.GetTimeout(); }, 4},
    };
    for (const Call& c : calls) {
      DWORD start = GetTickCount();
      EXPECT_EQ(c.call(), c.result) << after << ": " << c.name;
      EXPECT_LT(GetTickCount() - start, 500u) << after << ": " << c.name;
    }
    EXPECT_TRUE(box_->Requests().empty()) << after;
    EXPECT_EQ(box_->TunnelCount(), 0) << after;
  }

  static bool loaded_;
  int boxPort_ = 0;
  std::unique_ptr<BoxControl> box_;
};

bool LancabStallTest::loaded_ = false;

std::string ReadLog() {
  std::ifstream log("C:\\Temp\\LancabDump.txt", std::ios::binary);
  std::stringstream text;
  text << log.rdbuf();
  return text.str();
}

TEST_F(LancabStallTest, ReaderThatDoesNotStopBreaksTheTunnelUntilItEnds) {
  struct Case {
    const char* name;
    std::function<int()> close;
    int result;
  };
  const Case cases[] = {
      {"CloseConnection", [] { return dll.CloseConnection(); }, 0},
      {"reopen with new settings", [] { return dll.LC2_ConnectLancab(nullptr, 0, 19200, 0, nullptr); }, 5},
  };
  for (const Case& c : cases) {
    OpenStalledTunnel();
    DWORD start = GetTickCount();
    EXPECT_EQ(c.close(), c.result) << c.name;
    // The reader has 10 s to stop; then it is left behind, not killed.
    DWORD took = GetTickCount() - start;
    EXPECT_GE(took, 9500u) << c.name;
    EXPECT_LT(took, 20000u) << c.name;  // well below the 30 s the reader holds the log lock
    // The box sees its tunnel end all the same.
    EXPECT_TRUE(WaitUntil([&] { return box_->TunnelState() == "closed"; })) << c.name;
    ExpectEveryCallFailsAtOnce(c.name);

    // Once the reader goes on, it sees its stop request and ends; from
    // then on the library works again.
    StallReader(0);
    EXPECT_TRUE(WaitUntil([&] { return dll.ConnectLancab(BoxUrl().c_str(), 1, "pw", nullptr) == 0; }))
        << c.name;
    EXPECT_EQ(dll.CloseConnection(), 0) << c.name;
  }
  // The stalled reader held the log lock, so the entry about it was dropped
  // rather than waited for; its end is in the log.
  EXPECT_NE(ReadLog().find("the reader thread left running has ended"), std::string::npos);
}

}  // namespace
