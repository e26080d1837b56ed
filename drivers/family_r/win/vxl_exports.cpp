// The family R library's entry points: thin wrappers over the portable
// protocol, live reading, memory read-out and image decoders.
#include <windows.h>

#include <cstdio>
#include <ctime>

#include "drivers/family_r/logger_decoder.h"
#include "drivers/family_r/vxl_link.h"
#include "drivers/family_r/vxl_memory.h"
#include "drivers/family_r/vxl_monitor.h"
#include "drivers/family_r/win/vxl_setup_win.h"
#include "drivers/frame/driver_frame.h"

namespace {

// All time conversions of the library work in GMT.
struct GmtClock {
  // _tzset is needed because the C runtime reads TZ into its own time zone data only there. The
  // static object below runs this while the library loads, before an entry point can be called.
  GmtClock() {
    _putenv("TZ=GMT0");
    _tzset();
  }
};
GmtClock g_gmtClock;

// Appends to the trace file and leaves it open in the shared link state. A trace that is already
// open is kept and the new label is not written. When the file can't be opened, Trace stays null
// and the caller goes on without it.
void OpenTrace(const char* label) {
  VxlLinkState& link = VxlLink();
  if (link.Trace || DriverFrame.traceOff) return;
  link.Trace = fopen("c:\\temp\\VXL.txt", "ab");
  if (!link.Trace) return;
  time_t now = time(nullptr);
  char text[64] = "";
  if (struct tm* local = localtime(&now)) strftime(text, sizeof text, "%c", local);
  fprintf(link.Trace, "\r\n--------- %s\r\n%s\r\n", text, label);
}

// Clearing the pointer makes a second call do nothing and lets the next OpenTrace start a new
// section.
void CloseTrace() {
  VxlLinkState& link = VxlLink();
  if (!link.Trace) return;
  fputs("<<\r\n", link.Trace);
  fclose(link.Trace);
  link.Trace = nullptr;
}

// The main program's image block: a fixed global memory block whose handle
// is its address.
class GlobalImageBlock : public VxlImageBlock {
 public:
  explicit GlobalImageBlock(HGLOBAL* handle) : handle_(handle) {}
  // The block may move when it grows, so the new handle is written back through handle_, and
  // earlier pointers into the block no longer hold. On failure the old block and its handle stay
  // valid and null is returned.
  uint8_t* Resize(int total) override {
    HGLOBAL moved = GlobalReAlloc(*handle_, total, GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (!moved) return nullptr;
    *handle_ = moved;
    return static_cast<uint8_t*>(GlobalLock(moved));
  }
  // Empties the message queue without waiting for more, so window procedures of the calling thread
  // can run inside a long operation.
  void Pump() override {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }

 private:
  HGLOBAL* handle_;
};

using ProgressFn = int(__stdcall*)(int device, double fraction);

// The context is the main program's function pointer itself. It is not tested here, because
// MEMREAD passes null instead of this function when there is no progress callback.
int CallProgress(int device, double fraction, void* context) {
  return reinterpret_cast<ProgressFn>(context)(device, fraction);
}

}  // namespace

extern "C" {

// A port list must have ten entries; without one, ten zeros are stored. The trace opened here
// stays open until MONITORCLOSE.
int __stdcall MONITOROPEN(int portCode, int32_t* available, int32_t* codes, char* names, int32_t* portList) {
  OpenTrace(">>MONITOROPEN");
  VxlLinkState& link = VxlLink();
  link.PortCode = portCode;
  link.HavePortList = portList ? 1 : 0;
  for (int i = 0; i < 10; ++i) link.PortList[i] = portList ? portList[i] : 0;
  ScanDevicePorts();
  // With a count of 0 and no value arrays, the routine behind MONITOR is asked only for available,
  // codes and names.
  return MonitorDevices(0, nullptr, nullptr, nullptr, available, codes, names, nullptr, nullptr);
}

// Opens and scans nothing itself: it relies on the link state that MONITOROPEN has set up.
int __stdcall MONITOR(int count, int32_t* devices, int32_t* subChannels, char* values, int32_t* available,
                      int32_t* codes, char* names, double* numbers, int32_t* kinds) {
  return MonitorDevices(count, devices, subChannels, values, available, codes, names, numbers, kinds);
}

void __stdcall MONITORCLOSE() {
  CloseDevicePorts(-1);
  CloseTrace();
}

int __stdcall MONITORFFT(int device, double* numbers, int32_t* kinds) { return MonitorFft(device, numbers, kinds); }

int __stdcall DETECT(uint8_t* out) { return DetectDevices(out); }

// The main program passes five arguments; the meters of this family have no
// tables to give, so nothing is written and 0 says so.
int __stdcall GETFFTDATA(void*, void*, void*, void*, void*) { return 0; }

int __stdcall MEMINF(int device) { return MemInf(device); }

int __stdcall MEMREAD(int device, int32_t* model, HGLOBAL* block, int32_t* length, ProgressFn progress) {
  if (!block || !*block || !length) return 0;
  // The image only borrows the caller's handle variable. After a growth *block holds another
  // handle, so the caller must use that one and not a saved copy.
  GlobalImageBlock image(block);
  int result = MemRead(device, model, image, length, progress ? CallProgress : nullptr,
                       reinterpret_cast<void*>(progress));
  return result;
}

int __stdcall GET_ID_TIME(int device, char* identity, char* date, char* time) {
  if (!identity || !date || !time) return 0;
  return GetIdTime(device, identity, date, time);
}

int __stdcall CLEARMEM(int device) { return ClearMem(device); }

int __stdcall DECODE_ENERGY(const char* path, const uint8_t* image, int headerLength, int totalLength) {
  // Equal lengths pass, meaning an image with nothing after its header; a header of 100 in a total
  // of 80 gives -2.
  if (!path || !image || totalLength < headerLength) return -2;
  return DecodeLoggerImage(LoggerKind::Energy, path, image, headerLength, totalLength);
}

double __stdcall ENERGY_FINDRATE(const char* name) { return LoggerFindRate(name); }

int __stdcall DECODE_ULTRA(const char* path, const uint8_t* image, int headerLength, int totalLength) {
  if (!path || !image || totalLength < headerLength) return -2;
  return DecodeLoggerImage(LoggerKind::Ultra, path, image, headerLength, totalLength);
}

double __stdcall ULTRA_FINDRATE(const char* name) { return LoggerFindRate(name); }

// The set-up dialog, modal over the main window; the meters' ports are
// closed when it ends.
void __stdcall ECONENTRY(HWND main, LoadStringFn texts, int portCode, void* fileNameCallback, int32_t* portList) {
  // If a monitoring trace is still open, this adds no label, and the CloseTrace below ends that
  // trace.
  OpenTrace(">>SETUP");
  RunVxlSetupDialog(main, texts, portCode, fileNameCallback, portList);
  CloseTrace();
}

}  // extern "C"
