/*
 * Reads the memories of adapter units over the bus and writes them straight into an image file.
 * For each unit, ReadUnit writes the directory entry and the parameter record, appends the memory
 * block by block while searching its nibbles for recording headers, and closes with the block
 * table, the count and the image length. ReadAdapterMemories places the images one after another
 * and writes the file header last. On a failure or a cancel the file is removed.
 */
#include "readout/adapter_memory_read.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The memory is a ring of 1024 blocks of 128 bytes, so block 1023 is followed by block 0.
enum : int { kBlockBytes = 128, kMemoryBlocks = 1024, kMemoryBytes = 131072, kPageBlocks = 4 };

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// At moves the file position and Append goes on from wherever the last write ended, so the order
// of calls matters. The file stays the caller's to close.
class ImageWriter {
 public:
  explicit ImageWriter(FILE* f) : f_(f) {}
  bool At(long offset, const void* data, size_t n) {
    return std::fseek(f_, offset, SEEK_SET) == 0 && std::fwrite(data, 1, n, f_) == n;
  }
  bool Append(const void* data, size_t n) { return std::fwrite(data, 1, n, f_) == n; }
  long Position() { return std::ftell(f_); }

 private:
  FILE* f_;
};

// One unit's image at imageOffset; false with the status set on a failure.
bool ReadUnit(BusLink& link, int slot, int m, uint32_t imageOffset, bool offsetsInImage, ImageWriter& out,
              AdapterReadProgress& progress, AdapterReadResult& result) {
  AkkuLinkState& state = AkkuState();
  const AkkuUnit& u = state.Units[slot];
  progress.Step(slot);
  uint8_t entry[6];
  PutU32(entry, imageOffset);
  entry[4] = uint8_t(u.Unit > 0 ? u.Unit - 1 : 0);
  entry[5] = 0;
  uint8_t record[110];
  PackAkkuUnit(u, record);
  // The record has to be the second write: it ends at imageOffset + 114, just where the appended
  // memory bytes must begin.
  if (!out.At(10 + 6 * m, entry, 6) || !out.At(long(imageOffset) + 4, record, 110)) {
    result.Status = AdapterReadStatus::kWriteFailed;
    return false;
  }
  uint32_t length = 114;
  const int first = u.MemoryStart / kBlockBytes;
  // A range that makes no sense gives an empty image instead of an error. 300 remaining bytes need
  // 3 blocks, the last with 44 bytes in use.
  int remaining = u.MemoryEnd + u.MemoryFlag - u.MemoryStart;
  int blocks = 0;
  if (remaining >= 0 && remaining <= kMemoryBytes && u.MemoryStart >= 0 && first < kMemoryBlocks)
    blocks = (remaining + kBlockBytes - 1) / kBlockBytes;
  else
    remaining = 0;
  const int extended = u.NewGeneration ? 1 : 0;
  const int headerNibbles = extended ? 26 : 14;
  std::vector<uint32_t> table;
  AkkuFindBlockStart(-1, extended);
  state.ReadState = 0;
  AkkuSetBaud(link, 0);
  AkkuSetUnitSpeed(link, slot, 0);
  int toScan = first, current = first, previous = -1, shown = -1;
  uint8_t buffer[kAkkuBlockAnswer];
  auto back = [&]() {
    AkkuSetBaud(link, 0);
    AkkuSetUnitSpeed(link, slot, 0);
  };
  for (int done = 0; done < blocks && remaining > 0; ++done) {
    if (progress.Pump()) {
      result.Status = AdapterReadStatus::kCancelled;
      back();
      return false;
    }
    const int percent = done * 100 / blocks;
    if (percent != shown) progress.Percent(shown = percent);
    // Besides every twentieth block, the step from block 1023 back to 0 also resets the state.
    if ((done % 20 == 0 && state.ReadState != 1) || current <= previous) state.ReadState = 0;
    int tries = 0;
    while (AkkuReadBlock(link, slot, buffer, current) != 1) {
      AkkuSetUnitSpeed(link, slot, 0);
      state.ReadState = 0;
      // A pulled cable must not hold the read-out for ever: after a bounded
      // number of failures of one block the unit's read-out fails.
      if (++tries >= kBlockTriesMax) {
        result.Status = AdapterReadStatus::kBlockFailed;
        back();
        return false;
      }
      // Also asked between failed tries, so the user can cancel while a unit does not answer.
      if (progress.Pump()) {
        result.Status = AdapterReadStatus::kCancelled;
        back();
        return false;
      }
    }
    const int n = remaining < kBlockBytes ? remaining : kBlockBytes;
    // length is the distance of the next memory byte from the image start. With offsetsInImage the
    // table holds such distances, the form WriteAdapterImage expects.
    const uint32_t p = offsetsInImage ? length : imageOffset + length;
    const bool scanned = current == toScan;
    if (scanned) {
      for (int i = 0; i < 2 * n; ++i) {
        const int nibble = (i & 1) ? buffer[i / 2] >> 4 : buffer[i / 2] & 15;
        const int found = AkkuFindBlockStart(nibble, extended);
        if (found == 1) {
          // The header is reported at its last nibble, so its start lies headerNibbles - 1
          // earlier, possibly in the block before. With p = 130, 14 nibbles and i = 13, h is 260:
          // byte 130, low half.
          const int64_t h = 2 * int64_t(p) + i - headerNibbles + 1;
          table.push_back(uint32_t(h / 2) | (h & 1 ? 0x80000000u : 0));
        } else if (found == 2) {
          // Skips the search to the start of the next page of four blocks: from block 5 to 8, from
          // 1023 to 0. The blocks between are still copied to the file.
          toScan = (current / kPageBlocks + 1) * kPageBlocks % kMemoryBlocks;
          break;
        }
      }
    }
    if (!out.Append(buffer, size_t(n))) {
      result.Status = AdapterReadStatus::kWriteFailed;
      back();
      return false;
    }
    remaining -= n;
    length += uint32_t(n);
    previous = current;
    current = (current + 1) % kMemoryBlocks;
    // Moves the search on to the next block unless a page skip has just set a target further on.
    if (scanned && toScan == previous) toScan = current;
  }
  back();
  std::vector<uint8_t> tail(table.size() * 4 + 2);
  for (size_t i = 0; i < table.size(); ++i) PutU32(tail.data() + 4 * i, table[i]);
  tail[tail.size() - 2] = uint8_t(table.size());
  tail[tail.size() - 1] = uint8_t(table.size() >> 8);
  uint8_t len[4];
  // The length is known only now that the headers are counted, so its place at the image start is
  // filled last.
  length += uint32_t(tail.size());
  PutU32(len, length);
  if (!out.Append(tail.data(), tail.size()) || !out.At(long(imageOffset), len, 4)) {
    result.Status = AdapterReadStatus::kWriteFailed;
    return false;
  }
  progress.Percent(100);
  result.ImageOffset[m] = imageOffset;
  result.ImageLength[m] = length;
  return true;
}

}  // namespace

AdapterReadResult ReadAdapterMemories(BusLink& link, const int* slots, int count, const char* path,
                                      bool offsetsInImage, AdapterReadProgress& progress) {
  AdapterReadResult result;
  if (count > kAkkuUnits) count = kAkkuUnits;
  FILE* f = std::fopen(path, "wb+");
  if (!f) {
    result.Status = AdapterReadStatus::kCreateFailed;
    return result;
  }
  ImageWriter out(f);
  uint32_t offset = uint32_t(10 + 6 * count);
  bool ok = true;
  for (int m = 0; m < count && ok; ++m) {
    // Noted before the read, so after a failure the result names the unit concerned.
    result.Slot = slots[m];
    ok = ReadUnit(link, slots[m], m, offset, offsetsInImage, out, progress, result);
    if (ok) {
      offset += result.ImageLength[m];
      result.Images = m + 1;
    }
  }
  if (ok) {
    uint8_t head[10];
    std::memcpy(head, "MDAF", 4);
    PutU32(head + 4, offset);
    head[8] = uint8_t(count);
    head[9] = 0;
    ok = out.At(0, head, 10);
    if (!ok) result.Status = AdapterReadStatus::kWriteFailed;
  }
  // A failed close is reported only if all went well before; otherwise the earlier status stands.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    result.Status = AdapterReadStatus::kWriteFailed;
  }
  if (!ok) std::remove(path);
  return result;
}
