// veltxls.dll: the unzip library that setup.exe loads from its distribution
// folder. UnzipFiles2 extracts a package of stored entries into a folder and
// adds the names it wrote to "unzipped.lst" there, which the uninstaller
// reads to remove exactly what was installed.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "outside/veltxls/zip_store.h"

namespace {

constexpr char kNameList[] = "unzipped.lst";

std::string Join(const std::string& folder, const std::string& name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '\\') path += '\\';
  for (char c : name) path += c == '/' ? '\\' : c;
  return path;
}

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& data) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFileSize(file, nullptr);
  bool ok = size != INVALID_FILE_SIZE;
  if (ok) {
    data.resize(size);
    DWORD got = 0;
    ok = size == 0 || (ReadFile(file, data.data(), size, &got, nullptr) && got == size);
  }
  CloseHandle(file);
  return ok;
}

bool WriteWholeFile(const std::string& path, const unsigned char* data, size_t length) {
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = length == 0 || (WriteFile(file, data, static_cast<DWORD>(length), &written, nullptr) &&
                                  written == length);
  return CloseHandle(file) && ok;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void CopyMessage(char* buffer, int size, const std::string& text) {
  if (!buffer || size <= 0) return;
  snprintf(buffer, static_cast<size_t>(size), "%s", text.c_str());
}

}  // namespace

// zipPath: the package; destination: an existing folder; mode: 0 (no other
// mode exists); buffer: receives the name of the entry at fault, or "".
// Returns the number of files extracted, or a negative error (zip_store.h).
extern "C" __declspec(dllexport) int __stdcall UnzipFiles2(const char* zipPath, const char* destination, int mode,
                                                           char* buffer, int size) {
  CopyMessage(buffer, size, "");
  std::vector<unsigned char> zip;
  if (!zipPath || !destination || mode != 0 || !ReadWholeFile(zipPath, zip)) {
    CopyMessage(buffer, size, zipPath ? zipPath : "");
    return kZipCannotRead;
  }
  const std::string folder = destination;
  std::vector<std::string> written;
  ZipSink sink;
  sink.makeFolder = [&](const std::string& name) {
    const std::string path = Join(folder, name);
    return IsFolder(path) || CreateDirectoryA(path.c_str(), nullptr) != 0;
  };
  sink.writeFile = [&](const std::string& name, const unsigned char* data, size_t length) {
    if (!WriteWholeFile(Join(folder, name), data, length)) return false;
    written.push_back(Join("", name));
    return true;
  };
  std::string message;
  const int result = ExtractStoredZip(zip, sink, message);
  CopyMessage(buffer, size, message);
  if (!written.empty()) {
    const std::string listPath = Join(folder, kNameList);
    std::vector<unsigned char> old;
    ReadWholeFile(listPath, old);
    const std::string list = MergeNameList(std::string(old.begin(), old.end()), written);
    WriteWholeFile(listPath, reinterpret_cast<const unsigned char*>(list.data()), list.size());
  }
  return result;
}
