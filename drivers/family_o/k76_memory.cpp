#include "drivers/family_o/k76_memory.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "common/file_holder.h"
#include "common/le_bytes.h"
#include "common/platform.h"
#include "drivers/family_o/k76_link.h"

namespace {

const char kMagic[7] = {'K', '7', '6', 'D', 'A', 'T', 'A'};

// Command texts: the first character stands for the address (sending
// changes it in place).
char g_present[] = "0F";
char g_revision[] = "02F0";
char g_bankRest[] = "0192";

// Per bank: the current function code, the time step and the time of the
// last value (negative: no value yet).
struct BankItemState {
  int32_t code = 0;
  double step = 1.0;
  double last = -1.0;
};
BankItemState g_items[kK76Banks];

uint8_t MagicCheck() {
  uint8_t x = 0;
  for (char c : kMagic) x ^= static_cast<uint8_t>(c);
  return x;
}

bool Past(uint32_t deadline) { return static_cast<int32_t>(PlatformTickCount() - deadline) > 0; }

bool IsPresence(const char* line) { return line[0] == '2' && (line[1] == 'D' || line[1] == 'd'); }

// The line's address was listed by the detection that opened the line. The
// mask's bits are places in that list: a meter that answers "0F" now but
// was not offered to the user (it gave no revision number, or was silent
// while the line was searched) takes no place, or every chosen meter after
// it would be exchanged for its neighbour.
bool Listed(int address) {
  const K76State& state = K76();
  for (int i = 0; i < state.DeviceCount; ++i)
    if (state.Devices[i] == address) return true;
  return false;
}

bool WriteAll(FileHandle file, const void* bytes, int count) {
  return count <= 0 || FileWrite(file, bytes, count) == count;
}

// The head of the block at file position p: version, time and the offset
// table. Offsets must describe a block: the revision text right after the
// head, the texts in ascending order, the end inside the file.
enum HeadResult { kHeadEnd, kHeadBad, kHeadGood };
HeadResult ReadBlockHead(FileHandle file, long p, long fileSize, uint8_t head[kK76BlockHeadSize],
                         int32_t offsets[17]) {
  if (FileSeek(file, p, 0) != p) return kHeadBad;
  int got = FileRead(file, head, kK76BlockHeadSize);
  if (got == 0) return kHeadEnd;
  if (got != kK76BlockHeadSize) return kHeadBad;
  for (int k = 0; k < 17; ++k) offsets[k] = static_cast<int32_t>(GetLE32(head + 6 + 4 * k));
  if (offsets[0] != p + kK76BlockHeadSize) return kHeadBad;
  for (int k = 1; k < 17; ++k)
    if (offsets[k] < offsets[k - 1]) return kHeadBad;
  if (offsets[16] > fileSize) return kHeadBad;
  return kHeadGood;
}

// Opens a dump file and checks its magic; the file's size in *size.
FileHandle OpenDumpFile(const char* path, long* size) {
  FileHolder file(FileOpenRead(path, nullptr));
  if (!file.IsOpen()) return kNoFile;
  *size = FileSeek(file.Get(), 0, 2);
  uint8_t magic[8];
  if (*size < 8 || FileSeek(file.Get(), 0, 0) != 0 || FileRead(file.Get(), magic, 8) != 8) return kNoFile;
  if (memcmp(magic, kMagic, 7) != 0 || magic[7] != MagicCheck()) return kNoFile;
  return file.Release();
}

// Bank k (1..15) of a loaded block: its text's start and end in the block.
// false when the table does not describe the bank inside the block.
bool BankSpan(const uint8_t* block, size_t size, int bank, size_t* start, size_t* end) {
  if (!block || size < static_cast<size_t>(kK76LoadedHeadSize) || bank < 1 || bank > kK76Banks) return false;
  const int32_t from = static_cast<int32_t>(GetLE32(block + 6 + 4 * bank));
  const int32_t to = static_cast<int32_t>(GetLE32(block + 6 + 4 * (bank + 1)));
  if (from < 0 || to < from) return false;
  *start = kK76LoadedHeadSize + static_cast<size_t>(from);
  *end = kK76LoadedHeadSize + static_cast<size_t>(to);
  return *end <= size;
}

// Seconds of the interval codes 111..117.
const double kIntervalSteps[7] = {0.01, 0.05, 0.1, 0.5, 1, 10, 50};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The decimal number at the start of text, as a scan with "%lf" reads it
// (sign, digits with an optional point, an optional exponent); the rest of
// the text does not matter. Words such as "nan" or "inf", hexadecimal
// numbers and values beyond the range of a double are no number here.
bool LeadingNumber(const char* text, double* value) {
  const char* p = text;
  if (*p == '+' || *p == '-') ++p;
  int digits = 0;
  while (*p >= '0' && *p <= '9') ++p, ++digits;
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') ++p, ++digits;
  }
  if (digits == 0) return false;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (*q >= '0' && *q <= '9') {
      while (*q >= '0' && *q <= '9') ++q;
      p = q;
    }
  }
  char number[32];
  const size_t length = static_cast<size_t>(p - text);
  if (length >= sizeof number) {
    // A line holds at most 29 characters, so this does not happen.
    return false;
  }
  memcpy(number, text, length);
  number[length] = 0;
  const double v = strtod(number, nullptr);
  if (!std::isfinite(v)) return false;
  *value = v;
  return true;
}

// A reading beyond the meter's range as its display shows it: "OL", in
// either case, after a sign and blanks, and before a blank or the end.
bool OverloadLine(const char* text, bool* negative) {
  const char* p = text;
  *negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  while (*p == ' ') ++p;
  if ((p[0] != 'O' && p[0] != 'o') || (p[1] != 'L' && p[1] != 'l')) return false;
  return p[2] == 0 || p[2] == ' ';
}

void FillEntry(MemDirEntry* entry, std::vector<uint8_t>& block, int32_t time) {
  entry->ItemCount = 0;
  PutLE32(entry->RecordHeader + kMemDirRecordTime, static_cast<uint32_t>(time));
  entry->HasData = 0;
  for (int k = 0; k < kK76Banks; ++k) {
    size_t start = 0, end = 0;
    if (!BankSpan(block.data(), block.size(), k + 1, &start, &end) || start == end) continue;
    if (SelectK76Bank(block.data(), block.size(), k + 1) < 1) continue;
    ResetK76ItemState(k);
    double t = 0, value = 0;
    int32_t code = 0;
    if (!NextK76Item(block.data(), block.size(), k, &t, &value, &code)) continue;
    entry->ItemFunctionCodes[entry->ItemCount] = static_cast<int16_t>(code);
    entry->Items[entry->ItemCount] = k;
    ++entry->ItemCount;
    entry->HasData = 1;
  }
}

}  // namespace

int HasLineEnd(const uint8_t* bytes, int count) {
  int lineFeeds = 0;
  for (int i = 0; i < count && lineFeeds < 2; ++i)
    if (bytes[i] == '\n') ++lineFeeds;
  return lineFeeds >= 2 ? 1 : 0;
}

int fillBuff(int bank, uint8_t* buffer, int size, int address) {
  char bankText[8];
  snprintf(bankText, sizeof bankText, "01B%1X", bank & 0xF);
  int stored = 0;
  for (int pass = 1; pass <= 2; ++pass) {
    PurgeK76Port();
    SendK76Command(pass == 1 ? bankText : g_bankRest, address);
    uint32_t deadline = PlatformTickCount() + 500;
    while (stored < size && !Past(deadline)) {
      const int want = size - stored < 1000 ? size - stored : 1000;
      const int got = ReadK76Port(buffer + stored, want);
      if (got < 0) {
        K76Trace(" error\r\n");
        return 0;
      }
      if (got == 0) continue;
      // The end-marker state carries over from the fetch before: a bank
      // reply that is only the end marker ends at once.
      TestEndMarker(buffer + stored, got);
      stored += got;
      deadline = PlatformTickCount() + (pass == 1 ? 100 : 1000);
      if (K76().EndMarker == 5) return stored;
    }
    if (stored == 0) return 0;
    // The bank ended without its end marker: after a pause the meter is
    // asked for the rest.
    if (pass == 1) WaitTicks(2000);
  }
  return stored;
}

int WriteK76DeviceBlock(FileHandle file, int address) {
  const long start = FileSeek(file, 0, 1);
  if (start < 0) return -1;
  uint8_t head[kK76BlockHeadSize] = {};
  PutLE16(head, 1);
  PutLE32(head + 2, static_cast<uint32_t>(time(nullptr)));
  if (!WriteAll(file, head, kK76BlockHeadSize)) return -1;
  int32_t offsets[17] = {};
  offsets[0] = static_cast<int32_t>(start + kK76BlockHeadSize);

  // The revision reply goes into the block as it came.
  PurgeK76Port();
  SendK76Command(g_revision, address);
  WaitTicks(1000);
  K76State& state = K76();
  const int got = GetK76Buffer(0);
  const char* reply = state.Buffers[state.CurrentSlot];
  K76Trace("TESTREV: <%s>\r\n", got > 0 ? reply : "");
  if (got > 0 && !WriteAll(file, reply, got)) return -1;
  if (K76RevisionTooOld(address) == 1) return -1;

  WakeK76Device(address);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kK76BankBufferSize]());
  if (!buffer) return -1;
  for (int bank = 1; bank <= kK76Banks; ++bank) {
    const long position = FileSeek(file, 0, 1);
    if (position < 0) return -1;
    offsets[bank] = static_cast<int32_t>(position);
    const int n = fillBuff(bank, buffer.get(), kK76BankBufferSize, address);
    // A bank written in part would leave the offsets after it unset.
    if (n > 0 && HasLineEnd(buffer.get(), n) && !WriteAll(file, buffer.get(), n)) return -1;
  }
  const long end = FileSeek(file, 0, 1);
  if (end < 0) return -1;
  offsets[16] = static_cast<int32_t>(end);
  uint8_t table[68];
  for (int k = 0; k < 17; ++k) PutLE32(table + 4 * k, static_cast<uint32_t>(offsets[k]));
  if (FileSeek(file, start + 6, 0) != start + 6 || !WriteAll(file, table, sizeof table)) return -1;
  if (FileSeek(file, 0, 2) != end) return -1;
  return 1;
}

int WriteK76DataFile(const char* path, uint32_t mask) {
  if (!K76().Port) return -3;
  PurgeK76Port();
  WakeK76Device(0);
  WaitTicks(1000);
  FileHolder file;
  int written = 0;
  for (int address = 1; address <= 15 && mask; ++address) {
    SendK76Command(g_present, address);
    char line[30];
    if (!fetchK76SingleLine(line, sizeof line)) continue;
    WakeK76Device(address);
    if (!IsPresence(line)) {
      K76Trace("Detect failed <%s>\r\n", line);
      continue;
    }
    if (!Listed(address)) {
      K76Trace("Detect no revision <%d>\r\n", address);
      continue;
    }
    if (mask & 1u) {
      if (!file.IsOpen()) {
        file.Reset(FileOpenWrite(path, nullptr, 1));
        uint8_t magic[8];
        memcpy(magic, kMagic, 7);
        magic[7] = MagicCheck();
        if (!file.IsOpen() || !WriteAll(file.Get(), magic, 8)) return -1;
      }
      if (WriteK76DeviceBlock(file.Get(), address) < 0) return -1;
      ++written;
    }
    mask >>= 1;
  }
  if (file.IsOpen() && !file.Close()) return -1;
  return written;
}

int K76MemToFile(int portIndex, const char* path, int baudIndex, int32_t* maskOrList) {
  int result;
  if (!path) {
    result = OpenK76Line(portIndex, baudIndex, maskOrList);
  } else {
    result = OpenK76Line(portIndex, baudIndex, nullptr);
    const uint32_t mask = maskOrList ? static_cast<uint32_t>(*maskOrList) : 0u;
    result = result < 1 ? 0 : WriteK76DataFile(path, mask);
  }
  CloseK76Port();
  return result;
}

int CountK76Blocks(const char* path) {
  long size = 0;
  FileHolder file(OpenDumpFile(path, &size));
  if (!file.IsOpen()) return 0;
  int count = 0;
  uint8_t head[kK76BlockHeadSize];
  int32_t offsets[17];
  for (long p = 8;; p = offsets[16]) {
    switch (ReadBlockHead(file.Get(), p, size, head, offsets)) {
      case kHeadEnd: return count;
      case kHeadBad: return 0;
      case kHeadGood: ++count; break;
    }
  }
}

std::vector<uint8_t> LoadK76Block(const char* path, int n, int32_t* version, int32_t* time) {
  long size = 0;
  FileHolder file(OpenDumpFile(path, &size));
  if (!file.IsOpen() || n < 0) return {};
  uint8_t head[kK76BlockHeadSize];
  int32_t offsets[17];
  long p = 8;
  for (int i = 0;; ++i) {
    if (ReadBlockHead(file.Get(), p, size, head, offsets) != kHeadGood) return {};
    if (version) *version = static_cast<int16_t>(GetLE16(head));
    if (time) *time = static_cast<int32_t>(GetLE32(head + 2));
    if (i == n) break;
    p = offsets[16];
  }
  const long length = offsets[16] - p;
  if (length > kK76MaxBlockBytes) return {};
  std::vector<uint8_t> block(static_cast<size_t>(length));
  const int tail = static_cast<int>(length - 6);
  if (FileSeek(file.Get(), p + 6, 0) != p + 6 || FileRead(file.Get(), block.data() + 6, tail) != tail) return {};
  for (int k = 1; k < 17; ++k) PutLE32(block.data() + 6 + 4 * k, static_cast<uint32_t>(offsets[k] - offsets[0]));
  return block;
}

bool IsK76FunctionCode(int code) {
  const int group = code >> 4, digit = code & 0xF;
  switch (group) {
    case 0x00: case 0x01: return digit <= 4;
    case 0x02: case 0x03: return digit <= 3;
    case 0x04: case 0x05: return digit <= 5;
    case 0x08: return digit <= 4;
    case 0x0C: case 0x0D: case 0x0E: case 0x0F: return digit <= 8;
    default: return false;
  }
}

double K76IntervalStep(int code) { return code >= 0x111 && code <= 0x117 ? kIntervalSteps[code - 0x111] : 0; }

int ParseK76BankLine(const char* line, int size, int32_t* code, double* step, double* value) {
  // The line's bytes, NUL bytes among them: a NUL is cut off at either end
  // with the blanks and control bytes, and inside the text it ends a number
  // as a scan with "%lf" ends it.
  const unsigned char* from = reinterpret_cast<const unsigned char*>(line);
  const unsigned char* to = from + (size > 0 ? size : 0);
  while (from < to && *from <= 0x20) ++from;
  while (to > from && to[-1] < 0x21) --to;
  size_t length = static_cast<size_t>(to - from);
  char text[32];
  if (length >= sizeof text) length = sizeof text - 1;
  memcpy(text, from, length);
  text[length] = 0;
  if (length == 3 && HexValue(text[0]) >= 0 && HexValue(text[1]) >= 0 && HexValue(text[2]) >= 0) {
    // Three hexadecimal digits are a code, even where they read as a number.
    const int c = HexValue(text[0]) * 256 + HexValue(text[1]) * 16 + HexValue(text[2]);
    if (IsK76FunctionCode(c)) {
      if (code) *code = c;
      return kK76LineFunction;
    }
    if (K76IntervalStep(c) > 0) {
      if (step) *step = K76IntervalStep(c);
      return kK76LineInterval;
    }
    return kK76LineOther;
  }
  if (length == 0) return kK76LineOther;
  double v = 0;
  bool negative = false;
  if (!LeadingNumber(text, &v))
    v = OverloadLine(text, &negative) ? (negative ? -kMemOverload : kMemOverload) : kMemNoValue;
  if (value) *value = v;
  return kK76LineValue;
}

int SelectK76Bank(uint8_t* block, size_t size, int bank) {
  if (!block || size < static_cast<size_t>(kK76LoadedHeadSize) || bank < 1 || bank > kK76Banks) return 0;
  // The cursor moves to the bank even when its offsets are bad, so that the
  // values read next are never those of the bank selected before.
  PutLE16(block, static_cast<uint16_t>(bank));
  PutLE32(block + 2, 0);
  size_t start = 0, end = 0;
  if (!BankSpan(block, size, bank, &start, &end)) return 0;
  int lines = 0;
  for (size_t i = start; i < end; ++i)
    if (block[i] == '\n') ++lines;
  return lines;
}

int NextK76BankLine(uint8_t* block, size_t size, char* line, int* length) {
  line[0] = 0;
  *length = 0;
  size_t start = 0, end = 0;
  if (!block || size < static_cast<size_t>(kK76LoadedHeadSize)) return 0;
  if (!BankSpan(block, size, static_cast<int16_t>(GetLE16(block)), &start, &end)) return 0;
  const int32_t position = static_cast<int32_t>(GetLE32(block + 2));
  if (position < 0 || static_cast<size_t>(position) >= end - start) return 0;
  size_t i = start + static_cast<size_t>(position);
  int kept = 0;
  while (i < end && block[i] != '\n') {
    if (kept < 29) line[kept++] = static_cast<char>(block[i]);
    ++i;
  }
  line[kept] = 0;
  *length = kept;
  if (i >= end) {
    PutLE32(block + 2, static_cast<uint32_t>(end - start));
    return 0;
  }
  PutLE32(block + 2, static_cast<uint32_t>(i + 1 - start));
  return 1;
}

void ResetK76ItemState(int bankIndex) {
  if (bankIndex < 0 || bankIndex >= kK76Banks) return;
  g_items[bankIndex] = BankItemState{};
}

int NextK76Item(uint8_t* block, size_t size, int bankIndex, double* time, double* value, int32_t* code) {
  if (bankIndex < 0 || bankIndex >= kK76Banks) return 0;
  BankItemState& state = g_items[bankIndex];
  char line[30];
  int length = 0;
  while (NextK76BankLine(block, size, line, &length)) {
    int32_t c = 0;
    double step = 0, v = 0;
    switch (ParseK76BankLine(line, length, &c, &step, &v)) {
      case kK76LineFunction: state.code = c; break;
      case kK76LineInterval: state.step = step; break;
      case kK76LineValue: {
        const double t = state.last < 0 ? 0 : state.last + state.step;
        state.last = t;
        if (value) *value = v;
        if (time) *time = t;
        if (code) *code = state.code;
        return 1;
      }
      default: break;
    }
  }
  return 0;
}

std::vector<uint8_t> K76MemFileDirectory(const char* path, int32_t* version, MemDirEntry* entries, int selector,
                                         int32_t* count) {
  if (count) *count = 0;
  int n = path ? CountK76Blocks(path) : 0;
  if (n == 0) return {};
  if (n > kK76MaxListedBlocks) n = kK76MaxListedBlocks;
  std::vector<uint8_t> last;
  for (int i = 0; i < n; ++i) {
    if (selector >= 0 && i != selector) continue;
    MemDirEntry* entry = entries ? (selector < 0 ? entries + i : entries) : nullptr;
    int32_t blockVersion = 0, time = 0;
    std::vector<uint8_t> block = LoadK76Block(path, i, &blockVersion, &time);
    if (block.empty()) {
      // The 66 bytes from the record header to the entry's end.
      if (entry) memset(entry->RecordHeader, 0, sizeof(MemDirEntry) - offsetof(MemDirEntry, RecordHeader));
      continue;
    }
    if (version) *version = blockVersion;
    if (entry) FillEntry(entry, block, time);
    last = std::move(block);
  }
  if (count) *count = n;
  return last;
}

int K76GetMemItem(uint8_t* block, size_t size, int bankIndex, double* time, double* value, int32_t* code) {
  // The item state has 15 banks: other indexes name no bank in either form.
  if (bankIndex < 0 || bankIndex >= kK76Banks) return 0;
  if (!time) {
    const int lines = SelectK76Bank(block, size, bankIndex + 1);
    if (lines > 0) ResetK76ItemState(bankIndex);
    return lines;
  }
  return NextK76Item(block, size, bankIndex, time, value, code);
}
