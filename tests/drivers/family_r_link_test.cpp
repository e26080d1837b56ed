// Family R line protocol: framing, replies, exchanges and the port scan.
#include <gtest/gtest.h>

#include "drivers/family_r/vxl_link.h"
#include "tests/drivers/fake_vxl_meter.h"

using vt_test::FakeMeter;
using vt_test::MeterFrame;

namespace {

// Checks how family R lines are framed, stuffed, read back and retried, using fake meters in place
// of real ports. The framing and identity tests call plain functions and need no port. The fixture
// tests first set up FakeMeter objects, then run a scan that fills the device list in VxlLink(),
// and only then exchange lines or inject raw bytes. That shared link state also holds the last
// error text and the port settings, so a scan has to come before an exchange.
class VxlLinkTest : public vt_test::VxlFixture {};

// Adds modulo 256. A correct frame gives 0 only when its check byte, CR and LF are all included.
uint8_t Sum(const std::vector<uint8_t>& unstuffed) {
  uint8_t sum = 0;
  for (uint8_t b : unstuffed) sum = static_cast<uint8_t>(sum + b);
  return sum;
}

TEST(VxlFraming, CheckByteMakesTheLineSumZeroAndIsStuffedWhenSpecial) {
  std::vector<uint8_t> frame = MeterFrame("SET?", false);
  ASSERT_EQ(frame.size(), 8u);
  EXPECT_EQ(std::string(frame.begin(), frame.begin() + 5), "SET?$");
  EXPECT_EQ(Sum(frame), 0);
  EXPECT_EQ(frame[6], '\r');
  EXPECT_EQ(frame[7], '\n');
  // 0xBB gives the check byte 0x0A, which travels as FE F5; the same for
  // '$' (0x24) and 0xFE.
  struct Case {
    uint8_t text;
    uint8_t second;
  } cases[] = {{0xBB, 0xF5}, {0xA1, 0xDB}, {0xC7, 0x01}};
  // The check byte brings text, '$', CR and LF to zero: 0xBB + 0x24 + 0x0D + 0x0A is 0xF6 modulo
  // 256, which leaves 0x0A. An escaped byte travels as 0xFE and its complement, 0xFF - 0x0A =
  // 0xF5, so the frame has 6 bytes instead of 5.
  for (const Case& c : cases) {
    uint8_t out[16];
    int n = VxlFrameLine(&c.text, 1, 0, out);
    ASSERT_EQ(n, 6) << int(c.text);
    EXPECT_EQ(out[2], 0xFE);
    EXPECT_EQ(out[3], c.second);
  }
  uint8_t plain[16];
  EXPECT_EQ(VxlFrameLine(reinterpret_cast<const uint8_t*>("AB"), 2, 1, plain), 4);
  // Each byte value must survive the round trip. A result of 1 means the byte went out unchanged;
  // otherwise the second byte alone carries the value.
  for (int b = 0; b < 256; ++b) {
    uint8_t stuffed[2];
    int n = StuffByte(stuffed, static_cast<uint8_t>(b));
    EXPECT_EQ(n == 1 ? stuffed[0] : UnstuffByte(stuffed[1]), b);
  }
  EXPECT_EQ(UnstuffByte(0x02), -1);
}

TEST(VxlIdentity, ModelNameAndRoundedVersion) {
  EXPECT_EQ(VxlModelOfIdentity("MAKER,VXL 240,RV240 SN 1,SW: 1.15"), 3);
  EXPECT_EQ(VxlModelOfIdentity("MAKER,LOGGER,ENERGY LOGGER E,SW: 2.01"), 11);
  EXPECT_EQ(VxlModelOfIdentity("MAKER,OTHER,XX,SW: 1.0"), -1);
  // 1.15 is 1.1499... in binary: rounded, not cut.
  EXPECT_EQ(VxlVersionOfIdentity("A,B,C,SW: 1.15"), 115);
  EXPECT_EQ(VxlVersionOfIdentity("A,B,C,SW: 9.99"), 999);
  // A version above 9.99 gives 0, the same as an identity without a version.
  EXPECT_EQ(VxlVersionOfIdentity("A,B,C,SW: 10.0"), 0);
  EXPECT_EQ(VxlVersionOfIdentity("A,B,C"), 0);
  char name[100];
  EXPECT_EQ(VxlNameOfIdentity("MAKER,  VXL 240 ,RV240", name, sizeof name), 1);
  EXPECT_STREQ(name, "VXL 240");
  EXPECT_EQ(VxlNameOfIdentity("MAKER, ,RV240", name, sizeof name), 0);
  // Each known string must lead back to its own model, so a new string that is also matched by
  // another model's entry fails here.
  for (int model = 0; model < kVxlModelCount; ++model)
    for (const char* const* s = VxlModelStrings(model); *s; ++s) EXPECT_EQ(VxlModelOfIdentity(*s), model) << *s;
}

TEST_F(VxlLinkTest, StuffedLineFeedInsideABinaryReplyDoesNotEndIt) {
  FakeMeter meter;
  ASSERT_EQ(Scan({&meter}), 1);
  meter.Memory = {0x0A, 0x24, 0xFE, 0x41};
  // The byte before '?' is the number of bytes wanted and matches the reply size. The request
  // contains zero bytes, so its length is passed explicitly.
  uint8_t request[10] = {'R', 'M', 'E', 'M', ' ', 0, 0, 0, 4, '?'};
  uint8_t reply[4];
  ASSERT_EQ(VXL_QueryBytes(request, 10, reply, 4), 0);
  EXPECT_EQ(reply[0], 0x0A);
  EXPECT_EQ(reply[1], 0x24);
  EXPECT_EQ(reply[2], 0xFE);
  EXPECT_EQ(reply[3], 0x41);
}

TEST_F(VxlLinkTest, AShortBinaryReplyFailsAndIsAskedForAgain) {
  FakeMeter meter;
  ASSERT_EQ(Scan({&meter}), 1);
  meter.Memory.assign(128, 0x5A);
  // Distinct values make the last byte 128, which proves that the whole block arrived.
  for (int i = 0; i < 128; ++i) meter.Memory[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
  uint8_t request[10] = {'R', 'M', 'E', 'M', ' ', 0, 0, 0, 128, '?'};
  uint8_t reply[128];
  // One reply of 10 bytes for 128: the line is whole and its check byte
  // right, but it is not the block; the exchange asks again.
  meter.ShortMemoryReplies = 1;
  // Drops what the scan sent, so the count below covers this query alone.
  meter.Received.clear();
  ASSERT_EQ(VXL_QueryBytes(request, 10, reply, 128), 0);
  EXPECT_EQ(meter.Received.size(), 2u);
  EXPECT_EQ(reply[127], 128);
  // Only short replies: the query fails instead of passing zeros on.
  meter.ShortMemoryReplies = 5;
  // The 0xEE filling shows whether a failed query wrote to the caller's buffer.
  memset(reply, 0xEE, sizeof reply);
  EXPECT_EQ(VXL_QueryBytes(request, 10, reply, 128), -1);
  EXPECT_EQ(reply[100], 0xEE);
}

TEST_F(VxlLinkTest, ReplyErrorsGiveTheirCodes) {
  FakeMeter meter;
  ASSERT_EQ(Scan({&meter}), 1);
  char line[64];
  struct Case {
    std::vector<uint8_t> bytes;
    int code;
  };
  std::vector<uint8_t> badSum = MeterFrame("12", false);
  badSum[0] ^= 1;  // "02": the sum is off
  std::vector<uint8_t> cut = MeterFrame("12", false);
  cut.pop_back();
  Case cases[] = {
      {badSum, -1},
      {MeterFrame("Err 7 busy", false), -2},
      {MeterFrame("12", true), -3},          // no '$' before the check byte
      {{}, -5},                              // silence
      {{'1', 0xFE, 0x33, '\r', '\n'}, -8},   // unknown escape
      {cut, -3},                             // cut line: no LF within the limit
      {std::vector<uint8_t>(100, 'x'), -7},  // longer than allowed
  };
  for (const Case& c : cases) {
    // Removes bytes the previous case left unread, which would otherwise be taken as the start of
    // this reply.
    meter.Purge();
    meter.Inject(c.bytes);
    VxlLink().FirstByteLimit = 200;
    EXPECT_EQ(VXL_GetLine(line, -20), c.code) << c.code;
  }
  // The "Err 7" case ran earlier in the loop, so its text must have been cleared by the later
  // reads.
  EXPECT_STREQ(VxlLink().LastError, "");
  meter.Purge();
  meter.Inject(MeterFrame("Err 7 busy", false));
  EXPECT_EQ(VXL_GetLine(line, -20), -2);
  EXPECT_STREQ(VxlLink().LastError, "Err 7 busy [e=-2]");
  // Sizes 0 and -1997 are refused with -4.
  EXPECT_EQ(VXL_GetLine(line, 0), -4);
  EXPECT_EQ(VXL_GetLine(line, -1997), -4);
}

TEST_F(VxlLinkTest, LongestPlainLineIsTerminatedInTheCallersBuffer) {
  FakeMeter meter;
  meter.PlainMode = true;
  ASSERT_EQ(Scan({&meter}), 1);
  ASSERT_TRUE(VxlLink().Devices[0].PlainMode);
  // -n - 1 characters fit; the line is 3 - n bytes with its CR LF.
  char buffer[12];
  // Filling with 'Z' makes a missing terminator visible in the comparison.
  memset(buffer, 'Z', sizeof buffer);
  meter.Inject(MeterFrame(std::string(11, 'a'), true));
  ASSERT_EQ(VXL_GetLine(buffer, -12), 0);
  EXPECT_EQ(std::string(buffer), std::string(11, 'a'));
  // For -12 the limit is 15 bytes, which is exactly 13 characters with CR LF. The line is
  // accepted, but only 11 characters and the terminator fit the buffer.
  meter.Inject(MeterFrame(std::string(13, 'b'), true));
  ASSERT_EQ(VXL_GetLine(buffer, -12), 0);
  EXPECT_EQ(std::string(buffer), std::string(11, 'b'));
}

TEST_F(VxlLinkTest, ExchangesRetryErrorsAndBadCheckBytes) {
  FakeMeter meter;
  meter.Answers["SET?"] = "VDC,6.000E0";
  meter.Answers["RANGE 3"] = "OK";
  ASSERT_EQ(Scan({&meter}), 1);
  char reply[32];
  meter.ErrReplies = 2;
  ASSERT_EQ(VXL_Question("SET?", reply, sizeof reply), 0);
  EXPECT_STREQ(reply, "VDC,6.000E0");
  // Four bad replies still end in success, so a fifth try must be made.
  meter.BadChecksums = 4;
  EXPECT_EQ(VXL_Sendparam("RANGE 3"), 0);
  // A sixth try would get a good reply; the failure shows that the exchange gives up after five at
  // most.
  meter.ErrReplies = 5;
  EXPECT_EQ(VXL_Question("SET?", reply, sizeof reply), -1);
  EXPECT_STREQ(VxlLink().LastError, "Err 5 unknown [e=-2]");
  meter.ErrReplies = 3;
  EXPECT_EQ(VXL_Question("IDN?", reply, sizeof reply), -1);  // three tries only
  meter.Broken = true;
  EXPECT_EQ(VXL_Question("SET?", reply, sizeof reply), -1);
}

TEST_F(VxlLinkTest, ScanFindsPlainModeMetersSortsByAddressAndDropsSilentOnes) {
  FakeMeter a, b, silent, plain;
  a.Address = 7;
  b.Address = 3;
  b.Identity = "MAKER,LOGGER,RV610,SW: 2.05";
  silent.Silent = true;
  plain.PlainMode = true;
  plain.Address = 5;
  ports.Meters[5] = &a;
  ports.Meters[2] = &b;
  ports.Meters[3] = &silent;
  ports.Meters[8] = &plain;
  VxlLink().PortCode = 0;
  ScanDevicePorts();
  ASSERT_EQ(VxlLink().DeviceCount, 3);
  // The ports were found in the order 2, 5, 8, but the list follows the addresses 3, 5, 7, so the
  // ports read 2, 8, 5.
  EXPECT_EQ(VxlLink().Devices[0].Address, 3);
  EXPECT_EQ(VxlLink().Devices[0].ComNumber, 2);
  EXPECT_EQ(VxlLink().Devices[0].Model, 11);
  EXPECT_EQ(VxlLink().Devices[0].Version, 205);
  EXPECT_EQ(VxlLink().Model11Option, 0);
  EXPECT_EQ(VxlLink().Devices[1].Address, 5);
  EXPECT_EQ(VxlLink().Devices[1].PlainMode, 1);
  EXPECT_EQ(VxlLink().Devices[1].ComNumber, 8);
  EXPECT_EQ(VxlLink().Devices[2].Address, 7);
  EXPECT_EQ(VxlLink().Devices[2].ComNumber, 5);
  EXPECT_STREQ(VxlLink().Devices[2].Name, "VXL 240");
  // A plain-mode meter's binary requests still carry the check byte.
  ASSERT_EQ(OpenPortSel(5), 3);
  plain.Memory = {1, 2};
  uint8_t request[10] = {'R', 'M', 'E', 'M', ' ', 0, 0, 0, 2, '?'};
  uint8_t reply[2];
  EXPECT_EQ(VXL_QueryBytes(request, 10, reply, 2), 0);
  EXPECT_EQ(reply[1], 2);
  // The argument is a meter address, not a list position: 5 selected the plain-mode meter, while
  // no meter has address 4.
  EXPECT_EQ(OpenPortSel(4), -1);
  EXPECT_EQ(OpenPortSel(-3), -1);
  CloseDevicePorts(-1);
  EXPECT_EQ(VxlLink().DeviceCount, 0);
}

TEST_F(VxlLinkTest, PortListLimitsTheCandidatesAndDemoModeListsThreeMeters) {
  FakeMeter a, b;
  b.Address = 2;
  ports.Meters[1] = &a;
  ports.Meters[4] = &b;
  VxlLink().PortCode = 0;
  VxlLink().HavePortList = 1;
  VxlLink().PortList[0] = 4;
  ScanDevicePorts();
  ASSERT_EQ(VxlLink().DeviceCount, 1);
  EXPECT_EQ(VxlLink().Devices[0].ComNumber, 4);
  // Port 1 has a meter too, but a port outside the list must not even be opened.
  EXPECT_EQ(ports.Opened, std::vector<int>({4}));

  // Demo mode replaces the scanned list with three entries that have no fake meter behind them.
  VxlLink().PortCode = -1;
  ScanDevicePorts();
  ASSERT_EQ(VxlLink().DeviceCount, 3);
  EXPECT_STREQ(VxlLink().Devices[1].Name, "P-DAT");
  EXPECT_EQ(VxlLink().Devices[2].Address, 9);
}

TEST_F(VxlLinkTest, AMeterWhosePortVanishesIsDropped) {
  FakeMeter a, gone;
  gone.Broken = true;
  gone.Address = 2;
  EXPECT_EQ(Scan({&a, &gone}), 1);
  EXPECT_EQ(VxlLink().Devices[0].Address, 1);
}

}  // namespace
