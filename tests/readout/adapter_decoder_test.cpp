// The adapter nibble-stream decoder on recordings written by the stream
// encoder of the test tree. Every expected sample below is worked out by
// hand from the stream rules: times in seconds since the first time stamp,
// mantissas in counts, ranges from the mode blocks.
#include "readout/adapter_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/readout/adapter_mda_builder.h"
#include "tests/readout/memory_image_file.h"

namespace {

using Enc = AdapterStreamEncoder;
enum : int { A = Enc::A, B = Enc::B, C = Enc::C, D = Enc::D, E = Enc::E, F = Enc::F };

// One unit's image file holding the encoder's memory, opened into row 0;
// a further file, when given, follows it in the list.
struct Decoding {
  std::vector<int> codes;
  MemoryImageFile file{{}};
  MemoryImageFile further{{}};
  ImageFileAccess* list[2] = {&file, &further};
  AkkuUnit slots[kSourceSlots] = {};
  AdapterDecodeContext ctx{};

  static int Record(void* owner, int code) {
    static_cast<Decoding*>(owner)->codes.push_back(code);
    return -1;
  }

  explicit Decoding(const Enc& enc, bool familyA = false, std::vector<uint8_t> furtherFile = {}) {
    file.bytes = MdaFileOf(enc);
    further.bytes = std::move(furtherFile);
    const int files = further.bytes.empty() ? 1 : 2;
    EXPECT_EQ(OpenAdapterImages(list, files, nullptr, SourceSlots(), slots).Units, files);
    EXPECT_EQ(AllocAkkuWindows(), 1);
    ctx = {list, files, slots, 0.05, familyA, &Record, this};
  }
  SourceState& row() { return SourceSlots()[0]; }
};

struct Sample {
  int result;
  double time;
  int32_t mantissa;
  int range;
};

// Decodes recording k and compares every call with the expected samples;
// the call after them must end the recording.
void ExpectSamples(Decoding& dec, int k, const std::vector<Sample>& expected, const char* name) {
  ASSERT_EQ(StartBlockDecode(dec.ctx, 0, k), 1) << name;
  for (size_t i = 0; i < expected.size(); ++i) {
    const Sample& s = expected[i];
    const int result = DecodeNextSample(dec.ctx, 0);
    ASSERT_EQ(result, s.result) << name << " sample " << i;
    EXPECT_NEAR(dec.row().Time, s.time, 1e-9) << name << " sample " << i;
    if (s.result != kAdapterNoValue) {
      EXPECT_EQ(dec.row().Mantissa, s.mantissa) << name << " sample " << i;
      EXPECT_EQ(dec.row().ExponentCode, s.range) << name << " sample " << i;
    }
  }
  EXPECT_EQ(DecodeNextSample(dec.ctx, 0), kAdapterEnd) << name;
  EXPECT_TRUE(dec.codes.empty()) << name;
}

Enc::Header Normal(int rate = 4, int changeClass = 0, int function = 1) {
  Enc::Header h;
  h.rate = rate;
  h.changeClass = changeClass;
  h.function = function;
  return h;
}

TEST(AdapterStreamEncoder, WritesTheCodesOfAShortRecording) {
  Enc enc(false);
  enc.BlockHeader(Normal());
  enc.Stamp(10, 20, 30, 0);
  enc.Mode(2, false);
  enc.Value(12345);  // absolute: five digits, lowest first
  enc.Value(12347);  // +2
  enc.Skip();
  enc.Value(12348);  // +1
  enc.Value(12347);  // -1: lead digit 1 + 4
  enc.Value(12407);  // +60: an 8 above the lead digit 6, three digits
  enc.Value(12347);  // -60: a 9 above it
  enc.CloseLine();
  const std::vector<int> expected = {F, E, 0, 0, 0, 0, 4, 0, 1, 1, 2, 5, 0, 1,  // header
                                     E, 0, 0, 3, 0, 2, 0, 1,                    // 10:20:30.0
                                     F, D, 0, 2, 5, 4, 3, 2, 1, 2, C, 1, 5,     //
                                     F, 3, 0, 6, 8, 0, 6, 9, D};
  EXPECT_EQ(enc.Nibbles(), expected);
  EXPECT_EQ(enc.Blocks(), std::vector<uint32_t>{0});
}

TEST(AdapterDecoder, GoldenDecodes) {
  struct Case {
    const char* name;
    void (*write)(Enc&);
    std::vector<Sample> samples;
  } cases[] = {
      {"absolute value, differences with every lead digit, a repeat before a gap",
       [](Enc& e) {
         e.BlockHeader(Normal());
         e.Stamp(10, 20, 30, 0);
         e.Mode(2, false);
         for (int v : {12345, 12347}) e.Value(v);
         e.Skip();
         for (int v : {12348, 12347, 12407, 12347}) e.Value(v);
         e.CloseLine();
       },
       // 12348 comes two intervals after 12347 (change class 0): 12347 is
       // repeated at floor(3) = 3, less than a step before 3, so at 3 - 1.
       {{1, 0, 12345, 2},
        {1, 1, 12347, 2},
        {3, 2, 12347, 2},
        {1, 3, 12348, 2},
        {1, 4, 12347, 2},
        {1, 5, 12407, 2},
        {1, 6, 12347, 2}}},
      {"kept time digits and a stamp after midnight",
       [](Enc& e) {
         e.BlockHeader(Normal());
         e.Stamp(23, 59, 58, 0);
         e.Mode(0, false);
         e.Value(100);
         e.Value(101);
         e.Stamp(0, 0, 5, 0);  // all digits: 7 s after the first stamp
         e.Value(103);
         e.Stamp(0, 0, 9, 0);  // two digits, the hours and minutes kept: 11 s
         e.Value(103);
       },
       {{1, 0, 100, 0}, {1, 1, 101, 0}, {3, 6, 101, 0}, {1, 7, 103, 0}, {3, 10, 103, 0}, {1, 11, 103, 0}}},
      {"a closed line returns the reading at the current time",
       [](Enc& e) {
         e.BlockHeader(Normal());
         e.Stamp(8, 0, 0, 0);
         e.Mode(1, true);
         e.Value(-250);
         e.Skip();
         e.CloseLineEscaped();
       },
       {{1, 0, -250, 1}, {1, 1, -250, 1}}},
      {"a reading two intervals after a closed line gets a no-value before it",
       [](Enc& e) {
         e.BlockHeader(Normal());
         e.Stamp(8, 0, 0, 0);
         e.Mode(3, false);
         e.Value(500);
         e.Value(510);
         e.CloseLine();
         for (int i = 0; i < 3; ++i) e.Skip();
         e.Value(520);
       },
       {{1, 0, 500, 3}, {1, 1, 510, 3}, {2, 2, 0, 0}, {1, 5, 520, 3}}},
      {"overload from 32000 counts, a range outside the function's table",
       [](Enc& e) {
         e.BlockHeader(Normal());
         e.Stamp(8, 0, 0, 0);
         e.Mode(4, false);
         e.Value(31999);
         e.Value(32000);
         e.Mode(6, false);  // function 1 has six ranges
         e.Value(10);
         e.Mode(5, true);
         e.Value(-32000);
       },
       // The no-value stays at the last reading's time and takes no
       // interval; the next reading comes one interval after that.
       {{1, 0, 31999, 4}, {1, 1, kOverloadMantissa, 4}, {2, 1, 0, 0}, {1, 2, -kOverloadMantissa, 5}}},
      {"change class 4 drops the lowest digit; small steps are not repeated",
       [](Enc& e) {
         e.BlockHeader(Normal(4, 4));  // threshold 10
         e.Stamp(8, 0, 0, 0);
         e.Mode(2, false);
         e.Value(1230);
         e.Skip();
         e.Value(1250);  // jump 20, not above 2 x 10
         e.Skip();
         e.Value(1280);  // jump 30: repeated before
       },
       {{1, 0, 1230, 2}, {1, 2, 1250, 2}, {3, 3, 1250, 2}, {1, 4, 1280, 2}}},
      {"rate index 11 never repeats",
       [](Enc& e) {
         e.BlockHeader(Normal(11));  // 0.05 s, sixteenths not used
         e.Stamp(8, 0, 0, 0);
         e.Mode(2, false);
         e.Value(100);
         for (int i = 0; i < 3; ++i) e.Skip();
         e.Value(900);
       },
       {{1, 0, 100, 2}, {1, 0.2, 900, 2}}},
      {"function 12 moves readings of 32000 counts or more to the next range",
       [](Enc& e) {
         e.BlockHeader(Normal(4, 0, 12));
         e.Stamp(8, 0, 0, 0);
         e.Mode(0, false);
         e.Value(35000);
         e.Value(35010);
       },
       {{1, 0, 3500, 1}, {1, 1, 3501, 1}}},
      {"device type 13: function 13 counts ten times, function 12 moves on",
       [](Enc& e) {
         Enc::Header h = Normal(4, 0, 13);
         h.device = 13;
         e.BlockHeader(h);
         e.Stamp(8, 0, 0, 0);
         e.Mode(3, false);
         e.Value(1234);
         h.function = 12;
         e.BlockHeader(h);
         e.Stamp(9, 0, 0, 0);
         e.Mode(0, false);
         e.Value(3500);
       },
       {{1, 0, 12340, 3}}},
      {"a header inside the recording: the next day, absolute values again",
       [](Enc& e) {
         Enc::Header h = Normal();
         e.BlockHeader(h);
         e.Stamp(23, 59, 59, 0);
         e.Mode(2, false);
         e.Value(700);
         h.block = 1;
         h.weekday = 3;  // one day later
         e.BlockHeader(h, false);
         e.Stamp(0, 0, 4, 0);
         e.Mode(2, false);
         e.Value(710);
       },
       // 00:00:04 is 5 s after 23:59:59; the gap of 5 s repeats 700 at 4.
       {{1, 0, 700, 2}, {3, 4, 700, 2}, {1, 5, 710, 2}}},
  };
  for (const Case& c : cases) {
    Enc enc(false);
    c.write(enc);
    Decoding dec(enc);
    ExpectSamples(dec, 0, c.samples, c.name);
    if (enc.Blocks().size() == 2) ExpectSamples(dec, 1, {{1, 0, 3500, 1}}, c.name);
  }
}

TEST(AdapterDecoder, ExtendedUnitLabelTrailingTimeDigitsAndSixDigitValues) {
  Enc enc(true);
  Enc::Header h;
  h.rate = 5;  // 2 s: the sixteenths are not sent
  h.changeClass = 4;
  h.device = 3;
  h.function = 13;
  h.label = "AbC_1";
  h.labelFlag = 1;
  enc.BlockHeader(h);
  enc.Stamp(8, 15, 30, 0);
  enc.Mode(5, true);
  enc.Value(-123450);
  enc.Value(-123460);
  enc.Stamp(8, 15, 36, 0);  // one digit, the rest kept
  enc.Value(-99990);
  Decoding dec(enc);
  ASSERT_EQ(StartBlockDecode(dec.ctx, 0, 0), 1);
  EXPECT_EQ(std::string(dec.row().Label, 5), "AbC_1");
  EXPECT_EQ(dec.row().LabelFlag, 1);
  EXPECT_EQ(dec.row().FunctionRow, 13);
  EXPECT_EQ(dec.row().DeviceType, 3);
  const Sample expected[] = {{1, 0, -123450, 5}, {1, 2, -123460, 5}, {3, 4, -123460, 5}, {1, 6, -99990, 5}};
  for (const Sample& s : expected) {
    EXPECT_EQ(DecodeNextSample(dec.ctx, 0), s.result);
    EXPECT_NEAR(dec.row().Time, s.time, 1e-9);
    EXPECT_EQ(dec.row().Mantissa, s.mantissa);
    EXPECT_EQ(dec.row().ExponentCode, s.range);
  }
  EXPECT_EQ(DecodeNextSample(dec.ctx, 0), kAdapterEnd);
  EXPECT_TRUE(dec.codes.empty());
}

TEST(AdapterDecoder, RecordingsSharingAByteAndPageEnds) {
  // Recording 0 ends in a low half; recording 1's header starts in the high
  // half of the same byte. A page end in recording 1 jumps to the next page.
  Enc enc(false, 0x20000 - 100);  // its next page starts where the memory wraps
  enc.BlockHeader(Normal());
  enc.Stamp(9, 0, 0, 0);
  enc.Mode(1, false);
  enc.Value(42);
  ASSERT_EQ(enc.Nibbles().size() % 2, 1u);
  Enc::Header h = Normal();
  h.block = 1;
  enc.BlockHeader(h);
  enc.Stamp(9, 30, 0, 0);
  enc.Mode(1, false);
  enc.Value(43);
  enc.PageEnd(F);
  enc.Value(44);
  Decoding dec(enc);
  ExpectSamples(dec, 0, {{1, 0, 42, 1}}, "first recording");
  ExpectSamples(dec, 1, {{1, 0, 43, 1}, {1, 1, 44, 1}}, "second recording");
  // A file of the older 120-byte record layout listed after this one does
  // not move this file's page ends: each image keeps its own record length.
  AkkuUnit older{};
  older.PcDay = 1;
  older.PcYear = 126;
  Decoding mixed(enc, false, Layout120MdaFile(older, 1, true));
  ExpectSamples(mixed, 1, {{1, 0, 43, 1}, {1, 1, 44, 1}}, "second recording beside an older file");
}

TEST(AdapterDecoder, AFullUnitDecodesToTheEncodedReadings) {
  // 128 KB of readings every 0.5 s from 20:00 on, over midnight: time stamps
  // every 40 readings, mode blocks now and then, a page end whenever fewer
  // than 12 bytes are left in a page, and a memory that wraps at 128 KB.
  Enc enc(false, 0x20000 - 5000);
  std::mt19937 random(7);
  enc.BlockHeader(Normal(3));
  std::vector<Sample> expected;
  int value = 1000, range = 2;
  enc.Stamp(20, 0, 0, 0);
  enc.Mode(range, false);
  for (int i = 0; enc.Nibbles().size() < 2 * 131000; ++i) {
    if (i % 40 == 0 && i) {
      const int half = 20 * 3600 * 2 + i;  // half seconds of the day
      const int s = half / 2 % 86400;
      enc.Stamp(s / 3600, s / 60 % 60, s % 60, half % 2 * 8);
    }
    if (i % 333 == 0 && i) {
      range = int(random() % 5);
      enc.Mode(range, value < 0);
    }
    value += int(random() % 2001) - 1000;
    if (value > 30000 || value < -30000) value /= 2;
    enc.Value(value);
    expected.push_back({1, i * 0.5, value, range});
    if (enc.BytesToPageEnd() < 12) enc.PageEnd();
  }
  Decoding dec(enc);
  ASSERT_EQ(StartBlockDecode(dec.ctx, 0, 0), 1);
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(DecodeNextSample(dec.ctx, 0), 1) << i;
    ASSERT_NEAR(dec.row().Time, expected[i].time, 1e-6) << i;
    ASSERT_EQ(dec.row().Mantissa, expected[i].mantissa) << i;
    ASSERT_EQ(dec.row().ExponentCode, expected[i].range) << i;
  }
  EXPECT_EQ(DecodeNextSample(dec.ctx, 0), kAdapterEnd);
  EXPECT_TRUE(dec.codes.empty());
  EXPECT_GT(expected.back().time, 4 * 3600.0);  // past midnight
}

TEST(AdapterDecoder, BadStreamsReportTheirCode) {
  struct Case {
    const char* name;
    std::vector<int> after;  // nibbles after a normal header and its stamp
    bool stamp;
    int code;
  } cases[] = {
      {"no time stamp after the header", {5, 0, 0, 0}, false, 13},
      {"escape without a meaning", {F, 0, 0, 0}, true, 14},
      {"escape 8", {F, 8, 0, 0}, true, 14},
      {"time digit count too large", {F, 7, E, 0, 0, 3, 0, 2, 0, 1, B, E, 0}, true, 15},
      {"time digit count below zero", {A, E, A, E, 0}, true, 15},
      {"value digit count below one", {F, D, 0, 1, 5, 4, 3, 2, 1, A, 3}, true, 17},
      {"value digit count too large", {F, 7, 1, 0, 0, 0, 0, 0, 0}, true, 17},
      {"bad lead digit of a difference", {F, D, 0, 1, 5, 4, 3, 2, 1, B, 0, A}, true, 18},
      {"header of another function", {F, E, 1, 0, 0, 0, 4, 0, 1, 2, 2, 5, 0, 1, 0}, true, 23},
      {"rate beyond its limit in a later header", {F, E, 1, 0, 0, 0, 12, 0, 1, 1, 2, 5, 0, 1, 0}, true, 24},
      {"cut inside a time stamp", {B, E, 0}, true, 1},
  };
  for (const Case& c : cases) {
    Enc enc(false);
    enc.BlockHeader(Normal());
    if (c.stamp) enc.Stamp(10, 20, 30, 0);
    for (int n : c.after) enc.Put({n});
    if (c.code != 1) enc.Put({0, 0, 0});  // data after the fault: not the recording's end
    Decoding dec(enc);
    int result = StartBlockDecode(dec.ctx, 0, 0);
    for (int i = 0; i < 10 && result > 0; ++i) result = DecodeNextSample(dec.ctx, 0);
    EXPECT_LT(result, 0) << c.name;
    ASSERT_EQ(dec.codes.size(), 1u) << c.name;
    EXPECT_EQ(dec.codes[0], c.code) << c.name;
  }
}

TEST(AdapterDecoder, BadHeadersAtTheRecordingStart) {
  struct Case {
    const char* name;
    std::vector<int> header;
    int code;
  } cases[] = {
      {"no block header", {F, D, 0, 0, 0, 0, 4, 0, 1, 1, 2, 5, 0, 1}, 9},
      {"block number above 9999", {F, E, 0, 0, 0, 10, 4, 0, 1, 1, 2, 5, 0, 1}, 10},
      {"rate index beyond its limit", {F, E, 0, 0, 0, 0, 12, 0, 1, 1, 2, 5, 0, 1}, 12},
      {"change class beyond its limit", {F, E, 0, 0, 0, 0, 4, 11, 1, 1, 2, 5, 0, 1}, 12},
      {"cut inside the header", {F, E, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    Enc enc(false);
    enc.MarkBlock();
    for (int n : c.header) enc.Put({n});
    if (c.code != 1) enc.Put({E, 0, 0, 3, 0, 2, 0, 1, 5, 0});
    Decoding dec(enc);
    EXPECT_LT(StartBlockDecode(dec.ctx, 0, 0), 0) << c.name;
    ASSERT_EQ(dec.codes.size(), 1u) << c.name;
    EXPECT_EQ(dec.codes[0], c.code) << c.name;
  }
}

TEST(AdapterDecoder, ExtendedUnitsAreRefusedUnderFamilyA) {
  Enc enc(true);
  enc.BlockHeader(Enc::Header());
  enc.Stamp(8, 0, 0, 0);
  Decoding dec(enc, true);
  EXPECT_LT(StartBlockDecode(dec.ctx, 0, 0), 1);
  ASSERT_EQ(dec.codes.size(), 1u);
  EXPECT_EQ(dec.codes[0], 0);
}

TEST(AdapterDecoder, ErrorInTheLastNibblesIsTheEnd) {
  Enc enc(false);
  enc.BlockHeader(Normal());
  enc.Stamp(10, 20, 30, 0);
  enc.Put({F, 0});
  Decoding dec(enc);
  EXPECT_EQ(StartBlockDecode(dec.ctx, 0, 0), 1);
  EXPECT_EQ(DecodeNextSample(dec.ctx, 0), 0);
  EXPECT_TRUE(dec.codes.empty());
}

TEST(AdapterDecoder, RecordingStartsFromWeeksWeekdaysAndStreamDates) {
  // Now: 2026-12-13 12:00 UTC, week 1720 since 1994; week 180 lies in the
  // cycle 1716 = 180 + 6 x 256, weekday 2 of it is 2026-11-17.
  const int64_t now = 1797163200;
  SourceState& a = SourceSlots()[0];
  SourceState& b = SourceSlots()[1];
  SourceState& c = SourceSlots()[2];
  a = SourceState{};
  a.Kind = kSourceAdapterImage;
  a.Week = 180;
  a.Weekday = 2;
  const int32_t at[7] = {1, 0, 2, 0, 3, 0, 0};
  std::memcpy(a.TimeDigits, at, sizeof at);
  b = a;
  b.Week = 181;
  b.Weekday = 0;  // five days later, 23:59:59.5
  const int32_t bt[7] = {2, 3, 5, 9, 5, 9, 8};
  std::memcpy(b.TimeDigits, bt, sizeof bt);
  c = SourceState{};
  c.Kind = kSourceWorkStream;
  c.StartYear = 2026;
  c.StartMonth = 12;
  c.StartDay = 1;
  c.StartHour = 10;
  c.StartMinute = 20;
  c.StartSecond = 30;
  c.StartFraction = 0.25;
  c.ClockOffset = 3;
  EXPECT_DOUBLE_EQ(RecordingStartDifferenceAt(0, 1, now), 5 * 86400 + 13 * 3600 + 39 * 60 + 29.5);
  EXPECT_EQ(a.StartYear, 2026);
  EXPECT_EQ(a.StartMonth, 11);
  EXPECT_EQ(a.StartDay, 17);
  EXPECT_EQ(a.StartHour, 10);
  EXPECT_EQ(a.StartMinute, 20);
  EXPECT_EQ(a.StartSecond, 30);
  EXPECT_EQ(b.StartDay, 22);
  EXPECT_EQ(b.StartSecond, 59);
  EXPECT_DOUBLE_EQ(RecordingStartDifferenceAt(0, 2, now), 1209603.25);
  // An impossible hour keeps the date but gives 0:00:00 as the start time.
  a.TimeDigits[0] = 2;
  a.TimeDigits[1] = 5;
  RecordingStartDifferenceAt(0, 0, now);
  EXPECT_EQ(a.StartDay, 17);
  EXPECT_EQ(a.StartHour, 0);
  EXPECT_EQ(a.StartMinute, 0);
}

}  // namespace
