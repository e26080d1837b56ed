// The serial port layer on a real COM port under Wine: COM1 is a
// pseudo-terminal with the "linkcmd" device of tools/ptycom/link_devices.py
// behind it (SEND n, ECHO text, ADAPTER, HANGUP).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "acquisition/acq_session.h"
#include "acquisition/comm_port.h"
#include "acquisition/link_state.h"
#include "acquisition/rx_rings.h"
#include "acquisition/serial_backend.h"
#include "core/model/channel_model.h"
#include "core/settings/settings_state.h"
#include "tests/acquisition/links_fixture.h"

namespace {

class SerialHost : public links_test::RecordingHost {
 public:
  void Delay(uint32_t ms) override { Sleep(ms); }
};

class SerialPortTest : public ::testing::Test {
 protected:
  SerialHost host;
  ComPort* port = nullptr;

  void SetUp() override {
    ResetSettingsState();
    ChannelModel().Family = kLinkFamilyI;
    ChannelModel().ActiveChannelMask = 1;
    LinkConfig = LinkConfigRecord();
    AcqPorts() = AcqPortTable();
    CommLampState() = CommLampRecord();
    PortErrorFlag() = 0;
    SetSerialBackend(nullptr);  // the system's ports
    SetLinksHost(&host);
    AllocRxRings();
    ResetAllRxRings();
  }
  void TearDown() override {
    if (port) CloseCommPort(&port);
    SetCommSession(nullptr, kSessionClose);
    SetLinksHost(nullptr);
  }

  // Waits until the input queue holds at least n bytes (two seconds at most).
  uint32_t WaitQueued(ComPort* p, uint32_t n) {
    PortStatus status;
    DWORD start = GetTickCount();
    do {
      if (!QueryPortStatus(p, &status)) return 0;
      if (status.InQueue >= n) return status.InQueue;
      Sleep(10);
    } while (GetTickCount() - start < 2000);
    return status.InQueue;
  }

  void Send(ComPort* p, const std::string& command) {
    ASSERT_EQ(WriteCommPort(p, command.data(), static_cast<int>(command.size())),
              static_cast<int>(command.size()));
  }
};

TEST_F(SerialPortTest, PortOpensExclusivelyAndClosesAgain) {
  ASSERT_EQ(OpenCommPort(&port, 0), 1) << "COM1 did not open, error " << GetLastError();
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(CommLampState().State, 0);
  ComPort* second = nullptr;
  EXPECT_EQ(OpenCommPort(&second, 0), 0);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(ProbeCommPort(0), 0);
  CloseCommPort(&port);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(CommLampState().State, -1);
  EXPECT_EQ(ProbeCommPort(0), 1);
  EXPECT_EQ(ProbeCommPort(7), 0);  // COM8 is not mapped
}

TEST_F(SerialPortTest, ReadTakesExactlyWhatIsAskedAndQueued) {
  ASSERT_EQ(OpenCommPort(&port, 0), 1);
  char buffer[512];
  EXPECT_EQ(ReadCommPort(port, buffer, sizeof buffer), 0);  // nothing queued yet
  Send(port, "SEND 300\r");
  EXPECT_EQ(CommLampState().State, kLampSendBit);
  ASSERT_EQ(WaitQueued(port, 300), 300u);
  EXPECT_EQ(ReadCommPort(port, buffer, 100), 100);
  EXPECT_EQ(static_cast<unsigned char>(buffer[99]), 99);
  EXPECT_EQ(CommLampState().State, kLampSendBit | kLampReceiveBit);
  PortStatus status;
  ASSERT_EQ(QueryPortStatus(port, &status), 1);
  EXPECT_EQ(status.InQueue, 200u);
  EXPECT_EQ(ReadCommPort(port, buffer, sizeof buffer), 200);
  EXPECT_EQ(static_cast<unsigned char>(buffer[0]), 100);
  EXPECT_EQ(static_cast<unsigned char>(buffer[155]), 255);
  EXPECT_EQ(ReadCommPort(port, buffer, sizeof buffer), 0);
}

TEST_F(SerialPortTest, WrittenBytesArriveUnchanged) {
  ASSERT_EQ(OpenCommPort(&port, 0), 1);
  std::string text;
  for (int b = 1; b < 256; ++b)
    if (b != '\r') text += static_cast<char>(b);
  Send(port, "ECHO " + text + "\r");
  std::string expected = text + "\r";
  ASSERT_EQ(WaitQueued(port, static_cast<uint32_t>(expected.size())), expected.size());
  char buffer[512];
  ASSERT_EQ(ReadCommPort(port, buffer, sizeof buffer), static_cast<int>(expected.size()));
  EXPECT_EQ(std::string(buffer, expected.size()), expected);
}

TEST_F(SerialPortTest, PurgeDropsTheInputQueue) {
  ASSERT_EQ(OpenCommPort(&port, 0), 1);
  Send(port, "SEND 50\r");
  ASSERT_EQ(WaitQueued(port, 50), 50u);
  PurgeComPortRx(port);
  char buffer[64];
  EXPECT_EQ(ReadCommPort(port, buffer, sizeof buffer), 0);
  Send(port, "SEND 20\r");
  ASSERT_EQ(WaitQueued(port, 20), 20u);
  PurgeComPort(port);
  EXPECT_EQ(ReadCommPort(port, buffer, sizeof buffer), 0);
}

TEST_F(SerialPortTest, AdapterSessionSetsTheLineAndFillsTheRings) {
  SetLinkChannelSource(0, 0);  // device 1, input 0
  SetLinkChannelSource(1, 4);  // device 2, input 0
  SetLinkChannelMask(3);
  ASSERT_EQ(SetCommSession(nullptr, kSessionMeasure), 1);
  ComPort* session = SlotPort(0);
  ASSERT_NE(session, nullptr);
  PortLineSettings line;
  ASSERT_EQ(GetPortLine(session, &line), 1);
  EXPECT_EQ(line.Baud, 9600u);
  EXPECT_EQ(line.ByteSize, 8);
  EXPECT_EQ(line.Binary, 1);

  ASSERT_EQ(WriteCommBytes("ADAPTER\r", 8, 1000), 8);
  ASSERT_EQ(WaitQueued(session, 6), 6u);
  EXPECT_EQ(PollAdapterStream(), 0x1000u);
  EXPECT_EQ(RxRingGetByte(0), 0x05);
  EXPECT_EQ(RxRingGetByte(0), 0x07);
  EXPECT_EQ(RxRingGetByte(1), 0x06);
  EXPECT_EQ(RxRingGetByte(1), -1);

  ASSERT_EQ(WriteCommBytes("ECHO ok\r", 8, 1000), 8);
  char buffer[8] = {};
  EXPECT_EQ(ReadCommBytes(buffer, 3, 2000), 3);
  EXPECT_EQ(std::string(buffer, 3), "ok\r");
}

// The device hangs up for good, so this runs after every test that needs it.
TEST_F(SerialPortTest, APortThatGoesAwayMidSessionGivesErrorCodes) {
  SetLinkChannelSource(0, 0);  // device 1, input 0
  SetLinkChannelMask(1);
  ASSERT_EQ(SetCommSession(nullptr, kSessionMeasure), 1);
  ComPort* session = SlotPort(0);
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(WriteCommBytes("ADAPTER\r", 8, 1000), 8);
  ASSERT_EQ(WaitQueued(session, 6), 6u);
  EXPECT_EQ(PollAdapterStream(), 0x1000u);
  ResetAllRxRings();

  // The simulator closes its side while the write still waits for the queue.
  WriteCommBytes("HANGUP\r", 7, 1000);
  Sleep(300);

  // Every transfer reports a port error, nothing is taken as data, and the
  // calls return instead of waiting on the dead line.
  char buffer[64];
  EXPECT_EQ(ReadCommPort(session, buffer, sizeof buffer), -1);
  EXPECT_EQ(WriteCommPort(session, "ECHO x\r", 7), -1);
  EXPECT_EQ(PollAdapterStream(), 1023u);
  EXPECT_EQ(PortErrorFlag(), 1);
  EXPECT_EQ(ReadCommBytes(buffer, 8, 100), -1);
  EXPECT_EQ(WriteCommBytes("xy", 2, 100), -1);
  EXPECT_EQ(WriteCommBytes("xy", 2, -1), -1);
  EXPECT_EQ(RxRingGetByte(0), -1);

  // The session closes cleanly and the lamps show the port closed.
  EXPECT_EQ(SetCommSession(nullptr, kSessionClose), 0);
  EXPECT_EQ(SlotPort(0), nullptr);
  EXPECT_EQ(CommLampState().State, -1);
  EXPECT_EQ(PortErrorFlag(), 0);
}

// Wine lists no device in SetupAPI's Ports class, so the port names come from
// the registry's serial device map: the mapped COM1 and an entry this test
// adds for a port that nothing else knows.
TEST_F(SerialPortTest, FindComPortsTakesTheSerialDeviceMapWhenThePortsClassIsEmpty) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr,
                            REG_OPTION_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char extra[] = "com23";
  const char odd[] = "LPT7";
  ASSERT_EQ(RegSetValueExA(key, "\\Device\\VtTestSerial", 0, REG_SZ, reinterpret_cast<const BYTE*>(extra),
                           sizeof extra),
            ERROR_SUCCESS);
  RegSetValueExA(key, "\\Device\\VtTestOdd", 0, REG_SZ, reinterpret_cast<const BYTE*>(odd), sizeof odd);

  FoundComPorts().Count = 3;  // a fresh walk starts from an empty list
  FindComPorts();
  RegDeleteValueA(key, "\\Device\\VtTestSerial");
  RegDeleteValueA(key, "\\Device\\VtTestOdd");
  RegCloseKey(key);

  std::vector<int> listed(FoundComPorts().Numbers, FoundComPorts().Numbers + FoundComPorts().Count);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), 1), 1) << "COM1 is mapped";
  EXPECT_EQ(std::count(listed.begin(), listed.end(), 23), 1);
  for (int number : listed) EXPECT_GT(number, 0);
}

}  // namespace
