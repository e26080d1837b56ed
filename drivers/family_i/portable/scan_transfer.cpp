/*
 * Exchanges bus frames with scanners and turns the answers into records, memory blocks or entries
 * of a data file. ScanTransact carries the short exchanges; GetBlock and ReadMemoryBlock read
 * their longer answers themselves. Time-outs, trace origin and send-mode toggles live in one
 * global state, and the time-outs DetectScanners chooses stay in force for later calls.
 * SwitchScanSendMode belongs before ReadMemoryBlock, because it sets the toggle the first request
 * carries. AllScanToFile walks the addresses and has ScanToFile add one entry per chosen scanner.
 */
#include "drivers/family_i/portable/scan_transfer.h"

#include <cstring>

#include "common/file_helpers.h"
#include "protocols/bus_frames.h"

namespace {

ScanLinkTiming g_scan;

constexpr uint32_t kRetryPauseMs = 200;
constexpr uint32_t kSendBlockFirstByteMs = 600;
constexpr int kSendPieceSymbols = 512;

long Since(BusLink& link) { return static_cast<long>(link.Ticks() - g_scan.traceRef); }

// The frame layer's first-byte time-out for one exchange; the multimeter
// link's own value is back afterwards.
class FirstByteTimeout {
 public:
  // Each object puts back the value it found, also on an early return, so its scope decides which
  // reads the time-out covers.
  explicit FirstByteTimeout(uint32_t ms) : saved_(BusState().CurrentTimeout) { BusState().CurrentTimeout = ms; }
  ~FirstByteTimeout() { BusState().CurrentTimeout = saved_; }
  FirstByteTimeout(const FirstByteTimeout&) = delete;
  FirstByteTimeout& operator=(const FirstByteTimeout&) = delete;

 private:
  uint32_t saved_;
};

void TraceHex(BusLink& link, const uint8_t* bytes, int n) {
  for (int i = 0; i < n; ++i) {
    LinkTrace(link, "%02X ", bytes[i]);
    if (i % 16 == 15) link.Trace("\r\n");
  }
}

}  // namespace

ScanLinkTiming& ScanLinkState() { return g_scan; }
void ResetScanLinkState() { g_scan = ScanLinkTiming(); }

void ScanPayload(uint8_t payload[12], int command) {
  std::memset(payload, 0, 12);
  payload[0] = '*';
  payload[1] = '?';
  payload[2] = static_cast<uint8_t>(command);
}

// Byte 0 of the answer is skipped: record receives bytes 1 to 12, so record[0] is the kAnswerValid
// byte already checked. A null record drops the content but still demands a valid answer. On
// failure record is left untouched.
int ScanTransact(BusLink& link, const uint8_t payload[12], uint8_t* record, int address, bool retry) {
  FirstByteTimeout timeout(g_scan.baseTimeout);
  uint8_t answer[kBusFrameSymbols];
  int r = kBusOk;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0) {
      // Only a time-out earns the second attempt; any other error leaves the loop and is returned
      // as it stands.
      if (!retry || r != kBusTimeout) break;
      link.Wait(kRetryPauseMs);
    }
    r = WriteFrame(link, payload, address, 1);
    if (r == kBusOk) r = fillFrame(link, answer, kBusFrameSymbols);
    if (r == kBusOk) break;
  }
  if (r != kBusOk) return r;
  if (answer[1] != kAnswerValid) return kBusWrongAnswer;
  if (record) std::memcpy(record, answer + 1, 12);
  return kBusOk;
}

// No retry here, so a silent address costs a single time-out, which counts when AllScanToFile
// tries up to 15 of them.
int DetectScanner(BusLink& link, int address, uint32_t* identity) {
  LinkTrace(link, "%lu: detectDevice\r\n", static_cast<unsigned long>(Since(link)));
  uint8_t payload[12], r[12];
  ScanPayload(payload, 3);
  const int code = ScanTransact(link, payload, r, address, false);
  LinkTrace(link, "%lu: detectDevice %d\r\n", static_cast<unsigned long>(Since(link)), code);
  if (code != kBusOk || !IsScannerReply(r)) return 0;
  if (identity) *identity = ScannerIdentity(r);
  return 1;
}

void ScanResetBus(BusLink& link) {
  DetectScanner(link, 0, nullptr);
  link.Wait(1000);
}

// Returns the number of scanners stored, 15 at most, so an array that is passed needs room for 15
// entries. A cancel or a failed broadcast gives 0.
int DetectScanners(BusLink& link, uint8_t* addresses, int32_t* identities, int slow, int* flag) {
  if (flag) *flag = 0;
  g_scan.traceRef = link.Ticks();
  // Set before the reset, whose exchange already uses baseTimeout. AllScanToFile later reads the
  // same field to tell a slow search (2700) from a quick one (200).
  g_scan.baseTimeout = slow ? 2700 : 200;
  g_scan.blockTimeout = slow ? 3700 : 1200;
  // At most 6.4 s (on a borrowed link) without an answer; inside the bus
  // search a cancel during the reset ends it before the broadcast.
  BusSearch search(link, false);
  ScanResetBus(link);
  if (!search.GoesOn()) return 0;
  uint8_t payload[12];
  ScanPayload(payload, 3);
  // One request brings many answers, so ScanTransact does not fit; the time-out has to span the
  // write and all reads below.
  FirstByteTimeout timeout(g_scan.baseTimeout);
  if (WriteFrame(link, payload, 0, 1) != kBusOk) return 0;
  int count = 0;
  uint8_t answer[kBusFrameSymbols];
  // Every station answers the broadcast in turn; silence ends the search.
  // At most one answer comes from each of the 16 addresses, so no more are
  // read: a line that keeps talking (or a link without a port, whose reads
  // fill nothing) cannot hold the search.
  for (int replies = 0; count < 15 && replies < 16; ++replies) {
    // Without this, a read that reports success but fills nothing would count the previous scanner
    // again.
    std::memset(answer, 0, sizeof answer);
    if (fillFrame(link, answer, kBusFrameSymbols) != kBusOk) break;
    const uint8_t* r = answer + 1;
    if (answer[1] != kAnswerValid || !IsScannerReply(r)) continue;
    // The top two bits are masked off, so 0x20, 0x60, 0xA0 and 0xE0 all match. One such scanner is
    // enough to set the flag for the whole search.
    if ((r[7] & 0x3F) == 0x20 && flag) *flag = 1;
    if (addresses) addresses[count] = answer[0];
    if (identities) identities[count] = static_cast<int32_t>(ScannerIdentity(r));
    ++count;
  }
  return count;
}

// Only the low 8 bits of value are sent, and payload bytes 10 and 11 keep the zeros from
// ScanPayload.
int ScanWriteParam(BusLink& link, int address, int value) {
  uint8_t payload[12];
  ScanPayload(payload, 4);
  payload[3] = '.';
  payload[4] = static_cast<uint8_t>(value);
  for (int i = 5; i <= 9; ++i) payload[i] = '?';
  return ScanTransact(link, payload, nullptr, address, true) == kBusOk ? 1 : 0;
}

// The outputs are optional and keep their old values when the exchange fails.
int GiveMemoryData(BusLink& link, int address, int* blocks, int* firstBlock, int32_t* lastNibble) {
  LinkTrace(link, "%lu: GiveMemoryData\r\n", static_cast<unsigned long>(Since(link)));
  uint8_t payload[12], r[12];
  ScanPayload(payload, 1);
  if (ScanTransact(link, payload, r, address, true) != kBusOk) {
    LinkTrace(link, "%lu: GiveMemoryData error\r\n", static_cast<unsigned long>(Since(link)));
    return 0;
  }
  const ScanMemoryInfo info = ScanMemoryInfoFromReply(r);
  if (blocks) *blocks = info.blocks;
  if (firstBlock) *firstBlock = info.firstBlock;
  if (lastNibble) *lastNibble = info.lastNibble;
  LinkTrace(link, "%lu: GiveMemoryData ok\r\n", static_cast<unsigned long>(Since(link)));
  return 1;
}

// Makes up to three attempts, each sending the request anew. A failed write or a refusal in the
// head ends the call at once; an incomplete read or a block that does not unpack is tried again.
int GetBlock(BusLink& link, int address, int block, uint8_t out[kScanBlockBytes]) {
  uint8_t payload[12];
  ScanBlockPayload(block, payload);
  uint8_t wire[kScanBlockWireBytes];
  FirstByteTimeout timeout(g_scan.blockTimeout);
  for (int attempt = 0; attempt < 3; ++attempt) {
    LinkTrace(link, "%lu: GetBlock\r\n", static_cast<unsigned long>(Since(link)));
    if (WriteFrame(link, payload, address, 1) != kBusOk) {
      LinkTrace(link, "%lu: GetBlock err1\r\n", static_cast<unsigned long>(Since(link)));
      return 0;
    }
    // The head is read on its own so that a refusal, a non-zero second byte, ends the call without
    // waiting for block data.
    const int head = fillFrame(link, wire, kScanSendHeadBytes);
    if (head == kBusOk && wire[1] != 0) {
      LinkTrace(link, "%lu: GetBlock err2\r\n", static_cast<unsigned long>(Since(link)));
      return 0;
    }
    if (head != kBusOk) continue;
    if (fillFrame(link, wire + kScanSendHeadBytes, kScanBlockWireBytes - kScanSendHeadBytes) != kBusOk) continue;
    if (UnpackScanBlock(wire, out)) {
      LinkTrace(link, "%lu: GetBlock OK\r\n", static_cast<unsigned long>(Since(link)));
      return 1;
    }
  }
  LinkTrace(link, "%lu: GetBlock err3\r\n", static_cast<unsigned long>(Since(link)));
  return 0;
}

// Switching off reports success whatever the scanner answers. Switching on takes three steps in
// order: write parameter 0, read block 0, send command 11; the first failure ends it. The content
// of block 0 is not used.
int SwitchScanSendMode(BusLink& link, int address, int on) {
  uint8_t payload[12];
  if (!on) {
    ScanPayload(payload, 7);
    ScanTransact(link, payload, nullptr, address, false);
    return 1;
  }
  uint8_t block[kScanBlockBytes];
  if (!ScanWriteParam(link, address, 0) || !GetBlock(link, address, 0, block)) return 0;
  ScanPayload(payload, 11);
  if (ScanTransact(link, payload, nullptr, address, false) != kBusOk) return 0;
  g_scan.toggle[address & 15] = 3;
  return 1;
}

// Requests a block with the current toggle, reads its head, then as many symbols as the head
// announces. The toggle moves on only after the block has been unpacked, so after an earlier
// return the next call repeats the same toggle.
int ReadMemoryBlock(BusLink& link, int address, uint8_t data[kScanSendMaxBytes], int* reset) {
  const int a = address & 15;
  uint8_t payload[12];
  ScanPayload(payload, 0);
  payload[7] = g_scan.toggle[a];
  if (WriteFrame(link, payload, address, 1) != kBusOk) return -2;
  uint8_t head[kScanSendHeadBytes];
  {
    FirstByteTimeout timeout(kSendBlockFirstByteMs);
    const int r = fillFrame(link, head, kScanSendHeadBytes);
    if (r == kBusTimeout) return -3;
    if (r != kBusOk) return -2;
  }
  ScanSendHead h;
  if (ParseScanSendHead(head, &h) != 0) return -1;
  if (reset) *reset = h.reset;
  link.Trace(h.reset ? "\r\nBLOCK (rst)\r\n" : "\r\nBLOCK \r\n");
  TraceHex(link, head, kScanSendHeadBytes);
  if (!h.headSumOk) link.Trace("\r\nCHKSUM1\r\n");
  if (h.symbols == 0) {
    LinkTrace(link, "\r\n%lu, %lu\r\n", static_cast<unsigned long>(g_scan.totalBytes),
              static_cast<unsigned long>(g_scan.totalNibbles));
    return 0;
  }
  if (h.symbols / 2 > kScanSendMaxBytes) return -2;
  static uint8_t symbols[2 * kScanSendMaxBytes];
  // Each piece gets a fresh first-byte time-out. 1300 symbols, for instance, are read as 512, 512
  // and 276.
  for (int got = 0; got < h.symbols;) {
    const int piece = h.symbols - got > kSendPieceSymbols ? kSendPieceSymbols : h.symbols - got;
    FirstByteTimeout timeout(g_scan.blockTimeout);
    const int r = fillFrame(link, symbols + got, piece);
    if (r == kBusTimeout) return -3;
    if (r != kBusOk) return -2;
    TraceHex(link, symbols + got, piece);
    got += piece;
  }
  const int nibbles = UnpackScanSendBlock(head, h, symbols, data);
  if (nibbles == -4) {
    link.Trace("\r\nCHKSUM\r\n");
    return -4;
  }
  if (nibbles < 0) return nibbles;
  g_scan.toggle[a] = static_cast<uint8_t>(h.nextToggle);
  // An odd count rounds up to whole bytes: 5 nibbles add 3 to totalBytes.
  g_scan.totalBytes += static_cast<uint32_t>((nibbles + 1) / 2);
  g_scan.totalNibbles += static_cast<uint32_t>(nibbles);
  LinkTrace(link, "\r\nend block %lu, %lu\r\n", static_cast<unsigned long>(g_scan.totalBytes),
            static_cast<unsigned long>(g_scan.totalNibbles));
  return nibbles;
}

// With append, a file that opens gets no second head. If it cannot be opened or moved to its end,
// the code falls through and starts a file with a fresh head.
int CreateScanDataFile(const char* path, int append) {
  if (append) {
    FileHandle file = PlatformFileOpen(path, 2, 0);
    if (file != kNoFile) {
      if (FileSeek(file, 0, 2) >= 0) return file;
      FileClose(file);
    }
  }
  FileHandle file = PlatformFileOpen(path, 2, 2);
  if (file == kNoFile) return -1;
  uint8_t head[kScanDumpHeadBytes];
  ScanDumpFileHead(head);
  if (FileWrite(file, head, sizeof head) != static_cast<int>(sizeof head)) {
    FileClose(file);
    return -1;
  }
  return file;
}

int ScanToFile(BusLink& link, int address, const char* path, int append, uint32_t identity,
               ScanProgress* progress) {
  int blocks = 0, first = 0;
  int32_t last = -1;
  if (!GiveMemoryData(link, address, &blocks, &first, &last) || !ScanWriteParam(link, address, 0)) return -1;
  if (blocks <= 0) return 0;
  const FileHandle file = CreateScanDataFile(path, append);
  // A file that cannot be made is a failure, not an empty scanner.
  if (file == kNoFile) return -1;
  // A failed entry is cut off again: back to the length the file had when
  // appending, to nothing (not even its head) when it was made anew.
  const long cut = append ? FileSeek(file, 0, 1) : 0;
  // With append set but no file to append to, cut lies just behind the fresh head, so a failure
  // leaves that head in place.
  auto fail = [&]() {
    FileSeek(file, cut, 0);
    FileTruncateHere(file);
    FileClose(file);
    return -1;
  };
  uint8_t head[kScanEntryHeadBytes];
  ScanEntryHead(blocks, address, last, identity, head);
  for (int i = 0; i < 2; ++i)
    if (FileWrite(file, head, sizeof head) != static_cast<int>(sizeof head)) return fail();
  uint8_t block[kScanBlockBytes];
  for (int i = 0; i < blocks; ++i) {
    // The memory is a ring: three blocks starting at the last one are kScanMemoryBlocks - 1, then
    // 0 and 1.
    const int n = (first + i) % kScanMemoryBlocks;
    if (!GetBlock(link, address, n, block)) return fail();
    if (FileWrite(file, block, sizeof block) != static_cast<int>(sizeof block)) return fail();
    // The fraction counts the blocks before this one: four blocks report 0, 0.25, 0.5 and 0.75,
    // never 1. A cancel takes the failure path, so the partial entry is removed.
    if (progress && progress->Report(address, static_cast<double>(i) / blocks)) return fail();
  }
  FileClose(file);
  return blocks * kScanBlockBytes;
}

// With mask 5 and three scanners on the bus, the first and third are written and the second is
// passed over; the mask is then 0 and the walk stops.
int AllScanToFile(BusLink& link, const char* path, uint16_t* mask, int append, ScanProgress* progress) {
  g_scan.traceRef = link.Ticks();
  link.Trace("AllScanToFile\r\n");
  // The scanners are looked for at every address: after a search over a
  // borrowed link each silent address costs 2.8 s, so that walk shows its
  // progress; a cancel ends the transfer as a cancelled block transfer does.
  BusSearch search(link, g_scan.baseTimeout > 200);
  ScanResetBus(link);
  int count = 0;
  int found = 0;
  for (int address = 1; address <= 15 && *mask != 0; ++address) {
    if (!search.GoesOn()) {
      LinkTrace(link, "%lu: AllScanToFile cancelled\r\n", static_cast<unsigned long>(Since(link)));
      return 1000 + count;
    }
    uint32_t identity = 0;
    if (!DetectScanner(link, address, &identity)) continue;
    // Mask bits belong to the scanners in the order they are found.
    const uint16_t bit = found < 16 ? static_cast<uint16_t>(1u << found) : 0;
    ++found;
    if (*mask & bit) {
      const int r = ScanToFile(link, address, path, append, identity, progress);
      // Returning before the bit is cleared leaves the failed scanner marked in the mask.
      if (r < 0) {
        LinkTrace(link, "%lu: AllScanToFile error %d\r\n", static_cast<unsigned long>(Since(link)), r);
        return 1000 + count;
      }
      if (r > 0) {
        // Later scanners must append, or each would start the file anew. An empty scanner changes
        // neither count nor append.
        ++count;
        append = 1;
      }
    }
    *mask = static_cast<uint16_t>(*mask & ~bit);
  }
  LinkTrace(link, "%lu AllScanToFile ok %d\r\n", static_cast<unsigned long>(Since(link)), count);
  return count;
}
