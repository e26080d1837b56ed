/*
 * Binds one measuring family's driver library to the program and forwards calls to its exports,
 * which are looked up by name at the moment of the call. ReadLib comes first: it loads and checks
 * the library, publishes the module and hooks the memory exports into the line and adapter
 * protocols. DrvMonitorOpen then starts live reading, and the DrvMonitor functions for K, R and O
 * turn channel sources into driver requests and leave the answers in the per-channel value texts.
 * The bus address table and speed codes are kept here too, checked or parsed from settings text,
 * and handed to MONITOROPEN. State lives in globals reached through accessor functions.
 */
#include "acquisition/driver_host.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "acquisition/comm_port.h"
#include "acquisition/link_state.h"
#include "common/file_helpers.h"
#include "common/platform.h"
#include "common/text_helpers.h"
#include "common/text_ids.h"
#include "core/shell/trace_log.h"
#include "protocols/akku_protocol.h"
#include "protocols/line_protocol.h"

namespace {
DriverHostState g_driverHost;
DriverLiveTables g_driverLive;
char g_driverValueText[10][kDriverTextSize];
// An entry of -1 is unused; the starting content equals the default CheckAdrTab sets for families
// other than K.
int32_t g_adrTab[kAdrTabSize] = {1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int32_t g_adrTabWorkingCopy[kAdrTabSize];
// Index 1 goes to family K's MONITOROPEN and index 2 to family O's. The starting values match the
// defaults in ParseDevbdValue.
int32_t g_devbdSpeeds[4] = {4, 3, 2, 3};
VersionBoxRecord g_versionBox;
}  // namespace

DriverHostState& DriverHost() { return g_driverHost; }
DriverLiveTables& DriverLive() { return g_driverLive; }
char (&DriverValueText())[10][kDriverTextSize] { return g_driverValueText; }
int32_t (&AdrTab())[kAdrTabSize] { return g_adrTab; }
int32_t (&AdrTabWorkingCopy())[kAdrTabSize] { return g_adrTabWorkingCopy; }
int32_t (&DevbdSpeeds())[4] { return g_devbdSpeeds; }
VersionBoxRecord& VersionBox() { return g_versionBox; }

namespace {

constexpr int kMaxPathText = kMaxPath + 1;
// While this is null, Loader() falls back to the platform's loader.
DriverLoader* g_loader = nullptr;

// Entry points of the libraries, by family where their forms differ.
using DemoFunFn = int(VT_STDCALL*)(int);
using VerFunFn = const char*(VT_STDCALL*)(WindowRef, void*, int, int);
using DemoInitFn = int(VT_STDCALL*)(WindowRef, void*, void*, const char*, int);
using VoidFn = int(VT_STDCALL*)();
using DemoPaintFn = void(VT_STDCALL*)(void*);
using DemoTickFn = int(VT_STDCALL*)(WindowRef);
using DemoCommandFn = int(VT_STDCALL*)(int, int);
using PrinterDcFunFn = void*(VT_STDCALL*)(void*);
using MonitorOpenKFn = int(VT_STDCALL*)(int, ComPort*, int*, int, int32_t*);
using MonitorOpenOFn = int(VT_STDCALL*)(int, int, int);
using MonitorOpenRFn = int(VT_STDCALL*)(int, int*, int32_t*, char*, int32_t*);
using MonitorKFn = void(VT_STDCALL*)(int, int32_t*, char*);
using MonitorRFn = int(VT_STDCALL*)(int, int32_t*, int32_t*, char*, void*, void*, void*, void*, void*);
using MonitorOFn = int(VT_STDCALL*)(char*, int, int);

// The cast is unchecked, so Fn must match the export's real parameters and calling convention. The
// result is null when no library is bound or the name is not found, which is why callers test it
// before calling.
template <typename Fn>
Fn Proc(const char* name) {
  return reinterpret_cast<Fn>(DriverProc(name));
}

bool Demo() { return Links().DemoMode() != 0; }

const int kFamiliesServed[] = {kLinkFamilyA, kLinkFamilyI, kLinkFamilyK, kLinkFamilyO, kLinkFamilyR};

// Data-point ids of family K items 0 to 26.
const int kFamilyKItemIds[27] = {4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                 18, 19, 20, 21, 76, 78, 79, 80, 84, 85, 87, 88, 89};

// Adds a separator only when the folder lacks one, so both "C:\X" and "C:\X\" lead to the same
// path.
void PathInProgramFolder(const char* name, char* out, int size) {
  char folder[kMaxPathText];
  Links().ProgramFolder(folder, sizeof folder);
  int n = static_cast<int>(strlen(folder));
  if (n > 0 && folder[n - 1] != '\\' && folder[n - 1] != '/') AppendBounded(folder, "\\", sizeof folder);
  CopyBounded(out, folder, size);
  AppendBounded(out, name, size);
}

// Takes the module as an argument because the candidate is not yet published in DriverHost() at
// this point; Proc would ask the library still bound. DemoFun(0) must give the interface version
// and DemoFun(1) the build base plus the family index.
int IdentityOk(void* module, int family) {
  auto demoFun = reinterpret_cast<DemoFunFn>(Loader().Find(module, "DemoFun"));
  if (!demoFun) return 0;
  return demoFun(0) == kDriverInterfaceVersionExpected && demoFun(1) == kDriverBuildBase + family;
}

// Family K accepts 2 to 254, the other families 1 to 247. Unused entries (-1) fail here, so
// callers skip them first.
bool ValidAddress(int family, int32_t address) {
  if (family == kLinkFamilyK) return address >= 2 && address <= 254;
  return address >= 1 && address <= 247;
}

// Bit c of the mask stands for channel c; 0x3FF clears ten channels.
void ClearValueTexts(uint32_t mask) {
  for (int channel = 0; channel < kLinkChannels; ++channel)
    if (mask & (1u << channel)) memset(DriverValueText()[channel], 0, kDriverTextSize);
}

}  // namespace

// The loader is not owned here. A bound module is searched and freed through whichever loader is
// current, so exchange loaders while no library is loaded.
DriverLoader* SetDriverLoader(DriverLoader* loader) {
  DriverLoader* old = g_loader;
  g_loader = loader;
  return old;
}

DriverLoader& Loader() { return g_loader ? *g_loader : PlatformDriverLoader(); }

int DriverServesFamily(int family) {
  for (int served : kFamiliesServed)
    if (served == family) return 1;
  return 0;
}

// The letter replaces the star at index 6: family 0 gives A, family 10 gives K. The index is not
// range-checked here.
void DriverFileName(int family, char* out, int size) {
  char name[16] = "VELTD_*.DLL";
  name[6] = static_cast<char>('A' + family);
  CopyBounded(out, name, size);
}

void* DriverProc(const char* name) {
  if (!DriverHost().Module) return nullptr;
  return Loader().Find(DriverHost().Module, name);
}

// ---------------------------------------------------------------------------
// The loaded driver's memory exports as the program's own protocols reach
// them: family R's MEMINF, MEMREAD and GET_ID_TIME for the line protocol's
// memory images, its DETECT for the adapter protocol's unit search, and
// family I's GIVEMEMORYDATA for the scanner units of the readout list.

namespace {

using MemInfFn = int(VT_STDCALL*)(int device);
using DriverProgressFn = int(VT_STDCALL*)(int device, double fraction);
using MemReadFn = int(VT_STDCALL*)(int device, int32_t* model, void** block, int32_t* length,
                                   DriverProgressFn progress);
using GetIdTimeFn = int(VT_STDCALL*)(int device, char* identity, char* date, char* time);
using DetectFn = int(VT_STDCALL*)(uint8_t* out);
using GiveMemoryDataFn = int(VT_STDCALL*)(void* port, int address, int32_t* blocks, int32_t* firstBlock,
                                          int32_t* lastNibble);

// MEMREAD reports its progress through a stdcall callback; the protocol's
// progress function of the running read answers it.
MemProgress g_progress = nullptr;
// The library's callback has no context argument, so the running read's progress function is found
// through g_progress; without one the answer is 0.
int VT_STDCALL ProgressThunk(int device, double fraction) { return g_progress ? g_progress(device, fraction) : 0; }

// A missing export gives -1 here, not the 0 that most wrappers use.
int MemInf(int device) {
  const auto memInf = Proc<MemInfFn>("MEMINF");
  return memInf ? memInf(device) : -1;
}

// The image is handed over as a global memory block of the image's size;
// MEMREAD enlarges it and appends the memory. Whatever it did, the block is
// freed here, after its contents were copied.
int MemRead(int device, int* model, std::vector<uint8_t>* image, MemProgress progress) {
  const auto memRead = Proc<MemReadFn>("MEMREAD");
  // These early exits leave *model unwritten; after the driver call it is written even on failure,
  // as -1 if the driver set nothing.
  if (!memRead || image->empty()) return 0;
  DriverLoader& loader = Loader();
  void* block = loader.AllocBlock(image->size());
  if (!block) return 0;
  // Passes the current size in and receives the total size back.
  int32_t length = static_cast<int32_t>(image->size());
  int32_t modelIndex = -1;
  // Set just for the duration of the call, so a read must not be started from within another
  // read's progress callback.
  g_progress = progress;
  int result = memRead(device, &modelIndex, &block, &length, progress ? &ProgressThunk : nullptr);
  g_progress = nullptr;
  // A reported length below the starting size is refused, since the driver is meant to append to
  // the image.
  if (result && block && length >= static_cast<int32_t>(image->size())) {
    size_t size = 0;
    const uint8_t* data = static_cast<const uint8_t*>(loader.LockBlock(block, &size));
    // The locked block's real size is compared with the reported length before copying, so a
    // length larger than the block is never used to read past its end.
    if (data && size >= static_cast<size_t>(length)) {
      // The bytes already in the image stay as they were and just the appended part is copied.
      // With 100 bytes at the start and a length of 1124, bytes 100 to 1123 come from the block.
      const size_t head = image->size();
      image->resize(static_cast<size_t>(length));
      std::memcpy(image->data() + head, data + head, static_cast<size_t>(length) - head);
    } else {
      result = 0;
    }
    if (data) loader.UnlockBlock(block);
  } else {
    result = 0;
  }
  // The driver receives the handle by address and may replace it when enlarging, so the value it
  // left behind is freed, not the one first allocated.
  if (block) loader.FreeHandle(block);
  *model = modelIndex;
  return result ? 1 : 0;
}

int GetIdTime(int device, char* identity, char* date, char* time) {
  const auto getIdTime = Proc<GetIdTimeFn>("GET_ID_TIME");
  return getIdTime && getIdTime(device, identity, date, time) ? 1 : 0;
}

// DETECT writes the device numbers 1..n as bytes (at most ten meters).
int DetectR(int* out, int capacity) {
  const auto detect = Proc<DetectFn>("DETECT");
  if (!detect) return 0;
  uint8_t numbers[32] = {};
  int n = detect(numbers);
  // The count is cut to the local buffer and to the caller's capacity; a negative count skips the
  // loop and becomes 0.
  if (n > 32) n = 32;
  if (n > capacity) n = capacity;
  for (int i = 0; i < n; ++i) out[i] = numbers[i];
  return n < 0 ? 0 : n;
}

int GiveMemoryData(BusLink& link, int address, int32_t* lastNibble) {
  const auto give = Proc<GiveMemoryDataFn>("GIVEMEMORYDATA");
  if (!give) return 0;
  // The export fills three values, but the caller gets just the last one, and *lastNibble stays
  // untouched on failure.
  int32_t blocks = 0, first = 0, last = 0;
  if (!give(link.NativePort(), address, &blocks, &first, &last)) return 0;
  *lastNibble = last;
  return 1;
}

// The adapter units' year check.
void AdapterWarning(int textId) { LinkMessage(Links().FocusWindow(), kMbOk | kMbIconWarning, textId); }

// Tells the protocols which family is selected and connects them to the
// loaded driver's memory exports (each call looks its export up by name).
void ConnectDriverMemoryExports(int family) {
  // The hooks are set whatever the family. Where the bound library lacks an export, the wrapper
  // answers -1 or 0.
  LineProtocolState& line = LineState();
  line.Family = family;
  line.FamilyR.MemInf = &MemInf;
  line.FamilyR.MemRead = &MemRead;
  line.FamilyR.GetIdTime = &GetIdTime;
  AkkuLinkState& akku = AkkuState();
  akku.Family = family;
  akku.DetectR = &DetectR;
  akku.GiveMemoryData = &GiveMemoryData;
  akku.Warn = &AdapterWarning;
}

}  // namespace

// Returns 1 when the family's library is bound, and also in show state 3, where nothing is
// changed. After a 0 either the previous family is still bound, or no library is and the main
// window has been destroyed.
int ReadLib(int family) {
  // The demonstration show swaps the library itself; a family change waits.
  if (Links().ShowState() == 3) return 1;

  // A library of another family is loaded and checked before the bound one is
  // let go, so that a library that fails its check leaves the old family
  // working. Reloading the bound family's own file starts it afresh.
  void* previous = DriverHost().Module;
  int previousFamily = DriverHost().LoadedFamily;
  // The pattern is overwritten before the new file is checked, so a copy is needed to keep it in
  // step with the old library if that one stays.
  char previousPattern[sizeof DriverHost().Pattern];
  memcpy(previousPattern, DriverHost().Pattern, sizeof previousPattern);
  // Windows only raises the use count when a loaded file is loaded again, so a fresh start needs
  // the free first. The price is that a failed reload has no library to fall back on.
  if (previous && previousFamily == family) {
    Loader().Free(previous);
    previous = nullptr;
    DriverHost().Module = nullptr;
    DriverHost().LoadedFamily = -1;
  }

  // An index without a letter names no file; it is refused below like any
  // family the program does not serve.
  DriverHost().Pattern[6] = family >= 0 && family < 26 ? static_cast<char>('A' + family) : '?';
  char path[kMaxPathText];
  PathInProgramFolder(DriverHost().Pattern, path, sizeof path);
  Links().WaitCursor(1);
  void* module = DriverHost().Pattern[6] != '?' ? Loader().Load(path) : nullptr;
  Links().WaitCursor(0);

  int failure = 0;
  // A file may exist for a letter the program does not serve; it is then loaded but still refused,
  // and freed below.
  if (!module || !DriverServesFamily(family)) {
    failure = text_id::kDriverLibraryMissing;
  } else if (!IdentityOk(module, family)) {
    failure = text_id::kDriverLibraryWrong;
  }
  if (failure) {
    if (module) Loader().Free(module);
    // Shown before the old pattern is restored, so the message names the file that failed.
    LinkMessage(nullptr, kMbOk | kMbIconWarning | kMbTaskModal, failure, DriverHost().Pattern);
    if (previous) {
      memcpy(DriverHost().Pattern, previousPattern, sizeof previousPattern);
      return 0;
    }
    DriverHost().Module = nullptr;
    DriverHost().LoadedFamily = -1;
    Links().DestroyMainWindow();
    return 0;
  }

  if (previous) Loader().Free(previous);
  // The module must be published before the calls below, because DrvDemoFun, Proc and DrvVerFun
  // find their exports through it.
  DriverHost().Module = module;
  DriverHost().LoadedFamily = family;
  DriverHost().FamilyNameIds[family] = DrvDemoFun(2);
  ConnectDriverMemoryExports(family);
  if (auto printerDcFun = Proc<PrinterDcFunFn>("PRINTERDCFUN")) printerDcFun(Links().PrinterDcCallback());
  DrvVerFun();
  return 1;
}

// Does not stop a running measurement or demonstration. DrvMonitorClose and DrvDemoFree have to
// run earlier, since afterwards their exports can no longer be found.
void UnloadDriver() {
  if (DriverHost().Module) Loader().Free(DriverHost().Module);
  DriverHost().Module = nullptr;
  DriverHost().LoadedFamily = -1;
}

// ---------------------------------------------------------------------------
// Frame entry points

int DrvDemoInit(int mode, int language) {
  auto demoInit = Proc<DemoInitFn>("DemoInit");
  if (!demoInit) return 0;
  // Mode 0 hands over window, instance, text callback and program folder; other modes pass nulls
  // and just the language.
  if (mode == 0) {
    char folder[kMaxPathText];
    Links().ProgramFolder(folder, sizeof folder);
    return demoInit(Links().MainWindow(), Links().ProgramInstance(), Links().LoadStringCallback(), folder,
                    language);
  }
  return demoInit(nullptr, nullptr, nullptr, nullptr, language);
}

// The settings snapshot is restored and demo mode left even when the library has no DemoFree.
void DrvDemoFree() {
  Links().DestroyDemoPopup();
  if (auto demoFree = Proc<VoidFn>("DemoFree")) demoFree();
  Links().RestoreIniSnapshot();
  Links().LeaveDemoMode();
}

void DrvDemoPaint(void* dc) {
  if (auto demoPaint = Proc<DemoPaintFn>("DemoPaint")) demoPaint(dc);
}

int DrvDemoTick() {
  auto demoTick = Proc<DemoTickFn>("DemoTick");
  return demoTick ? demoTick(Links().MainWindow()) : 0;
}

int DrvDemoCommand(int command, int argument) {
  auto demoCommand = Proc<DemoCommandFn>("DemoCommand");
  return demoCommand ? demoCommand(command, argument) : 0;
}

int DrvDemoFun(int n) {
  auto demoFun = Proc<DemoFunFn>("DemoFun");
  return demoFun ? demoFun(n) : 0;
}

// Hands the library its LED callback and the trace and option settings. The version text it
// returns is ignored here; VersionBoxText asks for it with null arguments.
void DrvVerFun() {
  if (auto verFun = Proc<VerFunFn>("VerFun"))
    verFun(Links().MainWindow(), reinterpret_cast<void*>(&SetCommLedFar), Links().TraceOff(),
           Links().OptionBits());
}

int DrvCheckIC() {
  auto checkIc = Proc<VoidFn>("CheckIC");
  return checkIc ? checkIc() : 0;
}

// ---------------------------------------------------------------------------
// Live reading through the driver

int RemotePortCode() {
  // Codes that stand in for a port index when the connection is not direct: 1000 for a modem,
  // otherwise 2001 or 2000 depending on tunnel mode.
  if (LinkConnectionType() == kConnectionModem) return 1000;
  return Links().NetBoxTunnelMode() ? 2001 : 2000;
}

// An interval of 0.2 gives 3, 0.5 gives 4, and 1.0 or more gives 5, as does zero. The tolerance
// keeps rounding noise from dropping a value into the class below: 0.49999999 still counts as 0.5.
int FamilyORateCode(double interval) {
  constexpr double kTolerance = 1e-7;
  if (interval > -kTolerance && interval < kTolerance) return 5;
  if (interval < 0.5 - kTolerance) return 3;
  if (interval < 1.0 - kTolerance) return 4;
  return 5;
}

// Items 0 to 26 come from the table, 27 to 149 map to 132 to 254, and 150 upward start at 260. A
// negative item gives 0, the value that also ends an id list in DrvMonitorK.
int FamilyKDataPoint(int item) {
  if (item < 0) return 0;
  if (item <= 26) return kFamilyKItemIds[item];
  if (item <= 149) return item + 105;
  return item + 110;
}

// Family K packs 273 items per bus slot, so source 300 asks for slot 1. Family R indexes its 10 by
// 32 item table directly. Sources beyond the tables give 0, and other families count any
// non-negative source as present.
int DriverItemState(int family, int32_t source) {
  if (source < 0) return 0;
  if (family == kLinkFamilyK) {
    int slot = source / 273;
    return slot < 10 ? DriverLive().Found[slot] : 0;
  }
  if (family == kLinkFamilyR) return source < 10 * 32 ? DriverLive().ItemState[source] : 0;
  return 1;
}

// Returns the driver's positive result, or 0 after a failure. A negative portIndex skips the port
// checks and reaches the driver as it is.
int DrvMonitorOpen(int portIndex, ComPort* link) {
  if (!DriverHost().Module) return 0;
  int family = LinkFamily();
  int code = portIndex;
  if (portIndex >= 0) {
    if (LinkConnectionType() != kConnectionDirect) {
      if (!link) return 0;
      code = RemotePortCode();
    } else if (!ProbeCommPort(portIndex)) {
      // The reason goes to the user (in the automatic mode to its result
      // file), as for the adapter families' ports.
      LinkMessage(Links().FocusWindow(), kMbOk | kMbIconWarning, text_id::kLinkPortNotOpened, portIndex + 1);
      return 0;
    }
  }

  int result;
  if (family == kLinkFamilyK) {
    auto open = Proc<MonitorOpenKFn>("MONITOROPEN");
    if (!open) return 0;
    // Cleared before opening so that slots found in an earlier session do not still count as
    // present in DriverItemState.
    memset(DriverLive().Found, 0, sizeof DriverLive().Found);
    result = open(code, link, DriverLive().Found, DevbdSpeeds()[1], AdrTab());
  } else if (family == kLinkFamilyO) {
    auto open = Proc<MonitorOpenOFn>("MONITOROPEN");
    if (!open) return 0;
    result = open(code, DevbdSpeeds()[2], FamilyORateCode(Links().SamplingInterval()));
  } else if (family == kLinkFamilyR) {
    auto open = Proc<MonitorOpenRFn>("MONITOROPEN");
    if (!open) return 0;
    memset(DriverLive().ItemState, 0, sizeof DriverLive().ItemState);
    // Family R receives a negative code unchanged but no port number: port 3 and the remote code
    // 2000 both arrive as 0.
    result = open(code < 0 ? code : 0, DriverLive().ItemState, FamilyRSourceTable(),
                  &DriverLive().Names[0][0][0], SelComList());
  } else {
    return 0;
  }

  // In demo mode a result of zero or less is returned as 0 without a message.
  if (Demo()) return result >= 0 ? result : 0;
  if (result > 0) return result;
  WindowRef owner = Links().FocusWindow();
  if (family == kLinkFamilyO && result == -2) {
    LinkMessage(owner, kMbOk | kMbIconWarning, text_id::kLinkFamilyONoLine);
  } else if (family == kLinkFamilyK) {
    LinkMessage(owner, kMbOk | kMbIconInformation, text_id::kLinkNoBusDevice);
  } else {
    char format[256];
    char text[300];
    // The text is assembled by hand so that the suffix can be added when a SEL-COM list is in use.
    Links().LoadText(text_id::kLinkNoMeters, format, sizeof format);
    CopyBounded(text, format, sizeof text);
    if (SelComList()) AppendBounded(text, " (SEL-COM)", sizeof text);
    Links().ShowMessage(owner, text_id::kLinkNoMeters, text, kMbOk | kMbIconInformation);
  }
  return 0;
}

// Makes one driver call per bus slot, gathering the channels that read from it. Source 550 means
// slot 2, item 4, which FamilyKDataPoint turns into id 8.
int DrvMonitorK(uint32_t mask) {
  auto monitor = Proc<MonitorKFn>("MONITOR");
  if (!monitor) return 0;
  // Clears the channels outside the mask as well, so one that is no longer read, or has no source,
  // does not keep an old text.
  ClearValueTexts(0x3FF);
  for (int slot = 0; slot < 10; ++slot) {
    int32_t ids[10] = {};
    int channels[10];
    int count = 0;
    for (int channel = 0; channel < kLinkChannels && count < 10; ++channel) {
      if (!(mask & (1u << channel))) continue;
      int32_t source = LinkChannelSource(channel);
      if (source < 0 || source / 273 != slot) continue;
      // Remembers which channel asked for the k-th id, because the answers come back in request
      // order.
      channels[count] = channel;
      ids[count++] = FamilyKDataPoint(source % 273);
    }
    if (count == 0) continue;
    // A 0 ends the id list unless all ten places are taken.
    if (count < 10) ids[count] = 0;
    char area[150] = {};
    monitor(slot, ids, area);
    for (int k = 0; k < count; ++k) {
      // Answers are fields of 15 bytes without a guaranteed NUL, so one is added behind the copy.
      memcpy(DriverValueText()[channels[k]], area + 15 * k, 15);
      DriverValueText()[channels[k]][15] = 0;
    }
  }
  return 1;
}

// One call covers the selected channels. A source holds the device times 32 plus the item: source
// 70 is device 2, item 6.
int DrvMonitorR(uint32_t mask) {
  auto monitor = Proc<MonitorRFn>("MONITOR");
  if (!monitor) return 0;
  int32_t devices[10] = {};
  int32_t items[10] = {};
  int channels[10];
  int count = 0;
  for (int channel = 0; channel < kLinkChannels; ++channel) {
    if (!(mask & (1u << channel))) continue;
    int32_t source = LinkChannelSource(channel);
    channels[count] = channel;
    devices[count] = source / 32;
    items[count++] = source % 32;
  }
  // Zero-filled, so a field the driver leaves alone becomes an empty text.
  char values[10][20] = {};
  monitor(count, devices, items, &values[0][0], nullptr, nullptr, nullptr, nullptr, nullptr);
  for (int k = 0; k < count; ++k) {
    memcpy(DriverValueText()[channels[k]], values[k], 19);
    DriverValueText()[channels[k]][19] = 0;
  }
  return 1;
}

// Reads channel by channel and stops with 0 at the first result that is not positive. Channels
// after it keep the empty text set at the start of the round.
int DrvMonitorO(uint32_t mask, int start) {
  auto monitor = Proc<MonitorOFn>("MONITOR");
  if (!monitor) return 0;
  ClearValueTexts(mask);
  for (int channel = 0; channel < kLinkChannels; ++channel) {
    if (!(mask & (1u << channel))) continue;
    // On a start, the channel gets an extra call without a text buffer before its first value is
    // fetched.
    if (start) monitor(nullptr, 1, channel);
    int result = monitor(DriverValueText()[channel], 0, channel);
    DriverValueText()[channel][kDriverTextSize - 1] = 0;
    if (result <= 0) return 0;
  }
  return 1;
}

void DrvMonitorClose() {
  if (auto close = Proc<VoidFn>("MONITORCLOSE")) close();
}

// ---------------------------------------------------------------------------
// Bus address table

int CheckAdrTab(int validate, WindowRef parent) {
  // Has three uses: automatic mode installs its single address unchecked, validate 0 writes the
  // family's defaults, and otherwise the table is checked and compacted. Returns 0, or the 1-based
  // position of the entry refused in the dialog.
  int family = LinkFamily();
  if (Links().AutoMode()) {
    AdrTab()[0] = Links().AutoModeAddress();
    for (int i = 1; i < kAdrTabSize; ++i) AdrTab()[i] = -1;
    return 0;
  }
  if (!validate) {
    for (int i = 0; i < kAdrTabSize; ++i) {
      if (family == kLinkFamilyK)
        AdrTab()[i] = i < 9 ? 2 + i : 254;
      else
        AdrTab()[i] = i == 0 ? 1 : -1;
    }
    return 0;
  }
  int32_t kept[kAdrTabSize];
  int count = 0;
  for (int i = 0; i < kAdrTabSize; ++i) {
    int32_t address = AdrTab()[i];
    if (address < 0) continue;
    int problem = 0;
    if (!ValidAddress(family, address)) {
      problem = text_id::kAdrOutOfRange;
    } else {
      for (int k = 0; k < count; ++k)
        if (kept[k] == address) problem = text_id::kAdrUsedTwice;
    }
    if (problem) {
      // The bad entry is erased either way. With a parent window the first problem is reported and
      // ends the check, leaving the table uncompacted; without one the entry is silently dropped
      // and checking goes on.
      AdrTab()[i] = -1;
      if (parent) {
        LinkMessage(parent, kMbOk | kMbIconError, problem);
        return i + 1;
      }
      continue;
    }
    kept[count++] = address;
  }
  // The table never ends up empty: family K falls back to address 2, the others to 1.
  if (count == 0) kept[count++] = family == kLinkFamilyK ? 2 : 1;
  // Moves valid addresses to the front in their old order. For family A, 5, -1, 5, 300 becomes 5
  // followed by -1 entries.
  for (int i = 0; i < kAdrTabSize; ++i) AdrTab()[i] = i < count ? kept[i] : -1;
  return 0;
}

// Accepts one unsigned number up to 254 with blanks around it; "17 " gives 17, while "17x", "-3",
// "300" and empty or null text mark the entry unused. The family's own range is left to
// CheckAdrTab, so 0 passes here.
void ParseDevadrValue(int entry, const char* text) {
  if (entry < 0 || entry >= kAdrTabSize) return;
  const char* p = text ? text : "";
  while (*p && IsBlank(*p)) ++p;
  long value = -1;
  if (isdigit(static_cast<unsigned char>(*p))) {
    char* end = nullptr;
    value = strtol(p, &end, 10);
    while (*end && IsBlank(*end)) ++end;
    if (*end || value > 254) value = -1;
  }
  AdrTab()[entry] = static_cast<int32_t>(value);
}

// Returns 0 and leaves the buffer untouched for an unused entry.
int FormatDevadrValue(int entry, char* out, int size) {
  if (entry < 0 || entry >= kAdrTabSize || AdrTab()[entry] < 0 || size <= 0) return 0;
  snprintf(out, static_cast<size_t>(size), "%d", static_cast<int>(AdrTab()[entry]));
  return 1;
}

// Reads four words, each judged for its own place, so a bad word costs just that place its value.
// "1 x 9 0" gives 1, 3, 2, 0, because x and 9 fall back to the defaults. Missing words do the
// same.
void ParseDevbdValue(const char* text) {
  static const int kDefaults[4] = {4, 3, 2, 3};
  static const int kLimits[4] = {4, 3, 2, 3};
  const char* p = text ? text : "";
  for (int i = 0; i < 4; ++i) {
    while (*p && IsBlank(*p)) ++p;
    int value = kDefaults[i];
    if (*p) {
      char* end = nullptr;
      long number = strtol(p, &end, 10);
      // The number has to fill the whole word, so "2x" is refused and not read as 2.
      if (end != p && (*end == 0 || IsBlank(*end)) && number >= 0 && number <= kLimits[i])
        value = static_cast<int>(number);
      while (*p && !IsBlank(*p)) ++p;  // on to the next word, whatever this one was
    }
    DevbdSpeeds()[i] = value;
  }
}

// Writes the four codes in the order and with the blanks that ParseDevbdValue reads back.
void FormatDevbdValue(char* out, int size) {
  if (size > 0)
    snprintf(out, static_cast<size_t>(size), "%d %d %d %d", static_cast<int>(DevbdSpeeds()[0]),
             static_cast<int>(DevbdSpeeds()[1]), static_cast<int>(DevbdSpeeds()[2]),
             static_cast<int>(DevbdSpeeds()[3]));
}

int EditAdrTab() {
  // The dialog works on the live table, so a change is detected by comparing it with this copy.
  int32_t before[kAdrTabSize];
  memcpy(before, AdrTab(), sizeof before);
  Links().RunDialog(Links().FocusWindow(), 11400, AdrTabDialogProc());
  return memcmp(before, AdrTab(), sizeof before) != 0;
}

// The caller's table must hold kAdrTabSize entries. It replaces the program's own table for the
// dialog, and the edited result stays in both. Returns 1 when the edit changed something.
extern "C" int VT_STDCALL SetAdrTabExt(WindowRef owner, int32_t* table) {
  if (!table) return 0;
  int32_t saved[kAdrTabSize];
  memcpy(saved, table, sizeof saved);
  memcpy(AdrTab(), table, sizeof saved);
  Links().RunDialog(owner, 11400, AdrTabDialogProc());
  memcpy(table, AdrTab(), sizeof saved);
  return memcmp(table, saved, sizeof saved) != 0;
}

// ---------------------------------------------------------------------------
// The hidden information box

namespace {
// Virtual-key codes of letters are their capitals.
const char kHiddenKeys[9] = "VELTRANO";
}  // namespace

void VersionBoxText(char* out, int size) {
  // The host may give the language file with its folder; the code is the
  // file's own name without its first five letters ("MULTIENG.DLS").
  char language[kMaxPathText];
  Links().LanguageFileName(language, sizeof language);
  const char* name = language;
  for (const char* p = language; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  const char* code = strlen(name) > 5 ? name + 5 : "";
  char label[20];
  Links().LanguageLabel(label, sizeof label);
  const char* driverText = "---";
  char driver[24];
  using VerFunZeroFn = const char*(VT_STDCALL*)(void*, void*, int, int);
  if (auto verFun = Proc<VerFunZeroFn>("VerFun")) {
    const char* version = verFun(nullptr, nullptr, 0, 0);
    driverText = "???";
    if (version) {
      // Counting stops at 21, so a text without an early NUL is not followed further, and what is
      // accepted fits the buffer with its terminator.
      size_t n = 0;
      while (n < 21 && version[n]) ++n;
      if (n < 21) {
        memcpy(driver, version, n);
        driver[n] = 0;
        driverText = driver;
      }
    }
  }
  snprintf(out, static_cast<size_t>(size), "%s,%c%s\nL: %s\nD: %s", code, 'A' + LinkFamily(),
           Demo() ? " (DEMO)" : "", label[0] ? label : "---", driverText);
}

void CheckHiddenKeys(int key) {
  // If keys are delivered while the box is being shown, the nested call returns here and cannot
  // disturb the position or open a second box.
  if (VersionBox().Busy) return;
  VersionBox().Busy = 1;
  // Position stays between 0 and 7, so the terminator is never compared. A wrong key resets the
  // sequence and is not itself tried as a first letter: after V, V the next key must be V again.
  if (key != 0 && key == kHiddenKeys[VersionBox().Position]) {
    if (++VersionBox().Position == 8) {
      // Reset before the box appears, so the full word has to be typed again for the next one.
      VersionBox().Position = 0;
      char text[160];
      VersionBoxText(text, sizeof text);
      Links().ShowMessage(Links().FocusWindow(), 0, text, kMbOk | kMbIconInformation);
    }
  } else {
    VersionBox().Position = 0;
  }
  VersionBox().Busy = 0;
}
