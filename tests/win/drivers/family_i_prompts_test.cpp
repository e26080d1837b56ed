// The family I library's line link tells the user of a busy instrument: an
// answer "in progress" shows the library's warning box, with the texts of the
// dialog's string callback.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "drivers/family_i/portable/line_commands.h"
#include "tests/protocols/scripted_link.h"
#include "tests/win/box_answers.h"

namespace {

int __stdcall Texts(int id, char* buffer, int size) {
  snprintf(buffer, static_cast<size_t>(size), "text %d", id);
  return 1;
}

TEST(FamilyILinePrompts, ABusyInstrumentIsReportedInAWarningBox) {
  family_i::LineLink().texts = &Texts;
  ScriptedLink link;
  link.device = [](ScriptedLink& l, const uint8_t* data, int count) {
    if (count >= 2 && data[count - 1] == '\n') {
      const std::string busy = "MEASUREMENT IN PROGRESS\r\n";
      l.Answer(std::vector<uint8_t>(busy.begin(), busy.end()), 5);
    }
  };
  vt_test::BoxAnswers boxes;
  EXPECT_EQ(family_i::SendCommandLine(link, "SOUR:VOLT,RANG 0.15E+2,VAL 0.1E+1"), -4);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "text 24512");
  EXPECT_EQ(boxes.boxes[0].caption, "text 24506");
}

}  // namespace
