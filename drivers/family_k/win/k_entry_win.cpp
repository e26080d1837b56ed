// The family K library's entry points as the main program binds them: the
// set-up dialog (ECONENTRY) and the automatic mode's commands (AUTOSETUP),
// the live reading (MONITOROPEN, MONITOR, MONITORCLOSE), the memory readout into
// the memory data file (MEMTOFILE) and the service of that file (MEMFILEDIR,
// GETMEMITEM, GETFFTDATA, GETDPNAME), the record exports (XTRACTTODBF,
// XTRACTTOSPA) and the stored daily values and statistics (DISPLAYDAILY,
// DISPLAYSTAT); the library's attach and detach handling.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/mem_dir_entry.h"
#include "drivers/family_k/bus_session.h"
#include "drivers/family_k/device_commands.h"
#include "drivers/family_k/found_devices.h"
#include "drivers/family_k/mem_file.h"
#include "drivers/family_k/parameter_db.h"
#include "drivers/family_k/point_names.h"
#include "drivers/family_k/record_exports.h"
#include "drivers/family_k/win/borrowed_link_win.h"
#include "drivers/family_k/win/bus_box_win.h"
#include "drivers/family_k/win/bus_port_win.h"
#include "drivers/family_k/win/k_trace_win.h"
#include "drivers/family_k/win/setup_dialog_win.h"
#include "drivers/family_k/win/stored_pages_win.h"
#include "drivers/frame/driver_frame.h"

struct ComPort;

namespace {

// The main program's progress callback of a memory readout: (address,
// running count); 1 asks to stop.
typedef int(__stdcall* TslInfProcFn)(unsigned address, double count);

struct LibraryState {
  HINSTANCE instance = nullptr;
  int slotMap[kAddressListSize] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  TslInfProcFn progress = nullptr;
};
LibraryState g_library;

// Holds a movable memory block locked for the length of one call.
class LockedRecord {
 public:
  explicit LockedRecord(HGLOBAL handle) : handle_(handle), data_(handle ? GlobalLock(handle) : nullptr) {}
  ~LockedRecord() {
    if (data_) GlobalUnlock(handle_);
  }
  LockedRecord(const LockedRecord&) = delete;
  LockedRecord& operator=(const LockedRecord&) = delete;
  uint8_t* data() const { return static_cast<uint8_t*>(data_); }
  size_t size() const { return data_ ? GlobalSize(handle_) : 0; }

 private:
  HGLOBAL handle_;
  void* data_;
};

void WaitCursor(bool on) { SetCursor(LoadCursor(nullptr, on ? IDC_WAIT : IDC_ARROW)); }

// Lets the application's waiting messages through (the readout's progress
// dialog and its cancel button), a bounded number per call.
void PumpMessages() {
  MSG msg;
  for (int i = 0; i < 200 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void ReleasePort(BusTransport* port) { ReleaseBusPort(port); }
BusTransport* OpenPort(int index, int speed) { return OpenBusPort(index, speed); }

int Progress(int address, double count) {
  return g_library.progress ? g_library.progress(static_cast<unsigned>(address), count) : 0;
}

// The field names of the dBASE tables, from the library's string resources.
int FieldName(int id, char* out, int size) { return LoadStringA(g_library.instance, id, out, size); }

// The PC's local date and time for the devices' clocks.
void LocalClock(PcLocalTime* out) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  out->year = t.wYear;
  out->month = t.wMonth;
  out->day = t.wDay;
  out->hour = t.wHour;
  out->minute = t.wMinute;
  out->second = t.wSecond;
  out->milliseconds = t.wMilliseconds;
}

double CutOffTime(uint32_t low, uint32_t high) {
  const uint64_t bits = (static_cast<uint64_t>(high) << 32) | low;
  double time;
  memcpy(&time, &bits, sizeof time);
  return time;
}

// The library's start and end: its instance, the GMT clock of its C
// library, the session's platform services and the link's trace; at the end
// the register dump and the network box client.
void DllEntry(DWORD reason) {
  if (reason == DLL_PROCESS_ATTACH) {
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&DllEntry), &self);
    g_library.instance = self;
    _putenv("TZ=GMT0");
    _tzset();
    SessionHooks().openPort = OpenPort;
    SessionHooks().releasePort = ReleasePort;
    SessionHooks().waitCursor = WaitCursor;
    SessionHooks().pumpMessages = PumpMessages;
    BusLink().lamp = FrameSetCommLed;
    BusLink().trace = LinkTraceSink;
    SetParameterDbFieldNames(FieldName);
    SetPcClock(LocalClock);
  } else if (reason == DLL_PROCESS_DETACH) {
    // The frame's own detach closes the network box client afterwards.
    DumpRegisterImage();
    CloseDriverTrace();
  }
}

struct LibraryLifetime {
  LibraryLifetime() { DllEntry(DLL_PROCESS_ATTACH); }
  ~LibraryLifetime() { DllEntry(DLL_PROCESS_DETACH); }
};
LibraryLifetime g_lifetime;

}  // namespace

// The bus transport of a port code: the box's tunnel or script runner, the
// main program's port, or none (the driver's own port is opened by the
// connection; demonstration mode needs none).
BusTransport* TransportFor(int portCode, void* comPort) {
  BusLink().script = nullptr;
  if (portCode == 2000) {
    BusLink().script = BoxScriptRunner();
    return BoxTunnelPort();
  }
  if (portCode == 2001) return BoxTunnelPort();
  if (portCode >= 1000) return BorrowedBusPort(static_cast<ComPort*>(comPort));
  return nullptr;
}

// Whether COM<index + 1> can be opened now (named as the driver opens it).
int ProbeComPort(int index) {
  if (index < 0 || index > 8) return 0;
  char name[16];
  snprintf(name, sizeof name, "\\\\.\\COM%c", '1' + index);
  HANDLE handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(handle);
  return 1;
}

extern "C" {

int __stdcall ECONENTRY(HWND owner, LoadStringFn texts, int portCode, void* comPort, int32_t* speed, int32_t* list,
                        void* addressEditor, void* dialogTips) {
  OpenDriverTrace();
  DriverTrace(">>SETUP\r\n");
  const int result =
      RunSetupDialog(owner, g_library.instance, texts, portCode, speed, TransportFor(portCode, comPort), list,
                     reinterpret_cast<AddressEditorFn>(addressEditor), reinterpret_cast<DlgInitTipFn>(dialogTips));
  DisconnectBus();
  DriverTrace("<<\r\n");
  CloseDriverTrace();
  return result;
}

int __stdcall AUTOSETUP(int letter, int portCode, void* comPort, int speed, int address, const char* path,
                        LoadStringFn texts) {
  OpenDriverTrace();
  DriverTrace(">>TSL AUTO %c\r\n", letter);
  if (texts) SetDriverTexts(texts);
  WaitCursor(true);
  const int result = RunAutoSetup(letter, portCode, TransportFor(portCode, comPort), speed, address, path, texts);
  WaitCursor(false);
  DriverTrace("<<%d\r\n", result);
  CloseDriverTrace();
  return result;
}

int __stdcall MONITOROPEN(int portCode, void* comPort, int32_t* found, int speed, int32_t* list) {
  OpenDriverTrace();
  DriverTrace(">>MONITOROPEN\r\n");
  if (portCode >= 0 && portCode <= 999 && !ProbeComPort(portCode)) {
    CloseDriverTrace();
    return -1;
  }
  WaitCursor(true);
  ConnectBus(portCode, speed, TransportFor(portCode, comPort), list);
  const int highest = MapMonitorSlots(list, g_library.slotMap, found);
  WaitCursor(false);
  return highest;
}

void __stdcall MONITOR(int slot, const int32_t* codes, char* out) {
  DriverTrace(">>MONITOR (%ld)\r\n", static_cast<long>(GetTickCount()));
  FoundDevices().parameterSource = 0;
  const int device = slot >= 0 && slot < kAddressListSize ? g_library.slotMap[slot] : -1;
  if (device >= 0 && SelectDevice(device)) ReadMonitorPoints(codes, out);
  DriverTrace("<< (%ld)\r\n", static_cast<long>(GetTickCount()));
}

int __stdcall MONITORCLOSE() {
  DisconnectBus();
  for (int& s : g_library.slotMap) s = -1;
  DriverTrace("<<\r\n");
  CloseDriverTrace();
  return 0;
}

int __stdcall MEMTOFILE(int portCode, void* comPort, uint32_t mask, const char* path, int16_t* info,
                        int32_t* addresses, TslInfProcFn progress, int speed, int32_t* list, uint32_t cutLow,
                        uint32_t cutHigh, int32_t* clockFlag, int vintlim) {
  if (clockFlag) *clockFlag = 0;
  OpenDriverTrace();
  if (portCode >= 0 && portCode <= 999) {
    DriverTrace("port:%d, speed:%d\r\n", portCode, speed);
    if (!ProbeComPort(portCode)) {
      CloseDriverTrace();
      return -1;
    }
  }
  WaitCursor(true);
  DriverTrace(">>MEMTOF-DETECT\r\n");
  int n = ConnectBus(portCode, speed, TransportFor(portCode, comPort), list);
  DriverTrace("<<\r\n");
  WaitCursor(false);
  if (n > kMaxStoredDevices) n = kMaxStoredDevices;
  if (info && addresses) {
    for (int i = 0; i < n; ++i) {
      int16_t* entry = info + 3 * i;
      addresses[i] = DeviceMemoryInfo(i, entry);
      const int clock = addresses[i] ? ClockWithinLimit(i, 864000) : -1;
      if (clock < 0) {
        entry[0] = entry[1] = entry[2] = 0;
        addresses[i] = 0;
      } else if (clock == 0 && clockFlag) {
        *clockFlag = 1;
      }
    }
  }
  int result = n;
  if (path && mask && n > 0) {
    DriverTrace(">>MEMTOF-STORE\r\n");
    g_library.progress = progress;
    const int stored = StoreSelectedDevices(path, 0, mask, Progress, CutOffTime(cutLow, cutHigh), vintlim);
    g_library.progress = nullptr;
    DriverTrace("ret:%d<<\r\n", stored);
    if (stored <= 0) result = stored;
  }
  DisconnectBus();
  CloseDriverTrace();
  return result;
}

HGLOBAL __stdcall MEMFILEDIR(const char* path, void*, MemDirEntry* entries, int selector, int32_t* count,
                             int vintlim) {
  OpenDriverTrace();
  std::vector<uint8_t> record;
  if (path) record = MemFileDirectory(path, entries, selector, count, vintlim);
  CloseDriverTrace();
  if (record.empty()) return nullptr;
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, record.size());
  if (!handle) return nullptr;
  if (void* p = GlobalLock(handle)) {
    memcpy(p, record.data(), record.size());
    GlobalUnlock(handle);
    return handle;
  }
  GlobalFree(handle);
  return nullptr;
}

int __stdcall GETMEMITEM(HGLOBAL record, int kind, int32_t* code, int32_t* remaining, double* time, double* value,
                         int32_t* unit, double* duration, int vintlim) {
  LockedRecord locked(record);
  if (!locked.data()) return 0;
  MemItemOut item;
  if (duration) item.duration = *duration;
  if (!NextMemItem(locked.data(), locked.size(), kind, &item, vintlim)) return 0;
  if (code) *code = item.code;
  if (remaining) *remaining = item.remaining;
  if (time) *time = item.time;
  if (value) *value = item.value;
  if (unit) *unit = item.unit;
  if (duration && kind == 0) *duration = item.duration;
  return 1;
}

int __stdcall GETFFTDATA(const char* path, int index, double* u, double* x, double* y) {
  std::vector<uint8_t> record = path ? LoadMemRecord(path, index, nullptr) : std::vector<uint8_t>();
  if (record.empty()) return 0;
  if (u && x && y) FillFftTables(record.data(), record.size(), u, x, y);
  return 1;
}

int __stdcall GETDPNAME(int code, char* description, int size, char* name, LoadStringFn texts, int eventFlag) {
  return NameOfCode(code, description, size, name, texts, eventFlag);
}

int __stdcall XTRACTTODBF(HGLOBAL record, const char* path, int append, const char* title, LoadStringFn texts,
                          int kind, int32_t* warning, int limit) {
  int result = 0;
  if (warning) *warning = 0;
  LockedRecord locked(record);
  if (!locked.data() || !path) return 0;
  SetDriverTexts(texts);
  if (kind == 0) {
    result = ExportIntervalsToDbf(locked.data(), locked.size(), path, append, title, texts, FieldName);
  } else {
    int flag = 0;
    result = ExportEventsToDbf(locked.data(), locked.size(), path, append, title, texts, FieldName, &flag, limit);
    if (warning) *warning = flag;
  }
  return result;
}

int __stdcall XTRACTTOSPA(HGLOBAL record, const char* path, const char* title, int limit) {
  LockedRecord locked(record);
  if (!locked.data() || !path) return 0;
  return ExportEventsToText(locked.data(), locked.size(), path, title, TextExportLimit(limit));
}

int __stdcall DISPLAYDAILY(HWND owner, HGLOBAL record, LoadStringFn texts) {
  SetDriverTexts(texts);
  {
    LockedRecord locked(record);
    if (!locked.data() || !PrepareStoredDaily(locked.data(), locked.size())) return 0;
  }
  OpenDailyPage(g_library.instance, owner);
  return 1;
}

int __stdcall DISPLAYSTAT(HWND owner, HGLOBAL record, LoadStringFn texts) {
  SetDriverTexts(texts);
  {
    LockedRecord locked(record);
    if (!locked.data() || !PrepareStoredStatistics(locked.data(), locked.size())) return 0;
  }
  OpenStatisticsPage(g_library.instance, owner);
  return 1;
}

}  // extern "C"
