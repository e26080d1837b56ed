#include "drivers/family_i/portable/scan_link.h"

#include <cstring>

#include "common/le_bytes.h"

bool IsScannerReply(const uint8_t r[12]) { return (r[4] & 0x20) != 0; }

uint32_t ScannerIdentity(const uint8_t r[12]) {
  return (static_cast<uint32_t>(r[4] & 0x0F) << 24) | (static_cast<uint32_t>(r[3]) << 16) |
         (static_cast<uint32_t>(r[6]) << 8) | r[5];
}

ScanMemoryInfo ScanMemoryInfoFromReply(const uint8_t r[12]) {
  const int r7 = r[7];
  // Write position: a 19-bit count of bytes.
  const int32_t w = (r[3] & 0xF) | (r[4] & 0xF) << 4 | (r[5] & 0xF) << 8 | (r[6] & 0xF) << 12 | (r7 & 1) << 16 |
                    ((r7 >> 2) & 1) << 17 | ((r7 >> 4) & 1) << 18;
  const int32_t n = 2 * w + ((r7 >> 1) & 1);
  // Start position: R8 pages of 4096 bytes, R7 bit 5 the page count's top
  // bit. The first block comes from the whole position: without bit 5 the
  // transfer would begin 2,048 blocks early for start pages 64 to 126.
  const int32_t s = (static_cast<int32_t>(r[8] & 0x3F) << 12) | ((r7 >> 5) & 1) << 18;
  ScanMemoryInfo info;
  info.firstBlock = s / kScanBlockBytes;
  int32_t nibbles;
  if (w < s || (w == s && (r7 & 8))) {
    // Wrapped: from the start to the memory's end, then from 0 to the write
    // position.
    const int32_t pages = 127 - s / 4096;
    const int32_t k = pages > 0 ? 32 * pages : 0;
    nibbles = n + 256 * k;
  } else {
    // Reading starts at the start position, so the count does too.
    nibbles = n - 2 * s;
  }
  info.blocks = (nibbles + 255) / 256;
  if (info.blocks > kScanMemoryBlocks) info.blocks = kScanMemoryBlocks;
  info.lastNibble = nibbles - 1;
  if (info.firstBlock >= kScanMemoryBlocks) info.firstBlock %= kScanMemoryBlocks;
  return info;
}

void ScanBlockPayload(int block, uint8_t payload[12]) {
  std::memset(payload, 0, 12);
  payload[0] = '*';
  payload[1] = '?';
  payload[2] = 0;
  payload[3] = (block & 1) ? 8 : 0;
  payload[4] = static_cast<uint8_t>((block >> 1) & 15);
  payload[5] = static_cast<uint8_t>((block >> 5) & 15);
  payload[6] = static_cast<uint8_t>((block >> 9) & 7);
}

bool UnpackScanBlock(const uint8_t wire[kScanBlockWireBytes], uint8_t out[kScanBlockBytes]) {
  uint8_t sum = 0;
  for (int i = 0; i < kScanBlockBytes; ++i) {
    out[i] = static_cast<uint8_t>((wire[8 + 2 * i] & 15) | (wire[9 + 2 * i] & 15) << 4);
    sum = static_cast<uint8_t>(sum + out[i]);
  }
  const uint8_t check = static_cast<uint8_t>((wire[264] & 15) | (wire[265] & 15) << 4);
  return check == sum;
}

int ParseScanSendHead(const uint8_t head[kScanSendHeadBytes], ScanSendHead* out) {
  ScanSendHead h;
  if (head[1] != 2) return -1;
  h.flags = head[2];
  h.reset = (h.flags & 4) != 0;
  uint8_t sum = 0;
  for (int i = 0; i < 6; ++i) sum = static_cast<uint8_t>(sum + head[i]);
  h.headSumOk = (sum & 15) == (head[6] & 15) && (sum >> 4) == (head[7] & 15);
  h.nextToggle = (h.flags & 1) ? 2 : 3;
  h.symbols = head[4] * 64 + head[3] - 10;
  // A damaged head would give a negative or unpaired read count.
  if (h.symbols < 0 || (h.symbols & 1)) return -1;
  *out = h;
  return 0;
}

namespace {
// Code bits of a symbol: bit 4 is set exactly when bits 0 and 1 are equal,
// bit 5 exactly when bits 2 and 3 are.
bool SymbolCodeOk(uint8_t s) {
  const bool b4 = (s >> 4) & 1, b5 = (s >> 5) & 1;
  return b4 == (((s >> 0) & 1) == ((s >> 1) & 1)) && b5 == (((s >> 2) & 1) == ((s >> 3) & 1));
}
}  // namespace

int UnpackScanSendBlock(const uint8_t head[kScanSendHeadBytes], const ScanSendHead& h, const uint8_t* symbols,
                        uint8_t out[kScanSendMaxBytes]) {
  if (h.symbols == 0) return 0;
  const int pairs = h.symbols / 2;
  // The head's last pair is the first data byte; the last pair of the
  // symbols is the check pair.
  if (pairs > kScanSendMaxBytes) return -2;
  bool error = !h.headSumOk;
  uint8_t all[kScanSendMaxBytes];
  all[0] = static_cast<uint8_t>((head[8] & 15) | (head[9] & 15) << 4);
  uint8_t sum = all[0];
  for (int i = 0; i < h.symbols; ++i)
    if (!SymbolCodeOk(symbols[i])) error = true;
  for (int i = 0; i + 1 < pairs; ++i) {
    all[1 + i] = static_cast<uint8_t>((symbols[2 * i] & 15) | (symbols[2 * i + 1] & 15) << 4);
    sum = static_cast<uint8_t>(sum + all[1 + i]);
  }
  const uint8_t check = static_cast<uint8_t>((symbols[2 * (pairs - 1)] & 15) | (symbols[2 * pairs - 1] & 15) << 4);
  if (check != sum) error = true;
  if (error) return -4;
  int first = (h.flags & 8) ? 0 : 1;
  int bytes = pairs - first;
  if (!(h.flags & 16) && bytes > 0) --bytes;
  if (!(h.flags & 32) && bytes > 0) --bytes;
  std::memcpy(out, all + first, static_cast<size_t>(bytes > 0 ? bytes : 0));
  if (bytes <= 0) return 0;
  return (h.flags & 32) ? 2 * bytes - 1 : 2 * bytes;
}

void ScanDumpFileHead(uint8_t out[kScanDumpHeadBytes]) {
  const char mark[] = "K75DATA";
  uint8_t x = 0;
  for (int i = 0; i < 7; ++i) {
    out[i] = static_cast<uint8_t>(mark[i]);
    x ^= out[i];
  }
  out[7] = x;
  PutLE16(out + 8, 4);
}

void ScanEntryHead(int blocks, int address, int32_t lastNibble, uint32_t identity, uint8_t out[kScanEntryHeadBytes]) {
  std::memset(out, 0, kScanEntryHeadBytes);
  PutLE16(out, static_cast<uint16_t>(blocks | 0x8000));
  PutLE16(out + 2, static_cast<uint16_t>(address));
  PutLE32(out + 4, static_cast<uint32_t>(lastNibble));
  PutLE32(out + 8, identity);
}
