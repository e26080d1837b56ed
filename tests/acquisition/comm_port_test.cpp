// The serial port layer over a scripted port: what reaches the system, the
// lamps and activity times, demonstration mode and the port list.
#include "tests/acquisition/links_fixture.h"

#include "common/platform.h"

namespace {

using links_test::LinksTest;

// Owns the port a test opens, so one that stops at a failed ASSERT still gives its port back. A
// test that closes the port itself leaves null here, and the teardown then skips it.
class CommPortTest : public LinksTest {
 protected:
  ComPort* port = nullptr;
  void TearDown() override {
    // In demonstration mode closing leaves the pointer alone, and it may not have come from an
    // open at all. The port goes before the base teardown because the condition still reads the
    // base fixture's host.
    if (port && !host.demoMode) CloseCommPort(&port);
    LinksTest::TearDown();
  }
};

TEST_F(CommPortTest, OpenNamesThePortFromTheIndexAndLightsTheLamp) {
  // Seeded with a nonzero time so that the 0 expected below proves that opening resets it.
  LastPortActivity() = 1234;
  ASSERT_EQ(OpenCommPort(&port, 1), 1);
  ASSERT_NE(port, nullptr);
  // The index counts from 0 and the system's names from 1, so index 1 opens COM2.
  EXPECT_EQ(serial.Last().name, "COM2");
  // Lamp state 0 means open with neither direction lit; a closed port shows -1.
  EXPECT_EQ(CommLampState().State, 0);
  EXPECT_EQ(LastPortActivity(), 0u);
  EXPECT_EQ(port->Read.Offset, 0u);
  EXPECT_EQ(port->Write.OffsetHigh, 0u);

  // Closing takes the address of the pointer so that it can null it, which keeps the caller from
  // using or closing the port twice.
  CloseCommPort(&port);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(CommLampState().State, -1);
  EXPECT_TRUE(serial.inUse.empty());
}

TEST_F(CommPortTest, OpenFailsForAMissingOrBusyPortAndClearsThePointer) {
  ComPort* other = nullptr;
  ASSERT_EQ(OpenCommPort(&other, 0), 1);
  // A made-up address that must not survive: if the failed open left it in place, TearDown would
  // try to close it.
  port = reinterpret_cast<ComPort*>(0x1234);
  EXPECT_EQ(OpenCommPort(&port, 0), 0);  // exclusive: already open
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(OpenCommPort(&port, 6), 0);  // COM7 does not exist
  EXPECT_EQ(OpenCommPort(nullptr, 1), 0);
  EXPECT_EQ(ProbeCommPort(0), 0);
  EXPECT_EQ(ProbeCommPort(1), 1);
  CloseCommPort(&other);
  // The same index answers 1 once its holder has closed, so the 0 above came from the port being
  // in use and not from its absence.
  EXPECT_EQ(ProbeCommPort(0), 1);
}

TEST_F(CommPortTest, ProbeSucceedsWithoutAPortForFamilyR) {
  ChannelModel().Family = kLinkFamilyR;
  EXPECT_EQ(ProbeCommPort(5), 1);
}

TEST_F(CommPortTest, ReadWithAnEmptyQueueStartsNoSystemRead) {
  ASSERT_EQ(OpenCommPort(&port, 0), 1);
  int redraws = host.lampRedraws;
  char buffer[8];
  EXPECT_EQ(ReadCommPort(port, buffer, sizeof buffer), 0);
  // A returned 0 alone could also come from a system read that delivered nothing; the counter
  // shows that the empty queue was noticed first.
  EXPECT_EQ(serial.Last().systemReads, 0);
  EXPECT_EQ(CommLampState().State, 0);
  EXPECT_EQ(host.lampRedraws, redraws);
}

TEST_F(CommPortTest, ReadTakesAtMostTheMaximumAndLeavesTheRestQueued) {
  ASSERT_EQ(OpenCommPort(&port, 0), 1);
  serial.Last().incoming = "ABCDEFG";
  char buffer[8] = {};
  // Three of seven queued bytes are taken, and the next call asks for eight but gets the remaining
  // four without waiting for more.
  EXPECT_EQ(ReadCommPort(port, buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "ABC");
  EXPECT_EQ(serial.Last().incoming, "DEFG");
  EXPECT_EQ(CommLampState().State, kLampReceiveBit);
  EXPECT_EQ(ReadCommPort(port, buffer, 8), 4);
  EXPECT_EQ(std::string(buffer, 4), "DEFG");
}

// A count of 0 is a normal read from an empty queue, so failure needs its own value. Callers must
// test for a negative result before using it as a length.
TEST_F(CommPortTest, TransferErrorsAreMinusOneNeverACount) {
  char buffer[4];
  EXPECT_EQ(ReadCommPort(nullptr, buffer, 4), -1);
  EXPECT_EQ(WriteCommPort(nullptr, "x", 1), -1);
  // A port record with an invalid handle fails just as a null pointer does.
  ComPort closed = {InvalidPortHandle(), {}, {}};
  EXPECT_EQ(ReadCommPort(&closed, buffer, 4), -1);
  EXPECT_EQ(WriteCommPort(&closed, "x", 1), -1);

  ASSERT_EQ(OpenCommPort(&port, 0), 1);
  // Bytes must be queued here, because a read on an empty queue returns 0 before it gets as far as
  // the failing system read.
  serial.Last().incoming = "xy";
  serial.Last().readFails = 1;
  EXPECT_EQ(ReadCommPort(port, buffer, 4), -1);
  serial.Last().writeFails = 1;
  EXPECT_EQ(WriteCommPort(port, "abc", 3), -1);
  serial.Last().readFails = 0;
  // The single status failure is used up by the next read. The one after it returns 2, so "xy"
  // stayed queued through both failed reads.
  serial.Last().statusFailures = 1;  // the port no longer answers
  EXPECT_EQ(ReadCommPort(port, buffer, 4), -1);
  EXPECT_EQ(ReadCommPort(port, buffer, 4), 2);
}

TEST_F(CommPortTest, WriteSetsTheSendLampAndTheActivityTime) {
  ASSERT_EQ(OpenCommPort(&port, 0), 1);
  EXPECT_EQ(WriteCommPort(port, "PING", 4), 4);
  EXPECT_EQ(serial.Last().written, "PING");
  EXPECT_EQ(CommLampState().State, kLampSendBit);
  EXPECT_NE(LastPortActivity(), 0u);
}

TEST_F(CommPortTest, AShortWriteIsReportedAsTheCountSent) {
  ASSERT_EQ(OpenCommPort(&port, 0), 1);
  // Five bytes less two gives 3, not -1, so a caller has to compare the count with the length it
  // asked for.
  serial.Last().writeShortBy = 2;
  EXPECT_EQ(WriteCommPort(port, "12345", 5), 3);
}

TEST_F(CommPortTest, LampsStayOffWhileThePortIsClosed) {
  ASSERT_EQ(OpenCommPort(&port, 0), 1);
  // Only the lamp is set to closed; the port stays open, so the write must succeed while the lamp
  // remains at -1.
  CommLampState().State = -1;
  EXPECT_EQ(WriteCommPort(port, "x", 1), 1);
  EXPECT_EQ(CommLampState().State, -1);
}

TEST_F(CommPortTest, PurgeClearsBothDirectionsOrOnlyTheInput) {
  ASSERT_EQ(OpenCommPort(&port, 0), 1);
  PurgeComPortRx(port);
  // Equality rather than a bit test: clearing the input must not also discard bytes still waiting
  // to be sent.
  EXPECT_EQ(serial.Last().purgeFlags, kPurgeRx);
  PurgeComPort(port);
  EXPECT_EQ(serial.Last().purgeFlags, kPurgeRx | kPurgeTx);
  PurgeComPort(nullptr);  // nothing to do, nothing breaks
}

TEST_F(CommPortTest, DemonstrationModeTouchesNoPortAndHandsOutZeros) {
  host.demoMode = 1;
  // Stands in for a pointer the layer must neither replace, close nor null. It lives on the stack,
  // so the test drops it from the fixture at the end.
  ComPort sentinel = {};
  port = &sentinel;
  EXPECT_EQ(OpenCommPort(&port, 0), 1);
  EXPECT_EQ(port, &sentinel);  // the caller's pointer stays as it was
  EXPECT_TRUE(serial.ports.empty());

  char buffer[6];
  // Filled with a nonzero byte so that the zeros checked below must have been written by the read.
  memset(buffer, 'S', sizeof buffer);
  // A null port gives the full count here, where outside demonstration mode it gives -1.
  EXPECT_EQ(ReadCommPort(nullptr, buffer, 6), 6);
  EXPECT_EQ(std::string(buffer, 6), std::string(6, '\0'));
  EXPECT_EQ(WriteCommPort(nullptr, "abc", 3), 3);

  // Set to open so that a close that wrongly touched the lamp would show up as -1.
  CommLampState().State = 0;
  CloseCommPort(&port);
  EXPECT_EQ(port, &sentinel);
  EXPECT_EQ(CommLampState().State, 0);
  PurgeComPort(port);
  PurgeComPortRx(port);
  port = nullptr;
}

// One lamp event: the state before it, the event, the state expected after it and whether the lamp
// has to be redrawn.
struct LampCase {
  int connection;
  int before;
  int event;
  int after;
  bool redraw;
};

class LampEventTest : public LinksTest, public ::testing::WithParamInterface<LampCase> {};

TEST_P(LampEventTest, SetCommLedFarFollowsTheConnection) {
  const LampCase& c = GetParam();
  LinkConfig().ConnectionType = c.connection;
  CommLampState().State = c.before;
  int redraws = host.lampRedraws;
  SetCommLedFar(c.event);
  EXPECT_EQ(CommLampState().State, c.after);
  EXPECT_EQ(host.lampRedraws - redraws, c.redraw ? 1 : 0);
  // The tick is stamped even for events that leave the lamp unchanged.
  EXPECT_NE(CommLampState().LastEventTick, 0u);
}

// On a direct link event 0 turns -1 into 0, the direction bits add up (1 with event 2 gives 3) and
// -1 switches off; bits arriving at -1 are ignored. Event 3 counts only over the network box,
// which also lights from -1: event 1 gives 1 there.
INSTANTIATE_TEST_SUITE_P(Events, LampEventTest,
                         ::testing::Values(LampCase{kConnectionDirect, -1, 0, 0, true},
                                           LampCase{kConnectionDirect, 0, 1, 1, true},
                                           LampCase{kConnectionDirect, 1, 2, 3, true},
                                           LampCase{kConnectionDirect, 3, -1, -1, true},
                                           LampCase{kConnectionDirect, -1, 1, -1, false},
                                           LampCase{kConnectionDirect, -1, 2, -1, false},
                                           LampCase{kConnectionDirect, 0, 3, 0, false},
                                           LampCase{kConnectionModem, 0, 3, 0, false},
                                           LampCase{kConnectionNetBox, 0, 3, 3, true},
                                           LampCase{kConnectionNetBox, -1, 1, 1, true}));

// A 32-bit tick count passes through 0 when it wraps, yet the stored tick has to stay nonzero.
TEST_F(LinksTest, LampEventTickOfZeroIsStoredAsOne) {
  TickCountHook old = SetTickCountHook([]() -> uint32_t { return 0; });
  SetCommLedFar(0);
  // Restored before the check so that later tests run on the previous clock again.
  SetTickCountHook(old);
  EXPECT_EQ(CommLampState().LastEventTick, 1u);
}

// Digits are read up to the first other character, so "CoM7x" gives 7. Port numbers start at 1,
// which leaves 0 free to mean no port.
TEST(ComPortName, NumbersOfComNamesInAnyCase) {
  EXPECT_EQ(ComPortNumberFromName("COM1"), 1);
  EXPECT_EQ(ComPortNumberFromName("com12"), 12);
  EXPECT_EQ(ComPortNumberFromName("CoM7x"), 7);
  EXPECT_EQ(ComPortNumberFromName("COMx"), 0);
  EXPECT_EQ(ComPortNumberFromName("COM"), 0);
  EXPECT_EQ(ComPortNumberFromName("LPT1"), 0);
  EXPECT_EQ(ComPortNumberFromName(nullptr), 0);
}

TEST_F(LinksTest, FindComPortsTakesPortsWithADescriptionOnce) {
  // Two of seven entries survive, in the order they were met. The rest lack a number, a COM name,
  // a description or a name, or repeat 12, which is matched by number despite the different case.
  serial.devices = {{"com12", "USB Serial"}, {"COMx", "odd"},    {"LPT1", "Printer"}, {"COM3", nullptr},
                    {"COM4", "Modem"},       {"COM12", "again"}, {nullptr, "no name"}};
  FoundComPorts().Count = 7;  // a fresh walk starts from an empty list
  FindComPorts();
  ASSERT_EQ(FoundComPorts().Count, 2);
  EXPECT_EQ(FoundComPorts().Numbers[0], 12);
  EXPECT_EQ(FoundComPorts().Numbers[1], 4);
}

TEST_F(LinksTest, FindComPortsStopsAtFiftyPorts) {
  std::vector<std::string> names;
  for (int i = 1; i <= 60; ++i) names.push_back("COM" + std::to_string(i));
  // The pointers are taken in a second loop because growing the vector can move its strings and
  // leave earlier c_str() results dangling.
  for (auto& n : names) serial.devices.push_back({n.c_str(), "port"});
  FindComPorts();
  EXPECT_EQ(FoundComPorts().Count, kMaxFoundComPorts);
  // Of sixty ports the first fifty are kept, so the last slot holds COM50.
  EXPECT_EQ(FoundComPorts().Numbers[49], 50);
}

}  // namespace
