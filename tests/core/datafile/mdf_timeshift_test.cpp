// The time-shifted image: channels with different time offsets merged into
// one time-ordered sequence, the shifted values interpolated.
#include "core/datafile/mdf_timeshift.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/text_ids.h"
#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_save.h"
#include "core/datafile/sample_codec.h"
#include "tests/core/datafile/mdf_test_support.h"

namespace {

using mdf_test::MdfFixture;
using mdf_test::TestHost;

// What one channel shows in an output record: sample k of the recording, the
// value halfway between samples k and k + 1, or nothing.
struct Expect {
  enum Kind { kSample, kHalfway, kEmpty } kind;
  int k;
};
constexpr Expect S(int k) { return {Expect::kSample, k}; }
constexpr Expect H(int k) { return {Expect::kHalfway, k}; }
constexpr Expect E = {Expect::kEmpty, 0};

struct OutputRecord {
  double time;
  Expect channels[3];
};

class MdfTimeShiftTest : public MdfFixture {
 protected:
  // Records `count` samples of the test host (times 0, 0.5, 1 ...), saves and
  // opens the file.
  void RecordAndOpen(int count) {
    Record(1000, count);
    SaveAndOpen();
  }
  void SaveAndOpen() {
    const std::string path = dir.File("shift.mdf");
    host->saveNames = {path};
    ASSERT_EQ(SaveRecording(nullptr, 0), kSaveDone);
    ASSERT_TRUE(Open(path));
  }
  // Records samples with the given times; values[i][c] fills all three lines
  // of channel c in sample i.
  void RecordValues(const std::vector<double>& times, const std::vector<std::array<SampleValue, 3>>& values) {
    // A new recording starts from a closed file state, as after the
    // dispatcher's close command.
    RecordSource(-1, 0, 0, 0);
    RecordSource(-2, 0, 0, 0);
    Recording() = RecordingInfo{};
    host->ringSize = 1000;
    Recording().state = 2;
    ASSERT_EQ(WriteRecordingRecords(0), 0);
    for (size_t i = 0; i < times.size(); ++i) {
      const int slot = host->tail;
      host->times[slot] = times[i];
      for (int c = 0; c < 3; ++c)
        for (int line = 0; line < 3; ++line) host->lines[c][slot][line] = values[i][c];
      host->tail = (host->tail + 1) % 150;
      ASSERT_EQ(WriteRecordingRecords(1), 0);
      host->Drain();
    }
    ASSERT_EQ(WriteRecordingRecords(-1), 0);
  }
  // Sets the offsets of channels 0 to 2 and rebuilds the image.
  void Shift(double a, double b, double c) {
    RecordingInfo& r = Recording();
    r.channelTimeOffsets[0] = a;
    r.channelTimeOffsets[1] = b;
    r.channelTimeOffsets[2] = c;
    ASSERT_EQ(GetDataRecord(-3, RecordBuffer(), 0), 0);
  }
  SampleValue Line(int n, int channel, int line) {
    uint8_t record[kMaxRecordBytes];
    EXPECT_EQ(GetDataRecord(n, record, 1), 1) << n;
    SampleValue v = {};
    const RecordingInfo& r = Recording();
    EXPECT_EQ(DecodeSampleField(&v, record + r.fieldOffsets[channel] + line * r.fieldLength), 0);
    return v;
  }
  double TimeOf(int n) {
    uint8_t record[kMaxRecordBytes];
    EXPECT_EQ(GetDataRecord(n, record, 1), 1) << n;
    return GetRecordTime(record);
  }
  static SampleValue Value(const char* text, int decPos, int range = 4, int state = kStateValid) {
    SampleValue v = {};
    v.State = state;
    v.Range = range;
    v.DecPos = decPos;
    std::snprintf(v.Text, sizeof v.Text, "%s", text);
    return v;
  }
  void ExpectOutputs(const std::vector<OutputRecord>& expected, const char* what) {
    ASSERT_EQ(Recording().recordCount, static_cast<int32_t>(expected.size())) << what;
    for (size_t n = 0; n < expected.size(); ++n) {
      EXPECT_NEAR(TimeOf(static_cast<int>(n)), expected[n].time, 1e-9) << what << " record " << n;
      for (int c = 0; c < 3; ++c) {
        const Expect e = expected[n].channels[c];
        for (int line = 0; line < 3; ++line) {
          const SampleValue v = Line(static_cast<int>(n), c, line);
          if (e.kind == Expect::kEmpty) {
            EXPECT_EQ(v.State, kStateEmpty) << what << " record " << n << " channel " << c;
            continue;
          }
          int32_t m = TestHost::Sample(e.k, c, line).Mantissa;
          if (e.kind == Expect::kHalfway) m += 500;  // samples differ by 1000
          EXPECT_EQ(v.State, kStateValid) << what << " record " << n << " channel " << c;
          EXPECT_EQ(v.Mantissa, m) << what << " record " << n << " channel " << c << " line " << line;
        }
      }
    }
  }
};

TEST_F(MdfTimeShiftTest, ShiftedGroupIsInterpolatedBetweenItsNeighbours) {
  RecordAndOpen(3);  // records at 0, 0.5 and 1 s
  Shift(0, 0.25, 0.25);
  EXPECT_EQ(Recording().timeShiftFlag, 1);
  // At 0 s the shifted group has no previous record, at 1.25 s the other
  // group has no records left.
  ExpectOutputs({{0.0, {S(0), E, E}},
                 {0.25, {H(0), S(0), S(0)}},
                 {0.5, {S(1), H(0), H(0)}},
                 {0.75, {H(1), S(1), S(1)}},
                 {1.0, {S(2), H(1), H(1)}},
                 {1.25, {E, S(2), S(2)}}},
                "offset 0.25");
  EXPECT_TRUE(host->messages.empty());

  // Back to no offsets: the file as it is.
  Shift(0, 0, 0);
  EXPECT_EQ(Recording().recordCount, 3);
  EXPECT_EQ(Recording().timeShiftFlag, 0);
  EXPECT_EQ(Line(1, 1, 1).Mantissa, TestHost::Sample(1, 1, 1).Mantissa);
}

TEST_F(MdfTimeShiftTest, GroupsMeetingAtOneTimeShareTheRecord) {
  RecordAndOpen(3);
  // Channels 0 and 2 in one group, channel 1 half a second later; the
  // variants reach the same groups by negative offsets and by rounding.
  struct Case {
    const char* what;
    double offsets[3];
  } cases[] = {
      {"positive", {0, 0.5, 0}},
      {"negative", {-0.5, 0, -0.5}},
      {"rounded to the unit", {0.0001, 0.50012, 0}},
  };
  for (const Case& c : cases) {
    Shift(c.offsets[0], c.offsets[1], c.offsets[2]);
    ExpectOutputs(
        {{0.0, {S(0), E, S(0)}}, {0.5, {S(1), S(0), S(1)}}, {1.0, {S(2), S(1), S(2)}}, {1.5, {E, S(2), E}}},
        c.what);
  }
}

TEST_F(MdfTimeShiftTest, InterpolationOfDifferentFormsAndStates) {
  // Two records at 0 and 1 s; channel 0 half a second after channels 1 and
  // 2, so that these are taken halfway between their records at 0.5 s.
  const SampleValue none = Value("", 0, 4, kStateNoValue);
  RecordValues({0, 1}, {{Value(" 0001.00", 4), Value(" 010.000", 3), Value(" 0500.00", 4, 3)},
                        {Value(" 0003.00", 4), Value(" 0015.00", 4), Value(" 0001.00", 4)}});
  SaveAndOpen();
  Shift(0.5, 0, 0);
  ASSERT_EQ(Recording().recordCount, 4);
  EXPECT_NEAR(TimeOf(1), 0.5, 1e-9);

  // 10.000 and 15.00 of one range: the coarser form, mantissa 1250.
  SampleValue v = Line(1, 1, 1);
  EXPECT_EQ(v.State, kStateValid);
  EXPECT_EQ(v.Mantissa, 1250);
  EXPECT_EQ(v.DecPos, 4);
  EXPECT_EQ(v.Range, 4);
  // 500 mV and 1 V: the volt range, (100 - 50) x 0.5 + 50 = 75.
  v = Line(1, 2, 1);
  EXPECT_EQ(v.Mantissa, 75);
  EXPECT_EQ(v.Range, 4);
  // Channel 0 at 1 s lies between its records at 0.5 and 1.5 s.
  v = Line(2, 0, 1);
  EXPECT_EQ(v.Mantissa, 200);

  // States: an invalid neighbour decides the value.
  struct Case {
    const char* what;
    SampleValue previous, current;
    int state;
    int32_t mantissa;
  } cases[] = {
      {"previous overload", Value("   0L", 0, 4, kStateOverload), Value(" 0001.00", 4), kStateOverload,
       kMantissaOverload},
      {"previous no value", none, Value(" 0001.00", 4), kStateEmpty, kMantissaNoValue},
      {"current overload", Value(" 0001.00", 4), Value("-  0L", 0, 4, kStateOverload), kStateOverload,
       kMantissaNegOverload},
      {"current no value", Value(" 0001.00", 4), none, kStateEmpty, kMantissaNoValue},
      {"negative, rounded toward zero", Value("-0010.00", 4), Value("-0020.00", 4), kStateValid, -1499},
  };
  for (const Case& c : cases) {
    RecordValues({0, 1}, {{Value(" 0001.00", 4), c.previous, c.previous},
                          {Value(" 0003.00", 4), c.current, c.current}});
    SaveAndOpen();
    Shift(0.5, 0, 0);
    ASSERT_EQ(Recording().recordCount, 4) << c.what;
    v = Line(1, 1, 1);
    EXPECT_EQ(v.State, c.state) << c.what;
    EXPECT_EQ(v.Mantissa, c.mantissa) << c.what;
  }
}

TEST_F(MdfTimeShiftTest, RecordTimesKeepTheirOrder) {
  // Two records with one time: the second is moved one time unit on.
  const SampleValue one = Value(" 0001.00", 4);
  RecordValues({0, 0, 1}, {{one, one, one}, {one, one, one}, {one, one, one}});
  SaveAndOpen();
  Shift(0, 0.25, 0.25);
  const std::vector<double> times = {0, 0.0005, 0.25, 0.2505, 1, 1.25};
  ASSERT_EQ(Recording().recordCount, static_cast<int32_t>(times.size()));
  for (size_t n = 0; n < times.size(); ++n) EXPECT_NEAR(TimeOf(static_cast<int>(n)), times[n], 1e-9) << n;
}

TEST_F(MdfTimeShiftTest, SavingWritesTheShiftedRecords) {
  RecordAndOpen(3);
  Shift(0, 0.25, 0.25);
  const std::string path = dir.File("shifted.mdf");
  host->saveNames = {path};
  ASSERT_EQ(SaveDataAs(nullptr, 0, 0, 6), kSaveDone);
  ASSERT_TRUE(Open(path));
  EXPECT_EQ(Recording().timeShiftFlag, 0);
  EXPECT_EQ(Recording().recordCount, 6);
  EXPECT_NEAR(TimeOf(5), 1.25, 1e-9);
  EXPECT_EQ(Line(1, 0, 1).Mantissa, TestHost::Sample(0, 0, 1).Mantissa + 500);
  EXPECT_EQ(Line(5, 0, 1).State, kStateEmpty);
}

TEST_F(MdfTimeShiftTest, FilesThatCannotBeShiftedResetTheOffsets) {
  RecordAndOpen(3);
  struct Case {
    const char* what;
    void (*spoil)(RecordingInfo&);
  } cases[] = {
      {"two blocks", [](RecordingInfo& r) { r.bNum = 2; }},
      {"live data", [](RecordingInfo& r) { r.state = 2; }},
      {"old type", [](RecordingInfo& r) { r.type = 3; }},
  };
  for (const Case& c : cases) {
    const RecordingInfo saved = Recording();
    c.spoil(Recording());
    Recording().channelTimeOffsets[1] = 0.5;
    host->messages.clear();
    std::vector<uint8_t> image;
    int32_t count = 0;
    EXPECT_EQ(BuildTimeShiftImage(kNoFile, &image, &count), 1) << c.what;
    EXPECT_TRUE(image.empty()) << c.what;
    EXPECT_EQ(Recording().channelTimeOffsets[1], 0.0) << c.what;
    EXPECT_EQ(host->messages, std::vector<int>{text_id::kMsgTimeShiftImpossible}) << c.what;
    Recording() = saved;
  }

  // A data set that is not exactly its records fails the same way.
  const RecordingInfo saved = Recording();
  std::filesystem::resize_file(Recording().fullPath, std::filesystem::file_size(Recording().fullPath) + 54);
  Recording().channelTimeOffsets[1] = 0.5;
  host->messages.clear();
  std::vector<uint8_t> image;
  int32_t count = 0;
  EXPECT_EQ(BuildTimeShiftImage(kNoFile, &image, &count), 0);
  EXPECT_EQ(Recording().channelTimeOffsets[1], 0.0);
  EXPECT_EQ(host->messages, std::vector<int>{text_id::kMsgTimeShiftImpossible});
  Recording() = saved;

  // One group needs no image and says nothing.
  host->messages.clear();
  for (double& offset : Recording().channelTimeOffsets) offset = 0.5;
  EXPECT_EQ(BuildTimeShiftImage(kNoFile, &image, &count), 1);
  EXPECT_TRUE(host->messages.empty());
}

}  // namespace
