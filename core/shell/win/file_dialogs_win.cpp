// The program's open and save dialogs: the system's common file dialogs with
// the program's own part below them (a button to the data folder and the
// comment of a recorded-data file or a driver's set-up file), the callback the
// driver libraries use, and a one-line text input dialog.
#include <windows.h>
#include <commdlg.h>

#include <cstdio>
#include <cstring>

#include "common/settings_helpers.h"
#include "common/text_helpers.h"
#include "common/text_ids.h"
#include "core/shell/file_dialog.h"
#include "core/model/language_store.h"
#include "core/settings/settings_state.h"
#include "core/shell/win/file_dialogs_win.h"
#include "core/shell/win/language_win.h"
#include "core/shell/win/status_bar_win.h"
#include "core/shell/win/ui_win.h"

namespace {

enum : int {
  kOpenTemplate = 3001,
  kSaveTemplate = 3006,
  kTextTemplate = 3450,
  kDataFolderButton = 3038,
  kCommentLabel = 3035,
  kCommentControl = 3034,
  kTextEdit = 3002,
  kTextPrompt = 31275,
  kFileNameEdit = 0x480,   // edt1
  kFileNameCombo = 0x47C,  // cmb13
};

// Shared by the dialogs and their callbacks, so it serves one dialog at a time. lastPath outlives
// a dialog and is where the next one starts when the caller gives no path; most other fields are
// set up anew for each call.
struct FileDialogState {
  char lastPath[kDialogPath + 1] = "";
  // The first pattern, with its dot. It decides whether the recording comment applies, whichever
  // file type the user picks in the dialog.
  char firstExtension[kDefaultExtLength + 1] = "";
  int driverMode = 0;
  const char* driverComment = nullptr;
  // Template of the open dialog, 0 when none is open; the hook tells open from save by it.
  int currentTemplate = 0;
  char dialogFolder[kDialogPath + 1] = "";
  char typedComment[kDialogComment + 1] = "";
  DefaultExtTable extensions = {};
  char* textBuffer = nullptr;  // GetText
  int textPrompt = 0;
  int overwriteQuestionOff = 0;  // set around one save dialog
};
FileDialogState g_fd;

char* CurrentComment() { return Settings().Recording.Comment; }

bool IsMdf() { return _stricmp(g_fd.firstExtension, ".MDF") == 0; }

// Handed to NormaliseStartPath as its test. A subfolder that matches the pattern counts as well.
bool FolderHasFiles(const char* pattern) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(pattern, &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

void LookupText(int id, char* out, int size) { LoadStringX(id, out, size); }

// With OFN_EXPLORER the hook gets the child window made from the program's template; the system's
// dialog, which owns the name field and answers the CDM messages, is its parent.
HWND CommonDialog(HWND hook) { return GetParent(hook); }

// The text of the file-name field (an edit in the older layout, a combo box in
// the newer one).
void GetNameField(HWND dialog, char* out, int size) {
  out[0] = 0;
  if (GetDlgItem(dialog, kFileNameCombo))
    GetDlgItemTextA(dialog, kFileNameCombo, out, size);
  else
    GetDlgItemTextA(dialog, kFileNameEdit, out, size);
}

void SetNameField(HWND dialog, const char* text) {
  SendMessageA(dialog, CDM_SETCONTROLTEXT,
               GetDlgItem(dialog, kFileNameCombo) ? kFileNameCombo : kFileNameEdit,
               reinterpret_cast<LPARAM>(text));
}

// Shows the comment of the selected file. The field is emptied first, so that a folder, an
// unreadable file or one without a comment does not leave the previous file's text standing.
void ShowPreview(HWND hook) {
  SetDlgItemTextA(hook, kCommentControl, "");
  char path[kDialogPath + 1] = "";
  if (SendMessageA(CommonDialog(hook), CDM_GETFILEPATH, sizeof path, reinterpret_cast<LPARAM>(path)) <= 0)
    return;
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  if (g_fd.driverMode) {
    char lines[5][401] = {};
    for (int k = 0; k < 5; ++k) {
      char key[20];
      // A driver's set-up file is read as an INI file: keys CommentLine1 to CommentLine5, where a
      // missing key gives an empty line.
      snprintf(key, sizeof key, "CommentLine%d", k + 1);
      GetPrivateProfileStringA("QXGeneral", key, "", lines[k], sizeof lines[k], path);
    }
    char joined[2100];
    JoinCommentLines(lines, joined, sizeof joined);
    SetDlgItemTextA(hook, kCommentControl, joined);
    return;
  }
  if (!IsMdf()) return;
  HANDLE file =
      CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  char head[300];
  DWORD got = 0;
  BOOL ok = ReadFile(file, head, 299, &got, nullptr);
  CloseHandle(file);
  if (!ok) return;
  char comment[kDialogComment + 1];
  if (!CommentOfDataFile(head, static_cast<int>(got), comment)) return;
  // The recording comment in the settings takes the file's comment as soon as the file is
  // selected, not when the dialog is confirmed.
  CopyBounded(CurrentComment(), comment, kDialogComment + 1);
  char shown[kDialogComment * 2 + 2];
  CommentForDisplay(comment, shown, sizeof shown);
  SetDlgItemTextA(hook, kCommentControl, shown);
}

// Fills the comment field for a save: a driver's comment is shown but locked, a type other than
// .MDF gets an empty locked field, and .MDF gets the current recording comment to edit. The open
// dialog leaves early, since ShowPreview fills its field on selection.
void InitHook(HWND hook) {
  DlgInitTip(hook, g_fd.currentTemplate);
  DlgInitTexts(hook, g_fd.currentTemplate);
  if (g_fd.currentTemplate != kSaveTemplate) return;
  if (g_fd.driverMode) {
    char text[261];
    CopyBounded(text, g_fd.driverComment ? g_fd.driverComment : "", sizeof text);
    SetDlgItemTextA(hook, kCommentControl, text);
    EnableWindow(GetDlgItem(hook, kCommentControl), FALSE);
    EnableWindow(GetDlgItem(hook, kCommentLabel), FALSE);
  } else if (!IsMdf()) {
    SetDlgItemTextA(hook, kCommentControl, "");
    EnableWindow(GetDlgItem(hook, kCommentControl), FALSE);
  } else {
    char shown[260];
    CommentForDisplay(CurrentComment(), shown, sizeof shown);
    SetDlgItemTextA(hook, kCommentControl, shown);
  }
}

// Goes to the data folder by putting its path in the name field and pressing OK; for a folder the
// dialog changes to it and stays open. SendMessage returns after the press is handled, so the
// user's typed name can then be put back.
void JumpToDataFolder(HWND hook) {
  HWND dialog = CommonDialog(hook);
  char saved[kDialogPath + 1], folder[kMaxPath + 16];
  GetNameField(dialog, saved, sizeof saved);
  GetExeDir(folder);
  size_t n = strlen(folder);
  if (n && folder[n - 1] != '\\') strcat(folder, "\\");
  strcat(folder, "data\\");
  SetNameField(dialog, folder);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  SetNameField(dialog, saved);
}

UINT_PTR CALLBACK FileDlgHook(HWND hook, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: InitHook(hook); return 1;
    case WM_COMMAND:
      if (LOWORD(wp) == kDataFolderButton) {
        JumpToDataFolder(hook);
        return 1;
      }
      return 0;
    case WM_DESTROY: DlgInitTip(hook, 0); return 0;
    case WM_NOTIFY: {
      auto* note = reinterpret_cast<OFNOTIFYA*>(lp);
      HWND dialog = CommonDialog(hook);
      switch (note->hdr.code) {
        case CDN_TYPECHANGE: {
          char name[kDialogPath] = "";
          GetNameField(dialog, name, sizeof name);
          // The system counts filters from 1, the extension table from 0.
          FitExtension(name, g_fd.extensions, static_cast<int>(note->lpOFN->nFilterIndex) - 1);
          SetNameField(dialog, name);
          return 0;
        }
        // The folder and the typed comment are fetched here because the controls are gone once the
        // dialog function returns; RunFileDialog uses both afterwards.
        case CDN_FILEOK:
          g_fd.dialogFolder[0] = 0;
          SendMessageA(dialog, CDM_GETFOLDERPATH, kDialogPath, reinterpret_cast<LPARAM>(g_fd.dialogFolder));
          if (g_fd.currentTemplate == kSaveTemplate)
            GetDlgItemTextA(hook, kCommentControl, g_fd.typedComment, sizeof g_fd.typedComment);
          // A result of 0 lets the dialog close with this file; any other value would keep it
          // open.
          SetWindowLongPtrA(hook, DWLP_MSGRESULT, 0);
          return 0;
        case CDN_SELCHANGE:
          if (g_fd.currentTemplate == kOpenTemplate) ShowPreview(hook);
          return 0;
      }
      return 0;
    }
  }
  return 0;
}

// Shared steps of the three dialogs. extensions holds count patterns; ids the
// filter text ids (nullptr in driver mode).
void RunFileDialog(HWND owner, char* path, int save, const char (*extensions)[8], int count, const int* ids) {
  // An empty path is how callers learn that nothing was chosen, so a bad count ends like a cancel.
  if (count < 1 || count > kMaxFilters) {
    path[0] = 0;
    return;
  }
  // A path from the caller replaces the remembered one; with an empty path the dialog resumes at
  // the last file.
  if (path[0]) CopyBounded(g_fd.lastPath, path, kDialogPath + 1);
  char start[kDialogPath + 8];
  NormaliseStartPath(g_fd.lastPath, FolderHasFiles, start, sizeof start);

  CopyBounded(g_fd.firstExtension, extensions[0], sizeof g_fd.firstExtension);
  // Without filter text ids, or with a negative first id, the call counts as a driver's: previews
  // read the INI comment lines and the recording comment is not stored.
  g_fd.driverMode = ids == nullptr || ids[0] < 0;

  FilterEntry filters[kMaxFilters];
  const int filterCount = DialogFilters(extensions, count, g_fd.driverMode ? nullptr : ids, filters);
  char filterText[kMaxFilters * 80];
  BuildFilterString(filters, filterCount, LookupText, filterText, sizeof filterText, &g_fd.extensions);
  char title[80];
  LoadStringX(save ? text_id::kFileDialogSaveAs : text_id::kFileDialogOpen, title, sizeof title);

  FitExtension(start, g_fd.extensions, 0);
  char file[kDialogPath + 1] = "";
  // An empty start path or a failed expansion leaves the name field empty.
  if (start[0] && !GetFullPathNameA(start, sizeof file, file, nullptr)) file[0] = 0;

  OPENFILENAMEA ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.hInstance = Shell.instance;
  ofn.lpstrFilter = filterText;
  ofn.lpstrTitle = title[0] ? title : nullptr;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = kDialogPath;
  ofn.lpfnHook = FileDlgHook;
  // Must be set before the dialog opens, because the hook already reads it in WM_INITDIALOG.
  g_fd.currentTemplate = save ? kSaveTemplate : kOpenTemplate;
  ofn.lpTemplateName = MAKEINTRESOURCEA(g_fd.currentTemplate);
  // OFN_OVERWRITEPROMPT is not among the flags, so the system does not ask about replacing a file.
  // The question comes further down, once FitExtension has settled the final name.
  ofn.Flags = OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_EXPLORER;
  if (!save) ofn.Flags |= OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  g_fd.dialogFolder[0] = 0;
  g_fd.typedComment[0] = 0;
  ClearStatusHint();
  BOOL chosen = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
  g_fd.currentTemplate = 0;
  // Cleared before the checks, so that each early return up to the copy below reports no choice.
  path[0] = 0;
  if (!chosen) return;
  char full[kDialogPath + 1];
  // A relative name is resolved against the current directory, so the process moves to the
  // dialog's folder first and stays there afterwards.
  if (g_fd.dialogFolder[0] && !SetCurrentDirectoryA(g_fd.dialogFolder)) return;
  if (!GetFullPathNameA(file, sizeof full, full, nullptr)) return;
  CopyBounded(path, full, kDialogPath);
  // Remembered before the extension is fitted and before the overwrite question, so a refused
  // overwrite still moves the next dialog's start.
  CopyBounded(g_fd.lastPath, full, kDialogPath + 1);
  if (!save) return;

  FitExtension(path, g_fd.extensions, static_cast<int>(ofn.nFilterIndex) - 1);
  if (!g_fd.overwriteQuestionOff && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) {
    if (MsgBoxId(owner, MB_YESNO | MB_ICONSTOP, text_id::kMsgReplaceFile, path) != IDYES) {
      path[0] = 0;
      return;
    }
  }
  // Reached only when the save goes ahead, so a cancel or a refused overwrite does not store the
  // typed comment.
  if (g_fd.driverMode || !IsMdf()) return;
  StoreTypedComment(g_fd.typedComment, CurrentComment());
}

}  // namespace

// Stays in force until it is called again with 0; the caller has to reset it after its save.
void SetOverwriteQuestionOff(int off) { g_fd.overwriteQuestionOff = off; }

// path is both the start and the result and is empty after a cancel. The instance argument is
// ignored in favour of Shell.instance.
void OpenFileDlg(HINSTANCE, HWND owner, char* path, const char* extension, int filterTextId) {
  char ext[1][8];
  CopyBounded(ext[0], extension, sizeof ext[0]);
  int ids[1] = {filterTextId};
  RunFileDialog(owner, path, 0, ext, 1, ids);
}

void SaveFileDlg(HINSTANCE, HWND owner, char* path, const char* extension, int filterTextId) {
  char ext[1][8];
  CopyBounded(ext[0], extension, sizeof ext[0]);
  int ids[1] = {filterTextId};
  RunFileDialog(owner, path, 1, ext, 1, ids);
}

// Empties path first, so the dialog starts from the last file used and not from the caller's
// buffer. Returns 1 when a file was chosen.
int ChooseProgramFile(HWND owner, int save, char* path, const char* extension) {
  path[0] = 0;
  if (save)
    SaveFileDlg(Shell.instance, owner, path, extension, 0);
  else
    OpenFileDlg(Shell.instance, owner, path, extension, 0);
  return path[0] != 0;
}

// The drivers' way in: the null id list puts RunFileDialog into driver mode. A list without
// patterns returns 0 and leaves path as it was.
extern "C" int __stdcall GetFnameFar(HWND owner, int save, char* path, const char* comment,
                                     const char* list) {
  char extensions[kMaxFilters][8];
  int count = ParseExtensionList(list, extensions);
  if (count == 0) return 0;
  // Only the pointer is kept, so it is dropped again after the dialog; the comment must stay valid
  // until then.
  g_fd.driverComment = save ? comment : nullptr;
  RunFileDialog(owner, path, save, extensions, count, nullptr);
  g_fd.driverComment = nullptr;
  return path[0] != 0;
}

extern "C" INT_PTR CALLBACK GetTextDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: {
      DlgInitTexts(dialog, kTextTemplate);
      char prompt[99] = "";
      if (g_fd.textPrompt > 0) LoadStringX(g_fd.textPrompt, prompt, sizeof prompt);
      SetDlgItemTextA(dialog, kTextEdit, g_fd.textBuffer ? g_fd.textBuffer : "");
      SetDlgItemTextA(dialog, kTextPrompt, prompt);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        // Up to kDialogPath bytes are written, terminator included, whatever text the buffer held
        // before, so the caller's buffer must be that large.
        if (g_fd.textBuffer) GetDlgItemTextA(dialog, kTextEdit, g_fd.textBuffer, kDialogPath);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        if (g_fd.textBuffer) g_fd.textBuffer[0] = 0;
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

// Passes buffer and prompt to the dialog procedure through g_fd. The buffer's text is shown for
// editing; OK replaces it and Cancel empties it. If the dialog cannot be created, the result is
// neither IDOK nor IDCANCEL and the buffer is unchanged.
INT_PTR GetText(HWND owner, char* buffer, int promptTextId) {
  g_fd.textBuffer = buffer;
  g_fd.textPrompt = promptTextId;
  INT_PTR result = DialogBoxParamA(Shell.instance, MAKEINTRESOURCEA(kTextTemplate), owner, GetTextDlgProc, 0);
  g_fd.textBuffer = nullptr;
  return result;
}
