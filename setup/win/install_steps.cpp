// The installation steps: the check of an installation already in the target
// folder, then folders, files, install record, uninstall entry, shortcuts,
// packages and settings, each failure ending with its error number.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

#include "common/win/system_procs.h"
#include "setup/setup_rules.h"
#include "setup/setup_state.h"
#include "setup/setup_text.h"
#include "setup/win/setup_win.h"

namespace {

constexpr char kUninstallRoot[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr char kUnzipLibrary[] = "veltxls.dll";

// Error numbers of the installation.
enum : int {
  kErrTargetFolder = 100,
  kErrCopyUninstaller = 200,
  kErrCopyCleanup = 201,
  kErrCopyLanguage = 202,
  kErrCopyAgreement = 299,
  kErrInstallRecord = 300,
  kErrComponentLibrary = 302,
  kErrShortcut = 303,
  kErrDataFolder = 400,
  kErrProgramPackage = 401,
  // A component's program and data packages share one number: 502 is the component with index 2,
  // whichever of the two failed.
  kErrComponentPackage = 500,  // + component index
};

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// While a file is copied or written the wizard names it and stays responsive.
void ShowInstallProgress(const std::string& name) {
  HWND wizard = SetupWizardWindow();
  if (wizard && IsWindow(wizard)) {
    const std::string text = SetupText(setup_text::kCopying) + name;
    SetDlgItemTextA(wizard, setup_control::kText, text.c_str());
  }
  MSG msg;
  // Messages are dispatched from inside the running installation, so MainWndProc can be entered
  // again here. The wizard shows page 6 at that time, where CancelCommand only notes the answer
  // and leaves the dialog open.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

int CopySetupFile(const std::string& name) {
  const std::string target = JoinWindowsPath(SetupState().target, name);
  // A read-only file left by an earlier installation would make CopyFileA fail. When there is no
  // such file yet, this call fails without consequence.
  SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  ShowInstallProgress(name);
  // FALSE lets the copy replace an existing file, so an installation can be repeated over an older
  // one.
  return CopyFileA(DistributionPath(name).c_str(), target.c_str(), FALSE) ? 1 : 0;
}

int WriteInstallRecord() {
  const SetupWizardState& s = SetupState();
  const std::string path = JoinWindowsPath(s.target, "veltrano.id");
  // CREATE_ALWAYS is denied on a read-only, hidden or system file, so an existing record gets
  // normal attributes first.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  ShowInstallProgress("veltrano.id");
  const std::string record = MakeInstallRecord(s.productLine, s.group, s.version);
  DWORD written = 0;
  const BOOL ok = WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
  // CloseHandle stands first so that the handle is closed even after a failed write. A short write
  // or a failed close counts as failure too.
  return CloseHandle(file) && ok && written == record.size() ? 1 : 0;
}

// Reports nothing: when the key cannot be made, for instance without the rights for
// HKEY_LOCAL_MACHINE, the installation goes on without the entry.
void WriteUninstallEntry() {
  const SetupWizardState& s = SetupState();
  const std::string key = std::string(kUninstallRoot) + "\\" + s.uninstallKey;
  // The class parameter is a non-const char pointer, hence a copy that may be written to.
  std::string keyClass = s.uninstallKey;
  HKEY handle = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, &keyClass[0], REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                      nullptr, &handle, &disposition) != ERROR_SUCCESS)
    return;
  const std::string uninstaller = JoinWindowsPath(s.target, "uninst.exe");
  // The size of a REG_SZ value includes the terminating null, hence size() + 1 here and below.
  RegSetValueExA(handle, "DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(s.uninstallKey.c_str()),
                 static_cast<DWORD>(s.uninstallKey.size() + 1));
  RegSetValueExA(handle, "UninstallString", 0, REG_SZ, reinterpret_cast<const BYTE*>(uninstaller.c_str()),
                 static_cast<DWORD>(uninstaller.size() + 1));
  RegCloseKey(handle);
}

std::string SpecialFolder(int csidl) {
  char path[MAX_PATH + 1] = "";
  return SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE) ? path : "";
}

// The group folder below the programs folder of all users, or of the current
// user when that cannot be had or made; "" when neither works.
std::string GroupFolder(const std::string& group) {
  for (int csidl : {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS}) {
    const std::string programs = SpecialFolder(csidl);
    if (programs.empty()) continue;
    const std::string folder = JoinWindowsPath(programs, group);
    if (CreateFolderPath(folder)) return folder;
  }
  return "";
}

// The caller must have initialised COM on this thread. The group folder is made on the way, and a
// link of the same name is replaced. Each step runs only if the one before succeeded, and both
// interfaces are released on success and failure alike.
int CreateShortcut(const std::string& group, const std::string& linkName, const std::string& folder,
                   const std::string& program) {
  const std::string groupFolder = GroupFolder(group);
  if (groupFolder.empty()) return 0;
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link))))
    return 0;
  IPersistFile* file = nullptr;
  // file stays null when this fails; ok then keeps the later steps, Save among them, from running.
  int ok = SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)));
  const std::string path = JoinWindowsPath(folder, program);
  ok = ok && SUCCEEDED(link->SetPath(path.c_str()));
  ok = ok && SUCCEEDED(link->SetDescription(linkName.c_str()));
  ok = ok && SUCCEEDED(link->SetIconLocation(path.c_str(), 0));
  ok = ok && SUCCEEDED(link->SetWorkingDirectory(folder.c_str()));
  if (ok) {
    const std::string linkFile = JoinWindowsPath(groupFolder, linkName + ".lnk");
    // IPersistFile takes UTF-16 names only, while the installer works with ANSI paths.
    wchar_t wide[MAX_PATH + 1];
    // The length -1 converts the terminating null as well. A path too long for the buffer gives 0
    // and so a failure, not a link under a cut name.
    ok = MultiByteToWideChar(CP_ACP, 0, linkFile.c_str(), -1, wide, MAX_PATH + 1) > 0 &&
         SUCCEEDED(file->Save(wide, TRUE));
  }
  if (file) file->Release();
  link->Release();
  return ok;
}

// The last system error, its text and a name, in a box captioned "instzip".
void ShowLastError(const std::string& name) {
  // Read before anything else, since any later system call may overwrite it. Callers must likewise
  // not put other calls between the failure and this box.
  const DWORD error = GetLastError();
  char system[512] = "";
  // IGNORE_INSERTS is needed because some system texts hold placeholders for which no arguments
  // are given. If no text is found, system stays empty and the number still shows.
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, system, sizeof system,
                 nullptr);
  char text[1200];
  std::snprintf(text, sizeof text, "ERR #%lX\r\n%s\r\n%s", static_cast<unsigned long>(error), system, name.c_str());
  MessageBoxA(GetFocus(), text, "instzip", MB_OK | MB_ICONERROR);
}

// A folder that bears the package's name does not count as the package. On false the last error is
// set for ShowLastError, either by FindFirstFileA or at the end of this function.
bool PackageExists(const std::string& zipPath) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(zipPath.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool file = false;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && strcmp(found.cFileName, ".") != 0 &&
        strcmp(found.cFileName, "..") != 0)
      file = true;
  } while (!file && FindNextFileA(search, &found));
  FindClose(search);
  // Set after FindClose, so that closing the search cannot replace it.
  if (!file) SetLastError(ERROR_FILE_NOT_FOUND);
  return file;
}

void WriteSettings() {
  const SetupWizardState& s = SetupState();
  const char* code = SetupLanguageCode(s.chosen);
  // The profile calls write to WIN.INI, where the settings can be found without knowing the target
  // folder.
  WriteProfileStringA("VELTRANO", "Language", code);
  WriteProfileStringA("VELTRANO", "VeltranoPath", s.target.c_str());
  // The full path keeps the file in the target folder; a bare name would land in the Windows
  // folder.
  WritePrivateProfileStringA("Veltrano", "Language", code, JoinWindowsPath(s.target, "VELTRANO.INI").c_str());
}

}  // namespace

int CreateFolderPath(const std::string& path) {
  // Windows makes no folder whose path leaves no room for an 8.3 file name
  // below MAX_PATH; Wine would, and the files could then not be written.
  if (path.size() > MAX_PATH - 12 && !IsFolder(path)) {
    // MAX_PATH is 260, so a new path may have up to 248 characters; a longer one passes only if
    // the folder is already there.
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  // CreateDirectoryA makes just the last element of a path, so the levels have to come parents
  // first.
  for (const std::string& level : FolderPathLevels(path)) {
    if (IsFolder(level)) continue;
    // The second look accepts a folder that someone else made between the two calls.
    if (!CreateDirectoryA(level.c_str(), nullptr) && !IsFolder(level)) return 0;
  }
  return IsFolder(path) ? 1 : 0;
}

using UnzipFunction = int(__stdcall*)(const char* zipPath, const char* destination, int mode, char* buffer, int size);

int UnzipPackage(const std::string& source, const std::string& destination, const std::string& package, int mode) {
  const std::string zipPath = JoinWindowsPath(source, package);
  if (!PackageExists(zipPath)) {
    ShowLastError(package);
    return -1;
  }
  // The library is taken from the distribution folder by its full path, never
  // from whatever folder setup happens to be started in.
  const std::string library = DistributionPath(kUnzipLibrary);
  HMODULE module = LoadLibraryA(library.c_str());
  // A library that did not load and one without this function end in the same branch, so module
  // may be null there.
  auto unzip = ModuleProc<UnzipFunction>(module, "UnzipFiles2");
  if (!unzip) {
    // Shown before FreeLibrary, which could change the last error.
    ShowLastError(library);
    if (module) FreeLibrary(module);
    return -1;
  }
  char buffer[261] = "";
  // The result is handed on unchanged; RunInstallation takes only values above 0 as success.
  const int result = unzip(zipPath.c_str(), destination.c_str(), mode, buffer, 261);
  FreeLibrary(module);
  return result;
}

int CheckExistingInstall() {
  std::string record;
  // No record, or one whose checksum fails, counts as no installation, and no question is asked.
  if (!LoadCheckedTextFile(JoinWindowsPath(SetupState().target, "veltrano.id").c_str(), record)) return 1;
  switch (DecideExistingInstall(TextLine(record, 3))) {
    case ExistingInstall::kGoOn: return 1;
    // "No" gives 0, which takes the wizard back to the summary.
    case ExistingInstall::kAskSameVersion: return SetupAskYesNo(setup_text::kAskSameInstalled);
    case ExistingInstall::kAskNewer: return SetupAskYesNo(setup_text::kAskNewerInstalled);
    case ExistingInstall::kRefuse: SetupMessage(setup_text::kOtherVersionInstalled, MB_OK | MB_ICONERROR); return 0;
  }
  return 1;
}

// Stops at the first failing step and leaves in place what was done so far; a new attempt writes
// over it. The target folder comes first because the copies, the record and the packages all go
// into it.
int RunInstallation(HWND, int* errorNumber) {
  SetupWizardState& s = SetupState();
  // An answer left from an earlier attempt would otherwise choose the wrong message if this one
  // fails.
  s.cancelRequest = 0;
  auto fail = [&](int number) {
    *errorNumber = number;
    return 0;
  };
  if (!CreateFolderPath(s.target)) return fail(kErrTargetFolder);
  if (!CopySetupFile("uninst.exe")) return fail(kErrCopyUninstaller);
  if (!CopySetupFile("scrubo.exe")) return fail(kErrCopyCleanup);
  if (!CopySetupFile(SetupLanguageFileName(s.chosen))) return fail(kErrCopyLanguage);
  if (!CopySetupFile(AgreementFileName(s.chosen))) return fail(kErrCopyAgreement);
  if (!WriteInstallRecord()) return fail(kErrInstallRecord);
  WriteUninstallEntry();

  const HRESULT com = CoInitialize(nullptr);
  // S_FALSE means COM was already initialised on this thread; it is a success and needs its own
  // CoUninitialize as well.
  if (com != S_OK && com != S_FALSE) {
    char text[64];
    std::snprintf(text, sizeof text, "CoInitialize error %lX", static_cast<unsigned long>(com));
    MessageBoxA(GetFocus(), text, "Internal error", MB_OK | MB_ICONERROR);
    return fail(kErrComponentLibrary);
  }
  const bool linked = CreateShortcut(s.group, kProductName, s.target, "veltrano.exe") &&
                      CreateShortcut(s.group, "Uninstall", s.target, "uninst.exe");
  // Called before the result is looked at, so that it balances CoInitialize on both outcomes.
  CoUninitialize();
  if (!linked) return fail(kErrShortcut);

  const std::string data = JoinWindowsPath(s.target, "Data");
  // Must exist before the second package loop, which unpacks into it.
  if (!CreateFolderPath(data)) return fail(kErrDataFolder);
  if (UnzipPackage(s.folder, s.target, "veltrano.zip", 0) <= 0) return fail(kErrProgramPackage);
  // All program packages go into the target folder before the first data package is touched;
  // components not selected are skipped.
  for (int i = 0; i < kSetupComponentCount; ++i)
    if (s.selected[i] && UnzipPackage(s.folder, s.target, ComponentProgramPackage(i), 0) <= 0)
      return fail(kErrComponentPackage + i);
  for (int i = 0; i < kSetupComponentCount; ++i)
    if (s.selected[i] && UnzipPackage(s.folder, data, ComponentDataPackage(i), 0) <= 0)
      return fail(kErrComponentPackage + i);
  // Written last, so that the settings name this folder only after every package has been
  // unpacked.
  WriteSettings();
  return 1;
}
