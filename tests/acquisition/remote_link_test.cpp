// The modem link against a scripted modem on the port layer, its settings
// section, and the network-box link over a scripted driver library.

#include "acquisition/remote_link.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "acquisition/driver_host.h"
#include "common/platform.h"
#include "tests/acquisition/links_fixture.h"

namespace {

using links_test::LinksTest;
using links_test::ScriptedPort;
using links_test::ScriptedSerial;

uint32_t g_tick = 0;
// Each reading of the clock moves it on by 5, so a wait of 1000 ends after about 200 readings and
// no test waits in real time.
uint32_t Tick() { return g_tick += 5; }

// A modem: answers each line it gets as the test's responder says.
class ModemSerial : public ScriptedSerial {
 public:
  // While this is empty the modem only records what is written and stays silent.
  std::function<std::string(const std::string&)> respond;
  // Holds the part of a command still without its CR, since a line may arrive in several writes.
  std::string line;
  // The base class records the bytes first, and its result is handed back unchanged. Then each
  // complete line is cut off and answered, so "ATZ\rATE0\r" in one write gets two answers.
  int Write(ComPort* port, const void* data, int n, long* sent) override {
    int r = ScriptedSerial::Write(port, data, n, sent);
    if (!r || !respond) return r;
    line.append(static_cast<const char*>(data), static_cast<size_t>(n));
    // "+++" has no CR: the escape is answered at once.
    size_t cr;
    while ((cr = line.find_first_of("\r")) != std::string::npos || line == "+++") {
      std::string one = line == "+++" ? line : line.substr(0, cr);
      // For the escape, cr is npos and npos + 1 wraps to 0, so the substr would keep "+++" and the
      // loop would never end. Hence the separate case.
      line = line == "+++" ? "" : line.substr(cr + 1);
      Of(port)->incoming += respond(one);
    }
    return r;
  }
};

class ModemTest : public LinksTest {
 protected:
  ModemSerial modem;
  TickCountHook oldTick_ = nullptr;
  void SetUp() override {
    LinksTest::SetUp();
    // Set after the base SetUp, so that this modem is the backend in force when a test dials.
    SetSerialBackend(&modem);
    oldTick_ = SetTickCountHook(Tick);
    SetModemDefaults();
    RemoteLink() = RemoteLinkRecord();
    // Clears the hooks, since the cancel test installs a message pump that would stop every later
    // dial.
    RemoteLinkUi() = RemoteLinkHooks();
    ModemSettings().StartWait = 1000;
    ModemSettings().WaitDialTime = 10;
  }
  void TearDown() override {
    // A test that failed half way may leave the link open. It is closed while the modem, a member
    // of this fixture, still exists.
    if (RemoteLink().Link) CloseCommPort(&RemoteLink().Link);
    RemoteLink() = RemoteLinkRecord();
    SetTickCountHook(oldTick_);
    LinksTest::TearDown();
  }
  // Runs a dial as dialog 10000 does.
  int Dial(const char* number) {
    // The state must say connecting before the dial starts, because a change of it during the wait
    // is how a cancel is noticed. After a failure the state is left as startDialing set it.
    RemoteLink().State = kRemoteConnecting;
    int r = startDialing(number);
    if (r) RemoteLink().State = kRemoteInUse;
    return r;
  }
  // A modem that says OK to AT lines and gives `dialAnswer` to the dial line.
  void Answer(const std::string& dialAnswer) {
    // The answer is captured by value because the responder runs long after this call has
    // returned.
    modem.respond = [dialAnswer](const std::string& l) -> std::string {
      if (l.rfind("ATX3DT", 0) == 0) return dialAnswer;
      if (l == "+++") return "OK\r\n";
      return "\r\nOK\r\n";
    };
  }
};

TEST_F(ModemTest, DialsAndConnects) {
  // One string may carry several commands, each ended by its own CR.
  std::snprintf(ModemSettings().Strings[kIniStr], kModemStringSize, "ATZ\rATE0\r");
  Answer("\r\nconnect 9600\r\n");
  ASSERT_EQ(Dial("0123 456 office"), 1);
  ASSERT_EQ(modem.ports.size(), 1u);
  // The number ends at its first blank, so the rest of the phone book style entry is not dialled.
  EXPECT_EQ(modem.ports[0].written, "ATZ\rATE0\rATX3DT0123\r");
  EXPECT_EQ(modem.ports[0].line.Baud, 19200u);
  EXPECT_EQ(RemoteLink().ModemError, 0);
  // Hanging up escapes, sends ATH0 and closes the port.
  HangUpConnection(0);
  EXPECT_EQ(RemoteLink().State, kRemoteNone);
  EXPECT_EQ(RemoteLink().Link, nullptr);
  EXPECT_TRUE(modem.inUse.empty());
  // The last 8 characters are the 3 of the escape and the 5 of "ATH0" with its CR.
  EXPECT_EQ(modem.ports[0].written.substr(modem.ports[0].written.size() - 8), "+++ATH0\r");
}

TEST_F(ModemTest, FailuresGiveTheirErrorAndCloseThePort) {
  // Silence, an endless line and unknown lines must all end through the timeout. Timeout and
  // missing carrier have different error codes but share message 10004.
  struct Case {
    const char* name;
    std::string answer;
    int error;
    int message;
  } cases[] = {
      {"busy", "BUSY\r\n", kModemErrorBusy, 10003},
      {"no dial tone", "NO DIALTONE\r\n", kModemErrorNoDialTone, 10002},
      {"no carrier", "NO CARRIER\r\n", kModemErrorNoConnection, 10004},
      {"silence", "", kModemErrorTimeout, 10004},
      {"garbage without end", std::string(5000, 'x'), kModemErrorTimeout, 10004},
      {"garbage lines", "RING\r\n\x01\x02\xff\r\n", kModemErrorTimeout, 10004},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer(c.answer);
    EXPECT_EQ(Dial("555"), 0);
    EXPECT_EQ(RemoteLink().ModemError, c.error);
    EXPECT_EQ(ModemErrorMessage(RemoteLink().ModemError), c.message);
    EXPECT_EQ(RemoteLink().Link, nullptr);
    // The port must be released after each failure, or the next dial in this loop could not open
    // it.
    EXPECT_TRUE(modem.inUse.empty());
  }
}

TEST_F(ModemTest, InitWithoutOkAndPortsThatDoNotOpen) {
  // An answer other than OK to the init string ends the attempt before any number is dialled, with
  // the same error as a missing carrier.
  modem.respond = [](const std::string&) { return std::string("ERROR\r\n"); };
  EXPECT_EQ(Dial("555"), 0);
  EXPECT_EQ(RemoteLink().ModemError, kModemErrorNoConnection);
  EXPECT_TRUE(modem.inUse.empty());
  RemoteLink().ComIndex = 5;  // COM6 is not there
  EXPECT_EQ(Dial("555"), 0);
  EXPECT_EQ(RemoteLink().ModemError, kModemErrorPort);
}

TEST_F(ModemTest, EchoWaitChecksTheDialLine) {
  // A wait above 0 turns the echo check on: the modem must send the dial line back before its
  // result counts.
  ModemSettings().EchoWait = 500;
  modem.respond = [](const std::string& l) -> std::string {
    if (l.rfind("ATX3DT", 0) == 0) return l + "\r\nCONNECT\r\n";
    return "OK\r\n";
  };
  EXPECT_EQ(Dial("777"), 1);
  HangUpConnection(0);
  // Without the echo the dial fails.
  modem.respond = [](const std::string& l) -> std::string {
    return l.rfind("ATX3DT", 0) == 0 ? "CONNECT\r\n" : "OK\r\n";
  };
  // The modem does report CONNECT here, so only the missing echo can make the dial fail.
  EXPECT_EQ(Dial("777"), 0);
  EXPECT_EQ(RemoteLink().ModemError, kModemErrorNoConnection);
}

TEST_F(ModemTest, CancelStopsTheWait) {
  // The user's Cancel arrives while the dial answer is awaited.
  RemoteLinkUi().PumpMessages = [] { RemoteLink().State = kRemoteNone; };
  Answer("");
  EXPECT_EQ(Dial("555"), 0);
  EXPECT_EQ(RemoteLink().State, kRemoteNone);
  EXPECT_EQ(RemoteLink().Link, nullptr);
  EXPECT_TRUE(modem.inUse.empty());
}

TEST_F(ModemTest, HangUpAsksWithTheConnectedTime) {
  Answer("CONNECT\r\n");
  ASSERT_EQ(Dial("1"), 1);
  // 3725 seconds is 1 hour, 2 minutes and 5 seconds.
  RemoteLink().ConnectTime = host.now - 3725;
  // The argument 1 asks before hanging up, whereas the 0 used in the other tests hangs up without
  // a box.
  HangUpConnection(1);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].id, 10009);
  EXPECT_EQ(RemoteLink().Link, nullptr);
}

TEST(ModemLines, MatchAnyCaseAndKeepTheLastCharacters) {
  const char* expected[2] = {"CONNECT", "BUSY"};
  ModemLineReader r;
  // Feed gives the index of the matched text or -1 for none, so -2 shows that nothing has been fed
  // yet.
  int found = -2;
  // Only the result for the closing CR is kept, as that is when the line is complete. The same
  // reader then serves the next lines without a reset.
  for (char c : std::string("xx connect 9600\r")) found = r.Feed(static_cast<uint8_t>(c), expected, 2);
  EXPECT_EQ(found, 0);
  // A long line keeps its last 127 characters: "BUSY" at its start is gone.
  std::string longLine = "BUSY" + std::string(130, '.') + "\r";
  for (char c : longLine) found = r.Feed(static_cast<uint8_t>(c), expected, 2);
  EXPECT_EQ(found, -1);
  // Here the 134 characters end in the word, so it is within the last 127 and matches in lower
  // case, giving index 1.
  std::string tail = std::string(130, '.') + "busy\r";
  for (char c : tail) found = r.Feed(static_cast<uint8_t>(c), expected, 2);
  EXPECT_EQ(found, 1);
  char line[300];
  BuildDialLine("ATX3DT", "0123 456 office", "", line, sizeof line);
  EXPECT_STREQ(line, "ATX3DT0123\r");
  std::string longNumber(200, '9');
  // The suffix goes between the number and the CR. A number of 200 digits must pass uncut, giving
  // 208 characters in the buffer of 300.
  BuildDialLine("ATX3DT", longNumber.c_str(), ";", line, sizeof line);
  EXPECT_EQ(std::string(line), "ATX3DT" + longNumber + ";\r");
}

class ModemIniTest : public testing::Test {
 protected:
  void SetUp() override {
    // The fixture's address in the name keeps test processes running side by side from using the
    // same file by chance.
    path_ = (std::filesystem::temp_directory_path() /
             ("vt_modem_" + std::to_string(reinterpret_cast<uintptr_t>(this)) + ".ini"))
                .string();
    SetModemDefaults();
  }
  void TearDown() override { std::filesystem::remove(path_); }
  // Opening the stream empties the file, so each call leaves only the section header and the keys
  // it is given.
  void Write(const std::string& body) { std::ofstream(path_) << "[Mult_Modem]\n" << body; }
  std::string path_;
};

TEST_F(ModemIniTest, ReadsWithRangesAndFallbacks) {
  Write(
      "BaudIndex=9\nStartWait=50\nAfterWait=20000\nIniStr=ATZ^ATE0^\nEchoWait=50\nWaitDialTime=200\n"
      "BookSize=12\nLastPhone=0123\nOKString=\n");
  ReadModemIni(path_.c_str());
  const ModemSettingsRecord& m = ModemSettings();
  // The baud index is limited to its range, 9 becoming 6 and -2 below becoming 0, while a wait out
  // of range falls back to its default: 50 gives 4000 for StartWait.
  EXPECT_EQ(m.BaudIndex, 6);
  EXPECT_EQ(m.StartWait, 4000);
  EXPECT_EQ(m.AfterWait, 1000);
  // The file writes CR as '^', since a real line end would break the entry.
  EXPECT_STREQ(m.Strings[kIniStr], "ATZ\rATE0\r");
  EXPECT_EQ(m.EchoWait, 0);
  EXPECT_EQ(m.WaitDialTime, 60);
  EXPECT_EQ(m.BookSize, 10);
  EXPECT_STREQ(m.LastPhone, "0123");
  EXPECT_STREQ(m.Strings[kOKString], "OK");  // empty keeps the default
  Write("BaudIndex=-2\nEscapeWait=5\n");
  ReadModemIni(path_.c_str());
  EXPECT_EQ(ModemSettings().BaudIndex, 0);
  EXPECT_EQ(ModemSettings().EscapeWait, 1000);
}

TEST_F(ModemIniTest, SetUpValuesSurviveTheSettingsFile) {
  // An escape wait of 50 ms is taken by the set-up dialog and must come back
  // from the settings file as 50, not as the reader's fallback of 1000.
  const char* strings[10] = {"ATZ", "ATX3DT",  "",     "ATH0^",       "+++",
                             "OK",  "CONNECT", "BUSY", "NO DIALTONE", "NO CARRIER"};
  // The empty first number is accepted: the echo wait may be left blank.
  const char* numbers[5] = {"", "30", "1500", "50", "3000"};
  ModemSetupCheck c = ApplyModemSetup(strings, numbers);
  ASSERT_EQ(c.MessageId, 0);
  // The set-up adds the closing CR where the user left it out, but does not double the one that
  // "ATH0^" already brings.
  EXPECT_STREQ(ModemSettings().Strings[kIniStr], "ATZ\r");
  EXPECT_STREQ(ModemSettings().Strings[kDisconnectString], "ATH0\r");
  WriteModemIni(path_.c_str());
  // Puts the defaults back in between, so the values checked below can only have come from the
  // file.
  SetModemDefaults();
  ReadModemIni(path_.c_str());
  EXPECT_EQ(ModemSettings().EscapeWait, 50);
  EXPECT_EQ(ModemSettings().WaitDialTime, 30);
  EXPECT_STREQ(ModemSettings().Strings[kIniStr], "ATZ\r");
}

TEST_F(ModemIniTest, SetUpRefusesBadFieldsAndKeepsTheSettings) {
  struct Case {
    int stringField;  // index of an emptied string, -1 none
    int numberField;  // index of a bad number, -1 none
    const char* bad;
    int message, field;
  } cases[] = {
      {5, -1, "", 10118, 10108},     // OKString empty
      {0, -1, "^", 10118, 10102},    // IniStr of a lone '^'
      {-1, 0, "50", 10119, 10113},   // EchoWait between 0 and 100
      {-1, 1, "181", 10119, 10114},  // dial wait
      {-1, 3, "9", 10119, 10116},    // escape wait below 10
      {-1, 4, "12x", 10119, 10117},  // not a number
      {-1, 2, "99999999999", 10119, 10115},
  };
  for (const Case& k : cases) {
    // Each case starts from the defaults, so a value taken over by an earlier case cannot hide a
    // fault in this one.
    SetModemDefaults();
    const char* strings[10] = {"ATZ", "ATX3DT",  "",     "ATH0",        "+++",
                               "OK",  "CONNECT", "BUSY", "NO DIALTONE", "NO CARRIER"};
    const char* numbers[5] = {"", "30", "1500", "50", "3000"};
    if (k.stringField >= 0) strings[k.stringField] = k.bad;
    if (k.numberField >= 0) numbers[k.numberField] = k.bad;
    ModemSetupCheck c = ApplyModemSetup(strings, numbers);
    EXPECT_EQ(c.MessageId, k.message);
    EXPECT_EQ(c.Field, k.field);
    // The escape wait and dial wait entered are 50 and 30 unless the case spoils them. Finding
    // 1000 and 60 shows that one bad field keeps all the others from being stored.
    EXPECT_EQ(ModemSettings().EscapeWait, 1000);
    EXPECT_EQ(ModemSettings().WaitDialTime, 60);
  }
}

// ---------------------------------------------------------------------------
// Network box

struct OpenCall {
  std::string address;
  bool tunnel;
  std::string password;
  int baud, port;
};
// The driver entry points are plain functions without a context argument, so what they record has
// to be global.
OpenCall g_open;
int g_openResult = 0;
int g_closes = 0, g_sets = 0;

int VT_STDCALL FakeOpenIc(const char* address, const char* password, int baud, int, int, int, int, int,
                          int port) {
  g_open.address = address;
  // The password argument has two meanings: the pointer value 2 selects tunnel mode and is no
  // address. It must be tested before the argument is read as a string.
  g_open.tunnel = reinterpret_cast<intptr_t>(password) == 2;
  g_open.password = g_open.tunnel ? "" : password;
  g_open.baud = baud;
  g_open.port = port;
  return g_openResult;
}
int VT_STDCALL FakeCloseIc() { return ++g_closes; }
int VT_STDCALL FakeSetIc(int, int, int, int, int, int) { return ++g_sets; }

class BoxLoader : public DriverLoader {
 public:
  // Any non-null pointer will do as a library handle, and the loader itself is at hand.
  void* Load(const char*) override { return this; }
  void Free(void*) override {}
  void* Find(void*, const char* name) override {
    std::string n = name;
    if (n == "OpenIC") return reinterpret_cast<void*>(&FakeOpenIc);
    if (n == "CloseIC") return reinterpret_cast<void*>(&FakeCloseIc);
    if (n == "SetIC") return reinterpret_cast<void*>(&FakeSetIc);
    // A name that is not found gives null, so this library offers just the three entry points
    // above.
    return nullptr;
  }
};

class NetBoxTest : public LinksTest {
 protected:
  BoxLoader loader;
  void SetUp() override {
    LinksTest::SetUp();
    SetDriverLoader(&loader);
    // Makes the driver library count as loaded, without which no link opens.
    DriverHost().Module = &loader;
    ChannelModel().Family = kLinkFamilyK;
    RemoteLink() = RemoteLinkRecord();
    saved_ = DevbdSpeeds()[1];
    // With a stored speed of 0 the link is expected to open at 9600 baud.
    DevbdSpeeds()[1] = 0;
    g_openResult = 0;
    g_closes = g_sets = 0;
  }
  void TearDown() override {
    // The module and the loader both point at a member of this fixture, so they are cleared before
    // it goes.
    DriverHost().Module = nullptr;
    DevbdSpeeds()[1] = saved_;
    SetDriverLoader(nullptr);
    LinksTest::TearDown();
  }
  int32_t saved_ = 0;
};

TEST_F(NetBoxTest, OpensInScriptOrTunnelMode) {
  // A valid "#port" in the address is cut off and selects tunnel mode, overriding icport.
  // Otherwise icport decides: 0 and 1 mean script mode, 6000 a tunnel to that port. "#x" is no
  // number and stays part of the address.
  struct Case {
    const char* address;
    int icport;
    const char* opened;
    bool tunnel;
    int port;
  } cases[] = {
      {"box.local#7000", 1, "box.local", true, 7000}, {"box.local#x", 0, "box.local#x", false, 0},
      {"10.0.0.9", 1, "10.0.0.9", false, 1},          {"10.0.0.9", 6000, "10.0.0.9", true, 6000},
      {"10.0.0.9#99999", 0, "10.0.0.9", false, 0},  // a port out of range takes "icport"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    std::snprintf(Settings().Link.NetBoxAddress, sizeof Settings().Link.NetBoxAddress, "%s", c.address);
    std::snprintf(Settings().Link.NetBoxPassword, sizeof Settings().Link.NetBoxPassword, "secret");
    Settings().Link.NetBoxPort = c.icport;
    ComPort* link = OpenNetworkLink(nullptr, 1);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(g_open.address, c.opened);
    EXPECT_EQ(g_open.tunnel, c.tunnel);
    EXPECT_EQ(g_open.port, c.port);
    // The password is passed on only in script mode; in a tunnel its argument carries the mode
    // mark.
    EXPECT_EQ(g_open.password, c.tunnel ? "" : "secret");
    EXPECT_EQ(g_open.baud, 9600);
    EXPECT_EQ(RemoteLink().Tunnel, c.tunnel ? 1 : 0);
    CloseNetworkLink(&link);
    EXPECT_EQ(link, nullptr);
  }
  EXPECT_EQ(g_closes, 5);
  // With 0 as second argument no box is opened, even though the settings are still good.
  EXPECT_EQ(OpenNetworkLink(nullptr, 0), nullptr);
  EXPECT_EQ(g_sets, 1);
}

TEST_F(NetBoxTest, ErrorsShowTheirMessageAndOtherFamiliesNeverOpen) {
  std::snprintf(Settings().Link.NetBoxAddress, sizeof Settings().Link.NetBoxAddress, "box");
  // Pairs of driver result and message number. Several results share a message, and the unlisted
  // -1 gets 10024 like 3 and 4.
  const int results[][2] = {{1, 10028}, {2, 10025}, {3, 10024}, {4, 10024}, {5, 10027},
                            {6, 10029}, {7, 10030}, {8, 10027}, {-1, 10024}};
  for (const auto& r : results) {
    g_openResult = r[0];
    // Emptied for each result, so that the count of one below means one box per failure.
    host.boxes.clear();
    EXPECT_EQ(OpenNetworkLink(nullptr, 1), nullptr);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].id, r[1]);
  }
  // The driver would now succeed, so the null results below come from the family and from the
  // missing module alone.
  g_openResult = 0;
  ChannelModel().Family = kLinkFamilyI;
  EXPECT_EQ(OpenNetworkLink(nullptr, 1), nullptr);
  ChannelModel().Family = kLinkFamilyK;
  DriverHost().Module = nullptr;
  EXPECT_EQ(OpenNetworkLink(nullptr, 1), nullptr);
}

TEST_F(NetBoxTest, DialogEntries) {
  std::snprintf(Settings().Link.NetBoxAddress, sizeof Settings().Link.NetBoxAddress, "old");
  Settings().Link.NetBoxPort = 1;
  // Bad entries name their field and keep the settings.
  EXPECT_EQ(ApplyNetBoxDialog(3652, "1", "box", ""), 3412);
  EXPECT_EQ(ApplyNetBoxDialog(3652, "65536", "box", ""), 3412);
  EXPECT_EQ(ApplyNetBoxDialog(3652, "70a", "box", ""), 3412);
  EXPECT_EQ(ApplyNetBoxDialog(3650, "", "   ", "pw"), 3410);
  EXPECT_STREQ(Settings().Link.NetBoxAddress, "old");
  EXPECT_EQ(Settings().Link.NetBoxPort, 1);
  // Good ones: blanks trimmed, the address ends at its first blank.
  EXPECT_EQ(ApplyNetBoxDialog(3652, " 7000 ", "  box.local#7001 rest ", " pw "), 0);
  // The port in the address stays there as typed, while the port field is stored on its own.
  EXPECT_STREQ(Settings().Link.NetBoxAddress, "box.local#7001");
  EXPECT_EQ(Settings().Link.NetBoxPort, 7000);
  EXPECT_STREQ(Settings().Link.NetBoxPassword, "pw");
  std::string longPassword(40, 'p');
  EXPECT_EQ(ApplyNetBoxDialog(3651, "", "box", longPassword.c_str()), 0);
  // A password of 40 characters is cut to 30 without an error.
  EXPECT_EQ(std::string(Settings().Link.NetBoxPassword), std::string(30, 'p'));
  // Choice 3651 ignores the port field and stores 1, replacing the 7000 set above.
  EXPECT_EQ(Settings().Link.NetBoxPort, 1);
}

}  // namespace
