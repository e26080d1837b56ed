// The labels of dialogs fit their controls in English and in German: a check
// box's or radio button's text beside its box, a push button's between its
// edges, a group's on its frame, a static text in the lines its height
// gives. Each dialog is made hidden from its template, labelled from the
// language file as the program labels it, and measured in its own font.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/shell/win/language_win.h"
#include "common/text_fit.h"
#include "core/model/language_store.h"

namespace {

INT_PTR CALLBACK Quiet(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

int Measure(void* dc, const char* text, int n) {
  SIZE s = {};
  GetTextExtentPoint32A(static_cast<HDC>(dc), text, n, &s);
  return s.cx;
}

// A control's text as it shows: "&&" is one '&', a single '&' marks the
// next letter.
std::string ShownText(HWND control) {
  char raw[300] = "";
  GetWindowTextA(control, raw, sizeof raw);
  std::string shown;
  for (const char* p = raw; *p; ++p) {
    if (*p == '&') ++p;
    if (!*p) break;
    shown += *p;
  }
  return shown;
}

struct Measured {
  HDC dc;
  std::vector<std::string>* clipped;
  int templateId;
};

// Room for a button's text: the check mark's box and its gap, the frame's
// inset, or the push button's edges.
int ButtonRoom(LONG style, int width) {
  switch (style & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return width - GetSystemMetrics(SM_CXMENUCHECK) - 4;
    case BS_GROUPBOX: return width - 16;
    default: return width - 6;
  }
}

BOOL CALLBACK CheckControl(HWND control, LPARAM lp) {
  Measured& m = *reinterpret_cast<Measured*>(lp);
  char kind[32] = "";
  GetClassNameA(control, kind, sizeof kind);
  const LONG style = GetWindowLongA(control, GWL_STYLE);
  const std::string text = ShownText(control);
  if (text.empty() || !(style & WS_VISIBLE)) return TRUE;
  RECT r;
  GetClientRect(control, &r);
  TEXTMETRICA tm = {};
  GetTextMetricsA(m.dc, &tm);
  const int width = Measure(m.dc, text.c_str(), static_cast<int>(text.size()));
  int room = 0, lines = 1, rows = 1;
  if (_stricmp(kind, "Button") == 0) {
    room = ButtonRoom(style, r.right);
    if (style & BS_MULTILINE) rows = r.bottom / tm.tmHeight;
  } else if (_stricmp(kind, "Static") == 0) {
    const LONG type = style & SS_TYPEMASK;
    if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_LEFTNOWORDWRAP) return TRUE;
    room = r.right;
    if (type != SS_LEFTNOWORDWRAP) rows = r.bottom / tm.tmHeight;
  } else {
    return TRUE;
  }
  if (rows < 1) rows = 1;
  if (rows > 1) lines = static_cast<int>(WrapTextToBox(text.c_str(), room, Measure, m.dc).size());
  const bool fits = rows > 1 ? lines <= rows && width <= room * rows : width <= room;
  if (!fits)
    m.clipped->push_back(std::to_string(m.templateId) + "/" + std::to_string(GetDlgCtrlID(control)) + " \"" +
                         text + "\" " + std::to_string(width) + " > " + std::to_string(room) + " x " +
                         std::to_string(rows));
  return TRUE;
}

std::vector<std::string> ClippedLabels(int templateId) {
  std::vector<std::string> clipped;
  HWND d = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(templateId), nullptr, Quiet, 0);
  if (!d) return {std::to_string(templateId) + " does not open"};
  DlgInitTexts(d, templateId);
  HDC dc = GetDC(d);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(d, WM_GETFONT, 0, 0)));
  Measured m = {dc, &clipped, templateId};
  EnumChildWindows(d, CheckControl, reinterpret_cast<LPARAM>(&m));
  SelectObject(dc, old);
  ReleaseDC(d, dc);
  DestroyWindow(d);
  return clipped;
}

// The dialogs held to it: the display set-up.
const int kDialogs[] = {5202};

TEST(DialogLabels, FitTheirControlsInBothLanguages) {
  for (const char* file : {VT_TEST_LANGUAGE_FILE, VT_TEST_GERMAN_FILE}) {
    ASSERT_EQ(1, LoadDlsFile(file)) << file;
    for (int id : kDialogs)
      for (const std::string& c : ClippedLabels(id)) ADD_FAILURE() << file << ": " << c;
  }
  LoadDlsFile(nullptr);
}

}  // namespace
