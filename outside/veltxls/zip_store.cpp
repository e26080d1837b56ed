/*
 * Unpacks a ZIP archive held in memory and keeps the text list of the names written. The central
 * directory is first read into entries, then each entry is checked against the archive bytes, and
 * after that the data goes out through the sink's callbacks, so nothing here touches the disk
 * itself. The list functions work on plain text and merge new names into an earlier list.
 */
#include "outside/veltxls/zip_store.h"

#include <cctype>
#include <cstring>

namespace {

uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift, because a byte of 0x80 or more shifted by 24 would
// overflow a signed int.
uint32_t Get32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

// The complement on entry and exit lets a long input be taken in pieces: pass the result of one
// piece as crc for the next, beginning with 0.
uint32_t Crc32(const unsigned char* data, size_t length, uint32_t crc) {
  crc = ~crc;
  for (size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    // The subtraction gives all ones when the low bit is set and zero otherwise, so the polynomial
    // is applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Refuses empty names, rooted names, names with a colon (drive letters) and ".." elements:
// "a/../b" fails, while "a..b" passes.
bool IsSafeZipName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  if (name.find(':') != std::string::npos) return false;
  // ".." as any element of the path, with either separator.
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

int ReadZipDirectory(const std::vector<unsigned char>& zip, std::vector<ZipEntry>& entries) {
  entries.clear();
  const size_t n = zip.size();
  if (n < 22) return kZipDamaged;
  // The end record is the last 22 bytes plus a comment of up to 65535 bytes.
  size_t end = n - 22;
  // For 70000 bytes the search runs from 69978 down to 4443; a file too short for the longest
  // comment is searched down to 0.
  const size_t lowest = n - 22 > 65535 ? n - 22 - 65535 : 0;
  for (;;) {
    // The signature bytes can also occur inside the comment, so the stored comment length must
    // reach exactly to the end of the data.
    if (Get32(&zip[end]) == kEndSignature && end + 22 + Get16(&zip[end + 20]) == n) break;
    if (end == lowest) return kZipDamaged;
    --end;
  }
  const unsigned char* e = &zip[end];
  const uint16_t count = Get16(e + 10);
  const uint32_t dirSize = Get32(e + 12);
  const uint32_t dirOffset = Get32(e + 16);
  if (Get16(e + 4) != 0 || Get16(e + 6) != 0 || Get16(e + 8) != count) return kZipDamaged;  // spanned archives
  // Added in 64 bits, since an offset of 0xFFFFFFFF plus a size of 2 would wrap to 1 and pass.
  if (static_cast<uint64_t>(dirOffset) + dirSize > end) return kZipDamaged;
  size_t at = dirOffset;
  const size_t dirEnd = static_cast<size_t>(dirOffset) + dirSize;
  for (uint16_t k = 0; k < count; ++k) {
    if (at + 46 > dirEnd) return kZipDamaged;
    const unsigned char* c = &zip[at];
    if (Get32(c) != kCentralSignature) return kZipDamaged;
    ZipEntry entry;
    entry.flags = Get16(c + 8);
    entry.method = Get16(c + 10);
    entry.crc = Get32(c + 16);
    entry.packedSize = Get32(c + 20);
    entry.size = Get32(c + 24);
    const size_t nameLength = Get16(c + 28), extra = Get16(c + 30), comment = Get16(c + 32);
    entry.localOffset = Get32(c + 42);
    // The three variable parts must fit before the name is read from them.
    if (at + 46 + nameLength + extra + comment > dirEnd) return kZipDamaged;
    entry.name.assign(reinterpret_cast<const char*>(c + 46), nameLength);
    entry.folder = !entry.name.empty() && entry.name.back() == '/';
    entries.push_back(entry);
    at += 46 + nameLength + extra + comment;
  }
  return 0;
}

int ExtractStoredZip(const std::vector<unsigned char>& zip, const ZipSink& sink, std::string& message) {
  message.clear();
  std::vector<ZipEntry> entries;
  if (ReadZipDirectory(zip, entries) != 0) {
    message = "damaged package";
    return kZipDamaged;
  }
  // Everything is checked before the first file is written.
  std::vector<size_t> dataAt(entries.size());
  for (size_t k = 0; k < entries.size(); ++k) {
    const ZipEntry& entry = entries[k];
    // Set before the checks, so that an error return leaves the name of the entry at fault in
    // message.
    message = entry.name;
    if (!IsSafeZipName(entry.name)) return kZipUnsafeName;
    // Only plain stored data is taken: no compression, no encryption (flag bit 0) and no ZIP64
    // size marker.
    if (entry.method != 0 || (entry.flags & 1) || entry.size == 0xFFFFFFFFu || entry.packedSize != entry.size)
      return kZipMethod;
    const size_t local = entry.localOffset;
    if (local + 30 > zip.size() || Get32(&zip[local]) != kLocalSignature) return kZipDamaged;
    // The local header has its own name and extra lengths, which may differ from the directory's.
    // A header at 100 with a name of 8 and no extra puts the data at 138.
    const size_t start = local + 30 + Get16(&zip[local + 26]) + Get16(&zip[local + 28]);
    if (start > zip.size() || zip.size() - start < entry.size) return kZipDamaged;
    if (Crc32(zip.data() + start, entry.size) != entry.crc) return kZipBadCrc;
    dataAt[k] = start;
  }
  int files = 0;
  // A folder is requested again for each entry below it, so makeFolder must also succeed for one
  // that exists. A failure here leaves the files already written in place.
  for (size_t k = 0; k < entries.size(); ++k) {
    const ZipEntry& entry = entries[k];
    message = entry.name;
    // The folders on the way to the entry, then the entry.
    for (size_t slash = entry.name.find('/'); slash != std::string::npos; slash = entry.name.find('/', slash + 1))
      if (!sink.makeFolder(entry.name.substr(0, slash))) return kZipCannotWrite;
    // The trailing slash of a folder entry has already had its folder made by the loop above.
    if (entry.folder) continue;
    if (!sink.writeFile(entry.name, zip.data() + dataAt[k], entry.size)) return kZipCannotWrite;
    ++files;
  }
  message.clear();
  return files;
}

// Either character ends a line and empty pieces are dropped, so "a\r\n\r\nb" gives "a" and "b".
std::vector<std::string> NameListLines(const std::string& list) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find_first_of("\r\n", start);
    if (end == std::string::npos) end = list.size();
    if (end > start) lines.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string MergeNameList(const std::string& existing, const std::vector<std::string>& names) {
  std::vector<std::string> lines = NameListLines(existing);
  for (const std::string& name : names) {
    bool known = false;
    // Names added in this call are compared too, so a repeat within names is listed once.
    for (const std::string& line : lines) known = known || SameNameIgnoringCase(line, name);
    if (!known) lines.push_back(name);
  }
  std::string list;
  for (const std::string& line : lines) list += line + "\r\n";
  return list;
}
