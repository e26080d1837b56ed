/*
 * Reaches three driver functions, looked up by name, through the ScannerExports interface. Start
 * copies the image into a global block and lets the driver fill in a context handle, which Select
 * and Next hand back on each call. Start must come first: without a context Select does nothing
 * and Next answers 6.
 */
#include "readout/win/scanner_exports_win.h"

#include <windows.h>

#include <cstring>

#include "acquisition/driver_host.h"

namespace {

using StartFn = int(__stdcall*)(HGLOBAL dump, HGLOBAL* context, int versionWord, BYTE* table, int tableSize);
using SelectFn = void(__stdcall*)(int recording, HGLOBAL context);
using NextFn = int(__stdcall*)(char* text, double* time, ScanWorkRecord* record, HGLOBAL context);

class DriverScannerExports : public ScannerExports {
 public:
  DriverScannerExports(StartFn start, SelectFn select, NextFn next) : start_(start), select_(select), next_(next) {}
  ~DriverScannerExports() override { Close(); }

  int Start(const uint8_t* image, size_t size, int32_t versionWord, uint8_t* table, int tableSize) override {
    // A repeated Start first frees the context and dump of the run before, so neither leaks.
    Close();
    // An empty image still gets one byte, because a movable block of size 0 is created discarded
    // and cannot be locked.
    dump_ = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    if (!dump_) return -1;
    if (void* p = GlobalLock(dump_)) {
      if (size) std::memcpy(p, image, size);
      GlobalUnlock(dump_);
    }
    return start_(dump_, &context_, versionWord, table, tableSize);
  }
  void Select(int recording) override {
    if (context_) select_(recording, context_);
  }
  int Next(char* text, double* time, ScanWorkRecord* record) override {
    // 6: no context, as the driver answers for a bad handle.
    return context_ ? next_(text, time, record, context_) : 6;
  }
  void Close() override {
    // The handles are cleared below, so the destructor may call this again after an explicit
    // Close.
    if (context_) GlobalFree(context_);
    if (dump_) GlobalFree(dump_);
    context_ = nullptr;
    dump_ = nullptr;
  }

 private:
  StartFn start_;
  SelectFn select_;
  NextFn next_;
  HGLOBAL dump_ = nullptr;
  HGLOBAL context_ = nullptr;
};

}  // namespace

std::unique_ptr<ScannerExports> BindDriverScannerExports() {
  const auto start = reinterpret_cast<StartFn>(DriverProc("STARTCVRTSCAN"));
  const auto select = reinterpret_cast<SelectFn>(DriverProc("SELECTSCANFILE"));
  const auto next = reinterpret_cast<NextFn>(DriverProc("NEXTCVRTSCAN"));
  if (!start || !select || !next) return nullptr;
  return std::make_unique<DriverScannerExports>(start, select, next);
}
