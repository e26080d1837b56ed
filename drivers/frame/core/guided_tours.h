// The guided tours' rules: the tour table, which steps are valid, and how a
// tour plays one step per due tick. The window messages that carry the steps
// out are the Windows half's (drivers/frame/guided_tours_win.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum TourWindow : int { kTourNoWindow = 0, kTourMain = 1, kTourDialog = 2 };

enum TourAction : int {
  kTourTitle = 0,
  kTourText = 1,
  kTourFurther = 2,
  kTourKey = 3,
  kTourPress = 4,
  kTourType = 5,
  kTourControl = 6,
  kTourAnnounce = 7,
};

enum TourControlAction : int {
  kCtlDown = 1,
  kCtlUp = 2,
  kCtlTick = 3,
  kCtlUntick = 4,
  kCtlOpenList = 5,
  kCtlCloseList = 6,
};

struct TourStep {
  int window;
  int text;
  int target;
  int action;
  int controlAction;
  const char* typed;  // nullptr: the text of text
  int wait;           // x 100 ms after the step
  int pointer;        // > 0: point at the target first
  int repeat;         // played this many more times
};

struct Tour {
  int id;
  int level;  // -1 not listed in the chooser
  std::vector<TourStep> steps;
};

// Commands the tour sends to the main window.
enum : int {
  kCmdDemoKey = 1907,
  kCmdDemoExplain = 1908,
  kCmdDemoQuery = 1909,
  kCmdDemoQueryPoint = 1910,
};

const std::vector<Tour>& TourTable(char family);
bool TourStepValid(const TourStep& step);
// A tour can be played when it has more than one step and a valid first step.
bool TourPlayable(const Tour& tour);

// What a tour step asks of the program's windows.
class TourHost {
 public:
  virtual ~TourHost() = default;
  virtual bool MainWindowAlive() = 0;
  // The window in front: kTourNoWindow, kTourMain or kTourDialog.
  virtual int FrontWindow() = 0;
  virtual void ActivateFront() = 0;
  // Command 1908 to the main window with lParam.
  virtual void Explain(int lParam) = 0;
  // Command 1909 or (point) 1910; the main window's answer.
  virtual int Query(bool point, int target, bool mainCommand) = 0;
  virtual void FlashCursor() = 0;
  virtual void PostKey(int key) = 0;
  virtual bool ControlExists(int id) = 0;
  virtual bool IsButton(int id) = 0;
  virtual void Click(int id) = 0;
  virtual void PostCommand(int id) = 0;
  virtual void TypeText(int id, const std::string& text) = 0;
  virtual std::string LoadText(int id) = 0;
  virtual void ControlAction(int id, int action) = 0;
};

enum : int {
  kStepDone = 0,
  kStepNotReady = -1,
  kStepInvalid = -2,
  kStepAgain = -3,
  kStepEnd = 4,
};

constexpr uint32_t kTourGiveUpMs = 10000;
constexpr uint32_t kPointerPhaseMs = 500;

struct TourPlay {
  const Tour* tour = nullptr;
  int stepCount = 0;
  int step = -1;
  uint32_t nextTime = 0;
  int waiting = 0;  // a step is waiting for its target
  uint32_t giveUp = 0;
  std::vector<int> pointerPhase;
  std::vector<int> repeatLeft;
};

// Makes the tour with id current (none when it cannot be played) and resets
// its per-play copies.
void SelectTour(TourPlay& play, char family, int id);
// Sets the first step due at now.
void BeginTour(TourPlay& play, uint32_t now);
int PlayTourStep(TourPlay& play, TourHost& host, bool newStep, uint32_t now);
// The 100 ms tick of a running tour: 0 go on, 4 the tour has ended.
int TourTick(TourPlay& play, TourHost& host, uint32_t now);
