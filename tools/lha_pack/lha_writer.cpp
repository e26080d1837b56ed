/*
 * Builds an archive in memory, writing for each member a header, an optional extension and the
 * data, stored or compressed. Compression first turns bytes into literals and matches through a
 * hash-chain search, then gives each collected block its own Huffman codes and writes the code
 * tables ahead of the coded symbols. One bit writer serves all blocks of a member, so a block
 * starts at the very bit where the last one ended. The tables carry only code lengths, so the
 * codes must follow from the lengths by a fixed rule.
 */
#include "tools/lha_pack/lha_writer.h"

#include <algorithm>
#include <queue>

namespace {

constexpr int kLiteralCodes = 510;  // 256 literals and the lengths 3 to 256
constexpr int kLengthCodes = 19;
// Positions run from 0 to 8191, at most 13 bits, so the codes are the bit counts 0 to 13.
constexpr int kPositionCodes = 14;
constexpr int kMaxLength = 16;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 256;
constexpr int kWindow = 8192;

// Bits go out most significant first.
class BitWriter {
 public:
  void Put(int count, uint32_t value) {
    for (int i = count - 1; i >= 0; --i) {
      byte_ = static_cast<uint8_t>(byte_ << 1 | ((value >> i) & 1));
      if (++fill_ == 8) {
        out_.push_back(byte_);
        byte_ = 0;
        fill_ = 0;
      }
    }
  }
  // Pads the last byte with zero bits on the right: 101 becomes 10100000. The bytes are moved out,
  // so this is the last call on a writer.
  std::vector<uint8_t> Finish() {
    if (fill_) out_.push_back(static_cast<uint8_t>(byte_ << (8 - fill_)));
    fill_ = 0;
    return std::move(out_);
  }

 private:
  std::vector<uint8_t> out_;
  uint8_t byte_ = 0;
  int fill_ = 0;
};

// Huffman code lengths of at most kMaxLength bits for the used symbols; the
// frequencies are flattened until the longest code fits.
std::vector<int> CodeLengths(std::vector<uint32_t> freq) {
  const int n = static_cast<int>(freq.size());
  for (;;) {
    using Node = std::pair<uint64_t, int>;
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> heap;
    // Joining n leaves makes at most n - 1 inner nodes, numbered from n up. The root keeps -1,
    // which ends the walk that counts a leaf's depth.
    std::vector<int> parent(2 * n, -1);
    for (int i = 0; i < n; ++i)
      if (freq[i]) heap.push({freq[i], i});
    int next = n;
    while (heap.size() > 1) {
      Node a = heap.top();
      heap.pop();
      Node b = heap.top();
      heap.pop();
      parent[a.second] = parent[b.second] = next;
      heap.push({a.first + b.first, next++});
    }
    std::vector<int> length(n, 0);
    int longest = 0;
    for (int i = 0; i < n; ++i) {
      if (!freq[i]) continue;
      int depth = 0;
      for (int p = parent[i]; p >= 0; p = parent[p]) ++depth;
      length[i] = depth;
      longest = std::max(longest, depth);
    }
    if (longest <= kMaxLength) return length;
    // Rounding up keeps a used symbol at 1 or more, so none loses its code. Halving drives the
    // counts towards all ones, where even 510 symbols need only 9 bits, so the loop ends.
    for (auto& f : freq)
      if (f) f = (f + 1) / 2;
  }
}

// Codes in the order the decoder gives them out: by length, then by symbol.
std::vector<uint32_t> CanonicalCodes(const std::vector<int>& length) {
  uint32_t count[kMaxLength + 2] = {}, start[kMaxLength + 2] = {};
  for (int len : length) count[len]++;
  // Unused symbols must not shift the first code. Lengths 1, 2, 2 give the codes 0, 10 and 11.
  count[0] = 0;
  for (int len = 1; len <= kMaxLength; ++len) start[len + 1] = (start[len] + count[len]) << 1;
  std::vector<uint32_t> code(length.size(), 0);
  for (size_t i = 0; i < length.size(); ++i)
    if (length[i]) code[i] = start[length[i]]++;
  return code;
}

struct Code {
  std::vector<int> length;
  std::vector<uint32_t> bits;
  int single = -1;  // the one symbol of a code that needs no bits, else -1
};

// A lone symbol would get a code length of 0, so fewer than two used symbols take the `single`
// form; with none used it names symbol 0.
Code MakeCode(const std::vector<uint32_t>& freq) {
  Code code;
  int used = 0, last = 0;
  for (size_t i = 0; i < freq.size(); ++i)
    if (freq[i]) {
      ++used;
      last = static_cast<int>(i);
    }
  if (used <= 1) {
    code.single = last;
    code.length.assign(freq.size(), 0);
    code.bits.assign(freq.size(), 0);
    return code;
  }
  code.length = CodeLengths(freq);
  code.bits = CanonicalCodes(code.length);
  return code;
}

void PutSymbol(BitWriter& w, const Code& code, int symbol) {
  if (code.single < 0) w.Put(code.length[symbol], code.bits[symbol]);
}

int TrimmedCount(const std::vector<int>& length) {
  int n = static_cast<int>(length.size());
  while (n > 0 && length[n - 1] == 0) --n;
  return n;
}

// The lengths of the code-length code or of the position code: 3 bits each,
// 7 and above as 1 bits ended by a 0 bit; after `special` lengths a 2-bit run
// of zero lengths.
void PutSmallLengths(BitWriter& w, const Code& code, int countBits, int special) {
  if (code.single >= 0) {
    w.Put(countBits, 0);
    w.Put(countBits, static_cast<uint32_t>(code.single));
    return;
  }
  const int n = TrimmedCount(code.length);
  w.Put(countBits, static_cast<uint32_t>(n));
  int i = 0;
  while (i < n) {
    const int k = code.length[i++];
    // Length 7 goes out as 1110 and length 8 as 11110, one more bit for each step.
    if (k <= 6)
      w.Put(3, static_cast<uint32_t>(k));
    else
      w.Put(k - 3, (1u << (k - 3)) - 2);
    if (i == special) {
      int zeros = 0;
      // Stopping at index 6 caps the run at 3, the most that 2 bits hold.
      while (i < 6 && i < n && code.length[i] == 0) {
        ++i;
        ++zeros;
      }
      w.Put(2, static_cast<uint32_t>(zeros));
    }
  }
}

// The literal/length code's lengths as symbols of the code-length code:
// 0 one zero, 1 and 4 bits 3 to 18 zeros, 2 and 9 bits 20 and more zeros,
// k above 2 the length k - 2.
template <typename Emit>
void WalkLiteralLengths(const std::vector<int>& length, Emit emit) {
  const int n = TrimmedCount(length);
  int i = 0;
  while (i < n) {
    const int k = length[i++];
    if (k != 0) {
      emit(k + 2, 0, 0);
      continue;
    }
    int zeros = 1;
    while (i < n && length[i] == 0) {
      ++i;
      ++zeros;
    }
    if (zeros <= 2) {
      for (int z = 0; z < zeros; ++z) emit(0, 0, 0);
    } else if (zeros <= 18) {
      emit(1, 4, zeros - 3);
    } else if (zeros == 19) {
      // 19 zeros fall between the two run forms, so they go out as one zero and a run of 18.
      emit(0, 0, 0);
      emit(1, 4, 15);
    } else {
      emit(2, 9, zeros - 20);
    }
  }
}

struct Symbol {
  uint16_t c;         // literal or 253 + match length
  uint16_t position;  // distance - 1 for a match
};

// The number of significant bits: 0 gives 0, 1 gives 1, 5 gives 3 and 8191 gives 13.
int PositionCode(int position) {
  int bits = 0;
  while (position >> bits) ++bits;
  return bits;
}

void SendBlock(BitWriter& w, const std::vector<Symbol>& symbols) {
  std::vector<uint32_t> literalFreq(kLiteralCodes, 0), positionFreq(kPositionCodes, 0);
  for (const Symbol& s : symbols) {
    literalFreq[s.c]++;
    if (s.c >= 256) positionFreq[PositionCode(s.position)]++;
  }
  const Code literals = MakeCode(literalFreq);
  w.Put(16, static_cast<uint32_t>(symbols.size()));
  if (literals.single >= 0) {
    // One symbol only: a constant code-length code and a constant literal code.
    w.Put(5, 0);
    w.Put(5, 0);
    w.Put(9, 0);
    w.Put(9, static_cast<uint32_t>(literals.single));
  } else {
    std::vector<uint32_t> lengthFreq(kLengthCodes, 0);
    // The same walk runs twice, first to count the symbols and then to write them, so both passes
    // must see the same lengths.
    WalkLiteralLengths(literals.length, [&](int c, int, int) { lengthFreq[c]++; });
    const Code lengths = MakeCode(lengthFreq);
    PutSmallLengths(w, lengths, 5, 3);
    w.Put(9, static_cast<uint32_t>(TrimmedCount(literals.length)));
    WalkLiteralLengths(literals.length, [&](int c, int extraBits, int extra) {
      PutSymbol(w, lengths, c);
      if (extraBits) w.Put(extraBits, static_cast<uint32_t>(extra));
    });
  }
  // A block without matches still sends this table, as two 4-bit zeros.
  const Code positions = MakeCode(positionFreq);
  PutSmallLengths(w, positions, 4, -1);
  for (const Symbol& s : symbols) {
    PutSymbol(w, literals, s.c);
    if (s.c < 256) continue;
    const int code = PositionCode(s.position);
    PutSymbol(w, positions, code);
    // The code implies the top bit: position 5 (101) has code 3 and sends only 01.
    if (code > 1) w.Put(code - 1, static_cast<uint32_t>(s.position) & ((1u << (code - 1)) - 1));
  }
}

void PutLe16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  PutLe16(out, v & 0xFFFF);
  PutLe16(out, v >> 16);
}

}  // namespace

uint16_t LhaPackCrc16(const uint8_t* data, size_t n) {
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

// Takes the longest match found at each position at once, without checking whether a literal first
// would allow a longer one. Empty input gives empty output. Offsets are kept as int32_t, so n must
// stay below 2^31.
std::vector<uint8_t> Lh5Compress(const uint8_t* data, size_t n, const LhaPackOptions& options) {
  BitWriter w;
  std::vector<Symbol> block;
  // The upper bound fits the block's 16-bit symbol count. A limit of 0 would never equal the
  // block's size after a push, so no block would be sent before the end.
  const size_t blockLimit = static_cast<size_t>(std::clamp(options.blockSymbols, 1, 65535));
  block.reserve(blockLimit);
  constexpr int kHashBits = 15;
  std::vector<int32_t> head(1 << kHashBits, -1), previous(n, -1);
  auto hash = [&](size_t at) {
    return ((static_cast<uint32_t>(data[at]) << 10) ^ (static_cast<uint32_t>(data[at + 1]) << 5) ^ data[at + 2]) &
           ((1u << kHashBits) - 1);
  };
  auto insert = [&](size_t at) {
    // The hash reads three bytes, so the last two positions cannot be entered.
    if (at + kMinMatch > n) return;
    const uint32_t h = hash(at);
    previous[at] = head[h];
    head[h] = static_cast<int32_t>(at);
  };
  auto emit = [&](Symbol s) {
    block.push_back(s);
    if (block.size() == blockLimit) {
      SendBlock(w, block);
      block.clear();
    }
  };
  size_t pos = 0;
  while (pos < n) {
    int bestLength = 0;
    size_t bestDistance = 0;
    if (pos + kMinMatch <= n) {
      const size_t limit = std::min<size_t>(kMaxMatch, n - pos);
      int tries = options.chainLimit;
      for (int32_t candidate = head[hash(pos)]; candidate >= 0 && tries-- > 0; candidate = previous[candidate]) {
        const size_t distance = pos - static_cast<size_t>(candidate);
        // Chains run from newest to oldest, so every later candidate is farther still.
        if (distance > static_cast<size_t>(kWindow)) break;
        size_t len = 0;
        while (len < limit && data[candidate + len] == data[pos + len]) ++len;
        // Only a longer match replaces the best, so the nearest of equal ones wins. A match may
        // overlap the current position: "aaaaa" becomes a literal and a match of length 4 at
        // distance 1.
        if (static_cast<int>(len) > bestLength) {
          bestLength = static_cast<int>(len);
          bestDistance = distance;
          if (len == limit) break;
        }
      }
    }
    if (bestLength >= kMinMatch) {
      emit({static_cast<uint16_t>(bestLength + 253), static_cast<uint16_t>(bestDistance - 1)});
      // Each covered position is entered, so that later matches can start inside this one.
      for (int i = 0; i < bestLength; ++i) insert(pos + i);
      pos += static_cast<size_t>(bestLength);
    } else {
      emit({data[pos], 0});
      insert(pos);
      ++pos;
    }
  }
  if (!block.empty()) SendBlock(w, block);
  return w.Finish();
}

std::vector<uint8_t> LhaPackArchive(const std::vector<LhaPackMember>& members, const LhaPackOptions& options) {
  std::vector<uint8_t> out;
  for (const LhaPackMember& m : members) {
    std::vector<uint8_t> packed =
        m.method == 0 ? m.data : Lh5Compress(m.data.data(), m.data.size(), options);
    std::vector<uint8_t> extension;
    if (m.extendedHeader) {
      // A UNIX time stamp (type 0x54): its type, four bytes, the next size 0.
      extension = {0x54, 0x00, 0x00, 0x00, 0x60};
      PutLe16(extension, 0);
    }
    std::vector<uint8_t> header;
    const char* method = m.method == 0 ? "-lh0-" : "-lh5-";
    header.insert(header.end(), method, method + 5);
    // This size counts the extension too, 7 bytes when present, so skipping by it leads to the
    // next member.
    PutLe32(header, static_cast<uint32_t>(packed.size() + extension.size()));
    PutLe32(header, static_cast<uint32_t>(m.data.size()));
    PutLe16(header, m.dosTime);
    PutLe16(header, m.dosDate);
    header.push_back(0x20);  // attribute: archive
    header.push_back(1);     // level
    header.push_back(static_cast<uint8_t>(m.name.size()));
    header.insert(header.end(), m.name.begin(), m.name.end());
    // The CRC covers the unpacked data, for compressed members too.
    PutLe16(header, LhaPackCrc16(m.data.data(), m.data.size()));
    header.push_back('M');  // system: MS-DOS
    PutLe16(header, static_cast<uint32_t>(extension.size()));
    uint8_t sum = 0;
    for (uint8_t b : header) sum = static_cast<uint8_t>(sum + b);
    // The size and checksum leave out their own two bytes. The fixed fields take 25 bytes, so a
    // name of 230 characters gives 255, the most this byte holds; lha_pack.cpp refuses longer
    // names.
    out.push_back(static_cast<uint8_t>(header.size()));
    out.push_back(sum);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), extension.begin(), extension.end());
    out.insert(out.end(), packed.begin(), packed.end());
  }
  // A zero where the next header's size would stand ends the archive; without members it is the
  // only byte.
  out.push_back(0);
  return out;
}
