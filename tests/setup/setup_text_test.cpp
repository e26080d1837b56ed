/*
 * Checks the 16-bit sum that guards setup texts, and the install record that ends with such a sum.
 * The tests climb from the bare sum to its four-character form, then to the check of a text's last
 * line, then to loading a file through that check. kBody2B3, a body with a known sum, serves both
 * the verifying and the loading test. The last tests build a record, read its lines back and
 * decide from a version line how an install goes on.
 */
#include "setup/setup_text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.h"

namespace {

// Sums worked out by hand from the rule: start 10314, byte x column, columns
// restart at 1 after a line break, bytes above 127 negative.
TEST(TextChecksumTest, SumsBytesByColumn) {
  struct Case {
    std::string text;
    uint16_t sum;
  } cases[] = {
      {"", 10314},
      {"A", 10314 + 65},
      {"AB\r\nC", 10314 + 65 + 66 * 2 + 67},           // the line break resets the column
      {"AB\nC", 10314 + 65 + 66 * 2 + 67},             // a line feed alone too
      {"\xE4", 10314 - 28},                           // 0xE4 counts as -28
      {"ab\xE4", 10314 + 97 + 98 * 2 - 28 * 3},
      {std::string(40, 'z'), 0xAF12},                 // 10314 + 122 x 820, kept in 16 bits
  };
  for (const Case& c : cases) EXPECT_EQ(TextChecksum(c.text.data(), c.text.size()), c.sum) << c.text;
}

// Short sums are filled up with blanks on the left, not with zeros, so 0xA takes three of them.
TEST(TextChecksumTest, ChecksumLineIsFourCharactersUpperCase) {
  EXPECT_EQ(ChecksumLine(0x2B3), " 2B3");
  EXPECT_EQ(ChecksumLine(0xAF12), "AF12");
  EXPECT_EQ(ChecksumLine(0xA), "   A");
}

// A body whose sum is 0x2B3: twelve bytes 0x80 (-128 x 78) and "m~" (109 + 126 x 2).
const std::string kBody2B3 = std::string(12, '\x80') + "\r\nm~\r\n";

TEST(TextChecksumTest, VerifiesTheLastLine) {
  struct Case {
    const char* what;
    std::string text;
    int valid;
    // Bytes before the checksum line, the line break included: 12 + 2 + 2 + 2 = 18 for kBody2B3,
    // 16 with bare line feeds. Line breaks add nothing to the sum, so both bodies give 10314 -
    // 9984 + 109 + 252 = 691 = 0x2B3.
    size_t body;
  } cases[] = {
      {"blank then 2B3", kBody2B3 + " 2B3", 1, kBody2B3.size()},
      {"lower-case digits", kBody2B3 + " 2b3", 1, kBody2B3.size()},
      {"without the padding", kBody2B3 + "2B3", 1, kBody2B3.size()},
      {"line feed before the sum", std::string(12, '\x80') + "\nm~\n 2B3", 1, 16},
      {"wrong value", kBody2B3 + " 2B4", 0, 0},
      {"five characters", kBody2B3 + "  2B3", 0, 0},
      {"not hexadecimal", kBody2B3 + " 2G3", 0, 0},
      {"empty checksum line", kBody2B3, 0, 0},
      {"line break after the sum", kBody2B3 + " 2B3\r\n", 0, 0},
      {"no line break at all", "2B3", 0, 0},
      {"blanks only", kBody2B3 + "    ", 0, 0},
      {"only the sum of the empty text", "\r\n" + ChecksumLine(10314), 1, 2},
  };
  for (const Case& c : cases) {
    size_t body = 0;
    EXPECT_EQ(VerifyTextChecksum(c.text.data(), c.text.size(), &body), c.valid) << c.what;
    // The 0 in the refused rows is a filler: body is compared only where the check succeeds.
    if (c.valid) {
      EXPECT_EQ(body, c.body) << c.what;
    }
  }
}

TEST(TextChecksumTest, LoadsACheckedFileWithoutItsChecksumLine) {
  vt_test::TempDir dir;
  std::string text;
  vt_test::WriteBytes(dir.File("good.txt"), kBody2B3 + " 2B3");
  EXPECT_EQ(LoadCheckedTextFile(dir.File("good.txt").c_str(), text), 1);
  EXPECT_EQ(text, kBody2B3);

  vt_test::WriteBytes(dir.File("bad.txt"), kBody2B3 + " 2B2");
  EXPECT_EQ(LoadCheckedTextFile(dir.File("bad.txt").c_str(), text), 0);
  // text still held the good body before this load, so the empty result shows that a failed check
  // clears it.
  EXPECT_EQ(text, "");
  EXPECT_EQ(LoadCheckedTextFile(dir.File("missing.txt").c_str(), text), 0);
}

TEST(InstallRecordTest, ThreeLinesAndTheirSum) {
  // '"'x1 + 'Z'x2 + '"'x3 = 316; 'G' = 71; 'V'x1 + '6'x2 + '.'x3 + '2'x4 + '2'x5 = 782;
  // 10314 + 316 + 71 + 782 = 11483 = 0x2CDB.
  EXPECT_EQ(MakeInstallRecord("\"Z\"", "G", "V6.22"), "\"Z\"\r\nG\r\nV6.22\r\n2CDB");
  EXPECT_EQ(SetupVersionText(), "V6.22");
  const std::string record = MakeInstallRecord("\"Zentavis 10\" by the maker", "A\\B", SetupVersionText());
  size_t body = 0;
  ASSERT_EQ(VerifyTextChecksum(record.data(), record.size(), &body), 1);
  EXPECT_EQ(TextLine(record, 1), "\"Zentavis 10\" by the maker");
  EXPECT_EQ(TextLine(record, 2), "A\\B");
  EXPECT_EQ(TextLine(record, 3), "V6.22");
  EXPECT_EQ(TextLine(record, 5), "");
  EXPECT_EQ(FirstTextLine("\"P\"\nrest"), "\"P\"");
}

// The version counts as major x 100 + minor, and the rows sit on the borders: 499 goes on and 500
// is refused, 621 goes on, 622 and 623 ask in different ways, 700 and 2000 are refused, 2001 goes
// on. The rows around 622 match the V6.22 that SetupVersionText() gives.
TEST(InstallRecordTest, VersionOfAnInstalledRecordDecides) {
  struct Case {
    const char* line;
    ExistingInstall decision;
  } cases[] = {
      {"V6.22", ExistingInstall::kAskSameVersion},
      {"V6.10", ExistingInstall::kGoOn},
      {"V6.00", ExistingInstall::kGoOn},
      {"V6.21", ExistingInstall::kGoOn},
      {"V6.23", ExistingInstall::kAskNewer},
      {"V6.30", ExistingInstall::kAskNewer},
      {"V6.99", ExistingInstall::kAskNewer},
      {"V5.01", ExistingInstall::kRefuse},
      {"V7.00", ExistingInstall::kRefuse},
      {"V20.00", ExistingInstall::kRefuse},  // 2000, the last number that decides
      {"V20.01", ExistingInstall::kGoOn},
      {"V3.00", ExistingInstall::kGoOn},
      {"V4.99", ExistingInstall::kGoOn},
      {"V5.00", ExistingInstall::kRefuse},
      {"6.22", ExistingInstall::kGoOn},  // no 'V'
      {"", ExistingInstall::kGoOn},
      {"Vx", ExistingInstall::kGoOn},
  };
  for (const Case& c : cases) EXPECT_EQ(DecideExistingInstall(c.line), c.decision) << c.line;
}

}  // namespace
