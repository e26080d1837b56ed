// The modem link on a real COM port under Wine: COM1 is a pseudo-terminal
// with the "modem" device of tools/ptycom/modem_devices.py behind it. The
// last digit of the number tells the simulated far end what to do.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "acquisition/comm_port.h"
#include "acquisition/remote_link.h"
#include "acquisition/serial_backend.h"
#include "core/settings/settings_state.h"
#include "tests/acquisition/links_fixture.h"

namespace {

class ModemHost : public links_test::RecordingHost {
 public:
  void Delay(uint32_t ms) override { Sleep(ms); }
};

class ModemLinkTest : public ::testing::Test {
 protected:
  ModemHost host;

  void SetUp() override {
    ResetSettingsState();
    SetSerialBackend(nullptr);  // the system's ports
    SetLinksHost(&host);
    SetModemDefaults();
    ModemSettings().WaitDialTime = 10;  // the shortest dial wait
    ModemSettings().EscapeWait = 50;    // taken since the wait ranges agree
    RemoteLink() = RemoteLinkRecord();
    RemoteLinkUi() = RemoteLinkHooks();
    RemoteLink().ComIndex = 0;
  }
  void TearDown() override {
    if (RemoteLink().Link) HangUpConnection(0);
    RemoteLinkUi() = RemoteLinkHooks();
    SetLinksHost(nullptr);
  }

  int Dial(const char* number) {
    RemoteLink().State = kRemoteConnecting;
    RemoteLink().ModemError = 0;
    int r = startDialing(number);
    RemoteLink().State = r ? kRemoteInUse : kRemoteNone;
    return r;
  }
  // No port may stay open after a failed or ended connection.
  void ExpectPortFree() {
    EXPECT_EQ(RemoteLink().Link, nullptr);
    ComPort* port = nullptr;
    ASSERT_EQ(OpenCommPort(&port, 0), 1) << "COM1 was left open";
    CloseCommPort(&port);
  }
  std::string ReadFor(ComPort* port, const std::string& until, DWORD ms) {
    std::string got;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < ms && got.find(until) == std::string::npos) {
      char buffer[256];
      int n = ReadCommPort(port, buffer, sizeof buffer);
      if (n > 0)
        got.append(buffer, static_cast<size_t>(n));
      else
        Sleep(10);
    }
    return got;
  }
};

TEST_F(ModemLinkTest, DialsCarriesDataAndHangsUp) {
  std::snprintf(ModemSettings().Strings[kIniStr], kModemStringSize, "ATZ\rATE0\r");
  ASSERT_EQ(Dial("0121 office"), 1) << "error " << RemoteLink().ModemError;
  ComPort* link = RemoteLink().Link;
  ASSERT_NE(link, nullptr);
  PortLineSettings line;
  ASSERT_EQ(GetPortLine(link, &line), 1);
  EXPECT_EQ(line.Baud, 19200u);
  // The far end is the line instrument: it answers through the connection.
  const char command[] = "ECHO 12.5 V\r";
  ASSERT_EQ(WriteCommPort(link, command, sizeof command - 1), static_cast<int>(sizeof command - 1));
  EXPECT_NE(ReadFor(link, "12.5 V\r", 3000).find("12.5 V\r"), std::string::npos);
  RemoteLink().ConnectTime = host.now;
  HangUpConnection(0);
  EXPECT_EQ(RemoteLink().State, kRemoteNone);
  ExpectPortFree();
}

TEST_F(ModemLinkTest, RefusalsGiveTheirErrors) {
  struct Case {
    const char* number;
    int error;
  } cases[] = {
      {"5552", kModemErrorBusy},       {"5553", kModemErrorNoConnection},
      {"5554", kModemErrorNoDialTone}, {"5555", kModemErrorTimeout},  // no answer
      {"5556", kModemErrorTimeout},                                   // garbage that never ends a line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(Dial(c.number), 0);
    EXPECT_EQ(RemoteLink().ModemError, c.error);
    ExpectPortFree();
  }
}

TEST_F(ModemLinkTest, CancelStopsDialling) {
  static int pumps;
  pumps = 0;
  // The user presses Cancel a moment into the wait for the far end.
  RemoteLinkUi().PumpMessages = [] {
    Sleep(5);
    if (++pumps == 50) RemoteLink().State = kRemoteNone;
  };
  RemoteLink().State = kRemoteConnecting;
  EXPECT_EQ(startDialing("5555"), 0);
  EXPECT_EQ(RemoteLink().State, kRemoteNone);
  EXPECT_GE(pumps, 50);
  ExpectPortFree();
}

}  // namespace
