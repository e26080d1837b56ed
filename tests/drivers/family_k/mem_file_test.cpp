/*
 * Runs the store, count, load, directory, item and harmonic functions of memory files against
 * scripted loggers and hand-built bytes. The fixture tests connect a fake bus, let
 * StoreSelectedDevices write a file in a temporary directory and compare it with the register and
 * memory words planted in SetUp. The plain tests build records with the mdv helpers to reach
 * damaged, truncated and older layouts. Time runs on a fake tick counter behind a hook, which is
 * how time-outs and cancels are measured. Link, data points and found devices are shared state, so
 * the fixture resets them before a test connects.
 */
#include "drivers/family_k/mem_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <functional>
#include <filesystem>
#include <random>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "drivers/family_k/bus_session.h"
#include "drivers/family_k/data_points.h"
#include "drivers/family_k/found_devices.h"
#include "tests/drivers/family_k/fake_loggers.h"
#include "tests/drivers/family_k/mem_file_builder.h"
#include "tests/test_support.h"

namespace {

using fake_k::Append;
using fake_k::FakeBus;
using fake_k::Logger;
using fake_k::Words;

// The shared date of the planted events and records, as the loggers' own day number. T adds a time
// of day and gives seconds, so T(10, 0, 0) - 300 is 9:55.
const int32_t kDay = fake_k::DeviceDay(2024, 5, 17);
double T(int h, int m, int s, int ms = 0) { return fake_k::Time1990(kDay, fake_k::Ms(h, m, s, ms)); }

// A progress callback that returns 0 lets the readout go on; a non-zero answer cancels it.
int NoProgress(int, double) { return 0; }
int g_cancelAfter = 0;
// Cancels by position rather than by time: with g_cancelAfter at 1, the first report whose count
// exceeds 1 answers 1.
int CancelProgress(int, double count) { return count > g_cancelAfter ? 1 : 0; }

// Fixture with two connected-on-demand loggers whose contents differ on purpose, so that one Store
// call covers page reads, fast blocks, a record with intervals and one without. The numbers
// planted here are the ones the tests expect back; changing one means changing those expectations
// and often kRecordBytes.
class MemFileTest : public testing::Test {
 protected:
  // Swaps in the fake clock before anything else and clears link, data points and found devices,
  // so that nothing an earlier test left behind takes part in this one.
  void SetUp() override {
    previous_ = SetTickCountHook(fake_k::FakeTick);
    ResetBusLink();
    ResetDataPoints();
    ClearFoundDevices();
    // Logger 5: read by pages, both blocks; logger 7: fast blocks, events only.
    Logger& a = bus.loggers[5];
    Common(a, 200, 2);
    a.registers[53] = 1;  // TYP: the harmonic option
    a.registers[522] = 5;
    a.registers[523] = 3;
    // Events stand newest first, as the items are later expected: 12:00:00, 11:59:59.500,
    // 11:59:00. The lengths are 6 words for a short event and 9 for this curve of three samples,
    // together the 21 words counted in kRecordBytes.
    a.memory[0] = fake_k::ShortEvent(kDay, fake_k::Ms(12, 0, 0), 2, 50, 950);
    Append(a.memory[0], fake_k::LongEvent(kDay, fake_k::Ms(11, 59, 59, 500), 21, {23000, -100, 22950}));
    Append(a.memory[0], fake_k::ShortEvent(kDay, fake_k::Ms(11, 59, 0), 48, 3, 7));
    a.registers[524] = 4;  // U1N, WP (28-29), I1 of phase 1
    a.registers[525] = 28;
    a.registers[526] = 29;
    a.registers[527] = 10;
    a.registers[571] = 1;
    // Eight values for four columns make two groups, the first at 12:30 and the second one
    // interval earlier at 12:15, since interval code 3 spans 15 minutes. With the 40-word column
    // header the block has 53 words.
    a.memory[1] = fake_k::IntervalRecord(kDay, fake_k::Ms(12, 30, 0), 3, {23012, 1, 2, 523, 23000, 0, 5, 510});
    a.registers[132] = 31;
    a.registers[260] = 12;
    a.registers[777] = 5;
    a.registers[905] = 27;
    a.registers[944] = 33;
    // These registers hold their own numbers, so a word found in the file tells which register it
    // came from; the 22 checked right behind the harmonic block relies on this.
    for (int r = 22; r <= 38; ++r) a.registers[r] = static_cast<uint16_t>(r);
    for (int r = 388; r <= 454; ++r) a.registers[r] = static_cast<uint16_t>(r);
    Logger& b = bus.loggers[7];
    Common(b, 280, 3);
    // Has to follow Common, which writes 4711 to the same register. A different serial number lets
    // a test tell which logger answered.
    b.registers[52] = 815;
    // Twenty events one minute apart, from 11:00 back to 10:41. A cut-off at 10:48:30 keeps 11:00
    // to 10:49, which is 12 events or 72 words, and leaves out the event of 10:48.
    for (int i = 0; i < 20; ++i)
      Append(b.memory[0], fake_k::ShortEvent(kDay, fake_k::Ms(11, 0, 0) - i * 60000, 1, 20, 900 + i));
    b.fastBlockWords = 50;
  }
  // The tick hook goes back last, so that disconnecting and resetting the link still run on the
  // fake clock.
  void TearDown() override {
    DisconnectBus();
    ResetBusLink();
    SetTickCountHook(previous_);
  }
  // Registers that both loggers need. Values of 32 bits are split over two registers with the high
  // word first: serial number in 51 and 52, day in 54 and 55, milliseconds of the day in 56 and
  // 57. A logger's own values must be written after this call.
  static void Common(Logger& d, int pver, int spauf) {
    d.registers[42] = 100;
    d.registers[97] = 1;
    d.registers[48] = 20;
    d.registers[45] = 23000;
    d.registers[51] = 0;
    d.registers[52] = 4711;
    d.registers[54] = static_cast<uint16_t>(kDay >> 16);
    d.registers[55] = static_cast<uint16_t>(kDay);
    d.registers[56] = static_cast<uint16_t>(fake_k::Ms(12, 40, 0) >> 16);
    d.registers[57] = static_cast<uint16_t>(fake_k::Ms(12, 40, 0));
    d.registers[83] = static_cast<uint16_t>(pver);
    d.registers[520] = static_cast<uint16_t>(spauf);
  }
  // The address list has ten places, the unused ones set to -1. The order counts: bit 0 of a
  // device mask, and position 0, mean logger 5, bit 1 and position 1 logger 7. The function must
  // stay void, because ASSERT_EQ returns without a value.
  void Connect() {
    const int32_t list[10] = {5, 7, -1, -1, -1, -1, -1, -1, -1, -1};
    ASSERT_EQ(ConnectBus(1000, 0, &bus, list), 2);
  }
  // Both loggers with a cut-off at 10:48:30 (logger 7 keeps 12 events).
  int Store(const std::string& path, ReadoutProgress progress = NoProgress) {
    // The arguments after the path are the append flag, the device mask (3 for both loggers), the
    // progress callback, the cut-off time and the voltage limit that goes into the record header.
    return StoreSelectedDevices(path.c_str(), 0, 3, progress, T(10, 48, 30), 90);
  }
  // Collects items until NextMemItem returns 0. No position is passed in: the walk remembers it
  // between calls, and the call that reports the end also rewinds it, so a second Items call on
  // the same record starts at the first item again. A walk left halfway would carry on from there.
  std::vector<MemItemOut> Items(std::vector<uint8_t>& record, int kind, int vintlim) {
    std::vector<MemItemOut> items;
    MemItemOut item;
    // The bound of 1000 turns a walk that never ends into a failed count instead of a hanging
    // test.
    while (items.size() < 1000 && NextMemItem(record.data(), record.size(), kind, &item, vintlim))
      items.push_back(item);
    return items;
  }
  FakeBus bus;
  vt_test::TempDir dir;
  // The hook found in place by SetUp, kept so that TearDown can restore it.
  TickCountHook previous_ = nullptr;
};

// Length of logger 5's record without its length field: header 256, events 42, intervals 106,
// harmonics 812 and the four daily blocks 146 bytes, 1362 in all. Tests use it to find the second
// record and to check file sizes.
constexpr uint32_t kRecordBytes = 256 + 2 * 21 + 2 * 53 + 812 + 2 * (6 + 4 + 7 + 56);

TEST_F(MemFileTest, StoresEachDeviceAsARecord) {
  Connect();
  const std::string path = dir.File("two.mdv");
  // Taken before the readout, because the header holds the PC's time of reading; the stored value
  // can then be checked as not earlier than this.
  const long before = static_cast<long>(std::time(nullptr));
  ASSERT_EQ(Store(path), 2);
  const std::string b = vt_test::ReadBytes(path);
  ASSERT_GE(b.size(), 10u);
  EXPECT_EQ(b.substr(0, 7), "TESDATA");
  EXPECT_EQ(static_cast<uint8_t>(b[7]), 'T' ^ 'E' ^ 'S' ^ 'D' ^ 'A' ^ 'T' ^ 'A');
  EXPECT_EQ(b[8], 6);
  EXPECT_EQ(b[9], 0);
  // Reads little-endian words. The casts to uint8_t matter where char is signed: a byte of 0x80 or
  // more would otherwise be sign-extended and spoil the upper bits.
  auto u16 = [&](size_t at) { return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8); };
  auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at)) | (static_cast<uint32_t>(u16(at + 2)) << 16); };
  // The length field follows the 10-byte file head, so the first record header starts at byte 14.
  ASSERT_EQ(u32(10), kRecordBytes);
  const size_t h = 14;
  EXPECT_EQ(u16(h + 0), 5);
  EXPECT_GE(static_cast<long>(u32(h + 2)), before);
  EXPECT_EQ(u32(h + 6), 21u);
  EXPECT_EQ(u32(h + 10), 53u);
  EXPECT_EQ(u16(h + 14), 2);
  EXPECT_EQ(u16(h + 16), 2);
  EXPECT_EQ(u32(h + 18), static_cast<uint32_t>(kDay));
  EXPECT_EQ(u32(h + 22), static_cast<uint32_t>(fake_k::Ms(12, 40, 0)));
  EXPECT_EQ(u16(h + 26), 5);
  EXPECT_EQ(u16(h + 28), 2);
  EXPECT_EQ(u16(h + 30), 3);
  EXPECT_EQ(u32(h + 32), 4711u);
  EXPECT_EQ(u16(h + 36), 1);
  EXPECT_EQ(u32(h + 38), 6u);
  EXPECT_EQ(u32(h + 42), 4u);
  EXPECT_EQ(u32(h + 46), 7u);
  EXPECT_EQ(u32(h + 50), 56u);
  EXPECT_EQ(u16(h + 54), 90);
  EXPECT_EQ(u16(h + 56), 23000);
  // The header's tail is zero in the file, byte 199 included. The version seen there in a loaded
  // record is put in by LoadMemRecord.
  for (size_t at = h + 58; at < h + 256; ++at) EXPECT_EQ(b[at], 0) << at;
  // The event block as the logger holds it, little-endian.
  const Words& events = bus.loggers[5].memory[0];
  for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(u16(h + 256 + 2 * i), events[i]) << i;
  // The harmonic block after the interval block: 132.., 260.., 777.., 905...
  const size_t harmonic = h + 256 + 2 * 21 + 2 * 53;
  EXPECT_EQ(u16(harmonic), 31);
  // Word offsets add up the register ranges: 123 words from 132, 123 from 260, 120 from 777 and 40
  // from 905. So 260 lands at word 123, 777 at 246, 905 at 366, and 944 at 405, the last of 406
  // words.
  EXPECT_EQ(u16(harmonic + 2 * 123), 12);
  EXPECT_EQ(u16(harmonic + 2 * 246), 5);
  EXPECT_EQ(u16(harmonic + 2 * 366), 27);
  EXPECT_EQ(u16(harmonic + 2 * 405), 33);
  EXPECT_EQ(u16(harmonic + 812), 22);  // I1MAX
  // Logger 7: events only, 12 newer than the cut-off.
  const size_t second = 10 + 4 + kRecordBytes;
  // 256 + 144 + 812 + 146 gives 1358 bytes: the same layout as logger 5's record, with 72 event
  // words and no interval block.
  EXPECT_EQ(u32(second), 256 + 2 * 72 + 812 + 2 * (6 + 4 + 7 + 56u));
  EXPECT_EQ(u16(second + 4), 7);
  EXPECT_EQ(u32(second + 4 + 6), 72u);
  EXPECT_EQ(u32(second + 4 + 10), 0u);
  // The file ends exactly with the second record, so nothing may be written behind it: 10 + 4 +
  // 1362 + 4 + 1358 is 2738 bytes.
  EXPECT_EQ(b.size(), second + 4 + u32(second));
  EXPECT_EQ(CountMemFileRecords(path.c_str()), 2);
}

TEST_F(MemFileTest, ServesTheItemsOfARecord) {
  Connect();
  const std::string path = dir.File("items.mdv");
  ASSERT_EQ(Store(path), 2);
  uint8_t header[256];
  std::vector<uint8_t> record = LoadMemRecord(path.c_str(), 0, header);
  ASSERT_EQ(record.size(), kRecordBytes);
  // The version from the file head is copied to byte 199 of the record, so that readers given just
  // the record can choose the layout. The separate header copy carries it too, as the comparison
  // below shows.
  EXPECT_EQ(record[199], 6);
  EXPECT_EQ(memcmp(header, record.data(), 256), 0);

  // One expected item. The field remaining counts down to 0 within a curve or a group of columns,
  // and is -1 for a short event.
  struct Expect {
    int code, remaining;
    double time, value;
    int unit;
    double duration;
  };
  const Expect events[] = {
      {102, -1, T(12, 0, 0), 95.0, 1, 0.5},  // code 2, 0.5 s at 95.0 over the limit 90
      {21, 2, T(11, 59, 59, 500), 230.0, 2, 0},
      {21, 1, T(11, 59, 59, 490), -1.0, 2, 0},
      {21, 0, T(11, 59, 59, 480), 229.5, 2, 0},
      {0x8000 | 48 | (3 << 6), -1, T(11, 59, 0), 0.7, 1, 0},
  };
  for (int round = 0; round < 2; ++round) {  // after the end the items start again
    // A limit of -1 takes the one stored in the header, here 90. The curve gives one item per
    // sample, each 10 ms older than the last, and its samples are signed: -100 becomes -1.0.
    std::vector<MemItemOut> items = Items(record, 0, -1);
    ASSERT_EQ(items.size(), 5u);
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].code, events[i].code) << i;
      EXPECT_EQ(items[i].remaining, events[i].remaining) << i;
      EXPECT_NEAR(items[i].time, events[i].time, 1e-6) << i;
      EXPECT_NEAR(items[i].value, events[i].value, 1e-9) << i;
      EXPECT_EQ(items[i].unit, events[i].unit) << i;
      EXPECT_NEAR(items[i].duration, events[i].duration, 1e-9) << i;
    }
  }
  // Without a limit the short event keeps its code.
  EXPECT_EQ(Items(record, 0, 0)[0].code, 2);

  // The values 1 and 2 of columns 28 and 29 form one number, high word first: (65536 + 2) / 10 is
  // 6553.8. The pair yields one item, so remaining goes from 3 to 1 and the four columns give
  // three items per group.
  const Expect values[] = {
      {4, 3, T(12, 30, 0), 230.12, 2, 0},   {28, 1, T(12, 30, 0), 6553.8, 8, 0},
      {0x400A, 0, T(12, 30, 0), 5.23, 3, 0}, {4, 3, T(12, 15, 0), 230.0, 2, 0},
      {28, 1, T(12, 15, 0), 0.5, 8, 0},     {0x400A, 0, T(12, 15, 0), 5.10, 3, 0},
  };
  std::vector<MemItemOut> items = Items(record, 1, -1);
  ASSERT_EQ(items.size(), 6u);
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].code, values[i].code) << i;
    EXPECT_EQ(items[i].remaining, values[i].remaining) << i;
    EXPECT_NEAR(items[i].time, values[i].time, 1e-6) << i;
    EXPECT_NEAR(items[i].value, values[i].value, 1e-9) << i;
    EXPECT_EQ(items[i].unit, values[i].unit) << i;
  }
  // Kinds other than 0 (events) and 1 (data points) yield no item.
  MemItemOut item;
  EXPECT_EQ(NextMemItem(record.data(), record.size(), 2, &item, 0), 0);

  double u[246] = {}, x[120] = {}, y[40] = {};
  // The tables are scaled differently: the planted 31 comes out as 3.1, 12 as 0.12, 5 as 5 and 27
  // as 2.7.
  ASSERT_EQ(FillFftTables(record.data(), record.size(), u, x, y), 1);
  EXPECT_DOUBLE_EQ(u[0], 3.1);
  EXPECT_DOUBLE_EQ(u[123], 0.12);
  EXPECT_DOUBLE_EQ(x[0], 5);
  EXPECT_DOUBLE_EQ(y[0], 2.7);
  EXPECT_DOUBLE_EQ(y[39], 3.3);

  // Logger 7 keeps no interval block: no data-point item at once.
  std::vector<uint8_t> second = LoadMemRecord(path.c_str(), 1, nullptr);
  EXPECT_EQ(Items(second, 1, -1).size(), 0u);
  EXPECT_EQ(Items(second, 0, 0).size(), 12u);
}

TEST_F(MemFileTest, DirectoryListsTheRecords) {
  Connect();
  const std::string path = dir.File("dir.mdv");
  ASSERT_EQ(Store(path), 2);
  MemDirEntry entries[2];
  // A fill pattern shows which fields the directory writes: a field it leaves alone still reads
  // 0x5A5A5A5A afterwards.
  memset(entries, 0x5A, sizeof entries);
  int count = -1;
  // Selector -1 fills the entries for the listed records and returns the last record; a selector
  // of 0 or more returns that one record instead.
  std::vector<uint8_t> last = MemFileDirectory(path.c_str(), entries, -1, &count, 0);
  EXPECT_EQ(count, 2);
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(last[0], 7);  // the handle of the last record
  EXPECT_EQ(entries[0].RecordHeader[0], 5);
  // The unary plus passes the value of the field, so that the macro's reference parameter is not
  // bound to the member itself.
  EXPECT_EQ(+entries[0].HasEvents, 1);
  EXPECT_NEAR(+entries[0].EventTime, T(12, 0, 0), 1e-6);
  EXPECT_EQ(+entries[0].HasData, 1);
  // Four columns count as three items, because 28 and 29 belong together.
  ASSERT_EQ(+entries[0].ItemCount, 3);
  EXPECT_EQ(+entries[0].Items[0], 4);
  EXPECT_EQ(+entries[0].Items[1], 28);
  EXPECT_EQ(+entries[0].Items[2], 0x400A);
  // The scan stops at the first item of the second group.
  EXPECT_NEAR(+entries[0].DataTime, T(12, 15, 0), 1e-6);
  EXPECT_EQ(+entries[1].HasData, 0);
  EXPECT_EQ(+entries[1].ItemCount, 0);
  EXPECT_EQ(entries[1].RecordHeader[0], 7);
  EXPECT_EQ(+entries[0].FileIndex, 0x5A5A5A5A);  // the main program's fields stay

  // A selector loads one record and leaves the entries alone.
  MemDirEntry untouched;
  memset(&untouched, 0x11, sizeof untouched);
  std::vector<uint8_t> one = MemFileDirectory(path.c_str(), &untouched, 0, nullptr, 0);
  ASSERT_EQ(one.size(), kRecordBytes);
  EXPECT_EQ(untouched.RecordHeader[0], 0x11);
  // Index 2 is one past the last record: the result is empty, with no fallback to another record.
  EXPECT_TRUE(MemFileDirectory(path.c_str(), &untouched, 2, nullptr, 0).empty());
}

// The directory lists at most 32 records while CountMemFileRecords reports the full 40. The 32
// values over 16 columns form two groups, and interval code 1 is one minute, so the second group,
// whose time the directory reports, lies at 7:59.
TEST(MemFileDirectory, SixteenColumnsInTwoGroupsAndAtMost32Records) {
  vt_test::TempDir dir;
  mdv::Record r;
  r.spauf = 1;
  std::vector<int> codes;
  for (int i = 0; i < 16; ++i) codes.push_back(4 + i);
  r.intervals = mdv::Columns(codes);
  Words values(32, 100);
  Append(r.intervals, fake_k::IntervalRecord(kDay, fake_k::Ms(8, 0, 0), 1, values));
  const std::string path = dir.File("many.mdv");
  vt_test::WriteBytes(path, mdv::AsString(mdv::File(std::vector<mdv::Record>(40, r))));
  EXPECT_EQ(CountMemFileRecords(path.c_str()), 40);
  std::vector<MemDirEntry> entries(40);
  int count = 0;
  EXPECT_FALSE(MemFileDirectory(path.c_str(), entries.data(), -1, &count, 0).empty());
  EXPECT_EQ(count, 32);
  EXPECT_EQ(+entries[31].ItemCount, 16);
  EXPECT_NEAR(+entries[31].DataTime, T(8, 0, 0) - 60, 1e-6);
  EXPECT_EQ(+entries[31].HasEvents, 0);
}

// Loaded records as the readers meet them: the record bytes after the
// length field, version byte set.
std::vector<uint8_t> Loaded(const mdv::Record& r, int version = 6) {
  mdv::Bytes body = mdv::RecordBody(r);
  // RecordBody fills the header up to byte 57 and leaves this one 0; the readers take the layout
  // from it.
  body[199] = static_cast<uint8_t>(version);
  return body;
}

// Each case is a block with an odd end and the number of items it may give. A broken curve or
// interval record ends the walk without serving part of it; merely empty interval records are
// skipped.
TEST(MemFileItems, EdgesOfTheBlocks) {
  struct Case {
    const char* what;
    Words events;
    Words intervals;
    int kind;
    int items;
  } cases[] = {
      {"a curve that ends at the block's end is served", fake_k::LongEvent(kDay, 0, 1, {5, 6}), {}, 0, 2},
      {"a curve announcing no sample ends the block",
       [] {
         Words w = fake_k::LongEvent(kDay, 0, 1, {});
         // A good event follows the empty curve, so the expected 0 proves that the walk stops
         // there instead of stepping over it.
         Append(w, fake_k::ShortEvent(kDay, 0, 1, 0, 0));
         return w;
       }(),
       {}, 0, 0},
      {"a count word of 0 ends the block", [] {
         Words w = fake_k::LongEvent(kDay, 0, 1, {7});
         w[4] = 0;
         return w;
       }(), {}, 0, 0},
      {"a curve past the block's end", [] {
         Words w = fake_k::LongEvent(kDay, 0, 1, {5, 6, 7});
         // One of three samples is cut off. The expected count is 0, not 2: a curve is checked
         // against the block's end before its first sample is served.
         w.pop_back();
         return w;
       }(), {}, 0, 0},
      {"fewer than 12 bytes left", Words{1, 2, 3, 4, 5}, {}, 0, 0},
      {"columns of code 0 give no items", {}, [] {
         // Code 0 in the first column ends the column list, so the code 4 behind it is never
         // reached.
         Words w = mdv::Columns({0, 4});
         Append(w, fake_k::IntervalRecord(kDay, 0, 1, {1, 2}));
         return w;
       }(), 1, 0},
      {"a value count past the block", {}, [] {
         Words w = mdv::Columns({4});
         Append(w, fake_k::IntervalRecord(kDay, 0, 1, {1, 2}));
         w.pop_back();
         return w;
       }(), 1, 0},
      {"empty records are passed over", {}, [] {
         Words w = mdv::Columns({4});
         Append(w, fake_k::IntervalRecord(kDay, 0, 1, {}));
         Append(w, fake_k::IntervalRecord(kDay, 0, 1, {9}));
         return w;
       }(), 1, 1},
      {"a two-register column without its second half", {}, [] {
         // Column 28 is not followed by 29, so it has no partner to join with. Both columns still
         // give an item, and the walk stays in step with the two values.
         Words w = mdv::Columns({28, 4});
         Append(w, fake_k::IntervalRecord(kDay, 0, 1, {3, 4}));
         return w;
       }(), 1, 2},
      {"a header cut short", {}, Words(20, 4), 1, 0},
  };
  for (const Case& c : cases) {
    mdv::Record r;
    r.spauf = 2;
    r.events = c.events;
    r.intervals = c.intervals;
    std::vector<uint8_t> record = Loaded(r);
    int n = 0;
    MemItemOut item;
    while (n < 100 && NextMemItem(record.data(), record.size(), c.kind, &item, 0)) ++n;
    EXPECT_EQ(n, c.items) << c.what;
  }
}

// Three values in a single column are three groups, dated 10:00, 9:55 and 9:50; with one column,
// remaining is 0 for each of them.
TEST(MemFileItems, IntervalCodeZeroSpansFiveMinutes) {
  mdv::Record r;
  r.spauf = 1;
  r.intervals = mdv::Columns({4});
  Append(r.intervals, fake_k::IntervalRecord(kDay, fake_k::Ms(10, 0, 0), 0, {1, 2, 3}));
  std::vector<uint8_t> record = Loaded(r);
  MemItemOut item;
  for (int g = 0; g < 3; ++g) {
    ASSERT_EQ(NextMemItem(record.data(), record.size(), 1, &item, 0), 1);
    EXPECT_NEAR(item.time, T(10, 0, 0) - 300 * g, 1e-6);
    EXPECT_EQ(item.remaining, 0);
  }
}

// At or above the limit the code is raised by 100, as 2 becomes 102, unless the event is as short
// as the 0.001 s case, which keeps its 3. Below the limit the length decides: 61 s gives 109,
// while 60 s leaves the code at 1.
TEST(MemFileItems, EventCategories) {
  struct Case {
    int code;
    double duration, value;
    int limit, result;
  } cases[] = {
      {2, 0.5, 95.0, 90, 102},  {5, 200, 95.0, 90, 105}, {3, 0.001, 95.0, 90, 3},
      {1, 61, 85.0, 90, 109},   {1, 60, 85.0, 90, 1},    {0, 180, 90.5, 90, 100},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EventCategory(c.code, c.duration, c.value, c.limit), c.result) << c.code << " " << c.duration;
}

// Version 3 records end the harmonic block after 246 words, where version 6 has 406. The other two
// tables are filled with 9 beforehand, so the zeros expected afterwards prove that they are
// cleared and not just left alone.
TEST(MemFileItems, OldFilesHaveOnlyTheVoltageHarmonics) {
  mdv::Record r;
  r.harmonics = Words(246, 0);
  r.harmonics[0] = 50;
  std::vector<uint8_t> record = Loaded(r, 3);
  double u[246] = {}, x[120], y[40];
  std::fill(x, x + 120, 9.0);
  std::fill(y, y + 40, 9.0);
  ASSERT_EQ(FillFftTables(record.data(), record.size(), u, x, y), 1);
  EXPECT_DOUBLE_EQ(u[0], 5.0);
  EXPECT_EQ(x[0], 0);
  EXPECT_EQ(y[39], 0);
  // Version 6 needs the whole block.
  record = Loaded(r, 6);
  EXPECT_EQ(FillFftTables(record.data(), record.size(), u, x, y), 0);
}

TEST(MemFileReaders, DamagedFiles) {
  vt_test::TempDir dir;
  mdv::Record good;
  good.events = fake_k::ShortEvent(kDay, 0, 1, 0, 0);
  // Two equal records of 256 + 12 + 812 = 1080 bytes. The first length field is at byte 10, the
  // second at 10 + 4 + 1080 = 1094, which is where the cases below patch them.
  const mdv::Bytes valid = mdv::File({good, good});
  // A bad head or an impossible record length rejects the whole file: count -1 and nothing listed,
  // even if the first record is intact. A file that merely ends early still counts its records.
  // The wrong-magic case also adjusts the XOR byte, so that the letters alone cause the refusal.
  struct Case {
    const char* what;
    mdv::Bytes bytes;
    int count;        // CountMemFileRecords
    int listed;       // records whose header loads
    bool lastLoaded;  // the directory hands out the last record
  } cases[] = {
      {"valid", valid, 2, 2, true},
      {"wrong magic", [&] { auto b = valid; b[0] = 'X'; b[7] ^= 'X' ^ 'T'; return b; }(), -1, 0, false},
      {"wrong XOR byte", [&] { auto b = valid; b[7] ^= 1; return b; }(), -1, 0, false},
      {"record shorter than a header", [&] { auto b = valid; mdv::Put32(b, 10, 255); return b; }(), -1, 0, false},
      {"record of length 0", [&] { auto b = valid; mdv::Put32(b, 10 + 4 + mdv::RecordBody(good).size(), 0); return b; }(), -1, 0, false},
      // The first record still lists, but the last one cannot be loaded:
      // no record is handed out in its place.
      {"last record past the end", [&] { auto b = valid; b.resize(b.size() - 3); return b; }(), 2, 1, false},
      {"a few bytes after the last record", [&] { auto b = valid; b.push_back(1); return b; }(), 2, 2, true},
      {"head only", mdv::FileHead(), 0, 0, false},
      {"shorter than the head", mdv::Bytes{'T', 'E'}, -1, 0, false},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File("damaged.mdv");
    vt_test::WriteBytes(path, mdv::AsString(c.bytes));
    EXPECT_EQ(CountMemFileRecords(path.c_str()), c.count) << c.what;
    MemDirEntry entries[2] = {};
    // Starts at -1 to show that the directory sets the count even for a file it rejects, where 0
    // is expected.
    int count = -1;
    std::vector<uint8_t> last = MemFileDirectory(path.c_str(), entries, -1, &count, 0);
    int listed = 0;
    // The entries start zeroed and the builder's default address is 5, so a 5 marks an entry whose
    // header was loaded.
    for (int i = 0; i < 2; ++i) listed += entries[i].RecordHeader[0] == 5;
    EXPECT_EQ(listed, c.listed) << c.what;
    EXPECT_EQ(last.empty(), !c.lastLoaded) << c.what;
    EXPECT_EQ(count, c.count < 0 ? 0 : c.count) << c.what;
    // Without entries to fill the answer is the same.
    EXPECT_EQ(MemFileDirectory(path.c_str(), nullptr, -1, &count, 0).empty(), !c.lastLoaded) << c.what;
  }
}

TEST(MemFileReaders, CountsPastTheRecordAndRandomBytes) {
  mdv::Record r;
  r.events = fake_k::ShortEvent(kDay, 0, 1, 0, 0);
  std::vector<uint8_t> record = Loaded(r);
  // Word counts that do not fit the record. Doubled to bytes in 32 bits, 0x7FFFFFFF gives
  // 0xFFFFFFFE and 0xFFFFFFFF wraps to the same value, so the size check has to hold in the face
  // of overflow. The harmonics lie behind the counted blocks and are refused as well.
  mdv::Put32(record, 6, 0x7FFFFFFF);
  MemItemOut item;
  EXPECT_EQ(NextMemItem(record.data(), record.size(), 0, &item, 0), 0);
  mdv::Put32(record, 6, 0xFFFFFFFF);
  EXPECT_EQ(NextMemItem(record.data(), record.size(), 0, &item, 0), 0);
  double u[246], x[120], y[40];
  EXPECT_EQ(FillFftTables(record.data(), record.size(), u, x, y), 0);
  // Any bytes: every item walk ends, nothing reads outside the record.
  std::mt19937 random(7);
  // The fixed seed repeats the same 300 records in each run. Sizes go from 256 to 855 bytes and
  // the counts up to 199 words, or 398 bytes, so some blocks fit and others run past the end.
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bytes(256 + random() % 600);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    mdv::Put32(bytes, 6, random() % 200);
    mdv::Put32(bytes, 10, random() % 200);
    for (int kind = 0; kind < 2; ++kind) {
      int n = 0;
      while (n < 100000 && NextMemItem(bytes.data(), bytes.size(), kind, &item, 95)) ++n;
      EXPECT_LT(n, 100000);
    }
    // The result is of no interest here; with random contents either answer is possible.
    FillFftTables(bytes.data(), bytes.size(), u, x, y);
  }
}

// A record is kept whole or not at all. With logger 7 silent the file holds the head and logger
// 5's record, 10 + 4 + 1362 = 1376 bytes; with the cancel during logger 5 it holds the 10-byte
// head alone.
TEST_F(MemFileTest, AFailedDeviceLeavesTheRecordsBeforeIt) {
  struct Case {
    const char* what;
    bool cancel;
  } cases[] = {{"silent inside the block", false}, {"cancelled", true}};
  for (const Case& c : cases) {
    Connect();
    const std::string path = dir.File("failed.mdv");
    // The fault is set after Connect, which needs both loggers to answer, and is removed again
    // before the bus is disconnected.
    bus.fault = c.cancel ? FakeBus::kNone : FakeBus::kSilentInBlock;
    // Logger 5 has one page per block; logger 7 falls silent after its
    // first fast block. The cancel comes at logger 5's second page.
    bus.faultAfter = 2;
    g_cancelAfter = 1;
    EXPECT_EQ(Store(path, c.cancel ? CancelProgress : NoProgress), -1) << c.what;
    bus.fault = FakeBus::kNone;
    EXPECT_EQ(CountMemFileRecords(path.c_str()), c.cancel ? 0 : 1) << c.what;
    const uintmax_t size = std::filesystem::file_size(path);
    EXPECT_EQ(size, c.cancel ? 10u : 10u + 4 + kRecordBytes) << c.what;
    DisconnectBus();
  }
}

// Logger 7 falls silent after its first fast block, and the user cancels
// once the progress report is asked while it is silent: the readout ends
// within a second or two and sends nothing more, where it would otherwise
// sit through every retry and time-out of the fast and the page read.
FakeBus* g_silentBus = nullptr;
int CancelWhenSilent(int, double) { return g_silentBus->unanswered > 0 ? 1 : 0; }

TEST_F(MemFileTest, ACancelWhileTheBusIsSilentEndsTheReadoutAtOnce) {
  Connect();
  g_silentBus = &bus;
  bus.fault = FakeBus::kSilentInBlock;
  bus.faultAfter = 0;
  const std::string path = dir.File("silent.mdv");
  EXPECT_EQ(StoreSelectedDevices(path.c_str(), 0, 2, CancelWhenSilent, 0, 90), -1);
  // Exactly one request went unanswered: after the cancel there is no retry and no switch from
  // fast blocks to pages.
  EXPECT_EQ(bus.unanswered, 1);
  EXPECT_LT(fake_k::FakeTicks() - bus.silentSince, 2000u);
  // The link is free again for the next exchange.
  EXPECT_FALSE(BusLink().stopped);
  // The check installed for the length of the readout has to be gone; the exchange below then
  // proves that the link works once the logger answers again.
  EXPECT_EQ(BusLink().stallCheck, nullptr);
  bus.fault = FakeBus::kNone;
  uint16_t word = 0;
  EXPECT_EQ(ReadWordsRetry(&bus, 7, &word, 52, 1), 1);
  EXPECT_EQ(word, 815);
}

// The network box's script 2 in front of the scripted loggers: the request
// goes to the bus and the reply comes back as the box's text. Where no
// reply comes, the box gives up after its delay (the script fails), and
// that time passes on the test's clock.
class ScriptOverBus : public BusScriptRunner {
 public:
  explicit ScriptOverBus(FakeBus& bus) : bus_(bus) {}
  int runs = 0;
  // Returns 0 for success and 1 for a failed script. The request arrives as two hex digits per
  // byte; the loop stops after cntOut bytes or at the end of the text, whichever comes first.
  int RunScript(char* reply, int size, int delayTime, int cntOut, int cntIn, const char* dataBuf) override {
    ++runs;
    std::vector<uint8_t> out;
    for (int i = 0; i + 1 < 2 * cntOut + 1 && dataBuf[i] && dataBuf[i + 1]; i += 2)
      out.push_back(static_cast<uint8_t>(std::stoi(std::string(dataBuf + i, 2), nullptr, 16)));
    if (!out.empty()) bus_.Write(out.data(), static_cast<int>(out.size()));
    // With nothing to read back, the request has been sent and the answer is a bare "OK 0"; the
    // comparison is false unless snprintf fails, so the result is 0.
    if (cntIn <= 0) return std::snprintf(reply, static_cast<size_t>(size), "OK 0") < 0;
    // A request brings back the whole reply frame; a read without one the
    // bytes asked for.
    const size_t want = cntOut > 0 ? bus_.pending.size() : static_cast<size_t>(cntIn);
    // The test for an empty queue is needed besides the size: after an unanswered request, want is
    // itself 0 and the size comparison would not catch it.
    if (bus_.pending.empty() || bus_.pending.size() < want) {
      fake_k::FakeTicks() += static_cast<uint32_t>(delayTime) * 10;
      return 1;
    }
    std::string text = "OK " + std::to_string(want);
    for (size_t i = 0; i < want; ++i) {
      // Room for a blank, two hex digits and the terminating zero.
      char two[4];
      std::snprintf(two, sizeof two, " %02X", bus_.pending.front());
      bus_.pending.pop_front();
      text += two;
    }
    std::snprintf(reply, static_cast<size_t>(size), "%s", text.c_str());
    return 0;
  }

 private:
  FakeBus& bus_;
};

// The user's "Yes" to the cancel question, given at a chosen moment of the
// readout: the first progress report after the condition holds answers 1.
// It notes the clock and the bus at that moment.
struct CancelAnswer {
  std::function<bool()> when;
  bool given = false;
  uint32_t tick = 0;
  long bytes = 0;
  int scriptRuns = 0;
};
CancelAnswer* g_answer = nullptr;
FakeBus* g_answerBus = nullptr;
ScriptOverBus* g_answerScript = nullptr;
// Once given, the answer stays 1 even if the condition no longer holds, and the clock and counters
// are noted just that first time. They are the baseline for what happens after the cancel.
int AnswerCancel(int, double) {
  if (!g_answer->given && g_answer->when()) {
    g_answer->given = true;
    g_answer->tick = fake_k::FakeTicks();
    g_answer->bytes = g_answerBus->bytesWritten;
    g_answer->scriptRuns = g_answerScript ? g_answerScript->runs : 0;
  }
  return g_answer->given ? 1 : 0;
}

// Wherever the user's cancel comes, the readout ends within a second of the
// answer and nothing more goes out on the bus (no resynchronisation, no
// retry, no page read after a failed fast read): on a logger that falls
// silent in a fast block or a page, on one whose read pointer never gets
// ready (it keeps answering, so the bus is never silent), on one that falls
// silent after its memory blocks (where no progress is reported), and
// through the network box's script, whose runs wait inside the box.
TEST_F(MemFileTest, ACancelEndsTheReadoutWithinASecondOfTheAnswer) {
  // Counts the reads of register 565 alone, the polls of the read pointer. That case needs its own
  // condition, because a logger that keeps answering never raises the count of unanswered
  // requests.
  auto pointerPolls = [this] {
    int n = 0;
    for (const Words& r : bus.reads) n += r == Words{565};
    return n;
  };
  struct Case {
    const char* what;
    uint32_t mask;  // bit 0 logger 5 (pages), bit 1 logger 7 (fast blocks)
    FakeBus::Fault fault;
    int faultAfter;
    bool script;
    std::function<bool()> when;
  } cases[] = {
      {"fast block, logger silent", 2, FakeBus::kSilentInBlock, 0, false,
       [this] { return bus.unanswered > 0; }},
      {"page, logger silent", 1, FakeBus::kSilentInBlock, 0, false, [this] { return bus.unanswered > 0; }},
      {"read pointer never ready", 1, FakeBus::kNeverReady, 0, false, [&] { return pointerPolls() >= 3; }},
      {"silent after the blocks", 1, FakeBus::kSilentInBlock, 2, false,
       [this] { return bus.unanswered > 0; }},
      {"script, logger silent", 2, FakeBus::kSilentInBlock, 0, true, [this] { return bus.unanswered > 0; }},
  };
  for (const Case& c : cases) {
    // Lives for one case, while the link keeps a bare pointer to it; the pointer is therefore
    // cleared at the end of the loop body, after disconnecting.
    ScriptOverBus script(bus);
    bus.fault = FakeBus::kNone;
    // The conditions look at these counters, so what the previous case left would trigger the
    // cancel too early.
    bus.unanswered = 0;
    bus.reads.clear();
    const int32_t list[10] = {5, 7, -1, -1, -1, -1, -1, -1, -1, -1};
    // The script has to be in place before ConnectBus, which already talks to the loggers; the
    // fault is set afterwards, so that both are found.
    BusLink().script = c.script ? &script : nullptr;
    ASSERT_EQ(ConnectBus(c.script ? 2000 : 1000, 0, &bus, list), 2) << c.what;
    bus.fault = c.fault;
    bus.faultAfter = c.faultAfter;
    CancelAnswer answer;
    answer.when = c.when;
    g_answer = &answer;
    g_answerBus = &bus;
    g_answerScript = c.script ? &script : nullptr;
    const std::string path = dir.File("cancelled.mdv");
    EXPECT_EQ(StoreSelectedDevices(path.c_str(), 0, c.mask, AnswerCancel, 0, 90), -1) << c.what;
    // Checked first, since the noted tick and counters mean nothing if the condition never came
    // true.
    ASSERT_TRUE(answer.given) << c.what;
    EXPECT_LT(fake_k::FakeTicks() - answer.tick, 1000u) << c.what;
    EXPECT_EQ(bus.bytesWritten, answer.bytes) << c.what << ": sent after the cancel";
    EXPECT_EQ(script.runs, answer.scriptRuns) << c.what << ": script runs after the cancel";
    EXPECT_EQ(CountMemFileRecords(path.c_str()), 0) << c.what;
    DisconnectBus();
    BusLink().script = nullptr;
    g_answerScript = nullptr;
  }
}

// The second argument decides: 1 adds logger 7's record behind logger 5's, 0 starts a new file, so
// the last call leaves one record and not three.
TEST_F(MemFileTest, AppendsToAnExistingFile) {
  Connect();
  const std::string path = dir.File("append.mdv");
  ASSERT_EQ(StoreSelectedDevices(path.c_str(), 0, 1, NoProgress, 0, 0), 1);
  ASSERT_EQ(StoreSelectedDevices(path.c_str(), 1, 2, NoProgress, 0, 0), 1);
  EXPECT_EQ(CountMemFileRecords(path.c_str()), 2);
  EXPECT_EQ(LoadMemRecord(path.c_str(), 1, nullptr)[0], 7);
  // Without append a new file replaces it.
  ASSERT_EQ(StoreSelectedDevices(path.c_str(), 0, 2, NoProgress, 0, 0), 1);
  EXPECT_EQ(CountMemFileRecords(path.c_str()), 1);
}

// The device is chosen by its position in the connected list, and its address is returned, or 0
// past the end. The second value tells the loggers apart: 1 for logger 5 with its interval block,
// 0 for logger 7, which keeps events only.
TEST_F(MemFileTest, DeviceInformationAndClock) {
  Connect();
  int16_t info[3];
  EXPECT_EQ(DeviceMemoryInfo(0, info), 5);
  EXPECT_EQ(info[0], 1);
  EXPECT_EQ(info[1], 1);
  EXPECT_EQ(info[2], 1);
  bus.loggers[7].registers[53] = 8 | 1;
  EXPECT_EQ(DeviceMemoryInfo(1, info), 7);
  EXPECT_EQ(info[0], 1);
  EXPECT_EQ(info[1], 0);
  EXPECT_EQ(info[2], 3);
  EXPECT_EQ(DeviceMemoryInfo(2, info), 0);
  // The loggers' clocks show 2024: far from the PC's.
  EXPECT_EQ(ClockWithinLimit(0, 864000), 0);
  const std::time_t now = std::time(nullptr);
  struct tm t = *std::gmtime(&now);
  // tm_year counts from 1900 and tm_mon from 0, hence the additions. The day and the milliseconds
  // are then split into high and low words, as in Common.
  const int32_t today = fake_k::DeviceDay(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  auto& r = bus.loggers[7].registers;
  r[54] = static_cast<uint16_t>(today >> 16);
  r[55] = static_cast<uint16_t>(today);
  r[56] = static_cast<uint16_t>(fake_k::Ms(t.tm_hour, t.tm_min, t.tm_sec) >> 16);
  r[57] = static_cast<uint16_t>(fake_k::Ms(t.tm_hour, t.tm_min, t.tm_sec));
  EXPECT_EQ(ClockWithinLimit(1, 864000), 1);
  bus.fault = FakeBus::kSilent;
  // A logger that does not answer gives -1, distinct from the 0 of a clock that is off.
  EXPECT_EQ(ClockWithinLimit(1, 864000), -1);
}

#ifndef _WIN32
TEST_F(MemFileTest, AFullDiskCutsTheRecordOff) {
  Connect();
  const std::string path = dir.File("full.mdv");
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  // Passing the file size limit raises SIGXFSZ, which by default ends the process. Ignored, it
  // lets the write fail with an error, as on a full disk.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved;
  // 1676 bytes: the head and the first record take 1376, and the 300 left are too few for the
  // second. The file must end up at 1376 again, with the partial record removed. Lowering just the
  // soft limit allows it to be raised back.
  limit.rlim_cur = 10 + 4 + kRecordBytes + 300;
  setrlimit(RLIMIT_FSIZE, &limit);
  const int result = Store(path);
  // The limit applies to the whole process, so it is lifted right after the readout, before the
  // checks open files or report.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(CountMemFileRecords(path.c_str()), 1);
  EXPECT_EQ(std::filesystem::file_size(path), 10u + 4 + kRecordBytes);
}
#endif

}  // namespace
