// The family I driver's own port on COM12 (a pseudo-terminal under Wine with
// tools/ptycom's line device behind it): ports above COM9 open, reads never
// take more than asked for, the output wait ends.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "drivers/family_i/win/bus_search_win.h"
#include "drivers/family_i/win/driver_port.h"
#include "drivers/family_i/win/family_i_trace.h"
#include "drivers/frame/driver_frame.h"

const DriverFamilyInfo DriverFamily = {'I', 8, 6258, "port test"};

// The library's trace and instance, which this test program stands in for.
void FamilyTrace(const char*, ...) {}
HINSTANCE FamilyInstance() { return GetModuleHandleA(nullptr); }

namespace {

// Reads until the text has arrived or a second has passed, in reads of at
// most `chunk` bytes.
std::string ReadFor(ComPort* port, size_t want, int chunk) {
  std::string got;
  const DWORD start = GetTickCount();
  while (got.size() < want && GetTickCount() - start < 1000) {
    char buffer[64] = {};
    const int n = ReadComPort(port, buffer, chunk);
    if (n < 0) break;
    EXPECT_LE(n, chunk);
    got.append(buffer, static_cast<size_t>(n > 0 ? n : 0));
    if (n == 0) Sleep(1);
  }
  return got;
}

TEST(FamilyIPort, OpensComTwelveAndReadsBounded) {
  ComPort* port = OpenComPort(11);
  ASSERT_NE(port, nullptr);
  const std::string line = "ADDR 0\r";
  EXPECT_EQ(static_cast<int>(line.size()), WriteComPort(port, line.data(), static_cast<int>(line.size())));
  EXPECT_TRUE(WaitOutputDrained(port, 1000));
  EXPECT_EQ("OK:ADDR 0\r", ReadFor(port, 10, 3));
  char nothing[4];
  EXPECT_EQ(0, ReadComPort(port, nothing, sizeof nothing));
  CloseComPort(port);
}

TEST(FamilyIPort, DemonstrationModeAndMissingPorts) {
  char buffer[8] = "abcdefg";
  EXPECT_EQ(5, ReadComPort(nullptr, buffer, 5));
  EXPECT_STREQ("abcdefg", buffer);
  EXPECT_EQ(7, WriteComPort(nullptr, buffer, 7));
  EXPECT_TRUE(WaitOutputDrained(nullptr, 10));
  CloseComPort(nullptr);
  EXPECT_EQ(nullptr, OpenComPort(87));
  EXPECT_EQ(nullptr, OpenComPort(-1));
}

// The memory adapter is reached through the program: the driver's port is
// closed while the program's service runs and opened again afterwards.
struct AdapterCalls {
  int comIndex = -1, mode = -1;
  bool holderEmpty = false;  // the driver had given its port up
  int answer = 0;
};
AdapterCalls g_calls;
ComPort** g_holder = nullptr;
int __stdcall FakeSet64in75(int comIndex, int mode) {
  g_calls.comIndex = comIndex;
  g_calls.mode = mode;
  g_calls.holderEmpty = *g_holder == nullptr;
  return g_calls.answer;
}

TEST(FamilyIPort, AdapterServiceGetsThePortForItsCall) {
  ComPort* holder = OpenComPort(11);
  ASSERT_NE(holder, nullptr);
  g_holder = &holder;
  FamilyILink().set64in75 = FakeSet64in75;
  g_calls.answer = 1;
  EXPECT_EQ(1, DetectAdapterUnits(11, false, &holder));
  EXPECT_EQ(0, g_calls.mode);
  EXPECT_TRUE(g_calls.holderEmpty);
  EXPECT_NE(holder, nullptr);
  // The set-up dialog chose another port: the holder stays empty.
  g_calls.answer = 4;
  EXPECT_EQ(4, AdapterSetupDialog(11, false, &holder));
  EXPECT_EQ(nullptr, holder);
  holder = OpenComPort(11);
  // Borrowed: the program's port is never closed here.
  g_calls.answer = 1;
  ComPort* kept = holder;
  EXPECT_EQ(1, SetAdapterClocks(11, true, &holder));
  EXPECT_FALSE(g_calls.holderEmpty);
  EXPECT_EQ(kept, holder);
  // Without the service (demonstration mode): at once, nothing called.
  FamilyILink().set64in75 = nullptr;
  g_calls.mode = -1;
  EXPECT_EQ(0, DetectAdapterUnits(11, false, &holder));
  EXPECT_EQ(11, AdapterSetupDialog(11, false, &holder));
  EXPECT_EQ(1, SetAdapterClocks(11, false, &holder));
  EXPECT_EQ(-1, g_calls.mode);
  CloseComPort(holder);
  // The library's own exports, bound by name: missing ones give 0.
  EXPECT_EQ(0, CallScanDetect(GetModuleHandleA(nullptr), 0, nullptr));
  EXPECT_EQ(0, CallSetAllScannerTime(nullptr, nullptr));
}

}  // namespace
