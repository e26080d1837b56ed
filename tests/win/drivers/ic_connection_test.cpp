// The interface connection of the driver libraries as the main program uses
// it: VELTD_K.DLL and VELTD_I.DLL loaded by file name, LANCAB.DLL found
// beside them, the simulated box (tools/netbox) on the other end. Every path
// that locked the box must unlock it again.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/lancab/box/box_harness.h"

namespace {

using OpenIcFn = int(WINAPI*)(const char*, const char*, int, int, int, int, int, int, int);
using CloseIcFn = void(WINAPI*)();
using SetIcFn = int(WINAPI*)(int, int, int, int, int, int);
using CheckIcFn = int(WINAPI*)();

struct DriverIc {
  HMODULE module = nullptr;
  OpenIcFn open = nullptr;
  CloseIcFn close = nullptr;
  SetIcFn set = nullptr;
  CheckIcFn check = nullptr;
  template <typename F>
  void Bind(F& fn, const char* name) {
    fn = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }
  bool Load(const char* file) {
    module = LoadLibraryA(file);
    if (!module) return false;
    Bind(open, "OpenIC");
    Bind(close, "CloseIC");
    Bind(set, "SetIC");
    Bind(check, "CheckIC");
    return open && close && set && check;
  }
};

DriverIc familyK, familyI;
const char* const kTunnel = reinterpret_cast<const char*>(2);

class IcConnectionTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 0), &wsa);
    CreateDirectoryA("C:\\Temp", nullptr);
    loaded_ = familyK.Load("VELTD_K.DLL") && familyI.Load("VELTD_I.DLL");
  }
  void SetUp() override {
    ASSERT_TRUE(loaded_) << "a driver library or one of its exports is missing";
    ASSERT_NE(EnvPort("NETBOX_PORT"), 0) << "run through tools/netbox/run_with_netbox.sh";
    box_.reset(new BoxControl(EnvPort("NETBOX_CONTROL")));
    box_->Clear();
  }
  void TearDown() override {
    familyK.close();
    if (box_) box_->Clear();
  }
  static std::string Box() { return "127.0.0.1:" + std::to_string(EnvPort("NETBOX_PORT")); }
  int OpenScript(const std::string& address) {
    return familyK.open(address.c_str(), "pw", 9600, 8, 0, 0, 0, 1, 3);
  }
  std::vector<std::string> RequestLines() const {
    std::vector<std::string> lines;
    for (const std::string& r : box_->Requests()) lines.push_back(r.substr(0, r.find("\r\n")));
    return lines;
  }
  static bool loaded_;
  std::unique_ptr<BoxControl> box_;
};
bool IcConnectionTest::loaded_ = false;

TEST_F(IcConnectionTest, MasksAndLibrariesWithoutTheBox) {
  EXPECT_EQ(familyK.open(nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0), 3);
  EXPECT_EQ(familyI.open(nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0), 1);
  // Family I offers no box connection: refused without touching the box.
  EXPECT_EQ(familyI.open(Box().c_str(), "pw", 9600, 8, 0, 0, 0, 1, 3), -1);
  EXPECT_EQ(familyI.check(), 0);
  familyI.close();
  EXPECT_TRUE(box_->Requests().empty());
}

TEST_F(IcConnectionTest, ScriptModeLocksUploadsAndSetsThePort) {
  ASSERT_EQ(OpenScript("  " + Box() + " "), 0);
  std::vector<std::string> requests = box_->Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")), "GET /lock.cgi HTTP/1.0");
  EXPECT_EQ(requests[1].substr(0, requests[1].find("\r\n")), "POST /upldtscript.cgi HTTP/1.0");
  // The whole script image goes up, the library's long form for family K.
  EXPECT_NE(requests[1].find("\r\n\r\nLCS100"), std::string::npos);
  EXPECT_EQ(requests[1].size() - requests[1].find("\r\n\r\n") - 4, 3874u);
  EXPECT_EQ(requests[2].rfind("POST /script01.cgi", 0), 0u) << requests[2];
  for (const char* part : {"ComPar_port", "ComPar_rate", "9600", "ComPar_size", "ComPar_stop", "ComPar_par",
                           "ComPar_xon", "ComPar_bin"})
    EXPECT_NE(requests[2].find(part), std::string::npos) << part;
  EXPECT_EQ(familyK.check(), 1);

  box_->Clear();
  EXPECT_EQ(familyK.set(19200, 7, 1, 2, 0, 1), 0);
  requests = box_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].find("19200"), std::string::npos);

  box_->Clear();
  familyK.close();
  EXPECT_EQ(RequestLines(), std::vector<std::string>{"GET /unlock.cgi HTTP/1.0"});
  EXPECT_EQ(familyK.check(), 0);
  familyK.close();  // closed already: nothing goes to the box
  EXPECT_EQ(box_->Requests().size(), 1u);
}

TEST_F(IcConnectionTest, EveryFailureAfterTheLockUnlocksTheBox) {
  // A refused upload (the box is full).
  box_->Fault("pathstatus:/upldtscript.cgi:500");
  EXPECT_NE(OpenScript(Box()), 0);
  EXPECT_EQ(RequestLines(), (std::vector<std::string>{"GET /lock.cgi HTTP/1.0", "POST /upldtscript.cgi HTTP/1.0",
                                                      "GET /unlock.cgi HTTP/1.0"}));
  EXPECT_EQ(familyK.check(), 0);

  // Script 1 answers without "OK" (lower case does not count): 5, no retry.
  box_->Clear();
  box_->Reply("ok");
  EXPECT_EQ(OpenScript(Box()), 5);
  EXPECT_EQ(RequestLines(), (std::vector<std::string>{"GET /lock.cgi HTTP/1.0", "POST /upldtscript.cgi HTTP/1.0",
                                                      "POST /script01.cgi HTTP/1.0", "GET /unlock.cgi HTTP/1.0"}));

  // Script 1 fails outright: one retry, then the code, and the unlock.
  box_->Clear();
  box_->Fault("pathstatus:/script01.cgi:404");
  EXPECT_EQ(OpenScript(Box()), 6);
  EXPECT_EQ(RequestLines(),
            (std::vector<std::string>{"GET /lock.cgi HTTP/1.0", "POST /upldtscript.cgi HTTP/1.0",
                                      "POST /script01.cgi HTTP/1.0", "POST /script01.cgi HTTP/1.0",
                                      "GET /unlock.cgi HTTP/1.0"}));
  EXPECT_EQ(familyK.check(), 0);

  // The lock itself refused: nothing to unlock.
  box_->Clear();
  box_->Fault("busy");
  EXPECT_EQ(OpenScript(Box()), 1);
  EXPECT_EQ(RequestLines(), std::vector<std::string>{"GET /lock.cgi HTTP/1.0"});

  // Nobody at the address.
  box_->Clear();
  // Nobody accepts: the client reports a failed connection (5).
  EXPECT_EQ(OpenScript("127.0.0.1:" + std::to_string(EnvPort("NETBOX_DEAD"))), 5);
  EXPECT_TRUE(box_->Requests().empty());
}

TEST_F(IcConnectionTest, ProxyAfterTheAtSign) {
  ASSERT_EQ(OpenScript("box.invalid:81 @ " + Box() + "  "), 0);
  std::vector<std::string> lines = RequestLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "GET http://box.invalid:81/lock.cgi HTTP/1.0");
  familyK.close();
  EXPECT_EQ(RequestLines().back(), "GET http://box.invalid:81/unlock.cgi HTTP/1.0");

  // An at sign followed by blanks only: no proxy.
  box_->Clear();
  ASSERT_EQ(OpenScript(Box() + "@   "), 0);
  EXPECT_EQ(RequestLines()[0], "GET /lock.cgi HTTP/1.0");
}

TEST_F(IcConnectionTest, TunnelModeOpensAndClosesTheTunnel) {
  const int tunnelPort = EnvPort("NETBOX_TUNNEL");
  ASSERT_EQ(familyK.open(Box().c_str(), kTunnel, 9600, 8, 0, 0, 0, 1, tunnelPort), 0);
  EXPECT_EQ(RequestLines(),
            std::vector<std::string>{"GET /iChiphtml/forms.htm?LPRT=" + std::to_string(tunnelPort) +
                                     "&SNSI=5,8,N,1,0 HTTP/1.0"});
  EXPECT_TRUE(WaitUntil([&] { return box_->TunnelState() == "open"; }));
  EXPECT_EQ(familyK.check(), 1);
  // New serial settings reapply the stored connection.
  EXPECT_EQ(familyK.set(19200, 8, 0, 0, 0, 1), 0);
  familyK.close();
  EXPECT_TRUE(WaitUntil([&] { return box_->TunnelState() == "closed"; }));
  EXPECT_EQ(familyK.check(), 0);
}

}  // namespace
