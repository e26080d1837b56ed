// The memory-file directory, the item access, the data-point names, the
// "vintlim" setting and the item spool against a fake family driver.
#include "readout/mem_records.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/readout/fake_mem_driver.h"
#include "tests/readout/full_disk.h"

namespace {

// Runs the memory file directory, the item access and the item spool against a fake driver whose
// files are record lists keyed by path. Directory tests register paths in the global read-out
// state and then load them all at once, so the fixture resets that state first. The spool is one
// function steered by an operation code: it is initialised before use, then appended to, read or
// positioned by slot, and closed at the end. Errors are seen as message numbers collected by the
// fake user interface.
TEST(MemDirEntryLayout, HeaderFieldsSitAtTheirEntryOffsets) {
  MemDirEntry e{};
  uint8_t* raw = reinterpret_cast<uint8_t*>(&e);
  // The offsets are written as plain numbers, so a field that moves in the entry fails here. The
  // low byte comes first: 0x34 at 468 and 0x12 at 469 give 0x1234.
  raw[468] = 0x34;
  raw[469] = 0x12;
  const int32_t t = 1700000000;
  // Offset 470 is not a multiple of 4, so the value is copied bytewise and not stored through an
  // int32_t pointer.
  std::memcpy(raw + 470, &t, 4);
  raw[498] = 3;
  // This serial is above the largest signed 32-bit value, so reading it as signed would fail the
  // comparison.
  const uint32_t serial = 4000000001u;
  std::memcpy(raw + 500, &serial, 4);
  raw[504] = 9;
  // The first three lengths are the daily blocks, counted from 0, and the fourth is the statistics
  // block: index 2 gives 3, the statistics 4.
  const int32_t lengths[4] = {1, 2, 3, 4};
  std::memcpy(raw + 506, lengths, 16);
  EXPECT_EQ(RecordNumber(e), 0x1234);
  EXPECT_EQ(RecordTime(e), t);
  EXPECT_EQ(IntervalCode(e), 3);
  EXPECT_EQ(DeviceSerial(e), serial);
  EXPECT_EQ(FftFlags(e), 9);
  EXPECT_EQ(DailyBlockLength(e, 2), 3);
  EXPECT_EQ(StatisticsLength(e), 4);
}

class MemDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetMemReadout(); }
  // Only registers the path, as its own display name, in the next free place. Nothing is read
  // until LoadAllMemFiles runs.
  void AddFile(const char* path) {
    MemReadoutState& s = MemReadout();
    std::snprintf(s.Path[s.MemFileCount], kMemPathSize, "%s", path);
    std::snprintf(s.Shown[s.MemFileCount], kMemPathSize, "%s", path);
    ++s.MemFileCount;
  }
  FakeMemDriver driver;
  FakeMemUi ui;
};

TEST_F(MemDirectoryTest, ThreeFullFamilyKFilesFillTheDirectoryAndTheThirdIsDroppedSilently) {
  for (const char* p : {"a.MDV", "b.MDV", "c.MDV"}) {
    driver.files[p] = std::vector<FakeRecord>(32);
    AddFile(p);
  }
  // The result counts the files kept. Three files of 32 records would need 96 entries; two fill
  // the 64, and MemFileCount is lowered to match.
  EXPECT_EQ(LoadAllMemFiles(driver, ui, nullptr), 2);
  EXPECT_EQ(MemReadout().MemDirCount, 64);
  EXPECT_EQ(MemReadout().MemFileCount, 2);
  EXPECT_TRUE(ui.messages.empty());
  // Entry 33 is the second record of the second file, as 33 = 32 + 1. The unary plus passes a
  // promoted copy instead of the field itself.
  EXPECT_EQ(+MemReadout().Dir[33].FileIndex, 1);
  EXPECT_EQ(+MemReadout().Dir[33].RecordIndex, 1);
}

TEST_F(MemDirectoryTest, SevenFamilyOFilesOfTenBlocksFillTheLastFourAndAnEighthIsDropped) {
  driver.family = kMemFamilyO;
  for (int i = 0; i < 8; ++i) {
    std::string p = "f" + std::to_string(i) + ".MDN";
    driver.files[p] = std::vector<FakeRecord>(10);
    AddFile(p.c_str());
  }
  // Six files take 60 entries, and the seventh fills 60 to 63 with its first four blocks. A file
  // that fits in part is thus kept, while the eighth finds no room.
  EXPECT_EQ(LoadAllMemFiles(driver, ui, nullptr), 7);
  EXPECT_EQ(MemReadout().MemDirCount, 64);
  EXPECT_EQ(+MemReadout().Dir[63].FileIndex, 6);
  EXPECT_EQ(+MemReadout().Dir[63].RecordIndex, 3);
}

TEST_F(MemDirectoryTest, UnreadableFileShowsMessageAndDropsItselfAndLaterFiles) {
  driver.files["a.MDV"] = std::vector<FakeRecord>(2);
  driver.files["c.MDV"] = std::vector<FakeRecord>(2);
  AddFile("a.MDV");
  AddFile("missing.MDV");
  AddFile("c.MDV");
  // c.MDV could be read, but loading stops at the first failure, so only a.MDV remains.
  EXPECT_EQ(LoadAllMemFiles(driver, ui, nullptr), 1);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].id, 6006);
  EXPECT_EQ(ui.messages[0].a, "missing.MDV");
  EXPECT_EQ(ui.messages[0].b, ".MDV");
}

TEST_F(MemDirectoryTest, EntryWithoutItemsOrTooManyHasNoDataAndTheFirstSelectionIsCleared) {
  std::vector<FakeRecord> records(3);
  records[0].itemCount = 0;
  // The driver reports data for each of the three records; the item counts 0 and 41 must overrule
  // it.
  records[0].hasData = 1;
  records[1].itemCount = 41;
  records[1].hasData = 1;
  records[2].itemCount = 2;
  records[2].hasData = 1;
  driver.files["a.MDV"] = records;
  AddFile("a.MDV");
  // Set before loading, so the check at the end proves that the loader clears an old selection.
  MemReadout().Dir[2].ItemSelected[0] = 1;
  ASSERT_EQ(LoadAllMemFiles(driver, ui, nullptr), 1);
  EXPECT_EQ(+MemReadout().Dir[0].HasData, 0);
  EXPECT_EQ(+MemReadout().Dir[1].HasData, 0);
  EXPECT_EQ(+MemReadout().Dir[2].HasData, 1);
  EXPECT_EQ(+MemReadout().Dir[2].ItemSelected[0], 0);
}

TEST_F(MemDirectoryTest, DriverWithoutMemFileDirListsNothingAndSaysNothing) {
  driver.files["a.MDV"] = std::vector<FakeRecord>(2);
  driver.missing.insert("MEMFILEDIR");
  AddFile("a.MDV");
  // A missing export ends quietly with 0, unlike an unreadable file, which brings message 6006.
  EXPECT_EQ(LoadAllMemFiles(driver, ui, nullptr), 0);
  EXPECT_TRUE(ui.messages.empty());
}

TEST(Vintlim, TextsAreClampedUnlessOff) {
  const struct {
    const char* text;
    int stored;
  } cases[] = {{"95", 95}, {"50", 90}, {"0", 0}, {"250", 100}, {"85", 90}, {"x", 0}, {"100", 100}, {"1", 90}};
  for (const auto& c : cases) {
    // 0 and text that is no number both store 0, which means off. Other numbers are brought into
    // 90 to 100, so "1" gives 90 and not off.
    ParseVintlimValue(c.text);
    EXPECT_EQ(MemReadout().Vintlim, c.stored) << c.text;
  }
  // The return value is the number as typed, while the state holds the clamped 100.
  EXPECT_EQ(ParseVintlimValue("250"), 250);
}

TEST(DataPointNames, EmptyNamesFallBackAndRefusedEventsGiveNothing) {
  FakeMemDriver driver;
  driver.names[7] = {"Voltage L1", "U1"};
  EXPECT_STREQ(DataPointName(driver, 7, 49, 0), "Voltage L1");
  EXPECT_STREQ(DataPointName(driver, 7, 49, 2), "U1");
  EXPECT_STREQ(DataPointName(driver, 1234, 49, 0), "[1234]");
  driver.refused.insert(1234);
  // A refused code gives null with last argument 3 but still the bracketed number with 1, so a
  // caller using 3 must check for null.
  EXPECT_EQ(DataPointName(driver, 1234, 49, 3), nullptr);
  EXPECT_STREQ(DataPointName(driver, 1234, 49, 1), "[1234]");
  driver.family = kMemFamilyO;
  // Family O gets an empty text here although the fake has names for code 7.
  EXPECT_STREQ(DataPointName(driver, 7, 49, 0), "");
}

TEST(MemItems, FamilyOItemWithUnknownCodeEndsTheBank) {
  FakeMemDriver driver;
  driver.family = kMemFamilyO;
  driver.bankValues = {{1.0, 0.5, 0x010}, {2.0, 0.6, 0x999}, {3.0, 0.7, 0x010}};
  int dummy = 0;
  MemHandle h = &dummy;
  // Without output pointers the call only asks for the line count and consumes nothing: the next
  // call still delivers the first value.
  EXPECT_EQ(GetMemItemO(driver, h, 0, nullptr, nullptr, nullptr), 4);  // the line count
  double t = 0, v = 0;
  int32_t f = -1;
  EXPECT_EQ(GetMemItemO(driver, h, 0, &t, &v, &f), 1);
  EXPECT_EQ(f, 1);
  EXPECT_DOUBLE_EQ(v, 0.5);
  // The second value has the unknown code 0x999 and ends the bank, so the third is not delivered
  // although its code is the same as the first one's.
  EXPECT_EQ(GetMemItemO(driver, h, 0, &t, &v, &f), 0);
}

class SpoolTest : public ::testing::Test {
 protected:
  // ItemSpool is given no spool object, so its slots outlive a single call; initialising here
  // keeps one test's items out of the next.
  void SetUp() override { ItemSpool(ui, nullptr, 0, nullptr, kSpoolInit, nullptr, nullptr); }
  void TearDown() override { ItemSpool(ui, nullptr, -1, nullptr, kSpoolClose, nullptr, nullptr); }
  static MemItem Item(int code) {
    MemItem m{};
    m.Code = code;
    m.Time = code * 1.5;
    return m;
  }
  // Reads a slot until it reports its end. The limit of 100 keeps a spool that never ends from
  // hanging the test.
  std::vector<int> ReadAll(int slot) {
    std::vector<int> codes;
    MemItem m;
    while (codes.size() < 100 && ItemSpool(ui, nullptr, slot, &m, kSpoolRead, nullptr, nullptr))
      codes.push_back(m.Code);
    return codes;
  }
  FakeMemUi ui;
};

TEST_F(SpoolTest, ItemsComeBackLastFirstAndAnAppendAfterReadingStartsAfresh) {
  for (int c : {1, 2, 3}) {
    MemItem m = Item(c);
    ASSERT_EQ(ItemSpool(ui, nullptr, 4, &m, kSpoolAppend, nullptr, nullptr), 1);
  }
  EXPECT_EQ(ReadAll(4), (std::vector<int>{3, 2, 1}));
  const std::string first = ui.tempNames.back();
  MemItem m = Item(9);
  ASSERT_EQ(ItemSpool(ui, nullptr, 4, &m, kSpoolAppend, nullptr, nullptr), 1);
  // Passes when the old file is gone or its name was used again; it fails only if the old file
  // remains beside a new one.
  EXPECT_FALSE(std::filesystem::exists(first) && first != ui.tempNames.back());
  EXPECT_EQ(ReadAll(4), (std::vector<int>{9}));
}

TEST_F(SpoolTest, PositionsReportedByAReadCanBeRevisited) {
  for (int c : {1, 2, 3}) {
    MemItem m = Item(c);
    ItemSpool(ui, nullptr, 0, &m, kSpoolAppend, nullptr, nullptr);
  }
  MemItem m;
  int32_t at = -1, next = -1;
  ASSERT_EQ(ItemSpool(ui, nullptr, 0, &m, kSpoolRead, &at, &next), 1);
  // An item takes 36 bytes, so the three lie at 0, 36 and 72. Reading starts with the last one and
  // reports 36 as the place of the next.
  EXPECT_EQ(at, 72);
  EXPECT_EQ(next, 36);
  int32_t pos = 36;
  // Moving to 36 makes the next read return the second item, whatever was read before.
  ASSERT_EQ(ItemSpool(ui, nullptr, 0, nullptr, kSpoolPosition, &pos, nullptr), 1);
  ASSERT_EQ(ItemSpool(ui, nullptr, 0, &m, kSpoolRead, nullptr, nullptr), 1);
  EXPECT_EQ(m.Code, 2);
  pos = 10;  // not on an item
  EXPECT_EQ(ItemSpool(ui, nullptr, 0, nullptr, kSpoolPosition, &pos, nullptr), 0);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].id, 6002);
  // A failure removes every spool file.
  for (const std::string& n : ui.tempNames) EXPECT_FALSE(std::filesystem::exists(n)) << n;
}

TEST_F(SpoolTest, EmptySlotReadsNothingAndCloseDeletesTheFile) {
  MemItem m;
  EXPECT_EQ(ItemSpool(ui, nullptr, 7, &m, kSpoolRead, nullptr, nullptr), 0);
  m = Item(5);
  ItemSpool(ui, nullptr, 7, &m, kSpoolAppend, nullptr, nullptr);
  // The file must exist first, or the check after the close would prove nothing.
  ASSERT_TRUE(std::filesystem::exists(ui.tempNames.back()));
  ItemSpool(ui, nullptr, 7, nullptr, kSpoolClose, nullptr, nullptr);
  EXPECT_FALSE(std::filesystem::exists(ui.tempNames.back()));
}

#ifndef _WIN32
// The disk fills while items are spooled: the append that cannot be written
// fails with 6004 once, and every spool file is removed.
TEST_F(SpoolTest, FullDiskFailsTheAppendAndRemovesTheSpoolFiles) {
  MemItem first = Item(1);
  // Slot 1 is filled while the disk still has room, so the last check also covers the file of a
  // slot that did not fail itself.
  ASSERT_EQ(ItemSpool(ui, nullptr, 1, &first, kSpoolAppend, nullptr, nullptr), 1);
  int appended = 0, result = 1;
  {
    // 16 KiB hold about 455 items of 36 bytes, far fewer than the 100000 tried. The block ends the
    // limit before the results are checked.
    DiskFillsAfter full(16 * 1024);
    for (int c = 0; c < 100000 && result == 1; ++c) {
      MemItem m = Item(c);
      result = ItemSpool(ui, nullptr, 2, &m, kSpoolAppend, nullptr, nullptr);
      // An append returns 1 or 0, so the sum counts the items accepted.
      appended += result;
    }
    // What was appended must reach the disk before it can be read back.
    if (result == 1) result = ReadAll(2).empty() ? 0 : 1;
  }
  EXPECT_EQ(result, 0);
  EXPECT_LT(appended, 100000);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].id, 6004);
  for (const std::string& n : ui.tempNames) EXPECT_FALSE(std::filesystem::exists(n)) << n;
}
#endif

}  // namespace
