// Family O memory read-out: the dump file written from scripted meters
// (compared with the file worked out from their banks), its directory and
// items, damaged files, bad bank lines and faults of the line.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/le_bytes.h"
#include "drivers/family_o/k76_memory.h"
#include "tests/drivers/fake_k76_bus.h"
#include "tests/drivers/fake_vxl_meter.h"

namespace {

using vt_test::FakeK76Bank;
using vt_test::FakeK76Meter;

std::string TempPath(const char* name) { return testing::TempDir() + "k76_" + name; }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Le16(int v) {
  uint8_t b[2];
  PutLE16(b, static_cast<uint16_t>(v));
  return std::string(reinterpret_cast<char*>(b), 2);
}
std::string Le32(int64_t v) {
  uint8_t b[4];
  PutLE32(b, static_cast<uint32_t>(v));
  return std::string(reinterpret_cast<char*>(b), 4);
}

std::string Magic() {
  std::string m = "K76DATA";
  char x = 0;
  for (char c : m) x ^= c;
  return m + x;
}

// A dump file block as the writer lays it out, starting at file position
// `at`: version 1, the time, the offset table, the revision text and the
// banks' texts.
std::string Block(int64_t at, int32_t time, const std::string& revision, const std::vector<std::string>& banks) {
  std::string body = revision;
  std::vector<int64_t> offsets = {at + 74};
  for (int k = 0; k < 15; ++k) {
    offsets.push_back(at + 74 + static_cast<int64_t>(body.size()));
    if (k < static_cast<int>(banks.size())) body += banks[k];
  }
  offsets.push_back(at + 74 + static_cast<int64_t>(body.size()));
  std::string head = Le16(1) + Le32(time);
  for (int64_t o : offsets) head += Le32(o);
  return head + body;
}

// A whole dump file of blocks given by their revision and banks.
std::string DumpFile(const std::vector<std::vector<std::string>>& blocks, int32_t time = 1700000000) {
  std::string file = Magic();
  for (const auto& banks : blocks) file += Block(static_cast<int64_t>(file.size()), time, "REV 70125\n195\n", banks);
  return file;
}

class K76MemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldClock_ = SetTickCountHook(vt_test::SteppingClock);
    SetK76PortSystem(&bus);
    ResetK76State();
  }
  void TearDown() override {
    CloseK76Port();
    ResetK76State();
    SetK76PortSystem(nullptr);
    SetTickCountHook(oldClock_);
  }
  vt_test::FakeK76Bus bus;

 private:
  TickCountHook oldClock_ = nullptr;
};

// Three meters and one that answers "0F" as no K76 does.
void ThreeMeters(vt_test::FakeK76Bus& bus) {
  FakeK76Meter& two = bus.Meters[2];
  two.Banks[0].Lines = {"113", "1.5", "2.5", "115", "3.5"};
  two.Banks[1].Silent = true;
  two.Banks[3].Lines = {"002", "112", "7.25", "8.5", "9"};
  two.Banks[3].Split = 2;  // the rest comes on the second pass
  two.Banks[14].Lines = {"030", "-4.5e-3"};
  bus.Meters[3].Presence = "3X";
  bus.Meters[5].Banks[0].Lines = {"1.0", "2.0"};
  FakeK76Meter& nine = bus.Meters[9];
  nine.Banks[1].Lines = {"0D1", "116", "10", "20"};
  nine.Banks[6].Lines = {"0E2", "1.25", "2.5"};
  nine.Banks[6].Marker = false;  // never closed
  nine.Banks[8].Lines = {"100"};  // a lone code that is no value
}

TEST_F(K76MemoryTest, MaskSelectsTheMetersByTheirPlaceInTheListAndTheFileHoldsTheirBanks) {
  ThreeMeters(bus);
  int32_t list[15] = {};
  EXPECT_EQ(K76MemToFile(2, nullptr, 1, list), 3);
  EXPECT_EQ(list[0], 2);
  EXPECT_EQ(list[1], 5);
  EXPECT_EQ(list[2], 9);
  EXPECT_EQ(K76().Port, nullptr);  // the line is closed again

  const std::string path = TempPath("mask.mdn");
  int32_t mask = 0b101;
  const int32_t before = static_cast<int32_t>(time(nullptr));
  EXPECT_EQ(K76MemToFile(2, path.c_str(), 1, &mask), 2);
  const int32_t after = static_cast<int32_t>(time(nullptr));
  EXPECT_EQ(K76().Port, nullptr);
  // The meter at 5 was not selected: no bank of it was asked for.
  for (const std::string& command : bus.SentTo('5')) EXPECT_NE(command.substr(0, 2), "1B") << command;

  std::string got = ReadAll(path);
  ASSERT_GT(got.size(), 8u + 74u);
  const int32_t time1 = static_cast<int32_t>(GetLE32(reinterpret_cast<const uint8_t*>(got.data()) + 10));
  EXPECT_GE(time1, before);
  EXPECT_LE(time1, after);
  // Worked out from the banks: a reply with fewer than two line feeds is
  // empty; a reply in two passes is stored as both passes' bytes.
  std::vector<std::string> banks2(15);
  banks2[0] = "113\n1.5\n2.5\n115\n3.5\n195\n";
  banks2[3] = "002\n112\n7.25\n8.5\n9\n195\n";
  banks2[14] = "030\n-4.5e-3\n195\n";
  std::vector<std::string> banks9(15);
  banks9[1] = "0D1\n116\n10\n20\n195\n";
  banks9[6] = "0E2\n1.25\n2.5\n";
  banks9[8] = "100\n195\n";
  std::string want = Magic();
  want += Block(8, time1, "REV 70125\n195\n", banks2);
  const int32_t time2 = static_cast<int32_t>(GetLE32(reinterpret_cast<const uint8_t*>(got.data()) + want.size() + 2));
  EXPECT_GE(time2, time1);
  EXPECT_LE(time2, after);
  want += Block(static_cast<int64_t>(want.size()), time2, "REV 70125\n195\n", banks9);
  EXPECT_EQ(got, want);

  // The directory: the banks that hold values, with their function codes.
  MemDirEntry entries[3];
  memset(entries, 0xAB, sizeof entries);
  int32_t count = -1, version = -1;
  std::vector<uint8_t> block = K76MemFileDirectory(path.c_str(), &version, entries, -1, &count);
  EXPECT_FALSE(block.empty());
  EXPECT_EQ(count, 2);
  EXPECT_EQ(version, 1);
  EXPECT_EQ(+entries[0].ItemCount, 3);
  EXPECT_EQ(+entries[0].Items[0], 0);
  EXPECT_EQ(+entries[0].Items[1], 3);
  EXPECT_EQ(+entries[0].Items[2], 14);
  EXPECT_EQ(+entries[0].ItemFunctionCodes[0], 0);
  EXPECT_EQ(+entries[0].ItemFunctionCodes[1], 0x002);
  EXPECT_EQ(+entries[0].ItemFunctionCodes[2], 0x030);
  EXPECT_EQ(+entries[0].HasData, 1);
  EXPECT_EQ(static_cast<int32_t>(GetLE32(entries[0].RecordHeader + kMemDirRecordTime)), time1);
  EXPECT_EQ(+entries[1].ItemCount, 2);
  EXPECT_EQ(+entries[1].Items[0], 1);
  EXPECT_EQ(+entries[1].Items[1], 6);
  EXPECT_EQ(+entries[1].ItemFunctionCodes[0], 0x0D1);
  EXPECT_EQ(+entries[1].ItemFunctionCodes[1], 0x0E2);
  // Fields the driver does not fill stay as they were.
  EXPECT_EQ(+entries[1].FileIndex, static_cast<int32_t>(0xABABABAB));
  EXPECT_EQ(+entries[2].ItemCount, static_cast<int32_t>(0xABABABAB));

  // The handle of the last block: meter 9's bank 2, then the unclosed bank 7.
  struct Item {
    double time, value;
    int32_t code;
  };
  auto items = [&](std::vector<uint8_t>& b, int bank, int* lines) {
    std::vector<Item> out;
    *lines = K76GetMemItem(b.data(), b.size(), bank, nullptr, nullptr, nullptr);
    Item item{};
    while (K76GetMemItem(b.data(), b.size(), bank, &item.time, &item.value, &item.code)) out.push_back(item);
    return out;
  };
  int lines = 0;
  std::vector<Item> got2 = items(block, 1, &lines);
  EXPECT_EQ(lines, 5);
  ASSERT_EQ(got2.size(), 2u);
  EXPECT_DOUBLE_EQ(got2[1].time, 10.0);
  EXPECT_DOUBLE_EQ(got2[1].value, 20.0);
  EXPECT_EQ(got2[1].code, 0x0D1);
  std::vector<Item> got7 = items(block, 6, &lines);
  EXPECT_EQ(lines, 3);
  ASSERT_EQ(got7.size(), 2u);
  EXPECT_DOUBLE_EQ(got7[1].value, 2.5);
  EXPECT_EQ(items(block, 8, &lines).size(), 0u);  // "100" is a code
  EXPECT_EQ(lines, 2);

  // Block 0 alone: its entry filled again, its banks' values and times.
  MemDirEntry one;
  memset(&one, 0, sizeof one);
  block = K76MemFileDirectory(path.c_str(), nullptr, &one, 0, nullptr);
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(one.ItemCount, 3);
  std::vector<Item> got1 = items(block, 0, &lines);
  ASSERT_EQ(got1.size(), 3u);
  const double times[] = {0, 0.1, 1.1}, values[] = {1.5, 2.5, 3.5};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(got1[i].time, times[i], 1e-9) << i;
    EXPECT_DOUBLE_EQ(got1[i].value, values[i]) << i;
    EXPECT_EQ(got1[i].code, 0) << i;
  }
  // Bank 15 is read up to the block's end.
  std::vector<Item> got15 = items(block, 14, &lines);
  ASSERT_EQ(got15.size(), 1u);
  EXPECT_DOUBLE_EQ(got15[0].value, -4.5e-3);
  EXPECT_EQ(got15[0].code, 0x030);
  // Bank indexes outside 0..14, in both forms.
  double t = 0, v = 0;
  int32_t c = 0;
  for (int bank : {-1, 15, 99}) {
    EXPECT_EQ(K76GetMemItem(block.data(), block.size(), bank, nullptr, nullptr, nullptr), 0) << bank;
    EXPECT_EQ(K76GetMemItem(block.data(), block.size(), bank, &t, &v, &c), 0) << bank;
  }
  remove(path.c_str());
}

TEST_F(K76MemoryTest, NothingSelectedOrNothingAnsweringMakesNoFile) {
  ThreeMeters(bus);
  const std::string path = TempPath("none.mdn");
  remove(path.c_str());
  int32_t mask = 0;
  EXPECT_EQ(K76MemToFile(2, path.c_str(), 1, &mask), 0);
  mask = 0b1000;  // a fourth meter that is not there
  EXPECT_EQ(K76MemToFile(2, path.c_str(), 1, &mask), 0);
  EXPECT_EQ(ReadAll(path), "");
  // A port that cannot be opened, and an empty line.
  mask = 1;
  EXPECT_EQ(K76MemToFile(4, path.c_str(), 1, &mask), 0);
  EXPECT_EQ(K76MemToFile(-1, path.c_str(), 1, &mask), 0);
  int32_t list[15];
  EXPECT_EQ(K76MemToFile(4, nullptr, 1, list), -1);
  bus.Meters.clear();
  EXPECT_EQ(K76MemToFile(2, path.c_str(), 1, &mask), 0);
  EXPECT_EQ(ReadAll(path), "");
  // A meter whose revision is too old stops the listing.
  bus.Meters[4].Revision = "REV 70119";
  EXPECT_EQ(K76MemToFile(2, nullptr, 1, list), -2);
}

// The mask counts the meters of the list the user chose from: a meter that
// was silent while the line was searched and answers now takes no place in
// it, so the chosen meters are the ones read.
TEST_F(K76MemoryTest, AMeterMissingFromTheListTakesNoPlaceInTheMask) {
  ThreeMeters(bus);
  const FakeK76Meter late = bus.Meters[5];
  bus.Meters.erase(5);
  int32_t list[15] = {};
  ASSERT_EQ(OpenK76Line(2, 1, list), 2);
  EXPECT_EQ(list[1], 9);
  bus.Meters[5] = late;
  bus.Sent.clear();
  const std::string path = TempPath("late.mdn");
  EXPECT_EQ(WriteK76DataFile(path.c_str(), 0b10), 1);
  CloseK76Port();
  for (const std::string& command : bus.SentTo('5')) EXPECT_NE(command.substr(0, 2), "1B") << command;
  const std::vector<std::string> nine = bus.SentTo('9');
  EXPECT_NE(std::find(nine.begin(), nine.end(), "1B2"), nine.end());
  remove(path.c_str());
}

TEST_F(K76MemoryTest, FileErrorsAndOldRevisionsEndTheReadOutWithMinusOne) {
  ThreeMeters(bus);
  int32_t mask = 1;
  // A file that cannot be created, and a full disk.
  EXPECT_EQ(K76MemToFile(2, (TempPath("no/such/folder") + "/x.mdn").c_str(), 1, &mask), -1);
#ifndef _WIN32
  {
    // A disk that fills up after the block's head: the first bank cannot be
    // written in full.
    const std::string full = TempPath("full.mdn");
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 8 + 74 + 14 + 10;
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const int result = K76MemToFile(2, full.c_str(), 1, &mask);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(ReadAll(full).size(), 8u + 74u + 14u + 10u);
    remove(full.c_str());
  }
#endif
  // A revision that became too old between the detection and the block.
  const std::string path = TempPath("old.mdn");
  ASSERT_EQ(OpenK76Line(2, 1, nullptr), 3);
  bus.Meters[2].Revision = "REV 69000";
  EXPECT_EQ(WriteK76DataFile(path.c_str(), 1), -1);
  CloseK76Port();
  EXPECT_EQ(WriteK76DataFile(path.c_str(), 1), -3);
  remove(path.c_str());
}

TEST_F(K76MemoryTest, APulledCableOrASilentMeterEndsTheBanksWithWhatCame) {
  ThreeMeters(bus);
  // Meter 2's bank 4 breaks off after its first pass and never goes on.
  bus.Meters[2].Banks[3].Lines = {"002", "112", "7.25"};
  bus.Meters[2].Banks[3].Marker = false;
  const std::string path = TempPath("faults.mdn");
  int32_t mask = 0b001;
  ASSERT_EQ(K76MemToFile(2, path.c_str(), 1, &mask), 1);
  MemDirEntry entry;
  std::vector<uint8_t> block = K76MemFileDirectory(path.c_str(), nullptr, &entry, 0, nullptr);
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(entry.ItemCount, 3);
  EXPECT_EQ(K76GetMemItem(block.data(), block.size(), 3, nullptr, nullptr, nullptr), 3);

  // The cable is pulled after the meter's fifth bank: the later banks are
  // empty, the block is complete and the walk ends.
  bus.PullAfterBanks = 5;
  mask = 0b111;
  ASSERT_EQ(K76MemToFile(2, path.c_str(), 1, &mask), 1);
  ASSERT_EQ(CountK76Blocks(path.c_str()), 1);
  block = K76MemFileDirectory(path.c_str(), nullptr, &entry, 0, nullptr);
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(entry.ItemCount, 2);
  for (int bank = 5; bank < 15; ++bank)
    EXPECT_EQ(K76GetMemItem(block.data(), block.size(), bank, nullptr, nullptr, nullptr), 0) << bank;
  remove(path.c_str());
}

TEST(K76DumpFile, DamagedFilesAreRefusedWhole) {
  const std::string good = DumpFile({{"1.0\n2.0\n195\n"}, {"", "3.0\n195\n"}});
  const size_t second = 8 + 74 + 14 + 12;  // where the second block starts
  ASSERT_EQ(good.substr(second + 2 + 4 + 4 * 17, 14), "REV 70125\n195\n");
  auto patched = [&](size_t at, const std::string& bytes) {
    std::string f = good;
    f.replace(at, bytes.size(), bytes);
    return f;
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"wrong magic", patched(0, "K77")},
      {"wrong check byte", patched(7, "x")},
      {"only the magic cut", good.substr(0, 5)},
      {"zero offsets", patched(second + 6, std::string(68, '\0'))},
      {"revision not after the head", patched(second + 6, Le32(second + 75))},
      {"falling bank offsets", patched(second + 6 + 4 * 3, Le32(second + 74))},
      {"end before the head's end", patched(second + 6 + 4 * 16, Le32(second + 10))},
      {"end beyond the file", patched(second + 6 + 4 * 16, Le32(good.size() + 1))},
      {"negative end", patched(second + 6 + 4 * 16, Le32(-5))},
      {"block cut in its head", good + std::string("\x01\x00\x10\x20", 4)},
      {"file cut in the last block", good.substr(0, good.size() - 1)},
  };
  const std::string path = TempPath("damaged.mdn");
  for (const Case& c : cases) {
    WriteAll(path, c.bytes);
    EXPECT_EQ(CountK76Blocks(path.c_str()), 0) << c.what;
    MemDirEntry entries[2];
    int32_t count = -1;
    EXPECT_TRUE(K76MemFileDirectory(path.c_str(), nullptr, entries, -1, &count).empty()) << c.what;
    EXPECT_EQ(count, 0) << c.what;
  }
  WriteAll(path, good);
  EXPECT_EQ(CountK76Blocks(path.c_str()), 2);
  WriteAll(path, Magic());
  EXPECT_EQ(CountK76Blocks(path.c_str()), 0);  // a file without blocks
  EXPECT_EQ(CountK76Blocks(TempPath("missing.mdn").c_str()), 0);
  remove(path.c_str());
}

TEST(K76DumpFile, TwelveBlocksListTenAndASelectorLoadsOne) {
  std::vector<std::vector<std::string>> blocks;
  for (int i = 0; i < 12; ++i) blocks.push_back({std::to_string(i + 1) + ".5\n195\n"});
  const std::string path = TempPath("twelve.mdn");
  WriteAll(path, DumpFile(blocks));
  EXPECT_EQ(CountK76Blocks(path.c_str()), 12);
  std::vector<MemDirEntry> entries(11);
  memset(entries.data(), 0x55, sizeof(MemDirEntry) * entries.size());
  int32_t count = 0;
  std::vector<uint8_t> block = K76MemFileDirectory(path.c_str(), nullptr, entries.data(), -1, &count);
  EXPECT_EQ(count, 10);
  EXPECT_EQ(+entries[9].ItemCount, 1);
  EXPECT_EQ(+entries[10].ItemCount, 0x55555555);
  // The returned handle is the tenth block.
  double t, v;
  int32_t c;
  ASSERT_EQ(K76GetMemItem(block.data(), block.size(), 0, nullptr, nullptr, nullptr), 2);
  ASSERT_EQ(K76GetMemItem(block.data(), block.size(), 0, &t, &v, &c), 1);
  EXPECT_DOUBLE_EQ(v, 10.5);
  // Block 11 is beyond the listed ten; block 3 alone.
  MemDirEntry one;
  EXPECT_TRUE(K76MemFileDirectory(path.c_str(), nullptr, &one, 11, &count).empty());
  block = K76MemFileDirectory(path.c_str(), nullptr, &one, 3, &count);
  ASSERT_EQ(K76GetMemItem(block.data(), block.size(), 0, nullptr, nullptr, nullptr), 2);
  ASSERT_EQ(K76GetMemItem(block.data(), block.size(), 0, &t, &v, &c), 1);
  EXPECT_DOUBLE_EQ(v, 4.5);
  remove(path.c_str());
}

TEST(K76DumpFile, BankLinesAreCodesValuesOrNothing) {
  struct Case {
    std::string line;
    int kind;
    double number;  // the value, the step or the code
  } cases[] = {
      {"1.5", kK76LineValue, 1.5},
      {"  -2.5e-3 \r", kK76LineValue, -2.5e-3},
      {"+7", kK76LineValue, 7},
      {".25", kK76LineValue, 0.25},
      {"12.5 V", kK76LineValue, 12.5},  // what a scan with %lf reads
      {"5e", kK76LineValue, 5},
      {"1234567890123456789012345678", kK76LineValue, 1234567890123456789012345678.0},
      {"0C3", kK76LineFunction, 0xC3},
      {"0c8", kK76LineFunction, 0xC8},
      {"000", kK76LineFunction, 0},
      {"045", kK76LineFunction, 0x45},
      {"046", kK76LineOther, 0},  // no such function
      {"0F9", kK76LineOther, 0},
      {"113", kK76LineInterval, 0.1},
      {"117", kK76LineInterval, 50},
      {"110", kK76LineOther, 0},
      {"100", kK76LineOther, 0},  // looks like a number, is a code
      {"195", kK76LineOther, 0},
      {"0x1p3", kK76LineValue, 0},  // the 0, as an old C library reads it
      // An overload as the display shows it.
      {"OL", kK76LineValue, kMemOverload},
      {" -OL\r", kK76LineValue, -kMemOverload},
      {"+ ol V", kK76LineValue, kMemOverload},
      // A line that is no code holds a reading: one that cannot be read.
      {"nan", kK76LineValue, kMemNoValue},
      {"inf", kK76LineValue, kMemNoValue},
      {"-INFINITY", kK76LineValue, kMemNoValue},
      {"1e999", kK76LineValue, kMemNoValue},
      {"volt", kK76LineValue, kMemNoValue},
      {"OLD", kK76LineValue, kMemNoValue},
      {"-", kK76LineValue, kMemNoValue},
      // An empty line holds nothing.
      {"", kK76LineOther, 0},
      {" \r", kK76LineOther, 0},
      // NUL bytes are cut off at either end like blanks; inside, one ends a number.
      {std::string("\0 2", 3), kK76LineValue, 2},
      {std::string("\0" "0C3\0", 5), kK76LineFunction, 0xC3},
      {std::string("\0" "116", 4), kK76LineInterval, 10},
      {std::string("-1.5\0" "7", 6), kK76LineValue, -1.5},
      {std::string("\0x", 2), kK76LineValue, kMemNoValue},
      {std::string("\0\0", 2), kK76LineOther, 0},
  };
  for (const Case& c : cases) {
    int32_t code = -1;
    double step = -1, value = -1;
    const int kind = ParseK76BankLine(c.line.data(), static_cast<int>(c.line.size()), &code, &step, &value);
    EXPECT_EQ(kind, c.kind) << testing::PrintToString(c.line);
    if (kind == kK76LineValue) {
      EXPECT_DOUBLE_EQ(value, c.number) << testing::PrintToString(c.line);
    } else if (kind == kK76LineInterval) {
      EXPECT_DOUBLE_EQ(step, c.number) << testing::PrintToString(c.line);
    } else if (kind == kK76LineFunction) {
      EXPECT_EQ(code, static_cast<int>(c.number)) << testing::PrintToString(c.line);
    }
  }
  int functions = 0;
  for (int code = 0; code < 0x1000; ++code) functions += IsK76FunctionCode(code);
  EXPECT_EQ(functions, 71);
}

TEST(K76DumpFile, BadBankBytesGiveTheReadingsTheyHold) {
  std::string longLine(40, '7');
  std::string bank = "nan\ninf\n" + longLine + std::string("\n2\0" "5\n", 5) + "\n 3.5\n4.5\n195\n";
  const std::string path = TempPath("badlines.mdn");
  WriteAll(path, DumpFile({{bank}}));
  MemDirEntry entry;
  std::vector<uint8_t> block = K76MemFileDirectory(path.c_str(), nullptr, &entry, 0, nullptr);
  ASSERT_FALSE(block.empty());
  ASSERT_EQ(K76GetMemItem(block.data(), block.size(), 0, nullptr, nullptr, nullptr), 8);
  std::vector<double> values;
  double t, v;
  int32_t c;
  while (K76GetMemItem(block.data(), block.size(), 0, &t, &v, &c)) values.push_back(v);
  // "nan" and "inf" are readings without value; the 40 digits are cut to
  // 29; the NUL after the 2 ends its number; the empty line is nothing.
  const std::vector<double> expected = {kMemNoValue, kMemNoValue, std::stod(std::string(29, '7')),
                                        2,           3.5,         4.5};
  EXPECT_EQ(values, expected);
  remove(path.c_str());
}

// Banks of 0.1 s steps: each reading at its own step, an empty line at
// none. One holds 1.5, an overload, an empty line, a reading with letters,
// 2.5 and a negative overload. The other has NUL bytes at the start of
// lines, dropped with the blanks: "\0 2" holds 2, a line of NULs alone is
// empty and "\0x" holds a reading without value.
TEST(K76DumpFile, OverloadsUnreadableReadingsAndNulBytesKeepTheirTimes) {
  const char nulBank[] = "002\n113\n1\n\0 2\n3\n\0\0\n\0x\n4\n195\n";
  struct Case {
    std::string bank;
    int lines;
    int32_t code;
    std::vector<std::pair<double, double>> items;  // time and value
  } cases[] = {
      {"030\n113\n1.5\nOL\n\nE5.x\n2.5\n-OL\n195\n", 9, 0x030,
       {{0, 1.5}, {0.1, kMemOverload}, {0.2, kMemNoValue}, {0.3, 2.5}, {0.4, -kMemOverload}}},
      {std::string(nulBank, sizeof nulBank - 1), 9, 0x002, {{0, 1}, {0.1, 2}, {0.2, 3}, {0.3, kMemNoValue}, {0.4, 4}}},
  };
  const std::string path = TempPath("readings.mdn");
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::PrintToString(k.bank));
    WriteAll(path, DumpFile({{k.bank}}));
    MemDirEntry entry;
    std::vector<uint8_t> block = K76MemFileDirectory(path.c_str(), nullptr, &entry, 0, nullptr);
    ASSERT_FALSE(block.empty());
    ASSERT_EQ(K76GetMemItem(block.data(), block.size(), 0, nullptr, nullptr, nullptr), k.lines);
    std::vector<std::pair<double, double>> items;
    double t, v;
    int32_t c;
    while (K76GetMemItem(block.data(), block.size(), 0, &t, &v, &c)) {
      items.emplace_back(t, v);
      EXPECT_EQ(c, k.code);
    }
    ASSERT_EQ(items.size(), k.items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_NEAR(items[i].first, k.items[i].first, 1e-9) << i;
      EXPECT_EQ(items[i].second, k.items[i].second) << i;
    }
  }
  remove(path.c_str());
}

TEST(K76DumpFile, ALoadedBlockWithBadOffsetsOrCursorGivesNoLine) {
  const std::string path = TempPath("cursor.mdn");
  WriteAll(path, DumpFile({{"1.0\n2.0\n195\n"}}));
  std::vector<uint8_t> block = LoadK76Block(path.c_str(), 0, nullptr, nullptr);
  ASSERT_EQ(block.size(), 74u + 14u + 12u);
  // Offsets relative to the revision text; bank 1 right after it.
  EXPECT_EQ(GetLE32(block.data() + 6 + 4), 14u);
  EXPECT_EQ(GetLE32(block.data() + 6 + 4 * 16), 26u);
  ASSERT_EQ(SelectK76Bank(block.data(), block.size(), 1), 3);
  EXPECT_EQ(SelectK76Bank(block.data(), block.size(), 0), 0);
  EXPECT_EQ(SelectK76Bank(block.data(), block.size(), 16), 0);
  char line[30];
  int length = 0;
  std::vector<uint8_t> bad = block;
  PutLE32(bad.data() + 2, 0x7FFFFFFF);  // read position far out
  EXPECT_EQ(NextK76BankLine(bad.data(), bad.size(), line, &length), 0);
  PutLE32(bad.data() + 2, 0xFFFFFFFF);
  EXPECT_EQ(NextK76BankLine(bad.data(), bad.size(), line, &length), 0);
  bad = block;
  PutLE32(bad.data() + 6 + 8, 0x7FFFFF00);  // bank 1 ends past the block
  EXPECT_EQ(SelectK76Bank(bad.data(), bad.size(), 1), 0);
  EXPECT_EQ(NextK76BankLine(bad.data(), bad.size(), line, &length), 0);
  // A bank with bad offsets still takes the cursor: what is read next is
  // not the rest of the bank selected before it.
  bad = block;
  PutLE32(bad.data() + 6 + 4 * 3, 0);  // bank 2 ends before it starts
  ASSERT_EQ(SelectK76Bank(bad.data(), bad.size(), 1), 3);
  EXPECT_EQ(K76GetMemItem(bad.data(), bad.size(), 1, nullptr, nullptr, nullptr), 0);
  double time = 0, value = 0;
  int32_t code = 0;
  EXPECT_EQ(K76GetMemItem(bad.data(), bad.size(), 1, &time, &value, &code), 0);
  EXPECT_EQ(SelectK76Bank(block.data(), 10, 1), 0);  // cut short
  EXPECT_EQ(NextK76BankLine(nullptr, 0, line, &length), 0);
  remove(path.c_str());
}

}  // namespace
