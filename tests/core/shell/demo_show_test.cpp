// The show popup's texts, the stop button's key, the pointer's way and the
// clean-up that answers the boxes a show left open.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/shell/demo_show.h"

namespace {

// Every character is 10 pixels wide.
int Measure(const char*, int length) { return length * 10; }

std::vector<std::string> Lines(const DemoPopupText& p) {
  std::vector<std::string> out;
  for (const auto& l : p.lines)
    if (l[0]) out.push_back(l);
  return out;
}

TEST(DemoShowPopup, AcceleratorKey) {
  EXPECT_EQ(ButtonAccelKey("&End"), 'E');
  EXPECT_EQ(ButtonAccelKey("S&top"), 'T');
  EXPECT_EQ(ButtonAccelKey("a&b&c"), 'B');
  EXPECT_EQ(ButtonAccelKey("Stop"), 0);
  EXPECT_EQ(ButtonAccelKey("Stop&"), 0);
  EXPECT_EQ(ButtonAccelKey(nullptr), 0);
}

TEST(DemoShowPopup, WrapsWordsToTheWidth) {
  DemoPopupText p;
  ShowDemoTextIn(p, 5, 0, "one two three four five", 100, Measure);
  EXPECT_EQ(Lines(p), (std::vector<std::string>{"one two", "three four", "five"}));
  // Appending starts after the non-empty lines; id 1 is a paragraph gap.
  ShowDemoTextIn(p, 1, 1, "", 100, Measure);
  ShowDemoTextIn(p, 6, 1, "six", 100, Measure);
  EXPECT_EQ(Lines(p), (std::vector<std::string>{"one two", "three four", "five", " ", "six"}));
  // Replacing empties what was there.
  ShowDemoTextIn(p, 7, 0, "new", 100, Measure);
  EXPECT_EQ(Lines(p), (std::vector<std::string>{"new"}));
  ShowDemoTextIn(p, 8, 2, std::string(120, 't'), 100, Measure);
  EXPECT_EQ(std::string(p.title).size(), 98u);
  EXPECT_EQ(Lines(p), (std::vector<std::string>{"new"}));
}

TEST(DemoShowPopup, LongWordsLineFeedsAndControlCharacters) {
  DemoPopupText p;
  // A word wider than the popup stays alone on its line.
  ShowDemoTextIn(p, 5, 0, "a abcdefghijklmnop b", 100, Measure);
  EXPECT_EQ(Lines(p), (std::vector<std::string>{"a", "abcdefghijklmnop", "b"}));
  // A line feed ends the line and the blanks after it are skipped.
  ShowDemoTextIn(p, 5, 0, "first\n   second", 100, Measure);
  EXPECT_EQ(Lines(p), (std::vector<std::string>{"first", "second"}));
  // Any other control character ends the text.
  ShowDemoTextIn(p, 5, 0, "kept\tlost", 100, Measure);
  EXPECT_EQ(Lines(p), (std::vector<std::string>{"kept"}));
}

// A text wrapped over two lines keeps both when more follows right after
// it: appended text starts below its last line, whatever the text began with.
TEST(DemoShowPopup, AppendedTextGoesBelowAWrappedText) {
  // The first word alone fills a line: blanks or a line feed before it
  // must not leave an empty line that the next text would then overwrite.
  const std::vector<std::string> want = {"Aufzeichnung", "lesen und", "ansehen.", "Weiter"};
  for (const char* first : {"Aufzeichnung lesen und ansehen.", " Aufzeichnung lesen und ansehen.",
                            "\nAufzeichnung lesen und ansehen.", "  \n  Aufzeichnung lesen und ansehen."}) {
    DemoPopupText p;
    ShowDemoTextIn(p, 5, 0, first, 100, Measure);
    ShowDemoTextIn(p, 6, 1, "Weiter", 100, Measure);
    EXPECT_EQ(Lines(p), want) << '"' << first << '"';
    // Each line drawn one line height below the one before.
    const DemoPopupLayout layout = LayoutDemoPopup(p, 12);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(layout.lineTop[i], 12 + 12 * i) << '"' << first << '"';
  }
}

// The layout draws the title at h and the non-empty lines one below the
// other (from 3h under a title); the height fits them and the stop button.
TEST(DemoShowPopup, LayoutOfTitleAndLines) {
  DemoPopupText p;
  std::strcpy(p.lines[0], "one");
  std::strcpy(p.lines[2], "two");  // an empty line between them is not drawn
  DemoPopupLayout layout = LayoutDemoPopup(p, 10);
  EXPECT_EQ(layout.titleTop, -1);
  EXPECT_EQ(layout.lineTop[0], 10);
  EXPECT_EQ(layout.lineTop[1], -1);
  EXPECT_EQ(layout.lineTop[2], 20);
  EXPECT_EQ(layout.height, 5 * 10 + 15);
  EXPECT_EQ(DemoPopupUsedLines(p), 3);
  std::strcpy(p.title, "title");
  layout = LayoutDemoPopup(p, 10);
  EXPECT_EQ(layout.titleTop, 10);
  EXPECT_EQ(layout.lineTop[0], 30);
  EXPECT_EQ(layout.lineTop[2], 40);
  EXPECT_EQ(layout.height, 5 * 10 + 15 + 20);
  EXPECT_EQ(DemoPopupHeight(p, 10), layout.height);
}

TEST(DemoShowPopup, TextBeyondTwentyLinesIsCut) {
  DemoPopupText p;
  std::string text;
  for (int i = 0; i < 30; ++i) text += "w" + std::to_string(i % 10) + " ";
  ShowDemoTextIn(p, 5, 0, text, 20, Measure);  // one word per line
  EXPECT_EQ(Lines(p).size(), 20u);
  EXPECT_EQ(Lines(p)[19], "w9");
  EXPECT_EQ(DemoPopupHeight(p, 10), 23 * 10 + 15);
  ShowDemoTextIn(p, 5, 2, "title", 20, Measure);
  EXPECT_EQ(DemoPopupHeight(p, 10), 23 * 10 + 15 + 20);
}

TEST(DemoShowPointer, ThirtyStepsPacedByDistance) {
  EXPECT_EQ(DemoCursorStepDelay(0, 0, 300, 0), 20);
  EXPECT_EQ(DemoCursorStepDelay(0, 0, 0, 0), 0);
  EXPECT_EQ(DemoCursorStepDelay(0, 0, 3000, 4000), 100);
  EXPECT_EQ(DemoCursorStep(100, 400, 0), 100);
  EXPECT_EQ(DemoCursorStep(100, 400, 15), 250);
  EXPECT_EQ(DemoCursorStep(100, 400, 30), 400);
  EXPECT_EQ(DemoCursorStep(400, 100, 1), 390);
  EXPECT_EQ(DemoCursorStep(0, -7, 1), 0);  // truncated toward zero
}

class FakeBoxes : public DemoBoxHost {
 public:
  bool ProgramIdle() override { return idle; }
  void CloseFile() override { log.push_back("close"); }
  uintptr_t OpenBox() override { return box; }
  void PressButton(uintptr_t b, int id) override {
    log.push_back("press " + std::to_string(id));
    if (answeredBy == id) box = 0;
    (void)b;
  }
  void EndBox(uintptr_t) override {
    log.push_back("end");
    if (answeredBy == 0) box = 0;
  }
  void Trace(const char* line) override { traces += line; }
  void EnableMain(bool e) override { enabled = e; }
  void WaitCursor(bool) override {}
  void RestartShow() override { log.push_back("restart"); }
  void RestoreSettings() override { log.push_back(enabled ? "settings, main window enabled" : "settings"); }
  void CleanUpEnded() override { log.push_back("ended"); }

  bool idle = true, enabled = true;
  uintptr_t box = 0;
  int answeredBy = -1;
  std::vector<std::string> log;
  std::string traces;
};

TEST(DemoShowCleanUp, YesNoBoxIsAnsweredNoAfterThePause) {
  DemoBoxAnswerer a;
  FakeBoxes host;
  host.box = 77;
  host.answeredBy = 7;
  StartAnsweringBoxes(a, host, 1000);
  EXPECT_FALSE(host.enabled);
  uint32_t t = 1000;
  while (AnswerDemoBoxesTick(a, host, t) && t < 20000) t += 100;
  EXPECT_EQ(host.log, (std::vector<std::string>{"press 7", "ended"}));
  EXPECT_EQ(host.traces, "idno\r\n");
  // Answered at 2 s, found gone half a second later.
  EXPECT_EQ(t, 3500u);
  EXPECT_TRUE(host.enabled);
}

TEST(DemoShowCleanUp, StubbornBoxGetsEveryAnswerThenGivesUp) {
  DemoBoxAnswerer a;
  FakeBoxes host;
  host.box = 5;
  host.idle = false;
  a.restart = 1;
  StartAnsweringBoxes(a, host, 0);
  uint32_t t = 0;
  while (AnswerDemoBoxesTick(a, host, t) && t < 20000) t += 100;
  EXPECT_EQ(host.log, (std::vector<std::string>{"close", "press 7", "press 2", "press 1", "end", "ended"}));
  EXPECT_EQ(host.traces, "idno\r\nidcan\r\nidok\r\nend\r\n---\r\n");
  EXPECT_TRUE(host.enabled);
  EXPECT_LE(t, 10000u);
}

TEST(DemoShowCleanUp, NeverLongerThanTenSecondsAndRestartsWhenAsked) {
  DemoBoxAnswerer a;
  FakeBoxes host;
  a.restart = 1;
  StartAnsweringBoxes(a, host, 0);
  uint32_t t = 0;
  while (AnswerDemoBoxesTick(a, host, t) && t < 20000) t += 100;
  // The end of the clean-up (where the start panel comes back) comes
  // before the restart, whose tour chooser then shows over the panel.
  EXPECT_EQ(host.log, (std::vector<std::string>{"ended", "restart"}));
  EXPECT_EQ(t, 2000u);

  DemoBoxAnswerer b;
  host.log.clear();
  StartAnsweringBoxes(b, host, 0);
  EXPECT_EQ(AnswerDemoBoxesTick(b, host, 10001), 0);
  EXPECT_TRUE(host.enabled);
  EXPECT_EQ(host.log, (std::vector<std::string>{"ended"}));
  EXPECT_EQ(AnswerDemoBoxesTick(b, host, 10100), 0);
}

// A yes/no box that No answers, left open by a show whose recording is
// still open.
void LeaveBoxAndRecording(FakeBoxes& host) {
  host.box = 77;
  host.answeredBy = 7;
  host.idle = false;
}

// Closing the program during the clean-up: the box is answered at the
// first step, without the pause, the show's file is closed, and no tour is
// offered again. The next show's clean-up pauses and offers them again.
TEST(DemoShowCleanUp, CloseGoesOnWithoutThePauseAndOffersNoTour) {
  DemoBoxAnswerer a;
  FakeBoxes host;
  LeaveBoxAndRecording(host);
  a.restart = 1;
  EXPECT_FALSE(CleanUpForExit(a));  // none runs
  StartAnsweringBoxes(a, host, 1000);
  EXPECT_EQ(AnswerDemoBoxesTick(a, host, 1100), 1);
  EXPECT_TRUE(CleanUpForExit(a));
  uint32_t t = 1100;
  while (AnswerDemoBoxesTick(a, host, t) && t < 20000) t += 100;
  EXPECT_EQ(host.log, (std::vector<std::string>{"close", "press 7", "ended"}));
  // Answered half a second after the start, found gone half a second later.
  EXPECT_EQ(t, 2000u);
  EXPECT_TRUE(host.enabled);

  host.log.clear();
  host.idle = true;
  StartAnsweringBoxes(a, host, 0);
  t = 0;
  while (AnswerDemoBoxesTick(a, host, t) && t < 20000) t += 100;
  EXPECT_EQ(host.log, (std::vector<std::string>{"ended", "restart"}));
  EXPECT_EQ(t, 2000u);
}

// A show ended with its recording open: its settings come back at the end
// of the clean-up, after the close and the boxes and before the main window
// is enabled and the tours are offered again; at the time limit too, and
// also when the program is being closed. Without the show's data open they
// came back at the show's end, and the clean-up restores nothing.
TEST(DemoShowCleanUp, WaitingSettingsComeBackAtItsEnd) {
  struct Case {
    const char* name;
    bool exiting;
    uint32_t until;  // the last tick
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"after the boxes", false, 20000, {"close", "press 7", "settings", "ended", "restart"}},
      {"closed meanwhile", true, 20000, {"close", "press 7", "settings", "ended"}},
      {"at the time limit", false, 1900, {"settings", "ended"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DemoBoxAnswerer a;
    FakeBoxes host;
    LeaveBoxAndRecording(host);
    a.restart = 1;
    a.settingsWaiting = 1;
    StartAnsweringBoxes(a, host, 0);
    if (c.exiting) CleanUpForExit(a);
    uint32_t t = 0;
    while (t <= c.until && AnswerDemoBoxesTick(a, host, t)) t += 100;
    if (t > c.until) AnswerDemoBoxesTick(a, host, 10001);
    EXPECT_EQ(host.log, c.log);
    EXPECT_EQ(a.settingsWaiting, 0);

    // The next clean-up has nothing waiting.
    host.log.clear();
    host.idle = true;
    StartAnsweringBoxes(a, host, 0);
    AnswerDemoBoxesTick(a, host, 10001);
    EXPECT_EQ(host.log, (std::vector<std::string>{"ended"}));
  }
}

}  // namespace
