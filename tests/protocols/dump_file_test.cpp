#include "protocols/dump_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/protocols/bus_sim.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class DumpFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetBusState();
    ResetLineState();
    DumpFileOptions() = DumpOptions();
    sim.Attach(link);
    path = ::testing::TempDir() + "dump_" + std::to_string(reinterpret_cast<uintptr_t>(this)) + ".k75";
    std::remove(path.c_str());
  }
  void TearDown() override { std::remove(path.c_str()); }
  std::vector<int> PageCounts() const {
    std::vector<int> counts;
    for (auto& f : sim.frames)
      if ((f[0] & 3) == 1 && f[3] == 9) counts.push_back(f[8] == 0 ? 16 : f[8]);
    return counts;
  }
  ScriptedLink link;
  BusSim sim;
  std::string path;
};

void FillMemory(SimMeter& m, int seed) {
  for (size_t i = 0; i < m.memory.size(); ++i) m.memory[i] = static_cast<uint8_t>(i * 7 + seed + i / 128);
}

TEST_F(DumpFile, PreparedEntriesAndTheDirectory) {
  std::vector<uint8_t> data(300, 0x5A);
  PreparedDumpEntry e{103, 300, data.data()};
  ASSERT_EQ(WriteDumpEntry(path.c_str(), e, 0), 1);
  auto bytes = ReadFile(path);
  ASSERT_EQ(bytes.size(), 10u + 256 + 384);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 7), "K75DATA");
  EXPECT_EQ(bytes[8], 5);
  EXPECT_EQ(bytes[10], 3);  // blocks
  EXPECT_EQ(bytes[12], 103);
  EXPECT_EQ(bytes[14] | (bytes[15] << 8), 300);
  EXPECT_EQ(bytes[10 + 256 + 299], 0x5A);
  EXPECT_EQ(bytes[10 + 256 + 300], 0);
  PreparedDumpEntry e2{104, 10, data.data()};
  ASSERT_EQ(WriteDumpEntry(path.c_str(), e2, 1), 1);
  uint8_t addresses[4];
  int32_t flags[4];
  uint16_t version = 0;
  EXPECT_EQ(ReadDumpFileDir(path.c_str(), addresses, 4, &version, flags), 2);
  EXPECT_EQ(addresses[0], 103);
  EXPECT_EQ(addresses[1], 104);
  EXPECT_EQ(flags[0], 0);
  EXPECT_EQ(version, 5);
  std::vector<uint8_t> block;
  uint8_t header[256];
  ASSERT_TRUE(LoadDumpEntry(path.c_str(), 1, &block, header));
  EXPECT_EQ(block.size(), 8u + 128);
  EXPECT_EQ(block[0], 10);
  EXPECT_EQ(block[4], 0x5A);  // a prepared entry's data follow its length
  EXPECT_EQ(header[2], 104);
  EXPECT_EQ(header[128 + 2], 104);
  EXPECT_FALSE(LoadDumpEntry(path.c_str(), 2, &block, nullptr));
  // A wrong exclusive-or byte.
  bytes = ReadFile(path);
  bytes[7] ^= 1;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<char*>(bytes.data()), static_cast<long>(bytes.size()));
  EXPECT_EQ(ReadDumpFileDir(path.c_str(), addresses, 4, &version, flags), -1);
  EXPECT_FALSE(LoadDumpEntry(path.c_str(), 0, &block, nullptr));
}

TEST_F(DumpFile, AnUnopenableFileIsAFailureNotAnEmptyMemory) {
  SimMeter& m = sim.meters[2];
  m.endByte = 500;
  EXPECT_EQ(WriteDeviceDumpEntry(link, 2, "/nonexistent-folder/x/dump.k75", 0, 0x01031300, nullptr, 2), -1);
  m.endByte = 0;
  EXPECT_EQ(WriteDeviceDumpEntry(link, 2, path.c_str(), 0, 0x01031300, nullptr, 2), 0);
}


// Builds the file a dump of the simulated meters must give, from the
// simulator's memory and the meters' answers as the test knows them.
std::vector<uint8_t> ExpectedEntry(const SimMeter& m, int address, int blocks, int first, int32_t lastDigit,
                                   int32_t firmware, int cls, const BusClockRecord& clock) {
  std::vector<uint8_t> h(128, 0);
  auto put = [&](int at, int64_t v, int n) {
    for (int i = 0; i < n; ++i) h[static_cast<size_t>(at + i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(0, blocks, 2);
  put(2, address, 2);
  put(4, lastDigit, 4);
  put(8, firmware, 4);
  if (cls != 1) {
    put(12, 54321, 4);  // parameter 5: digits 1 to 5 least significant first, x 10^5 / 10^5
    put(16, 9000, 4);   // parameter 4: 900000 / 10^5 x 10^3
    put(20, (5 + 2 * 16) * 10, 4);
    put(24, (3 + 1 * 16) * 10 + 200, 4);
  }
  uint8_t c[kBusClockRecordSize];
  PackBusClockRecord(clock, c);
  std::copy(c, c + kBusClockRecordSize, h.begin() + 28);
  if (firmware >= 0x1031300 && cls >= 2) put(62, -5, 2);
  put(64, cls, 2);
  put(66, m.mode, 2);
  std::vector<uint8_t> e = h;
  e.insert(e.end(), h.begin(), h.end());
  for (int i = 0; i < blocks; ++i) {
    const int b = (first + i) % 992;
    e.insert(e.end(), m.memory.begin() + 128 * b, m.memory.begin() + 128 * (b + 1));
  }
  return e;
}

TEST_F(DumpFile, AllMetersAreDumpedByteForByte) {
  SimMeter& a = sim.meters[2];  // with an adaptor, memory wrapped from block 980
  FillMemory(a, 3);
  a.adaptor = true;
  a.segment = 30;  // start 960: the memory starts at a segment boundary
  a.endByte = 3 * 4096 + 20 * 128;  // end in segment 3: wrapped
  SimMeter& b = sim.meters[5];  // no adaptor, five blocks
  FillMemory(b, 9);
  b.endByte = 4 * 128 + 40;
  b.halfDigit = true;
  b.numbers[1][0] = 0x03;
  sim.meters[7].kind = 12;  // not a memory meter: no entry, no mask bit
  uint32_t mask = 3;
  std::vector<uint8_t> prepared(20, 0x11);
  PreparedDumpEntry p{101, 20, prepared.data()};
  ASSERT_EQ(AllK75toFile(link, path.c_str(), &mask, 0, 1, &p), 3);
  EXPECT_EQ(mask, 0u);

  // The expected file: head, the prepared entry, then the two meters.
  std::vector<uint8_t> want = {'K', '7', '5', 'D', 'A', 'T', 'A', 0, 5, 0};
  for (int i = 0; i < 7; ++i) want[7] ^= want[static_cast<size_t>(i)];
  std::vector<uint8_t> ph(128, 0);
  ph[0] = 1;
  ph[2] = 101;
  ph[4] = 20;
  want.insert(want.end(), ph.begin(), ph.end());
  want.insert(want.end(), ph.begin(), ph.end());
  want.insert(want.end(), prepared.begin(), prepared.end());
  want.insert(want.end(), 108, 0);
  // Meter 2: end 0x3A00 below start 960 x 128: (digits + 255) / 256 + (31 - 30) x 32 blocks.
  const int32_t digits2 = (3 * 4096 + 20 * 128) * 2;
  const int blocks2 = (digits2 + 255) / 256 + 32;
  auto e2 = ExpectedEntry(a, 2, blocks2, 960, digits2 + 32 * 256 - 1, 0x01031300, 2, BusClocks()[2]);
  want.insert(want.end(), e2.begin(), e2.end());
  const int32_t digits5 = (4 * 128 + 40) * 2 + 1;
  auto e5 = ExpectedEntry(b, 5, (digits5 + 255) / 256, 0, digits5 - 1, 0x01031300, 2, BusClocks()[5]);
  want.insert(want.end(), e5.begin(), e5.end());
  EXPECT_EQ(int32_t(BusClocks()[2].Counter0), 0x1000);
  const auto got = ReadFile(path);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i]) {
      ADD_FAILURE() << "first difference at byte " << i << ": " << int(got[i]) << " not " << int(want[i]);
      break;
    }
  // The adaptor read 960..991 (32 blocks: 16 + 16), then from 0.
  const auto counts = PageCounts();
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ(counts[0], 16);
  EXPECT_EQ(a.speedWrites.front(), std::make_pair(2, 2));
  EXPECT_EQ(a.speedWrites.back(), std::make_pair(2, 1));  // its own speed again
}

TEST_F(DumpFile, AMeterWithAnImpossibleStartSegmentFailsTheDump) {
  // The first meter dumps; the second reports start segment 35, which no
  // ring has: it is not passed over as empty, the dump fails after one entry.
  SimMeter& a = sim.meters[2];
  FillMemory(a, 3);
  a.endByte = 2 * 128;
  SimMeter& b = sim.meters[4];
  FillMemory(b, 4);
  b.endByte = 2 * 128;
  b.segment = 35;
  uint32_t mask = 3;
  EXPECT_EQ(AllK75toFile(link, path.c_str(), &mask, 0, 0, nullptr), 1001);
  uint8_t addresses[4];
  int32_t flags[4];
  uint16_t version = 0;
  EXPECT_EQ(ReadDumpFileDir(path.c_str(), addresses, 4, &version, flags), 1);
  EXPECT_EQ(addresses[0], 2);
}

TEST_F(DumpFile, PageCountsStopAtTheRingsEndAndGrowAfterFirstAttempts) {
  SimMeter& m = sim.meters[3];
  FillMemory(m, 5);
  m.adaptor = true;
  m.segment = 0;
  m.endByte = 40 * 128;
  // Start the read at block 980 by dumping through the pages directly.
  std::vector<uint8_t> pages(16 * 128);
  int count = 12;
  m.pageFailures = 1;
  EXPECT_EQ(ReadAdaptorPages(link, 3, 980, &count, pages.data()), 1);
  EXPECT_EQ(count, 12);
  EXPECT_EQ(std::vector<uint8_t>(pages.begin(), pages.begin() + 128),
            std::vector<uint8_t>(m.memory.begin() + 980 * 128, m.memory.begin() + 981 * 128));
  // A whole dump of 40 blocks from 0: 16, 16, 8.
  sim.frames.clear();
  EXPECT_EQ(WriteDeviceDumpEntry(link, 3, path.c_str(), 0, 0x01031300, nullptr, 2), 40 * 128);
  EXPECT_EQ(PageCounts(), (std::vector<int>{16, 16, 8}));
  // A page that failed once: the count is kept, not doubled.
  sim.frames.clear();
  m.pageFailures = 1;
  m.endByte = 6 * 128;
  EXPECT_EQ(WriteDeviceDumpEntry(link, 3, path.c_str(), 1, 0x01031300, nullptr, 2), 6 * 128);
  EXPECT_EQ(PageCounts(), (std::vector<int>{6, 6}));
}

TEST_F(DumpFile, AFailedMeterIsCutOffTheFile) {
  SimMeter& m = sim.meters[2];
  FillMemory(m, 1);
  m.endByte = 3 * 128;
  std::vector<uint8_t> data(10, 1);
  PreparedDumpEntry p{101, 10, data.data()};
  ASSERT_EQ(WriteDumpEntry(path.c_str(), p, 0), 1);
  const auto before = ReadFile(path);
  int calls = 0;
  static int* counter;
  counter = &calls;
  // Cancel after the first block.
  EXPECT_EQ(WriteDeviceDumpEntry(link, 2, path.c_str(), 1, 0x01031300,
                                 [](int, double) { return ++*counter >= 2 ? 1 : 0; }, 2),
            -1);
  EXPECT_EQ(ReadFile(path), before);
  // A meter that stops answering half way.
  link.device = [&](ScriptedLink& l, const uint8_t* d, int n) {
    if (sim.frames.size() > 8) return;
    sim.Handle(l, d, n);
  };
  sim.frames.clear();
  EXPECT_EQ(WriteDeviceDumpEntry(link, 2, path.c_str(), 1, 0x01031300, nullptr, 2), -1);
  EXPECT_EQ(ReadFile(path), before);
  uint32_t mask = 1;
  link.device = nullptr;
  EXPECT_EQ(AllK75toFile(link, path.c_str(), &mask, 1, 0, nullptr), -1);  // no meter answers at all
  EXPECT_EQ(ReadFile(path), before);
}

// ---- family R entries

std::string g_decodedPath;
int FakeDecoder(const char* textPath, uint8_t* block, int offset, int length) {
  g_decodedPath = textPath;
  // As the driver's decoders do: the head of the block unchanged, then the text.
  std::ofstream file(textPath, std::ios::binary);
  file.write(reinterpret_cast<const char*>(block), offset);
  file << "offset=" << offset << " length=" << length << " " << block[offset];
  return 1;
}
int FailingDecoder(const char*, uint8_t*, int, int) { return -2; }
int g_message = 0;
void Message(int id, int value) { g_message = id * 1000 + (value < 0 ? -value : value); }

TEST_F(DumpFile, FamilyREntriesAreDecodedAndTracedOnlyWhileTracing) {
  DumpFileOptions().FamilyR = 1;
  const std::string folder = ::testing::TempDir();
  DumpFileOptions().TempFolder = folder.c_str();
  const std::string traceFolder = folder + "vxltrace_" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "_";
  DumpFileOptions().TraceFolder = traceFolder.c_str();
  std::remove((traceFolder + "VXL_data.bin").c_str());
  std::remove((traceFolder + "vxl_mem.txt").c_str());
  DumpFileOptions().DecodeEnergy = FakeDecoder;
  DumpFileOptions().DecodeUltra = FailingDecoder;
  DumpFileOptions().Message = Message;
  // A text image: head, identification, marker, memory data.
  std::vector<uint8_t> image(44, 0);
  std::memcpy(image.data(), "K74C01", 6);
  const std::string idn = "VXL ENERGY";
  image.insert(image.end(), idn.begin(), idn.end());
  image.push_back(0);
  const std::string marker = "RECVMV:\r\n";
  image.insert(image.end(), marker.begin(), marker.end());
  image.push_back('Q');
  PreparedDumpEntry e{101, static_cast<int32_t>(image.size()), image.data()};
  ASSERT_EQ(WriteDumpEntry(path.c_str(), e, 0), 1);
  const auto file = ReadFile(path);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 7), "VXLDATA");
  std::vector<uint8_t> block;
  ASSERT_TRUE(LoadDumpEntry(path.c_str(), 0, &block, nullptr));
  const std::string text(block.begin(), block.end());
  // The decoder's file is the new text image: the head with its tag at 4 and
  // both length fields telling the size less the first field, then the text.
  const size_t head = 4 + 44 + idn.size() + 1 + 9;
  EXPECT_EQ(text.substr(4, 6), "K74C01");
  EXPECT_EQ(text.substr(head), "offset=" + std::to_string(head) + " length=" + std::to_string(image.size() + 4) + " Q");
  int32_t first, second;
  std::memcpy(&first, block.data(), 4);
  std::memcpy(&second, block.data() + 10, 4);
  EXPECT_EQ(first, static_cast<int32_t>(text.size() - 4));
  EXPECT_EQ(second, first);
  EXPECT_FALSE(std::ifstream(g_decodedPath).good());  // the temporary file is gone
  EXPECT_FALSE(std::ifstream(traceFolder + "VXL_data.bin").good());
  EXPECT_FALSE(std::ifstream(traceFolder + "vxl_mem.txt").good());
  DumpFileOptions().TraceOn = 1;
  ASSERT_TRUE(LoadDumpEntry(path.c_str(), 0, &block, nullptr));
  EXPECT_TRUE(std::ifstream(traceFolder + "VXL_data.bin").good());
  EXPECT_TRUE(std::ifstream(traceFolder + "vxl_mem.txt").good());
  std::remove((traceFolder + "VXL_data.bin").c_str());
  std::remove((traceFolder + "vxl_mem.txt").c_str());
  // The other decoder fails: message 6073 with its result, no block.
  image[44 + idn.size() + 1 + 5] = 'P';
  PreparedDumpEntry e2{102, static_cast<int32_t>(image.size()), image.data()};
  ASSERT_EQ(WriteDumpEntry(path.c_str(), e2, 1), 1);
  EXPECT_FALSE(LoadDumpEntry(path.c_str(), 1, &block, nullptr));
  EXPECT_EQ(g_message, 6073002);
  // Any other marker: loaded as it is.
  image[44 + idn.size() + 1 + 5] = 'X';
  PreparedDumpEntry e3{103, static_cast<int32_t>(image.size()), image.data()};
  ASSERT_EQ(WriteDumpEntry(path.c_str(), e3, 1), 1);
  ASSERT_TRUE(LoadDumpEntry(path.c_str(), 2, &block, nullptr));
  EXPECT_EQ(block[4], 'K');
  DumpFileOptions() = DumpOptions();
}

}  // namespace
