// The program's side of the family K and family O memory files: the list of
// opened memory files, the directory of their records (MemDirEntry, filled by
// the driver's MEMFILEDIR), the saved selection, the event-limit setting
// "vintlim", the item access (GETMEMITEM), the data-point names (GETDPNAME)
// and the item spool of the event conversion.
//
// The driver's entry points are reached through MemRecordDriver, which the
// Windows program binds by name on the loaded driver library at every call;
// the tests put a fake driver behind it.
#pragma once

#include <cstdint>

#include "common/file_helpers.h"
#include "common/mem_dir_entry.h"

enum : int {
  kMemFamilyK = 10,
  kMemFamilyO = 14,
  kMemFileMax = 64,
  kMemDirSlots = 96,
  kMemDirLimit = 64,
  kMemPathSize = 262,
  kSavedSelectionMax = 32,
  kMemItemsPerEntry = 40,
};

// An opaque record handle handed out by MEMFILEDIR (a movable global memory
// block on Windows).
using MemHandle = void*;

// The entry points of the loaded family driver. Every call answers as if the
// entry point were missing (nullptr, -1 or 0) when it is.
class MemRecordDriver {
 public:
  virtual ~MemRecordDriver() = default;
  // The selected family's index (10 = K, 14 = O); -1 when no driver is loaded.
  virtual int Family() = 0;
  // Whether the loaded driver exports the entry point.
  virtual bool Has(const char* entryPoint) = 0;
  // MEMFILEDIR: selector -1 lists every record into entries and *count; a
  // selector r >= 0 gives record r's data. nullptr: unreadable or missing.
  virtual MemHandle MemFileDir(const char* path, MemDirEntry* entries, int selector, int32_t* count,
                               int vintlim) = 0;
  virtual void FreeHandle(MemHandle handle) = 0;
  // GETMEMITEM of family K (and of other families without vintlim).
  virtual int GetMemItem(MemHandle handle, int kind, int32_t* code, int32_t* remaining, double* time,
                         double* value, int32_t* flag, double* duration, int vintlim) = 0;
  // GETMEMITEM of family O: with time nullptr it selects the bank.
  virtual int GetMemItemO(MemHandle handle, int bank, double* time, double* value, int32_t* code) = 0;
  // GETDPNAME; -1 when the entry point is missing.
  virtual int GetDpName(int code, char* description, int size, char* shortName, int eventFlag) = 0;
  // GETFFTDATA of family K (tables of 246, 120 and 40 values); 0 missing or
  // refused.
  virtual int GetFftData(const char* path, int record, double* a, double* b, double* c) = 0;
  // MONITORFFT of family R (32 values and their kinds); 0 missing or refused.
  virtual int MonitorFft(int device, double* numbers, int32_t* kinds) = 0;
  // The family K record exports; 0 missing or failed.
  virtual int XtractToDbf(MemHandle, const char*, int, const char*, int, int32_t*, int) { return 0; }
  virtual int XtractToSpa(MemHandle, const char*, const char*, int) { return 0; }
  // MEMTOFILE of family K: port code, the link's COM port object, device
  // mask (0: search only), memory-file path or nullptr, out arrays of 6-byte
  // device flags {events, data points, option bits} and of addresses (32
  // devices each), the progress callback (a TslInfProc, or nullptr), the
  // speed index, the address table, the read-from time (0 everything), the
  // clock warning out and vintlim. Devices found or stored, 0 none, < 0 an
  // error; -1 when the entry point is missing.
  virtual int MemToFileK(int, void*, uint32_t, const char*, int16_t*, int32_t*, void*, int, int32_t*, double,
                         int32_t*, int) {
    return -1;
  }
  // MEMTOFILE of family O: port index (COM1 = 0), path or nullptr, speed
  // index, and the device addresses (search, 15 entries) or the device mask
  // (read). -1 when missing.
  virtual int MemToFileO(int, const char*, int, int32_t*) { return -1; }
  // DISPLAYDAILY or DISPLAYSTAT (by name) for the record.
  virtual int Display(const char*, void*, MemHandle) { return 0; }
};

// What the directory and spool need of the program.
class MemRecordUi {
 public:
  virtual ~MemRecordUi() = default;
  // Message by text id with up to two text arguments; error icon unless the
  // type says otherwise.
  virtual int Message(void* owner, unsigned type, int textId, const char* a, const char* b) = 0;
  // A new temporary file name with the prefix; 0 on failure.
  virtual int MakeTempFileName(const char* prefix, char* out) = 0;
};

// Module state of the readout: it outlives the readout dialog.
struct MemReadoutState {
  int FileMode = 0;  // the dialog lists memory files (1) or devices (0)
  char Path[kMemFileMax][kMemPathSize] = {};
  char Shown[kMemFileMax][kMemPathSize] = {};
  int MemFileCount = 0;
  MemDirEntry Dir[kMemDirSlots] = {};
  int MemDirCount = 0;
  int MemDirLimit = kMemDirLimit;
  int32_t Saved[kSavedSelectionMax] = {};
  int SavedCount = 0;
  int Vintlim = 0;
};
MemReadoutState& MemReadout();
void ResetMemReadout();
// The instrument family changed: the memory files listed were read by the
// old family's driver, so the dialog starts again in device mode without
// them.
void ForgetMemoryFiles();

// Fields of the record header inside an entry.
int RecordNumber(const MemDirEntry& e);
int32_t RecordTime(const MemDirEntry& e);
int IntervalCode(const MemDirEntry& e);
uint32_t DeviceSerial(const MemDirEntry& e);
int FftFlags(const MemDirEntry& e);
int32_t DailyBlockLength(const MemDirEntry& e, int k);
int32_t StatisticsLength(const MemDirEntry& e);
// Whether item k (below ItemCount) of the entry is selected, and whether any is.
bool AnyItemSelected(const MemDirEntry& e);

// Appends the records of memory file f to the directory: 1 when at least one
// entry was added.
int LoadMemFileDirectory(MemRecordDriver& driver, MemRecordUi& ui, void* owner, int f);
// Loads all files in list order; the first that adds nothing ends the list
// there. Returns the new file count.
int LoadAllMemFiles(MemRecordDriver& driver, MemRecordUi& ui, void* owner);

// The "vintlim" text: the number as read; stores it clamped to 90..100
// unless it is 0. A text without a number reads as 0.
int ParseVintlimValue(const char* text);

// Family K items: 1 delivered, 0 end or failure.
int GetMemItemK(MemRecordDriver& driver, MemHandle handle, int kind, int32_t* code, int32_t* remaining,
                double* time, double* value, int32_t* flag, double* duration);
// Family O items: with time nullptr it selects the bank (the driver's result);
// otherwise the next value with its function index, 0 at the end or for a
// code the family's table does not know.
int GetMemItemO(MemRecordDriver& driver, MemHandle handle, int bank, double* time, double* value,
                int32_t* function);

// Names of family K codes: kind 0 description, 1 event name, 2 short name,
// 3 event name or nullptr when the driver refuses the code. An empty name
// becomes "[code]". Other families give "". The text lives in a static buffer.
const char* DataPointName(MemRecordDriver& driver, int code, int size, int kind);

// The 36-byte item of GETMEMITEM and of the spool.
#pragma pack(push, 1)
struct MemItem {
  int32_t Code;
  int32_t Remaining;
  double Time;
  double Value;
  double Duration;
  int32_t Flag;
};
#pragma pack(pop)
static_assert(sizeof(MemItem) == 36, "a spool item is 36 bytes");

// Item spool of 32 slots of temporary files.
enum : int {
  kSpoolInit = -1,
  kSpoolClose = 0,
  kSpoolAppend = 1,
  kSpoolRead = 2,
  kSpoolPosition = 3,
  kSpoolSlots = 32,
};
int ItemSpool(MemRecordUi& ui, void* owner, int slot, MemItem* item, int operation, int32_t* a, int32_t* b);
