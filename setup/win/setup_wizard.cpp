// The wizard dialog "SETUPMAIN": eight pages in one dialog, the folder
// browser and the picture.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <functional>
#include <string>

#include "setup/setup_rules.h"
#include "setup/setup_state.h"
#include "setup/setup_text.h"
#include "setup/win/setup_win.h"

namespace {

// The picture is handed in before the dialog opens and the font is made while it opens;
// FreeSetupResources deletes both. The window is set from WM_INITDIALOG to WM_DESTROY only, which
// lets other code ask whether the wizard is open.
struct WizardResources {
  HBITMAP picture = nullptr;
  HFONT bold = nullptr;
  HWND window = nullptr;
};
WizardResources g_wizard;

std::string Caption() { return SetupText(setup_text::kCaption) + kProductName; }

int ShowBox(const std::string& text, UINT type) {
  return MessageBoxA(GetFocus(), text.c_str(), Caption().c_str(), type);
}

void Show(HWND dialog, int id, bool shown) { ShowWindow(GetDlgItem(dialog, id), shown ? SW_SHOW : SW_HIDE); }
void SetText(HWND dialog, int id, const std::string& text) { SetDlgItemTextA(dialog, id, text.c_str()); }
void SetTextId(HWND dialog, int id, int textId) { SetText(dialog, id, SetupText(textId)); }

std::string ItemText(HWND dialog, int id) {
  // One byte more than the limit set on the edit field, so a full entry of 260 characters is not
  // cut.
  char text[kSetupPathSize + 1] = "";
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

// Centres the dialog on the screen, never above or left of the screen.
void CenterDialog(HWND dialog) {
  RECT r;
  GetWindowRect(dialog, &r);
  // A dialog 500 wide on a screen of 1024 starts at 262; one wider than the screen gives a
  // negative value, which becomes 0 below.
  int x = (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2;
  SetWindowPos(dialog, nullptr, x < 0 ? 0 : x, y < 0 ? 0 : y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void MakeBoldFont(HWND dialog) {
  HFONT font = reinterpret_cast<HFONT>(SendDlgItemMessageA(dialog, setup_control::kTitle, WM_GETFONT, 0, 0));
  LOGFONTA lf = {};
  // WM_GETFONT gives null when the control uses the system font.
  if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  GetObjectA(font, sizeof lf, &lf);
  // Only the weight changes, so face and height stay those of the dialog's own font.
  lf.lfWeight = FW_BOLD;
  // The controls use the font without owning it, so it must live as long as the dialog.
  g_wizard.bold = CreateFontIndirectA(&lf);
  for (int id : {setup_control::kTitle, setup_control::kLastText})
    SendDlgItemMessageA(dialog, id, WM_SETFONT, reinterpret_cast<WPARAM>(g_wizard.bold), TRUE);
}

// A list of the entries whose flag is set: text textBase + index, the index
// as the entry's data, selected where selected says so.
void FillList(HWND dialog, int id, const int* flags, int count, int textBase, const std::function<bool(int)>& selected) {
  HWND list = GetDlgItem(dialog, id);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  // The style is asked because the two kinds of list box need different messages for selecting an
  // entry.
  const bool multiple = (GetWindowLongA(list, GWL_STYLE) & LBS_MULTIPLESEL) != 0;
  for (int i = 0; i < count; ++i) {
    if (!flags[i]) continue;
    // The position comes from the list, as it differs from i once an entry was left out or the
    // list sorts. The index therefore travels as item data, which LanguageClicked and
    // ReadComponentList read back.
    const LRESULT at =
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(SetupText(textBase + i).c_str()));
    SendMessageA(list, LB_SETITEMDATA, at, i);
    if (multiple)
      SendMessageA(list, LB_SETSEL, selected(i) ? TRUE : FALSE, at);
    else if (selected(i))
      SendMessageA(list, LB_SETCURSEL, at, 0);
  }
}

void FillLanguageList(HWND dialog) {
  const SetupWizardState& s = SetupState();
  FillList(dialog, setup_control::kLanguages, s.available, kSetupLanguageCount, setup_text::kLanguageName,
           [&](int i) { return i == s.chosen; });
}

void FillComponentList(HWND dialog) {
  const SetupWizardState& s = SetupState();
  FillList(dialog, setup_control::kComponents, s.offered, kSetupComponentCount, setup_text::kComponentName,
           [&](int i) { return s.selected[i] != 0; });
}

void ReadComponentList(HWND dialog) {
  HWND list = GetDlgItem(dialog, setup_control::kComponents);
  SetupWizardState& s = SetupState();
  // Cleared first, so that components which are not in the list count as not selected.
  for (int& selected : s.selected) selected = 0;
  const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int at = 0; at < count; ++at) {
    const int i = static_cast<int>(SendMessageA(list, LB_GETITEMDATA, at, 0));
    // The range test also catches LB_ERR, which is -1. LB_GETSEL likewise returns a negative value
    // on error, hence the comparison with 0 rather than a plain truth test.
    if (i >= 0 && i < kSetupComponentCount && SendMessageA(list, LB_GETSEL, at, 0) > 0) s.selected[i] = 1;
  }
}

bool AnySelected() {
  for (int selected : SetupState().selected)
    if (selected) return true;
  return false;
}

// Puts a page on the dialog: the layout says which controls show and which texts they carry, then
// the switch fills in what depends on the state. It reads no input, so whoever leaves a page must
// have stored its entries before; GoSetupPage does that.
void ShowSetupPage(HWND dialog, int page) {
  using namespace setup_control;
  SetupWizardState& s = SetupState();
  s.page = page;
  const SetupPageLayout p = SetupPage(page);
  Show(dialog, kTitle, p.title);
  Show(dialog, kFrame, p.frame);
  Show(dialog, kLastText, p.lastText);
  Show(dialog, kLanguages, p.languages);
  Show(dialog, kComponents, p.components);
  Show(dialog, kText, p.text);
  Show(dialog, kEdit, p.edit);
  Show(dialog, kBrowse, p.browse);
  Show(dialog, kBack, p.back);
  Show(dialog, kNext, p.next);
  Show(dialog, kCancel, p.cancel);
  SetTextId(dialog, kNext, p.nextText);
  SetTextId(dialog, kCancel, p.cancelText);
  SetTextId(dialog, kBack, setup_text::kBack);
  // Handed to the hint and summary functions, which so get their texts from the loaded language.
  const auto text = [](int id) { return SetupText(id); };
  if (page == 0) {
    char title[600];
    std::snprintf(title, sizeof title, SetupText(p.titleText).c_str(), s.title.c_str());
    SetText(dialog, kTitle, title);
  } else {
    SetText(dialog, kTitle, p.titleText ? SetupText(p.titleText) : "");
  }
  SetText(dialog, kHint, SetupHintText(p, text));
  // With 0 the control keeps its former text.
  if (p.lastTextId) SetTextId(dialog, kLastText, p.lastTextId);
  switch (page) {
    case 0:
      FillLanguageList(dialog);
      SetWindowTextA(dialog, Caption().c_str());
      SetFocus(GetDlgItem(dialog, kNext));
      break;
    case 1: {
      std::string agreement;
      // Loaded anew each time the page shows, so it follows a language changed on page 0. If the
      // text is missing or its checksum fails, the wizard ends here and nothing is installed.
      if (!LoadCheckedTextFile(DistributionPath(AgreementFileName(s.chosen)).c_str(), agreement)) {
        SetupMessage(setup_text::kFilesMissing, MB_OK | MB_ICONWARNING);
        EndDialog(dialog, 0);
        return;
      }
      SetText(dialog, kText, agreement);
      break;
    }
    case 2: FillComponentList(dialog); break;
    case 3:
      SetTextId(dialog, kBrowse, setup_text::kBrowse);
      // Target and group are shown from the state, so an entry is still there when the user comes
      // back to its page.
      SetText(dialog, kEdit, s.target);
      break;
    case 4: SetText(dialog, kEdit, s.group); break;
    case 5: SetText(dialog, kText, SetupSummaryText(text, s.target, s.group, s.selected)); break;
    case 6: SetText(dialog, kText, ""); break;
    default: break;
  }
}

// Takes the page's input; moving forward may be refused. 1 when the page moved.
int GoSetupPage(HWND dialog, bool forward) {
  SetupWizardState& s = SetupState();
  if (s.page == 3) {
    // Stored in both directions, so going back does not lose what was typed; only going forward is
    // checked.
    s.target = ItemText(dialog, setup_control::kEdit);
    if (forward) {
      const DWORD attributes = GetFileAttributesA(s.target.c_str());
      const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
      // Only asks; the folder itself is made by RunInstallation. "No" keeps the user on the page.
      if (!folder && !SetupAskYesNoPath(setup_text::kAskCreateFolder, s.target)) return 0;
    }
  } else if (s.page == 4) {
    s.group = ItemText(dialog, setup_control::kEdit);
  } else if (s.page == 2) {
    ReadComponentList(dialog);
    if (forward && !AnySelected()) {
      SetupMessage(setup_text::kNoComponent, MB_OK | MB_ICONERROR);
      return 0;
    }
  }
  // There is no range check here, so callers must not go back from page 0 or forward from page 7.
  ShowSetupPage(dialog, s.page + (forward ? 1 : -1));
  return 1;
}

// On most pages this just moves on. Arriving at page 6 starts the installation at once, within the
// same click, and its outcome leads to page 7 or back to the summary, page 5.
void NextCommand(HWND dialog) {
  SetupWizardState& s = SetupState();
  if (s.page == 7) {
    EndDialog(dialog, 1);
    return;
  }
  // Returns when the move was refused, and equally when the new page is not the installation page.
  if (!GoSetupPage(dialog, true) || s.page != 6) return;
  if (!CheckExistingInstall()) {
    ShowSetupPage(dialog, 5);
    return;
  }
  int error = 0;
  if (RunInstallation(dialog, &error)) {
    ShowSetupPage(dialog, 7);
    return;
  }
  // Decides only which message a failed installation shows.
  if (s.cancelRequest)
    SetupMessage(setup_text::kCancelled, MB_OK | MB_ICONERROR);
  else
    SetupErrorNumberMessage(error);
  ShowSetupPage(dialog, 5);
}

// Lives on the stack of BrowseTargetFolder and reaches the callback by address, which holds
// because the browser is modal.
struct BrowseContext {
  std::string parent, last;
};

int CALLBACK BrowseCallback(HWND browser, UINT message, LPARAM lParam, LPARAM data) {
  const auto* context = reinterpret_cast<const BrowseContext*>(data);
  if (message == BFFM_INITIALIZED) {
    std::string start = context->parent;
    // "C:" alone means the current folder of that drive; "C:\\" is its root.
    if (start.size() == 2 && start[1] == ':') start += '\\';
    // TRUE says that the selection is given as a path and not as an item list.
    SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(start.c_str()));
  } else if (message == BFFM_SELCHANGED) {
    char path[MAX_PATH + 1] = "";
    // Items outside the file system have no path; the parent held so far is shown for them.
    const bool named = SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(lParam), path) && path[0];
    // Built the same way as the final result, so the status line shows the target the user would
    // get.
    const std::string shown = JoinTargetFolder(named ? path : context->parent, context->last);
    SendMessageA(browser, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(shown.c_str()));
  }
  return 0;
}

// The folder browser keeps the last element of the target and replaces its parent.
std::string BrowseTargetFolder(HWND dialog, const std::string& target, const std::string& title) {
  BrowseContext context;
  SplitTargetFolder(target, context.parent, context.last);
  // Stays null if the call fails; the browser then starts at the desktop.
  LPITEMIDLIST drives = nullptr;
  SHGetSpecialFolderLocation(dialog, CSIDL_DRIVES, &drives);
  char display[MAX_PATH + 1] = "";
  BROWSEINFOA info = {};
  info.hwndOwner = dialog;
  info.pidlRoot = drives;
  info.pszDisplayName = display;
  info.lpszTitle = title.c_str();
  // Without BIF_STATUSTEXT there would be no line for the callback to write the target into.
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
  info.lpfn = BrowseCallback;
  info.lParam = reinterpret_cast<LPARAM>(&context);
  const HRESULT com = CoInitialize(nullptr);
  LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
  if (chosen) {
    char path[MAX_PATH + 1] = "";
    // After a cancelled dialog or an item without a path the old parent stays, and the result is
    // put together from the old parts.
    if (SHGetPathFromIDListA(chosen, path) && path[0]) context.parent = path;
    CoTaskMemFree(chosen);
  }
  if (drives) CoTaskMemFree(drives);
  // Only a successful CoInitialize may be balanced; S_FALSE is among the successes.
  if (SUCCEEDED(com)) CoUninitialize();
  return JoinTargetFolder(context.parent, context.last);
}

void DrawPicture(const DRAWITEMSTRUCT* item) {
  // The owner-drawn control has no background of its own, so it is filled even when there is no
  // picture.
  FillRect(item->hDC, &item->rcItem, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  if (!g_wizard.picture) return;
  BITMAP bm = {};
  GetObjectA(g_wizard.picture, sizeof bm, &bm);
  HDC memory = CreateCompatibleDC(item->hDC);
  HGDIOBJ old = SelectObject(memory, g_wizard.picture);
  // Centres the bitmap: an item from 0 to 200 and a bitmap 120 wide give x = 40.
  const int x = (item->rcItem.left + item->rcItem.right - bm.bmWidth) / 2;
  const int y = (item->rcItem.top + item->rcItem.bottom - bm.bmHeight) / 2;
  BitBlt(item->hDC, x, y, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY);
  // The bitmap must leave the memory context before that is deleted, since it is used again at the
  // next drawing.
  SelectObject(memory, old);
  DeleteDC(memory);
}

void LanguageClicked(HWND dialog) {
  SetupWizardState& s = SetupState();
  HWND list = GetDlgItem(dialog, setup_control::kLanguages);
  const LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (at == LB_ERR) return;
  // LoadSetupLanguage frees the table held first, so after a failure the chosen language has to be
  // loaded again.
  const int language = static_cast<int>(SendMessageA(list, LB_GETITEMDATA, at, 0));
  // A file that no longer loads leaves the language shown so far.
  if (LoadSetupLanguage(language))
    s.chosen = language;
  else
    LoadSetupLanguage(s.chosen);
  // All visible texts depend on the language, so the whole page is set again. Refilling the list
  // does not come back here, because LB_SETCURSEL sends no LBN_SELCHANGE.
  ShowSetupPage(dialog, 0);
}

void CancelCommand(HWND dialog, bool closing) {
  SetupWizardState& s = SetupState();
  // RunInstallation is still at work below this call, so the dialog must not end here. The Cancel
  // button records the user's answer; closing the window does nothing.
  if (s.page == 6) {
    if (!closing) s.cancelRequest = SetupAskYesNo(setup_text::kAskStopInstall);
    return;
  }
  // The installation is done by now, so this ends like the Next button, without a question.
  if (s.page == 7) {
    EndDialog(dialog, 1);
    return;
  }
  if (SetupAskYesNo(setup_text::kAskCancel)) EndDialog(dialog, 0);
}

}  // namespace

void SetSetupPicture(HBITMAP picture) { g_wizard.picture = picture; }

// Must run after the dialog has closed, as its controls use the font until then. The fresh
// WizardResources drops the deleted handles, so a second call deletes nothing twice.
void FreeSetupResources() {
  if (g_wizard.picture) DeleteObject(g_wizard.picture);
  if (g_wizard.bold) DeleteObject(g_wizard.bold);
  g_wizard = WizardResources();
  ResetSetupState();
}

HWND SetupWizardWindow() { return g_wizard.window; }

int SetupMessage(int textId, UINT type) {
  // 0 is told apart from an answer, since the buttons of a message box have ids above 0; WinMain
  // then shows its built-in text.
  if (!SetupState().languageLoaded) return 0;
  return ShowBox(SetupText(textId), type);
}

void SetupErrorNumberMessage(int number) {
  char text[400];
  std::snprintf(text, sizeof text, SetupText(setup_text::kErrorNumber).c_str(), number);
  ShowBox(text, MB_OK | MB_ICONWARNING);
}

int SetupAskYesNo(int textId) { return ShowBox(SetupText(textId), MB_YESNO | MB_ICONQUESTION) == IDYES ? 1 : 0; }

int SetupAskYesNoPath(int textId, const std::string& path) {
  char text[600];
  std::snprintf(text, sizeof text, SetupText(textId).c_str(), path.c_str());
  return ShowBox(text, MB_YESNO | MB_ICONQUESTION) == IDYES ? 1 : 0;
}

INT_PTR CALLBACK MainWndProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  SetupWizardState& s = SetupState();
  switch (message) {
    case WM_INITDIALOG:
      g_wizard.window = dialog;
      CenterDialog(dialog);
      MakeBoldFont(dialog);
      // Matches the buffer in ItemText and applies to target and group alike, which share this
      // field.
      SendDlgItemMessageA(dialog, setup_control::kEdit, EM_LIMITTEXT, kSetupPathSize, 0);
      // Every offered component starts out selected; done once here, so later visits to page 2
      // keep the user's choice.
      for (int i = 0; i < kSetupComponentCount; ++i) s.selected[i] = s.offered[i];
      ShowSetupPage(dialog, 0);
      return FALSE;  // the focus is set
    case WM_DRAWITEM:
      if (wParam == setup_control::kPicture) {
        DrawPicture(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      CancelCommand(dialog, true);
      // TRUE keeps the default handling from closing the dialog; CancelCommand alone decides.
      return TRUE;
    case WM_DESTROY:
      g_wizard.window = nullptr;
      return FALSE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case setup_control::kNext: NextCommand(dialog); return TRUE;
        case setup_control::kCancel: CancelCommand(dialog, false); return TRUE;
        case setup_control::kBack:
          // Pages 6 and 7 have no way back, and page 0 has none before it.
          if (s.page > 0 && s.page <= 5) GoSetupPage(dialog, false);
          return TRUE;
        case setup_control::kLanguages:
          // Selection changes only: focus notifications would reload for nothing.
          if (s.page == 0 && HIWORD(wParam) == LBN_SELCHANGE) LanguageClicked(dialog);
          return TRUE;
        case setup_control::kBrowse:
          if (s.page == 3) {
            // The typed text is taken first, so the browser starts from it and not from an older
            // target.
            s.target = ItemText(dialog, setup_control::kEdit);
            s.target = BrowseTargetFolder(dialog, s.target, SetupText(setup_text::kBrowseTitle));
            SetText(dialog, setup_control::kEdit, s.target);
          }
          return TRUE;
        default: return FALSE;
      }
    default: return FALSE;
  }
}
