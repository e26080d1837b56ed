// Adapter image files: building, validating, the older unit-record layouts
// and the temporary files made from dump entries.
#include "readout/adapter_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/readout/adapter_mda_builder.h"
#include "tests/readout/memory_image_file.h"
#include "tests/test_support.h"

namespace {

using MemoryFile = MemoryImageFile;

// Makes a unit record whose PC date passes validation. The month counts from 0 and the year from
// 1900, so 11 and 126 mean December 2026. The tests below change single fields of it to reach the
// limits.
AkkuUnit TestUnit(int address, bool extended) {
  AkkuUnit u{};
  u.Source = 1;
  u.Unit = uint8_t(address);
  u.NewGeneration = extended ? 1 : 0;
  u.PcTime[0] = 12;
  u.PcDay = 13;
  u.PcMonth = 11;
  u.PcYear = 126;
  u.PcWeekday = 0;
  return u;
}

// One unit of a test file. The index is written to the file's directory and is separate from the
// address in the unit record, so a test can tell which of the two a result came from.
struct TestImage {
  AkkuUnit unit;
  std::vector<uint8_t> memory;
  std::vector<uint32_t> blocks;  // nibble offsets
  int index;
};

// Stores v lowest byte first, as the file format does, over bytes that must already exist; it does
// not grow the vector.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is widened before the shift because a byte of 128 or more shifted by 24 would not
  // fit in an int.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// Builds a whole file: a 10-byte header (magic, total length, unit count), one 6-byte directory
// entry per unit (offset, index), then the images. Put32 and the byte writes fill in the header
// and directory as the images are appended.
std::vector<uint8_t> BuildFile(const std::vector<TestImage>& images) {
  const size_t count = images.size();
  std::vector<uint8_t> file(10 + 6 * count);
  std::memcpy(file.data(), "MDAF", 4);
  file[8] = uint8_t(count);
  for (size_t k = 0; k < count; ++k) {
    const TestImage& im = images[k];
    // Taken before the image is appended, so it is the image's own start. With two units the first
    // image starts at 10 + 2 x 6 = 22.
    const uint32_t o = uint32_t(file.size());
    // An empty image is 116 bytes: 4 for its length, 110 for the unit record and 2 for the block
    // count. Each block adds a 4-byte table entry, so 40 memory bytes and two blocks give 116 + 40
    // + 8 = 164.
    std::vector<uint8_t> image(kEmptyImageLength + im.memory.size() + 4 * im.blocks.size());
    const size_t n =
        BuildAdapterImage(im.unit, im.memory.data(), im.memory.size(), im.blocks.data(),
                          int(im.blocks.size()), o, image.data(), image.size());
    EXPECT_EQ(n, image.size());
    Put32(file, 10 + 6 * k, o);
    file[14 + 6 * k] = uint8_t(im.index);
    file.insert(file.end(), image.begin(), image.end());
  }
  // The total length is known only after the last image. Two default images give 22 + 2 x 164 =
  // 350.
  Put32(file, 4, uint32_t(file.size()));
  return file;
}

// The address is index + 1, so the two never agree by chance. The second block starts at nibble
// 21, an odd offset, which lies in the middle of a byte.
TestImage Image(int index, bool extended = false, size_t bytes = 40) {
  TestImage im{TestUnit(index + 1, extended), std::vector<uint8_t>(bytes, 0x5A), {0, 21}, index};
  return im;
}

struct Opened {
  ImageOpenResult result;
  SourceState rows[kSourceSlots];
  AkkuUnit slots[kSourceSlots];
};

// Opens the files in list order with no file numbers given. The list holds pointers into the
// vector, so the vector must not grow or move during the call.
Opened OpenFiles(std::vector<MemoryFile>& files) {
  Opened o{};
  std::vector<ImageFileAccess*> list;
  for (auto& f : files) list.push_back(&f);
  o.result = OpenAdapterImages(list.data(), int(list.size()), nullptr, o.rows, o.slots);
  return o;
}

TEST(AdapterImage, TwoFilesFillRowsInListOrderWithNumberedIds) {
  std::vector<MemoryFile> files{MemoryFile(BuildFile({Image(0), Image(3, true)})),
                                MemoryFile(BuildFile({Image(5)}))};
  Opened o = OpenFiles(files);
  ASSERT_EQ(o.result.Status, ImageOpenStatus::kOk);
  EXPECT_EQ(o.result.Units, 3);
  EXPECT_EQ(o.rows[0].UnitNumber, 0);
  EXPECT_EQ(o.rows[1].UnitNumber, 3);
  // Row 2 comes from the second file, number 1, so index 5 becomes 1 x 100 + 5.
  EXPECT_EQ(o.rows[2].UnitNumber, 105);
  EXPECT_EQ(o.rows[1].ExtendedFlag, 1);
  EXPECT_EQ(o.rows[0].ExtendedFlag, 0);
  EXPECT_EQ(o.rows[2].FileNumber, 1);
  // The unary plus promotes a one-byte field to int, so a failed check prints a number and not a
  // character.
  EXPECT_EQ(+o.slots[1].Unit, 4);
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(o.rows[r].Kind, kSourceAdapterImage);
    EXPECT_EQ(o.rows[r].RecordingCount, 2);
    EXPECT_EQ(o.rows[r].ImageLength, kEmptyImageLength + 40 + 8);
    // The table follows the length, the record and the memory: 4 + 110 + 40 bytes after the
    // image's start.
    EXPECT_EQ(o.rows[r].BlockTablePosition, o.rows[r].ImagePresent + 114 + 40);
  }
  for (int r = 0; r < 3; ++r) EXPECT_EQ(o.rows[r].HeaderLayout, kLayoutCurrent);
  // One file alone keeps plain unit indices.
  std::vector<MemoryFile> one{MemoryFile(BuildFile({Image(5)}))};
  EXPECT_EQ(OpenFiles(one).rows[0].UnitNumber, 5);
}

// Thirteen units are offered for ten rows. The surplus is left out without an error: the second
// file fills only rows 8 and 9, with numbers 100 and 101.
TEST(AdapterImage, TenUnitsAtMostOverAllFiles) {
  std::vector<TestImage> eight, five;
  for (int i = 0; i < 8; ++i) eight.push_back(Image(i));
  for (int i = 0; i < 5; ++i) five.push_back(Image(i));
  std::vector<MemoryFile> files{MemoryFile(BuildFile(eight)), MemoryFile(BuildFile(five))};
  Opened o = OpenFiles(files);
  ASSERT_EQ(o.result.Status, ImageOpenStatus::kOk);
  EXPECT_EQ(o.result.Units, 10);
  EXPECT_EQ(o.rows[9].UnitNumber, 101);
}

// Each case spoils one thing in a good file of two units. Header faults give kBadHeader with code
// 0, directory faults code 2, and faults inside an image code 77.
TEST(AdapterImage, DamagedHeadersAndDirectories) {
  struct Case {
    const char* name;
    void (*damage)(std::vector<uint8_t>&);
    ImageOpenStatus status;
    int code;
  };
  // The offsets used here follow from BuildFile: directory entries start at 10 and 16, the first
  // index is at 14, and the images start at 22 and 186. The falling offset is therefore 21, and
  // the one past the end is 350.
  const Case cases[] = {
      {"wrong magic", [](std::vector<uint8_t>& f) { f[0] = 'X'; }, ImageOpenStatus::kBadHeader, 0},
      {"stored length", [](std::vector<uint8_t>& f) { f.push_back(0); },
       ImageOpenStatus::kBadHeader, 0},
      {"count 0", [](std::vector<uint8_t>& f) { f[8] = 0; }, ImageOpenStatus::kBadHeader, 0},
      {"count 11", [](std::vector<uint8_t>& f) { f[8] = 11; }, ImageOpenStatus::kBadHeader, 0},
      {"unit index 10", [](std::vector<uint8_t>& f) { f[14] = 10; },
       ImageOpenStatus::kDecodeError, 2},
      {"falling offsets", [](std::vector<uint8_t>& f) { Put32(f, 16, Get32(f, 10) - 1); },
       ImageOpenStatus::kDecodeError, 2},
      {"offset 8", [](std::vector<uint8_t>& f) { Put32(f, 10, 8); },
       ImageOpenStatus::kDecodeError, 2},
      {"offset past the end", [](std::vector<uint8_t>& f) { Put32(f, 16, uint32_t(f.size())); },
       ImageOpenStatus::kDecodeError, 2},
      {"block count past the image",
       [](std::vector<uint8_t>& f) {
         // The last two bytes of an image are its block count. 255 blocks would need a 1020-byte
         // table, more than the whole 164-byte image.
         f[f.size() - 2] = 0xFF;
         f[f.size() - 1] = 0x00;
       },
       ImageOpenStatus::kDecodeError, 77},
      {"image length past the file",
       [](std::vector<uint8_t>& f) { Put32(f, Get32(f, 10), uint32_t(f.size())); },
       ImageOpenStatus::kDecodeError, 77},
      {"month 12",
       [](std::vector<uint8_t>& f) { f[Get32(f, 10) + 4 + 95] = 12; },
       ImageOpenStatus::kDecodeError, 77},
      {"year 2100",
       [](std::vector<uint8_t>& f) { f[Get32(f, 10) + 4 + 97] = 200; },
       ImageOpenStatus::kDecodeError, 77},
  };
  for (const Case& c : cases) {
    // Built afresh for each case, so one case's damage does not reach the next.
    std::vector<uint8_t> bytes = BuildFile({Image(0), Image(1)});
    c.damage(bytes);
    std::vector<MemoryFile> files{MemoryFile(bytes)};
    Opened o = OpenFiles(files);
    EXPECT_EQ(o.result.Status, c.status) << c.name;
    EXPECT_EQ(o.result.Code, c.code) << c.name;
  }
}

TEST(AdapterImage, YearsUpTo2099AreRead) {
  TestImage im = Image(0);
  // 1900 + 199 = 2099 is the last year accepted; the damage case with 200 covers the other side of
  // the limit.
  im.unit.PcYear = 199;
  std::vector<MemoryFile> files{MemoryFile(BuildFile({im}))};
  EXPECT_EQ(OpenFiles(files).result.Status, ImageOpenStatus::kOk);
}

TEST(AdapterImage, BlockTableInsideTheRecordAndEmptyImages) {
  // No blocks: only a 116-byte image passes (the count sits right after the record).
  TestImage empty{TestUnit(1, false), {}, {}, 0};
  std::vector<MemoryFile> ok{MemoryFile(BuildFile({empty}))};
  EXPECT_EQ(OpenFiles(ok).result.Status, ImageOpenStatus::kOk);
  TestImage noBlocks{TestUnit(1, false), std::vector<uint8_t>(10, 1), {}, 0};
  std::vector<MemoryFile> bad{MemoryFile(BuildFile({noBlocks}))};
  EXPECT_EQ(OpenFiles(bad).result.Code, 77);
  // A count that puts the table inside the unit record.
  std::vector<uint8_t> bytes = BuildFile({Image(0, false, 0)});
  // The image is 116 + 8 = 124 bytes long. Five entries take 20 bytes before the count at 122, so
  // the table would start at 102, inside the record that ends at 114.
  bytes[bytes.size() - 2] = 5;
  std::vector<MemoryFile> inside{MemoryFile(bytes)};
  EXPECT_EQ(OpenFiles(inside).result.Code, 77);
}

TEST(AdapterImage, OlderLayoutsAreConverted) {
  // A 120-byte record: the start group's digits are every other byte.
  AkkuUnit unit = TestUnit(3, true);
  // The digits differ from their neighbours from the second on, so a conversion that picked the
  // wrong bytes would fail the comparison at the end.
  unit.Start[0] = 1;
  for (int j = 0; j < 5; ++j) unit.Start[1 + j] = uint8_t(j + 1);
  unit.Trigger = 7;
  unit.MemoryEnd = 1234;
  // No blocks: with this layout the count's position must be o + 114, which
  // it is not; the current layout fails first on the dates, the 120-byte
  // layout on the first-entry rule, and the 112-byte layout reads it.
  std::vector<MemoryFile> files{MemoryFile(Layout120MdaFile(unit, 2, false))};
  Opened o1 = OpenFiles(files);
  EXPECT_EQ(o1.result.Status, ImageOpenStatus::kDecodeError);

  // With one block at o + 114 the 120-byte layout fits.
  std::vector<MemoryFile> files2{MemoryFile(Layout120MdaFile(unit, 2, true))};
  Opened o2 = OpenFiles(files2);
  ASSERT_EQ(o2.result.Status, ImageOpenStatus::kOk);
  EXPECT_EQ(o2.rows[0].HeaderLayout, kLayout120);
  // The address and the generation flag went in as 3 and 1. They come back as 0 because they are
  // not carried over from this layout, while the trigger, memory end and start digits are.
  EXPECT_EQ(+o2.slots[0].Unit, 0);
  EXPECT_EQ(+o2.slots[0].NewGeneration, 0);
  EXPECT_EQ(+o2.slots[0].Trigger, 7);
  EXPECT_EQ(+o2.slots[0].MemoryEnd, 1234);
  EXPECT_EQ(std::memcmp(o2.slots[0].Start, unit.Start, 6), 0);
}

// Each file's layout is looked for from the current one on, whatever the
// files before it held.
TEST(AdapterImage, EachFileFindsItsOwnLayout) {
  const std::vector<uint8_t> older = Layout120MdaFile(TestUnit(3, false), 2, true);
  const std::vector<uint8_t> current = BuildFile({Image(4)});
  for (bool olderFirst : {true, false}) {
    SCOPED_TRACE(olderFirst ? "older first" : "current first");
    std::vector<MemoryFile> files{MemoryFile(olderFirst ? older : current), MemoryFile(olderFirst ? current : older)};
    Opened o = OpenFiles(files);
    ASSERT_EQ(o.result.Status, ImageOpenStatus::kOk);
    ASSERT_EQ(o.result.Units, 2);
    // Each file holds one unit, so these serve both as row numbers and as file numbers. The
    // current unit is thus numbered 4 when its file is first and 104 when it is second.
    const int o120 = olderFirst ? 0 : 1, oCurrent = 1 - o120;
    EXPECT_EQ(o.rows[o120].HeaderLayout, kLayout120);
    EXPECT_EQ(o.rows[oCurrent].HeaderLayout, kLayoutCurrent);
    EXPECT_EQ(+o.slots[o120].Unit, 0);  // the older layout keeps no address
    EXPECT_EQ(+o.slots[oCurrent].Unit, 5);
    EXPECT_EQ(o.rows[oCurrent].UnitNumber, 100 * oCurrent + 4);
  }
}

TEST(AdapterImage, Converts112ByteRecords) {
  AkkuUnit unit = TestUnit(4, false);
  unit.Unused17[0] = 9;
  unit.MemoryStart = 77;
  const uint8_t* cur = reinterpret_cast<const uint8_t*>(&unit);
  uint8_t stored[112] = {};
  std::memcpy(stored, cur, 7);
  // The 112-byte record has one more byte at position 7, so everything after it sits one place
  // higher: the year, byte 97 of the current record, is stored at 98.
  for (int k = 7; k < 110; ++k) stored[k + 1] = cur[k];
  AkkuUnit out;
  ConvertUnitRecord(kLayout112, stored, &out);
  EXPECT_EQ(+out.Unit, 4);
  EXPECT_EQ(+out.MemoryStart, 77);
  // Set to 9 before the conversion, so the 0 shows that this field is not copied.
  EXPECT_EQ(+out.Unused17[0], 0);
  EXPECT_EQ(+out.PcYear, 126);
}

// Wraps an image as a dump entry: a 4-byte length, then the image, which begins with the same
// length again. The image is built for offset 0, as its place in a file is not yet known.
std::vector<uint8_t> DumpBlock(const TestImage& im) {
  std::vector<uint8_t> image(kEmptyImageLength + im.memory.size() + 4 * im.blocks.size());
  BuildAdapterImage(im.unit, im.memory.data(), im.memory.size(), im.blocks.data(),
                    int(im.blocks.size()), 0, image.data(), image.size());
  std::vector<uint8_t> block(4);
  Put32(block, 0, uint32_t(image.size()));
  block.insert(block.end(), image.begin(), image.end());
  return block;
}

// The written file must match BuildFile byte for byte, although the dump images were built for
// offset 0 and BuildFile's for their real places.
TEST(AdapterImage, TemporaryFilesFromDumpBlocksOpenLikeReadOnes) {
  TestImage a = Image(0), b = Image(6, true, 300);
  b.blocks = {0, 33, 401};
  const std::vector<uint8_t> ba = DumpBlock(a), bb = DumpBlock(b);
  const DumpAdapterBlock blocks[] = {{ba.data(), ba.size(), 0}, {bb.data(), bb.size(), 6}};
  vt_test::TempDir dir;
  const std::string path = dir.File("adapter_tmp.mda");
  ASSERT_EQ(WriteAdapterImage(path.c_str(), blocks, 2), ImageWriteStatus::kOk);
  const std::vector<uint8_t> expected = BuildFile({a, b});
  EXPECT_EQ(vt_test::ReadBytes(path), std::string(expected.begin(), expected.end()));
  StdioImageFile file;
  ASSERT_TRUE(file.Open(path.c_str()));
  ImageFileAccess* list[] = {&file};
  Opened o{};
  const int numbers[] = {4};
  o.result = OpenAdapterImages(list, 1, numbers, o.rows, o.slots, true);
  EXPECT_EQ(o.result.Units, 2);
  // The file number 4 given in the list applies even though the file is alone: 4 x 100 + 6.
  // OpenFiles would give a single file's unit the plain index 6.
  EXPECT_EQ(o.rows[1].UnitNumber, 406);
  // Closed before the removal, since some platforms refuse to delete an open file.
  file.Close();
  std::remove(path.c_str());
}

// A refused block must leave nothing on disk. All cases share one path, so a file left by one
// would also fail those after it.
TEST(AdapterImage, BadDumpBlocksWriteNoFile) {
  vt_test::TempDir dir;
  const std::string path = dir.File("adapter_bad.mda");
  TestImage a = Image(0);
  struct Case {
    const char* name;
    void (*damage)(std::vector<uint8_t>&);
  };
  // Byte 4 is the lowest byte of the image's own length, so changing it makes 165 disagree with
  // the 164 in front. The shortened block keeps both lengths but has only 163 bytes behind the
  // first.
  const Case cases[] = {
      {"lengths differ", [](std::vector<uint8_t>& b) { b[4] ^= 1; }},
      {"image past the block", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }},
      {"table past the image start",
       [](std::vector<uint8_t>& b) {
         // A count of 200 asks for an 800-byte table in a 164-byte image.
         b[b.size() - 2] = 200;
         b[b.size() - 1] = 0;
       }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> block = DumpBlock(a);
    c.damage(block);
    const DumpAdapterBlock blocks[] = {{block.data(), block.size(), 0}};
    EXPECT_EQ(WriteAdapterImage(path.c_str(), blocks, 1), ImageWriteStatus::kBadBlock) << c.name;
    EXPECT_FALSE(std::ifstream(path).good()) << c.name;
  }
}

}  // namespace
