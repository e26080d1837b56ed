/*
 * Wraps and lays out the text of the show popup, works out the pointer's steps, and closes boxes
 * left over after a show. The text functions work on the caller's DemoPopupText, and the layout
 * reads what the wrapping wrote: an empty line takes no room there. The clean-up keeps its
 * progress in DemoBoxAnswerer between timer ticks. StartAnsweringBoxes must come first; each
 * AnswerDemoBoxesTick then makes at most one attempt on a box, and a clean-up ends through
 * EndCleanUp.
 */
#include "core/shell/demo_show.h"

#include <cmath>
#include <cstring>

namespace {

// The times are compared as unsigned differences, so a tick counter that wraps past zero during
// the clean-up still gives the right elapsed time.
constexpr uint32_t kCleanUpLimitMs = 10000;
constexpr uint32_t kCleanUpPauseMs = 2000;
constexpr uint32_t kCleanUpStepMs = 500;

// The size must be at least 1, as size - 1 would wrap for 0. Longer text is cut and still
// terminated.
void CopyLine(char* out, size_t size, const char* text, size_t length) {
  if (length > size - 1) length = size - 1;
  memcpy(out, text, length);
  out[length] = 0;
}

}  // namespace

// "&Stop" gives 'S'. Characters outside a to z come back unchanged, through unsigned char so that
// codes above 127 stay positive.
int ButtonAccelKey(const char* text) {
  if (!text) return 0;
  const char* amp = strchr(text, '&');
  if (!amp || !amp[1]) return 0;
  char c = amp[1];
  return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : static_cast<unsigned char>(c);
}

int DemoPopupUsedLines(const DemoPopupText& popup) {
  int used = 0;
  for (int i = 0; i < kDemoPopupLines; ++i)
    if (popup.lines[i][0]) used = i + 1;
  return used;
}

DemoPopupLayout LayoutDemoPopup(const DemoPopupText& popup, int h) {
  DemoPopupLayout layout;
  int y = h;
  if (popup.title[0]) {
    layout.titleTop = y;
    y = 3 * h;
  }
  int drawn = 0;
  for (int i = 0; i < kDemoPopupLines; ++i) {
    if (!popup.lines[i][0]) continue;
    layout.lineTop[i] = y;
    y += h;
    ++drawn;
  }
  // With h = 16, a title and two lines, the title stands at 16, the lines at 48 and 64, and the
  // height is 80 + 24 + 32 = 136.
  layout.height = (drawn + 3) * h + 3 * h / 2 + (popup.title[0] ? 2 * h : 0);
  return layout;
}

int DemoPopupHeight(const DemoPopupText& popup, int h) { return LayoutDemoPopup(popup, h).height; }

void ShowDemoTextIn(DemoPopupText& popup, int id, int mode, const std::string& source, int width,
                    const DemoTextMeasure& measure) {
  if (mode == 2) {
    CopyLine(popup.title, sizeof popup.title, source.c_str(), source.size());
    return;
  }
  // Appended text starts below the last line in use, so that it never
  // takes the place of a line already shown.
  int line = mode == 0 ? 0 : DemoPopupUsedLines(popup);
  if (mode == 0)
    for (auto& l : popup.lines) l[0] = 0;
  if (line >= kDemoPopupLines) return;
  if (id == 1) {
    // The blank makes the line count as used, so the layout gives it a height and appended text
    // goes below it.
    strcpy(popup.lines[line], " ");
    return;
  }
  // The cut keeps each wrapped line shorter than a line buffer, so CopyLine never drops characters
  // from it.
  const std::string text = source.substr(0, kDemoTextMax);
  const char* p = text.c_str();
  std::string current;
  bool ended = false;
  while (!ended && line < kDemoPopupLines) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == 0) break;
    if (c == '\n') {
      // A line feed ends the line; blanks and control characters after it
      // are skipped. One on a line without words leaves no empty line.
      size_t end = current.find_last_not_of(' ');
      if (end != std::string::npos)
        CopyLine(popup.lines[line++], kDemoPopupLineSize, current.c_str(), end + 1);
      current.clear();
      ++p;
      while (*p && static_cast<unsigned char>(*p) <= ' ') ++p;
      continue;
    }
    // Any other control character, a tab or carriage return for instance, ends the text; the words
    // gathered so far are still written after the loop.
    if (c < '!' && c != ' ') {
      ended = true;
      break;
    }
    // The next word with the blanks after it.
    const char* start = p;
    while (static_cast<unsigned char>(*p) >= '!') ++p;
    while (*p == ' ') ++p;
    std::string word(start, p);
    if (word.empty()) {
      ++p;
      continue;
    }
    size_t visible = word.find_last_not_of(' ');
    // Blanks with no word before them on the line are not kept: a line
    // holds words, and a wrap never leaves an empty line behind.
    if (visible == std::string::npos && current.empty()) continue;
    std::string candidate = current + word.substr(0, visible == std::string::npos ? 0 : visible + 1);
    // Trailing blanks are left out of the measured width. A word too wide for an empty line is not
    // split but stands there as it is.
    if (!current.empty() && measure(candidate.c_str(), static_cast<int>(candidate.size())) > width) {
      // The word goes to the next line; the line ends after its last
      // fitting word.
      size_t end = current.find_last_not_of(' ');
      current.resize(end == std::string::npos ? 0 : end + 1);
      CopyLine(popup.lines[line++], kDemoPopupLineSize, current.c_str(), current.size());
      current.clear();
      if (line >= kDemoPopupLines) break;
    }
    current += word;
  }
  if (line < kDemoPopupLines && !current.empty()) {
    size_t end = current.find_last_not_of(' ');
    current.resize(end == std::string::npos ? 0 : end + 1);
    CopyLine(popup.lines[line++], kDemoPopupLineSize, current.c_str(), current.size());
  }
  for (; line < kDemoPopupLines; ++line) popup.lines[line][0] = 0;
}

int DemoCursorStepDelay(int fromX, int fromY, int toX, int toY) {
  const double dx = toX - fromX, dy = toY - fromY;
  const double d = std::sqrt(dx * dx + dy * dy);
  // 300 pixels give 20 ms; from 1500 pixels on the limit of 100 ms holds.
  int delay = static_cast<int>(d * 2 / 30);
  return delay < 0 ? 0 : delay > 100 ? 100 : delay;
}

// Multiplying before dividing makes the last step land exactly on the target: from 100 to 160, i =
// 15 gives 130 and i = 30 gives 160.
int DemoCursorStep(int from, int to, int i) { return from + (to - from) * i / kDemoCursorSteps; }

// The restart and settingsWaiting fields keep what the caller set.
void StartAnsweringBoxes(DemoBoxAnswerer& a, DemoBoxHost& host, uint32_t now) {
  a.state = 1;
  a.box = 0;
  a.step = 0;
  a.start = a.lastAction = now;
  a.exiting = 0;
  host.EnableMain(false);
  host.WaitCursor(true);
}

namespace {

void EndCleanUp(DemoBoxAnswerer& a, DemoBoxHost& host) {
  // Going idle first makes a tick that arrives during the host calls below return at once.
  a.state = 0;
  if (a.settingsWaiting) {
    a.settingsWaiting = 0;
    host.RestoreSettings();
  }
  host.EnableMain(true);
  host.WaitCursor(false);
  host.CleanUpEnded();
}

}  // namespace

int AnswerDemoBoxesTick(DemoBoxAnswerer& a, DemoBoxHost& host, uint32_t now) {
  if (a.state == 0) return 0;
  if (now - a.start > kCleanUpLimitMs) {
    EndCleanUp(a, host);
    return 0;
  }
  if (now - a.lastAction < kCleanUpStepMs) return 1;
  host.WaitCursor(true);
  if (a.state == 1) {
    if (now - a.start < kCleanUpPauseMs && !a.exiting) return 1;
    a.state = 2;
    // State 2 is set before this call, so the file is closed at most once in a clean-up.
    if (!host.ProgramIdle()) host.CloseFile();
  }
  const uintptr_t box = host.OpenBox();
  if (!box) {
    EndCleanUp(a, host);
    // The show restarts only when no box is left, not after the time limit or a box that withstood
    // all attempts.
    if (a.restart && !a.exiting) host.RestartShow();
    return 0;
  }
  // Another box starts again with No; the same box gets the next answer, at least 500 ms after the
  // last.
  if (box != a.box) {
    a.box = box;
    a.step = 0;
  }
  // No, then Cancel, then OK, then closed as a dialog.
  switch (a.step) {
    case 0:
      host.PressButton(box, 7);
      host.Trace("idno\r\n");
      break;
    case 1:
      host.PressButton(box, 2);
      host.Trace("idcan\r\n");
      break;
    case 2:
      host.PressButton(box, 1);
      host.Trace("idok\r\n");
      break;
    case 3:
      host.EndBox(box);
      host.Trace("end\r\n");
      break;
    default:
      host.Trace("---\r\n");
      EndCleanUp(a, host);
      return 0;
  }
  ++a.step;
  a.lastAction = now;
  return 1;
}

bool CleanUpForExit(DemoBoxAnswerer& a) {
  if (a.state == 0) return false;
  a.exiting = 1;
  return true;
}
