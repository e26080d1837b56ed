/*
 * Answers the platform layer's calls for time, message boxes, profile files, text conversion and
 * the module's name through the ANSI Windows API. Single profile values go straight through, while
 * a whole section is read into a buffer that grows until the list fits. Text reaches UTF-8 by way
 * of UTF-16. No state is kept between calls.
 */
#include <windows.h>

#include "common/platform.h"

uint32_t PlatformTickCountRaw() { return GetTickCount(); }

int PlatformMessageBoxRaw(const char* text, const char* caption, unsigned type) {
  return MessageBoxA(nullptr, text, caption, type);
}

int ProfileReadString(const char* section, const char* key, const char* def, char* out,
                      int size, const char* path) {
  return static_cast<int>(GetPrivateProfileStringA(section, key, def, out, size, path));
}

int ProfileWriteString(const char* section, const char* key, const char* value, const char* path) {
  return WritePrivateProfileStringA(section, key, value, path) ? 1 : 0;
}

std::vector<char> ProfileReadSection(const char* section, const char* path) {
  // The function gives size - 2 when the list does not fit.
  std::vector<char> entries(32768);
  for (;;) {
    const DWORD size = static_cast<DWORD>(entries.size());
    const DWORD n = GetPrivateProfileSectionA(section, entries.data(), size, path);
    // A cut list gives n = 32766 for a size of 32768, so n + 2 equals size and the buffer doubles
    // to 65536. Growth ends at 1 << 24, where even a cut list is returned.
    if (n + 2 < size || size >= (1u << 24)) {
      // An empty section has n = 0 and yields two zeros, so a reader still finds the double zero
      // that ends the list.
      entries.resize(n + 2 <= size ? n + 2 : size);
      entries[entries.size() - 1] = 0;
      if (entries.size() >= 2) entries[entries.size() - 2] = 0;
      return entries;
    }
    entries.resize(entries.size() * 2);
  }
}

int ProfileReadUserString(const char* section, const char* key, const char* def, char* out,
                          int size) {
  return static_cast<int>(GetProfileStringA(section, key, def, out, size));
}

void SetUserProfileValue(const char* section, const char* key, const char* value) {
  WriteProfileStringA(section, key, value);
}

std::string AnsiToUtf8(const std::string& text) {
  if (text.empty()) return text;
  const int n = static_cast<int>(text.size());
  // Each conversion runs twice, first to measure and then to fill. The explicit length keeps
  // terminators out of the count: byte E9 in code page 1252 becomes one wide character, then two
  // bytes.
  std::wstring wide(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, text.data(), n, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), n, &wide[0], static_cast<int>(wide.size()));
  const int w = static_cast<int>(wide.size());
  std::string out(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), w, nullptr, 0, nullptr, nullptr)),
                  '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), w, &out[0], static_cast<int>(out.size()), nullptr, nullptr);
  return out;
}

// The module that holds this code: in a driver library the library itself.
int ModuleFileName(char* out, int size) {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&ModuleFileName), &module);
  return static_cast<int>(GetModuleFileNameA(module, out, static_cast<DWORD>(size)));
}
