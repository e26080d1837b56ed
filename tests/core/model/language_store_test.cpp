/*
 * Checks a store that loads the texts of one .DLS file and hands them out by number, together with
 * the search for language files and a few path and string helpers. The tests build file images
 * byte by byte, write them to a temporary directory and load them from there. The store is global
 * and remembers the path it has loaded, so the fixture empties it before and after each test by
 * loading a null path. Message boxes are recorded, which lets a test tell a silent failure from a
 * reported one.
 */
#include "core/model/language_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_support.h"

namespace {

// Stores the lowest byte first whatever the machine's byte order: 5001, or 0x1389, becomes 89 13
// 00 00.
std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// A .DLS image; texts are stored in entry order unless offsets are given.
std::string Dls(const std::vector<std::pair<int, std::string>>& texts, int count = -1) {
  std::string table, body;
  for (const auto& t : texts) {
    // The offset is taken before the text is appended and counts from the start of the text block.
    // "five", "seven" and "again" therefore get 0, 5 and 11, each terminator included.
    table += Le32(static_cast<uint32_t>(t.first)) + Le32(static_cast<uint32_t>(body.size()));
    body += t.second + std::string(1, '\0');
  }
  // The header takes 20 bytes: 8 of signature, 8 of filler and 4 for the count. A count given by
  // the caller may contradict the table, which is how the tests make damaged files.
  return "MKSTRING" + std::string("12345678") + Le32(count < 0 ? texts.size() : count) + table + body;
}

class LanguageStoreTest : public testing::Test {
 protected:
  void SetUp() override { LoadDlsFile(nullptr); }
  void TearDown() override { LoadDlsFile(nullptr); }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = dir_.File(name);
    vt_test::WriteBytes(path, bytes);
    return path;
  }
  std::string Text(int id, int size = 250) {
    char buffer[260];
    // The filler makes a lookup that writes nothing visible, where leftover zero bytes could pass
    // for an empty text.
    memset(buffer, 'x', sizeof buffer);
    LoadStringX(id, buffer, size);
    return buffer;
  }
  vt_test::TempDir dir_;
  vt_test::BoxRecorder boxes_;
};

TEST_F(LanguageStoreTest, LooksTextsUpById) {
  ASSERT_EQ(LoadDlsFile(Write("a.dls", Dls({{5, "five"}, {7, "seven"}, {5, "again"}})).c_str()), 1);
  EXPECT_EQ(Text(7), "seven");
  EXPECT_EQ(Text(5), "five");  // the first entry with an id wins
  EXPECT_EQ(Text(6), "");      // missing id
  // Id 0 yields "#" even with a file loaded, whereas an unknown id yields an empty text.
  EXPECT_EQ(Text(0), "#");
  EXPECT_EQ(Text(7, 4), "sev");
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(LanguageStoreTest, SmallBuffersAreNeverOverrun) {
  ASSERT_EQ(LoadDlsFile(Write("a.dls", Dls({{5, "five"}})).c_str()), 1);
  char buffer[4] = {'a', 'b', 'c', 'd'};
  LoadStringX(5, buffer, 1);
  EXPECT_EQ(buffer[0], 0);
  // The second byte shows that a size of 1 leaves room for the terminator and nothing else.
  EXPECT_EQ(buffer[1], 'b');
  LoadStringX(0, buffer, 1);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[1], 'b');
  // The calls above have left a zero here; a visible character is needed to show that a size of 0
  // or less writes nothing at all.
  buffer[0] = 'a';
  LoadStringX(5, buffer, 0);
  EXPECT_EQ(buffer[0], 'a');
  LoadStringX(0, buffer, -3);
  EXPECT_EQ(buffer[0], 'a');
}

TEST_F(LanguageStoreTest, NoFileGivesHash) {
  EXPECT_EQ(Text(5), "#");
  EXPECT_EQ(Text(5, 2), "#");
}

TEST_F(LanguageStoreTest, TextLengthLimit) {
  std::string t249(249, 'a'), t250(250, 'b');
  ASSERT_EQ(LoadDlsFile(Write("ok.dls", Dls({{1, t249}})).c_str()), 1);
  EXPECT_EQ(Text(1, 260), t249);
  // The text that is too long comes second, so the lookup of id 1 below shows that one bad entry
  // discards the whole file, including the good text before it. With its terminator a text may
  // take 250 bytes.
  EXPECT_EQ(LoadDlsFile(Write("long.dls", Dls({{1, "x"}, {2, t250}})).c_str()), 0);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text.substr(0, 8), "Err: 7 -");
  EXPECT_EQ(boxes_.boxes[0].caption, "Error!");
  EXPECT_EQ(Text(1), "#");  // the store stays empty
}

TEST_F(LanguageStoreTest, DamagedFilesGiveTheirErrorCodes) {
  std::string good = Dls({{1, "one"}, {2, "two"}});
  std::string badOffset = good;
  // The table starts at byte 20 with 8 bytes an entry, so the second entry's offset field is at 20
  // + 8 + 4 = 32. The texts start at 36, and the seek to 1036 succeeds but finds nothing to read:
  // code 6, not 5.
  badOffset.replace(32, 4, Le32(1000));  // second text lies beyond the end
  // Positions the 32-bit file offset cannot reach fail their seek, on every
  // build: one that wraps a 32-bit size_t and one just past 2 GiB.
  std::string wrapping = good, past2G = good;
  // Added to 36 in 32 bits, this offset would wrap round to 20, a position that does exist in the
  // file.
  wrapping.replace(32, 4, Le32(0xFFFFFFF0u));
  // Together with the 36 bytes in front this makes 0x80000000, the first position above the signed
  // 32-bit range.
  past2G.replace(32, 4, Le32(0x7FFFFFFFu - 36 + 1));
  struct Case {
    const char* name;
    std::string bytes;
    int code;
  } cases[] = {
      {"count0", Dls({}, 0), 1},
      {"count5001", Dls({{1, "x"}}, 5001), 1},
      {"magic", "mkstring" + good.substr(8), 1},
      {"short", good.substr(0, 10), 1},
      {"table", good.substr(0, 30), 2},
      {"offset", badOffset, 6},
      {"wrapping", wrapping, 5},
      {"past2G", past2G, 5},
  };
  for (const Case& c : cases) {
    // Each row expects exactly one box, so those of the row before have to go.
    boxes_.boxes.clear();
    EXPECT_EQ(LoadDlsFile(Write(c.name, c.bytes).c_str()), 0) << c.name;
    ASSERT_EQ(boxes_.boxes.size(), 1u) << c.name;
    EXPECT_EQ(boxes_.boxes[0].text, "Err: " + std::to_string(c.code) + " - " + dir_.File(c.name)) << c.name;
  }
}

TEST_F(LanguageStoreTest, SharedTextsAndLargeCounts) {
  // Several entries may point at one text; the stored block still fits.
  std::string table, body = std::string("same") + '\0';
  // The highest count that loads, as 5001 is refused above. Five bytes of text serve all entries,
  // so the space needed cannot be judged from the file's size if each entry gets its own copy.
  const int n = 5000;
  for (int i = 0; i < n; ++i) table += Le32(100 + i) + Le32(0);
  std::string bytes = "MKSTRING12345678" + Le32(n) + table + body;
  ASSERT_EQ(LoadDlsFile(Write("shared.dls", bytes).c_str()), 1);
  EXPECT_EQ(Text(100), "same");
  EXPECT_EQ(Text(5099), "same");
}

TEST_F(LanguageStoreTest, SamePathIsNotReadAgain) {
  std::string path = Write("a.dls", Dls({{1, "first"}}));
  ASSERT_EQ(LoadDlsFile(path.c_str()), 1);
  vt_test::WriteBytes(path, Dls({{1, "second"}}));
  ASSERT_EQ(LoadDlsFile(path.c_str()), 1);
  EXPECT_EQ(Text(1), "first");
  // Loading a null path succeeds and also forgets the remembered path, so the next load reads the
  // changed file.
  ASSERT_EQ(LoadDlsFile(nullptr), 1);
  ASSERT_EQ(LoadDlsFile(path.c_str()), 1);
  EXPECT_EQ(Text(1), "second");
}

TEST_F(LanguageStoreTest, MissingFileFailsSilently) {
  EXPECT_EQ(LoadDlsFile(dir_.File("none.dls").c_str()), 0);
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(LanguageStoreTest, FirstLanguageAndScan) {
  // The folder ends in a slash because the file name is appended to it directly.
  snprintf(LanguageStore.folder, sizeof LanguageStore.folder, "%s/", dir_.Path().c_str());
  EXPECT_EQ(LoadFirstLanguage(0), 0);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, "No MULTI???.DLS found!");
  EXPECT_EQ(boxes_.boxes[0].caption, "VELTRANO.EXE");

  Write("MULTIGER.DLS", Dls({{6201, "Deutsch"}}));
  Write("MULTIITA.DLS", "broken");
  Write("MULTISLK.DLS", Dls({{6207, "Slovensky"}}));
  boxes_.boxes.clear();
  // The German file has index 1 and is the first one present, so a search from 0 returns 1.
  ASSERT_EQ(LoadFirstLanguage(0), 1);
  EXPECT_EQ(LanguageStore.startup, 1);
  EXPECT_EQ(Text(6201), "Deutsch");
  // Index 0 has no file, so the scan answers with 1; index 7 has one and is returned as asked.
  EXPECT_EQ(ScanLanguageFiles(0), 1);
  EXPECT_EQ(ScanLanguageFiles(7), 7);
  EXPECT_EQ(LanguageStore.available[3], 1);  // exists, whether it loads or not
  EXPECT_EQ(LanguageStore.available[0], 0);
  // The folder still names this test's temporary directory and is cleared so that later tests do
  // not search there.
  LanguageStore.folder[0] = 0;
}

TEST(LanguageCodes, NamesAndCodes) {
  EXPECT_STREQ(LanguageFileName(0), "MULTIENG");
  EXPECT_STREQ(LanguageCode(1), "GER");
  // Codes match in either case. The indexes run from 0 to 7, so 8 gives a null name.
  EXPECT_EQ(LanguageIndexOfCode("ger"), 1);
  EXPECT_EQ(LanguageIndexOfCode("XYZ"), -1);
  EXPECT_EQ(LanguageFileName(8), nullptr);
}

TEST(MakePathTest, AppendsOnlyWhenItFits) {
  char out[600];
  MakePath(out, "C:\\A\\", "B.DLS");
  EXPECT_STREQ(out, "C:\\A\\B.DLS");
  // Folder and name would come to 261 characters. They are refused although the array holds 600,
  // so the limit is the function's own, and the folder is left without the name.
  std::string folder(258, 'f');
  MakePath(out, folder.c_str(), "abc");
  EXPECT_EQ(std::string(out), folder);
}

TEST(ReadZStringTest, CountsAndLimits) {
  const unsigned char data[] = {'a', 'b', 0, 'c', 'd', 'e'};
  char buffer[8];
  // The result is the number of bytes used, terminator included, so adding it to the position
  // leads to the next text: 0 + 3 is where "cde" begins. A text that ends with the data has no
  // terminator to count. A buffer too small gives -1 but still receives a cut, terminated text.
  EXPECT_EQ(ReadZString(data, 0, 6, buffer, 8), 3);
  EXPECT_STREQ(buffer, "ab");
  EXPECT_EQ(ReadZString(data, 3, 6, buffer, 8), 3);  // unterminated at the end
  EXPECT_STREQ(buffer, "cde");
  EXPECT_EQ(ReadZString(data, 6, 6, buffer, 8), 0);
  EXPECT_EQ(ReadZString(data, 0, 6, buffer, 2), -1);
  EXPECT_STREQ(buffer, "a");
}

}  // namespace
