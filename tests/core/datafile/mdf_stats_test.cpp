// The overall statistics that a saved part or a cut of a data file carries
// in its format record: those of the records it holds, not those of the
// whole file it came from.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_save.h"
#include "tests/core/datafile/mdf_test_support.h"

namespace {

using mdf_test::MdfFixture;

// LONG.MDF (tests/fixtures/independent), written by a writer made apart from
// the program: 2000 records 1 s apart, channel 1 a sine of 1 V, channel 2 a
// ramp of k x 10 / 1999 V at record k. Its format record holds the whole
// file's statistics: -1, 0 and 1 V; 0, 5 and 10 V.
//
// Records 360 to 380 as part_statistics.py beside the fixture reads them
// from the records (a reader of the file format alone): channel 1 minimum
// -0.58779, mean 0.4317610, maximum 1.00000; channel 2 minimum 1.79652, mean
// 1.8509262, maximum 1.90095. The means are stored in the six digits of the
// samples' form: 0.43176 and 1.85093.
struct Statistics {
  double low, mean, high;
};
constexpr Statistics kPartChannel1 = {-0.58779, 0.43176, 1.0};
constexpr Statistics kPartChannel2 = {1.79652, 1.85093, 1.90095};
constexpr Statistics kWholeChannel1 = {-1.0, 0.0, 1.0};
constexpr Statistics kWholeChannel2 = {0.0, 5.0, 10.0};

class MdfStatsTest : public MdfFixture {
 protected:
  std::string Fixture() {
    const std::string path = dir.File("LONG.MDF");
    std::filesystem::copy_file(
        std::filesystem::path(VT_SOURCE_ROOT) / "tests" / "fixtures" / "independent" / "LONG.MDF", path);
    return path;
  }
  // The statistics that opening the data gave a channel (the published
  // minimum, mean and maximum, in millivolts, the base unit of the voltage
  // ranges), against the expected ones in volts.
  void ExpectStatistics(int channel, const Statistics& want) {
    SCOPED_TRACE(testing::Message() << "channel " << channel + 1);
    const ChannelRecord& c = ChannelModel().Channels->Published(channel);
    EXPECT_NEAR(c.Slots[0].Value / 1000, want.low, 1e-9);
    EXPECT_NEAR(c.Slots[1].Value / 1000, want.mean, 1e-9);
    EXPECT_NEAR(c.Slots[2].Value / 1000, want.high, 1e-9);
  }
};

TEST_F(MdfStatsTest, ASavedPartCarriesItsOwnStatistics) {
  const std::string path = Fixture();
  ASSERT_TRUE(Open(path));
  ASSERT_EQ(Recording().recordCount, 2000);
  ExpectStatistics(0, kWholeChannel1);
  ExpectStatistics(1, kWholeChannel2);

  // The whole file saved unchanged keeps its bytes, and so its statistics.
  host->saveNames = {dir.File("WHOLE.MDF")};
  ASSERT_EQ(SaveDataAs(nullptr, 0, 0, 2000), kSaveDone);
  ASSERT_TRUE(Open(dir.File("WHOLE.MDF")));
  ExpectStatistics(0, kWholeChannel1);
  ExpectStatistics(1, kWholeChannel2);

  ASSERT_TRUE(Open(path));
  host->saveNames = {dir.File("PART.MDF")};
  ASSERT_EQ(SaveDataAs(nullptr, 0, 360, 21), kSaveDone);
  ASSERT_TRUE(Open(dir.File("PART.MDF")));
  ASSERT_EQ(Recording().recordCount, 21);
  ExpectStatistics(0, kPartChannel1);
  ExpectStatistics(1, kPartChannel2);
  EXPECT_TRUE(host->messages.empty());
}

// Cutting the open file to records 360 to 380 (the front, then the back, as
// the cut commands do at the cursor) writes the same statistics.
TEST_F(MdfStatsTest, ACutFileCarriesItsOwnStatistics) {
  const std::string path = Fixture();
  ASSERT_TRUE(Open(path));
  host->saveNames = {path};
  CutRecords(-360);
  ASSERT_EQ(Recording().recordCount, 1640);
  CutRecords(20);
  ASSERT_EQ(Recording().recordCount, 21);
  ExpectStatistics(0, kPartChannel1);
  ExpectStatistics(1, kPartChannel2);
  ASSERT_TRUE(Open(path));
  ASSERT_EQ(Recording().recordCount, 21);
  ExpectStatistics(0, kPartChannel1);
  ExpectStatistics(1, kPartChannel2);
  EXPECT_TRUE(host->messages.empty());
}

}  // namespace
