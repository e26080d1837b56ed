// Guided tours: the table, step validation, and how steps play over ticks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/frame/core/guided_tours.h"

namespace {

class FakeTourHost : public TourHost {
 public:
  bool MainWindowAlive() override { return alive; }
  int FrontWindow() override { return front; }
  void ActivateFront() override { ++activations; }
  void Explain(int lParam) override { log.push_back("explain " + std::to_string(lParam)); }
  int Query(bool point, int target, bool main) override {
    log.push_back(std::string(point ? "point " : "ready ") + std::to_string(target) + (main ? " main" : ""));
    return ready;
  }
  void FlashCursor() override { log.push_back("flash"); }
  void PostKey(int key) override { log.push_back("key " + std::to_string(key)); }
  bool ControlExists(int) override { return controls; }
  bool IsButton(int) override { return true; }
  void Click(int id) override {
    log.push_back("click " + std::to_string(id));
    if (opensDialog) front = kTourDialog;
  }
  void PostCommand(int id) override {
    log.push_back("command " + std::to_string(id));
    if (opensDialog) front = kTourDialog;
  }
  void TypeText(int id, const std::string& text) override { log.push_back("type " + std::to_string(id) + " " + text); }
  std::string LoadText(int id) override { return id == 8501 ? "mV" : ""; }
  void ControlAction(int id, int action) override {
    log.push_back("control " + std::to_string(id) + " " + std::to_string(action));
  }
  int Count(const std::string& entry) const {
    int n = 0;
    for (const auto& e : log) n += e == entry;
    return n;
  }

  bool alive = true, controls = true, opensDialog = false;
  int front = kTourMain, ready = 1, activations = 0;
  std::vector<std::string> log;
};

// Plays from now in 100 ms ticks until the tour gives 4; returns the time.
uint32_t PlayToEnd(TourPlay& play, TourHost& host, uint32_t now, uint32_t limit = 600000) {
  for (uint32_t t = now; t < now + limit; t += 100)
    if (TourTick(play, host, t) == kStepEnd) return t;
  return 0;
}

TEST(TourTable, ToursStepsAndListing) {
  const auto& tours = TourTable('I');
  ASSERT_EQ(tours.size(), 5u);
  const struct {
    int id, level;
    size_t steps;
  } expected[] = {{0, -1, 36}, {1, 0, 50}, {3, 1, 6}, {4, 1, 17}, {5, 1, 8}};
  for (size_t i = 0; i < tours.size(); ++i) {
    EXPECT_EQ(tours[i].id, expected[i].id);
    EXPECT_EQ(tours[i].level, expected[i].level);
    EXPECT_EQ(tours[i].steps.size(), expected[i].steps) << tours[i].id;
    EXPECT_TRUE(TourPlayable(tours[i]));
    for (size_t s = 0; s < tours[i].steps.size(); ++s)
      EXPECT_TRUE(TourStepValid(tours[i].steps[s])) << "tour " << tours[i].id << " step " << s;
  }
  TourPlay play;
  SelectTour(play, 'I', 2);
  EXPECT_EQ(play.tour, nullptr);
  EXPECT_EQ(play.stepCount, 0);
}

TEST(TourSteps, InvalidSteps) {
  const TourStep bad[] = {
      {3, 0, 1, kTourPress, 0, nullptr, 0, 0, 0},              // no such window
      {kTourMain, 5, 0, kTourText, 0, nullptr, 0, 0, 0},       // text in a window without target
      {kTourDialog, 0, 39, kTourKey, 0, nullptr, 0, 0, 0},     // key into a dialog
      {kTourMain, 0, 39, kTourKey, 0, nullptr, 0, 1, 0},       // key with pointer
      {kTourMain, 0, 39, kTourKey, 0, "x", 0, 0, 0},           // key with typed text
      {kTourNoWindow, 0, 5, kTourPress, 0, nullptr, 0, 0, 0},  // press without window
      {kTourMain, 0, 0, kTourPress, 0, nullptr, 0, 0, 0},      // press without target
      {kTourMain, 0, 5, kTourPress, 0, "x", 0, 0, 0},          // press with typed text
      {kTourMain, 0, 5, kTourType, 0, "x", 0, 0, 0},           // typing outside a dialog
      {kTourDialog, 0, 5, kTourType, 0, nullptr, 0, 0, 0},     // nothing to type
      {kTourDialog, 0, 5, kTourControl, 0, nullptr, 0, 0, 0},  // no control action
      {kTourNoWindow, 5, 0, kTourText, 0, nullptr, 0, 1, 0},   // pointer without window
      {kTourNoWindow, 5, 0, kTourText, 0, nullptr, 0, 0, 2},   // repeated text
      {kTourNoWindow, 5, 0, 8, 0, nullptr, 0, 0, 0},           // no such action
  };
  for (const auto& s : bad) EXPECT_FALSE(TourStepValid(s)) << s.window << " " << s.action;
}

TEST(TourPlaying, KeyStepPostsElevenTimesEachPlay) {
  for (int round = 0; round < 2; ++round) {
    TourPlay play;
    SelectTour(play, 'I', 0);
    ASSERT_NE(play.tour, nullptr);
    BeginTour(play, 0);
    FakeTourHost host;
    host.front = kTourMain;
    // Start at the announce step before the key step.
    play.step = 26;
    play.nextTime = 0;
    for (uint32_t t = 0; t < 2000 && host.log.size() < 40; t += 100) {
      host.front = kTourMain;
      TourTick(play, host, t);
      if (play.step > 28) break;
    }
    EXPECT_EQ(host.Count("key 39"), 11) << "round " << round;
  }
}

TEST(TourPlaying, PointerStepTakesTwoRoundsHalfASecondApart) {
  TourPlay play;
  SelectTour(play, 'I', 3);
  BeginTour(play, 0);
  FakeTourHost host;
  // title (no wait) at 0, text at 0.1 s (wait 2 s), further at 2.1 s (wait
  // 5 s), then the press of 1018 with its pointer at 7.1 s.
  std::vector<uint32_t> pressTimes;
  for (uint32_t t = 0; t < 8000; t += 100) {
    size_t before = host.log.size();
    TourTick(play, host, t);
    for (size_t i = before; i < host.log.size(); ++i)
      if (host.log[i].find("1018") != std::string::npos) pressTimes.push_back(t);
  }
  ASSERT_GE(host.log.size(), 6u);
  EXPECT_EQ(host.log[0], "explain " + std::to_string(0x20000 + 13011));
  EXPECT_EQ(host.log[1], "explain 1");
  EXPECT_EQ(host.log[2], "explain " + std::to_string(0x10000 + 13012));
  EXPECT_EQ(host.log[3], "point 1018 main");
  EXPECT_EQ(host.log[4], "flash");
  EXPECT_EQ(host.log[5], "ready 1018 main");
  EXPECT_EQ(host.log[6], "command 1018");
  ASSERT_EQ(pressTimes.size(), 3u);
  EXPECT_EQ(pressTimes[0], 7100u);
  EXPECT_EQ(pressTimes[1], 7600u);
  EXPECT_EQ(pressTimes[2], 7600u);
}

TEST(TourPlaying, StepWhoseDialogNeverOpensEndsAfterTenSeconds) {
  TourPlay play;
  SelectTour(play, 'I', 5);
  BeginTour(play, 0);
  FakeTourHost host;  // the press of 1019 opens no dialog
  const uint32_t end = PlayToEnd(play, host, 0);
  // Title at 0, text at 0.1 s (2 s), pointer at 2.1 s, press at 2.6 s
  // (4 s), three further texts at 6.6 to 6.9 s (the last waits 10 s): the
  // press of 1 in the dialog first tries at 16.9 s and gives up 10 s later.
  EXPECT_GT(end, 0u);
  EXPECT_EQ(host.Count("command 1019"), 1);
  EXPECT_EQ(host.Count("click 1"), 0);
  EXPECT_EQ(end, 16900u + 10000u);
}

TEST(TourPlaying, WholeToursEndWith4WhenEverythingAnswers) {
  for (int id : {0, 1, 3, 4, 5}) {
    TourPlay play;
    SelectTour(play, 'I', id);
    BeginTour(play, 0);
    FakeTourHost host;
    host.front = kTourMain;
    // Presses in the main window open a dialog; presses in dialogs close it.
    struct Host : FakeTourHost {
      void PostCommand(int id) override {
        FakeTourHost::PostCommand(id);
        front = kTourDialog;
      }
      void Click(int id) override {
        FakeTourHost::Click(id);
        front = kTourMain;
      }
      void ActivateFront() override {}
    } h;
    // Steps aimed at the main window while a dialog is open wait; the
    // tour's own order keeps the windows in step.
    EXPECT_GT(PlayToEnd(play, h, 0), 0u) << id;
    EXPECT_EQ(h.Count("explain 0"), 0);
  }
}

TEST(TourPlaying, EndsWhenTheMainWindowGoesOrNothingIsInFront) {
  TourPlay play;
  SelectTour(play, 'I', 1);
  BeginTour(play, 0);
  FakeTourHost host;
  EXPECT_EQ(TourTick(play, host, 0), kStepDone);
  host.alive = false;
  EXPECT_EQ(TourTick(play, host, 5000), kStepEnd);
  host.alive = true;
  host.front = kTourNoWindow;
  EXPECT_EQ(TourTick(play, host, 10000), kStepEnd);
  TourPlay none;
  EXPECT_EQ(TourTick(none, host, 0), kStepEnd);
}

TEST(TourPlaying, TypingAnEmptyTextEndsTheTour) {
  Tour t{9, 0, {{kTourNoWindow, 5, 0, kTourTitle, 0, nullptr, 0, 0, 0},
                {kTourDialog, 777, 3821, kTourType, 0, nullptr, 0, 0, 0}}};
  TourPlay play;
  play.tour = &t;
  play.stepCount = 2;
  play.pointerPhase = {0, 0};
  play.repeatLeft = {0, 0};
  BeginTour(play, 0);
  FakeTourHost host;
  host.front = kTourDialog;
  EXPECT_EQ(TourTick(play, host, 0), kStepDone);
  EXPECT_EQ(TourTick(play, host, 100), kStepEnd);
}

}  // namespace
