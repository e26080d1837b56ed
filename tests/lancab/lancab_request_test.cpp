// Request texts of the network-box client and the tunnel's receive ring.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lancab/box_request.h"
#include "lancab/tunnel_ring.h"

using namespace lancab;

// The length modulo three decides the padding: one byte left over gives two characters and two
// equals signs, two give three and one. The last row holds bytes above 0x7F, which would spoil the
// table index if taken as negative chars.
TEST(LancabBase64, EncodesRfcVectorsAndPadding) {
    struct Case { const char* text; const char* base64; };
    const Case cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {"user:", "dXNlcjo="}, {"admin:", "YWRtaW46"}, {"user:secret", "dXNlcjpzZWNyZXQ="},
        {"\xff\xfe", "//4="},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodeBase64(c.text), c.base64) << c.text;
}

// 0x101 differs from 1 only above the low byte, so it still picks user, while 2 and 7 both pick
// admin. A null password counts as empty and leaves the colon at the end.
TEST(LancabBase64, LockCredentialsUseOnlyTheLowByteOfTheLockKind) {
    EXPECT_EQ(LockCredentials(1, "pw"), EncodeBase64("user:pw"));
    EXPECT_EQ(LockCredentials(0x101, "pw"), EncodeBase64("user:pw"));
    EXPECT_EQ(LockCredentials(2, "pw"), EncodeBase64("admin:pw"));
    EXPECT_EQ(LockCredentials(1, nullptr), "dXNlcjo=");
    EXPECT_EQ(LockCredentials(7, nullptr), "YWRtaW46");
}

// The scheme goes in either letter case, the path is cut off, and the colon splits host from port.
// An invalid port such as 70000 still leaves the host filled in; the port is compared for valid
// rows alone.
TEST(LancabTarget, ParsesSchemePathAndPort) {
    struct Case { const char* text; int defaultPort; const char* host; int port; bool valid; };
    const Case cases[] = {
        {"box.local", 80, "box.local", 80, true},
        {"HTTP://box.local/some/path", 80, "box.local", 80, true},
        {"hTtP://10.1.2.3:81/x", 80, "10.1.2.3", 81, true},
        {"10.1.2.3:81", 80, "10.1.2.3", 81, true},
        {"proxy.example", 8080, "proxy.example", 8080, true},
        {"", 80, "", 80, false},
        {"http://", 80, "", 80, false},
        {":80", 80, "", 80, false},
        {"box:0", 80, "box", 0, false},
        {"box:70000", 80, "box", 0, false},
        {"box:abc", 80, "box", 0, false},
    };
    for (const Case& c : cases) {
        TargetText t = ParseTargetText(c.text, c.defaultPort);
        EXPECT_EQ(t.host, c.host) << c.text;
        EXPECT_EQ(t.valid, c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(t.port, c.port) << c.text;
        }
    }
}

TEST(LancabTarget, BoxHostKeepsPortAndTunnelHostDropsIt) {
    EXPECT_EQ(BoxHostOf("HTTP://box:81/path/x"), "box:81");
    EXPECT_EQ(BoxHostOf("box"), "box");
    EXPECT_EQ(TunnelHostOf("http://box:81/path"), "box");
    EXPECT_EQ(TunnelHostOf("10.0.0.5"), "10.0.0.5");
}

// A proxy learns the target server from the request line, so there the line needs the full URL;
// sent straight to the box, the path is enough.
TEST(LancabRequest, RequestLineIsAbsoluteOnlyThroughAProxy) {
    EXPECT_EQ(RequestLine("GET", "/lock.cgi", false, ""), "GET /lock.cgi HTTP/1.0\r\n");
    EXPECT_EQ(RequestLine("POST", "/passw.cgi", true, "box:81"),
              "POST http://box:81/passw.cgi HTTP/1.0\r\n");
}

TEST(LancabRequest, ScriptParametersAreFormEncoded) {
    struct Case { std::vector<char> block; int count; const char* body; };
    // Lays out name, zero, value, zero; the + 1 copies the closing zero. The count is in pairs, so
    // four texts go with 2.
    auto block = [](std::initializer_list<const char*> texts) {
        std::vector<char> b;
        for (const char* t : texts) b.insert(b.end(), t, t + std::char_traits<char>::length(t) + 1);
        return b;
    };
    // Bytes are cut to seven bits before encoding: 0xC1 becomes 0x41, the letter A, and 0x80
    // becomes 0, sent as %00.
    const Case cases[] = {
        {block({"ComPar_port", "1"}), 1, "ComPar_port=1\r\n"},
        {block({"a", "1", "b", "-2"}), 2, "a=1&b=-2\r\n"},
        {block({"v", "a b"}), 1, "v=a%20b\r\n"},
        {block({"v", "x\x7fy"}), 1, "v=x%7Fy\r\n"},
        {block({"v", "\xc1"}), 1, "v=A\r\n"},
        {block({"v", "\x80"}), 1, "v=%00\r\n"},
        {block({"v", "\"\\`#%&+/:;<=>?@[^{|}~\t"}), 1,
         "v=%22%5C%60%23%25%26%2B%2F%3A%3B%3C%3D%3E%3F%40%5B%5E%7B%7C%7D%7E%09\r\n"},
        {block({"v", "]!$'()*,-._09azAZ"}), 1, "v=]!$'()*,-._09azAZ\r\n"},
        {block({"", ""}), 1, "=\r\n"},
    };
    for (const Case& c : cases) {
        // Encoding changes the block in place, so it gets a copy of the const case.
        std::vector<char> b = c.block;
        EXPECT_EQ(EncodeScriptParams(b.data(), c.count), c.body);
    }
}

// A masked 0x80 is zero, the byte that also ends a text. Simply written back, it would cut the
// value to A on the second call; the equal body shows that the b behind it is still found.
TEST(LancabRequest, ScriptParametersAreMaskedInTheBlockAndStayReusable) {
    std::vector<char> b = {'n', 0, '\xc1', '\x80', 'b', 0};
    std::string first = EncodeScriptParams(b.data(), 1);
    EXPECT_EQ(first, "n=A%00b\r\n");
    EXPECT_EQ(b[2], 'A');
    // The caller runs the same block again after a failure: same body.
    EXPECT_EQ(EncodeScriptParams(b.data(), 1), first);
}

// A null password leaves its line out, user comes before admin, and one more CR LF closes the
// body.
TEST(LancabRequest, PasswordBodyHoldsTheLongestPasswords) {
    EXPECT_EQ(PasswordBody(nullptr, nullptr), "\r\n");
    EXPECT_EQ(PasswordBody("pw", nullptr), EncodeBase64("user:pw") + "\r\n\r\n");
    EXPECT_EQ(PasswordBody(nullptr, "pw"), EncodeBase64("admin:pw") + "\r\n\r\n");
    std::string longest(kMaxPasswordLength, 'p');
    std::string body = PasswordBody(longest.c_str(), longest.c_str());
    EXPECT_EQ(body, EncodeBase64("user:" + longest) + "\r\n" + EncodeBase64("admin:" + longest) +
                        "\r\n\r\n");
    // 132 characters are 44 groups of four, so prefix and password together take 97 to 99 bytes in
    // both lines.
    EXPECT_EQ(body.size(), 132u + 2 + 132 + 2 + 2);
}

// HTTP/1.0 and its blank take nine characters and the code three, so the eleven of HTTP/1.0 20
// give 0. A code such as 302 gives 0 as well.
TEST(LancabRequest, StatusComesFromTheFirstTwelveCharacters) {
    struct Case { const char* answer; int status; };
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\n", 200}, {"HTTP/1.0 401", 401}, {"HTTP/1.0 403 Forbidden", 403},
        {"HTTP/1.0 404 x", 404},      {"HTTP/1.0 400", 400}, {"HTTP/1.0 500", 500},
        {"HTTP/1.1 200 OK", 0},       {"HTTP/1.0 302", 0},   {"HTTP/1.0 20", 0}, {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnswerStatus(c.answer, std::char_traits<char>::length(c.answer)), c.status)
            << c.answer;
    }
}

// A rate between two steps moves up: 10000 shares code 6 with 19200. Above 115200 the code stays
// at 9.
TEST(LancabTunnelForm, BaudCodeIsTheFirstRateAtLeastTheRequestedOne) {
    struct Case { int baud; int code; };
    const Case cases[] = {{300, 3},     {2400, 3},    {2401, 4},   {9600, 5},     {10000, 6},
                          {19200, 6},   {38400, 7},   {57600, 8},  {115200, 9},   {230400, 9}};
    for (const Case& c : cases) EXPECT_EQ(BaudCode(c.baud), c.code) << c.baud;
}

TEST(LancabTunnelForm, RequestNamesPortBaudCodeAndParity) {
    EXPECT_EQ(TunnelFormRequest(false, "", 2000, 9600, 0),
              "GET /iChiphtml/forms.htm?LPRT=2000&SNSI=5,8,N,1,0 HTTP/1.0\r\n\r\n");
    EXPECT_EQ(TunnelFormRequest(false, "", 50000, 115200, 1),
              "GET /iChiphtml/forms.htm?LPRT=50000&SNSI=9,8,O,1,0 HTTP/1.0\r\n\r\n");
    EXPECT_EQ(TunnelFormRequest(true, "box:81", 1000, 2400, 2),
              "GET http://box:81/iChiphtml/forms.htm?LPRT=1000&SNSI=3,8,E,1,0 HTTP/1.0\r\n\r\n");
}

// Both functions append and take a length. 0xAB must give two digits, so its sign must not be
// carried along when it is widened.
TEST(LancabLogText, PrintableAndHexForms) {
    std::string printable;
    AppendPrintable(printable, "OK\r\n\x7f", 5);
    EXPECT_EQ(printable, "OK<0D><0A><7F>");
    std::string hex;
    AppendHexGroups(hex, "\x01\xab", 2);
    EXPECT_EQ(hex, "01 AB ");
}

// A round reads up to 100 bytes but finds 97, so the ring is empty again and nothing is
// overwritten. The pattern has the prime period 251, so swapped chunks would show.
TEST(LancabRing, KeepsOrderAcrossTheWrap) {
    TunnelRing ring;
    std::vector<char> out(100);
    std::string written;
    std::string read;
    // Many rounds of 97 in / up to 100 out pass the end of the ring several times.
    for (int round = 0; round < 400; ++round) {
        char chunk[97];
        for (int i = 0; i < 97; ++i) chunk[i] = static_cast<char>((round * 97 + i) % 251);
        ring.Write(chunk, 97);
        written.append(chunk, 97);
        int n = ring.Read(out.data(), 100);
        read.append(out.data(), n);
    }
    EXPECT_EQ(read, written);
    EXPECT_TRUE(ring.Empty());
    EXPECT_EQ(ring.Read(out.data(), 100), 0);
}

// One byte more than fits: the oldest, in[0], gives way and in[1] to in[9999] remain. The read
// asks for 20000, so the limit is the ring's own.
TEST(LancabRing, FullRingKeepsTheNewest9999Bytes) {
    TunnelRing ring;
    std::vector<char> in(10000);
    for (int i = 0; i < 10000; ++i) in[i] = static_cast<char>(i % 253);
    ring.Write(in.data(), 10000);
    std::vector<char> out(20000);
    int n = ring.Read(out.data(), 20000);
    ASSERT_EQ(n, 9999);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + n, in.begin() + 1));
}

TEST(LancabRing, ReadStopsAtTheMaximum) {
    TunnelRing ring;
    ring.Write("abcdef", 6);
    char out[4];
    EXPECT_EQ(ring.Read(out, 4), 4);
    EXPECT_EQ(std::string(out, 4), "abcd");
    EXPECT_EQ(ring.Read(out, 4), 2);
    EXPECT_EQ(std::string(out, 2), "ef");
}
