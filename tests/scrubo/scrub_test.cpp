/*
 * Checks the order of the clean-up's steps without touching a disk: kOps hands Scrub four
 * functions that write each call into a log as text. The log and the number of deletions still to
 * fail are static, since these functions have no object to work on, so both must be set anew
 * before each run. The tests compare the log or the number of attempts Scrub returns.
 */
#include "scrubo/scrub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the calls the clean-up makes; deletions succeed from a given attempt on.
struct Recorder {
  static inline std::vector<std::string> calls;
  static inline int failuresLeft = 0;
  static void Wait(unsigned ms) { calls.push_back("wait " + std::to_string(ms)); }
  static void Normal(const char* p) { calls.push_back(std::string("normal ") + p); }
  static int Delete(const char* p) {
    calls.push_back(std::string("delete ") + p);
    // Each failure uses up one of the count: with 2, the third attempt succeeds and Scrub returns
    // 3.
    if (failuresLeft > 0) {
      --failuresLeft;
      return 0;
    }
    return 1;
  }
  static void Remove(const char* p) { calls.push_back(std::string("rmdir ") + p); }
};

const ScrubOps kOps = {Recorder::Wait, Recorder::Normal, Recorder::Delete, Recorder::Remove};

std::vector<std::string> RunScrub(const char* line, int failures) {
  Recorder::calls.clear();
  Recorder::failuresLeft = failures;
  Scrub(line, kOps);
  return Recorder::calls;
}

TEST(Scrub, DeletesAfterTheDelayThenRemovesTheFolder) {
  EXPECT_EQ(RunScrub("C:\\Prog\\Velt\\unins.exe", 0),
            (std::vector<std::string>{"wait 2000", "normal C:\\Prog\\Velt\\unins.exe",
                                      "delete C:\\Prog\\Velt\\unins.exe", "rmdir C:\\Prog\\Velt"}));
}

TEST(Scrub, EmptyOrMissingCommandLine) {
  EXPECT_EQ(RunScrub("", 0), (std::vector<std::string>{"wait 2000"}));
  EXPECT_TRUE(RunScrub(nullptr, 0).empty());
}

TEST(Scrub, DriveRootFolderIsNeverRemoved) {
  std::vector<std::string> calls = RunScrub("C:\\file.txt", 0);
  EXPECT_EQ(calls.back(), "delete C:\\file.txt");
  calls = RunScrub("C:\\ab\\f", 0);  // "C:\ab" has 5 characters
  EXPECT_EQ(calls.back(), "rmdir C:\\ab");
}

TEST(Scrub, FileInUseIsTriedTenTimesWithAWaitAfterEachFailure) {
  Recorder::calls.clear();
  Recorder::failuresLeft = 100;
  EXPECT_EQ(Scrub("C:\\dir\\busy.dll", kOps), 10);
  int waits1000 = 0, deletes = 0;
  for (const std::string& c : Recorder::calls) {
    waits1000 += c == "wait 1000";
    deletes += c.rfind("delete", 0) == 0;
  }
  EXPECT_EQ(deletes, 10);
  EXPECT_EQ(waits1000, 10);
  // The folder removal is still tried after ten failed deletions.
  EXPECT_EQ(Recorder::calls.back(), "rmdir C:\\dir");

  Recorder::calls.clear();
  Recorder::failuresLeft = 2;
  EXPECT_EQ(Scrub("C:\\dir\\late.dll", kOps), 3);
}

TEST(Scrub, QuotesStayPartOfThePath) {
  std::vector<std::string> calls = RunScrub("\"C:\\My Dir\\x.exe\"", 0);
  EXPECT_EQ(calls[2], "delete \"C:\\My Dir\\x.exe\"");
  // The folder ends before the last backslash, so it keeps the opening quote and loses the closing
  // one.
  EXPECT_EQ(calls[3], "rmdir \"C:\\My Dir");
}

}  // namespace
