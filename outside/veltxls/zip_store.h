// The unzip library's portable half: reads a zip package held in memory and
// extracts its stored (uncompressed) entries, each checked against its CRC-32.
// Other methods, encrypted or zip64 entries and names that could leave the
// destination (with "..", a drive letter or a leading separator) refuse the
// whole package before anything is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

uint32_t Crc32(const unsigned char* data, size_t length, uint32_t crc = 0);

struct ZipEntry {
  std::string name;  // as stored, '/' between folders
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint32_t packedSize = 0;
  uint32_t size = 0;
  uint32_t localOffset = 0;
  bool folder = false;  // the name ends in '/'
};

// Results of ExtractStoredZip (and of UnzipFiles2): the number of files
// extracted, or one of these.
enum : int {
  kZipCannotRead = -1,
  kZipDamaged = -2,   // not a zip, truncated, entries out of bounds
  kZipMethod = -3,    // compressed, encrypted or zip64 entry
  kZipUnsafeName = -4,
  kZipBadCrc = -5,
  kZipCannotWrite = -6,
};

// True for a relative name that stays inside the destination: no "..", no
// ':' (drive letters, streams), no leading '/' or '\\', not empty.
bool IsSafeZipName(const std::string& name);

// Reads the central directory. 0 with the entries, or kZipDamaged.
int ReadZipDirectory(const std::vector<unsigned char>& zip, std::vector<ZipEntry>& entries);

// Where the files go: folders are made before the files inside them; names
// use '/' between folders. Each returns true on success.
struct ZipSink {
  std::function<bool(const std::string& folder)> makeFolder;
  std::function<bool(const std::string& name, const unsigned char* data, size_t length)> writeFile;
};

// Checks every entry (method, name, bounds, CRC) and then writes them all.
// Returns the number of files written or an error; message names the entry
// at fault.
int ExtractStoredZip(const std::vector<unsigned char>& zip, const ZipSink& sink, std::string& message);

// The list of extracted names that the uninstaller reads: the lines of the
// existing list (CR LF between them) with the new names added that it does
// not hold yet (without regard to case, as Windows names are).
std::string MergeNameList(const std::string& existing, const std::vector<std::string>& names);
std::vector<std::string> NameListLines(const std::string& list);
