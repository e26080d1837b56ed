// The adapter image file (".MDA"): the raw memories of memory-adapter units,
// one image per unit, each with the unit's parameter record, its memory bytes
// and a table of the positions where recording blocks begin.
//
//   file:  "MDAF", u32 file length, u16 image count (1..10),
//          count x {u32 image offset, u16 unit index}, the images
//   image: u32 length L, 110-byte AkkuUnit record, memory bytes,
//          block table (c x u32 file offsets, bit 31: header starts in the
//          high half of that byte), u16 block count c
//
// Opening validates every file of the conversion and fills one decoder row
// (SourceState) and one read-out slot (AkkuUnit) per unit; a row's FileNumber
// is the position of its file in the list. Messages are the
// caller's: the results say what failed and with which code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "protocols/akku_protocol.h"
#include "readout/readout_state.h"

enum : int {
  kImageDirectoryStart = 10,
  kImageDirectoryEntry = 6,
  kImageRecordOffset = 4,
  kImageMemoryOffset = 4 + 110,
  kEmptyImageLength = 116,
  kMaxBlockCount = 9999,
  kImageWritePiece = 20000,
};

// Unit-record layouts, tried in this order for each file when an image
// does not fit; the layout found is kept in each of the file's rows
// (SourceState::HeaderLayout, read by the decoder's page skip).
enum : int { kLayoutCurrent = 0, kLayout120 = 1, kLayout112 = 2, kLayoutCount = 3 };
int UnitRecordLength(int layout);  // 110, 120 or 112

// Turns a unit record of an older layout into the current one.
void ConvertUnitRecord(int layout, const uint8_t* stored, AkkuUnit* unit);
// The PC date and clock fields and the memory pointers lie in their ranges.
bool UnitRecordDatesValid(const AkkuUnit& unit);

// Random access to one open file of the conversion.
class ImageFileAccess {
 public:
  virtual ~ImageFileAccess() = default;
  virtual int64_t Size() = 0;
  // Reads size bytes at offset: true when all of them were read.
  virtual bool ReadAt(int64_t offset, void* buffer, int size) = 0;
  // Up to size bytes at offset: the count read, or -1 on an error.
  virtual int ReadSome(int64_t offset, void* buffer, int size) = 0;
};

// A read-only stdio file.
class StdioImageFile : public ImageFileAccess {
 public:
  bool Open(const char* path);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  ~StdioImageFile() override { Close(); }
  int64_t Size() override;
  bool ReadAt(int64_t offset, void* buffer, int size) override;
  int ReadSome(int64_t offset, void* buffer, int size) override;

 private:
  FILE* file_ = nullptr;
};

// What OpenAdapterImages found.
enum class ImageOpenStatus {
  kOk,         // units found
  kBadHeader,  // wrong magic, stored length not the real one, count not 1..10: message 6006
  kDecodeError,  // a bad directory entry (code 2) or no layout fits (code 77)
};
struct ImageOpenResult {
  ImageOpenStatus Status;
  int Units;      // units found, 0..10
  int FileIndex;  // the file that failed
  int Code;       // kDecodeError: 2 or 77
};

// Reads and checks the files in order while fewer than ten units are found;
// fills rows and slots from 0 on. fileNumbers[i] is the number of file i for
// the unit ids (the dump file a temporary image came from), or null for i
// itself; ids get 100 x that number when count > 1 (or always with
// numberAlways). At most `capacity` units are taken (the rows left after
// the device rows of a listing).
ImageOpenResult OpenAdapterImages(ImageFileAccess* const* files, int count,
                                  const int* fileNumbers, SourceState* rows, AkkuUnit* slots,
                                  bool numberAlways = false, int capacity = kSourceSlots);

// One adapter entry of a dump file: a u32 length followed by an image whose
// own first u32 is the same length; its block-table entries are offsets
// within the image.
struct DumpAdapterBlock {
  const uint8_t* Data;
  size_t Size;
  int Index;  // 0..9: the entry's index, kept as the unit index
};
enum class ImageWriteStatus { kOk, kCreateFailed, kBadBlock, kWriteFailed };
// Writes an image file from dump blocks; on any failure the file is deleted.
ImageWriteStatus WriteAdapterImage(const char* path, const DumpAdapterBlock* blocks, int count);

// Builds one image (current layout) from a unit, its memory bytes and its
// block table, given as nibble offsets from the memory's start. imageOffset
// is the file offset of the image. Returns the image length, or 0 when the
// buffer is too small.
size_t BuildAdapterImage(const AkkuUnit& unit, const uint8_t* memory, size_t memorySize,
                         const uint32_t* blockNibbles, int blockCount, uint32_t imageOffset,
                         uint8_t* out, size_t outSize);
