// Family O memory read-out: the 15 memory banks of the selected K76 meters
// go into the driver's dump file (".MDN", magic "K76DATA"), which the driver
// later serves back to the main program: a directory of its device blocks
// and the values of each bank with their times and function codes.
//
// File layout (little-endian, packed): "K76DATA", the exclusive-or of those
// seven characters, then one block per device read:
//   int16 version (1), int32 dump time (seconds since 1970),
//   17 x int32 absolute file offsets: [0] the revision text, [1..15] the
//   banks' texts, [16] the block's end; then the revision reply and the bank
//   replies as the meter sent them (an empty bank has no text).
// A loaded block (what MEMFILEDIR hands out) is a 6-byte cursor (int16 bank
// 1..15, int32 read position in that bank), the offset table with [1..16]
// relative to [0], and the block's texts from byte 74 on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/file_helpers.h"
#include "common/mem_dir_entry.h"

enum : int {
  kK76Banks = 15,
  kK76BankBufferSize = 500000,
  kK76BlockHeadSize = 74,      // version, time and the offset table
  kK76LoadedHeadSize = 74,     // cursor and the offset table
  kK76MaxListedBlocks = 10,
  kK76ListLimit = 15,          // addresses the path-less MEMTOFILE writes
};
// The largest block the writer can produce: its head, a revision reply of
// one fetch and 15 full banks. A longer block is not loaded.
constexpr long kK76MaxBlockBytes = kK76BlockHeadSize + 20000L + 15L * kK76BankBufferSize;

// At least two line feeds: a bank reply worth keeping.
int HasLineEnd(const uint8_t* bytes, int count);
// Reads bank `bank` (1..15) of the meter at `address` into buffer: pass 1
// asks for the bank, pass 2 (after a 2 s pause) for the rest when pass 1
// ended without the end marker. Bytes stored (0..size), 0 on a port error.
int fillBuff(int bank, uint8_t* buffer, int size, int address);
// One device block at the end of file: 1 written, -1 when the meter's
// revision is too old, the buffer cannot be had or a write fails.
int WriteK76DeviceBlock(FileHandle file, int address);
// The blocks of the devices that mask selects (bit 0 the first device found
// on the line). Blocks written, -1 on a file error or an old revision, -3
// without a line.
int WriteK76DataFile(const char* path, uint32_t mask);
// The body of MEMTOFILE: path null lists the devices (at most 15 addresses
// into list); otherwise writes the dump file for *mask. Opens and closes the
// line.
int K76MemToFile(int portIndex, const char* path, int baudIndex, int32_t* maskOrList);

// Blocks of a dump file; 0 for a file that is not one (wrong magic or check
// byte, a head cut short or offsets that do not describe a block).
int CountK76Blocks(const char* path);
// Block n as loaded (cursor, relative table, texts); empty when it cannot be
// loaded. version and time receive the block's head fields when given.
std::vector<uint8_t> LoadK76Block(const char* path, int n, int32_t* version, int32_t* time);

// Bank lines of a bank text. A meter writes nothing but codes and its
// stored readings into a bank, one a line: a line that is neither a code
// nor a number holds a reading's place, an overload ("OL") or a reading
// that cannot be read; only an empty line holds nothing.
enum K76LineKind : int {
  kK76LineOther,     // nothing: an empty line or a code of no meaning here
  kK76LineFunction,  // *code
  kK76LineInterval,  // *step in seconds
  kK76LineValue,     // *value, a number, or kMemOverload with its sign, or kMemNoValue
};
// Classifies one bank line of `size` bytes (NUL bytes among them): bytes up
// to 0x20 at its start and below 0x21 at its end are cut off first.
int ParseK76BankLine(const char* line, int size, int32_t* code, double* step, double* value);
bool IsK76FunctionCode(int code);
// Seconds of an interval code 0x111..0x117, or 0 for another code.
double K76IntervalStep(int code);

// Loaded-block access; the block and its size as handed back by the caller.
// Selects bank 1..15 (cursor at its start): the bank's line count, 0 for an
// empty bank or another bank number.
int SelectK76Bank(uint8_t* block, size_t size, int bank);
// The next line of the selected bank, read to its line end whatever bytes
// it holds: at most 29 of them into `line` (NUL-terminated), their number
// in *length. 1, or 0 when no line end follows before the bank's end.
int NextK76BankLine(uint8_t* block, size_t size, char* line, int* length);
// Bank item state (function code, time step, time of the last value).
void ResetK76ItemState(int bankIndex);
// The next value of the selected bank with its time and function code: 1, or
// 0 when the bank has no further value.
int NextK76Item(uint8_t* block, size_t size, int bankIndex, double* time, double* value, int32_t* code);

// The body of MEMFILEDIR: the loaded block to hand out (empty for null).
std::vector<uint8_t> K76MemFileDirectory(const char* path, int32_t* version, MemDirEntry* entries, int selector,
                                         int32_t* count);
// The body of GETMEMITEM over a loaded block.
int K76GetMemItem(uint8_t* block, size_t size, int bankIndex, double* time, double* value, int32_t* code);
