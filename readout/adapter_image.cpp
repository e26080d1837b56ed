/*
 * Checks adapter image files and turns them into decoder rows and unit slots, and also produces
 * such images. On the way in, OpenAdapterImages checks a file's header and directory and notes
 * each image offset in its row; ReadImages then works from those rows, once per layout, until one
 * layout fits all the images taken from the file. On the way out, WriteAdapterImage joins the
 * images of a dump into one file, while BuildAdapterImage assembles a single image in the caller's
 * buffer. Numbers are stored low byte first.
 */
#include "readout/adapter_image.h"

#include <cstring>

namespace {

// Puts the value together byte by byte, so neither the alignment of p nor the byte order of the
// machine matters.
uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void PutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

constexpr uint32_t kHighHalfBit = 0x80000000u;

}  // namespace

int UnitRecordLength(int layout) {
  switch (layout) {
    case kLayout120: return 120;
    case kLayout112: return 112;
    default: return int(sizeof(AkkuUnit));
  }
}

void ConvertUnitRecord(int layout, const uint8_t* stored, AkkuUnit* unit) {
  uint8_t* out = reinterpret_cast<uint8_t*>(unit);
  std::memset(out, 0, sizeof(AkkuUnit));
  switch (layout) {
    case kLayout112:
      // A filler byte at 7 and one at the end; bytes 17 to 28 are dropped.
      std::memcpy(out, stored, 7);
      // Stored bytes 8 to 110 move down to 7 to 109, which closes the gap left by the first
      // filler; stored byte 111, the second one, is not copied.
      for (int k = 7; k < 110; ++k) out[k] = stored[k + 1];
      std::memset(out + 17, 0, 12);
      break;
    case kLayout120:
      // Bytes 9 to 28 are not taken over; the start and duration groups
      // were 11 bytes each with every other byte a digit.
      std::memcpy(out, stored, 9);
      std::memcpy(out + 29, stored + 29, 4);
      // Group 0 takes stored byte 33, then 34, 36, 38, 40 and 42, into 33 to 38; group 1 takes 44,
      // then 45, 47, 49, 51 and 53, into 39 to 44.
      for (int g = 0; g < 2; ++g) {
        out[33 + 6 * g] = stored[33 + 11 * g];
        for (int j = 0; j < 5; ++j) out[34 + 6 * g + j] = stored[34 + 11 * g + 2 * j];
      }
      // The two groups shrank from 22 bytes to 12, so the rest moves down by ten: stored 55 to 119
      // become 45 to 109, the end of the record.
      std::memcpy(out + 45, stored + 55, 65);
      break;
    default:
      std::memcpy(out, stored, sizeof(AkkuUnit));
      break;
  }
}

// Doubles as the test of a layout: ReadImages gives up the layout it is trying when a field is out
// of range. PcMonth counts from 0 and PcYear from 1900.
bool UnitRecordDatesValid(const AkkuUnit& u) {
  // The PC date of the read-out: years 1994 to 2099, as the data files hold.
  return u.PcTime[0] <= 23 && u.PcTime[1] <= 59 && u.PcTime[2] <= 59 && u.PcTime[3] <= 99 &&
         u.PcDay >= 1 && u.PcDay <= 31 && u.PcMonth >= 0 && u.PcMonth <= 11 && u.PcYear >= 94 &&
         u.PcYear <= 199 && u.PcWeekday >= 0 && u.PcWeekday <= 6;
}

bool StdioImageFile::Open(const char* path) {
  Close();
  file_ = std::fopen(path, "rb");
  return file_ != nullptr;
}

void StdioImageFile::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

// Leaves the file position at the end, which does not disturb reading because ReadSome seeks
// before each read.
int64_t StdioImageFile::Size() {
  if (!file_ || std::fseek(file_, 0, SEEK_END) != 0) return -1;
  return std::ftell(file_);
}

int StdioImageFile::ReadSome(int64_t offset, void* buffer, int size) {
  // fseek takes a long, which has 32 bits on Windows, so a larger offset is refused instead of
  // being cut off.
  if (!file_ || offset < 0 || size < 0 || offset > 0x7fffffff) return -1;
  if (std::fseek(file_, long(offset), SEEK_SET) != 0) return -1;
  const size_t n = std::fread(buffer, 1, size_t(size), file_);
  // A short count at the end of the file is a valid result; only a stream error becomes -1.
  if (n < size_t(size) && std::ferror(file_)) return -1;
  return int(n);
}

bool StdioImageFile::ReadAt(int64_t offset, void* buffer, int size) {
  return ReadSome(offset, buffer, size) == size;
}

namespace {

// Checks the images of one file in one layout; fills rows and slots from
// `first` on. Returns the units this file adds, or -1 when an image fails.
int ReadImages(ImageFileAccess& file, int64_t fileLength, int layout, int entries,
               SourceState* rows, AkkuUnit* slots, int first) {
  const int recordLength = UnitRecordLength(layout);
  for (int e = 0; e < entries; ++e) {
    SourceState& row = rows[first + e];
    const int64_t o = row.ImagePresent;
    uint8_t head[4];
    if (!file.ReadAt(o, head, 4)) return -1;
    // Read as signed, so a stored length of 0x80000000 or more turns negative and is refused by
    // the next check.
    const int64_t length = int32_t(GetU32(head));
    if (length < 0 || o + length > fileLength) return -1;
    uint8_t record[120];
    if (!file.ReadAt(o + 4, record, recordLength)) return -1;
    AkkuUnit& unit = slots[first + e];
    ConvertUnitRecord(layout, record, &unit);
    if (!UnitRecordDatesValid(unit)) return -1;
    uint8_t countBytes[2];
    if (length < 2 || !file.ReadAt(o + length - 2, countBytes, 2)) return -1;
    const int blocks = GetU16(countBytes);
    if (blocks > kMaxBlockCount) return -1;
    // The table is located from the back of the image. With o = 16, length 124 and 2 blocks, the
    // count lies at 138 and the table at 130, which is o + 114 and so the lowest position allowed:
    // an image without memory bytes.
    const int64_t table = o + length - 2 - 4 * int64_t(blocks);
    if (table < o + kImageMemoryOffset) return -1;
    if (layout != kLayout112) {
      // The first block has to begin at the first memory byte, in its low half, since a set bit 31
      // would make the values differ. Without blocks the count itself must lie there, so only an
      // image with no memory bytes passes.
      int64_t firstBlock = o + length - 2;
      if (blocks > 0) {
        uint8_t entry[4];
        if (!file.ReadAt(table, entry, 4)) return -1;
        firstBlock = GetU32(entry);
      }
      if (firstBlock != o + kImageMemoryOffset) return -1;
    }
    // A later image can still fail and make the whole file be tried in the next layout; that pass
    // then overwrites what was stored here.
    row.ImageLength = int32_t(length);
    row.BlockTablePosition = int32_t(table);
    row.RecordingCount = int16_t(blocks);
    row.ExtendedFlag = unit.NewGeneration ? 1 : 0;
    row.HeaderLayout = layout;
  }
  return entries;
}

}  // namespace

ImageOpenResult OpenAdapterImages(ImageFileAccess* const* files, int count,
                                  const int* fileNumbers, SourceState* rows, AkkuUnit* slots,
                                  bool numberAlways, int capacity) {
  ImageOpenResult result{ImageOpenStatus::kOk, 0, 0, 0};
  if (capacity > kSourceSlots) capacity = kSourceSlots;
  // Once the capacity is reached, the remaining files are not looked at, so errors in them go
  // unreported.
  for (int f = 0; f < count && result.Units < capacity; ++f) {
    result.FileIndex = f;
    ImageFileAccess& file = *files[f];
    uint8_t header[10];
    // A size of -1 from a failed query cannot equal the unsigned stored length, so it ends as a
    // bad header too.
    const int64_t real = file.Size();
    if (!file.ReadAt(0, header, 10) || std::memcmp(header, "MDAF", 4) != 0 ||
        int64_t(GetU32(header + 4)) != real) {
      result.Status = ImageOpenStatus::kBadHeader;
      return result;
    }
    int entries = GetU16(header + 8);
    if (entries < 1 || entries > kImageFileMax) {
      result.Status = ImageOpenStatus::kBadHeader;
      return result;
    }
    if (entries > capacity - result.Units) entries = capacity - result.Units;
    const int number = fileNumbers ? fileNumbers[f] : f;
    const bool numbered = numberAlways || count > 1;
    // Offsets must rise strictly from entry to entry, so two entries cannot name the same image.
    int64_t previous = 8;
    const int first = result.Units;
    for (int e = 0; e < entries; ++e) {
      uint8_t entry[kImageDirectoryEntry];
      if (!file.ReadAt(kImageDirectoryStart + kImageDirectoryEntry * e, entry, 6)) {
        result.Status = ImageOpenStatus::kDecodeError;
        result.Code = 2;
        return result;
      }
      const int64_t offset = GetU32(entry);
      const int index = GetU16(entry + 4);
      if (offset <= previous || offset >= real || index > 9) {
        result.Status = ImageOpenStatus::kDecodeError;
        result.Code = 2;
        return result;
      }
      previous = offset;
      SourceState& row = rows[first + e];
      row.ImagePresent = int32_t(offset);
      row.Kind = kSourceAdapterImage;
      // Index 2 in file number 3 becomes unit 302, which keeps equal indexes of different files
      // apart.
      row.UnitNumber = index + (numbered ? 100 * number : 0);
      row.FileNumber = f;
    }
    // Every file is tried from the current layout on: files of different
    // ages may be converted together, and each row keeps its file's layout.
    int added = -1;
    for (int layout = kLayoutCurrent; layout < kLayoutCount && added < 0; ++layout)
      added = ReadImages(file, real, layout, entries, rows, slots, first);
    if (added < 0) {
      result.Status = ImageOpenStatus::kDecodeError;
      result.Code = 77;
      return result;
    }
    // Counted only after the whole file passed. When a file fails, Units still covers the files
    // before it, though rows beyond that count may already have been changed.
    result.Units += added;
  }
  return result;
}

ImageWriteStatus WriteAdapterImage(const char* path, const DumpAdapterBlock* blocks, int count) {
  // Checks every block before the file is made: the image and its block
  // table lie inside the block.
  uint32_t total = kImageDirectoryStart + kImageDirectoryEntry * uint32_t(count);
  // The outer length must equal the image's own first number. The minimum length is tested before
  // the count is read, so the subtraction in the table check cannot wrap below zero. A bad block
  // returns before fopen, leaving an existing file at path untouched.
  for (int i = 0; i < count; ++i) {
    const DumpAdapterBlock& b = blocks[i];
    if (!b.Data || b.Size < 4 + kEmptyImageLength) return ImageWriteStatus::kBadBlock;
    const uint32_t length = GetU32(b.Data);
    if (length < kEmptyImageLength || length > b.Size - 4 || GetU32(b.Data + 4) != length)
      return ImageWriteStatus::kBadBlock;
    const uint8_t* image = b.Data + 4;
    const uint32_t blockCount = GetU16(image + length - 2);
    if (blockCount > kMaxBlockCount || 4 * blockCount > length - 2 - kImageMemoryOffset)
      return ImageWriteStatus::kBadBlock;
    total += length;
  }
  FILE* out = std::fopen(path, "wb");
  if (!out) return ImageWriteStatus::kCreateFailed;
  bool ok = true;
  uint8_t header[kImageDirectoryStart];
  std::memcpy(header, "MDAF", 4);
  PutU32(header + 4, total);
  PutU16(header + 8, uint16_t(count));
  ok = std::fwrite(header, 1, sizeof header, out) == sizeof header;
  // The first image follows the directory, and each further offset adds the length of the image
  // before. With two images the first lies at 22; if it is 116 bytes long, the second lies at 138.
  uint32_t d = kImageDirectoryStart + kImageDirectoryEntry * uint32_t(count);
  for (int i = 0; i < count && ok; ++i) {
    uint8_t entry[kImageDirectoryEntry];
    PutU32(entry, d);
    PutU16(entry + 4, uint16_t(blocks[i].Index));
    ok = std::fwrite(entry, 1, sizeof entry, out) == sizeof entry;
    d += GetU32(blocks[i].Data);
  }
  // Starts over with the same sums as the directory pass, so each image lands where its entry
  // says.
  d = kImageDirectoryStart + kImageDirectoryEntry * uint32_t(count);
  for (int i = 0; i < count && ok; ++i) {
    const uint8_t* image = blocks[i].Data + 4;
    const uint32_t length = GetU32(blocks[i].Data);
    const uint32_t blockCount = GetU16(image + length - 2);
    const uint32_t table = length - 2 - 4 * blockCount;
    // The image up to its block table, then the table moved to the file
    // offset (bit 31 kept), then the count.
    for (uint32_t at = 0; at < table && ok; at += kImageWritePiece) {
      const uint32_t piece = kImageWritePiece;
      const uint32_t n = table - at < piece ? table - at : piece;
      ok = std::fwrite(image + at, 1, n, out) == n;
    }
    for (uint32_t k = 0; k < blockCount && ok; ++k) {
      const uint32_t entry = GetU32(image + table + 4 * k);
      uint8_t moved[4];
      // Dump entries count from the start of the image, so the image's file offset d is added.
      // With d = 16, entry 114 becomes 130. Bit 31 is taken from the old entry and kept out of the
      // sum.
      PutU32(moved, (entry & kHighHalfBit) | ((entry + d) & ~kHighHalfBit));
      ok = std::fwrite(moved, 1, 4, out) == 4;
    }
    if (ok) ok = std::fwrite(image + length - 2, 1, 2, out) == 2;
    d += length;
  }
  // Buffered data may be written only on closing, so a failure here counts as a failed write.
  if (std::fclose(out) != 0) ok = false;
  if (!ok) {
    std::remove(path);
    return ImageWriteStatus::kWriteFailed;
  }
  return ImageWriteStatus::kOk;
}

size_t BuildAdapterImage(const AkkuUnit& unit, const uint8_t* memory, size_t memorySize,
                         const uint32_t* blockNibbles, int blockCount, uint32_t imageOffset,
                         uint8_t* out, size_t outSize) {
  const size_t length = kEmptyImageLength + memorySize + 4 * size_t(blockCount);
  if (length > outSize || blockCount < 0 || blockCount > kMaxBlockCount) return 0;
  PutU32(out, uint32_t(length));
  std::memcpy(out + kImageRecordOffset, &unit, sizeof unit);
  if (memorySize) std::memcpy(out + kImageMemoryOffset, memory, memorySize);
  uint8_t* table = out + kImageMemoryOffset + memorySize;
  for (int i = 0; i < blockCount; ++i) {
    // Nibble 5 is the high half of memory byte 2: with imageOffset 16 the entry is 16 + 114 + 2 =
    // 132 with bit 31 set. ReadImages accepts the result as the current layout only if the first
    // block is at nibble 0.
    const uint32_t byte = imageOffset + kImageMemoryOffset + blockNibbles[i] / 2;
    PutU32(table + 4 * i, byte | ((blockNibbles[i] & 1) ? kHighHalfBit : 0));
  }
  PutU16(out + length - 2, uint16_t(blockCount));
  return length;
}
