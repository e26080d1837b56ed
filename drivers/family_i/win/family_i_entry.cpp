// The family I library's outer shell: attach and detach, the call trace that
// wraps every export, and the exports of the scanner memory decoder. The
// multimeter set-up (ECONENTRY) lives in meter_setup_dialog.cpp.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstdarg>
#include <ctime>

#include "drivers/family_i/portable/scan_decoder.h"
#include "drivers/family_i/win/family_i_trace.h"
#include "drivers/frame/driver_frame.h"

int NextSendModeConvert(ScanDecoderCtx* ctx, char* text, double* time, ScanWorkRecord* record);

namespace {

struct FamilyIModule {
  HINSTANCE instance = nullptr;
  FARPROC printerDc = nullptr;  // the program's printer-DC callback
  FILE* trace = nullptr;        // the family trace file while an export runs
  int depth = 0;
};
FamilyIModule g_module;

void TraceStamp(char* out, size_t size) {
  const time_t now = time(nullptr);
  const char* text = ctime(&now);
  std::snprintf(out, size, "%s", text ? text : "\n");
}

// The decoder's trace goes where the export's trace goes.
void DecoderTraceSink(const char* text) { FamilyTrace("%s", text); }

}  // namespace

void TraceExportCall(const char* name, int result) {
  if (DriverFrame.traceOff) return;
  char stamp[64];
  if (name) {
    if (!g_module.trace) {
      g_module.trace = fopen("c:\\temp\\k74dump", "ab");
      g_module.depth = 1;
    } else {
      ++g_module.depth;
    }
    if (g_module.trace) {
      TraceStamp(stamp, sizeof stamp);
      std::fprintf(g_module.trace, "%s | %s (%ld)\r\n", name, stamp, static_cast<long>(GetTickCount()));
    }
    return;
  }
  if (g_module.depth > 0) --g_module.depth;
  if (g_module.depth == 0 && g_module.trace) {
    TraceStamp(stamp, sizeof stamp);
    std::fprintf(g_module.trace, "ret=%d | %s (%ld)\r\n", result, stamp, static_cast<long>(GetTickCount()));
    fclose(g_module.trace);
    g_module.trace = nullptr;
  }
}

void FamilyTrace(const char* format, ...) {
  if (DriverFrame.traceOff || !g_module.trace) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(g_module.trace, format, args);
  va_end(args);
}

HINSTANCE FamilyInstance() { return g_module.instance; }
FARPROC FamilyPrinterDc() { return g_module.printerDc; }

namespace {
// The frame owns the library's DllMain; the family's own start-up runs when
// the library's static objects are built, which is at DLL_PROCESS_ATTACH.
struct FamilyStart {
  FamilyStart() {
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&FamilyInstance), &self);
    g_module.instance = self;
    // The library's own C time functions work in GMT; instrument clocks take
    // the PC time from the wall clock (GetLocalTime).
    _putenv("TZ=GMT0");
    _tzset();
    ScanDecoderTrace = DecoderTraceSink;
  }
};
FamilyStart g_familyStart;
}  // namespace

namespace {

// Locks a movable block for the length of one call.
class LockedBlock {
 public:
  explicit LockedBlock(HGLOBAL handle) : handle_(handle), data_(handle ? GlobalLock(handle) : nullptr) {}
  ~LockedBlock() {
    if (data_) GlobalUnlock(handle_);
  }
  LockedBlock(const LockedBlock&) = delete;
  LockedBlock& operator=(const LockedBlock&) = delete;
  void* data() const { return data_; }
  size_t size() const { return data_ ? GlobalSize(handle_) : 0; }

 private:
  HGLOBAL handle_;
  void* data_;
};

HGLOBAL NewDecoderContext() { return GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ScanDecoderCtx)); }

int StartConvertScan(HGLOBAL dump, HGLOBAL* out, int kept, BYTE* flags, int flagsSize) {
  if (flags && flagsSize > 0) ZeroMemory(flags, static_cast<SIZE_T>(flagsSize));
  if (out) *out = nullptr;
  HGLOBAL handle = NewDecoderContext();
  if (!handle) return -1;
  int result = -1;
  {
    LockedBlock ctx(handle);
    LockedBlock image(dump);
    if (ctx.data() && image.data()) {
      result = ScanStartConvert(static_cast<ScanDecoderCtx*>(ctx.data()),
                                ScanImage{static_cast<const uint8_t*>(image.data()), image.size()}, kept, flags,
                                flagsSize);
    }
  }
  if (result < 0) {
    GlobalFree(handle);
    return result;
  }
  if (out) {
    // The context remembers the dump block; the caller keeps both.
    LockedBlock ctx(handle);
    static_cast<ScanDecoderCtx*>(ctx.data())->source = reinterpret_cast<uintptr_t>(dump);
    *out = handle;
  } else {
    GlobalFree(handle);
  }
  return result;
}

}  // namespace

extern "C" {

FARPROC __stdcall PRINTERDCFUN(FARPROC callback) {
  TraceExportCall("PRINTERDCFUN", 0);
  g_module.printerDc = callback;
  TraceExportCall(nullptr, 0);
  return callback;
}

int __stdcall STARTCVRTSCAN(HGLOBAL dump, HGLOBAL* out, int kept, BYTE* flags, int flagsSize) {
  TraceExportCall("STARTCVRTSCAN", 0);
  const int result = StartConvertScan(dump, out, kept, flags, flagsSize);
  TraceExportCall(nullptr, result);
  return result;
}

void __stdcall SELECTSCANFILE(int recording, HGLOBAL handle) {
  TraceExportCall("SELECTSCANFILE", 0);
  LockedBlock ctx(handle);
  if (ctx.data()) ScanSelectRecording(static_cast<ScanDecoderCtx*>(ctx.data()), recording);
  TraceExportCall(nullptr, 0);
}

int __stdcall NEXTCVRTSCAN(char* text, double* time, ScanWorkRecord* record, HGLOBAL handle) {
  TraceExportCall("NEXTCVRTSCAN", 0);
  int result = kScanBadHandle;
  {
    LockedBlock ctx(handle);
    auto* c = static_cast<ScanDecoderCtx*>(ctx.data());
    if (c && c->state == 2) {
      result = kScanEnd;
    } else if (c && c->sendMode) {
      result = NextSendModeConvert(c, text, time, record);
    } else if (c) {
      // The image is the caller's dump block, locked for this call only.
      LockedBlock image(reinterpret_cast<HGLOBAL>(c->source));
      if (image.data())
        result = ScanNextConvert(c, ScanImage{static_cast<const uint8_t*>(image.data()), image.size()}, nullptr,
                                 text, time, record);
    }
  }
  TraceExportCall(nullptr, result);
  return result;
}

}  // extern "C"
