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

int ProfileReadUserString(const char* section, const char* key, const char* def, char* out,
                          int size) {
  return static_cast<int>(GetProfileStringA(section, key, def, out, size));
}

void SetUserProfileValue(const char* section, const char* key, const char* value) {
  WriteProfileStringA(section, key, value);
}

// The module that holds this code: in a driver library the library itself.
int ModuleFileName(char* out, int size) {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&ModuleFileName), &module);
  return static_cast<int>(GetModuleFileNameA(module, out, static_cast<DWORD>(size)));
}
