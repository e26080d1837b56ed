// The folder helpers keep names outside ASCII as the bytes the system's
// ANSI calls give: "\xE4\xF6\xFC\xDF" are "äöüß" in the usual code page.
#include "common/folder_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/file_helpers.h"
#include "tests/test_support.h"

namespace {

const std::string kSep(1, kPathSeparator);
const std::string kUmlauts = "\xE4\xF6\xFC\xDF";

// Makes an empty file; false when it cannot be made.
bool MakeFile(const std::string& path) {
  const FileHandle file = FileOpenWrite(path.c_str(), nullptr, 1);
  if (file == kNoFile) return false;
  FileClose(file);
  return true;
}

TEST(FolderHelpers, JoinKeepsTheBytesAndOneSeparator) {
  struct Case {
    std::string folder, name, joined;
  } cases[] = {
      {"C:\\users\\J\xFCrgen\\Temp\\", "MUL0001.TMP", "C:\\users\\J\xFCrgen\\Temp\\MUL0001.TMP"},
      {"C:\\users\\J\xFCrgen\\Temp", "MUL0001.TMP", "C:\\users\\J\xFCrgen\\Temp" + kSep + "MUL0001.TMP"},
      {"/tmp/" + kUmlauts + "/", "f" + kUmlauts, "/tmp/" + kUmlauts + "/f" + kUmlauts},
      {"", "name.MDF", "name.MDF"},
      {"data", "", "data" + kSep},
  };
  for (const Case& c : cases) {
    char out[kMaxPath];
    EXPECT_EQ(PathJoin(c.folder.c_str(), c.name.c_str(), out, sizeof out), 1) << c.folder;
    EXPECT_EQ(std::string(out), c.joined);
  }
  // A result that does not fit gives nothing rather than a cut path.
  char small[8] = "xxxxxxx";
  EXPECT_EQ(PathJoin("C:\\Temp", "MUL0001.TMP", small, sizeof small), 0);
  EXPECT_STREQ(small, "");
  char exact[9];  // eight bytes and the end
  EXPECT_EQ(PathJoin("ab", "cdefg", exact, sizeof exact), 1);
  EXPECT_EQ(std::string(exact), "ab" + kSep + "cdefg");
}

// A folder and a name joined, and refused (0, nothing written past the
// buffer) when they do not fit with the terminator.
TEST(FolderHelpers, JoinedPathsStayInTheirBuffer) {
  const std::string sep(1, kPathSeparator);
  struct Case {
    const char* folder;
    const char* name;
    int size;
    int joined;
    std::string want;
  } cases[] = {
      {"dir", "a.txt", 16, 1, "dir" + sep + "a.txt"},
      {"", "a.txt", 16, 1, "a.txt"},
      {"dir\\", "a.txt", 16, 1, "dir\\a.txt"},
      {"dir/", "a.txt", 16, 1, "dir/a.txt"},
      {"dir", "a.txt", 10, 1, "dir" + sep + "a.txt"},  // just fits
      {"dir", "a.txt", 9, 0, ""},                      // one short
      {"abcdefghijkl", "a.txt", 8, 0, ""},             // the folder alone is too long
      {"abcdefg", "a.txt", 8, 0, ""},                  // the separator falls on the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " " + std::to_string(c.size));
    char buffer[40];
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(PathJoin(c.folder, c.name, buffer, c.size), c.joined);
    EXPECT_EQ(std::string(buffer), c.want.empty() ? "" : c.want);
    for (size_t i = size_t(c.size); i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 'Z') << i;
  }
}

// A folder tree with names outside ASCII: made level by level, listed with
// its files only, and its drive's free bytes found through a file that does
// not exist yet.
TEST(FolderHelpers, FoldersOutsideAscii) {
  vt_test::TempDir dir;
  const std::string top = dir.Path() + kSep + "a" + kUmlauts;
  const std::string deep = top + kSep + "\xDF" + kSep + "c\xFC\xE4" + kSep;
  EXPECT_EQ(FolderExists(top.c_str()), 0);
  ASSERT_EQ(MakeFolderPath(deep.c_str()), 1);
  EXPECT_EQ(FolderExists(top.c_str()), 1);
  EXPECT_EQ(FolderExists((top + kSep + "\xDF").c_str()), 1);
  EXPECT_EQ(FolderExists(deep.c_str()), 1);
  EXPECT_EQ(MakeFolderPath(deep.c_str()), 1);  // already there
  EXPECT_EQ(MakeFolderPath((deep + kSep + kSep).c_str()), 1);

  ASSERT_TRUE(MakeFile(deep + "MUL0001.TMP"));
  ASSERT_TRUE(MakeFile(deep + "J\xFCrgen.MDF"));
  ASSERT_EQ(MakeFolderPath((deep + "MUL0002.TMP").c_str()), 1);  // a folder: not listed
  std::vector<std::string> names = FolderFileNames(deep.c_str());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"J\xFCrgen.MDF", "MUL0001.TMP"}));
  // Without the trailing separator the same.
  std::string noSeparator = deep.substr(0, deep.size() - 1);
  EXPECT_EQ(FolderFileNames(noSeparator.c_str()).size(), 2u);
  EXPECT_TRUE(FolderFileNames((top + kSep + "missing").c_str()).empty());

  const int64_t free = FreeDiskBytesAt(deep.c_str());
  EXPECT_GT(free, 0);
  EXPECT_GT(FreeDiskBytesAt((deep + "SER001.MDF").c_str()), 0);
  EXPECT_GT(FreeDiskBytesAt((deep + "J\xFCrgen.MDF").c_str()), 0);
  EXPECT_EQ(FreeDiskBytesAt((top + kSep + "missing" + kSep + "x.MDF").c_str()), -1);
  // A bare name lies in the current folder.
  EXPECT_GT(FreeDiskBytesAt("SER001.MDF"), 0);
}

TEST(FolderHelpers, FoldersThatCannotBeMade) {
  vt_test::TempDir dir;
  const std::string file = dir.Path() + kSep + "f" + kUmlauts;
  ASSERT_TRUE(MakeFile(file));
  EXPECT_EQ(FolderExists(file.c_str()), 0);
  EXPECT_EQ(MakeFolderPath(file.c_str()), 0);  // a file of that name
  EXPECT_EQ(MakeFolderPath((file + kSep + "below").c_str()), 0);
  EXPECT_EQ(FolderExists((file + kSep + "below").c_str()), 0);
  EXPECT_EQ(MakeFolderPath(""), 0);
  const std::string tooLong = dir.Path() + kSep + std::string(kMaxPath, 'x');
  EXPECT_EQ(MakeFolderPath(tooLong.c_str()), 0);
  EXPECT_EQ(FolderExists(dir.Path().c_str()), 1);
}

// The temporary folder comes as the system names it, with a separator at
// its end, byte for byte.
TEST(FolderHelpers, TempFolderKeepsItsBytes) {
  vt_test::TempDir dir;
  const std::string temp = dir.Path() + kSep + "J" + kUmlauts;
  ASSERT_EQ(MakeFolderPath(temp.c_str()), 1);
  vt_test::TempVariable set(temp);
  char out[kMaxPath];
  ASSERT_EQ(TempFolderPath(out, sizeof out), 1);
  EXPECT_EQ(std::string(out), temp + kSep);
  char small[4] = "xyz";
  EXPECT_EQ(TempFolderPath(small, sizeof small), 0);
  EXPECT_STREQ(small, "");
}

}  // namespace
