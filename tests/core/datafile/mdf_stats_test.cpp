// The overall statistics that a saved part or a cut of a data file carries
// in its format record: those of the records it holds, not those of the
// whole file it came from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_save.h"
#include "core/datafile/mdf_stats.h"
#include "core/datafile/sample_codec.h"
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

// A packed field of D digits: range code, decimal position, sign and the
// digit nibbles from digit 0 on, zeros after those given (a nibble above 9
// marks an overload or no value). 8 bytes, of which a record holds the first
// D / 2 + 2.
std::vector<uint8_t> PackedField(int digits, int code, int point, bool negative, std::vector<int> nibbles) {
  std::vector<uint8_t> f(8, 0);
  const unsigned word = (code & 0x7F) << 4 | (point & 0x0F) << 11 | (negative ? 0x8000u : 0u);
  f[0] = static_cast<uint8_t>(word);
  f[1] = static_cast<uint8_t>(word >> 8);
  nibbles.resize(static_cast<size_t>(digits), 0);
  for (int k = 0; k < digits; ++k) PutReadingDigit(f.data(), k, nibbles[static_cast<size_t>(k)]);
  return f;
}

// The D digits of a count, digit 0 first.
std::vector<int> DigitsOf(int digits, int64_t count) {
  std::vector<int> nibbles(static_cast<size_t>(digits));
  for (int k = digits - 1; k >= 0; --k, count /= 10)
    nibbles[static_cast<size_t>(k)] = static_cast<int>(count % 10);
  return nibbles;
}

// Record layouts of a group: blocks, channels a block, lines a slot and the
// channel mask.
struct Layout {
  int bNum, lChn, vNum;
  uint32_t mask;
};
constexpr Layout kLayouts[] = {{1, 3, 3, 0x7}, {1, 10, 3, 0x3FF}, {1, 3, 1, 0x7}, {2, 6, 3, 0x3F}};

// The open data: a recording of the selected family's type in this layout.
void UseLayout(const Layout& layout) {
  RecordingInfo& r = Recording();
  r = RecordingInfo{};
  r.state = 1;
  r.type = MdfFamilyType(ChannelModel().Family);
  r.bNum = layout.bNum;
  r.lChn = layout.lChn;
  r.vNum = layout.vNum;
  SetFileMask(layout.mask);
  SetRecordLayout(layout.mask);
}

// Where line `line` of slot `slot` lies in a group of the open data.
size_t FieldPlace(int slot, int line) {
  const RecordingInfo& r = Recording();
  return static_cast<size_t>(slot / 10) * r.physLength + r.prefixLength +
         static_cast<size_t>((slot % 10) * r.vNum + line) * r.fieldLength;
}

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

// Every layout of a group: the golden files of tests/fixtures/mdf built
// slot by slot (twelve slots in two physical records, one line a slot, two
// blocks) hold in
// slot s of record r, line l, the reading (r + 2) x 1000 + 10 s + l (no
// decimal point, six digits). Records 1 and 2 saved as a part: each slot of
// the format record holds line 0 of record 1, the mean of line 1 of both
// (3500 + 10 s + 1) and line 2 of record 2; with one line a slot (VNum 1)
// the one field is the mean, 3500 + 10 s. The channel codes stay.
TEST_F(MdfStatsTest, EveryLayoutOfAGroupCarriesItsStatistics) {
  struct Case {
    const char* name;
    int slots, lines, groupRecords;
  } const cases[] = {
      {"group_b1_l12_v3.mdf", 12, 3, 2},
      {"single_b1_l3_v1.mdf", 3, 1, 1},
      {"blocks_b2_l3_v3.mdf", 6, 3, 1},
  };
  constexpr int kField = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name);
    std::filesystem::copy_file(std::filesystem::path(VT_SOURCE_ROOT) / "tests" / "fixtures" / "mdf" / c.name,
                               path, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(Open(path));
    const std::string before = vt_test::ReadBytes(path);
    const std::string part = dir.File("part.mdf");
    host->saveNames = {part};
    ASSERT_EQ(SaveDataAs(nullptr, 0, 1, 2), kSaveDone);
    const std::string bytes = vt_test::ReadBytes(part);
    const size_t format = bytes.find("K74F110") + 157;
    const int phys = 8 + std::min(c.slots, 10) * c.lines * kField + 1;
    ASSERT_EQ(bytes.size(), format + 3 * c.groupRecords * static_cast<size_t>(phys));
    EXPECT_EQ(bytes.substr(format, 5), before.substr(before.find("K74F110") + 157, 5)) << "channel codes";
    auto field = [&](int slot, int line) {
      const uint8_t* f = reinterpret_cast<const uint8_t*>(bytes.data() + format + (slot / 10) * phys + 8 +
                                                          ((slot % 10) * c.lines + line) * kField);
      int32_t m = 0;
      for (int k = 0; k < 6; ++k) m = m * 10 + GetReadingDigit(f, k);
      return m;
    };
    for (int s = 0; s < c.slots; ++s) {
      SCOPED_TRACE(testing::Message() << "slot " << s);
      if (c.lines == 1) {
        EXPECT_EQ(field(s, 0), 3500 + 10 * s);
        continue;
      }
      EXPECT_EQ(field(s, 0), 3000 + 10 * s);
      EXPECT_EQ(field(s, 1), 3500 + 10 * s + 1);
      EXPECT_EQ(field(s, 2), 4000 + 10 * s + 2);
    }
    for (int u = 0; u < c.groupRecords; ++u) {
      unsigned sum = 0;
      for (int i = 0; i < phys; ++i) sum += static_cast<uint8_t>(bytes[format + u * phys + i]);
      EXPECT_EQ(sum & 0xFF, 0u) << "check byte of physical record " << u;
    }
    RecordSource(-1, 0, 0, 0);
  }
}

// The files of the old types hold their readings as text: a part's overall
// minimum and maximum are the fields of those readings, its mean is written
// as text in the field of its first sample, with that sample's range code.
// A file of type 3 (family A, 11-byte text fields, 3 V ranges) of one
// channel: records 1 to 3 hold the interval minimums 0.5, -0.75 and 2.5 V,
// the samples 1, 2 and 2.6 V and the maximums 1.5, 2.5 and 2.75 V: minimum
// -0.75 V, mean 1.8667 V (five digits of 1.86667), maximum 2.75 V.
TEST_F(MdfStatsTest, APartOfAnOldTypeCarriesItsOwnStatistics) {
  ChannelModel().Family = kFamilyA;
  M_Init();
  constexpr int kType = 3, kVolts = 2;
  // An old text field: a blank, the sign, six value characters, the
  // separator and the range code.
  auto field = [](const char* text) {
    char out[16];
    const bool negative = text[0] == '-';
    std::snprintf(out, sizeof out, " %c%-6s %02d", negative ? '-' : ' ', text + (negative ? 1 : 0), kVolts);
    return std::string(out, 11);
  };
  auto record = [&](double time, const char* low, const char* mean, const char* high) {
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "%19.2f", time);
    return std::string(prefix, 19) + field(low) + field(mean) + field(high) + std::string(2, '\0');
  };
  RecordingInfo& r = Recording();
  r.state = 1;
  r.type = kType;
  SetFileMask(0x1);
  SetRecordLayout(0x1);
  ASSERT_EQ(r.recordSize, 54);
  char header[256];
  std::string bytes(header, FormatDataHeader(header, 5, kType));
  bytes += record(0, "-3.0000", "0.0000", "3.0000");  // the whole file's statistics
  bytes += record(0, "-2.9000", "0.1000", "0.2000");
  bytes += record(1, "0.5000", "1.0000", "1.5000");
  bytes += record(2, "-0.7500", "2.0000", "2.5000");
  bytes += record(3, "2.5000", "2.6000", "2.7500");
  bytes += record(4, "-2.0000", "2.9000", "3.0000");
  const std::string path = dir.File("OLD.MDF");
  vt_test::WriteBytes(path, bytes);
  ASSERT_TRUE(Open(path));
  ASSERT_EQ(Recording().recordCount, 5);

  host->saveNames = {dir.File("OLDPART.MDF")};
  ASSERT_EQ(SaveDataAs(nullptr, 0, 1, 3), kSaveDone);
  ASSERT_TRUE(Open(dir.File("OLDPART.MDF")));
  ASSERT_EQ(Recording().recordCount, 3);
  const ChannelRecord& c = ChannelModel().Channels->Published(0);
  EXPECT_NEAR(c.Slots[0].Value, -750.0, 1e-9);  // in millivolts
  EXPECT_NEAR(c.Slots[1].Value, 1866.7, 1e-9);
  EXPECT_NEAR(c.Slots[2].Value, 2750.0, 1e-9);
  EXPECT_EQ(c.Slots[1].Range, kVolts);
  EXPECT_TRUE(host->messages.empty());
  ChannelModel().Family = kFamilyI;
  M_Init();
}

// The statistics read packed fields from their heads and digits, and count
// repeated readings without reading them again: the format record they
// write is byte for byte the one of the decoder reading every field. For
// the families of five, six and seven digits, slots of three lines and of
// one, groups of one and of two physical records: runs of groups whose
// slots hold readings of one form (plain and negative, the interval lines
// sometimes empty), of every kind a field can hold, or zeros and small
// readings of either sign, each slot kept from the group before now and
// then.
TEST_F(MdfStatsTest, PackedFieldsGiveTheDecodersStatistics) {
  for (int family : {kFamilyA, kFamilyI, kFamilyK, kFamilyO}) {
    ChannelModel().Family = family;
    M_Init();
    const SampleCodecFamily codec = CurrentCodecFamily();
    const int digits = codec.Digits;
    // Ranges of the family's table: two signed ones and an unsigned one.
    std::vector<int> signedRanges;
    int unsignedRange = -1;
    for (int code = 1; code < codec.FunctionCount - 1; ++code) {
      if (family == kFamilyA && (code == 7 || code == 20)) continue;
      if (codec.Functions[code].Signed)
        signedRanges.push_back(code);
      else if (unsignedRange < 0)
        unsignedRange = code;
    }
    ASSERT_GE(signedRanges.size(), 2u) << family;
    const int plain = signedRanges[0], other = signedRanges[1];
    int64_t top = 1;
    for (int k = 0; k < digits; ++k) top *= 10;
    auto field = [&](int code, int point, bool negative, std::vector<int> nibbles) {
      return PackedField(digits, code, point, negative, std::move(nibbles));
    };
    auto digitsOf = [&](int64_t count) { return DigitsOf(digits, count); };
    uint32_t seed = 99u + static_cast<uint32_t>(family);
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return seed >> 8;
    };
    auto count = [&] { return static_cast<int64_t>(next()) * 7919 % (top / 10); };
    // A reading of the one form: plain or negative; near zero: 0, 1 or 2,
    // with either sign.
    auto steady = [&] { return field(plain, 2, next() % 2, digitsOf(count())); };
    auto nearZero = [&] { return field(plain, 2, next() % 2, digitsOf(next() % 3)); };
    // A field of any kind.
    auto any = [&]() -> std::vector<uint8_t> {
      const std::vector<int> nines(static_cast<size_t>(digits), 9);
      switch (next() % 16) {
        case 0: return field(plain, 2, false, digitsOf(count()));
        case 1: return field(plain, 2, true, digitsOf(count()));
        case 2: return field(other, 1, next() % 2, digitsOf(count()));
        case 3: return field(unsignedRange, 3, true, digitsOf(count()));  // the sign is ignored
        case 4: return field(plain, 2, next() % 2, {15});                 // overload mark
        case 5: return field(plain, 2, next() % 2, nines);                // beyond the display limit
        case 6: return field(plain, 2, false, {1, 2, 10 + static_cast<int>(next() % 5)});  // no value
        case 7: return field(plain, 2, false, {1, 2, 3, 15});    // a later overload mark
        case 8: return field(0, 0, false, {});                   // empty
        case 9: return field(120, 1, false, digitsOf(count()));  // a range the table lacks
        case 10: return field(kLutRangeCode, 2, next() % 2, digitsOf(count()));
        case 11: return field(plain, 15, false, digitsOf(count()));  // a point beyond the range's
        case 12: return field(family == kFamilyA ? 7 : plain, 1, false, nines);
        case 13: return field(family == kFamilyA ? 20 : other, 1, true, nines);
        case 14: return field(plain, 2, false, digitsOf(0));
        default: return field(plain, 2, true, digitsOf(0));
      }
    };
    for (const Layout& layout : kLayouts) {
      SCOPED_TRACE(testing::Message() << "family " << family << ", " << layout.bNum * layout.lChn
                                      << " slots of " << layout.vNum << " lines");
      UseLayout(layout);
      const RecordingInfo& r = Recording();
      ASSERT_EQ(r.fieldLength, SampleFieldLength(digits));
      const int slots = layout.bNum * layout.lChn;
      const size_t groupBytes = static_cast<size_t>(MdfGroupBytes());
      for (int run = 0; run < 6; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        GroupStatistics packed, decoded(true);
        // The slots' kind of readings in this run: of one form, any, or near
        // zero; in the first run all of one form.
        std::vector<int> kinds(static_cast<size_t>(slots));
        for (int s = 0; s < slots; ++s) kinds[static_cast<size_t>(s)] = run == 0 ? 0 : (s + run) % 3;
        std::vector<uint8_t> group(groupBytes, 0xEE), groups;
        for (int g = 0; g < 300; ++g) {
          for (int s = 0; s < slots; ++s) {
            if (g > 0 && next() % 2) continue;  // as in the group before
            for (int line = 0; line < r.vNum; ++line) {
              const int kind = kinds[static_cast<size_t>(s)];
              std::vector<uint8_t> f = kind == 0 ? steady() : kind == 1 ? any() : nearZero();
              // Interval lines left empty fall back on the sample.
              if (r.vNum == 3 && line != 1 && next() % 5 == 0) f = field(0, 0, false, {});
              std::memcpy(group.data() + FieldPlace(s, line), f.data(), static_cast<size_t>(r.fieldLength));
            }
          }
          packed.Add(group.data());
          decoded.Add(group.data());
          groups.insert(groups.end(), group.begin(), group.end());
          if (g % 60 == 59 || g < 3) {
            std::vector<uint8_t> a(groupBytes, 0x11), b(groupBytes, 0x11);
            packed.Apply(a.data());
            decoded.Apply(b.data());
            ASSERT_EQ(a, b) << "after group " << g;
            // The same groups taken in one run, as a saved part takes a block.
            GroupStatistics run;
            run.Add(groups.data(), static_cast<size_t>(g) + 1);
            std::vector<uint8_t> c(groupBytes, 0x11);
            run.Apply(c.data());
            ASSERT_EQ(c, b) << "groups 0 to " << g << " in one run";
          }
        }
      }
    }
  }
  ChannelModel().Family = kFamilyI;
  M_Init();
}

// An interval line beyond the display limit is an overload, larger (or,
// negative, smaller) than every reading, also where the largest reading so
// far is of another form and beyond every valid reading of the form that
// follows. Family I, one slot of three lines on range 3 (mV DC): group 0
// holds 0.0010, 0.0020 (decimal position 4) and 5000 (no point), group 1
// 0.0020, 0.0030 and, at decimal position 4, a count beyond the 310000 that
// the family shows: far beyond (999999) or the first count past it
// (310001). The part's maximum is that overload, whether the groups come one
// by one or in one run. The mirror case, all negative, gives the part's
// minimum.
TEST_F(MdfStatsTest, ALineBeyondTheDisplayIsAnOverloadWhateverCameBefore) {
  UseLayout({1, 1, 3, 0x1});
  const int digits = CurrentCodecFamily().Digits;
  ASSERT_EQ(digits, 6);
  constexpr int kMilliVolts = 3;
  // The display limit: 310000 is a reading, 310001 an overload.
  for (const int64_t count : {310000, 310001}) {
    SampleValue v{};
    const std::vector<uint8_t> f = PackedField(digits, kMilliVolts, 4, false, DigitsOf(digits, count));
    ASSERT_EQ(DecodeSampleFieldOfType(&v, f.data(), Recording().type), 0);
    ASSERT_EQ(v.State, count == 310000 ? kStateValid : kStateOverload) << count;
  }
  struct Line {
    int point;
    int64_t count;
  };
  for (const int64_t beyond : {999999, 310001}) {
    const Line groupLines[2][3] = {{{4, 10}, {4, 20}, {0, 5000}}, {{4, 20}, {4, 30}, {4, beyond}}};
    for (const bool negative : {false, true}) {
      SCOPED_TRACE(testing::Message() << (negative ? "minimum " : "maximum ") << beyond);
      const size_t groupBytes = static_cast<size_t>(MdfGroupBytes());
      std::vector<uint8_t> groups(2 * groupBytes, 0);
      for (int g = 0; g < 2; ++g)
        for (int line = 0; line < 3; ++line) {
          // The mirror case runs the lines the other way: the overload is the minimum.
          const Line& l = groupLines[g][negative ? 2 - line : line];
          const std::vector<uint8_t> f =
              PackedField(digits, kMilliVolts, l.point, negative, DigitsOf(digits, l.count));
          std::memcpy(groups.data() + g * groupBytes + FieldPlace(0, line), f.data(), 5);
        }
      const size_t overload = groupBytes + FieldPlace(0, negative ? 0 : 2);
      GroupStatistics oneByOne, oneRun;
      oneByOne.Add(groups.data());
      oneByOne.Add(groups.data() + groupBytes);
      oneRun.Add(groups.data(), 2);
      for (const GroupStatistics* statistics : {&oneByOne, &oneRun}) {
        SCOPED_TRACE(statistics == &oneRun ? "in one run" : "one by one");
        std::vector<uint8_t> format(groupBytes, 0);
        statistics->Apply(format.data());
        const size_t place = FieldPlace(0, negative ? 0 : 2);
        EXPECT_TRUE(std::equal(format.begin() + place, format.begin() + place + 5, groups.begin() + overload));
      }
    }
  }
}

// Two ranges of one quantity, the second's factor 1000 times the first's.
// A reading of a range of that quantity whose factor is a whole multiple of
// the first's has at each decimal position the value of its mantissa times
// a whole number of units, one unit being a count of the first range at
// decimal position 1.
struct RangePair {
  int low = -1, high = -1;
  // The units of one count; 0 for a range of another quantity or factor.
  int64_t Unit(int range, int decPos, const SampleCodecFamily& codec) const {
    const FunctionEntry &row = codec.Functions[range], &first = codec.Functions[low];
    const double ratio = row.Factor / first.Factor;
    if (row.Quantity != first.Quantity || ratio < 1 || ratio > 1e9 || ratio != static_cast<int64_t>(ratio))
      return 0;
    int64_t unit = static_cast<int64_t>(ratio);
    for (int k = 1; k < (decPos == 0 ? codec.Digits : decPos); ++k) unit *= 10;
    return unit;
  }
};

// The family's first pair of signed ranges, or else of unsigned ones (family
// A's percent and degrees, whose readings the decoder clamps, left out).
RangePair FindRangePair(const SampleCodecFamily& codec) {
  RangePair found[2];
  for (int code = 1; code < codec.FunctionCount - 1; ++code) {
    if (codec.Family == kFamilyA && (code == 7 || code == 20)) continue;
    const FunctionEntry& row = codec.Functions[code];
    for (int k = 0; k < row.AltCount && k < kMaxAltRanges; ++k) {
      const int alt = row.AltRanges[k];
      const FunctionEntry& other = codec.Functions[alt];
      RangePair& pair = found[row.Signed ? 0 : 1];
      if (pair.low < 0 && other.Quantity == row.Quantity && other.Signed == row.Signed &&
          other.Factor == 1000 * row.Factor)
        pair = {code, alt};
    }
  }
  return found[0].low >= 0 ? found[0] : found[1];
}

// The statistics of one slot worked out apart from GroupStatistics, from
// the readings as the decoder gives them: the smallest and largest reading
// (a valid one or an overload) by the values the decoder gives them, the
// first of equal ones kept, an interval line without a reading standing
// for the sample; the valid samples' count, the sums of their mantissas and
// of their values in units of a RangePair (exact), and the first sample's
// form; the first sample that is neither valid nor empty.
struct ReferenceSlot {
  std::vector<uint8_t> low, high, other;  // fields; empty: none yet
  double lowValue = 0, highValue = 0;
  int64_t count = 0, mantissas = 0, units = 0;
  int range = 0, decPos = 0;
  bool oneForm = true;  // every valid sample of the first one's form
};

// The reference's rules for the open data of the selected family.
class Reference {
 public:
  explicit Reference(const RangePair& pair)
      : codec_(CurrentCodecFamily()),
        pair_(pair),
        lines_(Recording().vNum == 1 ? 1 : 3),
        length_(static_cast<size_t>(Recording().fieldLength)) {}

  void Take(ReferenceSlot& slot, const uint8_t* group, int s) const {
    const uint8_t* sampleField = group + FieldPlace(s, Main());
    const SampleValue sample = Decode(sampleField);
    if (sample.State == kStateValid) {
      if (slot.count == 0) {
        slot.range = sample.Range;
        slot.decPos = sample.DecPos;
      }
      slot.oneForm = slot.oneForm && sample.Range == slot.range && sample.DecPos == slot.decPos;
      const int64_t unit = pair_.Unit(sample.Range, sample.DecPos, codec_);
      ASSERT_GT(unit, 0) << "a valid sample of range " << sample.Range;
      ++slot.count;
      slot.mantissas += sample.Mantissa;
      slot.units += sample.Mantissa * unit;
    } else if (sample.State != kStateEmpty && slot.other.empty()) {
      slot.other.assign(sampleField, sampleField + length_);
    }
    if (lines_ == 1) return;
    for (int line : {0, 2}) {
      const uint8_t* field = group + FieldPlace(s, line);
      SampleValue v = Decode(field);
      if (!IsReading(v)) {
        field = sampleField;
        v = sample;
      }
      if (!IsReading(v)) continue;
      std::vector<uint8_t>& kept = line == 0 ? slot.low : slot.high;
      double& value = line == 0 ? slot.lowValue : slot.highValue;
      if (kept.empty() || (line == 0 ? v.Value < value : v.Value > value)) {
        kept.assign(field, field + length_);
        value = v.Value;
      }
    }
  }

  // The value of a field in units of the pair, when it is a valid reading of it.
  bool Units(const std::vector<uint8_t>& field, int64_t* units) const {
    if (field.empty()) return false;
    const SampleValue v = Decode(field.data());
    const int64_t unit = pair_.Unit(v.Range, v.DecPos, codec_);
    *units = v.Mantissa * unit;
    return v.State == kStateValid && unit > 0;
  }

  // The fields of slot `s` of a format record against the reference's.
  void Expect(const uint8_t* format, const ReferenceSlot& slot, int s) const {
    auto field = [&](int line) {
      const uint8_t* at = format + FieldPlace(s, line);
      return std::vector<uint8_t>(at, at + length_);
    };
    const std::vector<uint8_t> none(length_, 0);
    if (lines_ == 3) {
      EXPECT_EQ(field(0), slot.low.empty() ? none : slot.low) << "minimum of slot " << s;
      EXPECT_EQ(field(2), slot.high.empty() ? none : slot.high) << "maximum of slot " << s;
    }
    const std::vector<uint8_t> mean = field(Main());
    if (slot.count == 0) {
      EXPECT_EQ(mean, slot.other.empty() ? none : slot.other)
          << "mean of slot " << s << " without a valid sample";
      return;
    }
    const int digits = codec_.Digits;
    if (slot.oneForm) {
      // The mantissas' mean, halves away from zero, in their form.
      const int64_t sum = slot.mantissas < 0 ? -slot.mantissas : slot.mantissas;
      const int64_t magnitude = (2 * sum + slot.count) / (2 * slot.count);
      const bool negative = slot.mantissas < 0 && magnitude != 0;
      const int code = slot.range == codec_.FunctionCount - 1 ? kLutRangeCode : slot.range;
      std::vector<uint8_t> want =
          PackedField(digits, code, slot.decPos, negative, DigitsOf(digits, magnitude));
      want.resize(length_);
      EXPECT_EQ(mean, want) << "mean of slot " << s << ": " << slot.mantissas << " / " << slot.count;
      return;
    }
    // Several forms: the mean's field holds the values' mean to within half
    // a count of its last digit.
    const SampleValue v = Decode(mean.data());
    ASSERT_EQ(v.State, kStateValid) << "mean of slot " << s;
    const int64_t unit = pair_.Unit(v.Range, v.DecPos, codec_);
    ASSERT_GT(unit, 0) << "mean of slot " << s << " on range " << v.Range;
    int64_t off = 0;
    ASSERT_FALSE(__builtin_mul_overflow(static_cast<int64_t>(v.Mantissa) * unit, slot.count, &off));
    off -= slot.units;
    EXPECT_LE(2 * (off < 0 ? -off : off), unit * slot.count)
        << "mean of slot " << s << ": " << v.Mantissa << " x " << unit << " against " << slot.units << " / "
        << slot.count;
  }

 private:
  int Main() const { return lines_ == 1 ? 0 : 1; }
  SampleValue Decode(const uint8_t* field) const {
    SampleValue v = {};
    if (DecodeSampleField(&v, field, kPackedSampleField, codec_) != 0) v.State = kStateEmpty;
    return v;
  }
  static bool IsReading(const SampleValue& v) { return v.State == kStateValid || v.State == kStateOverload; }

  SampleCodecFamily codec_;
  RangePair pair_;
  int lines_;
  size_t length_;
};

// The statistics, whichever way they read the fields (packed fields group by
// group, in one run of groups, or every field through the decoder), against
// the reference over seeded random records of each family and layout. Each
// slot of a run goes through stretches of readings: of one form at random;
// near zero (mostly negative, in long runs of differing records, inside
// bounds set before); of the forms of two ranges of one quantity, the same
// values written in several of them and a count either side; around the
// smallest and largest reading so far, set in one form and met by readings
// of another at the counts beside it and holding it; and of every kind a
// field can hold (overload marks and digits beyond the display limit, no
// value, empty, ranges the table lacks, points beyond the range's, other
// quantities in the interval lines). A slot keeps to stretches of one form,
// or takes every kind, or the forms of the pair without an overload. Slots
// keep their bytes from the group before now and then, for a while at times.
TEST_F(MdfStatsTest, StatisticsAgreeWithAReferenceOfTheirOwn) {
  constexpr int kGroups = 400;
  enum Stretch { kOneForm, kNearZero, kTwoRanges, kBounds, kAnyKind };
  for (int family : {kFamilyA, kFamilyI, kFamilyK, kFamilyO, kFamilyR}) {
    ChannelModel().Family = family;
    M_Init();
    const SampleCodecFamily codec = CurrentCodecFamily();
    const int digits = codec.Digits;
    const RangePair pair = FindRangePair(codec);
    ASSERT_GE(pair.low, 0) << family;
    int64_t nines = 1;
    for (int k = 0; k < digits; ++k) nines *= 10;
    --nines;
    const int64_t limit = std::min<int64_t>(family == kFamilyA ? 30999 : codec.MaxDisplayCount / 10, nines);
    int unsignedRange = -1;
    for (int code = 1; unsignedRange < 0 && code < codec.FunctionCount - 1; ++code)
      if (!codec.Functions[code].Signed && !(family == kFamilyA && (code == 7 || code == 20)))
        unsignedRange = code;
    // The forms of the pair's ranges: each decimal position the range has,
    // and none.
    struct Form {
      int range, point;
      int64_t unit;
    };
    std::vector<Form> forms;
    for (int range : {pair.low, pair.high})
      for (int point = 0; point <= codec.Functions[range].FileCode + 1 && point < digits; ++point)
        forms.push_back({range, point, pair.Unit(range, point, codec)});
    // The largest value written: the full scale of the larger range.
    const int64_t largest = codec.Functions[pair.high].FullScale * pair.Unit(pair.high, 0, codec);
    uint32_t seed = 2024u + static_cast<uint32_t>(family);
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return seed >> 8;
    };
    auto below = [&](int64_t n) {
      return n <= 0 ? 0 : static_cast<int64_t>((uint64_t{next()} << 24 | next()) % n);
    };
    auto reading = [&](const Form& f, int64_t mantissa, bool negative) {
      const int64_t m = mantissa < 0 ? -mantissa : mantissa;
      return PackedField(digits, f.range, f.point, negative || mantissa < 0,
                         DigitsOf(digits, std::min(m, nines)));
    };
    // Digits beyond the display limit, or the overload mark where the digits
    // reach no further.
    auto beyond = [&](const Form& f) {
      if (limit < nines) return reading(f, limit + 1 + below(nines - limit), next() % 2);
      return PackedField(digits, f.range, f.point, next() % 2, {15});
    };
    for (const Layout& layout : kLayouts) {
      UseLayout(layout);
      const int slots = layout.bNum * layout.lChn, lines = layout.vNum;
      const size_t groupBytes = static_cast<size_t>(MdfGroupBytes());
      const Reference reference(pair);
      for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(testing::Message() << "family " << family << ", " << slots << " slots of " << lines
                                        << " lines, run " << run);
        // A slot keeps its valid samples of one form, or takes readings of
        // any kind, or readings of the pair's forms without an overload.
        enum Kind { kOneFormOnly, kEveryKind, kNoOverload };
        struct Plan {
          Kind kind;
          Stretch stretch = kOneForm;
          int left = 0, held = 0;
          Form form = {}, other = {};   // the slot's form and, around bounds, another
          bool first = false;           // the stretch's first group
          std::vector<int64_t> values;  // values written lately, in units
        };
        std::vector<Plan> plans(static_cast<size_t>(slots));
        std::vector<ReferenceSlot> slotsSoFar(static_cast<size_t>(slots));
        for (int s = 0; s < slots; ++s)
          plans[static_cast<size_t>(s)].kind = static_cast<Kind>(run == 0 ? 0 : (s + run) % 3);
        // A reading of the forms of the pair: often a value written lately
        // or a count beside it, in its own form or another.
        auto pairReading = [&](Plan& p) {
          const Form& f = next() % 2 ? p.form : forms[next() % forms.size()];
          if (p.kind == kEveryKind && next() % 16 == 0) return beyond(f);
          int64_t value;
          if (!p.values.empty() && next() % 2) {
            value = p.values[next() % p.values.size()] + (static_cast<int64_t>(next() % 3) - 1) * f.unit;
          } else {
            int64_t decade = 1;
            for (int64_t k = below(13); k > 0 && decade < largest; --k) decade *= 10;
            value = below(std::min(decade, largest)) * (next() % 2 ? -1 : 1);
          }
          int64_t m = value / f.unit;
          if (p.kind == kNoOverload) m = std::clamp(m, -limit, limit);
          if (p.values.size() == 8) p.values.erase(p.values.begin());
          p.values.push_back(m * f.unit);
          return reading(f, m, value < 0);
        };
        // A field of any kind; `interval` for interval lines, which also
        // take readings of other quantities.
        auto anyField = [&](Plan& p, bool interval) -> std::vector<uint8_t> {
          const Form& f = forms[next() % forms.size()];
          switch (next() % (interval ? 12 : 9)) {
            case 0: return PackedField(digits, f.range, f.point, next() % 2, {15});  // overload mark
            case 1:
              return PackedField(digits, f.range, f.point, false, {1, 2, 10 + static_cast<int>(next() % 5)});
            case 2: return PackedField(digits, 0, 0, false, {});  // empty
            case 3:
              return PackedField(digits, 120, 1, false,
                                 DigitsOf(digits, below(limit)));  // a range the table lacks
            case 4: return PackedField(digits, f.range, 15, next() % 2, DigitsOf(digits, below(limit)));
            case 5: return beyond(f);
            case 9: return PackedField(digits, kLutRangeCode, 2, next() % 2, DigitsOf(digits, below(limit)));
            case 10: return PackedField(digits, unsignedRange, 1, true, DigitsOf(digits, below(nines)));
            case 11:
              return PackedField(digits, family == kFamilyA ? 7 + 13 * (next() % 2) : unsignedRange, 1,
                                 next() % 2, DigitsOf(digits, nines));
            default: return pairReading(p);
          }
        };
        // Line `line` of a slot's next group.
        auto line = [&](Plan& p, int s, int line, int64_t sample) -> std::vector<uint8_t> {
          const bool interval = lines == 3 && line != 1;
          if (interval && p.stretch != kNearZero && next() % 8 == 0)
            return PackedField(digits, 0, 0, false, {});  // falls back on the sample
          switch (p.stretch) {
            case kOneForm: {
              if (p.kind != kNoOverload && next() % 32 == 0) return beyond(p.form);
              const int64_t spread = below(limit / 8 + 1);
              return reading(p.form, std::clamp(sample + (line - 1) * spread, -limit, limit), false);
            }
            case kNearZero:
              if (p.first) return reading(p.form, (line - 1) * (limit / 2), false);
              return reading(p.form, sample + (line - 1) * below(3), sample == 0 && next() % 4 != 0);
            case kTwoRanges: return pairReading(p);
            case kBounds: {
              // The slot's smallest or largest reading so far, a reading of
              // the pair: now and then one a count or more beyond it in the
              // other form, else readings of the slot's form around its
              // value, the counts next to it or holding it.
              if (!interval) return reading(p.form, sample, false);
              const ReferenceSlot& so = slotsSoFar[static_cast<size_t>(s)];
              int64_t bound;
              if (!reference.Units(line == 0 ? so.low : so.high, &bound)) return pairReading(p);
              const int64_t outwards = line == 0 ? -1 : 1;
              if (p.first || next() % 4 == 0) {
                const int64_t m = bound / p.other.unit + outwards * (1 + below(3));
                return m >= -limit && m <= limit ? reading(p.other, m, m < 0) : pairReading(p);
              }
              const int64_t m = bound / p.form.unit + below(4) - 1;
              return reading(p.form, std::clamp(m, -limit, limit), m < 0 || (m == 0 && bound < 0));
            }
            default: return interval || next() % 3 == 0 ? anyField(p, interval) : pairReading(p);
          }
        };
        GroupStatistics oneByOne, decoded(true);
        std::vector<uint8_t> group(groupBytes, 0), groups;
        for (int g = 0; g < kGroups; ++g) {
          for (int s = 0; s < slots; ++s) {
            Plan& p = plans[static_cast<size_t>(s)];
            if (p.held > 0) {
              --p.held;
              continue;
            }
            if (g > 0 && next() % 3 == 0) {
              if (next() % 16 == 0) p.held = static_cast<int>(below(30));
              continue;  // as in the group before
            }
            p.first = p.left == 0;
            if (p.first) {
              // Slots without overloads go around their bounds half the time.
              p.stretch = static_cast<Stretch>(next() % (p.kind == kOneFormOnly ? 2 : 5));
              if (p.kind == kNoOverload && (p.stretch == kAnyKind || next() % 3 == 0)) p.stretch = kBounds;
              p.left = 20 + static_cast<int>(below(100));
              if (g == 0 || p.kind != kOneFormOnly) p.form = forms[1 + next() % (forms.size() - 1)];
              if (p.form.point == 0) p.form = forms[1];
              // Another form whose counts lie within three decades of the slot's.
              do p.other = forms[next() % forms.size()];
              while ((p.other.range == p.form.range && p.other.point == p.form.point) ||
                     p.other.unit > 1000 * p.form.unit || p.form.unit > 1000 * p.other.unit);
            }
            --p.left;
            const int64_t sample = p.stretch == kNearZero ? -below(3) * (next() % 6 == 0 ? -1 : 1)
                                                          : below(2 * limit + 1) - limit;
            for (int l = 0; l < lines; ++l) {
              const std::vector<uint8_t> f = line(p, s, lines == 1 ? 1 : l, sample);
              std::memcpy(group.data() + FieldPlace(s, l), f.data(),
                          static_cast<size_t>(Recording().fieldLength));
            }
          }
          oneByOne.Add(group.data());
          decoded.Add(group.data());
          groups.insert(groups.end(), group.begin(), group.end());
          for (int s = 0; s < slots; ++s) reference.Take(slotsSoFar[static_cast<size_t>(s)], group.data(), s);
          // The packed fields after every group as they come; every 50
          // groups all of them in one run, and every field decoded.
          const bool whole = g < 3 || g % 50 == 49 || g == kGroups - 1;
          std::optional<GroupStatistics> oneRun;
          if (whole) oneRun.emplace().Add(groups.data(), static_cast<size_t>(g) + 1);
          for (const GroupStatistics* statistics : {&oneByOne, &decoded, oneRun ? &*oneRun : nullptr}) {
            if (!statistics || (statistics == &decoded && !whole)) continue;
            SCOPED_TRACE(testing::Message()
                         << (statistics == &oneByOne || statistics == &decoded ? "group by group, after "
                                                                               : "groups 0 to ")
                         << g << (statistics == &decoded ? ", decoded" : ""));
            std::vector<uint8_t> format(groupBytes, 0);
            statistics->Apply(format.data());
            for (int s = 0; s < slots; ++s)
              reference.Expect(format.data(), slotsSoFar[static_cast<size_t>(s)], s);
          }
          if (HasFailure()) return;
        }
      }
    }
  }
  ChannelModel().Family = kFamilyI;
  M_Init();
}

// A part of a recording of mixed readings (every kind, each channel keeping
// its reading for a while), large enough to be copied in several blocks of
// records: its records are those of the file as they were, and its format
// record holds the statistics the decoder takes from them.
TEST_F(MdfStatsTest, ALargePartCopiesItsRecordsWithTheirStatistics) {
  constexpr int kRecords = 4000, kFirst = 100, kCount = 3800;
  SetLiveMask(0x3FF);
  std::vector<SampleValue> samples;
  RecordMixed(kRecords, &samples);
  const std::string saved = dir.File("MIXED.MDF");
  host->saveNames = {saved};
  ASSERT_EQ(SaveRecording(nullptr, 0), kSaveDone);
  ASSERT_TRUE(Open(saved));
  const RecordingInfo& r = Recording();
  const size_t group = static_cast<size_t>(MdfGroupBytes());
  const std::string before = vt_test::ReadBytes(saved);
  const size_t records = static_cast<size_t>(r.dataPosition + r.headerLength);
  ASSERT_EQ(before.size(), records + (kRecords + 1) * group);
  // The statistics of the part as the decoder takes them.
  GroupStatistics decoded(true);
  for (int k = kFirst; k < kFirst + kCount; ++k)
    decoded.Add(reinterpret_cast<const uint8_t*>(before.data() + records + (k + 1) * group));
  std::vector<uint8_t> format(before.begin() + static_cast<long>(records),
                              before.begin() + static_cast<long>(records + group));
  decoded.Apply(format.data());

  const std::string part = dir.File("MIXPART.MDF");
  host->saveNames = {part};
  ASSERT_EQ(SaveDataAs(nullptr, 0, kFirst, kCount), kSaveDone);
  EXPECT_TRUE(host->messages.empty());
  const std::string after = vt_test::ReadBytes(part);
  ASSERT_EQ(after.size(), records + (kCount + 1) * group);
  EXPECT_TRUE(after.compare(records, group, reinterpret_cast<const char*>(format.data()), group) == 0)
      << "the part's statistics";
  EXPECT_TRUE(after.compare(records + group, kCount * group, before, records + (kFirst + 1) * group,
                            kCount * group) == 0)
      << "the part's records";
  RecordSource(-1, 0, 0, 0);
}

}  // namespace
