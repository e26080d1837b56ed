#include "core/update/lha_extract.h"

#include <cstring>

#include "common/file_helpers.h"
#include "common/file_holder.h"
#include "common/folder_helpers.h"

namespace {

// -lh5- parameters.
constexpr int kLiteralCodes = 510;  // 256 literals, lengths 3 to 256
constexpr int kLengthCodes = 19;    // the code-length code
constexpr int kPositionCodes = 14;
constexpr int kMaxCodeLength = 16;
constexpr int kWindowMask = kLhaWindowSize - 1;
constexpr int kInputBufferSize = 4096;

// One Huffman code: its lengths, a lookup of its first tableBits bits and the
// tree nodes (numbered from `symbols` on) for longer codes.
struct HuffmanCode {
  int symbols;
  int tableBits;
  uint8_t length[kLiteralCodes];
  uint16_t table[1 << 12];
  uint16_t left[2 * kLiteralCodes];
  uint16_t right[2 * kLiteralCodes];
};

// The bit buffer over a member's packed data: the next bits sit at the top
// of `bits`; bytes come from the input only within the packed size, after it
// zero bytes are fed.
struct BitReader {
  LhaInput* input;
  uint32_t unread;  // packed bytes not yet taken from the input
  bool inputEnded;  // the input gave fewer bytes than the packed size
  uint8_t buffer[kInputBufferSize];
  int at, end;
  uint64_t bits;
  int count;  // valid bits in `bits`
};

struct LhaState {
  LhaInput* input = nullptr;
  LhaMember member = {};
  uint16_t crcTable[256] = {};
  BitReader reader = {};
  HuffmanCode literals = {}, lengths = {}, positions = {};
  uint32_t blockSymbols = 0;  // symbols left in the current block
  int pendingCopy = 0;        // bytes of a match still to copy
  int copyFrom = 0;
  uint8_t window[kLhaWindowSize] = {};
};
LhaState g_lha;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void MakeCrcTable() {
  for (int i = 0; i < 256; ++i) {
    uint16_t r = static_cast<uint16_t>(i);
    for (int k = 0; k < 8; ++k) r = (r & 1) ? static_cast<uint16_t>((r >> 1) ^ 0xA001) : static_cast<uint16_t>(r >> 1);
    g_lha.crcTable[i] = r;
  }
}

// Reads exactly n bytes unless the input ends: the count read, -1 on failure.
int ReadFully(LhaInput& input, void* buffer, int n) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int got = 0;
  while (got < n) {
    const int r = input.Read(out + got, n - got);
    if (r < 0) return -1;
    if (r == 0) break;
    got += r;
  }
  return got;
}

// ---------------------------------------------------------------------------
// Bit reader

uint8_t NextPackedByte(BitReader& r) {
  if (r.at == r.end) {
    r.at = r.end = 0;
    if (r.unread == 0) return 0;
    const int want = r.unread < static_cast<uint32_t>(kInputBufferSize) ? static_cast<int>(r.unread) : kInputBufferSize;
    const int got = ReadFully(*r.input, r.buffer, want);
    if (got < want) {
      // The archive ends inside the member: what came is used, then zeros.
      r.inputEnded = true;
      r.unread = 0;
    } else {
      r.unread -= static_cast<uint32_t>(got);
    }
    if (got <= 0) return 0;
    r.end = got;
  }
  return r.buffer[r.at++];
}

void FillBits(BitReader& r) {
  while (r.count <= 56) {
    r.bits |= static_cast<uint64_t>(NextPackedByte(r)) << (56 - r.count);
    r.count += 8;
  }
}

inline uint32_t PeekBits16(const BitReader& r) { return static_cast<uint32_t>(r.bits >> 48); }

inline void DropBits(BitReader& r, int n) {
  r.bits <<= n;
  r.count -= n;
  if (r.count < 16) FillBits(r);
}

inline uint32_t GetBits(BitReader& r, int n) {
  if (n == 0) return 0;
  const uint32_t v = static_cast<uint32_t>(r.bits >> (64 - n));
  DropBits(r, n);
  return v;
}

// ---------------------------------------------------------------------------
// Huffman codes

void SetConstantCode(HuffmanCode& code, int symbol) {
  memset(code.length, 0, sizeof code.length);
  const int size = 1 << code.tableBits;
  for (int i = 0; i < size; ++i) code.table[i] = static_cast<uint16_t>(symbol);
}

// Takes the lengths and builds the lookup (codes given out in order of
// length, then of symbol). Lengths that do not form a complete code leave the
// code as it was: decoding goes on and the member's CRC decides.
void MakeCode(HuffmanCode& code, const uint8_t* length) {
  const int n = code.symbols, tableBits = code.tableBits;
  uint32_t count[kMaxCodeLength + 1] = {};
  for (int i = 0; i < n; ++i) count[length[i]]++;
  uint32_t start[kMaxCodeLength + 2] = {};
  for (int len = 1; len <= kMaxCodeLength; ++len) start[len + 1] = start[len] + (count[len] << (kMaxCodeLength - len));
  if (start[kMaxCodeLength + 1] != (1u << kMaxCodeLength)) return;

  memcpy(code.length, length, static_cast<size_t>(n));
  const int jut = kMaxCodeLength - tableBits;
  uint32_t weight[kMaxCodeLength + 1];
  for (int len = 1; len <= tableBits; ++len) {
    start[len] >>= jut;
    weight[len] = 1u << (tableBits - len);
  }
  for (int len = tableBits + 1; len <= kMaxCodeLength; ++len) weight[len] = 1u << (kMaxCodeLength - len);
  // The table entries that lead into trees start empty.
  const uint32_t size = 1u << tableBits;
  for (uint32_t i = start[tableBits + 1] >> jut; i < size; ++i) code.table[i] = 0;

  uint32_t avail = static_cast<uint32_t>(n);
  const uint32_t mask = 1u << (15 - tableBits);
  for (int symbol = 0; symbol < n; ++symbol) {
    const int len = length[symbol];
    if (len == 0) continue;
    const uint32_t next = start[len] + weight[len];
    if (len <= tableBits) {
      for (uint32_t i = start[len]; i < next; ++i) code.table[i] = static_cast<uint16_t>(symbol);
    } else {
      uint32_t k = start[len];
      uint16_t* p = &code.table[k >> jut];
      for (int i = len - tableBits; i > 0; --i) {
        if (*p == 0) {
          code.left[avail] = code.right[avail] = 0;
          *p = static_cast<uint16_t>(avail++);
        }
        p = (k & mask) ? &code.right[*p] : &code.left[*p];
        k <<= 1;
      }
      *p = static_cast<uint16_t>(symbol);
    }
    start[len] = next;
  }
}

int DecodeSymbol(BitReader& r, const HuffmanCode& code) {
  const uint32_t bits = PeekBits16(r);
  uint32_t symbol = code.table[bits >> (kMaxCodeLength - code.tableBits)];
  if (symbol >= static_cast<uint32_t>(code.symbols)) {
    // A longer code: walk its tree with the following bits. Complete codes
    // end within 16 bits; the bound only keeps a broken table in range.
    uint32_t mask = 1u << (15 - code.tableBits);
    while (symbol >= static_cast<uint32_t>(code.symbols)) {
      if (mask == 0) {
        symbol = 0;
        break;
      }
      symbol = (bits & mask) ? code.right[symbol] : code.left[symbol];
      mask >>= 1;
    }
  }
  DropBits(r, code.length[symbol]);
  return static_cast<int>(symbol);
}

// The lengths of the code-length code (special: after that many lengths a
// 2-bit run of zero lengths follows) or of the position code.
bool ReadSmallCodeLengths(HuffmanCode& code, int countBits, int special) {
  BitReader& r = g_lha.reader;
  const int n = static_cast<int>(GetBits(r, countBits));
  if (n == 0) {
    const int symbol = static_cast<int>(GetBits(r, countBits));
    if (symbol >= code.symbols) return false;
    SetConstantCode(code, symbol);
    return true;
  }
  if (n > code.symbols) return false;
  uint8_t length[kLengthCodes] = {};
  int i = 0;
  while (i < n) {
    int len = static_cast<int>(PeekBits16(r) >> 13);
    if (len == 7) {
      // 7 and more: one more for every further 1 bit, ended by a 0 bit.
      uint32_t mask = 1u << 12;
      while (mask & PeekBits16(r)) {
        mask >>= 1;
        ++len;
      }
      if (len > kMaxCodeLength) return false;
    }
    DropBits(r, len < 7 ? 3 : len - 3);
    length[i++] = static_cast<uint8_t>(len);
    if (i == special) {
      const int zeros = static_cast<int>(GetBits(r, 2));
      if (i + zeros > code.symbols) return false;
      i += zeros;  // those lengths stay 0
    }
  }
  MakeCode(code, length);
  return true;
}

bool ReadLiteralCodeLengths() {
  BitReader& r = g_lha.reader;
  HuffmanCode& code = g_lha.literals;
  const int n = static_cast<int>(GetBits(r, 9));
  if (n == 0) {
    const int symbol = static_cast<int>(GetBits(r, 9));
    if (symbol >= kLiteralCodes) return false;
    SetConstantCode(code, symbol);
    return true;
  }
  if (n > kLiteralCodes) return false;
  uint8_t length[kLiteralCodes] = {};
  int i = 0;
  while (i < n) {
    const int c = DecodeSymbol(r, g_lha.lengths);
    if (c <= 2) {
      int zeros = 1;
      if (c == 1) zeros = static_cast<int>(GetBits(r, 4)) + 3;
      if (c == 2) zeros = static_cast<int>(GetBits(r, 9)) + 20;
      if (i + zeros > kLiteralCodes) return false;
      i += zeros;
    } else {
      length[i++] = static_cast<uint8_t>(c - 2);  // at most 16: the code has 19 symbols
    }
  }
  MakeCode(code, length);
  return true;
}

bool ReadBlockHeader() {
  uint32_t symbols = GetBits(g_lha.reader, 16);
  // A count of 0 stands for 65536, as the 16-bit counter runs down from it.
  g_lha.blockSymbols = symbols == 0 ? 65536 : symbols;
  return ReadSmallCodeLengths(g_lha.lengths, 5, 3) && ReadLiteralCodeLengths() &&
         ReadSmallCodeLengths(g_lha.positions, 4, -1);
}

int DecodePosition() {
  BitReader& r = g_lha.reader;
  int p = DecodeSymbol(r, g_lha.positions);
  if (p != 0) p = (1 << (p - 1)) + static_cast<int>(GetBits(r, p - 1));
  return p;
}

void InitCode(HuffmanCode& code, int symbols, int tableBits) {
  code.symbols = symbols;
  code.tableBits = tableBits;
  SetConstantCode(code, 0);
}

// ---------------------------------------------------------------------------
// Files

class FileInput : public LhaInput {
 public:
  explicit FileInput(FileHandle file) : file_(file) {}
  int Read(void* buffer, int n) override { return n <= 0 ? 0 : FileRead(file_, buffer, n); }
  int Skip(uint32_t n) override {
    if (n == 0) return 1;
    if (n >= 0x80000000u) return 0;
    return FileSeek(file_, static_cast<long>(n), 1) >= 0 ? 1 : 0;
  }

 private:
  FileHandle file_;
};

}  // namespace

int LhaMemoryInput::Read(void* buffer, int n) {
  if (n <= 0) return 0;
  const size_t left = size_ - at_;
  const size_t take = static_cast<size_t>(n) < left ? static_cast<size_t>(n) : left;
  if (take == 0) return 0;  // an empty archive may have no data pointer at all
  memcpy(buffer, data_ + at_, take);
  at_ += take;
  return static_cast<int>(take);
}

int LhaMemoryInput::Skip(uint32_t n) {
  at_ = n > size_ - at_ ? size_ : at_ + n;
  return 1;
}

namespace {

class FolderOutput : public LhaOutput {
 public:
  explicit FolderOutput(const char* folder) : folder_(folder) {}
  int Create(const char* name) override {
    file_.Reset();
    if (!PathJoin(folder_, name, path_, sizeof path_)) {
      path_[0] = 0;
      return 0;
    }
    MakeFileWritable(path_);
    file_.Reset(FileOpenWrite(path_, nullptr, 1));
    return file_.IsOpen() ? 1 : 0;
  }
  int Write(const void* data, int n) override { return FileWrite(file_.Get(), data, n) == n ? 1 : 0; }
  void Close() override { file_.Close(); }
  void SetTime(uint16_t dosDate, uint16_t dosTime) override {
    if (path_[0]) SetMemberFileTime(path_, DosTimeParts(dosDate, dosTime));
  }
  void Remove() override {
    file_.Close();
    if (path_[0]) FileDelete(path_);
  }

 private:
  const char* folder_;
  FileHolder file_;
  char path_[2 * kMaxPath] = "";
};

}  // namespace

// ---------------------------------------------------------------------------

uint16_t LhaCrc16(uint16_t crc, const uint8_t* data, int n) {
  if (g_lha.crcTable[1] == 0) MakeCrcTable();
  for (int i = 0; i < n; ++i) crc = static_cast<uint16_t>(g_lha.crcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8));
  return crc;
}

bool MemberNameSafe(const char* name) {
  if (!name[0] || name[0] == '\\' || name[0] == '/') return false;
  if (strchr(name, ':')) return false;
  const char* part = name;
  for (const char* p = name;; ++p) {
    if (*p == '\\' || *p == '/' || *p == 0) {
      if (p - part == 2 && part[0] == '.' && part[1] == '.') return false;
      if (*p == 0) break;
      part = p + 1;
    }
  }
  return true;
}

DosDateTime DosTimeParts(uint16_t dosDate, uint16_t dosTime) {
  DosDateTime t;
  t.year = 1980 + (dosDate >> 9);
  t.month = (dosDate >> 5) & 0x0F;
  t.day = dosDate & 0x1F;
  t.hour = dosTime >> 11;
  t.minute = (dosTime >> 5) & 0x3F;
  t.second = 2 * (dosTime & 0x1F);
  return t;
}

const LhaMember& LhaCurrentMember() { return g_lha.member; }

int ReadMemberHeader() {
  LhaInput& input = *g_lha.input;
  uint8_t head[2];
  if (ReadFully(input, head, 1) != 1) return -1;
  const int h = head[0];
  if (h == 0) return 0;
  uint8_t header[256];
  if (ReadFully(input, head + 1, 1) != 1 || ReadFully(input, header, h) != h) return -1;
  uint8_t sum = 0;
  for (int i = 0; i < h; ++i) sum = static_cast<uint8_t>(sum + header[i]);
  if (sum != head[1]) return -1;
  // The level-1 layout: 20 bytes of fields, the name, CRC, system id and the
  // size of the first extended header.
  const int nameLength = h >= 25 ? header[19] : 256;
  if (nameLength > h - 25) return -1;
  LhaMember& m = g_lha.member;
  memcpy(m.method, header, 5);
  m.method[5] = 0;
  m.packedSize = Le32(header + 5);
  m.unpackedSize = Le32(header + 9);
  m.dosTime = Le16(header + 13);
  m.dosDate = Le16(header + 15);
  memcpy(m.name, header + 20, static_cast<size_t>(nameLength));
  m.name[nameLength] = 0;
  m.crc = Le16(header + h - 5);
  m.nextExtSize = Le16(header + h - 2);
  return 1;
}

void StartLh5(LhaInput& input, uint32_t packedSize) {
  BitReader& r = g_lha.reader;
  r.input = &input;
  r.unread = packedSize;
  r.inputEnded = false;
  r.at = r.end = 0;
  r.bits = 0;
  r.count = 0;
  FillBits(r);
  InitCode(g_lha.literals, kLiteralCodes, 12);
  InitCode(g_lha.lengths, kLengthCodes, 8);
  InitCode(g_lha.positions, kPositionCodes, 8);
  g_lha.blockSymbols = 0;
  g_lha.pendingCopy = 0;
  g_lha.copyFrom = 0;
}

int DecodeLh5(int count, uint8_t* buffer) {
  if (count <= 0 || count > kLhaWindowSize) return count == 0 ? 0 : -1;
  int out = 0;
  // A match that the previous piece left unfinished.
  while (g_lha.pendingCopy > 0) {
    buffer[out] = buffer[g_lha.copyFrom];
    g_lha.copyFrom = (g_lha.copyFrom + 1) & kWindowMask;
    --g_lha.pendingCopy;
    if (++out == count) return count;
  }
  BitReader& r = g_lha.reader;
  for (;;) {
    if (g_lha.blockSymbols == 0 && !ReadBlockHeader()) return -1;
    --g_lha.blockSymbols;
    const int c = DecodeSymbol(r, g_lha.literals);
    if (c < 256) {
      buffer[out] = static_cast<uint8_t>(c);
      if (++out == count) return count;
      continue;
    }
    g_lha.pendingCopy = c - 253;
    g_lha.copyFrom = (out - DecodePosition() - 1) & kWindowMask;
    while (g_lha.pendingCopy > 0) {
      buffer[out] = buffer[g_lha.copyFrom];
      g_lha.copyFrom = (g_lha.copyFrom + 1) & kWindowMask;
      --g_lha.pendingCopy;
      if (++out == count) return count;
    }
  }
}

int ExtractMember(LhaOutput& output) {
  LhaInput& input = *g_lha.input;
  const LhaMember& m = g_lha.member;
  // Everything about the member is checked before its file is made, so that
  // a refused member leaves nothing behind.
  const char* method = m.method;
  if (method[0] != '-' || method[1] != 'l' || method[2] != 'h' || method[4] != '-' || !method[3] ||
      !strchr("045", method[3]))
    return -1;
  if (!MemberNameSafe(m.name)) return -1;
  // Extended headers are part of the packed size; each size counts its own
  // data and the two bytes of the next size.
  uint32_t packed = m.packedSize;
  for (uint32_t size = m.nextExtSize; size != 0;) {
    if (size < 3 || size > packed) return -1;
    packed -= size;
    uint8_t next[2];
    if (!input.Skip(size - 2) || ReadFully(input, next, 2) != 2) return -1;
    size = Le16(next);
  }
  const bool stored = method[3] == '0';
  if (stored && packed != m.unpackedSize) return -1;

  if (!output.Create(m.name)) return 0;
  if (!stored) StartLh5(input, packed);
  uint16_t crc = 0;
  for (uint32_t left = m.unpackedSize; left > 0;) {
    const int piece = left < static_cast<uint32_t>(kLhaWindowSize) ? static_cast<int>(left) : kLhaWindowSize;
    const int made = stored ? ReadFully(input, g_lha.window, piece) : DecodeLh5(piece, g_lha.window);
    if (made != piece || (!stored && g_lha.reader.inputEnded)) {
      output.Remove();
      return -1;
    }
    if (!output.Write(g_lha.window, piece)) {
      output.Close();
      return 0;
    }
    crc = LhaCrc16(crc, g_lha.window, piece);
    left -= static_cast<uint32_t>(piece);
  }
  output.Close();
  output.SetTime(m.dosDate, m.dosTime);
  if (crc != m.crc) {
    output.Remove();
    return -1;
  }
  // The next header follows the packed data, whatever the decoder left unread.
  const uint32_t unread = stored ? 0 : g_lha.reader.unread;
  if (unread && !input.Skip(unread)) return -1;
  return 1;
}

int ExtractArchiveFrom(LhaInput& input, LhaOutput& output) {
  MakeCrcTable();
  g_lha.input = &input;
  int result;
  for (;;) {
    result = ReadMemberHeader();
    if (result <= 0) {
      result = result == 0 ? 1 : -1;
      break;
    }
    result = ExtractMember(output);
    if (result < 1) break;
  }
  output.Close();
  g_lha.input = nullptr;
  return result;
}

int ExtractArchive(const char* folder, const char* destination, const char* name) {
  char path[2 * kMaxPath];
  if (!PathJoin(folder, name, path, sizeof path)) return -1;
  FileHolder archive(FileOpenRead(path, nullptr));
  if (!archive.IsOpen()) return -1;
  FileInput input(archive.Get());
  FolderOutput output(destination);
  return ExtractArchiveFrom(input, output);
}
