// The family O library's memory read-out entry points: MEMTOFILE reads the
// selected meters' banks into the dump file, MEMFILEDIR lists the file's
// device blocks and hands one out as a movable memory block, GETMEMITEM
// serves that block's values.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/mem_dir_entry.h"
#include "drivers/family_o/k76_memory.h"
#include "drivers/family_o/win/k76_trace_win.h"

extern "C" {

int __stdcall MEMTOFILE(int portIndex, const char* path, int baudIndex, int32_t* maskOrList) {
  OpenK76Trace("MEMTOFILE");
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  const int result = K76MemToFile(portIndex, path, baudIndex, maskOrList);
  SetCursor(old ? old : LoadCursor(nullptr, IDC_ARROW));
  CloseK76Trace();
  return result;
}

HGLOBAL __stdcall MEMFILEDIR(const char* path, int32_t* version, MemDirEntry* entries, int selector,
                             int32_t* count) {
  std::vector<uint8_t> block = K76MemFileDirectory(path, version, entries, selector, count);
  if (block.empty()) return nullptr;
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, block.size());
  if (!handle) return nullptr;
  void* data = GlobalLock(handle);
  if (!data) {
    GlobalFree(handle);
    return nullptr;
  }
  memcpy(data, block.data(), block.size());
  GlobalUnlock(handle);
  return handle;
}

int __stdcall GETMEMITEM(HGLOBAL block, int bankIndex, double* time, double* value, int32_t* code) {
  if (!block) return 0;
  void* data = GlobalLock(block);
  if (!data) return 0;
  const int result =
      K76GetMemItem(static_cast<uint8_t*>(data), GlobalSize(block), bankIndex, time, value, code);
  GlobalUnlock(block);
  return result;
}

}  // extern "C"
