// The driver host: loads the one driver library of the selected family
// ("VELTD_<letter>.DLL" in the program folder), checks its identity, calls its
// entry points, hands it the callbacks through which it reaches back, keeps
// the bus address table of the bus families and unloads it again.
//
// No entry point is bound once and kept: every call looks its name up in the
// loaded library, and an entry point the library does not export means that
// nothing is done (the wrapper returns 0).
#pragma once

#include <cstddef>
#include <cstdint>

#include "acquisition/links_host.h"

#ifdef _WIN32
#define VT_STDCALL __stdcall
#else
#define VT_STDCALL
#endif

struct ComPort;

// How libraries are loaded: the system's loader in the program, a scripted
// one in native tests.
class DriverLoader {
 public:
  virtual ~DriverLoader() = default;
  virtual void* Load(const char* path) = 0;  // nullptr when it cannot be loaded
  virtual void Free(void* module) = 0;
  virtual void* Find(void* module, const char* name) = 0;  // nullptr when not exported
  // Frees a memory handle that a library handed out for the program to free
  // (the scanner's send-mode decoder); the platform's global-memory free.
  virtual void FreeHandle(void* handle) { (void)handle; }
  // A zero-filled global memory block that the program hands to a library
  // which may enlarge it (family R's MEMREAD), and its contents: locked for
  // reading with their size, unlocked again. FreeHandle frees it.
  virtual void* AllocBlock(size_t size) {
    (void)size;
    return nullptr;
  }
  virtual const void* LockBlock(void* handle, size_t* size) {
    (void)handle;
    *size = 0;
    return nullptr;
  }
  virtual void UnlockBlock(void* handle) { (void)handle; }
};
DriverLoader* SetDriverLoader(DriverLoader* loader);  // nullptr: the platform's
DriverLoader& Loader();
DriverLoader& PlatformDriverLoader();

constexpr int kDriverInterfaceVersionExpected = 10006;
constexpr int kDriverBuildBase = 2100;
enum : int { kFamilyTableSize = 19, kDriverTextSize = 20, kAdrTabSize = 10 };

struct DriverHostState {
  void* Module = nullptr;  // DriverModule: the loaded library, or none
  int LoadedFamily = -1;
  char Pattern[16] = "VELTD_*.DLL";  // keeps the letter last used
  int FamilyNameIds[kFamilyTableSize] = {};
};
DriverHostState& DriverHost();

// Answers of MONITOROPEN that the session start reads.
struct DriverLiveTables {
  int Found[10];           // family K: found flag per bus slot
  int ItemState[10 * 32];  // family R: per source value, 1 or more available
  char Names[10][32][32];  // family R: the driver's channel names
};
DriverLiveTables& DriverLive();
// Value texts of the ten input channels from the last driver poll.
char (&DriverValueText())[10][kDriverTextSize];

// Bus address table (family K) and the speed indices of "devbd".
int32_t (&AdrTab())[kAdrTabSize];
int32_t (&DevbdSpeeds())[4];  // carried, family K (0..3), family O (0..2), carried

// Loading.
int ReadLib(int family);
void UnloadDriver();
int DriverServesFamily(int family);
// The library file name for a family ("VELTD_K.DLL").
void DriverFileName(int family, char* out, int size);
void* DriverProc(const char* name);

// Wrappers of the entry points.
int DrvDemoInit(int mode, int language);
void DrvDemoFree();
void DrvDemoPaint(void* dc);
int DrvDemoTick();
int DrvDemoCommand(int command, int argument);
int DrvDemoFun(int n);
void DrvVerFun();
// portIndex: a port index or a negative demonstration code; link: on a modem
// or network-box connection, the remote link in the port's slot.
int DrvMonitorOpen(int portIndex, ComPort* link = nullptr);
int DrvMonitorK(uint32_t mask);
int DrvMonitorR(uint32_t mask);
int DrvMonitorO(uint32_t mask, int start);
void DrvMonitorClose();
int DrvCheckIC();

// The family O rate code for a sampling interval: 0 gives 5, below 0.5 s 3,
// below 1 s 4, otherwise 5.
int FamilyORateCode(double interval);
// Code of the remote link for the driver: 1000 modem, 2000/2001 network box
// in script or tunnel mode.
int RemotePortCode();
// Family K data-point id of an item 0..272.
int FamilyKDataPoint(int item);
// The driver's answer for a channel source: family K its bus slot's found
// flag, family R the item state; below 1 when not found.
int DriverItemState(int family, int32_t source);

// Address table and speed settings.
int CheckAdrTab(int validate, WindowRef parent);
void ParseDevadrValue(int entry, const char* text);
int FormatDevadrValue(int entry, char* out, int size);  // 0 for an empty entry
void ParseDevbdValue(const char* text);
void FormatDevbdValue(char* out, int size);
int EditAdrTab();
// The address dialog (11400) of the platform; nullptr where there is none.
void* AdrTabDialogProc();
int32_t (&AdrTabWorkingCopy())[kAdrTabSize];

extern "C" int VT_STDCALL SetAdrTabExt(WindowRef owner, int32_t* table);

// The hidden information box: eight keys in a row open it.
void CheckHiddenKeys(int key);
// Its text (three lines), for the box and for tests.
void VersionBoxText(char* out, int size);
struct VersionBoxRecord {
  int Position = 0;
  int Busy = 0;
};
VersionBoxRecord& VersionBox();
