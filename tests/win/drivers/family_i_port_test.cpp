// The family I driver's own port on COM12 (a pseudo-terminal under Wine with
// tools/ptycom's line device behind it): ports above COM9 open, reads never
// take more than asked for, the output wait ends.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "drivers/family_i/win/driver_port.h"
#include "drivers/frame/driver_frame.h"

const DriverFamilyInfo DriverFamily = {'I', 8, 6258, "port test"};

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

}  // namespace
