/*
 * Gives driver libraries their dialog texts, file dialogs, message boxes and clock texts. Nearly
 * every text comes through Text, which asks the caller's callback for an id and returns a copy;
 * the boxes then go through Box. The two clock functions instead return static buffers of their
 * own.
 */
#include "common/win/driver_dialogs.h"

#include <commdlg.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// size counts the final zero and must be at least 1. Without a callback the result is empty.
std::string Text(LoadStringFn texts, int id, int size) {
  char buf[512] = "";
  if (size > static_cast<int>(sizeof buf)) size = sizeof buf;
  if (texts) texts(id, buf, size);
  // Ends the text at the size asked for, however the callback filled the buffer.
  buf[size - 1] = 0;
  return buf;
}

int Box(const std::string& text, const std::string& title, UINT type) {
  return MessageBoxA(GetFocus(), text.c_str(), title.c_str(), type);
}

struct tm LocalNow(int* milliseconds) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  struct tm t;
  // SYSTEMTIME counts months from 1, the calendar helper from 0.
  CalendarFromSeconds(SecondsFromCalendar(st.wYear, st.wMonth - 1, st.wDay, st.wHour, st.wMinute, st.wSecond), &t);
  if (milliseconds) *milliseconds = st.wMilliseconds;
  return t;
}

}  // namespace

void EnableDlgItem(HWND dialog, int control, BOOL flag) { EnableWindow(GetDlgItem(dialog, control), flag); }

void LoadDlgTexts(HWND dialog, const DlgTextPair* table, int n, LoadStringFn texts) {
  for (int i = 0; i < n; ++i) {
    std::string t = Text(texts, table[i].textId, 100);
    if (table[i].control == 0)
      SetWindowTextA(dialog, t.c_str());
    else
      SetDlgItemTextA(dialog, table[i].control, t.c_str());
  }
}

void FillComboTexts(HWND dialog, int combo, int firstId, int count, BOOL enabled, int selection,
                    LoadStringFn texts) {
  HWND box = GetDlgItem(dialog, combo);
  // Emptied first, so that filling the box again does not add to the old entries.
  SendMessageA(box, CB_RESETCONTENT, 0, 0);
  if (enabled) {
    for (int i = 0; i < count; ++i) {
      std::string t = Text(texts, firstId + i, 40);
      SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    }
  } else {
    SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("- - - -"));
    // The placeholder is the only entry, so the caller's selection would not fit.
    selection = 0;
  }
  SendMessageA(box, CB_SETCURSEL, selection, 0);
}

int ChooseFile(HWND owner, char* path, int titleId, int filterId, const char* extension, BOOL save,
               BOOL overwritePrompt, const char* prefix, LoadStringFn texts) {
  char title[256], filter[520];
  BuildFileFilter(title, filter, titleId, filterId, extension, prefix, texts);
  OPENFILENAMEA ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 1;
  // The buffer is also input: it must hold a terminated string, which the dialog shows as the
  // first file name.
  ofn.lpstrFile = path;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrTitle = title;
  ofn.lpstrDefExt = extension;
  // OFN_NOCHANGEDIR puts the current directory back if the user browsed elsewhere, so relative
  // paths of the process keep their meaning.
  ofn.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (save && overwritePrompt) ofn.Flags |= OFN_OVERWRITEPROMPT;
  BOOL chosen = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
  // 0 means cancelled or failed alike.
  return chosen ? 1 : 0;
}

void ShowWarning(int textId, int titleId, LoadStringFn texts) {
  Box(Text(texts, textId, 254), Text(texts, titleId, 99), MB_OK | MB_ICONWARNING);
}

int AskYesNo(int textId, int titleId, LoadStringFn texts) {
  return Box(Text(texts, textId, 254), Text(texts, titleId, 99), MB_YESNO | MB_ICONQUESTION) == IDYES ? 1 : 0;
}

void MsgBoxIdArg(int textId, int titleId, long n, const char* text2, LoadStringFn texts) {
  std::string t = FormatWithIntegers(Text(texts, textId, 255), {n});
  if (text2) t += text2;
  // Cut after joining, so an over-long message loses the end of text2.
  if (t.size() > 254) t.resize(254);
  Box(t, Text(texts, titleId, 99), MB_OK | MB_ICONWARNING);
}

const char* NowText() {
  // The next call overwrites this buffer; a caller that keeps the text must copy it.
  static char text[64];
  struct tm t = LocalNow(nullptr);
  FormatDateTime(t, text, sizeof text, 3, -1);
  return text;
}

void CenterDlgHorz(HWND window) {
  RECT r;
  if (!GetWindowRect(window, &r)) return;
  int width = r.right - r.left;
  int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  // A window wider than the screen starts at its left edge. Otherwise, a width of 400 on a screen
  // of 1920 gives x = 760.
  if (x < 0) x = 0;
  SetWindowPos(window, nullptr, x, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Like NowText, returns a static buffer that the next call overwrites.
const char* PcClockText(int weekdayBase, LoadStringFn texts) {
  static char text[64];
  SYSTEMTIME st;
  GetLocalTime(&st);
  double seconds = static_cast<double>(
      SecondsFromCalendar(st.wYear, st.wMonth - 1, st.wDay, st.wHour, st.wMinute, st.wSecond));
  FormatClockText(text, sizeof text, seconds, weekdayBase, texts);
  return text;
}
