/*
 * Drives the trace writer Tescik through its global state TraceLog and compares the bytes that
 * reach a temporary file. The fixture resets that state for each test, points it at a file not yet
 * made and replaces the tick count with a clock under the test's control. Tests then set `on`,
 * `depth` or the path by hand before they call Tescik, and read back the file or the `usable`
 * flag.
 */
#include "core/shell/trace_log.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.h"

namespace {

// A clock that the test moves by hand; each read advances it by `step`.
struct FakeClock {
  static inline uint32_t now = 0;
  static inline uint32_t step = 0;
  // Returns the time before advancing, so two successive reads differ by exactly `step`, which
  // stands for the duration of a write.
  static uint32_t Read() {
    uint32_t t = now;
    now += step;
    return t;
  }
};

class TraceLogTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("tescik.txt");
    TraceLog = TraceLogState();
    TraceLog.path = path_.c_str();
    FakeClock::now = 1000;
    FakeClock::step = 0;
    previousClock_ = SetTickCountHook(&FakeClock::Read);
  }
  void TearDown() override {
    // The hook is global, so the earlier one must come back or later suites would run on the fake
    // time.
    SetTickCountHook(previousClock_);
    TraceLog = TraceLogState();
  }
  std::string Written() { return vt_test::ReadBytes(path_); }

  vt_test::TempDir dir_;
  std::string path_;
  TickCountHook previousClock_ = nullptr;
};

TEST_F(TraceLogTest, OffByDefaultAndTouchesNothing) {
  Tescik("hello %d\r\n", 1);
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(TraceLogTest, AppendsExactlyWhatWasFormatted) {
  TraceLog.on = 1;
  Tescik("a=%d ", 5);
  Tescik("b=%s\r\n", "x");
  Tescik(nullptr);
  EXPECT_EQ(Written(), "a=5 b=x\r\n\r\n****** NULL ? ******\r\n");
}

TEST_F(TraceLogTest, SlowWriteSwitchesTracingOff) {
  TraceLog.on = 1;
  FakeClock::step = 1000;  // exactly the limit: tracing stays on
  Tescik("one\r\n");
  EXPECT_EQ(TraceLog.usable, 1);
  // The text is written before its duration is judged: "two" still arrives, followed by the notice
  // with the measured 1001, while "three" is dropped.
  FakeClock::step = 1001;
  Tescik("two\r\n");
  EXPECT_EQ(TraceLog.usable, 0);
  Tescik("three\r\n");
  EXPECT_EQ(Written(), "one\r\ntwo\r\n\r\n****** file acces too slow (1001) ******\r\n");
}

TEST_F(TraceLogTest, MissingFolderSwitchesTracingOff) {
  std::string missing = dir_.File("no-such-folder/tescik.txt");
  TraceLog.path = missing.c_str();
  TraceLog.on = 1;
  Tescik("x\r\n");
  EXPECT_EQ(TraceLog.usable, 0);
}

TEST_F(TraceLogTest, ReentryShowsTheBoxOnceAndWritesNothing) {
  vt_test::BoxRecorder boxes;
  TraceLog.on = 1;
  TraceLog.depth = 1;  // as if called from inside a running Tescik
  Tescik("inner\r\n");
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Tescik recurrence");
  EXPECT_EQ(boxes.boxes[0].caption, "Tescik");
  // The refused call must leave the depth as it found it, since the outer call is still counted.
  EXPECT_EQ(TraceLog.depth, 1);
  TraceLog.depth = 2;  // deeper re-entry is ignored silently
  Tescik("deeper\r\n");
  EXPECT_EQ(boxes.boxes.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(TraceLogTest, LastErrorLine) {
  TraceLog.on = 1;
  TraceLastError();
  std::string text = Written();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // error text itself is left unchecked.
  EXPECT_EQ(text.rfind("GetLastError: <", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - 3), ">\r\n");
}

}  // namespace
