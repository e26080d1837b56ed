// The labels of dialogs fit their controls in English and in German: a check
// box's or radio button's text beside its box, a push button's between its
// edges, a group's on its frame, a static text in the lines its height
// gives; and no two controls lie over each other. Every dialog template of
// the program and of the driver libraries is made hidden from the built
// file, labelled from the language file as its owner labels it, and
// measured in its own font. The templates are read from the files
// themselves, so a dialog added later is measured too.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/shell/win/language_win.h"
#include "common/text_fit.h"
#include "common/text_ids/adapter_readout.h"
#include "common/text_ids/multi_device.h"
#include "common/win/driver_dialogs.h"
#include "core/model/language_store.h"
#include "core/shell/language_dialog_texts.h"
#include "drivers/family_i/win/dialog_texts.h"
#include "drivers/family_k/data_points.h"
#include "drivers/family_k/win/dialog_texts.h"
#include "drivers/family_o/win/dialog_texts.h"
#include "drivers/family_r/win/dialog_texts.h"
#include "tests/win/screen_picture.h"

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

// Texts that the program's dialogs put into their controls beyond the
// dialog text table, each the longest the control shows: `count` controls
// from `control` on get text `textId` (0: the control's own label) through
// `format`, which may take the number `number` after the text. The adapter's
// send dialog shows one of two texts by its mode.
struct CodeText {
  int dialog;
  int control;
  int count;
  int textId;
  const char* format;
  int number;
};
const CodeText kCodeTexts[] = {
    {3007, 3510, 10, 6032, "%.3s%d:", 10},  // the channel rows' boxes
    {3037, 3510, 10, 6032, "%.3s%d:", 10},
    {3970, 3500, 10, 6032, "%.3s%d.", 10},  // the time shift's channel boxes
    {3970, 3511, 1, 6160, "%s", 0},         // its marks: "beyond the limit"
    {3970, 3595, 10, 6160, "%s", 0},
    {4202, 4232, 1, text_id::kSendSetupText, "%s", 0},
    {4202, 4232, 1, text_id::kSendClearText, "%s", 0},
    {4202, 4239, 1, 0, "%s (%d.)", 10},  // the current unit's number
    {6071, 4303, 1, text_id::kSixteenValueRadio, "%s", 0},
};

// The family K driver labels some of its dialogs from its data points too:
// each point's label control shows the point's text.
struct PointLabels {
  const char* dialog;
  DataPoint* (*table)();
  int first, count;
};
const PointLabels kPointLabels[] = {
    {"VELTD_K.DLL PARAMETERS", ParameterTable, 0, kParameterCount},
    {"VELTD_K.DLL RELAIS", ParameterTable, kParRstat, kRelayCount + 1},
    {"VELTD_K.DLL MEMORYDEF", ParameterTable, kParMemory, kMemoryRows},
    {"VELTD_K.DLL MEMORYDEF", ModeSubFields, 0, kModeSubFieldRows},
    {"VELTD_K.DLL PAGE1", DailyTable, 0, kDailyRows},
};

void ShowPointLabels(HWND dialog, const std::string& shown) {
  for (const PointLabels& p : kPointLabels) {
    if (_stricmp(p.dialog, shown.c_str()) != 0) continue;
    const DataPoint* rows = p.table() + p.first;
    for (int i = 0; i < p.count; ++i) {
      if (!rows[i].text || !rows[i].labelControl) continue;
      char text[120] = "";
      LoadStringX(rows[i].text, text, sizeof text);
      SetDlgItemTextA(dialog, rows[i].labelControl, text);
    }
  }
}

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
  const std::string shown = std::string(file.name) + " " + name.Shown();
  for (size_t i = 0; i < file.driverTextCount; ++i) {
    const DlgTemplateTexts& t = file.driverTexts[i];
    if (_stricmp(t.name, name.word.c_str()) != 0) continue;
    ways.push_back([t, shown](HWND dialog) {
      LoadDlgTexts(dialog, t.pairs, t.count, LoadStringXfar);
      ShowPointLabels(dialog, shown);
    });
  }
  return ways;
}

// Puts a text of the program's code into its controls of a labelled dialog.
void ShowCodeText(HWND dialog, const CodeText& t) {
  for (int k = 0; k < t.count; ++k) {
    char text[200] = "", shown[240];
    if (t.textId)
      LoadStringX(t.textId, text, sizeof text);
    else
      GetDlgItemTextA(dialog, t.control + k, text, sizeof text);
    std::snprintf(shown, sizeof shown, t.format, text, t.number);
    SetDlgItemTextA(dialog, t.control + k, shown);
  }
}

// Hidden top-level owner, and parent of the templates that are child
// dialogs (the hooks of the open and save dialogs).
HWND Owner() {
  static HWND owner =
      CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  return owner;
}

const char* const kLanguages[] = {VT_TEST_LANGUAGE_FILE, VT_TEST_GERMAN_FILE};

// Calls `check` with each dialog of each file, made from its template and
// labelled in each of its owner's ways, then once more after each text of
// the program's code (`way` counts them: 0 is the first labelling), in each
// language (an index of kLanguages); `shown` names it ("FILE TEMPLATE").
// The dialogs of a file are made once and labelled in one language after
// the other. A template that does not open, or has no texts, is a failure
// of its own.
void ForEachDialog(
    const std::function<void(HWND dialog, const std::string& shown, int way, int language)>& check) {
  struct Made {
    HWND dialog;
    std::string shown;
    Labelling label;
    int templateId;  // for the texts of the program's code; 0 in a library
    int way;
  };
  for (const DialogFile& file : kFiles) {
    const std::string path = std::string(VT_TEST_BIN_DIR) + "/" + file.name;
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << path;
    std::vector<TemplateName> names;
    EnumResourceNamesA(module, MAKEINTRESOURCEA(5) /* RT_DIALOG */, CollectTemplate,
                       reinterpret_cast<LONG_PTR>(&names));
    EXPECT_FALSE(names.empty()) << path;
    std::vector<Made> made;
    for (const TemplateName& name : names) {
      const std::string shown = std::string(file.name) + " " + name.Shown();
      const std::vector<Labelling> ways = Labellings(file, name);
      EXPECT_FALSE(ways.empty()) << shown << " has no texts";
      const int id = file.driverTexts ? 0 : name.id;
      int way = 0;
      for (const Labelling& label : ways) {
        HWND d = CreateDialogParamA(module, name.Resource(), Owner(), Quiet, 0);
        EXPECT_NE(d, nullptr) << shown << " does not open";
        if (!d) break;
        made.push_back({d, shown, label, id, way});
        way += 1 + static_cast<int>(std::count_if(std::begin(kCodeTexts), std::end(kCodeTexts),
                                                  [id](const CodeText& t) { return t.dialog == id; }));
      }
    }
    for (int language = 0; language < 2; ++language) {
      ASSERT_EQ(1, LoadDlsFile(kLanguages[language])) << kLanguages[language];
      for (const Made& m : made) {
        int way = m.way;
        m.label(m.dialog);
        check(m.dialog, m.shown, way++, language);
        for (const CodeText& t : kCodeTexts) {
          if (t.dialog != m.templateId) continue;
          ShowCodeText(m.dialog, t);
          check(m.dialog, m.shown, way++, language);
        }
      }
    }
    for (const Made& m : made) DestroyWindow(m.dialog);
    FreeLibrary(module);
  }
  LoadDlsFile(nullptr);
}

// Room for a button's text: the check mark's box and its gap, the frame's
// inset, or within the push button's edges of 2 pixels a gap of 3 on each
// side (where the focus rectangle lies): a text that reaches the edges
// looks cut, more so when the button is grey and its text has a shadow.
int ButtonRoom(LONG style, int width) {
  switch (style & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return width - GetSystemMetrics(SM_CXMENUCHECK) - 4;
    case BS_GROUPBOX: return width - 16;
    default: return width - 10;
  }
}

struct Measured {
  HDC dc;
  std::vector<std::string>* clipped;
  const std::string* dialog;
};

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
    m.clipped->push_back(*m.dialog + "/" + std::to_string(GetDlgCtrlID(control)) + " \"" + text + "\" " +
                         std::to_string(width) + " > " + std::to_string(room) + " x " + std::to_string(rows));
  return TRUE;
}

// With VT_DIALOG_PICTURES naming a folder, each dialog is shown as well
// and its picture saved there as a BMP, for looking at the labels by eye.
void SavePicture(HWND d, const std::string& path) {
  if (GetWindowLongA(d, GWL_STYLE) & WS_CHILD) return;
  SetWindowPos(d, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  MSG msg;
  for (int i = 0; i < 5; ++i, Sleep(20))
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  vt_test::SaveScreenPicture(d, path.c_str());
  ShowWindow(d, SW_HIDE);
}

// Controls of a template that lie at one place on purpose: the dialog shows
// only one of them at a time.
struct Alternates {
  const char* dialog;
  int first, second;
};
const Alternates kAlternates[] = {
    {"veltrano.exe 3007", 4010, 3900},  // harmonic limits (family K) or connection advice (family I)
    {"veltrano.exe 3037", 4010, 3900},
    {"veltrano.exe 3400", 3710, 3711},  // the print title's two offers
    {"veltrano.exe 4201", 4209, 4210},  // the normal or the extended adapter unit's lists
    {"veltrano.exe 4201", 4211, 4212},
    {"veltrano.exe 4201", 4213, 4214},
    {"veltrano.exe 4201", 4215, 4217},
    {"veltrano.exe 4201", 4216, 4217},
    {"veltrano.exe 4201", 4216, 4218},
    {"veltrano.exe 4300", 4260, 4310},  // the record list narrows while the item list shows
    {"veltrano.exe 4311", 4260, 4310},
};

struct Placed {
  int id;
  RECT r;
};

BOOL CALLBACK CollectPlaced(HWND control, LPARAM lp) {
  const LONG style = GetWindowLongA(control, GWL_STYLE);
  char kind[32] = "";
  GetClassNameA(control, kind, sizeof kind);
  // A group's frame holds others; a combo box's edit field is its part.
  if (!(style & WS_VISIBLE)) return TRUE;
  if (_stricmp(kind, "Button") == 0 && (style & BS_TYPEMASK) == BS_GROUPBOX) return TRUE;
  if (_stricmp(kind, "Static") == 0 && (style & SS_TYPEMASK) == SS_ETCHEDFRAME) return TRUE;
  auto& placed = *reinterpret_cast<std::pair<HWND, std::vector<Placed>>*>(lp);
  if (GetParent(control) != placed.first) return TRUE;
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, placed.first, reinterpret_cast<POINT*>(&r), 2);
  placed.second.push_back({GetDlgCtrlID(control), r});
  return TRUE;
}

bool Alternate(const std::string& dialog, int a, int b) {
  for (const Alternates& x : kAlternates)
    if (dialog == x.dialog && ((a == x.first && b == x.second) || (a == x.second && b == x.first)))
      return true;
  return false;
}

void FindOverlaps(HWND d, const std::string& shown, std::vector<std::string>& overlaps) {
  std::pair<HWND, std::vector<Placed>> placed(d, {});
  EnumChildWindows(d, CollectPlaced, reinterpret_cast<LPARAM>(&placed));
  const std::vector<Placed>& p = placed.second;
  for (size_t i = 0; i < p.size(); ++i)
    for (size_t j = i + 1; j < p.size(); ++j) {
      RECT both;
      if (IntersectRect(&both, &p[i].r, &p[j].r) && !Alternate(shown, p[i].id, p[j].id))
        overlaps.push_back(shown + ": " + std::to_string(p[i].id) + " and " + std::to_string(p[j].id));
    }
}

// One pass over every dialog in both languages: the labels that do not fit,
// and (in the first language) the controls that lie over each other.
class Dialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* pictures = getenv("VT_DIALOG_PICTURES");
    ForEachDialog([&](HWND d, const std::string& shown, int way, int language) {
      HDC dc = GetDC(d);
      HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(d, WM_GETFONT, 0, 0)));
      std::vector<std::string> found;
      Measured m = {dc, &found, &shown};
      EnumChildWindows(d, CheckControl, reinterpret_cast<LPARAM>(&m));
      SelectObject(dc, old);
      ReleaseDC(d, dc);
      // A label that does not fit shows again with each text of the code.
      for (const std::string& f : found) {
        const std::string line = std::string(kLanguages[language]) + ": " + f;
        if (std::find(clipped_.begin(), clipped_.end(), line) == clipped_.end()) clipped_.push_back(line);
      }
      if (language == 0 && way == 0) FindOverlaps(d, shown, overlaps_);
      if (pictures) {
        std::string file = shown;
        file[file.find(' ')] = '_';
        SavePicture(d, std::string(pictures) + "/" + file + (way ? "_" + std::to_string(way) : "") + "_" +
                           (language ? "de" : "en") + ".bmp");
      }
    });
  }
  static std::vector<std::string> clipped_, overlaps_;
};
std::vector<std::string> Dialogs::clipped_, Dialogs::overlaps_;

TEST_F(Dialogs, LabelsFitTheirControlsInBothLanguages) {
  for (const std::string& c : clipped_) ADD_FAILURE() << c;
}

TEST_F(Dialogs, ControlsDoNotLieOverEachOther) {
  for (const std::string& o : overlaps_) ADD_FAILURE() << o;
}

}  // namespace
