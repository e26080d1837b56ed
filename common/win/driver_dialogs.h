// Dialog helpers of the driver libraries: texts by id through the main
// program's string callback, combo boxes, file dialogs, message boxes and the
// PC clock text. The family I, K and O drivers share them.
#pragma once

#include <windows.h>

#include "common/driver_text.h"

// One {control id, text id} pair of a dialog's text table; control 0 is the
// caption.
struct DlgTextPair {
  int control;
  int textId;
};

// One way a driver labels one of its dialog templates: the template's name
// and the pairs it is given. Each family lists all of them, so that every
// template of a library can be labelled and looked at as the driver shows it.
struct DlgTemplateTexts {
  const char* name;
  const DlgTextPair* pairs;
  int count;
};
template <int N>
constexpr DlgTemplateTexts TemplateTexts(const char* name, const DlgTextPair (&pairs)[N]) {
  return {name, pairs, N};
}

void EnableDlgItem(HWND dialog, int control, BOOL flag);
void LoadDlgTexts(HWND dialog, const DlgTextPair* table, int n, LoadStringFn texts);
// enabled: count texts from firstId on; else only "- - - -" and selection 0.
void FillComboTexts(HWND dialog, int combo, int firstId, int count, BOOL enabled, int selection,
                    LoadStringFn texts);
// Open or save dialog over a path buffer of MAX_PATH characters; 1 chosen.
int ChooseFile(HWND owner, char* path, int titleId, int filterId, const char* extension, BOOL save,
               BOOL overwritePrompt, const char* prefix, LoadStringFn texts);
// Boxes owned by the window that has the focus.
void ShowWarning(int textId, int titleId, LoadStringFn texts);
int AskYesNo(int textId, int titleId, LoadStringFn texts);
// The text id used as a format for one number (family I's multimeter set),
// optionally followed by a second text.
void MsgBoxIdArg(int textId, int titleId, long n, const char* text2, LoadStringFn texts);
// The PC's local date and time in the regional pattern, without milliseconds.
const char* NowText();
// Moves a window so that it is centred horizontally on the screen.
void CenterDlgHorz(HWND window);
// Family I clock text of the PC's local time: "h:mm:ss, weekday".
const char* PcClockText(int weekdayBase, LoadStringFn texts);
