// The lines, selections and buttons of the family K and O read-out dialog.
#include "readout/mem_readout_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/model/channel_model.h"
#include "core/model/time_base.h"

namespace {

// Checks how the global read-out state is turned into dialog lines, selections and button states,
// without a driver or a dialog. The fixture fills two directory entries by hand: entry 0 has
// events but no data points, entry 1 the reverse, so both kinds meet a record with content and one
// without. Selection calls write into these entries, and later checks in the same test read what
// earlier calls left there.
const DeviceLineTexts kTexts{"events", "data points", "spectrum", "Meter"};

// Packs the flags in the order events, data points, options, the order DeviceLine expects in its
// array.
std::string Device(int family, int address, int16_t events, int16_t points, int16_t options) {
  const int16_t flags[3] = {events, points, options};
  char line[200];
  DeviceLine(family, address, flags, kTexts, line, sizeof line);
  return line;
}

TEST(ReadoutDeviceLines, FamilyKListsTheKindsAFamilyOMeterItsAddress) {
  EXPECT_EQ(Device(kMemFamilyK, 5, 1, 0, 3), "  5. events, spectrum");
  EXPECT_EQ(Device(kMemFamilyK, 12, 1, 1, 0), " 12. events, data points");
  EXPECT_EQ(Device(kMemFamilyK, 7, 0, 0, 0), "  7. ---");
  EXPECT_EQ(Device(kMemFamilyO, 3, 0, 0, 0), "Meter   3.");
}

class ReadoutListsTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetMemReadout();
    MemReadoutState& s = MemReadout();
    s.MemDirCount = 2;
    s.MemFileCount = 1;
    std::snprintf(s.Shown[0], kMemPathSize, "site.MDN");
    MemDirEntry& a = s.Dir[0];
    a.RecordHeader[kMemDirRecordNumber] = 4;
    const uint32_t serial = 1234;
    std::memcpy(a.RecordHeader + kMemDirDeviceSerial, &serial, 4);
    a.HasEvents = 1;
    // The extra 0.75 s must not show: the line ends in 10:20:30, neither rounded up nor with a
    // fraction.
    a.EventTime = MakeTimeOf(2024, 3, 5, 10, 20, 30) + 0.75;
    a.HasData = 0;
    a.ItemCount = 2;
    MemDirEntry& b = s.Dir[1];
    // No serial is set for this entry, so its lines read "17." where entry 0 gives "4/1234".
    b.RecordHeader[kMemDirRecordNumber] = 17;
    b.HasEvents = 0;
    b.HasData = 1;
    b.DataTime = MakeTimeOf(2024, 3, 6, 8, 0, 0);
    b.ItemCount = 3;
  }
  std::string Line(int family, int kind, int index) {
    char line[200];
    RecordLine(family, kind, index, line, sizeof line);
    return line;
  }
};

TEST_F(ReadoutListsTest, RecordLinesOfEachKind) {
  EXPECT_EQ(Line(kMemFamilyK, kReadoutEvents, 0), "  4/1234 05.03.2024 10:20:30");
  EXPECT_EQ(Line(kMemFamilyK, kReadoutEvents, 1), " 17. ");
  // A record without the asked kind still gets a line, which ends after the number and a blank.
  // List index and directory index therefore stay the same.
  EXPECT_EQ(Line(kMemFamilyK, kReadoutDataPoints, 0), "     4/1234 ");
  // Data point lines are indented by three more blanks than event lines, which leaves room for the
  // mark set below.
  EXPECT_EQ(Line(kMemFamilyK, kReadoutDataPoints, 1), "    17. 06.03.2024 08:00:00");
  // No spectrum flag: no time.
  EXPECT_EQ(Line(kMemFamilyK, kReadoutSpectrum, 1), " 17. ");
  // Family O: index + 1, the file's display name and the record's date.
  const int32_t t = static_cast<int32_t>(GetEpoch1990() + static_cast<int64_t>(MakeTimeOf(2024, 3, 6, 8, 0, 0)));
  // The header keeps the time as 32-bit seconds shifted by GetEpoch1990(), so the model time needs
  // that shift before it is copied in.
  std::memcpy(MemReadout().Dir[1].RecordHeader + kMemDirRecordTime, &t, 4);
  MemReadout().Dir[1].FileIndex = 0;
  EXPECT_EQ(Line(kMemFamilyO, kReadoutDataPoints, 1), "    2- site.MDN 06.03.2024");
  char marked[] = "    17. x";
  // The mark replaces the first two blanks in place. The text keeps its length, so the exactly
  // sized array is large enough.
  MarkRecordLine(marked, true);
  EXPECT_EQ(std::string(marked), "\xBB\xBB  17. x");
}

TEST_F(ReadoutListsTest, SelectionsFollowTheListsButRecordsWithoutContentStayOut) {
  char lines[2] = {1, 1};
  // Record 1 holds no events: deselected.
  EXPECT_TRUE(TakeRecordSelection(kReadoutEvents, lines, 2));
  // The array is input and output: the refused line is set back to 0 for the caller.
  EXPECT_EQ(lines[1], 0);
  EXPECT_EQ(MemReadout().Dir[0].ItemSelected[0], 1);
  EXPECT_EQ(MemReadout().Dir[1].ItemSelected[0], 0);
  // Family K record 0 holds no data points: its items stay unselected.
  char items[3] = {1, 1, 0};
  EXPECT_EQ(TakeItemSelection(kMemFamilyK, 0, items, 2), 0);
  // Entry 0 came into the item call with ItemSelected[0] set by the event selection. That flag
  // must not pass for a selected data point.
  EXPECT_FALSE(AnyDataPointSelected());
  char more[3] = {0, 1, 1};
  // The result is the number of items taken: two of the three are set.
  EXPECT_EQ(TakeItemSelection(kMemFamilyK, 1, more, 3), 2);
  EXPECT_TRUE(AnyDataPointSelected());
}

TEST_F(ReadoutListsTest, ButtonsByModeKindAndRecord) {
  ReadoutButtons b = ReadoutButtonStates(kMemFamilyK, true, kReadoutEvents, true, 0, 0, false);
  EXPECT_TRUE(b.convert && b.exportDbf && b.exportText && b.kinds && b.addFile);
  EXPECT_FALSE(b.read || b.readFrom || b.daily || b.statistics);
  b = ReadoutButtonStates(kMemFamilyK, true, kReadoutSpectrum, true, 0, 0, false);
  EXPECT_TRUE(b.convert);
  EXPECT_FALSE(b.exportDbf || b.exportText);
  // Daily values need all three blocks.
  for (int k = 0; k < 3; ++k) {
    // Blocks 0 and 1 get length 10 and block 2 gets 0, so two filled blocks must not enable the
    // daily button.
    const int32_t length = k < 2 ? 10 : 0;
    std::memcpy(MemReadout().Dir[1].RecordHeader + kMemDirDailyLengths + 4 * k, &length, 4);
  }
  const int32_t stats = 5;
  // The statistics length is the fourth 32-bit value, 12 bytes after the first daily length. It
  // enables its button even while the daily one stays off.
  std::memcpy(MemReadout().Dir[1].RecordHeader + kMemDirDailyLengths + 12, &stats, 4);
  b = ReadoutButtonStates(kMemFamilyK, true, kReadoutDataPoints, false, 1, 0, false);
  EXPECT_FALSE(b.daily || b.convert);
  EXPECT_TRUE(b.statistics);
  // Device mode: read once a device is selected; family O has no date.
  b = ReadoutButtonStates(kMemFamilyO, false, kReadoutDataPoints, false, 0, 1, false);
  EXPECT_TRUE(b.read);
  EXPECT_FALSE(b.readFrom || b.convert || b.addFile);
  // With 64 directory entries no file can be added; the automatic mode
  // enables nothing.
  MemReadout().MemDirCount = 64;
  EXPECT_FALSE(ReadoutButtonStates(kMemFamilyK, true, kReadoutEvents, true, 0, 0, false).addFile);
  // With the count back at 2, this call differs from the first one only in its last argument, so a
  // disabled addFile comes from the automatic mode and not from a full directory.
  MemReadout().MemDirCount = 2;
  b = ReadoutButtonStates(kMemFamilyK, true, kReadoutEvents, true, 0, 0, true);
  EXPECT_FALSE(b.convert || b.addFile || b.exportDbf);
}

}  // namespace
