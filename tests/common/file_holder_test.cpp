#include "common/file_holder.h"

#include <gtest/gtest.h>

#include <utility>

#include "tests/test_support.h"

namespace {

// The holder closes its file when it goes; a file closed twice reports 0
// the second time, which is how the tests see that it was closed.
TEST(FileHolder, ClosesOnEveryWayOut) {
  vt_test::TempDir dir;
  const std::string path = dir.File("held.bin");

  FileHandle handle = kNoFile;
  {
    FileHolder held(FileOpenRW(path.c_str(), nullptr, 1));
    ASSERT_TRUE(held.IsOpen());
    handle = held.Get();
  }
  EXPECT_EQ(FileClose(handle), 0) << "closed when the holder went";

  FileHolder first(FileOpenRW(path.c_str(), nullptr, 0));
  ASSERT_TRUE(first.IsOpen());
  handle = first.Get();
  FileHolder second(std::move(first));
  EXPECT_FALSE(first.IsOpen());
  EXPECT_EQ(second.Get(), handle);
  EXPECT_EQ(second.Close(), 1);
  EXPECT_EQ(second.Close(), 0);
  EXPECT_FALSE(second.IsOpen());

  FileHolder kept(FileOpenRW(path.c_str(), nullptr, 0));
  handle = kept.Release();
  EXPECT_FALSE(kept.IsOpen());
  EXPECT_EQ(FileClose(handle), 1) << "released, still open";

  FileHolder replaced(FileOpenRW(path.c_str(), nullptr, 0));
  handle = replaced.Get();
  replaced.Reset();
  EXPECT_EQ(FileClose(handle), 0) << "closed by Reset";
}

}  // namespace
