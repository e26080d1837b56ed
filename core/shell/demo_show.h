// The main program's side of the demonstration show, its portable rules:
// the show popup's texts and their word wrap, the stop button's key, the
// pointer's path to a target, and the clean-up after a show that answers the
// boxes a tour left open. The popup window itself and the messages are the
// Windows half's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// What DemoTick gives when the pages are done and the tour begins.
constexpr int kDemoPagesDoneTourBegins = 3;
constexpr int kDemoPopupLines = 20;
constexpr int kDemoPopupLineSize = 250;   // 249 characters and the terminator
constexpr int kDemoPopupTitleSize = 99;   // 98 characters and the terminator
constexpr int kDemoTextMax = 248;

struct DemoPopupText {
  char title[kDemoPopupTitleSize] = {};
  char lines[kDemoPopupLines][kDemoPopupLineSize] = {};
  int highlight = 0;
  int firstMove = 0;
};

// The upper-case form of the character after the first '&'; 0 without one.
int ButtonAccelKey(const char* text);

// Width of a run of characters in the popup's font.
using DemoTextMeasure = std::function<int(const char* text, int length)>;

// Mode 2 sets the title; mode 0 replaces the lines, mode 1 appends after the
// non-empty ones. Id 1 is a paragraph gap (a line holding one blank); any
// other text is word-wrapped into the lines from there on to the last, with
// the given usable width.
void ShowDemoTextIn(DemoPopupText& popup, int id, int mode, const std::string& text, int width,
                    const DemoTextMeasure& measure);
// The lines in use: up to and with the last non-empty one.
int DemoPopupUsedLines(const DemoPopupText& popup);

// Where the popup's texts stand for the UI line height h: the title at h,
// the non-empty lines one line height apart from h (3h below a title), each
// below the one before it; the popup's height fits them and the stop button.
struct DemoPopupLayout {
  DemoPopupLayout() {
    for (int& top : lineTop) top = -1;
  }
  int titleTop = -1;                  // -1: no title
  int lineTop[kDemoPopupLines] = {};  // -1: an empty line, not drawn
  int height = 0;
};
DemoPopupLayout LayoutDemoPopup(const DemoPopupText& popup, int h);
// The popup's height for its lines, with h the UI line height.
int DemoPopupHeight(const DemoPopupText& popup, int h);

// The pointer's way to a target: 31 points (i = 0 to 30) and the delay
// between them, d x 2 / 30 ms for a distance of d pixels, 0 to 100 ms.
int DemoCursorStepDelay(int fromX, int fromY, int toX, int toY);
int DemoCursorStep(int from, int to, int i);
constexpr int kDemoCursorSteps = 30;
constexpr int kDemoCursorRestMs = 1000;

// What the clean-up after a show does to the program's windows.
class DemoBoxHost {
 public:
  virtual ~DemoBoxHost() = default;
  virtual bool ProgramIdle() = 0;
  virtual void CloseFile() = 0;  // command 1062
  // The main window's last active popup when it is another window, else 0.
  virtual uintptr_t OpenBox() = 0;
  virtual void PressButton(uintptr_t box, int id) = 0;
  virtual void EndBox(uintptr_t box) = 0;
  virtual void Trace(const char* line) = 0;
  virtual void EnableMain(bool enable) = 0;
  virtual void WaitCursor(bool wait) = 0;
  virtual void RestartShow() = 0;  // posts command 1105
  // The settings taken aside at the show's start come back.
  virtual void RestoreSettings() = 0;
  // The clean-up is over (the main window enabled again), before any restart.
  virtual void CleanUpEnded() {}
};

struct DemoBoxAnswerer {
  int state = 0;  // 0 idle, 1 waiting, 2 answering
  uintptr_t box = 0;
  int step = 0;
  uint32_t start = 0;
  uint32_t lastAction = 0;
  int restart = 0;  // the show was started with command 1105: offer the choice again
  int exiting = 0;  // the program is being closed: no pause, no choice offered again
  // The show ended with its data open. The program takes a part of its
  // settings (recording size, rate, channels) over only while no data are
  // open, so the settings taken aside at the show's start come back at the
  // end of the clean-up, which has closed those data, and not at the show's
  // end, where that part would keep the show's values. Set by the show's
  // end before the clean-up starts.
  int settingsWaiting = 0;
};

// Starts the clean-up: the main window is disabled until it ends, and the
// settings that wait come back just before.
void StartAnsweringBoxes(DemoBoxAnswerer& a, DemoBoxHost& host, uint32_t now);
// One timer tick; 1 while the clean-up has work pending, else 0. It never
// takes more than 10 s.
int AnswerDemoBoxesTick(DemoBoxAnswerer& a, DemoBoxHost& host, uint32_t now);
// The program is closed while the clean-up runs: it goes on without the
// rest of its pause, which only gives a tour's last steps time to show
// their boxes, and ends without offering the tours again, so that the close
// waits for the boxes alone. false when no clean-up runs.
bool CleanUpForExit(DemoBoxAnswerer& a);
