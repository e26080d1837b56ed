/*
 * Forwards memory-readout calls to entry points looked up by name in the loaded link driver.
 * Callers reach the one shared adapter through ProgramMemDriver, and each call resolves its entry
 * point again, so no function pointer is kept between calls. Some entry points share a name but
 * take different arguments depending on the link family, so the family decides which function type
 * the pointer is cast to. An entry point that isn't found gives null, 0 or -1 instead of a call
 * through a null pointer.
 */
#include "readout/win/mem_driver_win.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "acquisition/driver_host.h"
#include "acquisition/link_state.h"
#include "acquisition/links_host.h"

namespace {

using MemFileDirKFn = HGLOBAL(__stdcall*)(const char*, void*, MemDirEntry*, int, int32_t*, int);
using MemFileDirOFn = HGLOBAL(__stdcall*)(const char*, void*, MemDirEntry*, int, int32_t*);
using GetMemItemKFn = int(__stdcall*)(HGLOBAL, int, int32_t*, int32_t*, double*, double*, int32_t*, double*, int);
using GetMemItemOtherFn = int(__stdcall*)(HGLOBAL, int, int32_t*, int32_t*, double*, double*, int32_t*, double*);
using GetMemItemOFn = int(__stdcall*)(HGLOBAL, int, double*, double*, int32_t*);
using GetFftDataFn = int(__stdcall*)(const char*, int, double*, double*, double*);
using MonitorFftFn = int(__stdcall*)(int, double*, int32_t*);
using MemToFileKFn = int(__stdcall*)(int, void*, uint32_t, const char*, int16_t*, int32_t*, void*, int, int32_t*,
                                     uint32_t, uint32_t, int32_t*, int);
using MemToFileOFn = int(__stdcall*)(int, const char*, int, int32_t*);
using XtractToDbfFn = int(__stdcall*)(HGLOBAL, const char*, int, const char*, void*, int, int32_t*, int);
using XtractToSpaFn = int(__stdcall*)(HGLOBAL, const char*, const char*, int);
using DisplayFn = int(__stdcall*)(HWND, HGLOBAL, void*);
using GetDpNameFn = int(__stdcall*)(int, char*, int, char*, void*, int);

// The cast is unchecked: Fn must match the driver's real argument list exactly. Under 32-bit
// __stdcall the callee removes the arguments, so a wrong count would unbalance the stack. A null
// lookup stays null, which is what the callers test for.
template <typename Fn>
Fn Proc(const char* name) {
  return reinterpret_cast<Fn>(DriverProc(name));
}

class ProgramDriver : public MemRecordDriver {
 public:
  // -1 stands for no loaded driver, so it also fails the K comparisons below.
  int Family() override { return DriverHost().Module ? LinkFamily() : -1; }
  bool Has(const char* name) override { return DriverHost().Module && DriverProc(name) != nullptr; }
  MemHandle MemFileDir(const char* path, MemDirEntry* entries, int selector, int32_t* count,
                       int vintlim) override {
    // Lives only for the duration of the driver call; whatever the driver writes here is dropped.
    int32_t word = 0;
    if (Family() == kLinkFamilyK) {
      auto fn = Proc<MemFileDirKFn>("MEMFILEDIR");
      return fn ? fn(path, &word, entries, selector, count, vintlim) : nullptr;
    }
    auto fn = Proc<MemFileDirOFn>("MEMFILEDIR");
    return fn ? fn(path, &word, entries, selector, count) : nullptr;
  }
  // The handle is a Windows global memory block, so it must go back through GlobalFree, not delete
  // or free, and must not be used afterwards. Null is ignored.
  void FreeHandle(MemHandle handle) override {
    if (handle) GlobalFree(static_cast<HGLOBAL>(handle));
  }
  // Outside family K, vintlim is silently dropped because that form of GETMEMITEM has no parameter
  // for it.
  int GetMemItem(MemHandle handle, int kind, int32_t* code, int32_t* remaining, double* time, double* value,
                 int32_t* flag, double* duration, int vintlim) override {
    if (Family() == kLinkFamilyK) {
      auto fn = Proc<GetMemItemKFn>("GETMEMITEM");
      return fn ? fn(static_cast<HGLOBAL>(handle), kind, code, remaining, time, value, flag, duration, vintlim) : 0;
    }
    auto fn = Proc<GetMemItemOtherFn>("GETMEMITEM");
    return fn ? fn(static_cast<HGLOBAL>(handle), kind, code, remaining, time, value, flag, duration) : 0;
  }
  // Same entry point name as GetMemItem but with five arguments. The family is not checked here,
  // so the caller has to choose this form only for a driver that takes it.
  int GetMemItemO(MemHandle handle, int bank, double* time, double* value, int32_t* code) override {
    auto fn = Proc<GetMemItemOFn>("GETMEMITEM");
    return fn ? fn(static_cast<HGLOBAL>(handle), bank, time, value, code) : 0;
  }
  int MemToFileK(int portCode, void* comPort, uint32_t mask, const char* path, int16_t* flags, int32_t* addresses,
                 void* progress, int speed, int32_t* adrTab, double from, int32_t* clockWarning, int vintlim) override {
    auto fn = Proc<MemToFileKFn>("MEMTOFILE");
    if (!fn || Family() != kLinkFamilyK) return -1;
    // The read-from time goes as the two 32-bit halves of the double.
    uint64_t bits;
    // memcpy copies the bit pattern without breaking aliasing rules. The low half goes first: 1.0
    // is 0x3FF0000000000000, so the driver receives 0 and then 0x3FF00000.
    std::memcpy(&bits, &from, sizeof bits);
    return fn(portCode, comPort, mask, path, flags, addresses, progress, speed, adrTab,
              static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32), clockWarning, vintlim);
  }
  int MemToFileO(int port, const char* path, int speed, int32_t* maskOrList) override {
    auto fn = Proc<MemToFileOFn>("MEMTOFILE");
    if (!fn || Family() == kLinkFamilyK) return -1;
    return fn(port, path, speed, maskOrList);
  }
  int XtractToDbf(MemHandle handle, const char* path, int append, const char* title, int kind, int32_t* warning,
                  int vintlim) override {
    auto fn = Proc<XtractToDbfFn>("XTRACTTODBF");
    return fn ? fn(static_cast<HGLOBAL>(handle), path, append, title, Links().LoadStringCallback(), kind, warning,
                   vintlim)
              : 0;
  }
  int XtractToSpa(MemHandle handle, const char* path, const char* title, int vintlim) override {
    auto fn = Proc<XtractToSpaFn>("XTRACTTOSPA");
    return fn ? fn(static_cast<HGLOBAL>(handle), path, title, vintlim) : 0;
  }
  // The result tells only whether the entry point was found and called; the driver's own return
  // value is discarded.
  int Display(const char* entryPoint, void* owner, MemHandle handle) override {
    auto fn = Proc<DisplayFn>(entryPoint);
    if (!fn) return 0;
    fn(static_cast<HWND>(owner), static_cast<HGLOBAL>(handle), Links().LoadStringCallback());
    return 1;
  }
  int GetFftData(const char* path, int record, double* a, double* b, double* c) override {
    auto fn = Proc<GetFftDataFn>("GETFFTDATA");
    return fn ? fn(path, record, a, b, c) : 0;
  }
  int MonitorFft(int device, double* numbers, int32_t* kinds) override {
    auto fn = Proc<MonitorFftFn>("MONITORFFT");
    return fn ? fn(device, numbers, kinds) : 0;
  }
  int GetDpName(int code, char* description, int size, char* shortName, int eventFlag) override {
    auto fn = Proc<GetDpNameFn>("GETDPNAME");
    if (!fn) return -1;
    return fn(code, description, size, shortName, Links().LoadStringCallback(), eventFlag);
  }
};

}  // namespace

// Built on the first call and kept until the program ends; callers get a reference and must not
// delete it.
MemRecordDriver& ProgramMemDriver() {
  static ProgramDriver driver;
  return driver;
}

// Returns 1 only when a non-empty name was written. With size below 1, out is left untouched;
// otherwise it always ends up terminated, and is empty on failure. Only the low 16 bits of code
// reach the driver, so 0x12345 is looked up as 0x2345. A name too long for out is cut: size 8
// keeps 7 characters.
int DriverDataPointName(int code, char* out, int size) {
  if (size < 1) return 0;
  out[0] = 0;
  if (ProgramMemDriver().Family() != kLinkFamilyK) return 0;
  char description[64] = {};
  char shortName[64] = {};
  if (ProgramMemDriver().GetDpName(code & 0xFFFF, description, 49, shortName, 0) < 0) return 0;
  std::snprintf(out, size, "%s", description);
  return out[0] != 0;
}
