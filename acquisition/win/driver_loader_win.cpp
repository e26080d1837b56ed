// Driver libraries through the system loader.
#include <windows.h>

#include "acquisition/driver_host.h"

namespace {

class WinDriverLoader : public DriverLoader {
 public:
  void* Load(const char* path) override {
    // A missing or broken library must not bring up the system's error box.
    UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryA(path);
    SetErrorMode(oldMode);
    return module;
  }
  void Free(void* module) override { FreeLibrary(static_cast<HMODULE>(module)); }
  void* Find(void* module, const char* name) override {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
  }
  void FreeHandle(void* handle) override {
    if (handle) GlobalFree(static_cast<HGLOBAL>(handle));
  }
  // Allocated fixed (the handle is its address), as the drivers expect; a
  // driver's GlobalReAlloc may move it and hands back the new handle.
  void* AllocBlock(size_t size) override { return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size); }
  const void* LockBlock(void* handle, size_t* size) override {
    *size = handle ? GlobalSize(static_cast<HGLOBAL>(handle)) : 0;
    return handle ? GlobalLock(static_cast<HGLOBAL>(handle)) : nullptr;
  }
  void UnlockBlock(void* handle) override {
    if (handle) GlobalUnlock(static_cast<HGLOBAL>(handle));
  }
};

WinDriverLoader g_platformLoader;

}  // namespace

DriverLoader& PlatformDriverLoader() { return g_platformLoader; }
