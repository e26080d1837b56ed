// uninst.exe: removes an installation made by setup.exe from the folder it
// lies in: the unpacked files (from the lists that the unzip library wrote),
// the files the installer wrote, the "Data" folder when it became empty, both
// shortcuts, the uninstall key and the win.ini entries. At last it hands its
// own path to scrubo, which deletes it after it has ended and then removes
// the folder when it is empty.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/model/language_store.h"
#include "outside/uninst/uninst_plan.h"

namespace {

constexpr char kUninstallRoot[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr char kProductName[] = "Zentavis 10";
constexpr char kDefaultGroup[] = "Pelvik-Dransholm\\Zentavis 10";
constexpr int kAskRemove = 20113;
constexpr int kFilesStay = 20114;

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '\\') return folder + name;
  return folder + "\\" + name;
}

std::string ReadText(const std::string& path) {
  std::string text;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    fclose(f);
  }
  return text;
}

// Line 2 of the install record holds the program group.
std::string ProgramGroup(const std::string& folder) {
  const std::string record = ReadText(Join(folder, "veltrano.id"));
  size_t start = record.find('\n');
  if (start == std::string::npos) return kDefaultGroup;
  const size_t end = record.find_first_of("\r\n", start + 1);
  const std::string group = record.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
  return group.empty() ? kDefaultGroup : group;
}

// The installer's language file copied beside the uninstaller, if any.
bool LoadLanguage(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(Join(folder, "set_*.dls").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return LoadDlsFile(Join(folder, found.cFileName).c_str()) == 1;
}

std::string Text(int id, const char* fallback) {
  char text[kDlsMaxText + 1] = "";
  LoadStringX(id, text, sizeof text);
  return text[0] && strcmp(text, "#") != 0 ? text : fallback;
}

std::string Formatted(const std::string& format, const std::string& a, const std::string& b = "") {
  char text[1200];
  snprintf(text, sizeof text, format.c_str(), a.c_str(), b.c_str());
  return text;
}

void RemoveFile(const std::string& path) {
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(path.c_str());
}

std::string SpecialFolder(int csidl) {
  char path[MAX_PATH + 1] = "";
  return SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE) ? path : "";
}

// Both shortcuts, then the group's folders from the inside out while empty.
void RemoveShortcuts(const std::string& group) {
  for (int csidl : {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS}) {
    const std::string programs = SpecialFolder(csidl);
    if (programs.empty()) continue;
    const std::string folder = Join(programs, group);
    RemoveFile(Join(folder, std::string(kProductName) + ".lnk"));
    RemoveFile(Join(folder, "Uninstall.lnk"));
    std::string level = group;
    while (!level.empty()) {
      RemoveDirectoryA(Join(programs, level).c_str());
      const size_t cut = level.find_last_of('\\');
      level = cut == std::string::npos ? "" : level.substr(0, cut);
    }
  }
}

// The uninstall key whose UninstallString names this uninstaller.
void RemoveUninstallKey(const std::string& self) {
  HKEY root = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallRoot, 0, KEY_ALL_ACCESS, &root) != ERROR_SUCCESS) return;
  std::vector<std::string> ours;
  char name[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = sizeof name;
    if (RegEnumKeyExA(root, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    char value[MAX_PATH * 2] = "";
    DWORD size = sizeof value - 1;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, name, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    if (RegQueryValueExA(key, "UninstallString", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) ==
            ERROR_SUCCESS &&
        lstrcmpiA(value, self.c_str()) == 0)
      ours.push_back(name);
    RegCloseKey(key);
  }
  for (const std::string& key : ours) RegDeleteKeyA(root, key.c_str());
  RegCloseKey(root);
}

// win.ini points at this installation: forget it.
void RemoveSettings(const std::string& folder) {
  char path[MAX_PATH + 1] = "";
  GetProfileStringA("VELTRANO", "VeltranoPath", "", path, sizeof path);
  if (lstrcmpiA(path, folder.c_str()) != 0) return;
  WriteProfileStringA("VELTRANO", "VeltranoPath", nullptr);
  WriteProfileStringA("VELTRANO", "Language", nullptr);
}

// scrubo runs from a copy in the temporary folder, so that nothing of the
// installation is left running in its folder; it deletes this program once
// it has ended, then the folder when it is empty.
void HandOverToScrubo(const std::string& folder, const std::string& self) {
  const std::string scrubo = Join(folder, "scrubo.exe");
  char temp[MAX_PATH + 1] = "";
  GetTempPathA(sizeof temp, temp);
  char copy[MAX_PATH + 1] = "";
  if (!temp[0] || !GetTempFileNameA(temp, "scr", 0, copy)) return;
  DeleteFileA(copy);
  std::string program = copy;
  program = program.substr(0, program.find_last_of('.')) + ".exe";
  if (!CopyFileA(scrubo.c_str(), program.c_str(), FALSE)) return;
  RemoveFile(scrubo);
  std::string commandLine = "\"" + program + "\" " + self;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                     &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  // The copy goes at the next start of Windows, where it cannot delete itself.
  MoveFileExA(program.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

bool FolderIsEmpty(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(Join(folder, "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return true;
  bool empty = true;
  do {
    if (strcmp(found.cFileName, ".") != 0 && strcmp(found.cFileName, "..") != 0 &&
        lstrcmpiA(found.cFileName, "uninst.exe") != 0 && lstrcmpiA(found.cFileName, "scrubo.exe") != 0)
      empty = false;
  } while (empty && FindNextFileA(search, &found));
  FindClose(search);
  return empty;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char selfPath[MAX_PATH + 1] = "";
  if (!GetModuleFileNameA(nullptr, selfPath, MAX_PATH)) return 1;
  const std::string self = selfPath;
  const std::string folder = self.substr(0, self.find_last_of('\\'));
  LoadLanguage(folder);
  const std::string question =
      Formatted(Text(kAskRemove, "Do you want to remove %s and all of its components from this computer?"),
                kProductName);
  if (MessageBoxA(nullptr, question.c_str(), kProductName, MB_YESNO | MB_ICONQUESTION) != IDYES) {
    LoadDlsFile(nullptr);
    return 0;
  }
  // The texts are read before their file goes.
  const std::string stayFormat =
      Text(kFilesStay, "%s was removed. Files that were not installed with it stay in\n%s");
  LoadDlsFile(nullptr);

  const std::string group = ProgramGroup(folder);
  const std::string data = Join(folder, "Data");
  const UninstallPlan plan =
      MakeUninstallPlan(ReadText(Join(folder, "unzipped.lst")), ReadText(Join(data, "unzipped.lst")));
  for (const std::string& file : plan.files)
    if (file != "scrubo.exe") RemoveFile(Join(folder, file));
  for (const std::string& sub : plan.folders) RemoveDirectoryA(Join(folder, sub).c_str());
  RemoveShortcuts(group);
  RemoveUninstallKey(self);
  RemoveSettings(folder);
  // Told before scrubo starts, which deletes this program only once it has ended.
  if (!FolderIsEmpty(folder)) {
    const std::string note = Formatted(stayFormat, kProductName, folder);
    MessageBoxA(nullptr, note.c_str(), kProductName, MB_OK | MB_ICONINFORMATION);
  }
  HandOverToScrubo(folder, self);
  return 0;
}
