#include "common/win/system_procs.h"

#include <cstring>

void* FindSystemProc(const char* library, const char* name) {
  HMODULE module = GetModuleHandleA(library);
  if (!module) {
    // Only the system folder's copy: never one from the program's folder or
    // the current directory.
    char path[MAX_PATH];
    const UINT folder = GetSystemDirectoryA(path, MAX_PATH);
    const size_t length = strlen(library);
    if (folder == 0 || folder + 1 + length >= MAX_PATH) return nullptr;
    path[folder] = '\\';
    memcpy(path + folder + 1, library, length + 1);
    // A missing library must not bring up the system's error box.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    module = LoadLibraryA(path);
    SetErrorMode(oldMode);
  }
  return ModuleProc<void*>(module, name);
}
