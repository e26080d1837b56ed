// Acquisition connections of the adapter families over a scripted port, and
// the connection-level read and write.
#include "tests/acquisition/links_fixture.h"

#include "common/platform.h"

namespace {

using links_test::LinksTest;

// One adapter line to open: the family and speed index go in, while baud, byteSize and direct are
// what must come out. The cases below fill it by position, so the field order is part of the
// table.
struct LineCase {
  int family;
  int speed;
  uint32_t baud;
  int byteSize;
  int direct;
};

class AdapterLineTest : public LinksTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(AdapterLineTest, SessionOpensTheComIndexWithTheFamilyLine) {
  const LineCase& c = GetParam();
  ChannelModel().Family = c.family;
  // The index counts from zero: 1 opens "COM2", and the same 1 picks the entry in Open and
  // SlotPort further down.
  SetLinkComIndex(1);
  SetLinkSpeedIndex(c.speed);
  ASSERT_EQ(SetCommSession(nullptr, kSessionMeasure), 1);
  // Both checks are fatal because the reference taken next needs a port that was really opened.
  ASSERT_EQ(serial.ports.size(), 1u);
  const links_test::ScriptedPort& p = serial.Last();
  EXPECT_EQ(p.name, "COM2");
  EXPECT_EQ(p.line.Baud, c.baud);
  EXPECT_EQ(p.line.ByteSize, c.byteSize);
  EXPECT_EQ(p.line.Binary, 1);
  EXPECT_EQ(p.line.Parity, 0);
  EXPECT_EQ(p.line.DtrOn, 1);
  EXPECT_EQ(p.line.CtsHandshake, 0);
  EXPECT_EQ(p.line.XonXoffIn, 0);
  EXPECT_EQ(p.line.XonLimit, 200);
  EXPECT_EQ(p.purgeFlags, kPurgeRx | kPurgeTx);
  EXPECT_EQ(AdapterStreamState().DirectStream, c.direct);
  EXPECT_EQ(AcqPorts().Open[1], 1);
  EXPECT_NE(SlotPort(1), nullptr);

  // Closing returns 0, the value a failed open also gives, so the result of a close says nothing
  // about success; the emptied slot and the cleared Open entry do.
  EXPECT_EQ(SetCommSession(nullptr, kSessionClose), 0);
  EXPECT_EQ(SlotPort(1), nullptr);
  EXPECT_EQ(AcqPorts().Open[1], 0);
  EXPECT_TRUE(serial.inUse.empty());
}

// The speed index changes more than the baud rate: for family I, index 0 gives 9600 baud with 8
// data bits, while indexes 1 and 2 use 6. Only the family A line expects DirectStream to be set.
INSTANTIATE_TEST_SUITE_P(Lines, AdapterLineTest,
                         ::testing::Values(LineCase{kLinkFamilyA, 0, 8228, 6, 1},
                                           LineCase{kLinkFamilyI, 0, 9600, 8, 0},
                                           LineCase{kLinkFamilyI, 1, 19200, 6, 0},
                                           LineCase{kLinkFamilyI, 2, 38400, 6, 0}));

TEST_F(LinksTest, APortThatDoesNotOpenIsReportedWithItsNumber) {
  SetLinkComIndex(4);  // COM5 is not there
  EXPECT_EQ(SetCommSession(nullptr, kSessionMeasure), 0);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].id, 6027);
  EXPECT_EQ(host.boxes[0].text, "COM5");
  // The mask keeps just the icon bits of the box type, so the choice of buttons is left open.
  EXPECT_EQ(host.boxes[0].type & 0xF0u, static_cast<unsigned>(kMbIconWarning));
  EXPECT_EQ(AcqPorts().Open[4], 0);
}

TEST_F(LinksTest, ANewSessionClosesTheOldOneFirst) {
  ASSERT_EQ(SetCommSession(nullptr, kSessionMeasure), 1);
  ASSERT_EQ(SetCommSession(nullptr, kSessionMeasure), 1);
  // ports keeps an entry for each open, closed or not, while inUse holds those open now. Two opens
  // with one still in use show that the first was closed.
  EXPECT_EQ(serial.ports.size(), 2u);
  EXPECT_EQ(serial.inUse.size(), 1u);
}

TEST_F(LinksTest, SendModeIsNotStartedWithoutTheBusProtocol) {
  // Link mode 3 decodes the meters with the readout's send-mode decoders;
  // without them the session reports failure and leaves the bus alone.
  SetLinkMode(kLinkModeSendMode);
  EXPECT_EQ(SetCommSession(nullptr, kSessionMeasure), 0);
}

class AdapterPollTest : public LinksTest {
 protected:
  void SetUp() override {
    LinksTest::SetUp();
    // A source item is device * 4 + input, so item 4 is input 0 of device 1.
    SetSources({0, 4});  // devices 0 and 1, input 0
    SetLinkChannelMask(3);
    // A fatal failure in SetUp skips the test body, so Port() is not reached without an open port.
    ASSERT_EQ(SetCommSession(nullptr, kSessionMeasure), 1);
  }
  links_test::ScriptedPort& Port() { return serial.Last(); }
};

TEST_F(AdapterPollTest, BytesOfThePortAreSplitIntoTheRings) {
  // Each data byte is followed by a tag naming its device, 0x31 for device 0 and 0x32 for device
  // 1. Thus 0x05 and 0x07 go to ring 0 and 0x06 to ring 1, in order of arrival.
  Port().incoming = std::string("\x05\x31\x06\x32\x07\x31", 6);
  uint32_t result = PollAdapterStream();
  EXPECT_EQ(result, 0x1000u);
  EXPECT_EQ(RingText(0), "\x05\x07");
  EXPECT_EQ(RingText(1), "\x06");
  // The mask has a bit for each port slot, not for each channel: two channels received data, yet
  // only bit 0 is set.
  EXPECT_EQ(PortAliveMask(), 1u);
}

TEST_F(AdapterPollTest, SilenceClearsTheAliveBitAfterTheNoDataTime) {
  Port().incoming = "\x05\x31";
  PollAdapterStream();
  // Exactly 4.0 s of silence still counts as alive; the bit falls only beyond that. The empty poll
  // in between does not restart the time, so the extra 0.1 s is enough.
  host.now += 4.0;
  EXPECT_EQ(PollAdapterStream(), 0u);
  EXPECT_EQ(PortAliveMask(), 1u);
  host.now += 0.1;
  PollAdapterStream();
  EXPECT_EQ(PortAliveMask(), 0u);
}

TEST_F(AdapterPollTest, OverflowBitsComeWithTheResult) {
  // The ring takes kRxRingSize - 1 bytes, so the next one for channel 1 overflows. The result then
  // carries bit 1 for that channel beside the 0x1000 that marks received data.
  for (int i = 0; i < kRxRingSize - 1; ++i) RxRingPutByte(1, 0);
  Port().incoming = "\x06\x32";
  EXPECT_EQ(PollAdapterStream(), 0x1000u | 2u);
}

TEST_F(AdapterPollTest, PortErrorsGive1023) {
  Port().incoming = "\x05\x31";
  // A failed read and a failed status query give the same result, 1023, which lacks the 0x1000
  // bit. They differ in the error flag: only the status failure raises it.
  Port().readFails = 1;
  EXPECT_EQ(PollAdapterStream(), 1023u);
  EXPECT_EQ(PortErrorFlag(), 0);
  Port().readFails = 0;
  Port().statusFailures = -1;  // the port has gone
  EXPECT_EQ(PollAdapterStream(), 1023u);
  EXPECT_EQ(PortErrorFlag(), 1);
}

TEST_F(AdapterPollTest, CheckPortErrorsRetriesNineteenTimes) {
  // Nineteen failures are outlasted by the twentieth query, which succeeds. With twenty, every try
  // is used up: the flag is raised and the port purged once. The good case must run first, while
  // the flag is still 0.
  Port().statusFailures = 19;
  EXPECT_EQ(CheckPortErrors(SlotPort(0), nullptr), 0);
  EXPECT_EQ(PortErrorFlag(), 0);
  int purges = Port().purges;
  Port().statusFailures = 20;
  EXPECT_EQ(CheckPortErrors(SlotPort(0), nullptr), 1);
  EXPECT_EQ(PortErrorFlag(), 1);
  EXPECT_EQ(Port().purges, purges + 1);
}

TEST_F(LinksTest, CheckPortErrorsLeavesAMissingPortAlone) {
  // A null port is reported as an error through the result alone; the flag stays down because no
  // open port has failed.
  EXPECT_EQ(CheckPortErrors(nullptr, nullptr), 1);
  EXPECT_EQ(PortErrorFlag(), 0);
  host.demoMode = 1;
  EXPECT_EQ(CheckPortErrors(nullptr, nullptr), 0);
  // In demonstration mode a caller's pointer may be whatever it was before
  // the open; nothing may read through it.
  ComPort* stale = reinterpret_cast<ComPort*>(static_cast<uintptr_t>(0x10));
  PortStatus status;
  EXPECT_EQ(CheckPortErrors(stale, &status), 0);
  EXPECT_EQ(status.InQueue, 0u);
  EXPECT_EQ(QueryPortStatus(stale, &status), 0);
  PortLineSettings line;
  EXPECT_EQ(SetPortLine(stale, line), 0);
  EXPECT_EQ(GetPortLine(stale, &line), 0);
  PurgeComPort(stale);
  PurgeComPortRx(stale);
  char buffer[3] = {'x', 'x', 'x'};
  // Port-level transfers in demonstration mode report the full count asked for, so callers carry
  // on as if the port had answered.
  EXPECT_EQ(ReadCommPort(stale, buffer, 3), 3);
  EXPECT_EQ(WriteCommPort(stale, buffer, 3), 3);
  CloseCommPort(&stale);
  // Closing leaves the caller's pointer as it was, so in this mode it cannot be tested for null to
  // learn whether a port is closed.
  EXPECT_EQ(stale, reinterpret_cast<ComPort*>(static_cast<uintptr_t>(0x10)));
  EXPECT_EQ(PortErrorFlag(), 0);
}

TEST_F(LinksTest, DemonstrationStreamFeedsTheRingsWithoutAPort) {
  host.demoMode = 1;
  SetSources({0});
  ASSERT_EQ(SetCommSession(nullptr, kSessionMeasure), 1);
  EXPECT_TRUE(serial.ports.empty());
  host.demoBytes = {0x05, 0x31};
  EXPECT_EQ(PollAdapterStream(), 0x1000u);
  EXPECT_EQ(RingText(0), "\x05");
  char buffer[4];
  // Unlike the port-level read, the connection-level read reports no bytes here, while the write
  // still reports its full length.
  EXPECT_EQ(ReadCommBytes(buffer, 4, 10), 0);
  EXPECT_EQ(WriteCommBytes("ab", 2, 0), 2);
}

// The demonstration meters are numbered by the channels they feed: device
// c + 1 goes to channel c whatever item the channel's source names (a family A
// map: channels 0 to 2 on inputs 0 to 2 of device 0), an inactive channel's
// meter goes nowhere, and the sources stay as they are. A real port's stream
// with the same sources still follows them.
TEST_F(LinksTest, DemonstrationMetersFeedTheirOwnChannels) {
  host.demoMode = 1;
  SetSources({0, 1, 2, 3});
  SetLinkChannelMask(7);
  ASSERT_EQ(SetCommSession(nullptr, kSessionMeasure), 1);
  // Tags 0x31 to 0x34 lead to channels 0 to 3. Mask 7 leaves channel 3 inactive, so 0x08 is
  // dropped. The closing 0x35 comes straight after the tag 0x32 and lands in ring 1 as data.
  host.demoBytes = {0x05, 0x31, 0x06, 0x32, 0x07, 0x33, 0x08, 0x34, 0x09, 0x32, 0x35};
  EXPECT_EQ(PollAdapterStream(), 0x1000u);
  EXPECT_EQ(RingText(0), "\x05");
  EXPECT_EQ(RingText(1), "\x06\x09\x35");
  EXPECT_EQ(RingText(2), "\x07");
  EXPECT_EQ(RingText(3), "");
  for (int c = 0; c < 4; ++c) EXPECT_EQ(LinkChannelSource(c), c);
  EXPECT_EQ(AdapterStreamState().InputsSeen[1], 1u);  // its meter's input 0
  EXPECT_EQ(AdapterStreamState().InputsSeen[3], 0u);

  host.demoMode = 0;
  ASSERT_EQ(SetCommSession(nullptr, kSessionMeasure), 1);
  serial.Last().incoming = std::string("\x05\x31\x06\x32", 4);
  EXPECT_EQ(PollAdapterStream(), 0x1000u);
  EXPECT_EQ(RingText(0), "\x05");
  // Sources 0 to 3 are all inputs of device 0, so on a real port no channel wants device 1 and its
  // 0x06 is dropped.
  EXPECT_EQ(RingText(1), "");
}

TEST_F(AdapterPollTest, ReadCommBytesReadsOnceWithoutATimeOut) {
  Port().incoming = "abc";
  char buffer[8] = {};
  EXPECT_EQ(ReadCommBytes(buffer, 8, 0), 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  Port().incoming = "abcdef";
  // The read stops at the size of the buffer and leaves the rest in the port for the next call.
  EXPECT_EQ(ReadCommBytes(buffer, 4, 0), 4);
  EXPECT_EQ(Port().incoming, "ef");
}

TEST_F(AdapterPollTest, ReadCommBytesWaitsUpToItsTimeOut) {
  // The hook's lambda captures nothing, so its counter must be static. Each clock reading adds 5
  // ms, which lets the 100 ms run out without real waiting.
  static uint32_t tick = 0;
  TickCountHook old = SetTickCountHook([]() -> uint32_t { return tick += 5; });
  char buffer[8];
  EXPECT_EQ(ReadCommBytes(buffer, 8, 100), 0);
  Port().statusFailures = -1;
  EXPECT_EQ(ReadCommBytes(buffer, 8, 100), -1);
  // The hook outlives the test unless it is put back. The checks above are non-fatal, so this line
  // is reached even when one fails.
  SetTickCountHook(old);
}

TEST_F(AdapterPollTest, WriteCommBytesPurgesWritesAndWaitsForTheQueue) {
  // Old input is thrown away before the command goes out, so that it cannot be taken for the
  // answer.
  Port().incoming = "stale";
  EXPECT_EQ(WriteCommBytes("CMD", 3, 0), 3);
  EXPECT_EQ(Port().written, "CMD");
  EXPECT_EQ(Port().incoming, "");
}

TEST_F(AdapterPollTest, WriteCommBytesFailures) {
  static uint32_t tick = 0;
  TickCountHook old = SetTickCountHook([]() -> uint32_t { return tick += 7; });
  Port().outQueue = 3;  // never drains
  EXPECT_EQ(WriteCommBytes("CMD", 3, 50), -1);
  // A time-out of -1 does not wait for ever: with a queue that never drains the call still ends in
  // failure, and with an empty queue the same argument succeeds.
  EXPECT_EQ(WriteCommBytes("AB", 2, -1), -1);
  Port().outQueue = 0;
  EXPECT_EQ(WriteCommBytes("AB", 2, -1), 2);
  // Two of three bytes written counts as a failure, returned as -1 and not as the short count.
  Port().writeShortBy = 1;
  EXPECT_EQ(WriteCommBytes("CMD", 3, 0), -1);
  EXPECT_EQ(PortErrorFlag(), 1);
  SetTickCountHook(old);
}

TEST_F(LinksTest, ConnectionLevelTransfersWithoutAPortDoNothing) {
  char buffer[4];
  EXPECT_EQ(ReadCommBytes(buffer, 4, 0), 0);
  EXPECT_EQ(WriteCommBytes("ab", 2, 0), 0);
}

TEST_F(LinksTest, ConnectionTypeNeedsABoxAddressForTheNetworkBox) {
  SetLinkConnectionType(kConnectionNetBox);
  EXPECT_EQ(LinkConnectionType(), kConnectionDirect);
  strcpy(Settings().Link.NetBoxAddress, "192.168.0.5");
  SetLinkConnectionType(kConnectionNetBox);
  EXPECT_EQ(LinkConnectionType(), kConnectionNetBox);
  // The type is the network box at this point, so reading back the direct connection proves that
  // an unknown type replaces the old one instead of being ignored.
  SetLinkConnectionType(7);
  EXPECT_EQ(LinkConnectionType(), kConnectionDirect);
}

// The adapter read-out reads over a direct port unless family R's driver
// finds its meters or family I's two-way mode (2 or more) keeps its link.
TEST_F(LinksTest, ReadoutConnectionIsDirectUnlessTheLinkMustStay) {
  // Without an address the setter would turn the network box rows into direct ones before the
  // function under test ran: the mode 1 row would pass for nothing and the mode 3 row would fail.
  strcpy(Settings().Link.NetBoxAddress, "192.168.0.5");
  struct Case {
    int family, twoWayMode, type, want;
  } cases[] = {
      {kLinkFamilyA, 3, kConnectionModem, kConnectionDirect},
      {kLinkFamilyI, 0, kConnectionModem, kConnectionDirect},
      {kLinkFamilyI, 1, kConnectionNetBox, kConnectionDirect},
      {kLinkFamilyI, 2, kConnectionModem, kConnectionModem},
      {kLinkFamilyI, 3, kConnectionNetBox, kConnectionNetBox},
      {kLinkFamilyR, 0, kConnectionModem, kConnectionModem},
  };
  for (const Case& c : cases) {
    // Mode and type are set anew for each row because SetReadoutConnection takes only the family
    // and may change the type, which would otherwise carry over into the next row.
    SetLinkMode(c.twoWayMode);
    SetLinkConnectionType(c.type);
    SetReadoutConnection(c.family);
    EXPECT_EQ(LinkConnectionType(), c.want) << "family " << c.family << " mode " << c.twoWayMode;
  }
}

}  // namespace
