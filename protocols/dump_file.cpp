/*
 * Writes meter memories to a dump file and loads them back. After the file head come the entries,
 * each a header stored twice and then whole blocks of 128 bytes, so a reader steps from entry to
 * entry by the block count alone. AllK75toFile drives the writing: it has the clock table filled
 * first, then writes the prepared entries and after them the meters on the bus. An entry that
 * fails midway is cut off again, which keeps the ones before it readable. The options in g_options
 * are shared by both directions and choose the family.
 */
#include "protocols/dump_file.h"

#include <cstdio>
#include <cstring>

#include "common/file_helpers.h"
#include "common/le_bytes.h"

namespace {

DumpOptions g_options;

const char* Magic() { return g_options.FamilyR ? "VXLDATA" : "K75DATA"; }

void Put16(uint8_t* p, int16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}
void Put32(uint8_t* p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}
int16_t Get16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
int32_t Get32(const uint8_t* p) {
  return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Nothing to write counts as written, as with the padding of an entry that ends on a block
// boundary.
bool WriteAll(FileHandle f, const void* data, int n) { return n == 0 || FileWrite(f, data, n) == n; }
bool ReadAll(FileHandle f, void* data, int n) { return FileRead(f, data, n) == n; }

// Cuts a failed entry off again.
void CutBack(FileHandle f, long start) {
  FileSeek(f, start, 0);
  // Truncation works at the file position, hence the seek before it. The handle is closed here, so
  // callers return at once.
  FileTruncateHere(f);
  FileClose(f);
}

bool WriteHeaderTwice(FileHandle f, const DumpEntryHeader& h) {
  uint8_t bytes[kDumpHeaderSize];
  PackDumpHeader(h, bytes);
  return WriteAll(f, bytes, kDumpHeaderSize) && WriteAll(f, bytes, kDumpHeaderSize);
}

// Puts the adaptor's speed back when it goes out of scope, which covers the finished read as well
// as each early return on an error or a cancel. Without have set it writes nothing, so the -1
// placeholders do not reach the adaptor.
struct AdaptorSpeedKeeper {
  BusLink& link;
  int address;
  int saved[2] = {-1, -1};
  bool have = false;
  ~AdaptorSpeedKeeper() {
    if (have) WriteAdaptorSpeed(link, address, saved);
  }
};

}  // namespace

DumpOptions& DumpFileOptions() { return g_options; }

void PackDumpHeader(const DumpEntryHeader& h, uint8_t out[kDumpHeaderSize]) {
  memset(out, 0, kDumpHeaderSize);
  Put16(out + 0, h.Blocks);
  Put16(out + 2, h.Address);
  Put32(out + 4, h.Length);
  Put32(out + 8, h.Firmware);
  for (int i = 0; i < 4; ++i) Put32(out + 12 + 4 * i, h.Numbers[i]);
  memcpy(out + 28, h.Clock, kBusClockRecordSize);
  Put16(out + 62, h.SignedValue);
  Put16(out + 64, h.DeviceClass);
  Put16(out + 66, h.DeviceMode);
}

void UnpackDumpHeader(const uint8_t in[kDumpHeaderSize], DumpEntryHeader* h) {
  memset(h, 0, sizeof *h);
  h->Blocks = Get16(in + 0);
  h->Address = Get16(in + 2);
  h->Length = Get32(in + 4);
  h->Firmware = Get32(in + 8);
  for (int i = 0; i < 4; ++i) h->Numbers[i] = Get32(in + 12 + 4 * i);
  memcpy(h->Clock, in + 28, kBusClockRecordSize);
  h->SignedValue = Get16(in + 62);
  h->DeviceClass = Get16(in + 64);
  h->DeviceMode = Get16(in + 66);
}

// The handle returned stands where the next entry begins: at the end of an existing file, or
// behind the head of a new one. Appending to a file that cannot be opened creates it.
int OpenDumpFile(const char* path, int append) {
  if (append) {
    FileHandle f = FileOpenRW(path, nullptr, 0);
    if (f != kNoFile) {
      FileSeek(f, 0, 2);
      return f;
    }
  }
  FileHandle f = FileOpenWrite(path, nullptr, 1);
  if (f == kNoFile) return -1;
  uint8_t head[kDumpFileHead];
  memcpy(head, Magic(), 7);
  uint8_t x = 0;
  // The check byte is the XOR of the seven letters, 0x59 for K75DATA and 0x52 for VXLDATA.
  for (int i = 0; i < 7; ++i) x ^= head[i];
  head[7] = x;
  Put16(head + 8, kDumpVersion);
  if (!WriteAll(f, head, kDumpFileHead)) {
    FileClose(f);
    return -1;
  }
  return f;
}

// Stores data already in memory and returns 1, or 0 on failure. Firmware stays 0 in the header,
// and by that LoadDumpEntry knows that no signed value and device mode go in front of the data.
int WriteDumpEntry(const char* path, const PreparedDumpEntry& entry, int append) {
  const FileHandle f = OpenDumpFile(path, append);
  if (f == kNoFile) return 0;
  const long start = FileSeek(f, 0, 1);
  const int32_t length = entry.Length < 0 ? 0 : entry.Length;
  // Rounds up: 300 bytes take 3 blocks and 84 bytes of padding.
  const int blocks = (length + 127) / 128;
  DumpEntryHeader h{};
  h.Blocks = static_cast<int16_t>(blocks & 0x7FFF);
  h.Address = entry.Address;
  h.Length = length;
  static const uint8_t kZeros[128] = {};
  const int pad = blocks * 128 - length;
  // The top bit of the block count is the scanner flag for the readers, so a larger count is
  // refused before anything is written.
  if (blocks > 0x7FFF || !WriteHeaderTwice(f, h) || (length > 0 && !WriteAll(f, entry.Data, length)) ||
      !WriteAll(f, kZeros, pad)) {
    CutBack(f, start);
    return 0;
  }
  FileClose(f);
  return 1;
}

// Returns the bytes of block data written, 0 for an empty memory and -1 on failure or when
// progress returns nonzero. The station is asked for its details before the file is opened, so a
// failure there leaves the file untouched. BusClocks has to hold this meter's reading already.
int WriteDeviceDumpEntry(BusLink& link, int address, const char* path, int append, int32_t firmware,
                         MemProgress progress, int deviceClass) {
  int blocks = 0, block = 0, mode = 0, signedValue = 0;
  int32_t lastDigit = 0;
  int32_t numbers[4] = {};
  if (!ReadBusMemInfo(link, address, &blocks, &block, &lastDigit) || !ReadDeviceMode(link, address, &mode))
    return -1;
  if (deviceClass != 1 && !ReadDeviceNumbers(link, address, numbers)) return -1;
  // Earlier firmware and class 1 meters are not asked; their signed value stays 0.
  if (firmware >= 0x1031300 && deviceClass >= 2 && !ReadSignedIdentValue(link, address, &signedValue)) return -1;
  if (blocks <= 0) return 0;
  if (blocks > kMeterMemoryBlocks) blocks = kMeterMemoryBlocks;

  // A dump file that cannot be opened is a failure, not an empty memory.
  const FileHandle f = OpenDumpFile(path, append);
  if (f == kNoFile) return -1;
  const long start = FileSeek(f, 0, 1);
  DumpEntryHeader h{};
  h.Blocks = static_cast<int16_t>(blocks);
  h.Address = static_cast<int16_t>(address);
  h.Length = lastDigit;
  h.Firmware = firmware;
  for (int i = 0; i < 4; ++i) h.Numbers[i] = numbers[i];
  PackBusClockRecord(BusClocks()[address & 0xF], h.Clock);
  h.SignedValue = static_cast<int16_t>(signedValue);
  h.DeviceClass = static_cast<int16_t>(deviceClass);
  h.DeviceMode = static_cast<int16_t>(mode);
  if (!WriteHeaderTwice(f, h)) {
    CutBack(f, start);
    return -1;
  }

  if (detectAdaptor(link, address)) {
    AdaptorSpeedKeeper keeper{link, address};
    if (ReadAdaptorSpeed(link, address, keeper.saved)) keeper.have = true;
    const int fast[2] = {link.ConnectionType() != 0 ? 0 : 2, link.ConnectionType() != 0 ? 0 : 2};
    WriteAdaptorSpeed(link, address, fast);
    std::vector<uint8_t> pages(16 * 128);
    int count = 16, done = 0;
    while (done < blocks) {
      int n = count;
      if (n > blocks - done) n = blocks - done;
      // The memory is a ring and a request may not run past its end: starting 5 blocks before it,
      // at most 5 are asked for, and the next request begins at block 0.
      if (n > kMeterMemoryBlocks - block) n = kMeterMemoryBlocks - block;
      const int r = ReadAdaptorPages(link, address, block, &n, pages.data());
      if (r == 0 || !WriteAll(f, pages.data(), n * 128)) {
        CutBack(f, start);
        return -1;
      }
      done += n;
      block = (block + n) % kMeterMemoryBlocks;
      count = n;
      // The next request is as large as the last delivery, and result 2 lets it grow again: 3, 6,
      // 12, then 16, which is all the buffer holds.
      if (r == 2 && count < 16) count = count * 2 > 16 ? 16 : count * 2;
      link.PumpMessages();
      if (progress && progress(address, static_cast<double>(done) / blocks)) {
        CutBack(f, start);
        return -1;
      }
    }
  } else {
    uint8_t data[128];
    for (int i = 0; i < blocks; ++i) {
      if (!ReadDeviceBlock(link, address, block, data) || !WriteAll(f, data, 128)) {
        CutBack(f, start);
        return -1;
      }
      block = (block + 1) % kMeterMemoryBlocks;
      link.PumpMessages();
      if (progress && progress(address, static_cast<double>(i) / blocks)) {
        CutBack(f, start);
        return -1;
      }
    }
  }
  FileClose(f);
  return blocks * 128;
}

// Returns the number of entries written, -1 when there is neither a meter nor a prepared entry, or
// 1000 plus the number written before a failure. Mask bits count the memory meters in address
// order. A bit is cleared once its meter is done, so after a failure the caller's mask still shows
// the meters left, the failed one included.
int AllK75toFile(BusLink& link, const char* path, uint32_t* mask, int append, int count,
                 const PreparedDumpEntry* prepared) {
  link.Trace("---- AllK75toFile\r\n");
  int clocks = 0;
  if (!g_options.FamilyR) {
    BusWakeUp(link);
    clocks = ReadBusClocks(link);
    if (clocks == -1 && count <= 0) return -1;
  }
  int written = 0;
  for (int i = 0; i < count; ++i) {
    // Later entries have to append, or each would replace the file with a new one.
    if (!WriteDumpEntry(path, prepared[i], i == 0 ? append : 1)) return 1000 + i;
    ++written;
  }
  if (g_options.FamilyR || clocks == -1) return written;
  int bit = 0;
  for (int a = 1; a <= 15 && *mask; ++a) {
    int cls = 0;
    int32_t firmware = 0;
    if (!detectDevice(link, a, &cls, &firmware, nullptr) || cls == 0) continue;
    const uint32_t b = 1u << bit++;
    if (*mask & b) {
      // An empty memory creates no file, so the first meter that does write still decides between
      // a new file and appending.
      const int r = WriteDeviceDumpEntry(link, a, path, (written > 0 || append) ? 1 : 0, firmware, nullptr, cls);
      if (r < 0) return 1000 + written;
      if (r > 0) ++written;
    }
    *mask &= ~b;
  }
  return written;
}

namespace {

// Accepts either magic whatever family is set in the options, provided the check byte fits.
bool ReadFileHead(FileHandle f, uint16_t* version) {
  uint8_t head[kDumpFileHead];
  if (!ReadAll(f, head, kDumpFileHead)) return false;
  const char* magic = memcmp(head, "VXLDATA", 7) == 0 ? "VXLDATA" : "K75DATA";
  uint8_t x = 0;
  for (int i = 0; i < 7; ++i) x ^= static_cast<uint8_t>(magic[i]);
  if (memcmp(head, magic, 7) != 0 || head[7] != x) return false;
  *version = static_cast<uint16_t>(head[8] | (head[9] << 8));
  return true;
}

}  // namespace

// Returns the number of entries in the file even when it exceeds capacity, so a caller can tell
// that its arrays were too small; just the first capacity entries are stored. -1 means the file or
// an entry's start could not be read.
int ReadDumpFileDir(const char* path, uint8_t* addresses, int capacity, uint16_t* version, int32_t* scannerFlags) {
  const FileHandle f = FileOpenRead(path, nullptr);
  if (f == kNoFile) return -1;
  uint16_t v = 0;
  if (!ReadFileHead(f, &v)) {
    FileClose(f);
    return -1;
  }
  if (version) *version = v;
  const long end = FileSeek(f, 0, 2);
  long at = kDumpFileHead;
  int count = 0;
  while (at < end) {
    uint8_t words[4];
    FileSeek(f, at, 0);
    if (!ReadAll(f, words, 4)) {
      FileClose(f);
      return -1;
    }
    const uint16_t blocks = static_cast<uint16_t>(words[0] | (words[1] << 8));
    if (count < capacity) {
      if (addresses) addresses[count] = words[2];
      if (scannerFlags) scannerFlags[count] = (blocks & 0x8000) ? 1 : 0;
    }
    ++count;
    // Both header copies plus the blocks: a count word of 0x8003 has the flag set and 3 blocks, so
    // 256 + 384 = 640 bytes.
    at += 256 + 128L * (blocks & 0x7FFF);
  }
  FileClose(f);
  return count;
}

namespace {

bool CopyFile(const char* from, const char* to) {
  const FileHandle in = FileOpenRead(from, nullptr);
  if (in == kNoFile) return false;
  const FileHandle out = FileOpenWrite(to, nullptr, 1);
  bool ok = out != kNoFile;
  uint8_t buffer[4096];
  for (int n; ok && (n = FileRead(in, buffer, sizeof buffer)) > 0;) ok = WriteAll(out, buffer, n);
  FileClose(in);
  if (out != kNoFile) FileClose(out);
  return ok;
}

bool Fail(std::vector<uint8_t>* block, int code) {
  if (g_options.Message) g_options.Message(6073, code);
  block->clear();
  return false;
}

// A family R entry holds the meter's text image after the length field: its
// 44-byte head, the identification with its zero and a marker that names the
// decoder. Other markers leave the entry as it was loaded.
bool DecodeFamilyREntry(std::vector<uint8_t>* block) {
  std::vector<uint8_t>& b = *block;
  const size_t image = 4;
  size_t at = image + 44;
  while (at < b.size() && b[at] != 0) ++at;
  ++at;
  if (at + 9 > b.size()) {
    block->clear();
    return false;
  }
  int (*decoder)(const char*, uint8_t*, int, int) = nullptr;
  if (memcmp(&b[at], "RECVMV:\r\n", 9) == 0)
    decoder = g_options.DecodeEnergy;
  else if (memcmp(&b[at], "RECVMP:\r\n", 9) == 0)
    decoder = g_options.DecodeUltra;
  else
    return true;
  // Both decoders have to be set, even though an entry uses one of them.
  if (!g_options.DecodeEnergy || !g_options.DecodeUltra || !decoder) {
    block->clear();
    return false;
  }
  const size_t data = at + 9;
  char temp[512];
  static unsigned serial = 0;
  snprintf(temp, sizeof temp, "%sVXLMEM%u.tmp", g_options.TempFolder ? g_options.TempFolder : "", ++serial);
  if (g_options.TraceOn) {
    char trace[512];
    snprintf(trace, sizeof trace, "%sVXL_data.bin", g_options.TraceFolder);
    const FileHandle t = FileOpenWrite(trace, nullptr, 1);
    if (t != kNoFile) {
      WriteAll(t, b.data() + data, static_cast<int>(b.size() - data));
      FileClose(t);
    }
  }
  // Three bytes are enough to leave out the scanner flag in bit 31; the 4 added are the length
  // field itself. A length of 1000 gives 1004.
  const int32_t contents = static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16)) + 4;
  const int result = decoder(temp, b.data(), static_cast<int>(data), contents);
  if (g_options.TraceOn) {
    char trace[512];
    snprintf(trace, sizeof trace, "%svxl_mem.txt", g_options.TraceFolder);
    CopyFile(temp, trace);
  }
  if (result <= 0) {
    FileDelete(temp);
    return Fail(block, result);
  }
  const FileHandle f = FileOpenRead(temp, nullptr);
  const long size = f == kNoFile ? 0 : FileSeek(f, 0, 2);
  if (size <= 0 || size > 200000000) {
    if (f != kNoFile) FileClose(f);
    FileDelete(temp);
    return Fail(block, -100);
  }
  // The decoder copied the entry's head, length field first, in front of
  // the text: the file is the new text image once both of its length fields
  // tell its new length.
  std::vector<uint8_t> text(static_cast<size_t>(size), 0);
  FileSeek(f, 0, 0);
  const bool read = ReadAll(f, text.data(), static_cast<int>(size));
  FileClose(f);
  FileDelete(temp);
  if (!read) return Fail(block, -102);
  // The second length field ends at byte 13.
  if (text.size() < 14) return Fail(block, -101);
  Put32(text.data(), static_cast<int32_t>(size - 4));
  Put32(text.data() + 10, static_cast<int32_t>(size - 4));
  // Swapped in last, so the caller gets either the complete text image or an empty block.
  b.swap(text);
  return true;
}

}  // namespace

// Loads entry n, counted from 0, as a memory image: the length, for a bus meter also signed value
// and device mode, then the data. An n past the last entry shows up as a failed header read and
// gives false. header256, when given, receives both header copies.
bool LoadDumpEntry(const char* path, int n, std::vector<uint8_t>* block, uint8_t header256[256]) {
  block->clear();
  if (n < 0) return false;
  const FileHandle f = FileOpenRead(path, nullptr);
  if (f == kNoFile) return false;
  uint16_t version = 0;
  uint8_t head[256];
  if (!ReadFileHead(f, &version)) {
    FileClose(f);
    return false;
  }
  long at = kDumpFileHead;
  for (int i = 0;; ++i) {
    FileSeek(f, at, 0);
    if (!ReadAll(f, head, 256)) {
      FileClose(f);
      return false;
    }
    if (i == n) break;
    at += 256 + 128L * (static_cast<uint16_t>(head[0] | (head[1] << 8)) & 0x7FFF);
  }
  DumpEntryHeader h;
  UnpackDumpHeader(head, &h);
  const uint16_t rawBlocks = static_cast<uint16_t>(h.Blocks);
  const bool scanner = (rawBlocks & 0x8000) != 0;
  const int blocks = rawBlocks & 0x7FFF;
  // Eight extra bytes suit both layouts; with data at offset 4 the last four stay zero.
  block->assign(static_cast<size_t>(blocks) * 128 + 8, 0);
  uint8_t* p = block->data();
  Put32(p, scanner ? static_cast<int32_t>(static_cast<uint32_t>(h.Length) | 0x80000000u) : h.Length);
  // A bus meter's entry carries its signed value and device mode before the
  // data; other entries have their data right after the length.
  const bool meter = !scanner && h.Firmware != 0;
  if (meter) {
    // Files of an earlier version give 0 here, whatever their header bytes hold.
    Put16(p + 4, version >= 3 ? h.SignedValue : 0);
    Put16(p + 6, version >= 5 ? h.DeviceMode : 0);
  }
  const int dataAt = meter ? 8 : 4;
  if (blocks > 0 && !ReadAll(f, p + dataAt, blocks * 128)) {
    FileClose(f);
    block->clear();
    return false;
  }
  FileClose(f);
  if (header256) memcpy(header256, head, 256);
  if (!g_options.FamilyR) return true;
  return DecodeFamilyREntry(block);
}
