#include "common/text_fit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every character is 10 pixels wide.
int FixedWidth(void*, const char*, int n) { return 10 * n; }

TEST(TextFit, ShortensToABoxEndingInOneDot) {
  struct Case {
    const char* text;
    int box;
    const char* fitted;
    int width;
  } cases[] = {
      {"abcdef", 60, "abcdef", 60},  // fits as it is
      {"abcdef", 59, "abcd.", 50},   // one character off and a dot
      {"abcdef", 40, "abc.", 40},
      {"abc d", 40, "abc.", 40},     // the blank before the cut becomes the dot
      {"abcd ", 40, "abcd", 40},     // a removed blank leaves no dot
      {"abcdef", 5, ".", 10},        // one character always stays, wider than the box
  };
  for (const Case& c : cases) {
    char line[32];
    snprintf(line, sizeof line, "%s", c.text);
    EXPECT_EQ(FitTextToBox(line, c.box, FixedWidth, nullptr), c.width) << c.text << " in " << c.box;
    EXPECT_STREQ(line, c.fitted) << c.text << " in " << c.box;
  }
}

TEST(TextFit, WrapsAtBlanksIntoTheBox) {
  using Lines = std::vector<std::string>;
  struct Case {
    const char* text;
    int box;
    Lines lines;
  } cases[] = {
      {"Channel1: Current", 170, {"Channel1: Current"}},  // fits on one line
      {"Channel1: Current", 100, {"Channel1:", "Current"}},
      {"a bb ccc dddd", 60, {"a bb", "ccc", "dddd"}},
      {"  two   blanks  ", 60, {"two", "blanks"}},  // blanks at a break are dropped
      {"Measurement1: U", 100, {"Measureme.", "U"}},  // a word wider than the box is shortened
      {"", 100, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapTextToBox(c.text, c.box, FixedWidth, nullptr), c.lines) << c.text;
}

}  // namespace
