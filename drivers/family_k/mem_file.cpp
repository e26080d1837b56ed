/*
 * Stores the loggers' memories as records of one file and serves them back without a connection.
 * StoreSelectedDevices runs StoreDeviceMemory for the chosen devices, which writes a blank length
 * and header, then the blocks, and fills in both at the end once the sizes are known. For reading,
 * LoadMemRecord brings one record into memory and NextMemItem walks it. The walk's position lives
 * in the record's own header bytes, so the buffer must be writable and ResetItemCursors starts it
 * over. While storing, g_store and the hooks on the bus link are shared state, held by StallWatch.
 */
#include "drivers/family_k/mem_file.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/driver_text.h"
#include "common/file_holder.h"
#include "common/le_bytes.h"
#include "drivers/family_k/bus_link.h"
#include "drivers/family_k/bus_session.h"
#include "drivers/family_k/data_points.h"
#include "drivers/family_k/found_devices.h"
#include "drivers/family_k/point_names.h"
#include "drivers/family_k/trace_log.h"

namespace {

const char kMagic[7] = {'T', 'E', 'S', 'D', 'A', 'T', 'A'};

constexpr int kParSpauf = kParMemory + 2;
constexpr int kParIint = kParMemory + 4;

// Two item times are the same when they differ by less than this.
constexpr double kSameTime = 1e-7;

uint8_t MagicXor() {
  uint8_t x = 0;
  for (char c : kMagic) x ^= static_cast<uint8_t>(c);
  return x;
}

int32_t Le32s(const uint8_t* p) { return static_cast<int32_t>(GetLE32(p)); }
int16_t Le16s(const uint8_t* p) { return static_cast<int16_t>(GetLE16(p)); }

bool WriteAll(FileHandle file, const void* bytes, int n) { return n == 0 || FileWrite(file, bytes, n) == n; }

// Device words go to the file as 16-bit little-endian values.
bool WriteWords(FileHandle file, const uint16_t* words, int count) {
  // The buffer takes 4096 words at a time: 10000 words go out as 4096, 4096 and 1808.
  uint8_t chunk[8192];
  for (int done = 0; done < count;) {
    const int n = count - done < 4096 ? count - done : 4096;
    for (int i = 0; i < n; ++i) PutLE16(chunk + 2 * i, words[done + i]);
    if (!WriteAll(file, chunk, 2 * n)) return false;
    done += n;
  }
  return true;
}

bool ReadAt(FileHandle file, long offset, void* out, int n) {
  return FileSeek(file, offset, 0) == offset && FileRead(file, out, n) == n;
}

bool IsMemFile(FileHandle file, int* version) {
  uint8_t head[kMemFileHead];
  if (!ReadAt(file, 0, head, sizeof head)) return false;
  if (memcmp(head, kMagic, sizeof kMagic) != 0 || head[7] != MagicXor()) return false;
  *version = GetLE16(head + 8);
  return true;
}

// Where the record of the index starts and how long it is; false when the
// walk meets a record shorter than a header or the index is not there.
bool FindRecord(FileHandle file, long fileSize, int index, long* start, uint32_t* length) {
  // A last record that claims more bytes than the file has is still found by this walk;
  // LoadMemRecord refuses it.
  long pos = kMemFileHead;
  for (int i = 0;; ++i) {
    uint8_t field[4];
    if (fileSize - pos < 4 || !ReadAt(file, pos, field, 4)) return false;
    const uint32_t n = GetLE32(field);
    if (n < kRecordHeaderBytes) return false;
    if (i == index) {
      *start = pos;
      *length = n;
      return true;
    }
    // The sum is formed in 64 bits because n may be close to 2^32. Passing this test also means
    // that n fits the long added below.
    if (static_cast<int64_t>(pos) + 4 + n >= fileSize) return false;
    pos += 4 + static_cast<long>(n);
  }
}

uint16_t Word(const uint8_t* block, int64_t index) { return StoredWord(block, index); }

// A walk position inside the record header: a 32-bit byte offset and a 16-bit index behind it. It
// holds just a pointer, so a copy passed by value still changes the record.
struct Cursor {
  uint8_t* bytes;
  int32_t Get() const { return Le32s(bytes); }
  int Index() const { return GetLE16(bytes + 4); }
  void Set(int32_t offset, int index) {
    PutLE32(bytes, static_cast<uint32_t>(offset));
    PutLE16(bytes + 4, static_cast<uint16_t>(index));
  }
};

// Bit 15 of word 2 tells the two record forms apart. With it set, the 12 bytes are one item;
// without it, they head a curve whose samples come out one per call. A record that does not fit
// the block ends the walk.
int NextEventItem(const uint8_t* block, int64_t length, Cursor cursor, int vd, int cd, int vintlim,
                  MemItemOut* item) {
  const int64_t at = cursor.Get();
  if (at < 0 || at % 2 || length - at < 12) {
    cursor.Set(0, 0);
    return 0;
  }
  const uint8_t* r = block + at;
  const uint16_t w2 = Word(r, 2), w4 = Word(r, 4), w5 = Word(r, 5);
  const double t = StoredEventTime(r);
  item->duration = 0;
  if (w2 & 0x8000) {
    int code = w4 & 0x3F;
    // Word 4 packs the code into bits 0 to 5 and the duration in hundredths into bits 6 to 14:
    // 0x0C85 gives code 5 and 50 * 0.01 = 0.5. The longest duration it can hold is 5.11.
    if (code < 20) item->duration = ((w4 >> 6) & 0x1FF) * 0.01;
    // These codes keep their whole word, since its upper bits would be lost otherwise: 0x0071
    // holds code 49 and becomes 0x8071. The result is far above 20, so the category step below
    // passes it by.
    if (code >= 48 && code <= 50) code = w4 | 0x8000;
    item->unit = 1;
    item->value = w5 * 0.1;
    // Codes 0 to 7 and 19 are sorted anew. A limit outside 90 to 100, such as the -1 of a caller
    // without one, leaves the stored code as it is.
    if (code < 20 && (code < 8 || code > 18) && vintlim >= 90 && vintlim <= 100)
      code = EventCategory(code, item->duration, item->value, vintlim);
    item->code = code;
    item->time = t;
    item->remaining = -1;
    cursor.Set(static_cast<int32_t>(at + 12), 0);
    return 1;
  }
  // A curve of n samples; a count word of 0 or 1 announces none, which no
  // logger writes: the block ends there.
  const int n = w4 - 1;
  if (n <= 0 || at + 12 + 2 * static_cast<int64_t>(n) > length) {
    cursor.Set(0, 0);
    return 0;
  }
  int k = cursor.Index();
  if (k >= n) k = 0;
  const int16_t sample = static_cast<int16_t>(Word(r, 6 + k));
  const int code = w5 & 0x3F;
  int unit = 0;
  // The point's scaling applies to the magnitude; the sample keeps its sign.
  const double magnitude = ValueOfCode(code < 44 ? 4 : 10, vd, cd, std::abs(static_cast<int>(sample)), &unit,
                                       nullptr, 0);
  item->code = code;
  item->value = sample < 0 ? -magnitude : magnitude;
  item->unit = unit;
  // The record's time is that of sample 0 and later samples lie further back: sample 3 is 0.03
  // before t.
  item->time = t - k * 0.01;
  ++k;
  item->remaining = n - k;
  if (k >= n)
    cursor.Set(static_cast<int32_t>(at + 12 + 2 * static_cast<int64_t>(n)), 0);
  else
    cursor.Set(static_cast<int32_t>(at), k);
  return 1;
}

// A record is a 10-byte head, with the count m in word 4, and m values laid out in rows of p
// columns. The cursor's offset counts from behind the column header, unlike the event cursor,
// which counts from the start of its block.
int NextIntervalItem(const uint8_t* block, int64_t length, Cursor cursor, int vd, int cd, MemItemOut* item) {
  const int64_t header = 2 * kIntervalHeaderWords;
  const int p = IntervalColumnCount(block, length);
  int64_t at = cursor.Get();
  int k = cursor.Index();
  // Without columns a block has no items.
  if (p == 0 || at < 0 || at % 2) {
    cursor.Set(0, 0);
    return 0;
  }
  const uint8_t* r;
  int m;
  // Passes over records that are used up or have m = 0. The offset grows by at least 10 a round,
  // so the loop ends.
  for (;;) {
    const int64_t rest = length - header - at;
    if (rest < 10) {
      cursor.Set(0, 0);
      return 0;
    }
    r = block + header + at;
    m = Word(r, 4);
    if (rest < 10 + 2 * static_cast<int64_t>(m)) {
      cursor.Set(0, 0);
      return 0;
    }
    if (k < m) break;
    at += 10 + 2 * static_cast<int64_t>(m);
    k = 0;
  }
  int seconds;
  const double t = StoredIntervalTime(r, &seconds);
  const uint16_t column = Word(block, k % p);
  const int code = column & 0x3FFF;
  // Rows run back in time. With p = 4, value k = 9 is in row 2 and column 1, so it belongs to t -
  // 2 * seconds.
  item->time = t - static_cast<double>(k / p) * seconds;
  item->code = column;
  uint32_t raw = Word(r, 5 + k);
  if (IsTwoRegisterPoint(code)) {
    const int next = k % p + 1;
    // The high word comes first: 0x0001 and 0x86A0 make 0x000186A0 = 100000. The low word is
    // joined when the next column carries the following code and the record still has a value
    // there; otherwise the low half stays 0 and one value is used up instead of two.
    raw <<= 16;
    if (next < p && Word(block, next) == static_cast<uint16_t>(column + 1) && k + 1 < m) {
      raw |= Word(r, 5 + k + 1);
      k += 2;
    } else {
      k += 1;
    }
  } else {
    k += 1;
  }
  int unit = 0;
  item->value = ValueOfCode(code, vd, cd, static_cast<int32_t>(raw), &unit, nullptr, 0);
  item->unit = unit;
  // Values left in the current row, counted after k has moved on: with p = 4, k = 1 gives 3 and k
  // = 4 gives 0.
  item->remaining = (p - k % p) % p;
  if (k >= m)
    cursor.Set(static_cast<int32_t>(at + 10 + 2 * static_cast<int64_t>(m)), 0);
  else
    cursor.Set(static_cast<int32_t>(at), k);
  return 1;
}

// Cuts a failed device's record off the file again, so that the records
// before it stay readable.
int AbandonRecord(FileHolder& file, long recordStart) {
  if (FileSeek(file.Get(), recordStart, 0) == recordStart) FileTruncateHere(file.Get());
  file.Close();
  return 0;
}

// The readout in progress, for the link's stall check.
struct StoreWatch {
  ReadoutProgress progress = nullptr;
  int address = 0;
};
StoreWatch g_store;

// The link waits or sends a request during a readout: the application's
// messages get through (the progress dialog's cancel button) and the
// progress report is asked again with the unchanged count. Not 0 stops.
bool StallCheck() {
  if (SessionHooks().pumpMessages) SessionHooks().pumpMessages();
  return g_store.progress && g_store.progress(g_store.address, Readout().counter) != 0;
}

// Holds the stall check on the link for the length of a readout.
class StallWatch {
 public:
  explicit StallWatch(ReadoutProgress progress) {
    g_store = {progress, 0};
    BusLink().stallCheck = progress ? StallCheck : nullptr;
    BusLink().stopped = false;
  }
  ~StallWatch() {
    BusLink().stallCheck = nullptr;
    BusLink().stopped = false;
    g_store = {};
  }
  // A copy's destructor would take the check off the link while the readout still runs.
  StallWatch(const StallWatch&) = delete;
  StallWatch& operator=(const StallWatch&) = delete;
};

}  // namespace

RecordView ViewRecord(const uint8_t* record, size_t size) {
  RecordView v;
  if (!record || size < kRecordHeaderBytes) return v;
  const int32_t ev = Le32s(record + kHdrEventWords), iv = Le32s(record + kHdrIntervalWords);
  if (ev < 0 || iv < 0) return v;
  v.data = record;
  v.size = size;
  v.eventBytes = 2 * static_cast<int64_t>(ev);
  v.intervalBytes = 2 * static_cast<int64_t>(iv);
  v.spauf = Le16s(record + kHdrSpauf);
  v.version = record[kHdrVersion];
  v.voltDecimals = Le16s(record + kHdrVoltDecimals);
  v.currentDecimals = Le16s(record + kHdrCurrentDecimals);
  v.valid = v.HarmonicOffset() <= static_cast<int64_t>(size);
  return v;
}

double StoredEventTime(const uint8_t* r) {
  // The high word is stored first, although the bytes within a word are little-endian: words
  // 0x0001 and 0xD4C0 make 120000 ms, two minutes after midnight.
  const uint32_t ms = (static_cast<uint32_t>(StoredWord(r, 0)) << 16) | StoredWord(r, 1);
  const uint32_t day = (static_cast<uint32_t>(StoredWord(r, 2) & 0x7FFF) << 16) | StoredWord(r, 3);
  return DayMsToTime1990(static_cast<int32_t>(day), static_cast<int32_t>(ms));
}

double StoredIntervalTime(const uint8_t* r, int* seconds) {
  // The top three bits of the stamp select the interval length, which leaves 29 bits for the
  // milliseconds. A day's 86400000 fits, as 29 bits reach 536870911.
  const uint32_t stamp = (static_cast<uint32_t>(StoredWord(r, 0)) << 16) | StoredWord(r, 1);
  const uint32_t day = (static_cast<uint32_t>(StoredWord(r, 2)) << 16) | StoredWord(r, 3);
  *seconds = IntervalSeconds(static_cast<int>(stamp >> 29));
  return DayMsToTime1990(static_cast<int32_t>(day), static_cast<int32_t>(stamp & 0x1FFFFFFF));
}

int IntervalColumnCount(const uint8_t* block, int64_t bytes) {
  if (bytes < 2 * kIntervalHeaderWords) return 0;
  int p = 0;
  while (p < kIntervalHeaderWords && (StoredWord(block, p) & 0x3FFF) != 0) ++p;
  return p;
}

// Leaves the file position where the next record starts, behind the last byte or behind a new
// head. When append is asked for but the file cannot be opened, it goes on to make a new one.
FileHandle OpenMemFile(const char* path, int append) {
  if (append) {
    FileHandle file = PlatformFileOpen(path, 2, 0);
    if (file != kNoFile) {
      if (FileSeek(file, 0, 2) >= 0) return file;
      FileClose(file);
    }
  }
  FileHolder file(FileOpenRW(path, nullptr, 1));
  if (!file.IsOpen()) return kNoFile;
  uint8_t head[kMemFileHead];
  memcpy(head, kMagic, sizeof kMagic);
  head[7] = MagicXor();
  PutLE16(head + 8, kMemFileVersion);
  if (!WriteAll(file.Get(), head, sizeof head)) return kNoFile;
  return file.Release();
}

// Results are set after the last read has succeeded, so on 0 the caller's variables are unchanged,
// though rows of the shared parameter and live tables may already be new.
int ReadDeviceIdentity(int address, int* voltDecimals, int* currentDecimals, int32_t* day, int32_t* ms,
                       uint32_t* serial, int* type) {
  if (FoundDevices().count < 1 || CurrentDeviceAddress() < 0) return 0;
  DataPoint* par = ParameterTable();
  DataPoint* live = LiveTable();
  if (!ReadDataPointRun(address, par, kParUr, 2) || !ReadDataPointRun(address, par, kParUr2, 1) ||
      !ReadDataPointRun(address, par, kParIr, 2))
    return 0;
  RefreshScaling();
  if (!ReadDataPointRun(address, live, kLiveDat, 2) || !ReadDataPointRun(address, live, kLiveSnr, 4)) return 0;
  *voltDecimals = Scaling().voltDecimals;
  *currentDecimals = Scaling().currentDecimals;
  *day = live[kLiveDat].raw;
  *ms = live[kLiveTim].raw;
  *serial = static_cast<uint32_t>(live[kLiveSnr].raw);
  *type = live[kLiveTyp].raw;
  return 1;
}

int StoreDeviceMemory(int address, const char* path, int append, ReadoutProgress progress, double cutoff,
                      int vintlim) {
  KLog("Fun: TO FILE\r\n");
  FileHolder file(OpenMemFile(path, append));
  if (!file.IsOpen()) return 0;
  const long start = FileSeek(file.Get(), 0, 1);
  const std::time_t readout = std::time(nullptr);
  uint8_t header[kRecordHeaderBytes] = {};
  uint8_t length[4] = {};
  if (start < 0 || !WriteAll(file.Get(), length, 4) || !WriteAll(file.Get(), header, sizeof header))
    return AbandonRecord(file, start);
  // The length covers header and blocks but not its own four bytes. With 100 event words, 50
  // interval words and empty daily blocks it ends at 256 + 200 + 100 + 812 = 1368.
  uint32_t total = kRecordHeaderBytes;
  // Events go first, then intervals; ViewRecord computes the offsets from this order. A negative
  // count is a failed read, while 0 leaves the header's count at 0 and writes no block.
  for (int kind = 0; kind < 2; ++kind) {
    int words = 0;
    std::vector<uint16_t> block = ReadMemoryBlock(address, &words, kind, progress, cutoff);
    if (words < 0) return AbandonRecord(file, start);
    if (words > 0) {
      if (!WriteWords(file.Get(), block.data(), words)) return AbandonRecord(file, start);
      total += 2 * static_cast<uint32_t>(words);
      PutLE32(header + (kind == 0 ? kHdrEventWords : kHdrIntervalWords), static_cast<uint32_t>(words));
    }
  }
  uint16_t harmonics[kHarmonicBlockBytes / 2] = {};
  // The tables take 246, 120 and 40 words, together the 406 of the block. The block has a fixed
  // size, so readers need no count for it.
  ReadHarmonicTables(address, harmonics, harmonics + 246, harmonics + 366);
  if (!WriteWords(file.Get(), harmonics, kHarmonicBlockBytes / 2)) return AbandonRecord(file, start);
  total += kHarmonicBlockBytes;
  for (int kind = 0; kind < 4; ++kind) {
    int words = 0;
    std::vector<uint16_t> block = ReadDailyBlock(address, &words, kind);
    if (words < 0) return AbandonRecord(file, start);
    if (words > 0 && !WriteWords(file.Get(), block.data(), words)) return AbandonRecord(file, start);
    total += 2 * static_cast<uint32_t>(words);
    PutLE32(header + kHdrDailyWords + 4 * kind, static_cast<uint32_t>(words));
  }
  int vd, cd, type;
  int32_t day, ms;
  uint32_t serial;
  DataPoint* par = ParameterTable();
  if (!ReadDeviceIdentity(address, &vd, &cd, &day, &ms, &serial, &type) ||
      !ReadDataPointRun(address, par, kParSpauf, 1) || !ReadDataPointRun(address, par, kParSmode, 1) ||
      !ReadDataPointRun(address, par, kParIint, 1) || !ReadDataPointRun(address, par, kParUn, 1))
    return AbandonRecord(file, start);
  PutLE16(header + kHdrAddress, static_cast<uint16_t>(address));
  PutLE32(header + kHdrReadoutTime, static_cast<uint32_t>(readout));
  PutLE16(header + kHdrVoltDecimals, static_cast<uint16_t>(vd));
  PutLE16(header + kHdrCurrentDecimals, static_cast<uint16_t>(cd));
  PutLE32(header + kHdrDay, static_cast<uint32_t>(day));
  PutLE32(header + kHdrMs, static_cast<uint32_t>(ms));
  PutLE16(header + kHdrSmode, static_cast<uint16_t>(par[kParSmode].raw));
  PutLE16(header + kHdrSpauf, static_cast<uint16_t>(par[kParSpauf].raw));
  PutLE16(header + kHdrIint, static_cast<uint16_t>(par[kParIint].raw));
  PutLE32(header + kHdrSerial, serial);
  PutLE16(header + kHdrTyp, static_cast<uint16_t>(type));
  PutLE16(header + kHdrVintlim, static_cast<uint16_t>(vintlim));
  PutLE16(header + kHdrNominal, static_cast<uint16_t>(par[kParUn].raw));
  PutLE32(length, total);
  if (FileSeek(file.Get(), start, 0) != start || !WriteAll(file.Get(), length, 4) ||
      !WriteAll(file.Get(), header, sizeof header) || FileSeek(file.Get(), 0, 2) < 0)
    return AbandonRecord(file, start);
  return file.Close() ? 1 : 0;
}

int StoreSelectedDevices(const char* path, int append, uint32_t mask, ReadoutProgress progress, double cutoff,
                         int vintlim) {
  const int count = FoundDevices().count < kMaxStoredDevices ? FoundDevices().count : kMaxStoredDevices;
  StallWatch watch(progress);
  int stored = 0;
  for (int i = 0; i < count; ++i) {
    if (!(mask & (1u << i))) continue;
    SelectDevice(i);
    g_store.address = FoundDevices().address[i];
    // The first stored device follows the caller's append; later ones must append, or OpenMemFile
    // would start the file anew. With mask 5 and three devices found, devices 0 and 2 are stored.
    // A failure ends the run with -1 but keeps the records already finished.
    if (!StoreDeviceMemory(FoundDevices().address[i], path, stored == 0 ? append : 1, progress, cutoff, vintlim))
      return -1;
    ++stored;
  }
  return stored;
}

int DeviceMemoryInfo(int index, int16_t* info) {
  if (index < 0 || index >= FoundDevices().count) return 0;
  const int address = FoundDevices().address[index];
  DataPoint* par = ParameterTable();
  DataPoint* live = LiveTable();
  if (!ReadDataPointRun(address, par, kParSpauf, 1) || !ReadDataPointRun(address, live, kLiveTyp, 1)) return 0;
  const int spauf = par[kParSpauf].raw, typ = live[kLiveTyp].raw;
  info[0] = EventBlockPresent(spauf) ? 1 : 0;
  info[1] = IntervalBlockPresent(spauf) ? 1 : 0;
  info[2] = static_cast<int16_t>(((typ & 1) ? 1 : 0) + ((typ & 8) ? 2 : 0));
  return address;
}

int ClockWithinLimit(int index, double limit) {
  if (index < 0 || index >= FoundDevices().count) return -1;
  DataPoint* live = LiveTable();
  if (!ReadDataPointRun(FoundDevices().address[index], live, kLiveDat, 2)) return -1;
  struct tm t;
  DayMsToTm(&t, live[kLiveDat].raw, live[kLiveTim].raw);
  const int64_t device = SecondsFromCalendar(t.tm_year + 1900, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  const double difference = std::fabs(static_cast<double>(device - static_cast<int64_t>(std::time(nullptr))));
  return difference < limit ? 1 : 0;
}

int CountMemFileRecords(const char* path) {
  FileHolder file(FileOpenRead(path, nullptr));
  int version;
  if (!file.IsOpen() || !IsMemFile(file.Get(), &version)) return -1;
  const long size = FileSeek(file.Get(), 0, 2);
  long pos = kMemFileHead;
  int count = 0;
  // Fewer than four bytes cannot hold a length and end the count quietly, so a file with just its
  // head has 0 records. A length below 256 makes the whole count -1.
  while (size - pos >= 4) {
    uint8_t field[4];
    if (!ReadAt(file.Get(), pos, field, 4)) return -1;
    const uint32_t length = GetLE32(field);
    if (length < kRecordHeaderBytes) return -1;
    ++count;
    if (static_cast<int64_t>(pos) + 4 + length >= size) break;
    pos += 4 + static_cast<long>(length);
  }
  return count;
}

std::vector<uint8_t> LoadMemRecord(const char* path, int index, uint8_t* headerCopy) {
  FileHolder file(FileOpenRead(path, nullptr));
  int version;
  if (index < 0 || !file.IsOpen() || !IsMemFile(file.Get(), &version)) return {};
  const long size = FileSeek(file.Get(), 0, 2);
  long start;
  uint32_t length;
  if (!FindRecord(file.Get(), size, index, &start, &length)) return {};
  // Tested before the buffer is made, so a damaged length cannot ask for up to 4 GB.
  if (static_cast<int64_t>(start) + 4 + length > size) return {};
  std::vector<uint8_t> record(length);
  if (!ReadAt(file.Get(), start + 4, record.data(), static_cast<int>(length))) return {};
  record[kHdrVersion] = static_cast<uint8_t>(version);
  // Both cursors lie in the bytes from 200 to 255, which are cleared together. The header copy is
  // taken afterwards and so carries the version byte too; it needs room for 256 bytes.
  memset(record.data() + kHdrEventCursor, 0, kRecordHeaderBytes - kHdrEventCursor);
  if (headerCopy) memcpy(headerCopy, record.data(), kRecordHeaderBytes);
  return record;
}

void ResetItemCursors(uint8_t* record) {
  if (record) memset(record + kHdrEventCursor, 0, kRecordHeaderBytes - kHdrEventCursor);
}

int NextMemItem(uint8_t* record, size_t size, int kind, MemItemOut* item, int vintlim) {
  if ((kind != 0 && kind != 1) || !item) return 0;
  const RecordView l = ViewRecord(record, size);
  if (!l.valid) return 0;
  // -1 asks for the limit stored with the record, which is used from version 6 on. With older
  // files -1 stays and the events keep their stored codes.
  if (vintlim == -1 && l.version >= 6) vintlim = Le16s(record + kHdrVintlim);
  if (kind == 0) {
    if (!EventBlockPresent(l.spauf)) return 0;
    return NextEventItem(record + kRecordHeaderBytes, l.eventBytes, Cursor{record + kHdrEventCursor},
                         l.voltDecimals, l.currentDecimals, vintlim, item);
  }
  if (!IntervalBlockPresent(l.spauf)) return 0;
  return NextIntervalItem(record + kRecordHeaderBytes + l.eventBytes, l.intervalBytes,
                          Cursor{record + kHdrIntervalCursor}, l.voltDecimals, l.currentDecimals, item);
}

int FillFftTables(const uint8_t* record, size_t size, double* u, double* x, double* y) {
  const RecordView l = ViewRecord(record, size);
  if (!l.valid) return 0;
  const int64_t at = kRecordHeaderBytes + l.eventBytes + l.intervalBytes;
  const int need = l.version < 4 ? kOldHarmonicBlockBytes : kHarmonicBlockBytes;
  if (at + need > static_cast<int64_t>(size)) return 0;
  const uint8_t* block = record + at;
  auto value = [&](int code, int word) {
    return ValueOfCode(code, l.voltDecimals, l.currentDecimals, static_cast<int16_t>(Word(block, word)), nullptr,
                       nullptr, 0);
  };
  for (int i = 0; i < 123; ++i) {
    u[i] = value(132 + i, i);
    u[123 + i] = value(260 + i, 123 + i);
  }
  for (int i = 0; i < 120; ++i) x[i] = l.version < 4 ? 0 : value(777 + i, 246 + i);
  for (int i = 0; i < 40; ++i) y[i] = l.version < 4 ? 0 : value(905 + i, 366 + i);
  return 1;
}

// Sorts by value against limit and by duration, keeping code % 4 in the result. With limit 90,
// code 5 gives 101 for value 95 and duration 0.5, 105 for duration 200, and stays 5 for value 80
// and duration 0.5. NextEventItem passes durations up to 5.11, so from there the results are the
// code itself or 100 to 103.
int EventCategory(int code, double duration, double value, int limit) {
  const int phase = code % 4;
  if (limit >= value) return duration > 60 ? 108 + phase : code;
  if (duration >= 0.01 && duration <= 180) return 100 + phase;
  if (duration > 180) return 104 + phase;
  return code;
}

std::vector<uint8_t> MemFileDirectory(const char* path, MemDirEntry* entries, int selector, int* count,
                                      int vintlim) {
  KLog(">>MEMFILEDIR\r\n");
  int n = CountMemFileRecords(path);
  if (n <= 0) {
    if (count) *count = 0;
    KLog("<<\r\n");
    return {};
  }
  if (n > kMaxDirectoryRecords) n = kMaxDirectoryRecords;
  std::vector<uint8_t> last;
  for (int i = 0; i < n; ++i) {
    if (selector != -1 && selector != i) continue;
    uint8_t header[kRecordHeaderBytes];
    std::vector<uint8_t> record = LoadMemRecord(path, i, header);
    if (selector >= 0) {
      KLog("<<\r\n");
      return record;
    }
    // The result is the last record loaded: when that one fails, nothing
    // (an earlier record's data must not take its place).
    if (!entries) {
      last = std::move(record);
      continue;
    }
    MemDirEntry& e = entries[i];
    if (record.empty()) {
      memset(e.RecordHeader, 0, sizeof e.RecordHeader);
      last.clear();
      continue;
    }
    memcpy(e.RecordHeader, header, sizeof e.RecordHeader);
    e.HasData = 0;
    e.HasEvents = 0;
    MemItemOut item;
    if (NextMemItem(record.data(), record.size(), 0, &item, vintlim)) {
      e.EventTime = item.time;
      e.HasEvents = 1;
    }
    ResetItemCursors(record.data());
    e.ItemCount = 0;
    double first = 0, seen = 0;
    // Gathers the codes of the first time stamp. It ends at an item with another time, after 40
    // codes, or when the walk runs out.
    while (e.ItemCount < 40 && NextMemItem(record.data(), record.size(), 1, &item, vintlim)) {
      seen = item.time;
      if (e.ItemCount == 0) {
        first = item.time;
      } else if (std::fabs(item.time - first) >= kSameTime) {
        break;
      }
      e.Items[e.ItemCount++] = item.code;
    }
    if (e.ItemCount > 0) {
      e.HasData = 1;
      e.DataTime = seen;
    }
    // The walk above moved the cursors, and the returned record has to start at its first item.
    ResetItemCursors(record.data());
    last = std::move(record);
  }
  if (count) *count = n;
  KLog("<<\r\n");
  return last;
}
