/*
 * Builds a directory of memory-file records through the family driver, fetches their items and
 * names, and parks items in temporary files. LoadAllMemFiles empties the directory and appends the
 * records of the listed paths in turn; the header accessors then read raw bytes of those entries.
 * Paths, directory and vintlim share one state object, so vintlim must be parsed before files are
 * loaded or items fetched. A spool slot is filled first and read afterwards: its first read ends
 * the writing and starts at the last item.
 */
#include "readout/mem_records.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "acquisition/rx_rings.h"
#include "common/le_bytes.h"
#include "common/platform.h"
#include "common/text_helpers.h"
#include "common/text_ids.h"

namespace {

MemReadoutState* g_state = nullptr;

// Copied with memcpy because the offset need not be aligned for a 4-byte read; the bytes are taken
// in the machine's own order.
int32_t HeaderI32(const MemDirEntry& e, int offset) {
  int32_t v;
  std::memcpy(&v, e.RecordHeader + offset, sizeof v);
  return v;
}

}  // namespace

MemReadoutState& MemReadout() {
  if (!g_state) g_state = new MemReadoutState;
  return *g_state;
}

// Defaults are assigned over the existing object, so references obtained earlier from MemReadout
// stay valid and see the reset values.
void ResetMemReadout() { MemReadout() = MemReadoutState{}; }

// Paths and directory entries stay in memory; LoadAllMemFiles zeroes the entry count before it
// fills the directory again.
void ForgetMemoryFiles() {
  MemReadoutState& s = MemReadout();
  s.FileMode = 0;
  s.MemFileCount = 0;
}

int RecordNumber(const MemDirEntry& e) {
  int16_t v;
  std::memcpy(&v, e.RecordHeader + kMemDirRecordNumber, sizeof v);
  return v;
}
int32_t RecordTime(const MemDirEntry& e) { return HeaderI32(e, kMemDirRecordTime); }
int IntervalCode(const MemDirEntry& e) {
  uint16_t v;
  std::memcpy(&v, e.RecordHeader + kMemDirIntervalCode, sizeof v);
  return v;
}
uint32_t DeviceSerial(const MemDirEntry& e) {
  uint32_t v;
  std::memcpy(&v, e.RecordHeader + kMemDirDeviceSerial, sizeof v);
  return v;
}
int FftFlags(const MemDirEntry& e) { return e.RecordHeader[kMemDirFftFlags]; }
int32_t DailyBlockLength(const MemDirEntry& e, int k) { return HeaderI32(e, kMemDirDailyLengths + 4 * k); }
// Three 4-byte daily lengths come first, hence the 12; DailyBlockLength with k = 3 reads the same
// field.
int32_t StatisticsLength(const MemDirEntry& e) { return HeaderI32(e, kMemDirDailyLengths + 12); }

bool AnyItemSelected(const MemDirEntry& e) {
  int n = e.ItemCount;
  // ItemCount may exceed the 40 flags of the array, so the scan is cut there; a negative count
  // gives false.
  if (n > kMemItemsPerEntry) n = kMemItemsPerEntry;
  for (int k = 0; k < n; ++k)
    if (e.ItemSelected[k]) return true;
  return false;
}

int LoadMemFileDirectory(MemRecordDriver& driver, MemRecordUi& ui, void* owner, int f) {
  MemReadoutState& s = MemReadout();
  const int family = driver.Family();
  if ((family != kMemFamilyK && family != kMemFamilyO) || !driver.Has("MEMFILEDIR")) return 0;
  if (f < 0 || f >= kMemFileMax || s.MemDirCount >= kMemDirSlots) return 0;
  // The driver may fill up to one file's worth of records (32 for family K,
  // 10 for family O): a scratch array keeps it clear of the slots' end.
  static MemDirEntry scratch[kMemDirSlots];
  // The driver gets the present contents of the free slots, as if it filled Dir directly: with 60
  // entries in use, 36 are copied.
  std::memcpy(scratch, s.Dir + s.MemDirCount, sizeof(MemDirEntry) * (kMemDirSlots - s.MemDirCount));
  int32_t count = 0;
  MemHandle h = driver.MemFileDir(s.Path[f], scratch, -1, &count, s.Vintlim);
  if (!h) {
    ui.Message(owner, kMbIconError, text_id::kMsgNotDataFile, s.Path[f],
               family == kMemFamilyK ? ".MDV" : ".MDN");
    return 0;
  }
  driver.FreeHandle(h);
  int n = count;
  if (n < 0) n = 0;
  // Records over the limit are dropped without a message: with 60 of 64 entries used and 10
  // delivered, 4 are kept. A count already above the limit makes n negative, which the next line
  // turns into 0.
  if (s.MemDirCount + n > s.MemDirLimit) n = s.MemDirLimit - s.MemDirCount;
  if (n < 0) n = 0;
  for (int k = 0; k < n; ++k) {
    MemDirEntry& e = s.Dir[s.MemDirCount + k];
    e = scratch[k];
    e.FileIndex = f;
    e.RecordIndex = k;
    e.ItemSelected[0] = 0;
    // Such an entry keeps its place in the directory, so RecordIndex still matches the driver's
    // numbering.
    if (e.ItemCount < 1 || (family == kMemFamilyK && e.ItemCount > kMemItemsPerEntry)) e.HasData = 0;
  }
  s.MemDirCount += n;
  return n > 0 ? 1 : 0;
}

// A full directory ends the list just as an unreadable file does, since it adds nothing either. If
// the second of three files fails, the count becomes 1.
int LoadAllMemFiles(MemRecordDriver& driver, MemRecordUi& ui, void* owner) {
  MemReadoutState& s = MemReadout();
  s.MemDirCount = 0;
  int f = 0;
  while (f < s.MemFileCount && LoadMemFileDirectory(driver, ui, owner, f)) ++f;
  s.MemFileCount = f;
  return f;
}

int ParseVintlimValue(const char* text) {
  const int v = text ? std::atoi(text) : 0;
  int stored = v;
  // The state gets the clamped number and the caller the typed one: 85 is stored as 90 but
  // returned as 85.
  if (stored != 0) stored = stored < 90 ? 90 : (stored > 100 ? 100 : stored);
  MemReadout().Vintlim = stored;
  return v;
}

int GetMemItemK(MemRecordDriver& driver, MemHandle handle, int kind, int32_t* code, int32_t* remaining,
                double* time, double* value, int32_t* flag, double* duration) {
  if (!handle) return 0;
  return driver.GetMemItem(handle, kind, code, remaining, time, value, flag, duration, MemReadout().Vintlim) ==
                 1
             ? 1
             : 0;
}

int GetMemItemO(MemRecordDriver& driver, MemHandle handle, int bank, double* time, double* value,
                int32_t* function) {
  if (!handle) return 0;
  int32_t code = 0;
  if (!time) return driver.GetMemItemO(handle, bank, nullptr, nullptr, nullptr);
  double v = 0;
  // The value goes to a local first, so *value and *function change only on success; *time is
  // handed straight to the driver.
  if (driver.GetMemItemO(handle, bank, time, &v, &code) != 1) return 0;
  const int index = FamilyOModeFunction(code);
  if (index < 0) return 0;
  if (value) *value = v;
  if (function) *function = index;
  return 1;
}

const char* DataPointName(MemRecordDriver& driver, int code, int size, int kind) {
  static char text[64];
  text[0] = 0;
  if (driver.Family() != kMemFamilyK) return text;
  char description[64] = {};
  char shortName[64] = {};
  // With size held to 1..49, the bound of size + 1 used for the copy below leaves room for the
  // terminator and fits both 64-byte buffers.
  if (size > 49) size = 49;
  if (size < 1) size = 1;
  const int eventFlag = (kind == 1 || kind == 3) ? 1 : 0;
  const int result = driver.GetDpName(code & 0xFFFF, description, size, shortName, eventFlag);
  // A missing entry point counts as a refusal.
  if (kind == 3 && result <= 0) return nullptr;
  if (result >= 0) {
    description[sizeof description - 1] = 0;
    shortName[sizeof shortName - 1] = 0;
    CopyBounded(text, kind == 2 ? shortName : description, size + 1 < 50 ? size + 1 : 50);
  }
  // Reached with an empty text when the driver refused the code or gave a blank name. The full
  // code is printed, though the driver was asked with its low 16 bits.
  if (!text[0]) std::snprintf(text, sizeof text, "[%d]", code);
  return text;
}

// ---------------------------------------------------------------------------
// Item spool

namespace {

// Items go through a block of memory both ways: appends are written a block
// at a time, and reads (mostly backwards, a few readers close together) are
// served from a cached block of the file.
constexpr long kSpoolBlock = 2048;     // items
// Reads run mostly downwards, so most of a block lies below the item asked for: item 5000 loads
// items 3208 to 5255.
constexpr long kSpoolBlockAbove = 256;  // items of a loaded block above the one asked for
constexpr long kItemSize = static_cast<long>(sizeof(MemItem));

// While writing, block holds items not yet in the file; while reading, it is a window of the file.
// A non-empty name means the slot owns a temporary file that CloseSlot must delete.
struct SpoolSlot {
  FileHandle handle = kNoFile;
  char name[kMemPathSize] = {};
  int state = 0;  // 0 idle, 1 writing, 2 reading
  long position = 0;
  long size = 0;  // bytes in the file while reading
  std::vector<MemItem> block;
  long blockFirst = -1;  // item index of block[0] while reading
};
SpoolSlot g_spool[kSpoolSlots];

void CloseSlot(SpoolSlot& s) {
  // The file is closed before it is deleted, because Windows normally refuses to delete an open
  // file. Items still waiting in the block are discarded.
  if (s.handle != kNoFile) FileClose(s.handle);
  s.handle = kNoFile;
  if (s.name[0]) FileDelete(s.name);
  s.name[0] = 0;
  s.state = 0;
  s.position = 0;
  s.block.clear();
  s.blockFirst = -1;
}

bool FlushSlot(SpoolSlot& s) {
  const int bytes = static_cast<int>(s.block.size() * sizeof(MemItem));
  const bool ok = bytes == 0 || FileWrite(s.handle, s.block.data(), bytes) == bytes;
  s.block.clear();
  return ok;
}

// The item at byte position p (a multiple of the item size, inside the file).
bool ReadSlotItem(SpoolSlot& s, long p, MemItem* out) {
  const long index = p / kItemSize;
  if (s.blockFirst < 0 || index < s.blockFirst || index >= s.blockFirst + static_cast<long>(s.block.size())) {
    const long items = s.size / kItemSize;
    long first = index - (kSpoolBlock - kSpoolBlockAbove);
    if (first < 0) first = 0;
    long n = items - first;
    if (n > kSpoolBlock) n = kSpoolBlock;
    s.block.resize(n);
    const int bytes = static_cast<int>(n * kItemSize);
    // The window is marked invalid until the read succeeds, so a failed read cannot leave a
    // half-filled block that later calls take for file contents.
    s.blockFirst = -1;
    if (FileSeek(s.handle, first * kItemSize, 0) != first * kItemSize ||
        FileRead(s.handle, s.block.data(), bytes) != bytes)
      return false;
    s.blockFirst = first;
  }
  *out = s.block[index - s.blockFirst];
  return true;
}

void CloseAllSlots() {
  for (SpoolSlot& s : g_spool) CloseSlot(s);
}

// The name is copied first because it may point into a slot, and closing the slots empties it. One
// failure gives up the files of all slots.
int SpoolFailure(MemRecordUi& ui, void* owner, int textId, const char* name) {
  char copy[kMemPathSize];
  CopyBounded(copy, name, sizeof copy);
  CloseAllSlots();
  ui.Message(owner, kMbIconError, textId, copy, nullptr);
  return 0;
}

}  // namespace

int ItemSpool(MemRecordUi& ui, void* owner, int slot, MemItem* item, int operation, int32_t* a, int32_t* b) {
  if (operation == kSpoolInit) {
    // Nothing is closed or deleted here, so slots still holding files must go through kSpoolClose
    // first.
    for (SpoolSlot& s : g_spool) s = SpoolSlot{};
    return 1;
  }
  if (operation == kSpoolClose) {
    if (slot < 0) {
      CloseAllSlots();
      return 1;
    }
    if (slot >= kSpoolSlots) return 0;
    CloseSlot(g_spool[slot]);
    return 1;
  }
  if (slot < 0 || slot >= kSpoolSlots) return 0;
  SpoolSlot& s = g_spool[slot];
  if (operation == kSpoolAppend) {
    if (!item) return 0;
    // Appending after a read starts a new, empty file; the items read so far are gone.
    if (s.state == 2) CloseSlot(s);
    if (s.handle == kNoFile) {
      if (!s.name[0] && !ui.MakeTempFileName("MDV", s.name)) {
        s.name[0] = 0;
        return SpoolFailure(ui, owner, text_id::kMsgWriteError, "MDV");
      }
      s.handle = FileOpenWrite(s.name, nullptr, 1);
      if (s.handle == kNoFile) return SpoolFailure(ui, owner, text_id::kMsgWriteError, s.name);
    }
    s.state = 1;
    s.block.push_back(*item);
    if (static_cast<long>(s.block.size()) >= kSpoolBlock && !FlushSlot(s))
      return SpoolFailure(ui, owner, text_id::kMsgWriteError, s.name);
    return 1;
  }
  if (operation != kSpoolRead && operation != kSpoolPosition) return 0;
  if (s.state == 1) {
    // Turning from writing to reading: the rest of the block must reach the file before it is
    // closed and reopened, or the newest items would be missing.
    const bool flushed = FlushSlot(s);
    FileClose(s.handle);
    s.handle = kNoFile;
    if (!flushed) return SpoolFailure(ui, owner, text_id::kMsgWriteError, s.name);
  }
  if (s.handle == kNoFile) {
    if (!s.name[0]) return 0;
    s.handle = FileOpenRead(s.name, nullptr);
    if (s.handle == kNoFile) return SpoolFailure(ui, owner, text_id::kMsgReadError, s.name);
    s.size = FileSeek(s.handle, 0, 2);
    if (s.size < 0) return SpoolFailure(ui, owner, text_id::kMsgReadError, s.name);
    // Five items make 180 bytes and a start at 144. An empty file gives -36, which the read below
    // answers with 0 as the end.
    s.position = s.size - kItemSize;
    s.block.clear();
    s.blockFirst = -1;
  }
  s.state = 2;
  if (operation == kSpoolPosition) {
    // Positions are byte offsets as reported through a and b, not item numbers; without a, reading
    // restarts at the last item.
    s.position = a ? *a : s.size - kItemSize;
    if (s.position < 0) return 0;
    if (s.position % kItemSize != 0) return SpoolFailure(ui, owner, text_id::kMsgReadError, s.name);
    return 1;
  }
  if (s.position < 0) return 0;
  MemItem tmp;
  if (s.position + kItemSize > s.size || !ReadSlotItem(s, s.position, &tmp))
    return SpoolFailure(ui, owner, text_id::kMsgReadError, s.name);
  if (item) *item = tmp;
  if (a) *a = static_cast<int32_t>(s.position);
  s.position -= static_cast<long>(sizeof(MemItem));
  // b receives the offset of the item the next read will deliver; after the first item of the file
  // it is -36.
  if (b) *b = static_cast<int32_t>(s.position);
  return 1;
}
