// The labels of dialogs fit their controls in English and in German: a check
// box's or radio button's text beside its box, a push button's between its
// edges, a group's on its frame, a static text in the lines its height
// gives. Every dialog template of the program and of the driver libraries is
// made hidden from the built file, labelled from the language file as its
// owner labels it, and measured in its own font. The templates are read from
// the files themselves, so a dialog added later is measured too.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/win/language_win.h"
#include "common/text_fit.h"
#include "common/win/driver_dialogs.h"
#include "core/model/language_store.h"
#include "core/shell/language_dialog_texts.h"
#include "drivers/family_i/win/dialog_texts.h"
#include "drivers/family_k/win/dialog_texts.h"
#include "drivers/family_o/win/dialog_texts.h"
#include "drivers/family_r/win/dialog_texts.h"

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
  std::string dialog;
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
    if ((style & BS_TYPEMASK) == BS_OWNERDRAW) return TRUE;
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
    m.clipped->push_back(m.dialog + "/" + std::to_string(GetDlgCtrlID(control)) + " \"" + text + "\" " +
                         std::to_string(width) + " > " + std::to_string(room) + " x " + std::to_string(rows));
  return TRUE;
}

// A template's name as the resource compiler gave it: a number or a word.
struct TemplateName {
  int id = 0;
  std::string word;
  LPCSTR Resource() const { return word.empty() ? MAKEINTRESOURCEA(id) : word.c_str(); }
  std::string Shown() const { return word.empty() ? std::to_string(id) : word; }
};

BOOL CALLBACK CollectTemplate(HMODULE, LPCSTR, LPSTR name, LONG_PTR lp) {
  TemplateName t;
  if (IS_INTRESOURCE(name))
    t.id = static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
  else
    t.word = name;
  reinterpret_cast<std::vector<TemplateName>*>(lp)->push_back(t);
  return TRUE;
}

std::vector<TemplateName> Templates(HMODULE module) {
  std::vector<TemplateName> names;
  EnumResourceNamesA(module, MAKEINTRESOURCEA(5) /* RT_DIALOG */, CollectTemplate,
                     reinterpret_cast<LONG_PTR>(&names));
  return names;
}

// The files whose dialogs are measured: the program, which labels its
// dialogs from its dialog text table, and the driver libraries, which label
// theirs from their own pairs with the program's texts.
struct DialogFile {
  const char* name;
  const DlgTemplateTexts* driverTexts;  // none for the program
  size_t driverTextCount;
};
template <size_t N>
constexpr DialogFile Driver(const char* name, const DlgTemplateTexts (&texts)[N]) {
  return {name, texts, N};
}
const DialogFile kFiles[] = {
    {"veltrano.exe", nullptr, 0},
    Driver("VELTD_I.DLL", family_i::kDialogTexts),
    Driver("VELTD_K.DLL", family_k::kDialogTexts),
    Driver("VELTD_O.DLL", family_o::kDialogTexts),
    Driver("VELTD_R.DLL", family_r::kDialogTexts),
};

// The ways the owner labels a dialog made from a template (the family I
// print dialog serves two set-ups); none when it has no texts for it.
using Labelling = std::function<void(HWND dialog)>;
std::vector<Labelling> Labellings(const DialogFile& file, const TemplateName& name) {
  std::vector<Labelling> ways;
  if (!file.driverTexts) {
    if (name.word.empty() && FindDialogTextRow(name.id))
      ways.push_back([id = name.id](HWND dialog) { DlgInitTexts(dialog, id); });
    return ways;
  }
  for (size_t i = 0; i < file.driverTextCount; ++i) {
    const DlgTemplateTexts& t = file.driverTexts[i];
    if (_stricmp(t.name, name.word.c_str()) == 0)
      ways.push_back([t](HWND dialog) { LoadDlgTexts(dialog, t.pairs, t.count, LoadStringXfar); });
  }
  return ways;
}

// Hidden top-level owner, and parent of the templates that are child
// dialogs (the hooks of the open and save dialogs).
HWND Owner() {
  static HWND owner =
      CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  return owner;
}

void MeasureDialog(HMODULE module, const TemplateName& name, const Labelling& label, const std::string& shown,
                   std::vector<std::string>& clipped) {
  HWND d = CreateDialogParamA(module, name.Resource(), Owner(), Quiet, 0);
  if (!d) {
    clipped.push_back(shown + " does not open");
    return;
  }
  label(d);
  HDC dc = GetDC(d);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(d, WM_GETFONT, 0, 0)));
  Measured m = {dc, &clipped, shown};
  EnumChildWindows(d, CheckControl, reinterpret_cast<LPARAM>(&m));
  SelectObject(dc, old);
  ReleaseDC(d, dc);
  DestroyWindow(d);
}

TEST(DialogLabels, FitTheirControlsInBothLanguages) {
  for (const DialogFile& file : kFiles) {
    const std::string path = std::string(VT_TEST_BIN_DIR) + "/" + file.name;
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << path;
    const std::vector<TemplateName> names = Templates(module);
    EXPECT_FALSE(names.empty()) << path;
    for (const char* language : {VT_TEST_LANGUAGE_FILE, VT_TEST_GERMAN_FILE}) {
      ASSERT_EQ(1, LoadDlsFile(language)) << language;
      std::vector<std::string> clipped;
      for (const TemplateName& name : names) {
        const std::string shown = std::string(file.name) + " " + name.Shown();
        const std::vector<Labelling> ways = Labellings(file, name);
        if (ways.empty()) clipped.push_back(shown + " has no texts");
        for (const Labelling& way : ways) MeasureDialog(module, name, way, shown, clipped);
      }
      for (const std::string& c : clipped) ADD_FAILURE() << language << ": " << c;
    }
    FreeLibrary(module);
  }
  LoadDlsFile(nullptr);
}

}  // namespace
