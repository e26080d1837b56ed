#include "drivers/frame/driver_frame.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>

#include "common/platform.h"

DriverFrameState DriverFrame;

namespace {

// The x87 unit is where this 32-bit code computes; its status and control
// words hold the exception flags and masks.
constexpr unsigned kFpuExceptionFlags = 0x1F;  // invalid, denormal, zero divide, overflow, underflow
constexpr unsigned kFpuExceptionMasks = 0x3F;

unsigned ReadFpuStatus() {
  unsigned short status;
  __asm__ __volatile__("fnstsw %0" : "=m"(status));
  return status;
}

void ClearFpuExceptions() { __asm__ __volatile__("fnclex"); }

unsigned ReadFpuControl() {
  unsigned short control;
  __asm__ __volatile__("fnstcw %0" : "=m"(control));
  return control;
}

void WriteFpuControl(unsigned value) {
  unsigned short control = static_cast<unsigned short>(value);
  __asm__ __volatile__("fldcw %0" : : "m"(control));
}

// On 64-bit Windows double arithmetic runs in SSE registers, whose flags live
// in MXCSR; the 32-bit build computes on the x87 unit alone.
#if defined(__x86_64__) || defined(__SSE2_MATH__)
// The same five flags as the x87 status word; the precision flag (0x20) is
// set by nearly every division and is no fault.
constexpr unsigned kSseExceptionFlags = 0x1F;

unsigned ReadSseStatus() {
  unsigned csr;
  __asm__ __volatile__("stmxcsr %0" : "=m"(csr));
  return csr;
}

void ClearSseExceptions() {
  unsigned csr = ReadSseStatus() & ~0x3Fu;  // all six flags, as fnclex does
  __asm__ __volatile__("ldmxcsr %0" : : "m"(csr));
}
#else
unsigned ReadSseStatus() { return 0; }
void ClearSseExceptions() {}
#endif

// Takes and clears the pending exception flags of both units.
bool TakeFpExceptions() {
  bool pending = (ReadFpuStatus() & kFpuExceptionFlags) != 0;
#if defined(__x86_64__) || defined(__SSE2_MATH__)
  pending = pending || (ReadSseStatus() & kSseExceptionFlags) != 0;
#endif
  if (pending) {
    ClearFpuExceptions();
    ClearSseExceptions();
  }
  return pending;
}

void OnFpeSignal(int) { DriverFrame.fpError = 1; }

}  // namespace

extern "C" int __stdcall DemoFun(int n) {
  if (n == 0) return kDriverInterfaceVersion;
  if (n == 1) return 2100 + DriverFamily.index;
  return DriverFamily.nameTextId;
}

extern "C" const char* __stdcall VerFun(HWND mainWindow, SetCommLedFn lamp, int traceOff,
                                         int optionBits) {
  if (mainWindow && lamp) {
    DriverFrame.mainWindow = mainWindow;
    DriverFrame.setCommLed = lamp;
    DriverFrame.traceOff = traceOff;
    DriverFrame.optionBits = optionBits;
  }
  return DriverFamily.buildLabel;
}

extern "C" int __stdcall DllFPError(int mode) {
  if (TakeFpExceptions()) DriverFrame.fpError = 1;
  if (mode > 0) {
    if (!DriverFrame.fpHandlerInstalled) {
      signal(SIGFPE, OnFpeSignal);
      unsigned control = ReadFpuControl() | kFpuExceptionMasks;
      WriteFpuControl(control);
      DriverFrame.fpControlWord = control;
    }
    DriverFrame.fpHandlerInstalled = 1;
  } else if (mode == 0 && DriverFrame.fpHandlerInstalled) {
    signal(SIGFPE, SIG_DFL);
    TakeFpExceptions();
    unsigned control = (ReadFpuControl() & ~kFpuExceptionMasks) | (DriverFrame.fpControlWord & kFpuExceptionMasks);
    WriteFpuControl(control);
    DriverFrame.fpHandlerInstalled = 0;
  }
  if (mode >= 0) DriverFrame.fpError = 0;
  return DriverFrame.fpError;
}

// The run-time library's math-error record. <math.h> declares _matherr as an
// import of the C library, so this file declares the record itself and
// registers its own hook at load time.
struct _exception {
  int type;
  char* name;
  double arg1;
  double arg2;
  double retval;
};
extern "C" void __mingw_setusermatherr(int(__cdecl*)(struct _exception*));

// The math-error hook: a failing math function counts as a floating-point
// fault and yields 0.0 instead of ending anything.
extern "C" int __cdecl _matherr(struct _exception* record) {
  DriverFrame.fpError = 1;
  if (record) record->retval = 0.0;
  PlatformMessageBox("_matherr 2", "_matherr", kMbOk | kMbIconError);
  return 1;
}

namespace {
struct MathErrRegistration {
  MathErrRegistration() { __mingw_setusermatherr(_matherr); }
};
MathErrRegistration g_mathErrRegistration;
}  // namespace

void FrameSetCommLed(int state) {
  if (DriverFrame.setCommLed) DriverFrame.setCommLed(state);
}

void DebugTrace(const char* format, ...) {
  if (DriverFrame.traceOff) return;
  FILE* file = fopen("c:\\temp\\tescik.txt", "ab");
  if (!file) return;
  va_list args;
  va_start(args, format);
  vfprintf(file, format, args);
  va_end(args);
  fclose(file);
}
