/*
 * Holds the scripted tours and plays them step by step against a TourHost. SelectTour ties a
 * TourPlay to a tour of the static table and BeginTour rewinds it. After that TourTick decides
 * from the due time, the waiting flag and the repeats left whether to advance, and PlayTourStep
 * carries out the step and reports how it went. TourTick turns that report into waiting, playing
 * the step again, going on or ending. The table is only read; what changes during play lives in
 * the TourPlay.
 */
#include "drivers/frame/core/guided_tours.h"

namespace {

// These helpers fill a TourStep by position (window, text, target, action, controlAction, typed,
// wait, pointer, repeat), so a change to the order of its fields must be followed in each of them.
TourStep Title(int text) { return {kTourNoWindow, text, 0, kTourTitle, 0, nullptr, 0, 0, 0}; }
TourStep Text(int text, int wait = 0) { return {kTourNoWindow, text, 0, kTourText, 0, nullptr, wait, 0, 0}; }
TourStep Further(int text, int wait = 0) { return {kTourNoWindow, text, 0, kTourFurther, 0, nullptr, wait, 0, 0}; }
TourStep Press(int window, int target, int wait = 0, int pointer = 0) {
  return {window, 0, target, kTourPress, 0, nullptr, wait, pointer, 0};
}
TourStep PressMain(int target, int wait = 0, int pointer = 0) { return Press(kTourMain, target, wait, pointer); }
TourStep PressDialog(int target, int wait = 0, int pointer = 0) { return Press(kTourDialog, target, wait, pointer); }
TourStep Type(int target, const char* typed, int text, int wait, int pointer) {
  return {kTourDialog, text, target, kTourType, 0, typed, wait, pointer, 0};
}
TourStep Control(int target, int action, int wait, int pointer = 0) {
  return {kTourDialog, 0, target, kTourControl, action, nullptr, wait, pointer, 0};
}
// The key code travels in target. The repeat count comes on top of the first playing: Key(39, 10)
// is played 11 times, and with a wait of 0 it is due again at the next tick.
TourStep Key(int key, int repeat) { return {kTourMain, 0, key, kTourKey, 0, nullptr, 0, 0, repeat}; }
TourStep Announce(int target) { return {kTourMain, 0, target, kTourAnnounce, 0, nullptr, 0, 0, 0}; }

constexpr int P = 1;  // the step points at its target first

std::vector<Tour> MakeTours() {
  std::vector<Tour> tours;
  // Tour 0 follows the pages: a recording, the views, the calculated
  // channels, a range change and a note.
  tours.push_back({0, -1, {Text(8512, 30), PressMain(1002, 10, P), Text(8513, 40), Text(8514, 20),
                           PressMain(1015, 50, P), Text(8515, 20), PressMain(1012, 50, P), Text(8516, 20),
                           PressMain(1503, 10, P), Control(3690, kCtlUntick, 10), Control(3691, kCtlTick, 10, P),
                           PressDialog(1, 60), PressMain(1013), PressMain(1011), Text(8517, 20),
                           PressMain(1511, 30, P), PressDialog(4112, 5, P), PressDialog(4144, 5, P),
                           PressDialog(4113, 5, P), Type(4111, "VA", 0, 10, P), Type(4109, nullptr, 8501, 10, P),
                           PressDialog(4181, 10, P), Control(4102, kCtlTick, 10, P), PressDialog(1, 10),
                           PressMain(1503, 10, P), PressDialog(5208, 10, P), PressDialog(1, 10), Announce(1072),
                           Key(39, 10), Text(8518, 20), PressMain(1072, 30, P), Type(3821, nullptr, 8502, 10, P),
                           Control(3824, kCtlTick, 10, P), PressDialog(1, 50), PressMain(1004), PressDialog(7)}});
  tours.push_back(
      {1, 0, {Title(13001),           Text(1, 20),           Text(13002, 70),        Text(13003, 70),
              Further(1),             Further(13011),        Further(13012, 50),     PressMain(1018, 10, P),
              Type(3301, "2000", 0, 20, P), PressDialog(1, 20, P), Text(13003), Further(1),
              Further(13021),         Further(13022),        Further(13023, 60),     PressMain(1017, 30, P),
              Further(1),             Further(13024, 50),    PressDialog(3201, 20, P), Further(1),
              Further(13025, 50),     PressDialog(3202, 20, P), Type(3204, "1.0", 0, 30, P), Further(1),
              Further(13026, 70),     PressDialog(3203, 20, P), Type(3205, "200", 0, 30, P), PressDialog(1, 20, P),
              Text(13003),            Further(1),            Further(13031, 30),     PressMain(1019, 40, P),
              Further(1),             Further(13032),        Further(13033),         Further(13034, 100),
              PressDialog(1, 20, P),  Text(13004, 50),       PressMain(1022, 40, P), PressDialog(2, 10),
              Text(13005, 80),        PressMain(1002, 100, P), Text(13006, 50),      PressMain(1011, 50, P),
              Text(13007, 50),        PressMain(1005, 50, P), PressDialog(2, 10),    Text(13008, 70),
              PressMain(1004, 0, P),  PressDialog(7)}});
  // Tours 3 to 5 take up sections of tour 1 as tours of their own, so a change to those steps
  // usually belongs in both places. Each opens with a title step, without which the chooser does
  // not list a tour. The ids skip 2, so a tour is found by id and not by its index.
  tours.push_back({3, 1, {Title(13011), Text(1, 20), Further(13012, 50), PressMain(1018, 10, P),
                          Type(3301, "2000", 0, 20, P), PressDialog(1, 20, P)}});
  tours.push_back({4, 1, {Title(13021), Text(1, 20), Further(13022), Further(13023, 60), PressMain(1017, 30, P),
                          Further(1), Further(13024, 50), PressDialog(3201, 20, P), Further(1), Further(13025, 50),
                          PressDialog(3202, 20, P), Type(3204, "1.0", 0, 30, P), Further(1), Further(13026, 70),
                          PressDialog(3203, 20, P), Type(3205, "200", 0, 30, P), PressDialog(1, 20, P)}});
  tours.push_back({5, 1, {Title(13031), Text(1, 20), PressMain(1019, 40, P), Further(1), Further(13032),
                          Further(13033), Further(13034, 100), PressDialog(1, 20, P)}});
  return tours;
}

// The signed difference keeps the comparison right when the tick count wraps: now 5 and when
// 0xfffffffb differ by 10, so the time is reached. The two times must lie less than 2^31 ms apart.
bool Reached(uint32_t now, uint32_t when) { return static_cast<int32_t>(now - when) >= 0; }

}  // namespace

const std::vector<Tour>& TourTable(char) {
  // The letter is not used; the families share these tours. TourPlay keeps a pointer into this
  // vector, so it must not change once built.
  static const std::vector<Tour> tours = MakeTours();
  return tours;
}

// The tests lean on the numeric order of TourAction: values up to kTourFurther only explain, and
// those from kTourPress on need a target and a window. Renumbering the actions or adding one in
// between changes what these ranges cover.
bool TourStepValid(const TourStep& s) {
  if (s.window < kTourNoWindow || s.window > kTourDialog) return false;
  if (s.action < kTourTitle || s.action > kTourAnnounce) return false;
  if (s.action <= kTourFurther && s.window != kTourNoWindow && s.target == 0) return false;
  if (s.action == kTourKey &&
      (!s.target || s.window != kTourMain || s.typed || s.pointer > 0))
    return false;
  if (s.action >= kTourPress && (!s.target || s.window == kTourNoWindow)) return false;
  if (s.action == kTourPress && s.typed) return false;
  if (s.action == kTourType && (s.window != kTourDialog || (!s.typed && s.text <= 0))) return false;
  if (s.action == kTourControl && (s.window != kTourDialog || !s.controlAction)) return false;
  if (s.pointer > 0 && s.window == kTourNoWindow) return false;
  if (s.repeat > 0 && (s.action <= kTourFurther || s.action == kTourType)) return false;
  return true;
}

// Only the first step is checked here. A later step that is not valid ends the tour when TourTick
// gets to it.
bool TourPlayable(const Tour& tour) { return tour.steps.size() > 1 && TourStepValid(tour.steps[0]); }

void SelectTour(TourPlay& play, char family, int id) {
  // Cleared first, so an unknown id or a tour that cannot be played leaves tour null, which
  // TourTick reports as ended.
  play = TourPlay();
  for (const Tour& t : TourTable(family)) {
    if (t.id != id) continue;
    if (TourPlayable(t)) {
      play.tour = &t;
      play.stepCount = static_cast<int>(t.steps.size());
      for (const TourStep& s : t.steps) {
        // Indexed like the steps. The table is const and shared, so the pointing still to do and
        // the repeats left are counted in these copies.
        play.pointerPhase.push_back(s.pointer > 0 ? 1 : 0);
        play.repeatLeft.push_back(s.repeat);
      }
    }
    return;
  }
}

void BeginTour(TourPlay& play, uint32_t now) {
  // TourTick moves on before it plays, so -1 makes step 0 the first one played.
  play.step = -1;
  play.nextTime = now;
  play.waiting = 0;
  play.giveUp = 0;
  if (!play.tour) return;
  for (size_t i = 0; i < play.tour->steps.size(); ++i) {
    play.pointerPhase[i] = play.tour->steps[i].pointer > 0 ? 1 : 0;
    play.repeatLeft[i] = play.tour->steps[i].repeat;
  }
}

// Plays the current step once without moving on. A missing window, control or positive answer
// gives kStepNotReady, and TourTick then calls again with newStep false, so the front window is
// activated only on the first try. kStepAgain means that only the pointer was shown and the action
// is still to come.
int PlayTourStep(TourPlay& play, TourHost& host, bool newStep, uint32_t now) {
  if (!play.tour || play.step < 0 || play.step >= play.stepCount) return kStepInvalid;
  const TourStep& s = play.tour->steps[play.step];
  if (!TourStepValid(s)) return kStepInvalid;
  const int front = host.FrontWindow();
  if (front == kTourNoWindow) return kStepEnd;
  if (newStep) host.ActivateFront();
  const bool pointerPhase = s.pointer > 0 && play.pointerPhase[play.step];
  // Set before the outcome is known, and set again on each retry, so the wait counts from the try
  // that succeeds. A wait of 30 means 3000 ms; while pointing, the fixed 500 ms apply instead.
  play.nextTime = now + (pointerPhase ? kPointerPhaseMs : static_cast<uint32_t>(s.wait) * 100u);

  if (s.action <= kTourFurther) {
    // The kind of text goes into the high word above the text id: Title(13001) sends 0x20000 +
    // 13001, Further adds 0x10000 and plain text adds nothing.
    const int offset = s.action == kTourTitle ? 0x20000 : s.action == kTourFurther ? 0x10000 : 0;
    host.Explain(s.text + offset);
    return kStepDone;
  }
  if (front != s.window) return kStepNotReady;
  if (s.action >= kTourPress && !host.Query(pointerPhase, s.target, s.window == kTourMain)) return kStepNotReady;
  if (s.action == kTourAnnounce) return kStepDone;
  if (pointerPhase) {
    host.FlashCursor();
    // Cleared so that the next playing of this step acts instead of pointing again.
    play.pointerPhase[play.step] = 0;
    return kStepAgain;
  }
  switch (s.action) {
    case kTourKey: host.PostKey(s.target); break;
    case kTourPress:
      // Only a dialog control of the button class is clicked. Other dialog controls and the main
      // window's targets get a posted command.
      if (s.window == kTourDialog) {
        if (!host.ControlExists(s.target)) return kStepNotReady;
        if (host.IsButton(s.target)) {
          host.Click(s.target);
          break;
        }
      }
      host.PostCommand(s.target);
      break;
    case kTourType: {
      if (!host.ControlExists(s.target)) return kStepNotReady;
      // A typed literal wins over the text id: "VA" is typed as it stands, while a null literal
      // with text 8501 loads that text. An empty result ends the tour.
      std::string text = s.typed ? s.typed : host.LoadText(s.text);
      if (text.empty()) return kStepEnd;
      host.TypeText(s.target, text);
      break;
    }
    case kTourControl:
      if (!host.ControlExists(s.target)) return kStepNotReady;
      if (s.controlAction < kCtlDown || s.controlAction > kCtlCloseList) return kStepEnd;
      host.ControlAction(s.target, s.controlAction);
      break;
    default: return kStepInvalid;
  }
  return kStepDone;
}

int TourTick(TourPlay& play, TourHost& host, uint32_t now) {
  if (!play.tour || !host.MainWindowAlive() || play.step >= play.stepCount) return kStepEnd;
  int result;
  // A waiting step is tried again at each tick without regard to nextTime.
  if (play.waiting) {
    result = PlayTourStep(play, host, false, now);
  } else {
    if (!Reached(now, play.nextTime)) return kStepDone;
    // Repeats are used up before the step number moves, so a step is left only when its count has
    // reached 0.
    if (play.step >= 0 && play.repeatLeft[play.step] > 0) {
      --play.repeatLeft[play.step];
    } else {
      ++play.step;
    }
    if (play.step >= play.stepCount) return kStepEnd;
    result = PlayTourStep(play, host, true, now);
  }
  switch (result) {
    case kStepInvalid: return kStepEnd;
    case kStepNotReady:
      // The deadline is set at the first failure only; later failures run against it, which limits
      // the wait to 10 seconds.
      if (!play.waiting) {
        play.waiting = 1;
        play.giveUp = now + kTourGiveUpMs;
      } else if (Reached(now, play.giveUp)) {
        return kStepEnd;
      }
      return kStepDone;
    case kStepAgain:
      // The pointer has been shown; the same step acts when its time comes.
      play.waiting = 0;
      // The next due tick adds one and so returns to this step. The step before it has no repeats
      // left by then, and for step 0 the -1 skips the repeat test.
      --play.step;
      return kStepDone;
    case kStepDone:
      play.waiting = 0;
      return kStepDone;
    default: return result;
  }
}
