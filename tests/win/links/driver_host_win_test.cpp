// The driver host with real libraries: the system loader, stdcall entry
// points bound by name, the identity check of the frame, a family switch to a
// library that fails it, and live polls of scripted drivers into the rings.
#include <windows.h>

#include <string>

#include "tests/acquisition/links_fixture.h"

namespace {

using links_test::LinksTest;

std::string CallLog() {
  using LogFn = int(__stdcall*)(char*, int);
  auto log = reinterpret_cast<LogFn>(DriverProc("TestCallLog"));
  if (!log) return "<no log>";
  char text[2048];
  log(text, sizeof text);
  return text;
}

class DriverLibraryTest : public LinksTest {
 protected:
  void SetUp() override {
    LinksTest::SetUp();
    DriverHost() = DriverHostState();
    host.ownFolder = true;
    // The frame keeps the lamp callback only together with a main window.
    host.mainWindow = GetDesktopWindow();
    for (int i = 0; i < kAdrTabSize; ++i) AdrTab()[i] = i < 2 ? 2 + 3 * i : -1;  // 2, 5
    SetDriverLoader(nullptr);  // the system loader
  }
  void TearDown() override {
    UnloadDriver();
    LinksTest::TearDown();
  }
  void Select(int family) {
    ChannelModel().Family = family;
    ASSERT_EQ(ReadLib(family), 1) << "boxes: " << host.boxes.size();
    CallLog();  // start each step with an empty record
  }
};

TEST_F(DriverLibraryTest, LoadsTheFamilyLibraryBesideTheProgramAndChecksIt) {
  Select(kLinkFamilyK);
  EXPECT_NE(GetModuleHandleA("VELTD_K.DLL"), nullptr);
  EXPECT_EQ(DriverHost().FamilyNameIds[kLinkFamilyK], 6260);
  EXPECT_EQ(DrvDemoFun(0), 10006);
  EXPECT_TRUE(host.boxes.empty());
  char text[160];
  VersionBoxText(text, sizeof text);
  EXPECT_EQ(std::string(text).substr(std::string(text).find("D: ")), "D: TEST drv K");
}

TEST_F(DriverLibraryTest, AFamilySwitchToAFailingLibraryKeepsTheOldOne) {
  Select(kLinkFamilyK);
  HMODULE bound = GetModuleHandleA("VELTD_K.DLL");
  EXPECT_EQ(ReadLib(kLinkFamilyI), 0);  // VELTD_I.DLL answers family K's identity
  ASSERT_EQ(host.Ids(), std::vector<int>{6101});
  EXPECT_EQ(host.boxes[0].text, "6101:VELTD_I.DLL");
  EXPECT_EQ(host.destroyed, 0);
  EXPECT_EQ(GetModuleHandleA("VELTD_I.DLL"), nullptr);  // let go again
  EXPECT_EQ(GetModuleHandleA("VELTD_K.DLL"), bound);
  EXPECT_EQ(DrvDemoFun(1), 2110);

  // The old family goes on reading.
  SetSources({1 * 273 + 0});
  ASSERT_EQ(SetCommSession(nullptr, kSessionMeasure), 1);
  EXPECT_EQ(PollDriverValues(), 0x1000u);
  EXPECT_EQ(RingText(0), std::string("\0" "1.4\0", 5));
  SetCommSession(nullptr, kSessionClose);

  // A missing library at start-up ends the program.
  UnloadDriver();
  EXPECT_EQ(ReadLib(kLinkFamilyA), 0);
  EXPECT_EQ(host.Ids(), (std::vector<int>{6101, 6100}));
  EXPECT_EQ(host.destroyed, 1);
}

TEST_F(DriverLibraryTest, FamilyKPollCrossesTheBoundaryIntact) {
  Select(kLinkFamilyK);
  DevbdSpeeds()[1] = 1;
  SetSources({0, 273 + 27, 150, 2 * 273});
  SetLinkChannelMask(0xF);
  ASSERT_EQ(SetCommSession(nullptr, kSessionMeasure), 1);
  EXPECT_EQ(host.Ids(), std::vector<int>{7470});  // slot 2 has no device
  EXPECT_EQ(LinkChannelMask(), 7u);
  EXPECT_EQ(CallLog(), "open 0 none 1;");
  EXPECT_EQ(CommLampState().State, 0);  // the driver's lamp callback arrived

  EXPECT_EQ(PollDriverValues(), 0x1000u);
  EXPECT_EQ(CallLog(), "mon 0:4,260,;mon 1:132,;");
  EXPECT_EQ(RingText(0), std::string("\0" "0.4\0", 5));
  EXPECT_EQ(RingText(1), std::string("\0" "1.132\0", 7));
  EXPECT_EQ(RingText(2), std::string("\0" "0.260\0", 7));
  EXPECT_EQ(CommLampState().State, kLampReceiveBit);

  SetCommSession(nullptr, kSessionClose);
  EXPECT_EQ(CallLog(), "close;");
  EXPECT_EQ(CommLampState().State, -1);
}

TEST_F(DriverLibraryTest, SetUpDialogOfFamilyKReachesBackIntoTheProgram) {
  char printer[32];
  snprintf(printer, sizeof printer, "printer %p;", static_cast<void*>(&host.printerDcCallback));
  ChannelModel().Family = kLinkFamilyK;
  ASSERT_EQ(ReadLib(kLinkFamilyK), 1);
  EXPECT_EQ(CallLog(), printer);  // handed over once after loading

  // The user changes the second address in the program's address dialog.
  host.dialogAction = [] { AdrTab()[1] = 11; };
  DevbdSpeeds()[1] = 1;
  SetLinkComIndex(2);
  DrvEconEntry();
  EXPECT_EQ(CallLog(), "econ 2 none speed 1 table 2 text 0;adr 1 7 11;");
  ASSERT_EQ(host.dialogs.size(), 1u);
  EXPECT_EQ(host.dialogs[0].first, 11400);
  EXPECT_EQ(host.dialogs[0].second, host.mainWindow);
  EXPECT_EQ(AdrTab()[0], 7);
  EXPECT_EQ(AdrTab()[1], 11);
  EXPECT_EQ(DevbdSpeeds()[1], 2);
  EXPECT_EQ(LinkComIndex(), 5);
  EXPECT_EQ(host.fpGuard, (std::vector<int>{1, 0}));
}

TEST_F(DriverLibraryTest, FamilyRPollTakesNineteenOfTwentyBytes) {
  Select(kLinkFamilyR);
  SetSources({32 + 3, 1, 2 * 32});
  SetLinkChannelMask(7);
  ASSERT_EQ(SetCommSession(nullptr, kSessionMeasure), 1);
  EXPECT_EQ(CallLog(), "open 0 none;");
  EXPECT_EQ(LinkChannelSource(0), 35);  // kept although the driver wrote its codes
  EXPECT_EQ(LinkChannelMask(), 3u);     // meter 2 does not exist
  EXPECT_EQ(host.Ids(), std::vector<int>{7471});

  EXPECT_EQ(PollDriverValues(), 0x1000u);
  EXPECT_EQ(CallLog(), "mon 2:1/3,0/1,;");
  EXPECT_EQ(RingText(0), std::string("\0" "1.30000000000E+00#A\0", 21));
  EXPECT_EQ(RingText(1), std::string("\0" "0.10000000000E+00#A\0", 21));
}

TEST_F(DriverLibraryTest, FamilyOPollStartsEachChannel) {
  Select(kLinkFamilyO);
  host.samplingInterval = 0.4;
  DevbdSpeeds()[2] = 1;
  SetLinkComIndex(1);
  SetLinkChannelMask(0x5);  // channel 2 is beyond the two devices
  ASSERT_EQ(SetCommSession(nullptr, kSessionMeasure), 1);
  EXPECT_EQ(CallLog(), "open 1 1 3;");
  EXPECT_EQ(LinkChannelMask(), 1u);
  EXPECT_EQ(PollDriverValues(), 0x1000u);
  EXPECT_EQ(RingText(0), std::string("\0" "0.5\0", 5));
}

}  // namespace
