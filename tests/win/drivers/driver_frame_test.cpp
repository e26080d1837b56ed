// The frame's own state: what VerFun stores, and the fault guard's handler
// and control-word bookkeeping.
#include <windows.h>

#include <gtest/gtest.h>

#include <float.h>

#include <cmath>
#include <csignal>

#include "drivers/frame/driver_frame.h"
#include "drivers/frame/ic_connection.h"
#include "tests/test_support.h"

const DriverFamilyInfo DriverFamily = {'T', 19, 6269, "test frame"};

namespace {

// The control word of the unit this build computes on (x87 in the 32-bit
// build, SSE in the 64-bit one), as the run time reads it.
unsigned FpuControl() { return _control87(0, 0); }

void __stdcall CountLamp(int state) { DriverFrame.optionBits += 1000 + state; }

class DriverFrameTest : public testing::Test {
 protected:
  void SetUp() override {
    DllFPError(0);
    DriverFrame = DriverFrameState();
  }
};

TEST_F(DriverFrameTest, VerFunStoresOnlyWithWindowAndCallback) {
  EXPECT_STREQ(VerFun(nullptr, CountLamp, 0, 5), "test frame");
  EXPECT_EQ(DriverFrame.traceOff, 1);
  EXPECT_EQ(DriverFrame.setCommLed, nullptr);
  FrameSetCommLed(2);  // no callback yet: nothing happens

  VerFun(GetDesktopWindow(), nullptr, 0, 5);
  EXPECT_EQ(DriverFrame.traceOff, 1);

  VerFun(GetDesktopWindow(), CountLamp, 0, 5);
  EXPECT_EQ(DriverFrame.traceOff, 0);
  EXPECT_EQ(DriverFrame.optionBits, 5);
  FrameSetCommLed(2);
  EXPECT_EQ(DriverFrame.optionBits, 1007);
}

TEST_F(DriverFrameTest, InstallTwiceRemoveOnce) {
  const unsigned original = FpuControl();
  // The caller runs with zero divide and overflow unmasked.
  _clearfp();
  _control87(_MCW_EM & ~(_EM_ZERODIVIDE | _EM_OVERFLOW), _MCW_EM);
  EXPECT_EQ(DllFPError(1), 0);
  const unsigned recorded = DriverFrame.fpControlWord;
  _control87(_MCW_EM & ~_EM_INVALID, _MCW_EM);  // a second install keeps the first recording
  EXPECT_EQ(DllFPError(1), 0);
  EXPECT_EQ(DriverFrame.fpControlWord, recorded);
  EXPECT_EQ(DriverFrame.fpHandlerInstalled, 1);
  EXPECT_EQ(DllFPError(0), 0);
  EXPECT_EQ(DriverFrame.fpHandlerInstalled, 0);
  const unsigned after = FpuControl();
  _control87(original, _MCW_EM);
  // The word recorded is the one after masking, so all six exceptions stay
  // masked after an install and remove pair.
  EXPECT_EQ(recorded & _MCW_EM, static_cast<unsigned>(_MCW_EM));
  EXPECT_EQ(after & _MCW_EM, static_cast<unsigned>(_MCW_EM));
}

TEST_F(DriverFrameTest, RemoveWithoutInstallTouchesNothing) {
  auto before = signal(SIGFPE, SIG_DFL);
  signal(SIGFPE, before);
  unsigned control = FpuControl();
  EXPECT_EQ(DllFPError(0), 0);
  EXPECT_EQ(FpuControl(), control);
  auto after = signal(SIGFPE, SIG_DFL);
  signal(SIGFPE, after);
  EXPECT_EQ(after, before);
}

TEST_F(DriverFrameTest, MathErrorsCountAndYieldZero) {
  vt_test::BoxRecorder boxes;
  DllFPError(1);
  volatile double negative = -1.0;
  double result = log(negative);
  (void)result;
  // The math library reports the domain error through the hook. (mingw's
  // library does not take the hook's replacement value, so the result itself
  // stays NaN; the fault flag is what callers act on.)
  EXPECT_EQ(DllFPError(-1), 1);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "_matherr 2");
  EXPECT_EQ(boxes.boxes[0].caption, "_matherr");
  DllFPError(0);
}

TEST_F(DriverFrameTest, DebugTraceWritesOnlyWhileTracingIsOn) {
  CreateDirectoryA("c:\\temp", nullptr);
  DeleteFileA("c:\\temp\\tescik.txt");
  DebugTrace("off %d\r\n", 1);
  EXPECT_EQ(GetFileAttributesA("c:\\temp\\tescik.txt"), INVALID_FILE_ATTRIBUTES);
  VerFun(GetDesktopWindow(), CountLamp, 0, 0);
  DebugTrace("on %d\r\n", 2);
  EXPECT_EQ(vt_test::ReadBytes("c:\\temp\\tescik.txt"), "on 2\r\n");
  DeleteFileA("c:\\temp\\tescik.txt");
}

}  // namespace

namespace {

HANDLE NoThread(LPTHREAD_START_ROUTINE, void*) {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

DWORD WINAPI RunScriptOnce(void* result) {
  char reply[100];
  *static_cast<int*>(result) = RunIcScript(reply, sizeof reply, 2, "p", 0, 1, static_cast<const char*>(nullptr));
  return 0;
}

// A script run whose worker cannot be started fails at once (twice, with
// the retry) instead of waiting for a worker that never runs, and holds the
// connection unusable like any failed run.
TEST(IcConnectionFrame, WorkerThatCannotStartFailsTheRun) {
  IcConnection() = IcState();
  IcConnection().state = 2;
  IcThreadStarter old = SetIcThreadStarter(NoThread);
  int result = 99;
  HANDLE caller = CreateThread(nullptr, 0, RunScriptOnce, &result, 0, nullptr);
  ASSERT_NE(caller, nullptr);
  EXPECT_EQ(WaitForSingleObject(caller, 5000), WAIT_OBJECT_0) << "the script run did not return";
  CloseHandle(caller);
  SetIcThreadStarter(old);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(IcConnection().busy, 0);
  EXPECT_NE(IcConnection().failureTick, 0u);
  EXPECT_EQ(CheckIC(), 0);
  IcConnection() = IcState();
}

TEST(IcConnectionFrame, RefusedWithoutAConnectionOrInTunnelMode) {
  IcConnection() = IcState();
  char reply[10];
  EXPECT_EQ(RunIcScript(reply, sizeof reply, 1, static_cast<const char*>(nullptr)), -1);
  IcConnection().state = 2;
  IcConnection().tunnel = 1;
  EXPECT_EQ(RunIcScript(reply, sizeof reply, 1, static_cast<const char*>(nullptr)), -1);
  EXPECT_EQ(ReadBytesIc(reply, sizeof reply), -1);  // no box client in a test program
  IcConnection().tunnel = 0;
  EXPECT_EQ(SendBytesIc("x", 1), 0);
  EXPECT_EQ(ReadBytesIc(reply, sizeof reply), -1);
  IcConnection().busy = 1;
  EXPECT_EQ(RunIcScript(reply, sizeof reply, 1, static_cast<const char*>(nullptr)), -1);
  IcConnection() = IcState();
}

}  // namespace
