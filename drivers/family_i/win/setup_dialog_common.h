// What the family I set-up windows (multimeter, scanner, calibrator and
// 73I) share on the Windows side: their texts and message boxes through the
// program's callback, the controls of their table-driven views, the edits
// and spin controls of their tables, the messages of the main window and of
// the dialogs that edit one table, the operations on the window's port, the
// wait cursor, the PC clock, the set-up files through the profile functions
// and the program's file dialog, the address box of the instruments found,
// and the send dialog with the bus address typed for a send.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/driver_text.h"
#include "common/win/driver_dialogs.h"
#include "drivers/family_i/portable/mdp_file.h"
#include "drivers/family_i/portable/meter_tables.h"
#include "drivers/family_i/win/driver_link.h"

// The program's file dialog: owner, 0 open / 1 save, path in and out,
// comment or NULL, extension list ("*.mdp"). 1 when a path was chosen.
using GetFnameFn = int(__stdcall*)(HWND owner, int save, char* path, const char* comment, const char* list);

// "- - - -": a control without a value.
constexpr char kNoSetupValue[] = "- - - -";
// The set-up windows' timer that shows the PC's and the instrument's clock.
constexpr UINT_PTR kSetupClockTimer = 1;

// A dialog's labels: a table of control and text ids, and where the texts
// come from.
struct SetupLabels {
  const DlgTextPair* table;
  int count;
  LoadStringFn load;
};
template <size_t N>
SetupLabels Labels(const DlgTextPair (&table)[N], LoadStringFn load) {
  return {table, static_cast<int>(N), load};
}
void SetLabels(HWND dialog, const SetupLabels& labels);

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
// The controls of a table as its rules plan them (views of a control, its
// spin control and its entry, -1 none): "- - - -", the entry's list (kind
// ListKind) or its value as Format writes it.
template <typename Entry, Entry& (*At)(int, int), std::string (*Format)(const Entry&), int ListKind,
          typename Views>
void ShowPlannedControls(HWND dialog, int table, const Views& views, DialogTexts& texts) {
  for (const auto& v : views) {
    if (v.entry < 0) {
      BlankSetupControl(dialog, v.control, v.spin);
      continue;
    }
    const Entry& e = At(table, v.entry);
    if (e.kind == ListKind)
      FillSetupList(dialog, v.control, e.listOrSpin, e.countOrDecimals, e.value, texts);
    else
      ShowSetupNumber(dialog, v.control, v.spin, Format(e));
  }
}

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

// The link of one operation on a set-up window's port (none: no link, or the
// simulated instruments of demonstration mode). The window counts as busy
// meanwhile: its clock timer waits.
template <typename Bus>
struct PortOperation {
  PortOperation(ComPort* port, bool demonstration, bool& busy) : link(port), busy_(busy) {
    bus.link = port ? &link : nullptr;
    bus.demonstration = demonstration;
    busy_ = true;
  }
  ~PortOperation() { busy_ = false; }
  PortOperation(const PortOperation&) = delete;
  PortOperation& operator=(const PortOperation&) = delete;
  DriverPortLink link;
  Bus bus;

 private:
  bool& busy_;
};

// The parameter tables of one set-up window as its dialogs edit them; each
// window names its own tables' functions. An entry is a row of a table.
struct SetupTables {
  int (*EditEntry)(int table, int control);   // the entry an edit control commits; -1 none
  int (*SpinEntry)(int table, int spin);      // the entry a spin control steps; -1 none
  int (*EntryControl)(int table, int entry);  // the edit that shows the entry
  int (*CommitText)(int table, int entry, const char* text);
  int (*StepSpin)(int table, int entry, family_i::SpinState& spin, int direction, bool newRun);
  std::string (*ValueText)(int table, int entry);
  int (*StoreChoice)(int table, int control, int index);  // non-zero when the choice changed the table
  void (*Show)(HWND dialog, int table);                   // every control of the table
};

// The tables of a window whose entries of type Entry are reached by At and
// carry their edit's control; Step steps an entry's spin control and Format
// writes its value.
template <typename Entry, Entry& (*At)(int, int), int (*Step)(Entry&, family_i::SpinState&, int, bool),
          std::string (*Format)(const Entry&)>
SetupTables SetupTablesOf(int (*editEntry)(int, int), int (*spinEntry)(int, int),
                          int (*commitText)(int, int, const char*), int (*storeChoice)(int, int, int),
                          void (*show)(HWND, int)) {
  return {editEntry,
          spinEntry,
          [](int table, int entry) -> int { return At(table, entry).control; },
          commitText,
          [](int table, int entry, family_i::SpinState& spin, int direction, bool newRun) {
            return Step(At(table, entry), spin, direction, newRun);
          },
          [](int table, int entry) { return Format(At(table, entry)); },
          storeChoice,
          show};
}

// An edit that lost the focus: its text taken into its entry and shown
// again as the table writes it.
void CommitSetupEdit(HWND dialog, int control, int table, const SetupTables& tables);
// An edit of a main window that lost the focus: the comment field's text
// (at most commentSize characters) kept in comment, an edit of the main
// table that changed taken into it.
struct SetupComment {
  int control;
  int size;
  std::string& text;
};
void SetupEditLeft(HWND dialog, int control, const SetupComment& comment, int mainTable,
                   const SetupTables& tables);
// WM_VSCROLL of a spin control of the table (DriveSpin).
void HandleSetupSpin(HeldSpin& held, HWND dialog, int table, int code, HWND bar, const SetupTables& tables);

// A dialog that edits one table (the trigger, sensor, generator, ramp and
// interval dialogs): centred with its labels and the table shown when it
// opens; its spin controls, an edit that loses the focus, a combo box from
// firstCombo to lastCombo that closes (the table shown again when the
// choice changed it, or after every choice), Cancel. TRUE when the message
// was handled.
struct SetupTableDialog {
  const SetupTables& tables;
  HeldSpin& spin;
  int table;
  SetupLabels labels;
  int firstCombo;
  int lastCombo;
  bool showEveryChoice;
};
INT_PTR SetupTableMessage(HWND dialog, UINT message, WPARAM wp, LPARAM lp, const SetupTableDialog& d);

// The main set-up window: centred, Open fills it, then the clock timer runs
// (Tick while no operation runs); the spin controls of its main table; its
// commands.
struct SetupWindowDialog {
  const SetupTables& tables;
  HeldSpin& spin;
  int mainTable;
  const bool& busy;
  void (*Open)(HWND dialog);
  void (*Tick)(HWND dialog);
  void (*Command)(HWND dialog, WPARAM wp);
};
INT_PTR SetupWindowMessage(HWND dialog, UINT message, WPARAM wp, LPARAM lp, const SetupWindowDialog& d);

// An instrument chosen in the address box (index): the shown and selected
// one when it is another of the count found; true then.
template <typename Model>
bool ChooseInstrument(Model& m, int index) {
  if (index < 0 || index >= m.count || index == m.shown) return false;
  m.selected = index;
  m.shown = index;
  return true;
}

// The instruments found in the address box (combo) and their count text.
template <typename Box>
void ShowAddressBox(HWND dialog, int combo, int countControl, const Box& box) {
  HWND window = GetDlgItem(dialog, combo);
  SendMessageA(window, CB_RESETCONTENT, 0, 0);
  for (const std::string& entry : box.entries)
    SendMessageA(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  if (box.selected >= 0) SendMessageA(window, CB_SETCURSEL, static_cast<WPARAM>(box.selected), 0);
  SetDlgItemTextA(dialog, countControl, box.countText.c_str());
}

// A set-up file chosen in the program's file dialog: true with its path in
// path. ChooseNewSetupFile asks where to save and deletes the file chosen,
// which then holds the new set-up alone.
bool ChooseSetupFile(GetFnameFn getFname, HWND dialog, char* path, const char* extension);
bool ChooseNewSetupFile(GetFnameFn getFname, HWND dialog, char* path, const std::string& comment,
                        const char* extension);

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

// The send dialog's buttons. OK takes the bus address typed in
// addressControl (anything else keeps the dialog open with the focus on the
// field) and sets choice 1; button 1601 sets choice 2 (every instrument of
// the model); Cancel sends nothing. Returns false for other commands.
bool SendChoiceCommand(HWND dialog, WPARAM wp, int addressControl, int& choice, int& address);

// The send dialog: its labels, the selected instrument's address in
// addressControl (address -1: none shown), button 1601 only with an
// instrument selected, the field limited to 8 characters where limitField,
// and its buttons (SendChoiceCommand).
struct SendChoiceDialog {
  SetupLabels labels;
  int addressControl;
  int address;
  bool selected;
  bool limitField;
  int& choice;
  int& chosenAddress;
};
INT_PTR SendChoiceMessage(HWND dialog, UINT message, WPARAM wp, const SendChoiceDialog& d);

// The print title dialog: centred with its labels; 1101 starts with today's
// date ("%d.%02d.%02d") and takes at most 253 characters. OK copies the
// title (at most 254 bytes with its end) and ends the dialog with 1; Cancel
// ends it with 0.
INT_PTR PrintTitleMessage(HWND dialog, UINT message, WPARAM wp, const SetupLabels& labels, char* title);
