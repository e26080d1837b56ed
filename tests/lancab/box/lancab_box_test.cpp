// LANCAB.DLL against the simulated box (tools/netbox/netbox.py): the requests
// the box receives, the results of the exports, the tunnel and the faults.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/lancab/box/box_harness.h"

namespace {

// One library for all tests: its target, lock, tunnel and serial settings live on from one test to
// the next, which is why SetUp has to reset it.
LancabDll dll;

// Loads the library once for the suite and brings library and box to a known state before each
// test. The helpers below start a test in one of the two modes, locked over HTTP or with an open
// tunnel.
class LancabBoxTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WSADATA wsa;
    // The control connections of BoxControl use Winsock from this process, so it is started here
    // and not left to the library.
    WSAStartup(MAKEWORD(2, 0), &wsa);
    // The library writes its log there from the moment it is loaded.
    CreateDirectoryA("C:\\Temp", nullptr);
    loaded_ = dll.Load();
  }

  void SetUp() override {
    // A failed ASSERT in SetUp skips the test body, so no test calls through an unbound pointer.
    // TearDown still runs then, perhaps before box_ exists, hence its null check.
    ASSERT_TRUE(loaded_) << "LANCAB.DLL or one of its exports is missing";
    boxPort_ = EnvPort("NETBOX_PORT");
    ASSERT_NE(boxPort_, 0) << "run through tools/netbox/run_with_netbox.sh";
    box_.reset(new BoxControl(EnvPort("NETBOX_CONTROL")));
    dll.SetTimeout(3);
    // Leave whatever the last test left: an open tunnel or a lock.
    dll.CloseConnection();
    // Comes after CloseConnection, because that call may send an unlock request, which must not
    // count in the test's log.
    box_->Clear();
  }

  void TearDown() override {
    if (box_) box_->Clear();
  }

  std::string BoxUrl() const { return "127.0.0.1:" + std::to_string(boxPort_); }
  std::string DeadUrl() const { return "127.0.0.1:" + std::to_string(EnvPort("NETBOX_DEAD")); }

  // HTTP mode with the box locked; the box's log starts empty afterwards.
  void LockBox() {
    // An ASSERT that fails in a helper leaves the helper only; the test that called it goes on.
    ASSERT_EQ(dll.ConnectLancab(BoxUrl().c_str(), 1, "pw", nullptr), 0);
    box_->Clear();
  }

  // An open tunnel at 9600 baud, no parity; the box's log starts empty afterwards.
  void OpenTunnel() {
    ASSERT_EQ(dll.LC2_ConnectLancab(BoxUrl().c_str(), EnvPort("NETBOX_TUNNEL"), 9600, 0, nullptr), 0);
    // The library can report success before the box has noted the new connection, so wait for the
    // box's own view before its log is cleared.
    ASSERT_TRUE(WaitUntil([&] { return box_->TunnelState() == "open"; }));
    box_->Command("clear");
  }

  // Gathers pieces until enough bytes came, the tunnel is gone (a negative read) or WaitUntil's 5
  // s are over. The result can therefore be shorter than expected, or longer when more bytes were
  // waiting.
  std::string ReadTunnel(size_t expected) {
    std::string got;
    WaitUntil([&] {
      char buffer[20000];
      int n = dll.LC2_ReadBytes(buffer, sizeof buffer);
      if (n > 0) got.append(buffer, n);
      return got.size() >= expected || n < 0;
    });
    return got;
  }

  static bool loaded_;
  int boxPort_ = 0;
  std::unique_ptr<BoxControl> box_;
};

bool LancabBoxTest::loaded_ = false;

// Takes credentials already in Base64. The line brings its own line end, so a request needs just
// one more "\r\n" after it to end the header.
std::string Auth(const char* credentials) {
  return std::string("Authorization: Basic ") + credentials + "\r\n";
}

// ---- lock, unlock and addresses ------------------------------------------

TEST_F(LancabBoxTest, LockSendsBasicAuthorisationForEachLockKind) {
  // The low byte of the lock kind picks the user name: 1 gives "user", while 2 and 5 give "admin".
  // 0x101 is 257 with the low byte 1, so it counts as "user" too. A null password leaves the part
  // after the colon empty.
  struct Case {
    int lock;
    const char* password;
    const char* credentials;
  };
  const Case cases[] = {
      {1, "secret", "dXNlcjpzZWNyZXQ="},      // user:secret
      {0x101, "secret", "dXNlcjpzZWNyZXQ="},  // only the low byte counts
      {2, "secret", "YWUkaM59x0YpbvG0"},      // admin:secret
      {1, nullptr, "dXNlcjo="},               // user:
      {5, nullptr, "YWRtaW46"},               // admin:
  };
  for (const Case& c : cases) {
    // Drops the unlock request that ended the round before, so that exactly one request is
    // expected below.
    box_->Clear();
    EXPECT_EQ(dll.ConnectLancab(BoxUrl().c_str(), c.lock, c.password, nullptr), 0) << c.lock;
    std::vector<std::string> requests = box_->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], "GET /lock.cgi HTTP/1.0\r\n" + Auth(c.credentials) + "\r\n");
    EXPECT_EQ(dll.CloseConnection(), 0);
  }
}

// The first call gives up the lock, so the second has nothing to unlock and reports success
// without a request.
TEST_F(LancabBoxTest, CloseConnectionUnlocksOnceOnly) {
  LockBox();
  EXPECT_EQ(dll.CloseConnection(), 0);
  EXPECT_EQ(dll.CloseConnection(), 0);
  std::vector<std::string> requests = box_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], "GET /unlock.cgi HTTP/1.0\r\n\r\n");
}

// Had a failed unlock dropped the lock, the next call would return 0 at once and send nothing. The
// three recorded requests show that each call tried again.
TEST_F(LancabBoxTest, FailedUnlockKeepsTheLock) {
  LockBox();
  box_->Fault("busy");
  EXPECT_EQ(dll.CloseConnection(), 1);
  box_->Fault("status:500");
  EXPECT_EQ(dll.CloseConnection(), 3);
  box_->Fault("none");
  EXPECT_EQ(dll.CloseConnection(), 0);
  EXPECT_EQ(box_->Requests().size(), 3u);
}

TEST_F(LancabBoxTest, FailedRelockKeepsTheLock) {
  LockBox();
  box_->Fault("status:500");
  EXPECT_EQ(dll.ConnectLancab(BoxUrl().c_str(), 1, "pw", nullptr), 3);
  // Takes away the fault and the failed lock request, so the log below holds only what
  // CloseConnection sends. An unlock there shows that the lock from LockBox is still remembered.
  box_->Clear();
  EXPECT_EQ(dll.CloseConnection(), 0);
  std::vector<std::string> requests = box_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], "GET /unlock.cgi HTTP/1.0\r\n\r\n");
}

// The single request is the tunnel's form: neither the change to tunnel mode nor the close sends
// an unlock, although the box was locked before.
TEST_F(LancabBoxTest, TunnelAfterALockEndsWithoutUnlock) {
  LockBox();
  ASSERT_EQ(dll.LC2_ConnectLancab(BoxUrl().c_str(), EnvPort("NETBOX_TUNNEL"), 9600, 0, nullptr), 0);
  EXPECT_EQ(dll.CloseConnection(), 0);
  std::vector<std::string> requests = box_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].find("/iChiphtml/forms.htm"), std::string::npos);
}

TEST_F(LancabBoxTest, ProbeWithoutAuthorisationExpects404) {
  // Lock kind 0 sends no Authorization line, even with a password given. It is the one kind for
  // which a 200 from the box is a failure (3), as the last call shows.
  EXPECT_EQ(dll.ConnectLancab(BoxUrl().c_str(), 0, "pw", nullptr), 0);
  std::vector<std::string> requests = box_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], "GET /lock.cgi HTTP/1.0\r\n\r\n");
  // Not locked: nothing to unlock.
  EXPECT_EQ(dll.CloseConnection(), 0);
  EXPECT_EQ(box_->Requests().size(), 1u);
  box_->Fault("status:200");
  EXPECT_EQ(dll.ConnectLancab(BoxUrl().c_str(), 0, nullptr, nullptr), 3);
}

TEST_F(LancabBoxTest, LockAnswersMapToResults) {
  struct Case {
    const char* fault;
    int result;
  };
  // 401 has its own result here, 7; RunScript reports the same status as 3. A connection dropped
  // without an answer and an overlong header both count as communication errors (5).
  const Case cases[] = {{"status:401", 7}, {"busy", 1}, {"status:404", 3},
                        {"status:500", 3}, {"drop", 5}, {"longheader", 5}};
  for (const Case& c : cases) {
    box_->Fault(c.fault);
    EXPECT_EQ(dll.ConnectLancab(BoxUrl().c_str(), 1, "pw", nullptr), c.result) << c.fault;
  }
  // None of them locked the box.
  box_->Clear();
  // CloseConnection sends a request only while a lock is held, so an empty log proves that no
  // failed attempt was taken for a lock.
  EXPECT_EQ(dll.CloseConnection(), 0);
  EXPECT_TRUE(box_->Requests().empty());
}

TEST_F(LancabBoxTest, SchemeAndPathOfTheUrlAreIgnored) {
  std::string url = "HTTP://" + BoxUrl() + "/index.html";
  EXPECT_EQ(dll.ConnectLancab(url.c_str(), 1, "pw", nullptr), 0);
  std::vector<std::string> requests = box_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  // 24 is the length of the expected request line with its line end; the Authorization line after
  // it is not checked here.
  EXPECT_EQ(requests[0].substr(0, 24), "GET /lock.cgi HTTP/1.0\r\n");
}

TEST_F(LancabBoxTest, ProxyGetsAbsoluteRequestLinesWithTheBoxPort) {
  std::string proxy = "http://" + BoxUrl() + "/";
  // Names under .invalid never resolve, so success shows that the library leaves the box's name to
  // the proxy and looks up only the proxy's address.
  ASSERT_EQ(dll.ConnectLancab("http://box.invalid:81/x", 1, "pw", proxy.c_str()), 0);
  ASSERT_EQ(dll.UploadScript("LCS100", 1, 6), 0);
  std::vector<std::string> requests = box_->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], "GET http://box.invalid:81/lock.cgi HTTP/1.0\r\n" + Auth("dXNlcjpwdw==") + "\r\n");
  // The first 53 characters are the request line with its line end. The proxy set by ConnectLancab
  // stays in use for the uploads and the unlock after it.
  EXPECT_EQ(requests[1].substr(0, 53), "POST http://box.invalid:81/upldtscript.cgi HTTP/1.0\r\n");
  EXPECT_EQ(dll.CloseConnection(), 0);
  EXPECT_EQ(box_->Requests().back(), "GET http://box.invalid:81/unlock.cgi HTTP/1.0\r\n\r\n");
}

TEST_F(LancabBoxTest, BadAddressesAndPasswordsAreRefusedWithoutSending) {
  std::string longUrl(261, 'a');
  // One character more than the longest password accepted, 93.
  std::string longPassword(94, 'p');
  EXPECT_EQ(dll.ConnectLancab(nullptr, 1, "pw", nullptr), 2);
  EXPECT_EQ(dll.ConnectLancab(longUrl.c_str(), 1, "pw", nullptr), 2);
  EXPECT_EQ(dll.ConnectLancab(BoxUrl().c_str(), 1, "pw", longUrl.c_str()), 2);
  EXPECT_EQ(dll.ConnectLancab(BoxUrl().c_str(), 1, longPassword.c_str(), nullptr), 2);
  // Port 0, an empty host name and a name that does not resolve give the same result as a missing
  // or overlong address: 2, with no request sent.
  EXPECT_EQ(dll.ConnectLancab("127.0.0.1:0", 1, "pw", nullptr), 2);
  EXPECT_EQ(dll.ConnectLancab("http:///lock", 1, "pw", nullptr), 2);
  EXPECT_EQ(dll.ConnectLancab("no-such-box.invalid", 1, "pw", nullptr), 2);
  EXPECT_EQ(dll.LC2_ConnectLancab("no-such-box.invalid", 2000, 9600, 0, nullptr), 2);
  EXPECT_TRUE(box_->Requests().empty());
}

TEST_F(LancabBoxTest, LongestPasswordGoesOutWhole) {
  std::string password(93, 'p');
  ASSERT_EQ(dll.ConnectLancab(BoxUrl().c_str(), 2, password.c_str(), nullptr), 0);
  std::vector<std::string> requests = box_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  // Base64 of "admin:" + 93 characters: 132 characters.
  size_t at = requests[0].find("Basic ");
  ASSERT_NE(at, std::string::npos);
  // "admin:" and the password make 99 bytes, 33 groups of three, so 33 * 4 = 132 characters
  // without padding. The 6 skips "Basic ". Base64 broken into several lines would fail here, since
  // the first line end after "Basic " is the one measured.
  EXPECT_EQ(requests[0].find("\r\n", at) - at - 6, 132u);
}

TEST_F(LancabBoxTest, RefusedConnectionIsACommunicationError) {
  // A refused connection is a socket error (5), told at once: not "no
  // connection in time" (3), and not a wait for an answer that cannot come.
  dll.SetTimeout(3);
  // The clock runs over all seven calls together, not over each one.
  DWORD start = GetTickCount();
  EXPECT_EQ(dll.ConnectLancab(DeadUrl().c_str(), 1, "pw", nullptr), 5);
  // The target stays the refusing port.
  char out[16];
  // A parameter block is a row of null-terminated strings, name then value: this is one pair, "a"
  // and "b", so the count passed with it is 1.
  char block[] = "a\0b\0";
  struct Case {
    const char* name;
    std::function<int()> call;
  };
  const Case cases[] = {
      {"DeleteAllFiles", [] { return dll.DeleteAllFiles(); }},
      {"UploadFile", [] { return dll.UploadFile("x", "f", 1, 0); }},
      {"UploadScript", [] { return dll.UploadScript("x", 1, 1); }},
      {"RunScript GET", [&] { return dll.RunScript(1, out, 15, nullptr, 0); }},
      {"RunScript POST", [&] { return dll.RunScript(1, out, 15, block, 1); }},
      {"SetPassword", [] { return dll.SetPassword("u", nullptr); }},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), 5) << c.name;
  // All seven calls together must take less than one time-out of 3 s, so none of them can have
  // waited for its time-out.
  EXPECT_LT(GetTickCount() - start, 3000u);
}

TEST_F(LancabBoxTest, SlowBoxTimesOut) {
  dll.SetTimeout(1);
  box_->Fault("slow");
  // A missing answer is reported differently by call: ConnectLancab makes it a communication error
  // (5), RunScript and DeleteAllFiles a time-out (4).
  EXPECT_EQ(dll.ConnectLancab(BoxUrl().c_str(), 1, "pw", nullptr), 5);
  char out[16];
  EXPECT_EQ(dll.RunScript(2, out, 15, nullptr, 0), 4);
  EXPECT_EQ(dll.DeleteAllFiles(), 4);
}

TEST_F(LancabBoxTest, ConnectionThatNeverCompletesGivesUp) {
  // 0 counts as one second: each connection attempt waits twice 500 ms.
  ASSERT_EQ(dll.SetTimeout(0), 1);
  int hangPort = EnvPort("NETBOX_HANG");
  ASSERT_NE(hangPort, 0);
  std::string hang = "127.0.0.1:" + std::to_string(hangPort);
  EXPECT_EQ(dll.ConnectLancab(hang.c_str(), 1, "pw", nullptr), 5);
  // The target stays the port that never answers.
  char out[16];
  // The same failure to connect is 5 from ConnectLancab above, but 3 from RunScript.
  EXPECT_EQ(dll.RunScript(1, out, 15, nullptr, 0), 3);
  // The form reaches the box; its tunnel port never answers.
  EXPECT_EQ(dll.LC2_ConnectLancab(BoxUrl().c_str(), hangPort, 9600, 0, nullptr), 5);
  char buffer[8];
  // -1 means that there is no tunnel; an open tunnel without data would give 0.
  EXPECT_EQ(dll.LC2_ReadBytes(buffer, 8), -1);
  // Only the form of the tunnel call is in the log, since the calls before it went to the hanging
  // port.
  EXPECT_EQ(box_->Requests().size(), 1u);
}

TEST_F(LancabBoxTest, BodyThatFindsNoRoomGivesUp) {
  // The lock comes before the fault is set, or the stall would already hit the lock request.
  LockBox();
  dll.SetTimeout(1);
  // The box takes the header and then nothing: the body never fits into
  // the socket buffers, and sending it ends with the time-out.
  box_->Fault("stall");
  // Has to be more than the socket buffers of both sides can hold. A smaller body could be taken
  // whole by the system, and sending it would not time out.
  std::string data(32 * 1024 * 1024, 'd');
  EXPECT_EQ(dll.UploadFile(data.data(), "big", static_cast<int>(data.size()), 1), 4);
  // The box records the request when its stall ends; wait for that here.
  EXPECT_TRUE(WaitUntil([&] { return box_->Requests().size() == 1; }, 10000));
}

// SetTimeout returns the value now in force, not the former one: 0 and -7 are both raised to 1,
// and 20 comes back as it is.
TEST_F(LancabBoxTest, TimeoutIsAtLeastOneSecond) {
  EXPECT_EQ(dll.SetTimeout(0), 1);
  EXPECT_EQ(dll.GetTimeout(), 1);
  EXPECT_EQ(dll.SetTimeout(-7), 1);
  EXPECT_EQ(dll.SetTimeout(20), 20);
  EXPECT_EQ(dll.GetTimeout(), 20);
}

// ---- files, scripts, passwords -------------------------------------------

TEST_F(LancabBoxTest, UploadFileSendsHeaderAndWholeBody) {
  LockBox();
  // The null byte, 0xff and the line end would be cut or changed if the body were handled as text;
  // the length given, 6, decides what is sent. The last argument of UploadFile, 3, turns up in the
  // path as "fupld_3_".
  const char data[] = {'a', 0, '\xff', '\r', '\n', 'z'};
  ASSERT_EQ(dll.UploadFile(data, "cfg", 6, 3), 0);
  std::vector<std::string> requests = box_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0],
            "POST /fupld_3_cfg.cgi HTTP/1.0\r\nContent-Type: application/octet-stream\r\n"
            "Content-Length: 6\r\n\r\n" +
                std::string(data, 6));
}

TEST_F(LancabBoxTest, LargeBodyIsSentCompletely) {
  LockBox();
  // Far more than the socket buffers take while the box does not read.
  // The time-out is the one the driver frame uses: this is about sending
  // everything, not about speed on a busy machine.
  dll.SetTimeout(20);
  box_->Fault("slowread");
  std::string data(8 * 1024 * 1024, '\0');
  // The pattern repeats every 251 bytes, which fits no block size that is a power of two. A lost
  // block of 4096 bytes would shift it by 4096 - 16 * 251 = 80 places, so the comparison notices
  // gaps and repeats.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 % 251);
  ASSERT_EQ(dll.UploadFile(data.data(), "big", static_cast<int>(data.size()), 9), 0);
  std::vector<std::string> requests = box_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  size_t bodyAt = requests[0].find("\r\n\r\n");
  ASSERT_NE(bodyAt, std::string::npos);
  EXPECT_EQ(requests[0].size() - bodyAt - 4, data.size());
  // Compared inside EXPECT_TRUE, so that a failure does not print 8 MiB of data twice.
  EXPECT_TRUE(requests[0].compare(bodyAt + 4, std::string::npos, data) == 0);
}

TEST_F(LancabBoxTest, UploadAnswersMapToResults) {
  LockBox();
  struct Case {
    const char* fault;
    int file;
    int script;
  };
  // The two uploads differ only for status 500: 8 for a file, 3 for a script.
  const Case cases[] = {
      {"busy", 1, 1}, {"status:400", 5, 5}, {"status:500", 8, 3}, {"status:404", 3, 3}, {"drop", 5, 5}};
  for (const Case& c : cases) {
    box_->Fault(c.fault);
    EXPECT_EQ(dll.UploadFile("abc", "f", 3, 0), c.file) << c.fault;
    EXPECT_EQ(dll.UploadScript("abc", 0, 3), c.script) << c.fault;
  }
  // The file's number must be from 0 to 9. The "drop" fault is still set, so a 2 instead of a 5
  // shows that the range is checked before the box is asked.
  EXPECT_EQ(dll.UploadFile("abc", "f", 3, 10), 2);
  EXPECT_EQ(dll.UploadFile("abc", "f", 3, -1), 2);
}

TEST_F(LancabBoxTest, UploadScriptNamesTheKind) {
  LockBox();
  // The second argument picks the path: 1 goes to upldtscript.cgi, 0 to upldrscript.cgi. The
  // length of 7 includes the control byte after "LCS100".
  ASSERT_EQ(dll.UploadScript("LCS100\x01", 1, 7), 0);
  ASSERT_EQ(dll.UploadScript("LCS100\x02", 0, 7), 0);
  std::vector<std::string> requests = box_->Requests();
  ASSERT_EQ(requests.size(), 2u);
  const char* head = " HTTP/1.0\r\nContent-Type: application/octet-stream\r\nContent-Length: 7\r\n\r\nLCS100";
  EXPECT_EQ(requests[0], std::string("POST /upldtscript.cgi") + head + "\x01");
  EXPECT_EQ(requests[1], std::string("POST /upldrscript.cgi") + head + "\x02");
}

TEST_F(LancabBoxTest, DeleteAllFiles) {
  LockBox();
  EXPECT_EQ(dll.DeleteAllFiles(), 0);
  box_->Fault("busy");
  EXPECT_EQ(dll.DeleteAllFiles(), 1);
  // Status 400 is 3 here, while the uploads turn it into 5.
  box_->Fault("status:400");
  EXPECT_EQ(dll.DeleteAllFiles(), 3);
  std::vector<std::string> requests = box_->Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0], "GET /delfiles.cgi HTTP/1.0\r\n\r\n");
}

TEST_F(LancabBoxTest, RunScriptPostsEncodedParametersAndReturnsTheReply) {
  LockBox();
  box_->Reply("OK 42");
  // The literal is split after each null on purpose: "\0" followed directly by "1" would be read
  // as the single octal escape "\01", and the first value would be lost.
  char block[] =
      "ComPar_port\0"
      "1\0"
      "text\0"
      "a b\x7f\xc1\0";
  char out[100];
  // The size passed is one less than the buffer, which leaves room for the closing null when a
  // reply fills it exactly.
  ASSERT_EQ(dll.RunScript(1, out, 99, block, 2), 0);
  EXPECT_STREQ(out, "OK 42");
  std::vector<std::string> requests = box_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The space becomes %20 and 0x7f becomes %7F, while 0xc1 loses its top bit and goes out as "A"
  // (0x41). The length counts the line end too: 13 for the first pair, 1 for "&", 14 for the
  // second pair and 2 for "\r\n" make 30.
  EXPECT_EQ(requests[0],
            "POST /script01.cgi HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: 30\r\n\r\nComPar_port=1&text=a%20b%7FA\r\n");
}

TEST_F(LancabBoxTest, RunScriptWithoutParametersUsesGet) {
  LockBox();
  char out[16];
  // The script number is written with two digits: 12 gives script12.cgi, and 1 gives script01.cgi
  // elsewhere.
  ASSERT_EQ(dll.RunScript(12, out, 15, nullptr, 0), 0);
  EXPECT_STREQ(out, "OK");
  std::vector<std::string> requests = box_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], "GET /script12.cgi HTTP/1.0\r\n\r\n");
}

TEST_F(LancabBoxTest, RunScriptReplyLengths) {
  LockBox();
  struct Case {
    size_t replyLength;
    unsigned outSize;
    size_t stored;
  };
  const Case cases[] = {
      {10, 10, 10},       // fits exactly
      {11, 10, 9},        // one more: cut to out size - 1
      {600, 100, 99},     // more than the first answer part
      {5000, 8000, 5000}  // several parts, all kept
  };
  for (const Case& c : cases) {
    std::string reply(c.replyLength, 'r');
    // Running letters instead of one repeated character, so that parts put together wrongly or
    // lost would show in the comparison.
    for (size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<char>('a' + i % 26);
    box_->Reply(reply);
    // One byte more than the size passed: a reply of exactly 10 bytes is stored whole and its null
    // lands at index 10. The "#" filling makes a missing null visible, as the string read back
    // would not end where it should.
    std::vector<char> out(c.outSize + 1, '#');
    ASSERT_EQ(dll.RunScript(3, out.data(), c.outSize, nullptr, 0), 0) << c.replyLength;
    EXPECT_EQ(std::string(out.data()), reply.substr(0, c.stored)) << c.replyLength;
  }
}

TEST_F(LancabBoxTest, RunScriptFailures) {
  LockBox();
  struct Case {
    const char* fault;
    int result;
  };
  // A 404 has its own result, 6, as the script itself may be absent; the uploads and the lock
  // report 404 as 3.
  const Case cases[] = {{"status:404", 6}, {"busy", 1},       {"status:500", 3},
                        {"status:401", 3}, {"longheader", 5}, {"drop", 5}};
  for (const Case& c : cases) {
    box_->Fault(c.fault);
    char out[16];
    EXPECT_EQ(dll.RunScript(4, out, 15, nullptr, 0), c.result) << c.fault;
  }
  char block[] = "a\0b\0";
  char out[16];
  // A block with a count of 0 contradicts itself and is refused as a bad parameter (2), although
  // the "drop" fault would otherwise give 5.
  EXPECT_EQ(dll.RunScript(4, out, 15, block, 0), 2);
}

TEST_F(LancabBoxTest, SetPasswordBodies) {
  LockBox();
  // 93 characters is the longest password accepted, as in ConnectLancab, and here it holds for
  // both passwords.
  std::string longest(93, 'q');
  ASSERT_EQ(dll.SetPassword("u1", nullptr), 0);
  ASSERT_EQ(dll.SetPassword(nullptr, "a1"), 0);
  ASSERT_EQ(dll.SetPassword(longest.c_str(), longest.c_str()), 0);
  // With both passwords null there is nothing to set: success, and no request. The overlong one
  // below sends none either, so only three requests are expected.
  EXPECT_EQ(dll.SetPassword(nullptr, nullptr), 0);
  std::string tooLong(94, 'q');
  EXPECT_EQ(dll.SetPassword(tooLong.c_str(), nullptr), 2);
  std::vector<std::string> requests = box_->Requests();
  ASSERT_EQ(requests.size(), 3u);
  // "user:u1" gives 12 characters of Base64, and two line ends make the body 16 bytes. A null
  // password is left out of the body instead of being sent empty.
  EXPECT_EQ(requests[0], "POST /passw.cgi HTTP/1.0\r\nContent-Length: 16\r\n\r\ndXNlcjp1MQ==\r\n\r\n");
  EXPECT_EQ(requests[1], "POST /passw.cgi HTTP/1.0\r\nContent-Length: 16\r\n\r\nYWRtaW46YTE=\r\n\r\n");
  EXPECT_EQ(requests[2].substr(0, 47), "POST /passw.cgi HTTP/1.0\r\nContent-Length: 270\r\n");
  // 47 bytes up to the end of the length line, 2 for the blank line and 270 of body. Both
  // passwords give 132 characters of Base64 each, 264 together, which leaves 6 bytes for line
  // ends.
  EXPECT_EQ(requests[2].size(), 47u + 2 + 270);
  box_->Fault("busy");
  EXPECT_EQ(dll.SetPassword("u1", nullptr), 1);
}

// ---- the tunnel -----------------------------------------------------------

TEST_F(LancabBoxTest, TunnelSetsTheFormAndCarriesBytesBothWays) {
  int tunnelPort = EnvPort("NETBOX_TUNNEL");
  // 10000 is no usual rate: it goes out as 6, whereas 9600 gives 5. Parity 0, 1 and 2 become N, O
  // and E.
  ASSERT_EQ(dll.LC2_ConnectLancab(("http://" + BoxUrl() + "/x").c_str(), tunnelPort, 10000, 2, nullptr), 0);
  std::vector<std::string> requests = box_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], "GET /iChiphtml/forms.htm?LPRT=" + std::to_string(tunnelPort) +
                             "&SNSI=6,8,E,1,0 HTTP/1.0\r\n\r\n");
  ASSERT_TRUE(WaitUntil([&] { return box_->TunnelState() == "open"; }));

  // The literal is split because "\x02ABC" would be read as one long hex escape. The length is
  // given since a null byte is part of the data.
  std::string toInstrument(
      "\x01\x02"
      "ABC\x00\xff",
      7);
  EXPECT_EQ(dll.LC2_SendBytes(toInstrument.data(), 7), 1);
  ASSERT_TRUE(WaitUntil([&] { return box_->TunnelReceived().size() >= 7; }));
  EXPECT_EQ(box_->TunnelReceived(), toInstrument);

  std::string fromInstrument("\x10\x00reply\xfe", 8);
  ASSERT_TRUE(box_->TunnelSend(fromInstrument));
  EXPECT_EQ(ReadTunnel(8), fromInstrument);
  char buffer[4];
  // 0 means an open tunnel with nothing left to read, unlike the -1 of a closed one.
  EXPECT_EQ(dll.LC2_ReadBytes(buffer, 4), 0);
}

TEST_F(LancabBoxTest, TunnelReopensOnlyForNewSettings) {
  OpenTunnel();
  // A null address asks for a reopen with the stored address and port. The rate and parity are the
  // same as before, so nothing is sent and the running tunnel stays.
  EXPECT_EQ(dll.LC2_ConnectLancab(nullptr, 0, 9600, 0, nullptr), 0);
  EXPECT_TRUE(box_->Requests().empty());
  EXPECT_EQ(box_->TunnelCount(), 0);

  EXPECT_EQ(dll.LC2_ConnectLancab(nullptr, 0, 9600, 1, nullptr), 0);
  std::vector<std::string> requests = box_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], "GET /iChiphtml/forms.htm?LPRT=" + std::to_string(EnvPort("NETBOX_TUNNEL")) +
                             "&SNSI=5,8,O,1,0 HTTP/1.0\r\n\r\n");
  // The state alone would not do, since the old tunnel was "open" as well. The count starts at 0
  // after OpenTunnel's clear, so 1 means that the new one has arrived.
  EXPECT_TRUE(WaitUntil([&] { return box_->TunnelCount() == 1 && box_->TunnelState() == "open"; }));
  EXPECT_EQ(dll.LC2_SendBytes("x", 1), 1);
}

TEST_F(LancabBoxTest, TunnelRefusesBadParametersWithoutSending) {
  std::string url = BoxUrl();
  std::string longUrl(261, 'b');
  std::string longProxy(261, 'c');
  struct Case {
    const char* url;
    int port;
    int parity;
    const char* proxy;
  };
  // Ports 999 and 50001 lie just outside the range, and parity must be 0, 1 or 2. An empty address
  // is an error, whereas a null one asks for a reopen.
  const Case cases[] = {
      {url.c_str(), 999, 0, nullptr},
      {url.c_str(), 50001, 0, nullptr},
      {url.c_str(), 2000, 3, nullptr},
      {url.c_str(), 2000, -1, nullptr},
      {"", 2000, 0, nullptr},
      {longUrl.c_str(), 2000, 0, nullptr},
      {url.c_str(), 2000, 0, longProxy.c_str()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dll.LC2_ConnectLancab(c.url, c.port, 9600, c.parity, c.proxy), 2) << c.port;
  }
  EXPECT_TRUE(box_->Requests().empty());
  // The ends of the port range pass the checks: the form goes out, the
  // tunnel port itself does not answer.
  for (int port : {1000, 50000}) {
    box_->Clear();
    EXPECT_EQ(dll.LC2_ConnectLancab(url.c_str(), port, 9600, 0, nullptr), 5) << port;
    ASSERT_EQ(box_->Requests().size(), 1u);
    // The "&" ends the number, so that 1000 is not found inside a longer one such as 10000.
    EXPECT_NE(box_->Requests()[0].find("LPRT=" + std::to_string(port) + "&"), std::string::npos);
  }
}

TEST_F(LancabBoxTest, RefusedTunnelIsReportedAndStaysClosed) {
  EXPECT_EQ(dll.LC2_ConnectLancab(BoxUrl().c_str(), EnvPort("NETBOX_DEAD"), 9600, 0, nullptr), 5);
  char buffer[8];
  EXPECT_EQ(dll.LC2_ReadBytes(buffer, 8), -1);
  EXPECT_EQ(dll.LC2_SendBytes("x", 1), 3);

  // Empties the log, so that the single request expected at the end is the form of the second
  // attempt: the form goes out although the tunnel then fails.
  box_->Clear();
  box_->Fault("refuse");
  EXPECT_EQ(dll.LC2_ConnectLancab(BoxUrl().c_str(), EnvPort("NETBOX_TUNNEL"), 9600, 0, nullptr), 5);
  EXPECT_EQ(dll.LC2_ReadBytes(buffer, 8), -1);
  EXPECT_EQ(box_->Requests().size(), 1u);
}

TEST_F(LancabBoxTest, ReopenWithUnchangedSettingsDoesNothingWhateverTheTunnel) {
  // The serial settings of the last accepted call are stored even when the
  // box or the tunnel port then fails; a reopen with the same settings has
  // nothing to change, open tunnel or not.
  int tunnelPort = EnvPort("NETBOX_TUNNEL");
  // Each step leaves 9600 baud without parity as the stored settings, but no open tunnel. The
  // order counts: the first case also stores the dead port, so it must not come last, as the final
  // reopen needs the real tunnel port.
  struct Case {
    const char* name;
    std::function<void()> before;
  };
  const Case cases[] = {
      {"refused tunnel port",
       [&] { dll.LC2_ConnectLancab(BoxUrl().c_str(), EnvPort("NETBOX_DEAD"), 9600, 0, nullptr); }},
      {"busy box",
       [&] {
         box_->Fault("busy");
         dll.LC2_ConnectLancab(BoxUrl().c_str(), tunnelPort, 9600, 0, nullptr);
         box_->Fault("none");
       }},
      {"closed tunnel",
       [&] {
         dll.LC2_ConnectLancab(BoxUrl().c_str(), tunnelPort, 9600, 0, nullptr);
         dll.CloseConnection();
       }},
  };
  for (const Case& c : cases) {
    c.before();
    box_->Clear();
    EXPECT_EQ(dll.LC2_ConnectLancab(nullptr, 0, 9600, 0, nullptr), 0) << c.name;
    EXPECT_TRUE(box_->Requests().empty()) << c.name;
    EXPECT_EQ(box_->TunnelCount(), 0) << c.name;
    // The reopen reported success, yet there is no tunnel: sending gives 3.
    EXPECT_EQ(dll.LC2_SendBytes("x", 1), 3) << c.name;
  }
  // Other settings set the box up again with the stored address and port.
  EXPECT_EQ(dll.LC2_ConnectLancab(nullptr, 0, 9600, 2, nullptr), 0);
  std::vector<std::string> requests = box_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].find("LPRT=" + std::to_string(tunnelPort) + "&SNSI=5,8,E,"), std::string::npos);
  EXPECT_TRUE(WaitUntil([&] { return box_->TunnelState() == "open"; }));
}

TEST_F(LancabBoxTest, TunnelFormAnswersMapToResults) {
  struct Case {
    const char* fault;
    int result;
  };
  // A dropped answer is a reset on Windows (5); Wine reports the reset as
  // an orderly close, and the cut answer then lacks "I/OK" (3).
  const Case cases[] = {{"noiok", 3}, {"busy", 1}, {"status:500", 3}, {"drop", -1}};
  for (const Case& c : cases) {
    box_->Fault(c.fault);
    // Passing the address makes the library send the form each time. A reopen with null would find
    // the settings unchanged and return 0 without asking the box.
    int result = dll.LC2_ConnectLancab(BoxUrl().c_str(), EnvPort("NETBOX_TUNNEL"), 9600, 0, nullptr);
    if (c.result >= 0) {
      EXPECT_EQ(result, c.result) << c.fault;
    } else {
      EXPECT_TRUE(result == 3 || result == 5) << result;
    }
    char buffer[8];
    EXPECT_EQ(dll.LC2_ReadBytes(buffer, 8), -1) << c.fault;
  }
  EXPECT_EQ(box_->TunnelCount(), 0);
}

TEST_F(LancabBoxTest, SlowFormAnswerFails) {
  dll.SetTimeout(1);
  box_->Fault("slow");
  // As with ConnectLancab, a late answer is a communication error (5) here, not the time-out
  // result (4) of the other requests.
  EXPECT_EQ(dll.LC2_ConnectLancab(BoxUrl().c_str(), EnvPort("NETBOX_TUNNEL"), 9600, 0, nullptr), 5);
}

TEST_F(LancabBoxTest, TunnelThroughAProxyConnectsStraightToTheBox) {
  std::string proxy = BoxUrl();
  int tunnelPort = EnvPort("NETBOX_TUNNEL");
  ASSERT_EQ(dll.LC2_ConnectLancab("127.0.0.1:81", tunnelPort, 300, 0, proxy.c_str()), 0);
  std::vector<std::string> requests = box_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], "GET http://127.0.0.1:81/iChiphtml/forms.htm?LPRT=" + std::to_string(tunnelPort) +
                             "&SNSI=3,8,N,1,0 HTTP/1.0\r\n\r\n");
  EXPECT_TRUE(WaitUntil([&] { return box_->TunnelState() == "open"; }));
  // A reopen uses the stored proxy.
  box_->Clear();
  ASSERT_EQ(dll.LC2_ConnectLancab(nullptr, 0, 230400, 0, nullptr), 0);
  ASSERT_EQ(box_->Requests().size(), 1u);
  // 49 characters reach up to and including "LPRT=". The absolute address shows that the proxy is
  // still used; the rate of 230400 goes out as 9, and 300 above as 3.
  EXPECT_EQ(box_->Requests()[0].substr(0, 49), "GET http://127.0.0.1:81/iChiphtml/forms.htm?LPRT=");
  EXPECT_NE(box_->Requests()[0].find("SNSI=9,8,N"), std::string::npos);
}

TEST_F(LancabBoxTest, PeerThatClosesLeavesTheTunnelToTheCaller) {
  box_->Fault("tunnel-close");
  ASSERT_EQ(dll.LC2_ConnectLancab(BoxUrl().c_str(), EnvPort("NETBOX_TUNNEL"), 9600, 0, nullptr), 0);
  ASSERT_TRUE(WaitUntil([&] { return box_->TunnelCount() == 1; }));
  // Gives the close time to reach the library, so that the read below is made after it and not
  // before.
  Sleep(300);
  char buffer[8];
  // Still connected: reads find nothing, sends fail sooner or later.
  EXPECT_EQ(dll.LC2_ReadBytes(buffer, 8), 0);
  int sendResult = 1;
  // The first sends after the close can still be accepted by the local system; only the reset that
  // answers them makes a later one fail. A failed send on a tunnel that still counts as open is 0,
  // without any tunnel it is 3.
  WaitUntil([&] { return (sendResult = dll.LC2_SendBytes("abc", 3)) == 0; }, 2000);
  EXPECT_EQ(sendResult, 0);
  EXPECT_EQ(dll.CloseConnection(), 0);
  EXPECT_EQ(dll.CloseConnection(), 0);
  EXPECT_EQ(dll.LC2_ReadBytes(buffer, 8), -1);
}

TEST_F(LancabBoxTest, BytesSentByTheBoxBeforeItClosesAreKept) {
  OpenTunnel();
  ASSERT_TRUE(box_->TunnelSend("last words"));
  // Set only after the bytes are on their way, so that the close follows them. The library has to
  // hand out all 10 bytes even if the connection has ended by then.
  box_->Command("fault tunnel-close");
  EXPECT_EQ(ReadTunnel(10), "last words");
}

TEST_F(LancabBoxTest, CloseConnectionEndsTheTunnelWithoutARequest) {
  OpenTunnel();
  EXPECT_EQ(dll.CloseConnection(), 0);
  // The box notices the close a little later than the library, so its state is polled.
  EXPECT_TRUE(WaitUntil([&] { return box_->TunnelState() == "closed"; }));
  EXPECT_EQ(dll.CloseConnection(), 0);
  EXPECT_TRUE(box_->Requests().empty());
  char buffer[8];
  EXPECT_EQ(dll.LC2_ReadBytes(buffer, 8), -1);
  EXPECT_EQ(dll.LC2_SendBytes("x", 1), 3);
}

TEST_F(LancabBoxTest, ConnectLancabStopsTheTunnelFirst) {
  OpenTunnel();
  ASSERT_EQ(dll.ConnectLancab(BoxUrl().c_str(), 1, "pw", nullptr), 0);
  EXPECT_TRUE(WaitUntil([&] { return box_->TunnelState() == "closed"; }));
  EXPECT_EQ(dll.LC2_SendBytes("x", 1), 3);
  char buffer[8];
  EXPECT_EQ(dll.LC2_ReadBytes(buffer, 8), -1);
  // Requests still work and bytes meant for the old tunnel go nowhere.
  box_->TunnelSend("late");
  char out[16];
  EXPECT_EQ(dll.RunScript(1, out, 15, nullptr, 0), 0);
  EXPECT_STREQ(out, "OK");
}

std::string ReadLog() {
  // Opened as binary so that the line ends stay "\r\n", which the searches in the log rely on. A
  // log that cannot be opened gives an empty text.
  std::ifstream log("C:\\Temp\\LancabDump.txt", std::ios::binary);
  std::stringstream text;
  text << log.rdbuf();
  return text.str();
}

TEST_F(LancabBoxTest, ReaderStopsWhileBytesKeepComing) {
  box_->Fault("tunnel-flood");
  int tunnelPort = EnvPort("NETBOX_TUNNEL");
  ASSERT_EQ(dll.LC2_ConnectLancab(BoxUrl().c_str(), tunnelPort, 9600, 0, nullptr), 0);
  // Waiting for the first bytes makes sure that the reader is at work before it is told to stop.
  EXPECT_FALSE(ReadTunnel(1).empty());
  // New settings close the busy tunnel and open another.
  ASSERT_EQ(dll.LC2_ConnectLancab(nullptr, 0, 19200, 0, nullptr), 0);
  EXPECT_FALSE(ReadTunnel(1).empty());
  // Back to HTTP mode while the reader is busy: it stops first.
  ASSERT_EQ(dll.ConnectLancab(BoxUrl().c_str(), 1, "pw", nullptr), 0);
  char buffer[8];
  EXPECT_EQ(dll.LC2_ReadBytes(buffer, 8), -1);
  ASSERT_EQ(dll.LC2_ConnectLancab(BoxUrl().c_str(), tunnelPort, 9600, 0, nullptr), 0);
  EXPECT_FALSE(ReadTunnel(1).empty());
  EXPECT_EQ(dll.CloseConnection(), 0);
  EXPECT_EQ(dll.LC2_ReadBytes(buffer, 8), -1);
  // Ends the flood, so that the box can settle and report the tunnel as closed.
  box_->Fault("none");
  EXPECT_TRUE(WaitUntil([&] { return box_->TunnelState() == "closed"; }));
  // Every reader saw its stop request in time; none was left running.
  EXPECT_EQ(ReadLog().find("did not stop"), std::string::npos);
}

TEST_F(LancabBoxTest, HttpExportsRefuseInTunnelMode) {
  OpenTunnel();
  char out[16];
  char block[] = "a\0b\0";
  // In tunnel mode these five give 3 without sending anything. ConnectLancab is not among them, as
  // it is the way back to HTTP mode.
  EXPECT_EQ(dll.UploadFile("x", "f", 1, 0), 3);
  EXPECT_EQ(dll.DeleteAllFiles(), 3);
  EXPECT_EQ(dll.UploadScript("x", 1, 1), 3);
  EXPECT_EQ(dll.RunScript(1, out, 15, block, 1), 3);
  EXPECT_EQ(dll.SetPassword("u", "a"), 3);
  EXPECT_TRUE(box_->Requests().empty());
}

TEST_F(LancabBoxTest, FullRingKeepsTheNewestBytes) {
  OpenTunnel();
  std::string burst(10000, '\0');
  for (size_t i = 0; i < burst.size(); ++i) burst[i] = static_cast<char>(i % 241);
  ASSERT_TRUE(box_->TunnelSend(burst));
  // The reader takes the bytes within a few rounds of 100 ms.
  Sleep(1500);
  std::vector<char> buffer(20000);
  int n = dll.LC2_ReadBytes(buffer.data(), 20000);
  // The ring holds 9999 bytes, so of 10000 the oldest one is pushed out and the rest begins at
  // index 1. The buffer is larger than that, so the count shows the ring's limit and not the
  // buffer's.
  ASSERT_EQ(n, 9999);
  EXPECT_EQ(std::string(buffer.data(), n), burst.substr(1));
}

TEST_F(LancabBoxTest, LogNamesCallsAndResults) {
  // An unusual word as password, so that a match in the log could come from nowhere else.
  ASSERT_EQ(dll.ConnectLancab(BoxUrl().c_str(), 1, "Geheimwort", nullptr), 0);
  dll.CloseConnection();
  std::string text = ReadLog();
  EXPECT_NE(text.find(" Dll started\r\n"), std::string::npos);
  EXPECT_NE(text.find("ConnectLancab ret=0 OK\r\n"), std::string::npos);
  // Control characters of received data are written as hex in angle brackets, so a line end
  // appears as <0D><0A> and does not break the log's own lines.
  EXPECT_NE(text.find("received: HTTP/1.0 200 OK<0D><0A>"), std::string::npos);
  // The password itself stays out of the log.
  EXPECT_EQ(text.find("Geheimwort"), std::string::npos);
}

}  // namespace
