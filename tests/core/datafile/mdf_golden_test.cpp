// Golden data files: small files of every physical-record form, written by
// the file code and kept in tests/fixtures/mdf. Each test builds its file
// again, compares it byte by byte with the kept one, checks the layout with
// its own arithmetic and reads the file back.
// VT_WRITE_GOLDEN=1 in the environment rewrites the kept files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/sample_codec.h"
#include "tests/core/datafile/mdf_test_support.h"

namespace {

using mdf_test::MdfFixture;

constexpr int kK74 = 26;
constexpr int kHeader = 157;
constexpr int kField = 5;  // family I: six digits

std::string GoldenPath(const char* name) {
  return (std::filesystem::path(VT_SOURCE_ROOT) / "tests" / "fixtures" / "mdf" /
          name)
      .string();
}

// Mantissa stored in slot s, line l of record r (-1: the format record).
int32_t SlotValue(int r, int s, int l) { return (r + 2) * 1000 + s * 10 + l; }

class MdfGoldenTest : public MdfFixture {
 protected:
  void SetUp() override {
    MdfFixture::SetUp();
    ChannelHost().SetSamplingInterval(1.0);
  }

  // Builds a data set (no text part) of the given layout with hand-placed
  // slot values, through the layout, codec and check-byte code.
  std::string Build(int bNum, int lChn, int vNum, uint32_t mask, int nrec) {
    RecordingInfo& r = Recording();
    r.state = 1;
    r.type = kK74;
    r.bNum = bNum;
    r.lChn = lChn;
    r.vNum = vNum;
    SetFileMask(mask);
    SetRecordLayout(mask);
    char header[256];
    std::string out(header, FormatDataHeader(header, nrec, kK74));
    const int p = r.physLength;
    const int slots = bNum * lChn;
    for (int rec = -1; rec < nrec; ++rec) {
      for (int u = 0; u < MdfGroupRecords(); ++u) {
        std::string phys(p, '\0');
        uint8_t* b = reinterpret_cast<uint8_t*>(&phys[0]);
        if (rec < 0) {
          PackChannelCodes(b, -1, 0, 0);
          for (int ch = 0; ch < 10; ++ch) PackChannelCodes(b, ch, 5, 'D');
        } else {
          PutDoubleLE(b, rec * 0.25);
        }
        for (int i = 0; i < 10 && u * 10 + i < slots; ++i) {
          const int s = u * 10 + i;
          for (int l = 0; l < vNum; ++l) {
            SampleValue v = {};
            v.State = kStateValid;
            v.Range = 4;
            v.DecPos = 0;
            std::snprintf(v.Text, sizeof v.Text, " %06d", SlotValue(rec, s, l));
            uint8_t field[6];
            PackReadingText(field, v);
            std::memcpy(b + 8 + (i * vNum + l) * kField, field, kField);
          }
        }
        SetRecordChecksum(b);
        out += phys;
      }
    }
    return out;
  }

  // Compares with the kept file (or rewrites it) and checks what every
  // reader relies on: the header, the size and the check bytes.
  void CheckGolden(const char* name, const std::string& bytes, int groupRecords, int phys, int nrec) {
    const std::string path = GoldenPath(name);
    if (std::getenv("VT_WRITE_GOLDEN")) vt_test::WriteBytes(path, bytes);
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_TRUE(vt_test::ReadBytes(path) == bytes) << name << " differs from the kept file";
    ASSERT_EQ(bytes.size(), static_cast<size_t>(kHeader + (nrec + 1) * groupRecords * phys));
    EXPECT_EQ(bytes.substr(0, 18), "K74F110 DATA FILE/");
    EXPECT_EQ(bytes.substr(kHeader - 2, 2), "\r\n");
    for (size_t at = kHeader; at < bytes.size(); at += phys) {
      unsigned sum = 0;
      for (int i = 0; i < phys; ++i) sum += static_cast<uint8_t>(bytes[at + i]);
      EXPECT_EQ(sum & 0xFF, 0u) << name << " record at " << at;
    }
  }

  // The range code and digits of the field at a byte position.
  static int32_t FieldAt(const std::string& bytes, size_t at, int range = 4) {
    const uint8_t* f = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    EXPECT_EQ(((f[0] | (f[1] << 8)) >> 4) & 0x7F, range);
    int32_t m = 0;
    for (int k = 0; k < 6; ++k) m = m * 10 + GetReadingDigit(f, k);
    return m;
  }

  int32_t MainValue(int n, int channel) {
    uint8_t record[kMaxRecordBytes];
    EXPECT_EQ(GetDataRecord(n, record, 1), 1);
    SampleValue v = {};
    EXPECT_EQ(DecodeSampleField(&v, record + Recording().fieldOffsets[channel] + kField), 0);
    return v.Mantissa;
  }

  void ReadBack(const std::string& bytes) {
    const std::string path = dir.File("golden.mdf");
    vt_test::WriteBytes(path, bytes);
    ASSERT_TRUE(Open(path));
  }
};

TEST_F(MdfGoldenTest, LiveRecording) {
  // The writer's own form: one block, three value lines, one physical record.
  // Channels 1 and 2 carry statistics at the end; channel 3 has none.
  for (int ch = 0; ch < 2; ++ch)
    for (int line = 0; line < 3; ++line)
      ChannelModel().Channels->Working(ch).Slots[line] = mdf_test::TestHost::Sample(90 + line, ch, line);
  Record(4, 4);
  const std::string bytes = vt_test::ReadBytes(Recording().fullPath);
  CheckGolden("live_b1_l3_v3.mdf", bytes, 1, 54, 4);
  // A host that gives each channel's lines side by side (as the program's
  // does) gets the kept file too.
  host->linesSideBySide = true;
  host->sampleNumber = 0;
  host->head = host->tail = 0;
  Record(4, 4);
  host->linesSideBySide = false;
  EXPECT_TRUE(vt_test::ReadBytes(Recording().fullPath) == vt_test::ReadBytes(GoldenPath("live_b1_l3_v3.mdf")))
      << "lines side by side";
  // The header line, field by field in its fixed widths.
  EXPECT_EQ(bytes.substr(0, kHeader),
            "K74F110 DATA FILE/Date = 2021.09.09 01:46:40/Chan = 0000000111/BNum = 001/LChn = 003/VNum = 3"
            "/Rate =1.00e+00/NRec = 00000004 /Trig = 00 0 99:00:00 00000000\r\n");
  // The format record: channel codes (six digits: code 2; DC: code 2 for
  // channels with a mean, 0 for channel 3), zero bytes to the end of the
  // prefix, then minimum, mean and maximum of each channel.
  EXPECT_EQ(bytes.substr(kHeader, 8), std::string("\xAA\x02\0\0\0\0\0\0", 8));
  for (int ch = 0; ch < 2; ++ch)
    for (int line = 0; line < 3; ++line)
      EXPECT_EQ(FieldAt(bytes, kHeader + 8 + (ch * 3 + line) * kField),
                mdf_test::TestHost::Sample(90 + line, ch, line).Mantissa);
  EXPECT_EQ(bytes.substr(kHeader + 8 + 6 * kField, 3 * kField), std::string(3 * kField, '\0'));
  // Record 2, channel 3 (slot 2), line 1 at 157 + 3 * 54 + 8 + (2 * 3 + 1) * 5.
  EXPECT_EQ(FieldAt(bytes, kHeader + 3 * 54 + 8 + 7 * kField, 3),
            mdf_test::TestHost::Sample(2, 2, 1).Mantissa);
  uint8_t time[8];
  std::memcpy(time, bytes.data() + kHeader + 3 * 54, 8);
  EXPECT_EQ(GetDoubleLE(time), 1.0);
  ReadBack(bytes);
  EXPECT_EQ(Recording().recordCount, 4);
  EXPECT_EQ(MainValue(3, 1), mdf_test::TestHost::Sample(3, 1, 1).Mantissa);
  // Opening restored the statistics and the coupling; channel 3's empty
  // lines were filled from record 0, and its empty mean named no range
  // whose coupling it could take.
  const ChannelRecord& first = ChannelModel().Channels->Published(0);
  EXPECT_EQ(first.Slots[kSlotMax].Mantissa, mdf_test::TestHost::Sample(92, 0, 2).Mantissa);
  EXPECT_EQ(DataChannelCoupling(0), 'D');
  const ChannelRecord& third = ChannelModel().Channels->Published(2);
  EXPECT_EQ(third.Slots[kSlotMean].Mantissa, mdf_test::TestHost::Sample(0, 2, 1).Mantissa);
  EXPECT_EQ(DataChannelCoupling(2), ' ');
}

// A host that gives its queue as one table (as the program's does) gets the
// kept file of the live recording too: the same statistics (channels 1 and 2;
// none for channel 3) and samples.
TEST_F(MdfGoldenTest, LiveRecordingFromTheQueueTable) {
  for (int ch = 0; ch < 3; ++ch)
    for (int line = 0; line < 3; ++line)
      ChannelModel().Channels->Working(ch).Slots[line] =
          ch < 2 ? mdf_test::TestHost::Sample(90 + line, ch, line) : SampleValue{};
  host->linesInTable = true;
  Record(4, 4);
  host->linesInTable = false;
  EXPECT_TRUE(vt_test::ReadBytes(Recording().fullPath) ==
              vt_test::ReadBytes(GoldenPath("live_b1_l3_v3.mdf")));
}

TEST_F(MdfGoldenTest, TwoPhysicalRecordsPerGroup) {
  // Twelve slots: slots 10 and 11 lie in the group's second physical record.
  const std::string bytes = Build(1, 12, 3, 0x201, 3);
  const int phys = 8 + 10 * 3 * kField + 1;
  CheckGolden("group_b1_l12_v3.mdf", bytes, 2, phys, 3);
  // Slot 11 of record 1: group 2, second physical record, position 1.
  const size_t slot11 = kHeader + (2 * 2 + 1) * phys + 8 + 1 * 3 * kField + kField;
  EXPECT_EQ(FieldAt(bytes, slot11), SlotValue(1, 11, 1));
  ReadBack(bytes);
  // The slot map leaves channel n on slot n: channel 10 reads slot 9.
  EXPECT_EQ(MainValue(1, 0), SlotValue(1, 0, 1));
  EXPECT_EQ(MainValue(1, 9), SlotValue(1, 9, 1));
  Recording().slotMap[9] = 11;
  DropRecordCache();
  EXPECT_EQ(MainValue(1, 9), SlotValue(1, 11, 1));
}

TEST_F(MdfGoldenTest, OneValueLinePerSlot) {
  const std::string bytes = Build(1, 3, 1, 0x7, 3);
  const int phys = 8 + 3 * kField + 1;
  CheckGolden("single_b1_l3_v1.mdf", bytes, 1, phys, 3);
  ReadBack(bytes);
  uint8_t record[kMaxRecordBytes];
  ASSERT_EQ(GetDataRecord(2, record, 1), 1);
  // The one field fills all three lines of the logical record.
  for (int line = 0; line < 3; ++line) {
    SampleValue v = {};
    ASSERT_EQ(DecodeSampleField(&v, record + Recording().fieldOffsets[1] + line * kField), 0);
    EXPECT_EQ(v.Mantissa, SlotValue(2, 1, 0));
  }
  // In the format record it is the mean only; minimum and maximum are empty.
  const ChannelRecord& rec = ChannelModel().Channels->Published(1);
  EXPECT_EQ(rec.Slots[kSlotMean].Mantissa, SlotValue(-1, 1, 0));
  EXPECT_EQ(rec.Slots[kSlotMin].State, kStateValid);  // filled from record 0
  EXPECT_EQ(rec.Slots[kSlotMin].Mantissa, SlotValue(0, 1, 0));
}

TEST_F(MdfGoldenTest, TwoBlocks) {
  const std::string bytes = Build(2, 3, 3, 0x7, 3);
  const int phys = 8 + 6 * 3 * kField + 1;
  CheckGolden("blocks_b2_l3_v3.mdf", bytes, 1, phys, 3);
  ReadBack(bytes);
  EXPECT_EQ(MainValue(0, 2), SlotValue(0, 2, 1));
  Recording().blockSelector = 1;
  EXPECT_EQ(MainValue(0, 2), SlotValue(0, 5, 1));
  Recording().blockSelector = 2;  // no third block: an error, not a stray read
  uint8_t record[kMaxRecordBytes];
  EXPECT_EQ(GetDataRecord(0, record, 1), -1);
}

}  // namespace
