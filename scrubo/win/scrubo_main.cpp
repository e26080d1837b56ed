// scrubo.exe: deletes the file named by its command line after a short
// delay, then its folder when empty. No window, no message, exit code 0.
#include <windows.h>

#include "scrubo/scrub.h"

namespace {

// Waits on the tick counter; a wrap of the counter also ends the wait.
void TickWait(unsigned ms) {
  DWORD start = GetTickCount();
  for (;;) {
    DWORD now = GetTickCount();
    if (now < start || now - start >= ms) return;
    Sleep(10);
  }
}

void MakeNormal(const char* path) { SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL); }
int DeleteOne(const char* path) { return DeleteFileA(path) ? 1 : 0; }
void RemoveFolder(const char* path) { RemoveDirectoryA(path); }

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  // The tool tries to delete itself first; while it runs that fails.
  char self[500];
  if (GetModuleFileNameA(nullptr, self, sizeof self - 1)) {
    MakeNormal(self);
    DeleteOne(self);
  }
  const ScrubOps ops = {TickWait, MakeNormal, DeleteOne, RemoveFolder};
  Scrub(commandLine, ops);
  return 0;
}
