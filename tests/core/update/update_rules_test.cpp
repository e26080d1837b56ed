// The update's rules: the release index, the candidates, the package checks,
// the download's limit and progress text, the reminder.
#include "core/update/update_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Feeds index pages, version numbers, times, byte counts and paths to the update rules and
// compares the results with fixed values, mostly placed on both sides of a limit. The index tests
// go through this helper, which passes the page's length explicitly, so zero bytes inside a page
// reach the parser too. Each page yields two candidates, an update and an upgrade, and a version
// of 0 means that none was found. The remaining tests call their rule directly and share no state.
UpdateCandidates Parse(const std::string& page) {
  UpdateCandidates c;
  ParseUpdateIndex(page.data(), static_cast<long>(page.size()), &c);
  return c;
}

// The version decides the kind: 623 beats 622 as the update, while 700 already counts as an
// upgrade. 2001 lies past the last upgrade version, and 699 would win as the update if its line
// were not a comment.
TEST(UpdateIndex, OffersTheLatestUpdateAndUpgrade) {
  const UpdateCandidates c = Parse(
      "; releases\r\n"
      "http://dl.example/a/ZV1S622.ZIP\r\n"
      "http://dl.example/a/ZV1S599.ZIP\r\n"
      "http://dl.example/b/ZV1S623.ZIP\r\n"
      "http://dl.example/c/ZV1S2001.ZIP\r\n"
      "http://dl.example/d/ZV1S700.ZIP\r\n"
      "; http://dl.example/e/ZV1S699.ZIP\r\n");
  EXPECT_EQ(c.update.version, 623);
  EXPECT_STREQ(c.update.address, "http://dl.example/b/ZV1S623.ZIP");
  EXPECT_STREQ(c.update.archive, "ZV1S623.ZIP");
  EXPECT_EQ(c.upgrade.version, 700);
  EXPECT_STREQ(c.upgrade.address, "http://dl.example/d/ZV1S700.ZIP");
}

struct LineCase {
  const char* what;
  std::string page;
  int update;
  int upgrade;
  // A null pointer leaves the address unchecked; an empty string demands that no address was
  // found.
  const char* address;  // of the update, or of the upgrade when there is no update
};

TEST(UpdateIndex, LinesAndVersions) {
  const std::string longTail(10000, 'x');
  // An address runs from the trimmed start of its line to the end of the name, so text before the
  // name stays and text after it goes. A name of up to 19 digits settles its line even when its
  // version is out of range; with 20 digits the search goes on along the line. The 251-character
  // cut is met exactly by 240 letters plus the 11 of the name; with 241 the final P is lost. The
  // page with a zero byte needs its length of 42 spelled out, or the string would end at that
  // byte.
  const std::vector<LineCase> cases = {
      {"the highest update wins", "u/ZV1S625.ZIP\nu/ZV1S699.ZIP\nu/ZV1S630.ZIP\n", 699, 0, "u/ZV1S699.ZIP"},
      {"the highest upgrade wins", "v/ZV1S800.ZIP\nv/ZV1S1999.ZIP\nv/ZV1S701.ZIP\n", 0, 1999, "v/ZV1S1999.ZIP"},
      {"2000 is the last version taken", "ZV1S2000.ZIPx\n", 0, 2000, "ZV1S2000.ZIP"},
      {"comment lines are skipped", ";ZV1S650.ZIPx\n  ;ZV1S651.ZIPx\n", 0, 0, ""},
      {"letters without regard to case", "http://h/zv1s624.zip?x\n", 624, 0, "http://h/zv1s624.zip"},
      {"blanks and tabs around a line are trimmed", " \t http://h/ZV1S624.ZIP \t\n", 624, 0, "http://h/ZV1S624.ZIP"},
      {"the first match decides the line", "ZV1S500.ZIP ZV1S650.ZIP\n", 0, 0, ""},
      {"leading zeros", "p/ZV1S0623.ZIP\n", 623, 0, "p/ZV1S0623.ZIP"},
      {"more than four digits are out of range", "p/ZV1S00623.ZIP\n", 0, 0, ""},
      {"19 digits do not overflow", "p/ZV1S1234567890123456789.ZIP\n", 0, 0, ""},
      {"19 digits decide their line", "ZV1S9999999999999999623.ZIP ZV1S650.ZIP\n", 0, 0, ""},
      {"20 digits are no name; a later one is", "ZV1S12345678901234567890.ZIP ZV1S650.ZIP\n", 650, 0,
       "ZV1S12345678901234567890.ZIP ZV1S650.ZIP"},
      {"no digits are no name", "ZV1S.ZIP ZV1S640.ZIP\n", 640, 0, "ZV1S.ZIP ZV1S640.ZIP"},
      {"a line of the name alone and one more character", "ZV1S640.ZIPx", 640, 0, "ZV1S640.ZIP"},
      {"lines end at zero bytes and other control characters",
       std::string("a/ZV1S631.ZIP\0b/ZV1S632.ZIP\x1f" "c/ZV1S701.ZIP\x7f", 42), 632, 701, "b/ZV1S632.ZIP"},
      {"a tab belongs to the line", "a\tb/ZV1S633.ZIP\n", 633, 0, "a\tb/ZV1S633.ZIP"},
      {"an over-long line is cut at 251 characters", longTail + "/ZV1S640.ZIP\nq/ZV1S641.ZIP\n", 641, 0,
       "q/ZV1S641.ZIP"},
      {"the rest of an over-long line is skipped", "q/ZV1S642.ZIP" + longTail + "/ZV1S660.ZIP\n", 642, 0,
       "q/ZV1S642.ZIP"},
      {"a name ending at the 251st character is found", std::string(240, 'a') + "ZV1S643.ZIP" + "xx", 643, 0,
       nullptr},
      {"a name passing the 251st character is lost", std::string(241, 'a') + "ZV1S643.ZIP", 0, 0, ""},
      {"an empty page", "", 0, 0, ""},
      {"a page without line ends", "ZV1S650.ZIP/", 650, 0, "ZV1S650.ZIP"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    const UpdateCandidates got = Parse(c.page);
    EXPECT_EQ(got.update.version, c.update);
    EXPECT_EQ(got.upgrade.version, c.upgrade);
    if (c.address) {
      // Asking for the update falls back to the upgrade when there is none, so one call serves
      // both kinds of case.
      EXPECT_STREQ(ChosenCandidate(got, true).address, c.address);
    }
    EXPECT_EQ(AnyCandidate(got), c.update > 0 || c.upgrade > 0);
  }
}

TEST(UpdateIndex, BinaryPagesGiveNothingAndStayInBounds) {
  std::string page;
  // 131 is odd, so the low byte runs through all 256 values in every 256 steps, control characters
  // and zero included, and the page is the same in each run.
  for (int i = 0; i < 70000; ++i) page += static_cast<char>((i * 131 + 7) & 0xFF);
  const UpdateCandidates c = Parse(page);
  EXPECT_FALSE(AnyCandidate(c));
  // Names everywhere, in lines of every length up to 300.
  std::string names;
  // The names lack their ending, so none may count. From 246 letters on, the five characters of
  // the name reach or cross the 251-character cut.
  for (int len = 0; len < 300; ++len) names += std::string(static_cast<size_t>(len), 'n') + "ZV1S9" + "\n";
  EXPECT_FALSE(AnyCandidate(Parse(names)));
}

TEST(UpdateIndex, ChoosesTheUpdateOnlyWhenItExistsAndIsChecked) {
  UpdateCandidates c = Parse("u/ZV1S650.ZIP\nv/ZV1S700.ZIP\n");
  EXPECT_EQ(ChosenCandidate(c, true).version, 650);
  EXPECT_EQ(ChosenCandidate(c, false).version, 700);
  // With no update on the page, the checked choice still gives the upgrade.
  c = Parse("v/ZV1S700.ZIP\n");
  EXPECT_EQ(ChosenCandidate(c, true).version, 700);
  ClearCandidates(&c);
  EXPECT_FALSE(AnyCandidate(c));
}

TEST(UpdateIndex, VersionTexts) {
  char text[16];
  VersionText(623, text, sizeof text);
  EXPECT_STREQ(text, "6.23");
  VersionText(700, text, sizeof text);
  EXPECT_STREQ(text, "7.00");
  // The last two digits are the hundredths and keep their zero: 1905 gives 19.05.
  VersionText(1905, text, sizeof text);
  EXPECT_STREQ(text, "19.05");
}

TEST(UpdateReminder, IntervalsOfTheList) {
  struct Case {
    int32_t interval;
    int entry;
  };
  // An interval between two entries goes to the longer one: 604801, a second over a week, gives
  // entry 1. Anything above the last entry falls back to entry 0.
  for (Case c : std::vector<Case>{{0, 0},
                                  {172800, 0},
                                  {604800, 0},
                                  {604801, 1},
                                  {2592000, 2},
                                  {5184000, 3},
                                  {15552000, 4},
                                  {31536000, 5},
                                  {31536001, 0}}) {
    SCOPED_TRACE(c.interval);
    EXPECT_EQ(ReminderEntryFor(c.interval), c.entry);
  }
  // These are 7, 14, 30, 60, 180 and 365 days. The loop indexes this array by kReminderEntries, so
  // a new entry needs its value here as well.
  const int32_t seconds[] = {604800, 1209600, 2592000, 5184000, 15552000, 31536000};
  for (int i = 0; i < kReminderEntries; ++i) EXPECT_EQ(ReminderSeconds(i), seconds[i]);
  // An index outside the list gives the first entry's week.
  EXPECT_EQ(ReminderSeconds(-1), 604800);
  EXPECT_EQ(ReminderSeconds(6), 604800);
}

TEST(UpdateReminder, DueWhenTheIntervalHasPassed) {
  struct Case {
    int32_t interval;
    int64_t last, now;
    bool due;
  };
  const int64_t t = 1700000000;
  // The reminder is due from the exact second on which the interval ends. Zero, negative values
  // and 31708800 seconds (367 days) or more turn it off, even with a last time of 0. The last row
  // lies beyond 32 bits, so the times must stay 64-bit.
  for (Case c : std::vector<Case>{{604800, t, t + 604800, true},
                                  {604800, t, t + 604799, false},
                                  {0, 0, t, false},
                                  {-5, 0, t, false},
                                  {31708799, 0, t, true},
                                  {31708800, 0, t, false},
                                  {604800, 3000000000LL, 3000000000LL + 604800, true}}) {
    SCOPED_TRACE(c.interval);
    EXPECT_EQ(UpdateReminderDue(c.interval, c.last, c.now), c.due);
  }
}

TEST(UpdateDownload, PackagesAndProgramsAreCheckedOnTheirFirstBytes) {
  std::vector<uint8_t> lh5(100, 0), program(100, 0);
  // The method mark "-lh5-" starts at offset 2, so index 5 is the digit that the lh0 copy changes.
  memcpy(lh5.data(), "\x1e\x42-lh5-", 7);
  memcpy(program.data(), "MZ", 2);
  std::vector<uint8_t> lh0 = lh5;
  lh0[5] = '0';
  EXPECT_TRUE(DownloadHeadAccepted(kDownloadPackage, lh5.data(), 100));
  // A head of 99 bytes is refused even though its mark is right.
  EXPECT_FALSE(DownloadHeadAccepted(kDownloadPackage, lh5.data(), 99));
  EXPECT_FALSE(DownloadHeadAccepted(kDownloadPackage, lh0.data(), 100));
  EXPECT_FALSE(DownloadHeadAccepted(kDownloadPackage, program.data(), 100));
  EXPECT_TRUE(DownloadHeadAccepted(kDownloadProgram, program.data(), 100));
  EXPECT_FALSE(DownloadHeadAccepted(kDownloadProgram, program.data(), 99));
  EXPECT_FALSE(DownloadHeadAccepted(kDownloadProgram, lh5.data(), 100));
  EXPECT_TRUE(DownloadHeadAccepted(kDownloadAny, lh0.data(), 0));
}

TEST(UpdateDownload, StaysBelowTenMillionBytes) {
  EXPECT_TRUE(DownloadPieceFits(0, 8000));
  // The sum must stay under 10000000: 9992000 + 7999 passes, one byte more does not.
  EXPECT_TRUE(DownloadPieceFits(9992000, 7999));
  EXPECT_FALSE(DownloadPieceFits(9992000, 8000));
  EXPECT_FALSE(DownloadPieceFits(9999999, 1));
}

TEST(UpdateDownload, ProgressTextIsAPercentage) {
  struct Case {
    long bytes;
    const char* text;
  };
  // One percent is 26000 bytes, rounded down, and the text stops at 99% however much arrives.
  for (Case c : std::vector<Case>{{0, "0%"},
                                  {25999, "0%"},
                                  {26000, "1%"},
                                  {1300000, "50%"},
                                  {2599999, "99%"},
                                  {2600000, "99%"},
                                  {9999999, "99%"}}) {
    char text[16];
    DownloadProgressText(c.bytes, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.bytes;
  }
}

TEST(UpdateDownload, SetupFolderAndPackagePath) {
  char folder[300], archive[300];
  // Stops the test on failure, since the buffers compared next would hold nothing defined.
  ASSERT_EQ(UpdatePaths("C:\\TEMP\\", "ZV1S623.ZIP", folder, archive, 300), 1);
  EXPECT_STREQ(folder, "C:\\TEMP\\ZVisSetup");
  EXPECT_STREQ(archive, "C:\\TEMP\\ZV1S623.ZIP");
  // 3 + 156 + 1 makes 160 characters, the longest folder accepted; one more is refused, as is an
  // empty one.
  const std::string longest = "C:\\" + std::string(156, 't') + "\\";
  EXPECT_EQ(UpdatePaths(longest.c_str(), "ZV1S623.ZIP", folder, archive, 300), 1);
  EXPECT_EQ(UpdatePaths((longest + "u").c_str(), "ZV1S623.ZIP", folder, archive, 300), 0);
  EXPECT_EQ(UpdatePaths("", "ZV1S623.ZIP", folder, archive, 300), 0);
}

TEST(UpdatePages, GermanHasItsOwnSupportPage) {
  EXPECT_STRNE(SupportPageAddress(1), SupportPageAddress(0));
  // Languages without a page of their own, 7 included, get the page of language 0.
  for (int language : {0, 2, 3, 7}) EXPECT_STREQ(SupportPageAddress(language), SupportPageAddress(0));
  EXPECT_EQ(std::string(kUpdateIndexAddress).rfind("http://", 0), 0u) << "reachable through a plain proxy";
}

}  // namespace
