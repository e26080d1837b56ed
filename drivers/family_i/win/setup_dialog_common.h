// What the family I set-up windows (multimeter, scanner, calibrator and
// 73I) share on the Windows side: their texts and message boxes through the
// program's callback, the controls of their table-driven views, the spin
// controls held down, the wait cursor, the PC clock, the set-up files
// through the profile functions, and the bus address typed for a send.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "common/driver_text.h"
#include "drivers/family_i/portable/mdp_file.h"
#include "drivers/family_i/portable/meter_tables.h"

// Texts through the program's string callback; warning and question boxes
// owned by the window that has the focus.
class DialogTexts : public family_i::MeterSetupUi {
 public:
  LoadStringFn texts = nullptr;
  std::string Text(int id, int size) override;
  void Warning(const std::string& text, int caption) override;
  bool Ask(const std::string& text, int caption) override;
};

// "- - - -" in a control, disabled (a combo box gets it as its one item),
// and its spin control disabled too.
void BlankSetupControl(HWND dialog, int control, int spin);
// A list control refilled with count texts from firstText (at most 99
// characters each), the value selected, and enabled.
void FillSetupList(HWND dialog, int control, int firstText, int count, int value, DialogTexts& texts);
// A value text in an edit, enabled with its spin control.
void ShowSetupNumber(HWND dialog, int control, int spin, const std::string& text);

// The text of a control, at most size characters.
std::string DlgItemString(HWND dialog, int control, int size);
// The selection of a combo box.
int ComboSelection(HWND dialog, int control);

// A spin control held down: which one, its run of steps and their pace (at
// most one step per 200 ms).
struct HeldSpin {
  HWND bar = nullptr;
  family_i::SpinState spin;
  DWORD tick = 0;
};
// The scroll code of a spin control: SB_LINEUP steps +1, SB_LINEDOWN -1;
// SB_ENDSCROLL releases it, other codes do nothing. A step on another
// control than the one held starts a new run. step(spin, direction, newRun) does the step and
// shows the value; the control's position goes back to 0 and the pace is
// kept. Returns true when a step was made.
template <typename Step>
bool DriveSpin(HeldSpin& held, HWND bar, int code, Step step) {
  const bool newRun = bar != held.bar;
  if (newRun) held.tick = GetTickCount();
  if (code == SB_ENDSCROLL) {
    if (!newRun) held.bar = nullptr;
    return false;
  }
  if (code != SB_LINEUP && code != SB_LINEDOWN) return false;
  held.bar = bar;
  step(held.spin, code == SB_LINEUP ? 1 : -1, newRun);
  SetScrollPos(bar, SB_CTL, 0, TRUE);
  while (GetTickCount() - held.tick < 200) Sleep(10);
  held.tick = GetTickCount();
  return true;
}

class WaitCursor {
 public:
  WaitCursor() : old_(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(old_); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR old_;
};

// The PC clock as calendar seconds of its wall-clock time.
int64_t PcNow();

// A set-up file through the profile functions; key words and section names
// from the library's own string table.
class PrivateProfile : public family_i::ProfileFile {
 public:
  explicit PrivateProfile(const char* path) : path_(path) {}
  std::string Read(const std::string& section, const std::string& key, int size) override;
  bool Write(const std::string& section, const std::string& key, const std::string& value) override;
  std::string Word(int id) override;

 private:
  const char* path_;
};

// A bus address typed for a send: a whole number from 1 to 15 with blanks
// around it allowed; 0 for anything else.
int ParseBusAddress(const std::string& text);
