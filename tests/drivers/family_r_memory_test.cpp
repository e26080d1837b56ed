// Family R memory information, block read-out and the logger block scan.
#include <gtest/gtest.h>

#include <vector>

#include "drivers/family_r/vxl_memory.h"
#include "tests/drivers/fake_vxl_meter.h"
#include "tests/test_support.h"

using vt_test::FakeMeter;

namespace {

// Checks how much meter memory counts as used, where a read-out ends and how the image reaches the
// caller. Most tests give a FakeMeter its answers and memory bytes, scan it, and then call the
// memory functions with a device number that starts at 1. MemRead appends to a growing block
// behind the bytes already there, and the block can be told to refuse growth. The size and logger
// scan tests need no meter.
class VectorBlock : public VxlImageBlock {
 public:
  std::vector<uint8_t> Bytes;
  int Fail = 0;
  // Growing keeps the bytes already read and fills the rest with zeros. It may move the storage,
  // so a pointer from an earlier call must not be used afterwards.
  uint8_t* Resize(int total) override {
    if (Fail) return nullptr;
    Bytes.resize(total, 0);
    return Bytes.data();
  }
};

class VxlMemoryTest : public vt_test::VxlFixture {
 protected:
  void SetUp() override {
    vt_test::VxlFixture::SetUp();
    // An existing image file would be read instead of the meter, so the tests start with a name
    // that does not exist.
    VxlSpecDataPath() = "no-such-file.bin";
  }
};

TEST(VxlMemorySize, PercentOfThePartIsCappedAtThePart) {
  EXPECT_EQ(FlashPartSize("FLASH AT45DB161B"), 2162688);
  EXPECT_EQ(FlashPartSize("AT45DB011B"), 135168);
  EXPECT_EQ(FlashPartSize("AT45DB999"), 0);
  // The percentage is raised by 0.1 and the result cut: 0.1 % of 135168 is 135.168, giving 135,
  // and 50.1 % gives 67719.
  EXPECT_EQ(MemoryInUse(0.0, 135168), 135);
  EXPECT_EQ(MemoryInUse(50.0, 135168), 67719);
  // 100 % would be 100.1 % of the part.
  EXPECT_EQ(MemoryInUse(100.0, 135168), 135168);
  EXPECT_EQ(MemoryInUse(100.05, 2162688), 2162688);
}

TEST(VxlLoggerScan, RecordsAcrossBlocksSplitTypeBytesAndShortPieces) {
  struct Case {
    const char* what;
    std::vector<uint8_t> memory;
    int used;
  };
  std::vector<uint8_t> split(300, 0);
  // Records of 127 bytes fill the first block to its last byte; the type
  // byte of the next record sits at 127, its length byte at 128.
  split[0] = 2, split[1] = 125;
  // A record takes its type byte, its length byte and as many bytes as the length says. This one
  // starts at 127 and takes 2 + 3 bytes, so the end mark is at 132 and 133 bytes are used, mark
  // included.
  split[127] = 2, split[128] = 3;
  split[132] = 0xFF;
  std::vector<uint8_t> spanning(400, 0);
  spanning[0] = 1, spanning[1] = 250;  // runs into the third block
  spanning[252] = 0xFF;
  std::vector<uint8_t> shortLast(150, 0);
  shortLast[0] = 1, shortLast[1] = 125;  // ends at 127
  shortLast[127] = 4, shortLast[128] = 200;  // runs past the memory
  Case cases[] = {
      {"split type byte", split, 133},
      {"spanning record", spanning, 253},
      {"short last piece", shortLast, 150},
  };
  for (const Case& c : cases) {
    // One scanner serves all pieces of a case, because it must remember a record that continues in
    // the next piece.
    LoggerBlockScan scan;
    int total = 0;
    bool end = false;
    for (size_t at = 0; at < c.memory.size() && !end; at += 128) {
      int piece = static_cast<int>(std::min<size_t>(128, c.memory.size() - at));
      int used = 0;
      end = scan.Scan(c.memory.data() + at, piece, &used);
      total += used;
    }
    EXPECT_EQ(total, c.used) << c.what;
  }
}

TEST_F(VxlMemoryTest, MemInfAnswers) {
  FakeMeter meter;
  meter.Answers["TYPE:MEM?"] = "AT45DB011B";
  meter.Answers["OCC:MEM?"] = "0.0";
  meter.Memory = {0xFF, 1, 2, 3};
  ASSERT_EQ(Scan({&meter}), 1);
  // A first byte of 0xFF means empty memory and gives 0. With any data there, even an occupancy of
  // 0.0 gives 135.
  EXPECT_EQ(MemInf(1), 0);
  meter.Memory[0] = 0;
  EXPECT_EQ(MemInf(1), 135);
  meter.Answers["OCC:MEM?"] = "100.2";
  EXPECT_EQ(MemInf(1), -1);
  meter.Answers["OCC:MEM?"] = "many";
  EXPECT_EQ(MemInf(1), -1);
  meter.Answers["TYPE:MEM?"] = "unknown";
  EXPECT_EQ(MemInf(1), -1);
  EXPECT_EQ(MemInf(0), -1);
  EXPECT_EQ(MemInf(2), -1);
}

TEST_F(VxlMemoryTest, FixedRecordMemoryEndsAtTheFirstFreeRecord) {
  FakeMeter meter;
  meter.Answers["TYPE:MEM?"] = "AT45DB011B";
  meter.Answers["OCC:MEM?"] = "0.2";
  meter.Memory.assign(400, 0x11);
  meter.Memory[70] = 0xFF;
  ASSERT_EQ(Scan({&meter}), 1);
  VectorBlock block;
  block.Bytes.assign(5, 'H');
  int32_t model = -1, length = 5;
  ASSERT_EQ(MemRead(1, &model, block, &length, nullptr, nullptr), 1);
  EXPECT_EQ(model, 3);
  // The free record starts at 70 and is not counted, so the total is the 5 bytes already in the
  // block plus 70.
  EXPECT_EQ(length, 75);
  EXPECT_EQ(block.Bytes.size(), 75u);
  EXPECT_EQ(block.Bytes[5], 0x11);
  // Cancelled by the progress callback, and a silent meter.
  length = 5;
  auto cancel = [](int, double, void*) { return 1; };
  EXPECT_EQ(MemRead(1, &model, block, &length, cancel, nullptr), 0);
  block.Fail = 1;
  length = 5;
  EXPECT_EQ(MemRead(1, &model, block, &length, nullptr, nullptr), 0);
}

TEST_F(VxlMemoryTest, LoggerMemoryIsReadUpToItsEndMark) {
  FakeMeter meter;
  meter.Identity = "MAKER,LOGGER,RV610,SW: 2.05";
  meter.Answers["TYPE:MEM?"] = "AT45DB011B";
  meter.Answers["OCC:MEM?"] = "1.0";
  meter.Memory.assign(1600, 0);
  // Thirty records of 2 + 8 bytes fill 0 to 299 and put the end mark at 300. Unlike the fixed
  // records, the mark is part of the image, hence 301 bytes.
  for (int at = 0; at < 300; at += 10) meter.Memory[at] = 2, meter.Memory[at + 1] = 8;
  meter.Memory[300] = 0xFF;
  ASSERT_EQ(Scan({&meter}), 1);
  VectorBlock block;
  block.Bytes.assign(3, 'H');
  int32_t model = 0, length = 3;
  std::vector<double> fractions;
  auto progress = [](int device, double fraction, void* context) {
    static_cast<std::vector<double>*>(context)->push_back(fraction);
    return 0;
  };
  ASSERT_EQ(MemRead(1, &model, block, &length, progress, &fractions), 1);
  EXPECT_EQ(model, 11);
  EXPECT_EQ(length, 3 + 301);
  // Three 128-byte blocks cover the 301 bytes, with one progress call for each.
  EXPECT_EQ(fractions.size(), 3u);
  EXPECT_EQ(block.Bytes[3 + 300], 0xFF);
}

TEST_F(VxlMemoryTest, AFullLoggerMemoryIsReadToThePartsLastByte) {
  FakeMeter meter;
  meter.Identity = "MAKER,LOGGER,RV620,SW: 2.05";
  meter.Answers["TYPE:MEM?"] = "AT45DB161B";
  meter.Answers["OCC:MEM?"] = "100.05";
  meter.Memory.assign(2162688, 0);
  // Records of 255 bytes leave no end mark. The last one starts at 2162655 and claims more than
  // the 33 bytes left, so the read must stop at the part's size.
  for (size_t at = 0; at + 1 < meter.Memory.size(); at += 255) meter.Memory[at] = 2, meter.Memory[at + 1] = 253;
  ASSERT_EQ(Scan({&meter}), 1);
  VectorBlock block;
  int32_t model = 0, length = 0;
  ASSERT_EQ(MemRead(1, &model, block, &length, nullptr, nullptr), 1);
  EXPECT_EQ(length, 2162688);
  EXPECT_EQ(block.Bytes.back(), meter.Memory.back());
}

TEST_F(VxlMemoryTest, ImageFileReplacesTheMeterMemory) {
  vt_test::TempDir dir;
  std::string path = dir.File("spec.bin");
  vt_test::WriteBytes(path, "ABCDEF");
  VxlSpecDataPath() = path.c_str();
  FakeMeter meter;
  // The meter has no answers for memory type or occupancy, so the read can succeed only from the
  // file.
  ASSERT_EQ(Scan({&meter}), 1);
  VectorBlock block;
  block.Bytes.assign(2, 'H');
  int32_t model = 0, length = 2;
  ASSERT_EQ(MemRead(1, &model, block, &length, nullptr, nullptr), 1);
  EXPECT_EQ(std::string(block.Bytes.begin(), block.Bytes.end()), "HHABCDEF");
  // The temporary file goes away with this test, so the path must not keep naming it.
  VxlSpecDataPath() = "no-such-file.bin";
}

TEST_F(VxlMemoryTest, IdentityDateTimeAndClearing) {
  FakeMeter a, b;
  b.Address = 2;
  a.Answers["DATE?"] = "12.12.26";
  a.Answers["TIME?"] = "21:00:00";
  a.Answers["DEL:MEM"] = "OK";
  b.Answers["DEL:MEM"] = "NO";
  ASSERT_EQ(Scan({&a, &b}), 2);
  // GetIdTime is given no buffer sizes, so the caller has to provide enough room.
  char identity[257], date[21], time[21];
  ASSERT_EQ(GetIdTime(1, identity, date, time), 1);
  EXPECT_STREQ(date, "12.12.26");
  // The second meter has no date or time answers, which makes the whole call fail.
  EXPECT_EQ(GetIdTime(2, identity, date, time), 0);
  EXPECT_EQ(ClearMem(5), 1);
  EXPECT_EQ(ClearMem(1), 1);
  EXPECT_EQ(ClearMem(-1), 0);
  // A meter that does not reply at all gives -1.
  b.Silent = true;
  EXPECT_EQ(ClearMem(2), -1);
}

}  // namespace
