// The LHA extractor against archives of the test tree's writer (whose output
// Debian's lhasa reads too, see tests/tools/lha_pack_check.sh) and against
// damaged and hostile archives built byte by byte.
#include "core/update/lha_extract.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tools/lha_pack/lha_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Members as the extractor left them; `failWritesAfter` makes writes fail
// once that many bytes of a member were taken.
class MemoryOutput : public LhaOutput {
 public:
  int Create(const char* name) override {
    current_ = name;
    files[current_].clear();
    created.push_back(current_);
    open_ = true;
    return refuseCreate ? 0 : 1;
  }
  int Write(const void* data, int n) override {
    EXPECT_TRUE(open_);
    Bytes& f = files[current_];
    if (failWritesAfter >= 0 && f.size() + static_cast<size_t>(n) > static_cast<size_t>(failWritesAfter)) return 0;
    f.insert(f.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
    return 1;
  }
  void Close() override { open_ = false; }
  void SetTime(uint16_t date, uint16_t time) override { times[current_] = {date, time}; }
  void Remove() override {
    open_ = false;
    files.erase(current_);
    removed.push_back(current_);
  }

  std::map<std::string, Bytes> files;
  std::map<std::string, std::pair<uint16_t, uint16_t>> times;
  std::vector<std::string> created, removed;
  bool refuseCreate = false;
  long failWritesAfter = -1;

 private:
  std::string current_;
  bool open_ = false;
};

int Extract(const Bytes& archive, MemoryOutput& out) {
  LhaMemoryInput in(archive.data(), archive.size());
  return ExtractArchiveFrom(in, out);
}

Bytes RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Data whose matches reach back exactly 8,192 bytes, the window's far end,
// and run across the 8 KB pieces of the output.
Bytes WindowEdgeData() {
  Bytes unit = RandomBytes(8192, 7);
  Bytes out;
  for (int i = 0; i < 5; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

// Text with runs of every match length and short distances.
Bytes TextData(size_t n) {
  static const char* words[] = {"voltage ", "current ", "range ", "ohm ", "hold\r\n", "12.345 ", "OL "};
  std::mt19937 rng(3);
  std::string s;
  while (s.size() < n) s += words[rng() % 7];
  s.resize(n);
  return Text(s);
}

// One member whose packed data the test gives as it is.
Bytes RawMember(const std::string& method, const Bytes& packed, uint32_t unpacked, uint16_t crc,
                const std::string& name = "m.bin", const Bytes& extension = {}) {
  Bytes h;
  h.insert(h.end(), method.begin(), method.end());
  auto le16 = [&](uint32_t v) {
    h.push_back(static_cast<uint8_t>(v));
    h.push_back(static_cast<uint8_t>(v >> 8));
  };
  const uint32_t packedSize = static_cast<uint32_t>(packed.size() + extension.size());
  le16(packedSize & 0xFFFF);
  le16(packedSize >> 16);
  le16(unpacked & 0xFFFF);
  le16(unpacked >> 16);
  le16(0x6000);
  le16(0x5A21);
  h.push_back(0x20);
  h.push_back(1);
  h.push_back(static_cast<uint8_t>(name.size()));
  h.insert(h.end(), name.begin(), name.end());
  le16(crc);
  h.push_back('M');
  le16(extension.empty() ? 0 : static_cast<uint32_t>(extension.size()));
  uint8_t sum = 0;
  for (uint8_t b : h) sum = static_cast<uint8_t>(sum + b);
  Bytes out = {static_cast<uint8_t>(h.size()), sum};
  out.insert(out.end(), h.begin(), h.end());
  out.insert(out.end(), extension.begin(), extension.end());
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

Bytes WithEnd(Bytes b) {
  b.push_back(0);
  return b;
}

// Bits most significant first, for hand-made -lh5- block headers.
class Bits {
 public:
  Bits& Put(int n, uint32_t v) {
    for (int i = n - 1; i >= 0; --i) {
      acc_ = static_cast<uint8_t>(acc_ << 1 | ((v >> i) & 1));
      if (++fill_ == 8) {
        out_.push_back(acc_);
        fill_ = 0;
      }
    }
    return *this;
  }
  Bytes Done() {
    Bytes b = out_;
    if (fill_) b.push_back(static_cast<uint8_t>(acc_ << (8 - fill_)));
    for (int i = 0; i < 8; ++i) b.push_back(0);
    return b;
  }

 private:
  Bytes out_;
  uint8_t acc_ = 0;
  int fill_ = 0;
};

// ---------------------------------------------------------------------------

struct RoundTrip {
  const char* what;
  Bytes data;
  int method;
  bool extension;
  int blockSymbols;
};

TEST(LhaExtract, UnpacksWriterArchivesByteForByte) {
  const std::vector<RoundTrip> cases = {
      {"empty member", {}, 5, false, 32768},
      {"one byte", Text("A"), 5, false, 32768},
      {"random bytes, no matches", RandomBytes(70000, 1), 5, false, 32768},
      {"zeros, longest matches only", Bytes(100000, 0), 5, false, 32768},
      {"text", TextData(300000), 5, false, 32768},
      {"text in blocks of 100 symbols", TextData(50000), 5, false, 100},
      {"one symbol per block", TextData(3000), 5, false, 1},
      {"matches at the window's far end", WindowEdgeData(), 5, false, 32768},
      {"stored", RandomBytes(20000, 2), 0, false, 32768},
      {"stored, empty", {}, 0, false, 32768},
      {"extended header", TextData(9000), 5, true, 32768},
      {"stored with extended header", TextData(9000), 0, true, 32768},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.what);
    LhaPackOptions options;
    options.blockSymbols = c.blockSymbols;
    LhaPackMember m;
    m.name = "member.bin";
    m.data = c.data;
    m.method = c.method;
    m.extendedHeader = c.extension;
    MemoryOutput out;
    EXPECT_EQ(Extract(LhaPackArchive({m}, options), out), 1);
    ASSERT_EQ(out.files.count("member.bin"), 1u);
    EXPECT_TRUE(out.files["member.bin"] == c.data);
    EXPECT_EQ(out.times["member.bin"], std::make_pair(m.dosDate, m.dosTime));
  }
}

TEST(LhaExtract, ReadsLh4AndSeveralMembersInOrder) {
  // -lh4- is read by the same decoder; its matches stay within 4 KB.
  Bytes text = TextData(20000);
  Bytes packed = Lh5Compress(text.data(), text.size());
  Bytes archive = RawMember("-lh4-", packed, static_cast<uint32_t>(text.size()),
                            LhaPackCrc16(text.data(), text.size()), "four.txt");
  LhaPackMember a{"a.txt", TextData(5000)}, b{"b.bin", RandomBytes(3000, 9), 0};
  Bytes rest = LhaPackArchive({a, b});
  archive.insert(archive.end(), rest.begin(), rest.end());
  MemoryOutput out;
  EXPECT_EQ(Extract(archive, out), 1);
  EXPECT_EQ(out.created, (std::vector<std::string>{"four.txt", "a.txt", "b.bin"}));
  EXPECT_TRUE(out.files["four.txt"] == text);
  EXPECT_TRUE(out.files["b.bin"] == b.data);
}

TEST(LhaExtract, DecodesPieceByPieceAsAWhole) {
  // The member in pieces of 8 KB through one window buffer, as the extractor
  // takes it, equals the data; a match left unfinished at a piece's end is
  // finished in the next one.
  Bytes data = WindowEdgeData();
  Bytes more = TextData(30000);
  data.insert(data.end(), more.begin(), more.end());
  const Bytes packed = Lh5Compress(data.data(), data.size());
  LhaMemoryInput in(packed.data(), packed.size());
  StartLh5(in, static_cast<uint32_t>(packed.size()));
  static uint8_t window[kLhaWindowSize];
  Bytes out;
  for (size_t left = data.size(); left > 0;) {
    const int piece = left < kLhaWindowSize ? static_cast<int>(left) : kLhaWindowSize;
    ASSERT_EQ(DecodeLh5(piece, window), piece);
    out.insert(out.end(), window, window + piece);
    left -= static_cast<size_t>(piece);
  }
  EXPECT_TRUE(out == data);
}

TEST(LhaExtract, EndMarkerOnlyExtractsNothing) {
  MemoryOutput out;
  EXPECT_EQ(Extract(Bytes{0}, out), 1);
  EXPECT_TRUE(out.created.empty());
}

TEST(LhaExtract, DamagedMembersAreDeletedAndStopTheExtraction) {
  LhaPackMember first{"first.txt", TextData(4000)};
  Bytes head = LhaPackArchive({first});
  head.pop_back();  // the end marker
  const Bytes data = TextData(40000);
  const uint16_t crc = LhaPackCrc16(data.data(), data.size());
  const uint32_t size = static_cast<uint32_t>(data.size());
  Bytes packed = Lh5Compress(data.data(), data.size());
  Bytes altered = packed;
  altered[200] ^= 0x10;
  struct Case {
    const char* what;
    Bytes member;
  };
  const std::vector<Case> cases = {
      {"packed data altered", RawMember("-lh5-", altered, size, crc, "second.txt")},
      {"CRC differs", RawMember("-lh5-", packed, size, static_cast<uint16_t>(crc ^ 1), "second.txt")},
      {"one byte more than was packed", RawMember("-lh5-", packed, size + 1, crc, "second.txt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes archive = head;
    archive.insert(archive.end(), c.member.begin(), c.member.end());
    archive.push_back(0);
    MemoryOutput out;
    EXPECT_EQ(Extract(archive, out), -1);
    EXPECT_EQ(out.files.count("first.txt"), 1u) << "members before the damaged one stay";
    EXPECT_EQ(out.files.count("second.txt"), 0u);
    EXPECT_EQ(out.removed, std::vector<std::string>{"second.txt"});
  }
}

TEST(LhaExtract, StoredMemberIsCheckedWithItsCrc) {
  const Bytes data = Text("stored bytes, copied as they are");
  MemoryOutput out;
  EXPECT_EQ(Extract(WithEnd(RawMember("-lh0-", data, static_cast<uint32_t>(data.size()),
                                      LhaPackCrc16(data.data(), data.size()), "s.txt")),
                    out),
            1);
  EXPECT_TRUE(out.files["s.txt"] == data);
  MemoryOutput bad;
  EXPECT_EQ(Extract(WithEnd(RawMember("-lh0-", data, static_cast<uint32_t>(data.size()),
                                      static_cast<uint16_t>(LhaPackCrc16(data.data(), data.size()) ^ 1), "s.txt")),
                    bad),
            -1);
  EXPECT_TRUE(bad.files.empty());
}

TEST(LhaExtract, CrcIsTheFormatsChecksum) {
  // CRC-16/ARC of "123456789".
  const Bytes check = Text("123456789");
  EXPECT_EQ(LhaCrc16(0, check.data(), 9), 0xBB3D);
  EXPECT_EQ(LhaCrc16(LhaCrc16(0, check.data(), 4), check.data() + 4, 5), 0xBB3D);
}

// Headers and members that are refused before any file is made.
TEST(LhaExtract, RefusesBadHeadersBeforeWritingAnything) {
  const Bytes data = Text("payload");
  const uint16_t crc = LhaPackCrc16(data.data(), data.size());
  auto member = [&](const std::string& method, const std::string& name, const Bytes& ext = {}) {
    return WithEnd(RawMember(method, data, static_cast<uint32_t>(data.size()), crc, name, ext));
  };
  Bytes wrongSum = member("-lh0-", "a.txt");
  wrongSum[1] ^= 0x55;
  Bytes nameTooLong = member("-lh0-", "a.txt");
  nameTooLong[21] = 30;  // the name length passes the header's end
  nameTooLong[1] = static_cast<uint8_t>(nameTooLong[1] + 30 - 5);
  Bytes shortHeader = member("-lh0-", "a.txt");
  shortHeader.resize(10);
  Bytes extBeyondPacked = member("-lh0-", "a.txt", {0x54, 0, 0, 0, 0, 0, 0});
  extBeyondPacked[extBeyondPacked.size() - 1 - data.size() - 2] = 0x40;  // next size 0x40 > what is left
  Bytes extTooSmall = member("-lh0-", "a.txt", {0x54, 0, 0, 0, 0, 0, 0});
  extTooSmall[extTooSmall.size() - 1 - data.size() - 2] = 0x02;

  struct Case {
    const char* what;
    Bytes archive;
  };
  const std::vector<Case> cases = {
      {"wrong header sum", wrongSum},
      {"name length beyond the header", nameTooLong},
      {"header cut short", shortHeader},
      {"method digit 3", member("-lh3-", "a.txt")},
      {"method -lz5-", member("-lz5-", "a.txt")},
      {"method digit 6", member("-lh6-", "a.txt")},
      {"extended header beyond the packed size", extBeyondPacked},
      {"extended header size 2", extTooSmall},
      {"parent folder, backslash", member("-lh0-", "..\\a.txt")},
      {"parent folder, slash", member("-lh0-", "../a.txt")},
      {"parent folder inside", member("-lh0-", "sub\\..\\..\\a.txt")},
      {"parent folder alone", member("-lh0-", "..")},
      {"drive letter", member("-lh0-", "C:a.txt")},
      {"leading backslash", member("-lh0-", "\\windows\\a.txt")},
      {"leading slash", member("-lh0-", "/etc/a.txt")},
      {"empty name", member("-lh0-", "")},
      {"name cut empty by a zero byte", member("-lh0-", std::string("\0a.txt", 6))},
      {"stored member whose sizes differ", WithEnd(RawMember("-lh0-", data, 3, crc, "a.txt"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryOutput out;
    EXPECT_EQ(Extract(c.archive, out), -1);
    EXPECT_TRUE(out.created.empty());
  }
}

TEST(LhaExtract, NamesThatStayInTheFolder) {
  for (const char* name : {"setup.exe", "a..b", "..x", "x..", "sub\\file.txt", "sub/file", ".hidden"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(MemberNameSafe(name));
  }
  for (const char* name : {"..", "..\\x", "x\\..", "x/../y", "D:\\x", "x:y", "\\x", "/x", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(MemberNameSafe(name));
  }
}

// Block headers whose counts or runs pass the tables' ends: the member is
// refused (-1) and its file removed, never written past a table.
TEST(LhaExtract, BoundsEveryTableOfABlockHeader) {
  // Code-length code: three used lengths of 1, 2 and 2 bits (symbols 0, 1, 3:
  // zero, a run of zeros, length 1), the 2-bit run after the third length.
  auto lengthCode = [](Bits& b) {
    b.Put(5, 4).Put(3, 1).Put(3, 2).Put(3, 0).Put(2, 0).Put(3, 2);
  };
  struct Case {
    const char* what;
    Bytes packed;
  };
  std::vector<Case> cases;
  {
    Bits b;
    b.Put(16, 10).Put(5, 20);  // 20 code-length lengths of 19
    cases.push_back({"code-length count above 19", b.Done()});
  }
  {
    Bits b;
    b.Put(16, 10).Put(5, 0).Put(5, 19);  // constant code-length symbol 19
    cases.push_back({"constant code-length symbol out of range", b.Done()});
  }
  {
    Bits b;
    b.Put(16, 10).Put(5, 1).Put(3, 7).Put(14, 0x3FFE);  // a length of 7 + 13 ones
    cases.push_back({"code length above 16", b.Done()});
  }
  {
    Bits b;
    b.Put(16, 10);
    lengthCode(b);
    b.Put(9, 511);  // literal/length count above 510
    cases.push_back({"literal count above 510", b.Done()});
  }
  {
    Bits b;
    b.Put(16, 10).Put(5, 0).Put(5, 0).Put(9, 0).Put(9, 510);
    cases.push_back({"constant literal symbol out of range", b.Done()});
  }
  {
    // A constant code-length symbol 2: every literal length is a run of
    // 20 + 9 bits of zero lengths; the second run of 420 passes the end.
    Bits b;
    b.Put(16, 10).Put(5, 0).Put(5, 2).Put(9, 510).Put(9, 400).Put(9, 400);
    cases.push_back({"run of zero lengths past 510", b.Done()});
  }
  {
    Bits b;
    b.Put(16, 10).Put(5, 0).Put(5, 0).Put(9, 0).Put(9, 65).Put(4, 15);  // 15 position lengths of 14
    cases.push_back({"position count above 14", b.Done()});
  }
  {
    Bits b;
    b.Put(16, 10).Put(5, 0).Put(5, 0).Put(9, 0).Put(9, 65).Put(4, 0).Put(4, 14);
    cases.push_back({"constant position symbol out of range", b.Done()});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryOutput out;
    EXPECT_EQ(Extract(WithEnd(RawMember("-lh5-", c.packed, 20, 0)), out), -1);
    EXPECT_EQ(out.removed, std::vector<std::string>{"m.bin"});
    EXPECT_TRUE(out.files.empty());
  }
}

TEST(LhaExtract, IncompleteCodeKeepsDecodingAndTheCrcDecides) {
  // Two literal lengths of 1 and one of 2 over-fill the code: the tables stay
  // as they were (a constant 0) and the member fails only on its CRC.
  Bits b;
  b.Put(16, 4).Put(5, 0).Put(5, 3);  // every literal length read as symbol 3: length 1
  b.Put(9, 3);                       // three literal lengths
  b.Put(4, 0).Put(4, 0);             // constant position 0
  MemoryOutput out;
  EXPECT_EQ(Extract(WithEnd(RawMember("-lh5-", b.Done(), 4, 0x1234)), out), -1);
  EXPECT_EQ(out.removed, std::vector<std::string>{"m.bin"});
  // The same stream with the CRC of four zero bytes passes.
  const Bytes zeros(4, 0);
  Bits again;
  again.Put(16, 4).Put(5, 0).Put(5, 3).Put(9, 3).Put(4, 0).Put(4, 0);
  MemoryOutput ok;
  EXPECT_EQ(Extract(WithEnd(RawMember("-lh5-", again.Done(), 4, LhaPackCrc16(zeros.data(), 4))), ok), 1);
  EXPECT_TRUE(ok.files["m.bin"] == zeros);
}

TEST(LhaExtract, TruncatedArchivesFailCleanly) {
  LhaPackMember a{"a.txt", TextData(30000)}, b{"b.bin", RandomBytes(5000, 4), 0};
  const Bytes good = LhaPackArchive({a, b});
  for (size_t cut = 0; cut < good.size(); cut += cut < 64 ? 1 : 97) {
    SCOPED_TRACE(cut);
    const Bytes part(good.begin(), good.begin() + static_cast<long>(cut));
    MemoryOutput out;
    EXPECT_EQ(Extract(part, out), -1);
    EXPECT_EQ(out.files.count("b.bin"), 0u);
  }
  // Without its end marker the archive fails after its members.
  MemoryOutput out;
  EXPECT_EQ(Extract(Bytes(good.begin(), good.end() - 1), out), -1);
  EXPECT_EQ(out.files.size(), 2u);
}

TEST(LhaExtract, OutputFailuresGiveZero) {
  LhaPackMember a{"a.txt", TextData(30000)};
  const Bytes archive = LhaPackArchive({a});
  MemoryOutput refused;
  refused.refuseCreate = true;
  EXPECT_EQ(Extract(archive, refused), 0);
  MemoryOutput full;
  full.failWritesAfter = 10000;
  EXPECT_EQ(Extract(archive, full), 0);
  EXPECT_TRUE(full.removed.empty()) << "the part written stays";
  EXPECT_EQ(full.files["a.txt"].size(), 8192u);
}

TEST(LhaExtract, DosTimesInTheirParts) {
  // 2024-02-29 13:47, seconds field 29: 58 seconds.
  const uint16_t date = static_cast<uint16_t>((2024 - 1980) << 9 | 2 << 5 | 29);
  const uint16_t time = static_cast<uint16_t>(13 << 11 | 47 << 5 | 29);
  const DosDateTime t = DosTimeParts(date, time);
  EXPECT_EQ(t.year, 2024);
  EXPECT_EQ(t.month, 2);
  EXPECT_EQ(t.day, 29);
  EXPECT_EQ(t.hour, 13);
  EXPECT_EQ(t.minute, 47);
  EXPECT_EQ(t.second, 58);
}

// ExtractArchive on real files: the archive from a folder, members into a
// destination folder with their times, an existing read-only file replaced.
TEST(LhaExtract, ExtractsFilesIntoTheDestinationFolder) {
  vt_test::TempDir dir;
  LhaPackMember setup{"setup.exe", RandomBytes(50000, 5)}, readme{"readme.txt", TextData(3000), 0};
  setup.dosDate = static_cast<uint16_t>((2023 - 1980) << 9 | 6 << 5 | 15);
  setup.dosTime = static_cast<uint16_t>(10 << 11 | 30 << 5 | 29);
  const Bytes archive = LhaPackArchive({setup, readme});
  std::filesystem::create_directories(dir.File("dest"));
  vt_test::WriteBytes(dir.File("pkg.zip"), std::string(archive.begin(), archive.end()));
  vt_test::WriteBytes(dir.File("dest/readme.txt"), "an older read-only copy");
  std::filesystem::permissions(dir.File("dest/readme.txt"), std::filesystem::perms::owner_read);

  EXPECT_EQ(ExtractArchive(dir.Path().c_str(), dir.File("dest").c_str(), "pkg.zip"), 1);
  EXPECT_EQ(vt_test::ReadBytes(dir.File("dest/setup.exe")), std::string(setup.data.begin(), setup.data.end()));
  EXPECT_EQ(vt_test::ReadBytes(dir.File("dest/readme.txt")), std::string(readme.data.begin(), readme.data.end()));
  // The member's local time, seconds field 29 giving 58.
  struct tm local = {};
  local.tm_year = 2023 - 1900;
  local.tm_mon = 5;
  local.tm_mday = 15;
  local.tm_hour = 10;
  local.tm_min = 30;
  local.tm_sec = 58;
  local.tm_isdst = -1;
  struct stat st;
  ASSERT_EQ(stat(dir.File("dest/setup.exe").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, mktime(&local));
  // A full path as the archive name with an empty folder, as the update does.
  EXPECT_EQ(ExtractArchive("", dir.File("dest").c_str(), dir.File("pkg.zip").c_str()), 1);
  EXPECT_EQ(ExtractArchive("", dir.File("dest").c_str(), dir.File("missing.zip").c_str()), -1);
  EXPECT_EQ(ExtractArchive("", dir.File("no_such_folder").c_str(), dir.File("pkg.zip").c_str()), 0);
}

}  // namespace
