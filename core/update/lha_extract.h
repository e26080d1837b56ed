// The LHA extractor: unpacks the installer package that the update download
// fetched. The package is an LHA archive of level-1 member headers with the
// methods -lh0- (stored), -lh5- (LZSS over an 8 KB window with static Huffman
// codes) and -lh4- (the same coding over a smaller window, which the -lh5-
// decoder reads). Every member goes into one destination folder and is checked
// with the format's CRC-16; a member that fails is deleted.
//
// One extraction runs at a time: the state (current member, CRC table,
// decoder, the 8 KB output buffer that is also the sliding window) lives in
// this module. The archive comes through an LhaInput and the members go to an
// LhaOutput, so that the same code unpacks a file into a folder and, in the
// tests and the fuzz target, a block of memory into memory.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kLhaWindowSize = 8192;

// The header of the member being extracted, as read.
struct LhaMember {
  char method[6];  // "-lh5-" and a terminator
  uint32_t packedSize;
  uint32_t unpackedSize;
  uint16_t dosTime, dosDate;
  uint16_t crc;          // CRC-16 of the unpacked data
  uint16_t nextExtSize;  // size of the first extended header, 0 for none
  char name[256];        // cut at the name length
};

// Where the archive's bytes come from.
class LhaInput {
 public:
  virtual ~LhaInput() = default;
  // Reads up to n bytes: the count read (fewer only at the end), -1 on failure.
  virtual int Read(void* buffer, int n) = 0;
  // Moves on by n bytes (n >= 0); 1 done, 0 failed.
  virtual int Skip(uint32_t n) = 0;
};

// An archive held in memory (the tests, the benchmark and the fuzz target).
class LhaMemoryInput : public LhaInput {
 public:
  LhaMemoryInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int Read(void* buffer, int n) override;
  int Skip(uint32_t n) override;

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Where the members go. A name reaching Create has passed MemberNameSafe.
class LhaOutput {
 public:
  virtual ~LhaOutput() = default;
  // Creates the member's file anew (an existing one is replaced); 1 done.
  virtual int Create(const char* name) = 0;
  // Writes all n bytes; 1 done.
  virtual int Write(const void* data, int n) = 0;
  // Closes the member's file.
  virtual void Close() = 0;
  // Gives the closed file the member's DOS date and time.
  virtual void SetTime(uint16_t dosDate, uint16_t dosTime) = 0;
  // Deletes the member's file, closing it first when it is still open.
  virtual void Remove() = 0;
};

// Opens the archive "folder\name" (just the name when the folder is empty)
// read-only and extracts every member into the destination folder. 1 when
// every member was extracted, 0 when an output file could not be created or
// written, -1 when the archive cannot be opened or a header, method, name,
// read, packed data or CRC check fails. Both files are closed in every case.
int ExtractArchive(const char* folder, const char* destination, const char* name);
// The same from any input to any output.
int ExtractArchiveFrom(LhaInput& input, LhaOutput& output);

// The member steps on the input that the extraction set up: ReadMemberHeader
// gives 1 for a member (see LhaCurrentMember), 0 at the end marker and -1 for
// a header that is short, has a wrong sum or a name longer than the header.
int ReadMemberHeader();
// Extracts the member just read: 1 done, 0 output failure, -1 bad member.
int ExtractMember(LhaOutput& output);
const LhaMember& LhaCurrentMember();

// The -lh5- decoder over `packedSize` bytes of the input; DecodeLh5 then
// produces the next `count` (at most 8,192) bytes of the member into `buffer`,
// which must be the same 8 KB buffer on every call of one member, since it is
// also the window. Returns count, or -1 for a block header that breaks the
// format's bounds (table counts, runs of zero lengths, code lengths).
void StartLh5(LhaInput& input, uint32_t packedSize);
int DecodeLh5(int count, uint8_t* buffer);

// CRC-16 of the format (reflected polynomial 0xA001, start value 0).
uint16_t LhaCrc16(uint16_t crc, const uint8_t* data, int n);

// A member name stays inside the destination folder: not empty, no drive
// letter or other ':', no leading separator and no ".." part ('\' and '/'
// both separate).
bool MemberNameSafe(const char* name);

// A DOS date and time in their parts, taken as local time.
struct DosDateTime {
  int year, month, day, hour, minute, second;
};
DosDateTime DosTimeParts(uint16_t dosDate, uint16_t dosTime);

// Platform half: the file's times and write protection.
void MakeFileWritable(const char* path);
void SetMemberFileTime(const char* path, const DosDateTime& when);
