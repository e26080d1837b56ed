#include "core/datafile/mdf_access.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/platform.h"
#include "common/text_helpers.h"
#include "common/text_ids.h"
#include "core/model/channel_model.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/datafile/mdf_timeshift.h"
#include "core/datafile/mdf_writer.h"
#include "core/datafile/sample_codec.h"

namespace {

// Bytes read from a file at a time: a little more than the record buffer
// holds, growing while a reader moves forward through the source file.
constexpr int kReadAhead = 24576;
constexpr int kMaxReadAhead = 1 << 18;
// ReadRecords' file argument for the record source's own file, which it
// opens by the full path only when the bytes are not at hand.
constexpr FileHandle kSourceOnDemand = -2;

struct AccessState {
  FileHandle source = kNoFile;  // open source file
  std::vector<uint8_t> image;   // time-shifted image: the groups back to back
  int32_t savedRecordCount = 0;

  // The last physical record read, by file position.
  int64_t physPos = -1;
  FileHandle physFile = kNoFile;
  uint8_t phys[kMaxRecordBytes];

  // Read-ahead block of a file that a caller of ReadRecords opened.
  FileHandle aheadFile = kNoFile;
  int64_t aheadPos = 0;
  int aheadLen = 0;
  std::vector<uint8_t> ahead = std::vector<uint8_t>(kReadAhead);
  int aheadBlock = kReadAhead;

  // Bytes of the source file (the open data's full path). The file is closed
  // after every cache refill, so that it is never held between reads; the
  // bytes read stay, and a refill that finds its records among them opens
  // nothing. They are kept only while the file's size and time of change
  // are those seen when they were read, and dropped whenever the data is
  // (re)opened or one of the program's files is changed.
  std::vector<uint8_t> sourceBytes;
  int64_t sourcePos = 0;
  int sourceLen = 0;  // 0: nothing kept
  int sourceBlock = kReadAhead;
  bool sourceOpenFailed = false;
  bool stampValid = false;
  int64_t stampSize = 0, stampChanged = 0;
  uint32_t stampTick = 0;  // clock tick of the last look at the stamp

  // Record cache: logical records first .. first + count - 1 in the buffer,
  // record n in slot n mod width, so that a refill leaves the records it
  // keeps where they are. A few bytes after it may be read by the readers
  // of record runs.
  uint8_t buffer[kMaxRecordBytes + kRecordRunSlack] = {};
  int32_t cacheFirst = 0;
  int32_t cacheCount = 0;
  int32_t cacheBlock = 0;
  int32_t cacheGroup = 0;
  int32_t cacheWidth = 1;
  int32_t cacheFirstSlot = 0;  // cacheFirst % cacheWidth

  char coupling[10] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
};

// Inlined: every record read passes here.
[[gnu::always_inline]] inline AccessState& State() {
  static AccessState* state = new AccessState;
  return *state;
}

void ForgetReads() {
  AccessState& s = State();
  s.physPos = -1;
  s.aheadFile = kNoFile;
  s.aheadLen = 0;
}

void ForgetSourceBytes() {
  AccessState& s = State();
  s.sourceLen = 0;
  s.sourceBlock = kReadAhead;
  s.stampValid = false;
  s.physPos = -1;
}

// Before a cache refill: the source file must still be there; the bytes
// kept from it stay only when it has not changed since they were read. The
// file is looked at once per tick of the clock: a reader that runs through
// the records refills some thousand times a second, and a look costs more
// than the refill itself, while a change by another program within the same
// millisecond could not be told from one just after the refill anyway.
bool CheckSourceForRefill() {
  AccessState& s = State();
  const uint32_t tick = PlatformTickCount();
  if (s.stampValid && tick == s.stampTick) return true;
  int64_t size = 0, changed = 0;
  if (!PlatformFileStamp(Recording().fullPath, &size, &changed)) return false;
  if (!s.stampValid || size != s.stampSize || changed != s.stampChanged) {
    s.sourceLen = 0;
    s.sourceBlock = kReadAhead;
    s.physPos = -1;
  }
  s.stampValid = true;
  s.stampSize = size;
  s.stampChanged = changed;
  s.stampTick = tick;
  return true;
}

// Reads from the source file, through the bytes kept from earlier reads.
// Opens the file by its full path when it must be read and is not open.
bool ReadSource(int64_t pos, uint8_t* out, int len) {
  AccessState& s = State();
  if (s.sourceLen > 0 && pos >= s.sourcePos && pos + len <= s.sourcePos + s.sourceLen) {
    std::memcpy(out, s.sourceBytes.data() + (pos - s.sourcePos), len);
    return true;
  }
  // The file helpers reach positions below 2 GiB only.
  if (pos + len > 0x7FFFFFFFLL) return false;
  if (s.source == kNoFile) {
    s.source = FileOpenRead(Recording().fullPath, nullptr);
    if (s.source == kNoFile) {
      s.sourceOpenFailed = true;
      return false;
    }
  }
  // A reader that moves on from the bytes it had gets larger blocks.
  const bool forward = s.sourceLen > 0 && pos >= s.sourcePos && pos <= s.sourcePos + s.sourceLen;
  s.sourceBlock =
      forward ? (s.sourceBlock < kMaxReadAhead / 2 ? 2 * s.sourceBlock : kMaxReadAhead) : kReadAhead;
  int want = s.sourceBlock;
  if (want < len) want = len;
  if (pos + want > 0x7FFFFFFFLL) want = static_cast<int>(0x7FFFFFFFLL - pos);
  if (want > static_cast<int>(s.sourceBytes.size())) s.sourceBytes.resize(want);
  s.sourceLen = 0;
  if (FileSeek(s.source, static_cast<long>(pos), 0) != pos) return false;
  const int got = FileRead(s.source, s.sourceBytes.data(), want);
  if (got < len) return false;
  s.sourcePos = pos;
  s.sourceLen = got;
  std::memcpy(out, s.sourceBytes.data(), len);
  return true;
}

int32_t AbsCount(const RecordingInfo& r) { return r.recordCount < 0 ? -r.recordCount : r.recordCount; }
int32_t AbsCount() { return AbsCount(Recording()); }

// Reads len bytes at pos of the file (or the image when file is none).
bool ReadFileAt(FileHandle file, int64_t pos, uint8_t* out, int len) {
  AccessState& s = State();
  if (pos < 0 || len < 0) return false;
  if (file == kNoFile) {
    if (pos + len > static_cast<int64_t>(s.image.size())) return false;
    std::memcpy(out, s.image.data() + pos, len);
    return true;
  }
  if (file == kSourceOnDemand || file == s.source) return ReadSource(pos, out, len);
  if (s.aheadFile == file && pos >= s.aheadPos && pos + len <= s.aheadPos + s.aheadLen) {
    std::memcpy(out, s.ahead.data() + (pos - s.aheadPos), len);
    return true;
  }
  // The file helpers reach positions below 2 GiB only.
  if (pos + len > 0x7FFFFFFFLL) return false;
  // A reader that moves on from the block it had gets larger blocks.
  const bool forward = s.aheadFile == file && pos >= s.aheadPos && pos <= s.aheadPos + s.aheadLen;
  s.aheadBlock = forward ? (s.aheadBlock < kMaxReadAhead / 2 ? 2 * s.aheadBlock : kMaxReadAhead) : kReadAhead;
  s.aheadFile = kNoFile;
  if (FileSeek(file, static_cast<long>(pos), 0) != pos) return false;
  int want = len > s.aheadBlock ? len : s.aheadBlock;
  if (pos + want > 0x7FFFFFFFLL) want = static_cast<int>(0x7FFFFFFFLL - pos);
  if (want > static_cast<int>(s.ahead.size())) s.ahead.resize(want);
  const int got = FileRead(file, s.ahead.data(), want);
  if (got < len) return false;
  s.aheadFile = file;
  s.aheadPos = pos;
  s.aheadLen = got;
  std::memcpy(out, s.ahead.data(), len);
  return true;
}

// The same with the bytes that a recording could not write to its file
// (held by the writer after a failed write) in their places: the recording
// reads as if they had been written.
bool ReadAt(FileHandle file, int64_t pos, uint8_t* out, int len) {
  if (!ReadFileAt(file, pos, out, len)) return false;
  if (file != kNoFile && HeldBytesActive()) OverlayHeldBytes(pos, out, len);
  return true;
}

int64_t DataBase() { return MdfHeaderPosition() + Recording().headerLength; }

// The group number of a record (-1: the format record).
int64_t GroupOf(int record, int ringSize) {
  if (record < 0) return 0;
  const RecordingInfo& r = Recording();
  if (ringSize <= 0) ringSize = AbsCount();
  if (ringSize <= 0) return static_cast<int64_t>(record) + 1;
  const int64_t k = static_cast<int64_t>(record) + r.ringStart;
  return (k < ringSize ? k : k % ringSize) + 1;
}

// The value group selector reduced modulo d, as every slot number uses it.
int ValueGroup(const RecordingInfo& r) {
  const int selector = r.valueGroupSelector;
  if (selector == 0) return 0;
  const int d = MdfValueGroupModulus();
  return ((selector % d) + d) % d;
}
int ValueGroup() { return ValueGroup(Recording()); }

// Whether the groups of the open data already are logical records but for
// their check byte: one physical record whose slots are the recorded
// channels in channel order, read with no block or value group selected (the
// form of a live recording).
bool GroupsAreRecords() {
  const RecordingInfo& r = Recording();
  if (r.bNum != 1 || r.vNum != 3 || r.lChn > 10 || r.physLength != r.recordSize || r.blockSelector != 0 ||
      ValueGroup() != 0)
    return false;
  const uint32_t mask = FileMask();
  int masked = 0;
  for (int ch = 0; ch < 10; ++ch) masked += (mask >> ch) & 1;
  return masked == r.lChn;
}

// Reads `count` records of that form that lie back to back in the source
// (or the image) with one read into consecutive slots from `slot` on. False
// when they cannot be read so; the caller then reads them one by one.
bool ReadRecordRun(int record, int count, int ringSize, int slot) {
  AccessState& s = State();
  const RecordingInfo& r = Recording();
  const int size = r.recordSize;
  if (count < 2 || static_cast<int64_t>(slot + count) * size > kMaxRecordBytes) return false;
  const bool image = !s.image.empty();
  const FileHandle file = image ? kNoFile : (s.source != kNoFile ? s.source : kSourceOnDemand);
  const int64_t base = image ? 0 : DataBase();
  const int64_t pos = base + GroupOf(record, ringSize) * size;
  // The groups must follow each other: no wrap of the ring within the run.
  if (GroupOf(record + count - 1, ringSize) != GroupOf(record, ringSize) + count - 1) return false;
  uint8_t* out = s.buffer + static_cast<size_t>(slot) * size;
  s.sourceOpenFailed = false;
  if (!ReadAt(file, pos, out, count * size)) return false;
  // The check bytes are cleared in place: a byte or two a record, which a
  // call of memset per record would cost more than.
  const int trailer = MdfType(r.type).Trailer;
  for (uint8_t* end = out + size; end <= out + static_cast<size_t>(count) * size; end += size) {
    if (trailer < 1) break;
    end[-1] = 0;
    if (trailer > 1) {
      end[-2] = 0;
      for (int k = 3; k <= trailer; ++k) end[-k] = 0;
    }
  }
  return true;
}

}  // namespace

uint8_t* RecordBuffer() { return State().buffer; }

char DataChannelCoupling(int channel) {
  return (channel >= 0 && channel < 10) ? State().coupling[channel] : ' ';
}

void DropRecordCache() {
  State().cacheCount = 0;
  ForgetReads();
  ForgetSourceBytes();
}

int ReadRecords(FileHandle file, int slot, int record, int ringSize, int assemble) {
  AccessState& s = State();
  const RecordingInfo& r = Recording();
  const int p = r.physLength;
  const int64_t base = (file == kNoFile) ? 0 : DataBase();
  const int64_t group = GroupOf(record, ringSize);
  if (p <= 0) return 0;

  if (r.bNum == 0) {
    // One physical record per group that already is the logical record.
    if (static_cast<int64_t>(slot + 1) * p > kMaxRecordBytes) return 0;
    return ReadAt(file, base + group * p, s.buffer + slot * p, p) ? p : 0;
  }

  const int g = MdfGroupRecords();
  if (!assemble) {
    const int64_t bytes = static_cast<int64_t>(g) * p;
    if (bytes > kMaxRecordBytes) return 0;
    if (!ReadAt(file, base + group * bytes, s.buffer, static_cast<int>(bytes))) return 0;
    return static_cast<int>(bytes);
  }

  const int size = r.recordSize;
  if (size <= 0 || static_cast<int64_t>(slot + 1) * size > kMaxRecordBytes) return 0;
  uint8_t* out = s.buffer + static_cast<size_t>(slot) * size;
  const int f = r.fieldLength;
  const int v = r.vNum;
  const int trailer = MdfType(r.type).Trailer;
  const int valueGroup = ValueGroup();
  const uint32_t mask = FileMask();
  // A group of one physical record whose slots are the recorded channels in
  // channel order (the form of a live recording) already is the logical
  // record but for its check byte.
  if (record >= 0 && r.bNum == 1 && v == 3 && r.lChn <= 10 && p == size && r.blockSelector == 0 &&
      valueGroup == 0) {
    int masked = 0;
    for (int ch = 0; ch < 10; ++ch) masked += (mask >> ch) & 1;
    if (masked == r.lChn) {
      const int64_t pos = base + group * g * p;
      if (!ReadAt(file, pos, out, p)) {
        s.cacheCount = 0;
        return 0;
      }
      std::memset(out + size - trailer, 0, trailer);
      return size;
    }
  }
  const bool old = MdfIsOldType(r.type);
  const int slots = r.bNum * r.lChn;
  const int w = MdfValueGroupWidth();
  bool prefixDone = false;
  int position = 0;
  for (int ch = 0; ch < 10; ++ch) {
    if (!(mask & (1u << ch))) continue;
    const int k = r.lChn > 10 ? r.slotMap[ch] : position;
    ++position;
    const int full = k + r.blockSelector * r.lChn + valueGroup * w;
    // A slot outside the group would read beyond its physical records.
    if (k < 0 || k >= r.lChn || full < 0 || full >= slots) return 0;
    const int u = full / 10;
    const int64_t pos = base + (group * g + u) * p;
    if (pos != s.physPos || file != s.physFile) {
      if (!ReadAt(file, pos, s.phys, p)) {
        s.physPos = -1;
        s.cacheCount = 0;
        return 0;
      }
      s.physPos = pos;
      s.physFile = file;
    }
    const int inRecord = full % 10;
    if (!prefixDone) {
      std::memcpy(out, s.phys, r.prefixLength);
      prefixDone = true;
    }
    if (record < 0) {
      if (!old) {
        // The two codes of a slot position move to the same position.
        const int byte = inRecord / 2, shift = (inRecord & 1) ? 4 : 0;
        out[byte] = static_cast<uint8_t>((out[byte] & ~(0x0F << shift)) | (s.phys[byte] & (0x0F << shift)));
      } else if (2 * ch < r.prefixLength && 2 * inRecord < r.prefixLength) {
        out[2 * ch] = s.phys[2 * inRecord];
      }
    }
    const uint8_t* fields = s.phys + r.prefixLength + inRecord * f * v;
    uint8_t* dest = out + r.fieldOffsets[ch];
    if (v == 3) {
      std::memcpy(dest, fields, 3 * f);
    } else if (record >= 0) {
      for (int line = 0; line < 3; ++line) std::memcpy(dest + line * f, fields, f);
    } else {
      std::memset(dest, old ? ' ' : 0, 3 * f);
      std::memcpy(dest + f, fields, f);
    }
  }
  std::memset(out + size - trailer, 0, trailer);
  return size;
}

FileHandle OpenSource() {
  AccessState& s = State();
  if (s.source == kNoFile) {
    s.source = FileOpenRead(Recording().fullPath, nullptr);
    ForgetReads();
    ForgetSourceBytes();
  }
  return s.source;
}

int64_t SourceFileSize() {
  AccessState& s = State();
  if (s.source == kNoFile) return -1;
  const long end = FileSeek(s.source, 0, 2);
  return end < 0 ? -1 : end;
}

namespace {

// RecordSource's read into buffer slot `slot`, without the report of a
// failure (0), which ReportSourceFailure gives.
int ReadFromSource(int slot, int record, int ringSize, int assemble) {
  AccessState& s = State();
  s.sourceOpenFailed = false;
  return ReadRecords(s.image.empty() ? kSourceOnDemand : kNoFile, slot, record, ringSize, assemble);
}

// After a failed read from the source: the data is emptied and the user told
// whether the file could not be opened or not be read.
void ReportSourceFailure() {
  RecordingInfo& r = Recording();
  r.recordCount = 0;
  DataFileMessage(kMbOk | kMbIconError, State().sourceOpenFailed ? text_id::kMsgCannotOpen : text_id::kMsgReadError,
                  r.fileName);
}

}  // namespace

int RecordSource(int n, int record, int ringSize, int assemble) {
  AccessState& s = State();
  RecordingInfo& r = Recording();
  switch (n) {
    case -1:
      if (s.source != kNoFile) FileClose(s.source);
      s.source = kNoFile;
      ForgetReads();
      return 1;
    case -2:
      if (!s.image.empty()) {
        s.image.clear();
        s.image.shrink_to_fit();
        r.recordCount = s.savedRecordCount;
        r.timeShiftFlag = 0;
      }
      ForgetReads();
      return 1;
    case -3: {
      RecordSource(-2, 0, 0, 0);
      std::vector<uint8_t> image;
      int32_t count = 0;
      const int result = BuildTimeShiftImage(s.source, &image, &count);
      if (result > 1) {
        s.savedRecordCount = r.recordCount;
        s.image.swap(image);
        r.recordCount = r.recordCount < 0 ? -count : count;
        r.timeShiftFlag = 1;
      }
      ForgetReads();
      return result ? 1 : 0;
    }
    case -4: return (s.source == kNoFile && s.image.empty()) ? 0 : 1;
    default: break;
  }
  if (n < 0) return 0;
  const int got = ReadFromSource(n, record, ringSize, assemble);
  if (got == 0) ReportSourceFailure();
  return got;
}

int DecodeRecord(const uint8_t* record, int format) {
  RecordingInfo& r = Recording();
  ChannelModelState& model = ChannelModel();
  const uint32_t mask = r.state == 1 ? FileMask() : LiveMask();
  const int digits = model.Digits;
  const int f = r.fieldLength;
  for (int ch = 0; ch < 10; ++ch) {
    if (!(mask & (1u << ch))) continue;
    char coupling = ' ';
    if (format) {
      int shown = 4, code = 0;
      if (!MdfIsOldType(r.type)) {
        const uint32_t codes = UnpackChannelCodes(record, ch);
        shown = codes & 0xFFFF;
        code = codes >> 16;
      } else if (r.type <= 2) {
        char hex[5] = {};
        std::memcpy(hex, record + 5 * ch, 4);
        unsigned word = 0;
        std::sscanf(hex, "%4x", &word);
        code = word & 3;
        shown = r.type == 2 ? static_cast<int>((word >> 8) & 0x0F) : 4;
      } else {
        code = record[2 * ch] & 3;
        shown = ((record[2 * ch] >> 3) & 7) + 4;
      }
      if (shown < 4) shown = 4;
      if (shown > digits) shown = digits;
      model.DisplayDigits[ch] = shown;
      coupling = CouplingLetter(code);
    }
    ChannelRecord* published = model.Channels ? &model.Channels->Published(ch) : nullptr;
    SampleValue lines[3];
    for (int line = 0; line < 3; ++line) {
      if (published)
        lines[line] = published->Slots[line];
      else
        lines[line] = SampleValue{};
      if (!format && lines[line].Range != 0) continue;
      if (DecodeSampleField(&lines[line], record + r.fieldOffsets[ch] + line * f) != 0) return -1;
      FileHost().FormatSampleValue(&lines[line], model.DisplayDigits[ch]);
    }
    if (published) {
      for (int line = 0; line < 3; ++line) published->Slots[line] = lines[line];
      published->Slots[kSlotLast] = lines[1];
      published->Slots[kSlotLine3] = lines[1];
    }
    r.channelRanges[ch] = lines[1].Range;
    if (format) {
      if (coupling == ' ') {
        const FunctionEntry* entry = FunctionRow(lines[1].Range);
        coupling = entry ? entry->DefCoupling : ' ';
      }
      State().coupling[ch] = coupling;
    }
  }
  return 0;
}

namespace {

// Whether the record cache holds record n of the selected block and value
// group.
bool CacheHolds(const AccessState& s, const RecordingInfo& r, int32_t n, int group) {
  return s.cacheCount > 0 && s.cacheBlock == r.blockSelector && s.cacheGroup == group && n >= s.cacheFirst &&
         n < s.cacheFirst + s.cacheCount;
}

// The slot of record n, which the cache holds: the slots follow the records
// from the first one's on, round the end of the buffer (n % cacheWidth
// without a division per record).
int32_t CacheSlot(const AccessState& s, int32_t n) {
  const int32_t slot = s.cacheFirstSlot + (n - s.cacheFirst);
  return slot >= s.cacheWidth ? slot - s.cacheWidth : slot;
}

// Copies a record to a reader in 16-byte pieces (the last one overlapping
// the one before). Readers load fields of the record right after the copy;
// a load from within one such store is passed on from the store at once,
// where the wider stores of the library's copy make it wait until they are
// written out.
void CopyRecord(uint8_t* out, const uint8_t* record, int size) {
  if (size < 16) {
    std::memcpy(out, record, static_cast<size_t>(size));
    return;
  }
  // Two pieces a step while 32 bytes are left, then the last one or two
  // pieces ending at the record's end.
  uint8_t piece[16], next[16];
  int at = 0;
  for (; at <= size - 32; at += 32) {
    std::memcpy(piece, record + at, 16);
    std::memcpy(next, record + at + 16, 16);
    std::memcpy(out + at, piece, 16);
    std::memcpy(out + at + 16, next, 16);
  }
  if (at < size - 16) {
    std::memcpy(piece, record + at, 16);
    std::memcpy(out + at, piece, 16);
  }
  if (at < size) {
    std::memcpy(piece, record + size - 16, 16);
    std::memcpy(out + size - 16, piece, 16);
  }
}

// Refills the record cache around record n (below the record count): as
// many records as fit when wide, else record n alone. false on a read
// error at or before record n, which is reported; one after it ends the
// cache before that record.
bool RefillCache(int32_t n, int size, int group, int wide) {
  AccessState& s = State();
  RecordingInfo& r = Recording();
  const int width = wide ? kMaxRecordBytes / size : 1;
  int32_t first = n - width / 2;
  // A reader going on past the end of the cache gets the records from n on:
  // a refill of new records only, where one around n would read half of them.
  if (n == s.cacheFirst + s.cacheCount && CacheHolds(s, r, n - 1, group) && s.cacheWidth == width) first = n;
  if (first < 0) first = 0;
  int32_t count = AbsCount() - first;
  if (count > width) count = width;
  // Records that the cache holds already stay and are not read again.
  int32_t keepFrom = first, keepTo = first;
  if (s.cacheCount > 0 && s.cacheBlock == r.blockSelector && s.cacheGroup == group && s.cacheWidth == width) {
    keepFrom = first > s.cacheFirst ? first : s.cacheFirst;
    keepTo = first + count < s.cacheFirst + s.cacheCount ? first + count : s.cacheFirst + s.cacheCount;
    if (keepTo <= keepFrom) keepFrom = keepTo = first;
  }
  s.cacheCount = 0;
  if (s.image.empty() && !CheckSourceForRefill()) {
    r.recordCount = 0;
    DataFileMessage(kMbOk | kMbIconError, text_id::kMsgCannotOpen, r.fileName);
    return false;
  }
  // A recording is read through its ring, oldest record first.
  const int ring = (r.state == 2 && r.ringFill > 0) ? r.ringFill : 0;
  const bool runs = GroupsAreRecords();
  for (int i = 0; i < count; ++i) {
    if (first + i >= keepFrom && first + i < keepTo) continue;
    if (runs) {
      // The records up to the kept ones, the end of the slots or the end
      // of the refill with one read.
      const int slot = (first + i) % width;
      int run = count - i;
      if (first + i < keepFrom && keepFrom - (first + i) < run) run = keepFrom - (first + i);
      if (width - slot < run) run = width - slot;
      if (ReadRecordRun(first + i, run, ring, slot)) {
        i += run - 1;
        continue;
      }
    }
    if (!ReadFromSource((first + i) % width, first + i, ring, 1)) {
      // A record after n that cannot be read (a file cut short) ends the
      // cache before it: the records up to it are served, and the failure
      // is reported when a reader asks for that record itself.
      if (first + i <= n) {
        ReportSourceFailure();
        RecordSource(-1, 0, 0, 0);
        return false;
      }
      count = i;
      break;
    }
  }
  RecordSource(-1, 0, 0, 0);
  s.cacheFirst = first;
  s.cacheFirstSlot = first % width;
  s.cacheCount = count;
  s.cacheBlock = r.blockSelector;
  s.cacheGroup = group;
  s.cacheWidth = width;
  return true;
}

}  // namespace

const uint8_t* GetDataRecordRun(int32_t n, int32_t* count) {
  const int32_t want = *count;
  *count = 0;
  const RecordingInfo& r = Recording();
  if (n < 0 || want <= 0 || n >= AbsCount(r)) return nullptr;
  AccessState& s = State();
  const int size = r.recordSize;
  const int group = ValueGroup(r);
  if (size <= 0 || size > kMaxRecordBytes || (!CacheHolds(s, r, n, group) && !RefillCache(n, size, group, 1))) {
    *count = -1;
    return nullptr;
  }
  // The records from n on up to the end of the cache or of its slots.
  const int32_t slot = CacheSlot(s, n);
  int32_t run = s.cacheFirst + s.cacheCount - n;
  if (run > s.cacheWidth - slot) run = s.cacheWidth - slot;
  *count = run < want ? run : want;
  return s.buffer + static_cast<size_t>(slot) * size;
}

namespace {

// GetDataRecord for n >= 0, kept apart from the (re)opening so that the
// path every record takes stays short.
int CopyDataRecord(int32_t n, uint8_t* buffer, int wide) {
  AccessState& s = State();
  const RecordingInfo& r = Recording();
  if (n >= AbsCount(r)) return 0;
  const int size = r.recordSize;
  if (size <= 0 || size > kMaxRecordBytes) return -1;
  const int group = ValueGroup(r);
  if (!CacheHolds(s, r, n, group) && !RefillCache(n, size, group, wide)) return -1;
  CopyRecord(buffer, s.buffer + static_cast<size_t>(CacheSlot(s, n)) * size, size);
  return 1;
}

// Out of line: inlined, it would make every record's call save and restore
// the registers that it needs.
[[gnu::noinline]] int ReopenData(int n);

}  // namespace

int GetDataRecord(int n, uint8_t* buffer, int wide) { return n >= 0 ? CopyDataRecord(n, buffer, wide) : ReopenData(n); }

namespace {

int ReopenData(int n) {
  AccessState& s = State();
  RecordingInfo& r = Recording();
  // (Re)opening: the file may have changed since its bytes were read.
  ForgetSourceBytes();
  if (n == -1 || n == -2) {
    for (double& offset : r.channelTimeOffsets) offset = 0;
    r.timeShiftFlag = 0;
    RecordSource(-2, 0, 0, 0);
    FileHost().DropCalcCheckpoints();
  }
  if (n == -2) {
    const int32_t sign = r.recordCount < 0 ? -1 : 1;
    if (ReadDataHeader() != 1) {
      r.recordCount = 0;
      DataFileMessage(kMbOk | kMbIconError, text_id::kMsgNotDataFile, r.fileName, ".MDF");
      return -1;
    }
    r.recordCount *= sign;
    if (r.state != 1) ChannelHost().SetSamplingInterval(r.fileInterval);
  }
  if (n == -3) RecordSource(-2, 0, 0, 0);

  const int f = r.fieldLength, p = r.prefixLength;
  if (r.recordSize > kMaxRecordBytes || r.recordSize < p + f + 1) {
    r.recordCount = 0;
    DataFileMessage(kMbOk | kMbIconError, text_id::kMsgNotDataFile, r.fileName, ".MDF");
    return -1;
  }
  s.cacheCount = 0;
  RecordSource(-1, 0, 0, 0);
  s.source = FileOpenRead(r.fullPath, nullptr);
  if (s.source == kNoFile) {
    // A recording whose write failed has told why its file cannot be used.
    if (!RecordingFileMade(r.fullPath) || !RecordingWriter().writeFailed)
      DataFileMessage(kMbOk | kMbIconError, text_id::kMsgCannotOpen, r.fileName);
    return -1;
  }

  // The data set's bytes from its header on.
  const int64_t fileSize = SourceFileSize();
  if (fileSize < 0) {
    RecordSource(-1, 0, 0, 0);
    r.recordCount = 0;
    DataFileMessage(kMbOk | kMbIconError, text_id::kMsgBeyond2GiB, r.fileName);
    return -1;
  }
  const int64_t headerPos = MdfHeaderPosition();
  int64_t length = fileSize - headerPos;
  if (r.dataSetCount > 0 && r.selectedDataSet >= 0 && r.selectedDataSet < r.dataSetCount) {
    const DataSetEntry& entry = DataSets()[r.selectedDataSet];
    if (entry.length > 0)
      length = entry.length;
    else if (r.selectedDataSet + 1 < r.dataSetCount)
      length = DataSets()[r.selectedDataSet + 1].offset - entry.offset;
  }
  if (n != -4) {
    const int64_t after = length - r.headerLength;
    const int64_t groupBytes = MdfGroupBytes();
    if (r.physLength < p + f + 1 || after < 0 || groupBytes <= 0 || after % r.physLength != 0 ||
        after / groupBytes < static_cast<int64_t>(AbsCount()) + 1 || headerPos + length > fileSize) {
      RecordSource(-1, 0, 0, 0);
      r.recordCount = 0;
      DataFileMessage(kMbOk | kMbIconError, text_id::kMsgNotDataFile, r.fileName, ".MDF");
      return -1;
    }
  }

  if (!RecordSource(0, -1, 0, 1)) {
    RecordSource(-1, 0, 0, 0);
    return -1;  // reported by the source
  }
  DecodeRecord(s.buffer, 1);
  RecordSource(-1, 0, 0, 0);
  if (n != -4) RecordSource(-3, 0, 0, 0);

  // Blocks beyond the first hold the main values of multi-block files.
  const int32_t block = r.blockSelector;
  if (r.bNum > 1) r.blockSelector = r.bNum > 2 ? 2 : r.bNum - 1;
  const int got = RecordSource(0, 0, (r.state == 2 && r.ringFill > 0) ? r.ringFill : 0, 1);
  r.blockSelector = block;
  RecordSource(-1, 0, 0, 0);
  s.cacheCount = 0;
  if (!got) return -1;
  if (DecodeRecord(s.buffer, 0) != 0) {
    DataFileMessage(kMbOk | kMbIconError, text_id::kMsgNotDataFile, r.fileName, ".MDF");
    return -1;
  }
  if (n == -3) FileHost().RedrawViews();
  return 0;
}

}  // namespace

int OpenDataFile(int demo) {
  RecordingInfo& r = Recording();
  DataFileHost& host = FileHost();
  char name[kMaxPath + 1] = "";
  if (demo == 1) {
    char folder[kMaxPath + 16] = "";
    host.ProgramFolder(folder);
    const char letter = static_cast<char>('A' + ChannelModel().Family);
    folder[kMaxPath] = 0;
    char path[2 * kMaxPath];
    std::snprintf(path, sizeof path, "%s%sDEMO_%c.MDF", folder, std::strlen(folder) < 250 ? "DATA\\" : "",
                  letter);
    CopyBounded(name, path, sizeof name);
  } else if (host.DemoShowTextInput()) {
    host.TextInputDialog(name);
  } else {
    host.OpenFileDialog(".MDF", name);
  }
  if (!name[0]) return 2;

  // The image of the data shown so far goes with it; its saved record count
  // must not outlive it into the new file.
  RecordSource(-1, 0, 0, 0);
  RecordSource(-2, 0, 0, 0);
  r.timeShiftFlag = 0;
  r.dataModified = 0;
  r.dataSetCount = 0;
  r.selectedDataSet = 0;
  const int position = host.ReadFileSettings(name);
  if (position == -3) return 2;
  if (position == -2) {
    DataFileMessage(kMbOk | kMbIconError, text_id::kMsgNotDataFile, name, ".MDF");
    return 2;
  }
  if (position < 0) {
    DataFileMessage(kMbOk | kMbIconError, text_id::kMsgCannotOpen, name);
    return 2;
  }
  r.dataPosition = position;
  CopyBounded(r.fileName, name, sizeof r.fileName);
  const int header = ReadDataHeader();
  if (header == 0) {
    DataFileMessage(kMbOk | kMbIconError, text_id::kMsgCannotOpen, name);
    return 2;
  }
  if (header < 0) {
    DataFileMessage(kMbOk | kMbIconError, text_id::kMsgNotDataFile, name, ".MDF");
    return 2;
  }
  return 1;
}
