/*
 * Checks the trimming, token, comparison, bounded copy and number functions at their edges: blank
 * text, text that exactly fills its limit, and one character more. The limits are not counted
 * alike: CopyBounded and AppendBounded take the buffer size with the terminator, GetToken and
 * CopyN the number of characters without it.
 */
#include "common/text_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/test_support.h"

namespace {

// The trimming functions take a char*, so each gets a writable copy; the result becomes a string
// before that copy goes.
std::string Trimmed(std::string s, char* (*fn)(char*)) {
  std::vector<char> buf(s.begin(), s.end());
  buf.push_back(0);
  return fn(buf.data());
}

TEST(TextHelpers, TrimTreatsControlCharactersAsBlanksButNotHighBytes) {
  EXPECT_EQ(Trimmed(" \t ab c\r\n", TrimBlanks), "ab c");
  EXPECT_EQ(Trimmed("\x01x\x1f", TrimBlanks), "x");
  // Where char is signed these bytes are negative, and a plain comparison with the blank would
  // trim them away.
  EXPECT_EQ(Trimmed("\xe4\xb5 ", TrimBlanks), "\xe4\xb5");
  EXPECT_EQ(Trimmed("  ", TrimBlanks), "");
  EXPECT_EQ(Trimmed("  ab  ", TrimRight), "  ab");
}

TEST(TextHelpers, KeepFirstWord) {
  char text[] = "  word rest";
  EXPECT_EQ(KeepFirstWord(text), 4);
  EXPECT_STREQ(text, "word");
  char blank[] = " \t ";
  EXPECT_EQ(KeepFirstWord(blank), 0);
  EXPECT_STREQ(blank, "");
}

TEST(TextHelpers, GetTokenWordsRestAndLimit) {
  const char source[] = "  hello wxyz  ";
  char dest[16];
  int next = GetToken(source, dest, 15, 0);
  // Two blanks and five letters: the result is the position just behind the word, from which the
  // next call goes on.
  EXPECT_EQ(next, 7);
  EXPECT_STREQ(dest, "hello");
  EXPECT_EQ(GetToken(source + next, dest, 15, 1), 5);
  EXPECT_STREQ(dest, "wxyz");

  // Seven letters against a limit of six give 0 and an empty text, not a cut word, so 0 means
  // either no token or one too long.
  EXPECT_EQ(GetToken("  toolong", dest, 6, 0), 0);
  EXPECT_STREQ(dest, "");
  EXPECT_EQ(GetToken("   ", dest, 6, 0), 0);
  EXPECT_EQ(GetToken("exact", dest, 5, 0), 5);
  EXPECT_STREQ(dest, "exact");
}

TEST(TextHelpers, CompareTrimmed) {
  EXPECT_EQ(CompareTrimmed("  ab ", "ab"), 0);
  EXPECT_NE(CompareTrimmed("ab", "aB"), 0);
  EXPECT_EQ(CompareTrimmed("   ", "\t"), 0);
  EXPECT_EQ(CompareTrimmed("abc", "ab"), 1);
  // Bytes compare unsigned: a high byte sorts after ASCII.
  EXPECT_GT(CompareTrimmed("\xe4", "a"), 0);
}

TEST(TextHelpers, CopyBoundedGuardsTinyBuffers) {
  vt_test::BoxRecorder boxes;
  char dest[8] = "keep";
  // "abc" would fit into 4 bytes, but a size that small is refused with a message and the
  // destination stays untouched.
  EXPECT_EQ(CopyBounded(dest, "abc", 4), 0);
  EXPECT_STREQ(dest, "keep");
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Internal error x0001");
  EXPECT_EQ(boxes.boxes[0].caption, "ZVis10-ZV50");

  EXPECT_EQ(CopyBounded(dest, "abcd", 5), 1);
  EXPECT_STREQ(dest, "abcd");
  EXPECT_EQ(CopyBounded(dest, "abcde", 5), 0);
  EXPECT_STREQ(dest, "abcd");
  EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST(TextHelpers, AppendBounded) {
  vt_test::BoxRecorder boxes;
  char dest[8] = "ab";
  EXPECT_EQ(AppendBounded(dest, "cd", 8), 1);
  EXPECT_STREQ(dest, "abcd");
  EXPECT_EQ(AppendBounded(dest, "efgh", 8), 0);  // room for three only
  EXPECT_STREQ(dest, "abcdefg");
  EXPECT_EQ(AppendBounded(dest, "x", 8), 0);  // full
  EXPECT_STREQ(dest, "abcdefg");
  EXPECT_EQ(AppendBounded(dest, "x", 3), 0);
  // Three calls returned 0 but one box came up, so a 0 does not by itself mean that a message was
  // shown.
  EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST(TextHelpers, CopyNStartsWithCharToText) {
  char dest[8];
  // The fill shows how far CopyN writes: with a count of 4, "ab" is followed by three zeros, five
  // bytes in all, so the destination needs one byte more than the count.
  memset(dest, 'z', sizeof dest);
  CopyN(dest, "ab", 4);
  EXPECT_EQ(std::string(dest, 5), std::string("ab\0\0\0", 5));
  CopyN(dest, "abcdef", 3);
  EXPECT_STREQ(dest, "abc");
  // A count of 0 writes nothing, not even a terminator.
  CopyN(dest, "q", 0);
  EXPECT_STREQ(dest, "abc");

  EXPECT_EQ(StartsWith("abc", "ab"), 1);
  EXPECT_EQ(StartsWith("ab", "abc"), 0);
  EXPECT_EQ(StartsWith("abc", "Ab"), 0);
  EXPECT_EQ(StartsWith("abc", ""), 1);

  char* one = CharToText('x');
  EXPECT_STREQ(one, "x");
  EXPECT_EQ(CharToText('y'), one);  // the same buffer, overwritten
  EXPECT_STREQ(one, "y");
}

// Exponent digits as every build reads them: a run of digits too long for
// an int stays at the bound, never wraps to a small number.
TEST(TextHelpers, ReadBoundedIntegerKeepsLongRunsAtItsBound) {
  const struct {
    const char* text;
    // The length includes the sign: "-12" with length 1 reads the minus alone and gives 0.
    int length;
    int value;
  } cases[] = {
      {"", 10, 0},         {"+", 10, 0},        {"-x", 10, 0},      {" 5", 10, 0},  // no blanks before it
      {"12", 10, 12},      {"-12", 10, -12},    {"+7x", 10, 7},     {"0004", 10, 4},
      {"999990", 10, 999990},                   {"999999", 10, 999999},
      {"1000000", 10, 999999},                  {"4294967296", 10, 999999},
      {"-4294967296", 11, -999999},             {"4294967320", 10, 999999},  // 24 after wrapping
      {"99999999999999999999", 20, 999999},     {"12345", 3, 123},
      {"-12", 1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadBoundedInteger(c.text, c.length), c.value) << c.text << " " << c.length;
}

}  // namespace
