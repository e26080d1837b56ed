/*
 * Runs the file helpers against real files in temporary folders. A handle carries a position that
 * reads, writes and seeks move on, so the order of calls decides what the next one sees. Failure
 * shows in the return value: kNoFile from the opens, -1 from read, write and seek, 0 from close,
 * find and delete. An open file cannot be opened a second time, so tests close a handle before
 * they reopen its path or read the bytes back.
 */
#include "common/file_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

// Collects lines until an empty one, which marks the end of the file: a blank line in the text
// would still carry its line end. The buffer has one byte more than the limit for the terminating
// zero, and the guard stops the loop if the end is never reported.
std::vector<std::string> ReadAllLines(const std::string& path, int limit = 99) {
  FileHandle file = FileOpenRead(path.c_str(), nullptr);
  // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function that returns
  // void.
  EXPECT_NE(file, kNoFile);
  std::vector<std::string> lines;
  std::vector<char> buffer(static_cast<size_t>(limit) + 1);
  for (int guard = 0; guard < 100; ++guard) {
    FileReadLine(buffer.data(), limit, file);
    lines.push_back(buffer.data());
    if (lines.back().empty()) break;
  }
  FileClose(file);
  return lines;
}

TEST(FileHelpers, ReadLineKeepsLineEnds) {
  vt_test::TempDir dir;
  // The closing "" in each list is the empty read at the end of the file. A zero byte also ends a
  // line but, unlike a line end, leaves no trace in the result.
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"abc\r\ndef", {"abc\r\n", "def", ""}},
      {"abc\rdef", {"abc\r", "def", ""}},
      {"abc\ndef\n", {"abc\n", "def\n", ""}},
      {std::string("ab\0cd", 5), {"ab", "cd", ""}},
      {"", {""}},
      // Lines longer than one 100-byte chunk.
      {std::string(150, 'x') + "\r\n" + "y", {std::string(150, 'x') + "\r\n", "y", ""}},
      // A carriage return at the end of a chunk still pairs with the next byte.
      {std::string(99, 'a') + "\r\nb", {std::string(99, 'a') + "\r\n", "b", ""}},
  };
  for (const Case& c : cases) {
    std::string path = dir.File("lines.txt");
    vt_test::WriteBytes(path, c.bytes);
    EXPECT_EQ(ReadAllLines(path, 499), c.lines) << "input of " << c.bytes.size() << " bytes";
  }
}

TEST(FileHelpers, ReadLineStopsAtLimit) {
  vt_test::TempDir dir;
  std::string path = dir.File("long.txt");
  vt_test::WriteBytes(path, "abcdefgh\n");
  FileHandle file = FileOpenRead(path.c_str(), nullptr);
  char buffer[5];
  FileReadLine(buffer, 4, file);
  EXPECT_STREQ(buffer, "abcd");
  // The second call goes on where the limit cut the first one off, so a long line comes in pieces
  // and nothing is lost between them.
  FileReadLine(buffer, 4, file);
  EXPECT_STREQ(buffer, "efgh");
  FileClose(file);

  // Starts with text in it to show that a failed read empties the buffer as well as returning
  // null.
  char empty[4] = "zz";
  EXPECT_EQ(FileReadLine(empty, 3, kNoFile), nullptr);
  EXPECT_STREQ(empty, "");
}

TEST(FileHelpers, NoFileHandleFailsEverywhere) {
  char buffer[4];
  EXPECT_EQ(FileRead(kNoFile, buffer, 4), -1);
  EXPECT_EQ(FileWrite(kNoFile, buffer, 4), -1);
  EXPECT_EQ(FileSeek(kNoFile, 0, 0), -1);
  EXPECT_EQ(FileClose(kNoFile), 0);
}

TEST(FileHelpers, OpenReadWriteSeekAndCounts) {
  vt_test::TempDir dir;
  std::string path = dir.File("data.bin");
  char full[kMaxPath];
  FileHandle file = FileOpenRW(path.c_str(), full, 1);
  ASSERT_NE(file, kNoFile);
  EXPECT_NE(std::string(full).find("data.bin"), std::string::npos);
  EXPECT_EQ(FileWrite(file, "hello", 5), 5);
  // A length of zero counts as a failure for both write and read, so a read result of 0 is left to
  // mean the end of the file.
  EXPECT_EQ(FileWrite(file, "x", 0), -1);
  EXPECT_EQ(FileSeek(file, 1, 0), 1);
  // Zero-filled because FileRead adds no terminator: the four bytes read are followed by a zero
  // from here.
  char got[8] = {};
  EXPECT_EQ(FileRead(file, got, 0), -1);
  EXPECT_EQ(FileRead(file, got, 8), 4);
  EXPECT_STREQ(got, "ello");
  EXPECT_EQ(FileRead(file, got, 8), 0);
  // The last argument is the origin: 0 the start, 1 the current position, 2 the end. Two back from
  // the end of five bytes is 3, and one further is 4.
  EXPECT_EQ(FileSeek(file, -2, 2), 3);
  EXPECT_EQ(FileSeek(file, 1, 1), 4);
  // Files are not shared: a second open fails while the first is open.
  EXPECT_EQ(FileOpenRead(path.c_str(), nullptr), kNoFile);
  EXPECT_NE(FileClose(file), 0);

  // Without the create flag the content stays; with it the file is emptied.
  file = FileOpenRW(path.c_str(), nullptr, 0);
  // Seeking to the end returns the size, which shows whether the open kept the five bytes or
  // emptied the file.
  EXPECT_EQ(FileSeek(file, 0, 2), 5);
  FileClose(file);
  file = FileOpenWrite(path.c_str(), nullptr, 1);
  EXPECT_EQ(FileSeek(file, 0, 2), 0);
  FileClose(file);

  EXPECT_EQ(FileOpenRead(dir.File("missing").c_str(), nullptr), kNoFile);
}

TEST(FileHelpers, WriteAtPlacesTheBytesWithoutASeek) {
  vt_test::TempDir dir;
  std::string path = dir.File("ring.bin");
  FileHandle file = FileOpenRW(path.c_str(), nullptr, 1);
  ASSERT_NE(file, kNoFile);
  EXPECT_EQ(FileWrite(file, "0123456789", 10), 10);
  EXPECT_EQ(FileWriteAt(file, 2, "ab", 2), 2);
  EXPECT_EQ(FileWriteAt(file, 12, "cd", 2), 2);  // past the end: the gap reads as zeros
  EXPECT_EQ(FileWriteAt(file, 0, "x", 0), -1);
  EXPECT_EQ(FileWriteAt(file, -1, "x", 1), -1);
  EXPECT_EQ(FileWriteAt(kNoFile, 0, "x", 1), -1);
  FileClose(file);
  // The length is given because the text holds zero bytes: 10 written, 2 in the gap at offsets 10
  // and 11, then 2 more make 14.
  EXPECT_EQ(vt_test::ReadBytes(path), std::string("01ab456789\0\0cd", 14));
}

TEST(FileHelpers, AFolderOpensInNoMode) {
  vt_test::TempDir dir;
  std::filesystem::create_directory(dir.File("sub.d"));
  const std::string folder = dir.File("sub.d");
  // On POSIX systems a plain read-only open of a folder succeeds, so there this refusal needs a
  // check of its own.
  EXPECT_EQ(FileOpenRead(folder.c_str(), nullptr), kNoFile);
  EXPECT_EQ(FileOpenRW(folder.c_str(), nullptr, 0), kNoFile);
  EXPECT_EQ(FileOpenWrite(folder.c_str(), nullptr, 1), kNoFile);
  EXPECT_EQ(FileOpenAppend(folder.c_str(), nullptr), kNoFile);
}

TEST(FileHelpers, AppendWriteStringAndPrintf) {
  vt_test::TempDir dir;
  std::string path = dir.File("log.txt");
  vt_test::WriteBytes(path, "start\r\n");
  FileHandle file = FileOpenAppend(path.c_str(), nullptr);
  ASSERT_NE(file, kNoFile);
  // An empty string counts as written with 0 bytes, unlike FileWrite, which returns -1 for a
  // length of zero.
  EXPECT_EQ(FileWriteString("", file), 0);
  EXPECT_EQ(FileWriteString("ab", file), 2);
  EXPECT_EQ(FilePrintf(file, "%d-%s|%.2e", 7, "x", 1.5), 12);
  EXPECT_EQ(FilePrintf(file, "%s", ""), 0);
  std::string big(2500, 'q');
  // One call writes at most 1999 characters; the rest of the 2500 is dropped, and the return value
  // is the count written, not the count asked for.
  EXPECT_EQ(FilePrintf(file, "%s", big.c_str()), 1999);
  FileClose(file);
  EXPECT_EQ(vt_test::ReadBytes(path), "start\r\nab7-x|1.50e+00" + std::string(1999, 'q'));
  EXPECT_EQ(FileWriteString("x", kNoFile), -1);
}

TEST(FileHelpers, FindExistsAndDelete) {
  vt_test::TempDir dir;
  std::filesystem::create_directory(dir.File("sub.d"));
  vt_test::WriteBytes(dir.File("one.mdf"), "1");
  char name[kMaxPath];
  // A folder matches the pattern but is never returned as a name.
  EXPECT_EQ(FileFind(dir.File("sub.*").c_str(), nullptr), 1);
  EXPECT_EQ(FileFind(dir.File("sub.*").c_str(), name), 0);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(FileFind(dir.File("*.mdf").c_str(), name), 1);
  EXPECT_STREQ(name, "one.mdf");
  EXPECT_EQ(FileFind(dir.File("*.xyz").c_str(), name), 0);

  char folder[kMaxPath];
  snprintf(folder, sizeof folder, "%s", dir.File("sub.d").c_str());
  EXPECT_EQ(FileExists(folder, 0), 1);
  // The buffer must be writable and kMaxPath long, because with flag 1 the full path replaces the
  // relative one. The name contains this suite's and test's names, so renaming the test means
  // changing it too.
  char relative[kMaxPath] = "tmp_FileHelpers_FindExistsAndDelete";
  EXPECT_EQ(FileExists(relative, 1), 1);
  char expected[kMaxPath];
  FullPathName("tmp_FileHelpers_FindExistsAndDelete", expected);
  EXPECT_STREQ(relative, expected);

  EXPECT_NE(FileDelete(dir.File("one.mdf").c_str()), 0);
  EXPECT_EQ(FileDelete(dir.File("one.mdf").c_str()), 0);
}

TEST(FileHelpers, FindWithANameSkipsFoldersAndTheDotEntries) {
  vt_test::TempDir dir;
  std::filesystem::create_directory(dir.File("only.d"));
  // Old content must not survive a search that finds nothing, or a caller could take it for a
  // match.
  char name[kMaxPath] = "stale";
  // "*" also matches "." and ".." and the folder: none of them is a file.
  EXPECT_EQ(FileFind(dir.File("*").c_str(), name), 0);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(FileFind(dir.File("*").c_str(), nullptr), 1);
  // Names match without regard to case, as the driver scan relies on.
  vt_test::WriteBytes(dir.File("VELTD_K.DLL"), "k");
  EXPECT_EQ(FileFind(dir.File("veltd_*.dll").c_str(), name), 1);
  EXPECT_STREQ(name, "VELTD_K.DLL");
}

TEST(FileHelpers, FullPathNamePointsAtTheNamePart) {
  char out[kMaxPath];
  char* part = FullPathName("some.ini", out);
  ASSERT_NE(part, nullptr);
  EXPECT_STREQ(part, "some.ini");
  // The returned pointer lies inside the output buffer, so it is valid only as long as that buffer
  // and must not be freed.
  EXPECT_GT(part, out);
  // A path that ends in a separator has no name part: the terminating zero.
  part = FullPathName("some.dir/", out);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(*part, 0);
  EXPECT_EQ(part, out + strlen(out));
}

TEST(FileHelpers, SeekRefusesPositionsFromTwoGigabytesOn) {
  vt_test::TempDir dir;
  std::string path = dir.File("seek.bin");
  FileHandle file = FileOpenRW(path.c_str(), nullptr, 1);
  ASSERT_NE(file, kNoFile);
  // The file is empty here: a seek may go past the end. The position is returned as a signed
  // 32-bit value, so one step further has to fail instead of wrapping to a negative number.
  EXPECT_EQ(FileSeek(file, 0x7FFFFFFFL, 0), 0x7FFFFFFFL);  // the last position that fits
  EXPECT_EQ(FileSeek(file, 1, 1), -1);                      // 2,147,483,648
  // The refused step leaves the handle usable, and a seek from the start still works.
  EXPECT_EQ(FileSeek(file, 0, 0), 0);
  EXPECT_EQ(FileSeek(file, -1, 0), -1);  // before the start
  FileClose(file);
}

}  // namespace
