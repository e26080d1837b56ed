/*
 * Checks how packages of uncompressed zip entries are unpacked and how the lists of installed
 * names lead to an uninstall plan. Zip builds a package in memory, with a fault where a Member
 * asks for one, and ExtractStoredZip reads it and hands files and folders to the sink of a
 * Written, which records them instead of touching the disk. Success returns the number of files; a
 * fault returns its code and puts the entry's name, or a general text, in the message. The list
 * and plan tests work on plain texts with one name to a line.
 */
#include "outside/veltxls/zip_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "outside/uninst/uninst_plan.h"

namespace {

// The data is laid down as given whatever method and flags say: method 8 merely claims deflate and
// flag bit 0 encryption. A crcDelta of 1 makes the stored checksum wrong while the data stays
// intact.
struct Member {
  std::string name, data;
  uint16_t method = 0;
  uint16_t flags = 0;
  int crcDelta = 0;  // added to the stored CRC
};

// Low byte first, as zip wants it: Put32 of 0x04034B50 gives the bytes 50 4B 03 04. Higher bits
// are dropped by the casts.
void Put16(std::string& b, uint32_t v) { b += static_cast<char>(v), b += static_cast<char>(v >> 8); }
void Put32(std::string& b, uint32_t v) { Put16(b, v & 0xFFFF), Put16(b, v >> 16); }

// A zip file laid out by the format's tables: local headers with the data,
// the central directory, the end record.
std::vector<unsigned char> Zip(const std::vector<Member>& members) {
  std::string out, central;
  for (const Member& m : members) {
    const uint32_t crc =
        Crc32(reinterpret_cast<const unsigned char*>(m.data.data()), m.data.size()) + static_cast<uint32_t>(m.crcDelta);
    // Taken before the local header is appended, because the central entry has to point at the
    // header's first byte.
    const uint32_t offset = static_cast<uint32_t>(out.size());
    Put32(out, 0x04034B50), Put16(out, 20), Put16(out, m.flags), Put16(out, m.method), Put32(out, 0);
    // Packed and unpacked size are the same number, since nothing is compressed.
    Put32(out, crc), Put32(out, m.data.size()), Put32(out, m.data.size());
    Put16(out, m.name.size()), Put16(out, 0);
    out += m.name + m.data;
    Put32(central, 0x02014B50), Put16(central, 20), Put16(central, 20), Put16(central, m.flags);
    Put16(central, m.method), Put32(central, 0), Put32(central, crc), Put32(central, m.data.size());
    Put32(central, m.data.size()), Put16(central, m.name.size()), Put16(central, 0), Put16(central, 0);
    Put16(central, 0), Put16(central, 0), Put32(central, 0), Put32(central, offset);
    central += m.name;
  }
  const uint32_t dirOffset = static_cast<uint32_t>(out.size());
  out += central;
  // The entry count appears twice, for this disk and for the whole archive. With no members this
  // record of 22 bytes is the entire file.
  Put32(out, 0x06054B50), Put16(out, 0), Put16(out, 0), Put16(out, members.size()), Put16(out, members.size());
  Put32(out, central.size()), Put32(out, dirOffset), Put16(out, 0);
  return std::vector<unsigned char>(out.begin(), out.end());
}

// Records what the extraction writes.
struct Written {
  std::map<std::string, std::string> files;
  std::vector<std::string> folders;
  // The functions hold a pointer to this Written, so it must outlive the sink and stay in place.
  // Both report success, so failing writes are not played through.
  ZipSink Sink() {
    ZipSink sink;
    sink.makeFolder = [this](const std::string& f) {
      folders.push_back(f);
      return true;
    };
    sink.writeFile = [this](const std::string& n, const unsigned char* d, size_t l) {
      files[n] = std::string(reinterpret_cast<const char*>(d), l);
      return true;
    };
    return sink;
  }
};

TEST(ZipStoreTest, Crc32OfTheCheckString) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc32(reinterpret_cast<const unsigned char*>(check.data()), check.size()), 0xCBF43926u);
  // With length 0 the null pointer must not be read.
  EXPECT_EQ(Crc32(nullptr, 0), 0u);
}

TEST(ZipStoreTest, StoredEntriesAreWrittenWithTheirFolders) {
  Written w;
  std::string message;
  const auto zip = Zip({{"VELTD_K.DLL", "MZ driver"}, {"sub/", ""}, {"sub/deep/a.txt", "alpha"}, {"empty.txt", ""}});
  EXPECT_EQ(ExtractStoredZip(zip, w.Sink(), message), 3);
  EXPECT_EQ(message, "");
  EXPECT_EQ(w.files.at("VELTD_K.DLL"), "MZ driver");
  EXPECT_EQ(w.files.at("sub/deep/a.txt"), "alpha");
  EXPECT_EQ(w.files.at("empty.txt"), "");
  // sub comes twice, once for its own entry and once as a parent of sub/deep/a.txt, so a sink must
  // accept a folder it already has. Parents come before children, and folders do not count towards
  // the 3.
  EXPECT_EQ(w.folders, (std::vector<std::string>{"sub", "sub", "sub/deep"}));
  EXPECT_EQ(ExtractStoredZip(Zip({}), w.Sink(), message), 0);
}

// In several cases a good a.txt stands before the faulty entry. That no file is written even then
// shows that the whole package is checked before the first write.
TEST(ZipStoreTest, FaultyPackagesWriteNothing) {
  struct Case {
    const char* what;
    std::vector<unsigned char> zip;
    int result;
    const char* named;
  } cases[] = {
      {"bad CRC in the second entry", Zip({{"a.txt", "one"}, {"b.txt", "two", 0, 0, 1}}), kZipBadCrc, "b.txt"},
      {"deflated entry", Zip({{"a.txt", "one"}, {"c.txt", "xx", 8}}), kZipMethod, "c.txt"},
      {"encrypted entry", Zip({{"e.txt", "xx", 0, 1}}), kZipMethod, "e.txt"},
      {"parent folder", Zip({{"a.txt", "one"}, {"../evil.txt", "x"}}), kZipUnsafeName, "../evil.txt"},
      {"drive letter", Zip({{"C:evil.txt", "x"}}), kZipUnsafeName, "C:evil.txt"},
      {"leading slash", Zip({{"/evil.txt", "x"}}), kZipUnsafeName, "/evil.txt"},
      {"leading backslash", Zip({{"\\evil.txt", "x"}}), kZipUnsafeName, "\\evil.txt"},
      {"not a zip", std::vector<unsigned char>(100, 'x'), kZipDamaged, "damaged package"},
      {"empty file", {}, kZipDamaged, "damaged package"},
  };
  for (const Case& c : cases) {
    Written w;
    std::string message;
    EXPECT_EQ(ExtractStoredZip(c.zip, w.Sink(), message), c.result) << c.what;
    EXPECT_EQ(message, c.named) << c.what;
    EXPECT_TRUE(w.files.empty()) << c.what;
  }
}

TEST(ZipStoreTest, EveryTruncationIsRefused) {
  const auto whole = Zip({{"a.txt", "first file"}, {"b/c.txt", "second file"}});
  // The length stops one short of the whole, so even a package lacking just the last byte of its
  // end record must be refused.
  for (size_t length = 0; length < whole.size(); ++length) {
    Written w;
    std::string message;
    const std::vector<unsigned char> cut(whole.begin(), whole.begin() + length);
    EXPECT_LT(ExtractStoredZip(cut, w.Sink(), message), 0) << length;
    EXPECT_TRUE(w.files.empty()) << length;
  }
}

// Two dots are refused only as a whole part between separators, so ..a passes and a/../b does not.
// Both slashes separate, and a colon is refused wherever it stands here.
TEST(ZipStoreTest, SafeNames) {
  struct Case {
    const char* name;
    bool safe;
  } cases[] = {
      {"a.txt", true},        {"sub/a.txt", true},   {"..a", true},          {"a..", true},
      {"x/..y/z", true},      {"..", false},         {"../a", false},        {"a/../b", false},
      {"a\\..\\b", false},    {"a/..", false},       {"C:a", false},         {"a/b:c", false},
      {"/a", false},          {"\\a", false},        {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeZipName(c.name), c.safe) << c.name;
}

TEST(ZipStoreTest, NameListKeepsEachNameOnce) {
  EXPECT_EQ(MergeNameList("", {"A.DLL", "sub\\b.txt"}), "A.DLL\r\nsub\\b.txt\r\n");
  // Names compare without regard to case: a.dll is already there as A.DLL, whose spelling and
  // place are kept, and new names go to the end.
  EXPECT_EQ(MergeNameList("A.DLL\r\nsub\\b.txt\r\n", {"a.dll", "c.txt"}), "A.DLL\r\nsub\\b.txt\r\nc.txt\r\n");
  EXPECT_EQ(NameListLines("x\r\n\r\ny\nz"), (std::vector<std::string>{"x", "y", "z"}));
}

TEST(UninstallPlanTest, ListedFilesInstallerFilesAndFoldersDeepestFirst) {
  const UninstallPlan plan =
      MakeUninstallPlan("veltrano.exe\r\nVELTD_K.DLL\r\nhelp\\en\\a.txt\r\n..\\outside.txt\r\n", "VELTD_K.TXT\r\n");
  const std::vector<std::string> head(plan.files.begin(), plan.files.begin() + 6);
  EXPECT_EQ(head, (std::vector<std::string>{"veltrano.exe", "VELTD_K.DLL", "help\\en\\a.txt", "Data\\VELTD_K.TXT",
                                            "unzipped.lst", "Data\\unzipped.lst"}));
  for (const char* fixed : {"veltrano.id", "VELTRANO.INI", "set_GER.dls", "lic_ENG.txt", "scrubo.exe"})
    EXPECT_NE(std::find(plan.files.begin(), plan.files.end(), fixed), plan.files.end()) << fixed;
  EXPECT_EQ(plan.folders, (std::vector<std::string>{"help\\en", "help", "Data"}));
}

}  // namespace
