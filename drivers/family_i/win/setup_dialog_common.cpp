/*
 * Runs the parts that the set-up windows share: message handling, showing and committing values,
 * choosing files, and the send and print-title dialogs. A window describes itself in a small
 * structure of ids, references and functions, and its dialog procedure passes that on with each
 * message. Edits, spins and combo choices then travel through the SetupTables functions into the
 * window's own tables, and the field is rewritten from the table. Values are stored as they are
 * entered, so closing a dialog does not undo them. A static object also installs the library's
 * string reader at load time.
 */
#include "drivers/family_i/win/setup_dialog_common.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/win/driver_dialogs.h"
#include "drivers/family_i/portable/library_strings.h"
#include "drivers/family_i/win/family_i_trace.h"

namespace {

// The window class is asked because callers pass only a control id, and a combo box needs list
// messages where an edit field takes plain text.
bool IsCombo(HWND control) {
  char name[32] = "";
  GetClassNameA(control, name, sizeof name);
  return _stricmp(name, "ComboBox") == 0;
}

std::string ResourceString(int id) {
  // Starts empty, so an id without a resource yields an empty string. Longer texts are cut to 255
  // characters.
  char text[256] = "";
  LoadStringA(FamilyInstance(), static_cast<UINT>(id), text, sizeof text);
  return text;
}

// The library reads its own strings from its resources once it is loaded.
struct InstallStringReader {
  InstallStringReader() { family_i::SetLibraryStringReader(&ResourceString); }
};
// Exists only for its constructor's effect. It looks unused, but without it this reader would not
// be installed.
InstallStringReader g_installStringReader;

}  // namespace

// The size counts the terminating zero: a call with 99 returns at most 98 characters. Sizes above
// 512 are reduced to the buffer, sizes below 1 give an empty string, and so does a missing text
// function.
std::string DialogTexts::Text(int id, int size) {
  char buffer[512] = "";
  if (size > static_cast<int>(sizeof buffer)) size = sizeof buffer;
  if (size < 1) return "";
  if (texts) texts(id, buffer, size);
  // Ends the text even if the program's function filled the whole buffer without a terminator.
  buffer[size - 1] = 0;
  return buffer;
}

void DialogTexts::Warning(const std::string& text, int caption) {
  // GetFocus returns null when no window of this thread has the focus; the box then has no owner.
  MessageBoxA(GetFocus(), text.c_str(), Text(caption, 99).c_str(), MB_OK | MB_ICONWARNING);
}

bool DialogTexts::Ask(const std::string& text, int caption) {
  return MessageBoxA(GetFocus(), text.c_str(), Text(caption, 99).c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void BlankSetupControl(HWND dialog, int control, int spin) {
  HWND window = GetDlgItem(dialog, control);
  if (!window) return;
  if (IsCombo(window)) {
    SendMessageA(window, CB_RESETCONTENT, 0, 0);
    // The placeholder is added as the only row and selected, so that a box which can show only
    // list entries displays it too.
    SendMessageA(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kNoSetupValue));
    SendMessageA(window, CB_SETCURSEL, 0, 0);
  } else {
    SetWindowTextA(window, kNoSetupValue);
  }
  EnableWindow(window, FALSE);
  if (spin) EnableDlgItem(dialog, spin, FALSE);
}

// Text ids must be consecutive and in the order of the values, because the value is used as the
// row index: with firstText 500 and count 3 the rows are texts 500 to 502, and value 2 selects
// 502. A value outside the list leaves nothing selected.
void FillSetupList(HWND dialog, int control, int firstText, int count, int value, DialogTexts& texts) {
  HWND window = GetDlgItem(dialog, control);
  if (!window) return;
  SendMessageA(window, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < count; ++i) {
    const std::string text = texts.Text(firstText + i, 100);
    SendMessageA(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  SendMessageA(window, CB_SETCURSEL, static_cast<WPARAM>(value), 0);
  EnableWindow(window, TRUE);
}

void ShowSetupNumber(HWND dialog, int control, int spin, const std::string& text) {
  SetDlgItemTextA(dialog, control, text.c_str());
  EnableDlgItem(dialog, control, TRUE);
  if (spin) EnableDlgItem(dialog, spin, TRUE);
}

std::string DlgItemString(HWND dialog, int control, int size) {
  // One byte more than the size for the terminator, so size 98 allows 98 characters. The resize
  // then drops the unused zeros, which would otherwise count as part of the string.
  std::string text(static_cast<size_t>(size) + 1, '\0');
  GetDlgItemTextA(dialog, control, &text[0], size + 1);
  text.resize(strlen(text.c_str()));
  return text;
}

int ComboSelection(HWND dialog, int control) {
  // Gives CB_ERR, which is -1, when no row is selected; callers pass this on as the index.
  return static_cast<int>(SendDlgItemMessageA(dialog, control, CB_GETCURSEL, 0, 0));
}

int64_t PcNow() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  // Windows counts months from 1, the conversion from 0, so March goes in as 2. The seconds are in
  // local time, not UTC.
  return SecondsFromCalendar(st.wYear, st.wMonth - 1, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

// The typed text goes to the table and the field is then rewritten from the table, so the user
// sees the value in force and not what was typed. Clearing the modify flag keeps a later focus
// loss without typing from committing again. Controls that are no edit entry of the table are
// ignored.
void CommitSetupEdit(HWND dialog, int control, int table, const SetupTables& tables) {
  const int entry = tables.EditEntry(table, control);
  if (entry < 0) return;
  SendDlgItemMessageA(dialog, control, EM_SETMODIFY, FALSE, 0);
  tables.CommitText(table, entry, DlgItemString(dialog, control, 98).c_str());
  SetDlgItemTextA(dialog, control, tables.ValueText(table, entry).c_str());
}

// The comment is stored at every focus loss, other fields only after typing. Otherwise merely
// tabbing through a field would feed its formatted text back in as a new value.
void SetupEditLeft(HWND dialog, int control, const SetupComment& comment, int mainTable,
                   const SetupTables& tables) {
  if (control == comment.control)
    comment.text = DlgItemString(dialog, control, comment.size);
  else if (SendDlgItemMessageA(dialog, control, EM_GETMODIFY, 0, 0))
    CommitSetupEdit(dialog, control, mainTable, tables);
}

void HandleSetupSpin(HeldSpin& held, HWND dialog, int table, int code, HWND bar, const SetupTables& tables) {
  const int entry = tables.SpinEntry(table, GetDlgCtrlID(bar));
  if (entry < 0) return;
  // The driver decides when to step; each step changes the table and redraws the number, so the
  // field follows while the button is held.
  DriveSpin(held, bar, code, [&](family_i::SpinState& spin, int direction, bool newRun) {
    tables.StepSpin(table, entry, spin, direction, newRun);
    SetDlgItemTextA(dialog, tables.EntryControl(table, entry), tables.ValueText(table, entry).c_str());
  });
}

void SetLabels(HWND dialog, const SetupLabels& labels) {
  LoadDlgTexts(dialog, labels.table, labels.count, labels.load);
}

INT_PTR SetupTableMessage(HWND dialog, UINT message, WPARAM wp, LPARAM lp, const SetupTableDialog& d) {
  switch (message) {
    case WM_INITDIALOG:
      CenterDlgHorz(dialog);
      SetLabels(dialog, d.labels);
      d.tables.Show(dialog, d.table);
      return TRUE;
    case WM_VSCROLL:
      HandleSetupSpin(d.spin, dialog, d.table, LOWORD(wp), reinterpret_cast<HWND>(lp), d.tables);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wp);
      const int code = HIWORD(wp);
      // Checked before the notification codes, since this is the only way out of the dialog.
      if (id == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      if (code == EN_KILLFOCUS) {
        if (SendDlgItemMessageA(dialog, id, EM_GETMODIFY, 0, 0))
          CommitSetupEdit(dialog, id, d.table, d.tables);
        return TRUE;
      }
      if (code == CBN_CLOSEUP && id >= d.firstCombo && id <= d.lastCombo) {
        // StoreChoice must stay on the left: with showEveryChoice first, the short-circuit would
        // skip storing the choice.
        if (d.tables.StoreChoice(d.table, id, ComboSelection(dialog, id)) || d.showEveryChoice)
          d.tables.Show(dialog, d.table);
        return TRUE;
      }
      return FALSE;
    }
    default: return FALSE;
  }
}

// The window's Command function has to stop the timer and end the dialog; nothing here does
// either. Every command counts as handled, even one that Command ignores.
INT_PTR SetupWindowMessage(HWND dialog, UINT message, WPARAM wp, LPARAM lp, const SetupWindowDialog& d) {
  switch (message) {
    case WM_INITDIALOG:
      CenterDlgHorz(dialog);
      d.Open(dialog);
      SetTimer(dialog, kSetupClockTimer, 5000, nullptr);
      return TRUE;
    case WM_TIMER:
      // A tick that arrives during an operation is dropped, not made up later; the next one comes
      // five seconds on.
      if (wp == kSetupClockTimer && !d.busy) d.Tick(dialog);
      return TRUE;
    case WM_VSCROLL:
      HandleSetupSpin(d.spin, dialog, d.mainTable, LOWORD(wp), reinterpret_cast<HWND>(lp), d.tables);
      return TRUE;
    case WM_COMMAND: d.Command(dialog, wp); return TRUE;
    default: return FALSE;
  }
}

bool ChooseSetupFile(GetFnameFn getFname, HWND dialog, char* path, const char* extension) {
  // A zero return and an empty path both count as no choice. The second argument is 0 for opening
  // and 1 for a new file.
  return getFname && getFname(dialog, 0, path, nullptr, extension) && path[0];
}

bool ChooseNewSetupFile(GetFnameFn getFname, HWND dialog, char* path, const std::string& comment,
                        const char* extension) {
  if (!getFname || !getFname(dialog, 1, path, comment.c_str(), extension) || !path[0]) return false;
  // Profile writes merge into an existing file, so entries from an older setup would survive if
  // the file stayed. From here on the old contents are gone, even if the saving that follows
  // fails.
  DeleteFileA(path);
  return true;
}

std::string PrivateProfile::Read(const std::string& section, const std::string& key, int size) {
  // The size includes the terminator, so at most size - 1 characters come back. A missing file,
  // section or key reads as an empty string.
  std::string value(static_cast<size_t>(size), '\0');
  GetPrivateProfileStringA(section.c_str(), key.c_str(), "", &value[0], static_cast<DWORD>(size), path_);
  value.resize(strlen(value.c_str()));
  return value;
}

// Windows places a profile without a directory in its own directory, so the path must be a full
// one.
bool PrivateProfile::Write(const std::string& section, const std::string& key, const std::string& value) {
  return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), path_) != 0;
}

std::string PrivateProfile::Word(int id) {
  char text[49] = "";
  LoadStringA(FamilyInstance(), static_cast<UINT>(id), text, sizeof text);
  return text;
}

// Accepts a whole number from 1 to 15 with blanks around it: "12" gives 12, while "12a", "16" and
// an empty text give 0. As 0 is no valid address it can stand for failure. A number too large for
// strtol comes back as the largest long and fails the range test as well.
int ParseBusAddress(const std::string& text) {
  char* end = nullptr;
  const long n = strtol(text.c_str(), &end, 10);
  if (end == text.c_str()) return 0;
  while (*end && IsBlankChar(*end)) ++end;
  if (*end) return 0;
  return n >= 1 && n <= 15 ? static_cast<int>(n) : 0;
}

// Choice and address are written only when the user decides; cancelling leaves both alone, so the
// caller must reset the choice beforehand.
bool SendChoiceCommand(HWND dialog, WPARAM wp, int addressControl, int& choice, int& address) {
  switch (LOWORD(wp)) {
    case IDOK: {
      const int typed = ParseBusAddress(DlgItemString(dialog, addressControl, 8));
      if (!typed) {
        // The rejected text stays and the cursor returns to it; the command still counts as
        // handled.
        SetFocus(GetDlgItem(dialog, addressControl));
        return true;
      }
      choice = 1;
      address = typed;
      EndDialog(dialog, 1);
      return true;
    }
    case 1601:
      // The address is left unchanged, since it has no meaning for sending to all.
      choice = 2;
      EndDialog(dialog, 1);
      return true;
    case IDCANCEL:
      EndDialog(dialog, 0);
      return true;
    default: return false;
  }
}

INT_PTR SendChoiceMessage(HWND dialog, UINT message, WPARAM wp, const SendChoiceDialog& d) {
  switch (message) {
    case WM_INITDIALOG:
      CenterDlgHorz(dialog);
      SetLabels(dialog, d.labels);
      // A negative address means there is none to suggest, and the field stays empty.
      if (d.address >= 0) SetDlgItemInt(dialog, d.addressControl, static_cast<UINT>(d.address), FALSE);
      if (d.limitField) SendDlgItemMessageA(dialog, d.addressControl, EM_LIMITTEXT, 8, 0);
      EnableDlgItem(dialog, 1601, d.selected);
      return TRUE;
    case WM_COMMAND:
      // Only a bus address is taken: anything else keeps the dialog open.
      return SendChoiceCommand(dialog, wp, d.addressControl, d.choice, d.chosenAddress) ? TRUE : FALSE;
    default: return FALSE;
  }
}

// The title buffer must hold at least 254 bytes: the field takes 253 characters plus the
// terminator. It is written on OK only, so after a cancel it keeps its contents.
INT_PTR PrintTitleMessage(HWND dialog, UINT message, WPARAM wp, const SetupLabels& labels, char* title) {
  switch (message) {
    case WM_INITDIALOG: {
      CenterDlgHorz(dialog);
      SetLabels(dialog, labels);
      SYSTEMTIME st;
      GetLocalTime(&st);
      char today[32];
      // The suggested title is the current date with two-digit month and day: month 3 and day 5
      // become 03 and 05.
      std::snprintf(today, sizeof today, "%d.%02d.%02d", st.wYear, st.wMonth, st.wDay);
      SetDlgItemTextA(dialog, 1101, today);
      SendDlgItemMessageA(dialog, 1101, EM_LIMITTEXT, 253, 0);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        GetDlgItemTextA(dialog, 1101, title, 254);
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}
