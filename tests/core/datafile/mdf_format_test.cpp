/*
 * Checks the text header, record layout, check byte and record times of the data files, mostly by
 * writing a header and reading it back. The functions under test take few arguments: they work on
 * the shared Recording(), the channel masks and the test host's trigger and start time. A test
 * therefore sets type, state and mask first, then asks for a layout or a header, and finally reads
 * the same shared fields for the result. Because reading a header overwrites those fields, several
 * tests clear or spoil them in between, so that a value left over cannot pass for one that was
 * read.
 */
#include "core/datafile/mdf_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <string>

#include "core/datafile/sample_codec.h"
#include "tests/core/datafile/mdf_test_support.h"

namespace {

using mdf_test::MdfFixture;

constexpr int kK74 = 26;  // family I's own type (header variant F)

class MdfFormatTest : public MdfFixture {
 protected:
  // Formats from whatever Recording() and the host hold at the moment of the call, so two calls
  // with the same arguments can differ. The returned length alone sets the size of the string.
  std::string Header(long nrec, int type = kK74) {
    char buf[256];
    const int len = FormatDataHeader(buf, nrec, type);
    return std::string(buf, len);
  }
  // Writes a file of only a header line and reads it back.
  int ReadHeaderOf(const std::string& header) {
    // ReadDataHeader takes no path: it opens the file named in Recording().fileName and looks for
    // the header at dataPosition, here the first byte. It gives 1 for a header read, -1 for one
    // refused and 0 when the file is missing.
    const std::string path = dir.File("h.mdf");
    vt_test::WriteBytes(path, header);
    std::snprintf(Recording().fileName, sizeof Recording().fileName, "%s", path.c_str());
    Recording().dataPosition = 0;
    return ReadDataHeader();
  }
};

// State 2 describes a live recording. The channel digits run from channel 10 on the left to
// channel 1 on the right, so 0000000111 means channels 1 to 3. Hours of 99 in the trigger text
// stand for no trigger.
TEST_F(MdfFormatTest, VariantFHeaderFields) {
  ChannelHost().SetSamplingInterval(0.5);
  Recording().state = 2;
  Recording().type = kK74;
  SetRecordLayout(LiveMask());
  const std::string h = Header(123);
  ASSERT_EQ(h.size(), 157u);
  EXPECT_EQ(Recording().headerLength, 157);
  EXPECT_EQ(h.substr(0, 17), "K74F110 DATA FILE");
  EXPECT_EQ(h.substr(h.find("Rate =") + 6, 8), "5.00e-01");
  EXPECT_EQ(h.substr(h.find("NRec = ") + 7, 8), "00000123");
  EXPECT_EQ(h.substr(h.find("Chan = ") + 7, 10), "0000000111");
  EXPECT_EQ(h.substr(h.find("Date = ") + 7, 19), "2021.09.09 01:46:40");
  EXPECT_EQ(h.substr(h.size() - 32), "/Trig = 00 0 99:00:00 00000000\r\n");
  EXPECT_TRUE(CheckDataHeader(h.c_str(), kK74));
}

TEST_F(MdfFormatTest, HeaderLengthsOfEveryVariant) {
  struct Case {
    int type;
    size_t length;
  } cases[] = {{0, 102}, {1, 119},  {2, 119},  {3, 122},  {9, 122},  {6, 153},
               {8, 153}, {12, 157}, {14, 157}, {10, 157}, {15, 157}, {43, 157}};
  for (const Case& c : cases) {
    EXPECT_EQ(Header(5, c.type).size(), c.length) << c.type;
    // Records begin right behind the header, so its length must not depend on the count, not even
    // for -1.
    EXPECT_EQ(Header(-1, c.type).size(), c.length) << c.type;
    EXPECT_TRUE(CheckDataHeader(Header(5, c.type).c_str(), c.type)) << c.type;
  }
}

// The trigger text of every header variant is written whole for any value
// its numbers can take: the channel and kind at their longest (a sign and
// ten digits), the time of day at its latest and, in variant F, the largest
// record index.
TEST_F(MdfFormatTest, TheTriggerTextIsWrittenWholeForAnyValueOfItsNumbers) {
  Recording().state = 2;
  // A Countdown of 0 makes the header carry the trigger; without one the hours would be 99.
  host->trigger.Countdown = 0;
  host->trigger.EventChannel = INT32_MIN;  // written plus one
  host->trigger.EventKind = INT32_MIN;
  // 86399 s, the last second of a day: 23:59:59.
  host->trigger.EventTime = 23 * 3600 + 59 * 60 + 59;
  host->trigger.EventRecordIndex = INT32_MAX;
  const std::string longest = "/Trig = -2147483647 -2147483648 23:59:59 ";
  struct Case {
    int type;
    // Only variant F writes the record index; the others put zeros there, five or eight of them by
    // variant.
    const char* count;
  } cases[] = {{1, "00000"}, {3, "00000"}, {6, "00000"}, {12, "00000000"}, {kK74, "2147483647"}};
  // The text is compared from the end because these headers outgrow their usual length. In variant
  // F the trigger part grows from 32 to 53 characters, so 157 becomes 178, which still fits the
  // 256 bytes in Header.
  for (const Case& c : cases) {
    const std::string want = longest + c.count + "\r\n";
    const std::string h = Header(5, c.type);
    ASSERT_GE(h.size(), want.size()) << c.type;
    EXPECT_EQ(h.substr(h.size() - want.size()), want) << c.type;
  }
}

// The check compares the form and not the values: fixed text must match, a digit may become
// another digit or a minus but not a letter, and the rate may hold anything. Whether the values
// make sense is left to ReadDataHeader.
TEST_F(MdfFormatTest, TemplateComparison) {
  Recording().type = kK74;
  const std::string good = Header(99);
  struct Case {
    const char* what;
    size_t at;
    char c;
    int result;
  } cases[] = {
      {"signature letter", 1, 'X', 0},
      {"DATA FILE letter", 9, 'X', 0},
      {"letter for a digit", good.find("NRec = ") + 8, 'A', 0},
      {"other digit", good.find("NRec = ") + 8, '7', 1},
      {"minus for a digit", good.find("BNum = ") + 7, '-', 1},
      {"anything in the rate", good.find("Rate =") + 6, 'x', 1},
  };
  for (const Case& c : cases) {
    std::string h = good;
    h[c.at] = c.c;
    EXPECT_EQ(CheckDataHeader(h.c_str(), kK74), c.result) << c.what;
  }
}

// Each channel takes three lines of 5 bytes. With 8 bytes of prefix and one check byte that makes
// 8 + 3 * 15 + 1 = 54, and the third channel starts at 8 + 2 * 15 = 38.
TEST_F(MdfFormatTest, LiveLayoutOfThreeChannelsInFamilyI) {
  Recording().type = kK74;
  EXPECT_EQ(SetRecordLayout(0x7), 3);
  const RecordingInfo& r = Recording();
  EXPECT_EQ(r.fieldLength, 5);
  EXPECT_EQ(r.prefixLength, 8);
  EXPECT_EQ(r.recordSize, 54);
  EXPECT_EQ(r.physLength, 54);
  EXPECT_EQ(r.lChn, 3);
  EXPECT_EQ(r.fieldOffsets[0], 8);
  EXPECT_EQ(r.fieldOffsets[2], 38);
  EXPECT_EQ(MdfGroupRecords(), 1);
}

TEST_F(MdfFormatTest, GroupOfTwelveSlotsHasTwoPhysicalRecords) {
  Recording().type = kK74;
  // The slot count is set before the layout call, which then goes by these 12 slots and not by the
  // three channels of the mask. A physical record holds ten slots, so 12 need two, each of the
  // full ten-slot length of 159 bytes.
  Recording().lChn = 12;
  SetRecordLayout(0x7);
  EXPECT_EQ(MdfGroupRecords(), 2);
  EXPECT_EQ(Recording().physLength, 8 + 5 * 3 * 10 + 1);
}

TEST_F(MdfFormatTest, CheckByteMakesTheRecordSumToZero) {
  Recording().type = kK74;
  SetRecordLayout(0x1);  // 8 + 15 + 1 = 24 bytes
  ASSERT_EQ(Recording().physLength, 24);
  uint8_t record[24] = {};
  // 0xFF x 1 + 0xF6 = 0x1F5
  record[0] = 0xFF;
  record[1] = 0xF6;
  SetRecordChecksum(record);
  // The low byte of 0x1F5 is 0xF5, and 0x100 - 0xF5 = 0x0B brings the sum to 0x200.
  EXPECT_EQ(record[23], 0x0B);
  uint8_t two[48] = {};
  for (int i = 0; i < 48; ++i) two[i] = static_cast<uint8_t>(i * 7);
  // Writes the same time into two records lying one physLength apart. The new prefix changes each
  // sum, so both check bytes have to be made again.
  SetRecordTimes(two, 12.5, 2);
  for (int k = 0; k < 2; ++k) {
    unsigned sum = 0;
    for (int i = 0; i < 24; ++i) sum += two[24 * k + i];
    EXPECT_EQ(sum & 0xFF, 0u);
    EXPECT_DOUBLE_EQ(GetDoubleLE(two + 24 * k), 12.5);
  }
}

// The check byte of records of every length up to far beyond what a layout
// makes, of bytes that fill every sum: the record then sums to 0 mod 256.
TEST_F(MdfFormatTest, CheckByteOfAnyRecordLength) {
  std::vector<uint8_t> record(6000);
  // At length 1 the record is its check byte alone, which must then become 0. The other lengths
  // lie on and around multiples of 8, and 159 is a full ten-slot record.
  for (int length : {1, 2, 7, 8, 9, 16, 17, 159, 1025, 1031, 4097, 6000}) {
    for (uint8_t fill : {uint8_t{0}, uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xFF}}) {
      for (int i = 0; i < length; ++i) record[static_cast<size_t>(i)] = static_cast<uint8_t>(fill ^ (i % 3 == 0 ? 0 : i));
      // The length is set by hand, past SetRecordLayout, since SetRecordChecksum takes it from
      // here.
      Recording().physLength = length;
      SetRecordChecksum(record.data());
      unsigned sum = 0;
      for (int i = 0; i < length; ++i) sum += record[static_cast<size_t>(i)];
      EXPECT_EQ(sum & 0xFF, 0u) << length << " bytes of " << int{fill};
    }
  }
}

// Times go to the nearest unit: 1.00026 / 0.0005 = 2000.52 gives 2001 units or 1.0005, while
// 1.00024 gives 2000.48 and so 1.0. A prefix that is no number reads as 0.
TEST_F(MdfFormatTest, RecordTimesAreRoundedToTheTypeUnit) {
  Recording().type = kK74;  // unit 0.0005 s
  uint8_t prefix[8];
  PutDoubleLE(prefix, 1.00026);
  EXPECT_NEAR(RoundedRecordTime(prefix), 1.0005, 1e-12);
  PutDoubleLE(prefix, 1.00024);
  EXPECT_NEAR(GetRecordTime(prefix), 1.0, 1e-12);
  uint64_t nan = 0x7FF8000000000000ull;
  std::memcpy(prefix, &nan, 8);
  EXPECT_EQ(RoundedRecordTime(prefix), 0.0);
}

TEST_F(MdfFormatTest, SizeRule) {
  Recording().type = kK74;
  // Sets every field anew on each call, because the read before it has replaced them. State 1
  // takes the channels from the file mask, here all ten.
  auto header = [&](int b, int l, int v) {
    Recording().state = 1;
    SetFileMask(0x3FF);
    Recording().bNum = b;
    Recording().lChn = l;
    Recording().vNum = v;
    return Header(10);
  };
  // BNum 2, LChn 50, VNum 3: 3672 bytes.
  EXPECT_EQ(ReadHeaderOf(header(2, 50, 3)), 1);
  EXPECT_EQ(Recording().bNum, 2);
  EXPECT_EQ(Recording().lChn, 50);
  // The three digits of BNum can hold 100, but a group of 100 * 50 slots is too large and the
  // header is refused.
  EXPECT_EQ(ReadHeaderOf(header(100, 50, 3)), -1);
}

TEST_F(MdfFormatTest, ReadHeaderFillsTheDescription) {
  Recording().type = kK74;
  Recording().state = 2;
  SetLiveMask(0x205);  // channels 1, 3 and 10
  ChannelHost().SetSamplingInterval(2);
  host->trigger.Countdown = 0;
  // Channels count from 0 here and from 1 in the header: 2 is written as 03 and comes back as 2.
  host->trigger.EventChannel = 2;
  host->trigger.EventTime = 3600 * 5 + 61;
  host->trigger.EventRecordIndex = 17;
  SetRecordLayout(LiveMask());
  const std::string h = Header(40000);
  // Cleared so that the values checked below can only come from the header.
  host->trigger = RecordingTriggerState{};
  host->begTime = 0;
  ASSERT_EQ(ReadHeaderOf(h), 1);
  const RecordingInfo& r = Recording();
  EXPECT_EQ(FileMask(), 0x205u);
  EXPECT_EQ(r.recordCount, 40000);  // kept: one block only
  // Slots count the channels in the mask, not the highest one: channels 1, 3 and 10 fill three
  // slots.
  EXPECT_EQ(r.lChn, 3);
  EXPECT_DOUBLE_EQ(r.fileInterval, 2);
  EXPECT_EQ(r.recordSize, 8 + 3 * 5 * 3 + 1);
  EXPECT_EQ(host->trigger.Countdown, 0);
  EXPECT_EQ(host->trigger.EventChannel, 2);
  EXPECT_EQ(host->trigger.EventRecordIndex, 17);
  EXPECT_DOUBLE_EQ(host->trigger.EventTime, 3600 * 5 + 61);
  // Seconds since 1990.01.01 00:00:00; 1000000000 of them lead to 2021.09.09 01:46:40.
  EXPECT_DOUBLE_EQ(host->begTime, 1000000000.0);
}

TEST_F(MdfFormatTest, ReadHeaderEdgeCases) {
  Recording().type = kK74;
  Recording().state = 1;
  SetFileMask(0x3);
  Recording().bNum = 2;
  Recording().lChn = 2;
  const std::string twoBlocks = Header(40000);
  ASSERT_EQ(ReadHeaderOf(twoBlocks), 1);
  // With more than one block the count is cut to 32000, and the header is still accepted.
  EXPECT_EQ(Recording().recordCount, 32000);

  // No trigger when the hours are 99.
  host->trigger.Countdown = 5;
  ASSERT_EQ(ReadHeaderOf(twoBlocks), 1);
  EXPECT_EQ(host->trigger.Countdown, -1);

  struct Case {
    const char* what;
    const char* field;
    const char* value;
  } cases[] = {
      {"no channel", "Chan = ", "0000000000"},
      {"no records", "NRec = ", "00000000"},
      {"BNum 0", "BNum = ", "000"},
      {"LChn 51", "LChn = ", "051"},
      {"LChn below the mask", "LChn = ", "001"},
      {"VNum 2", "VNum = ", "2"},
      {"trigger minutes 60", "Trig = ", "00 0 12:60:00"},
      {"trigger hours 24", "Trig = ", "00 0 24:00:00"},
      {"trigger channel 11", "Trig = ", "11 0 12:00:00"},
  };
  for (const Case& c : cases) {
    std::string h = twoBlocks;
    // The value is overwritten in place at its own width, so the refusal comes from the value and
    // not from a shifted field. The header has mask 0x3, hence one slot is too few; hours of 24
    // are refused although 99 is a valid way to say no trigger.
    const size_t at = h.find(c.field) + std::strlen(c.field);
    h.replace(at, std::strlen(c.value), c.value);
    EXPECT_EQ(ReadHeaderOf(h), -1) << c.what;
  }
  EXPECT_EQ(ReadHeaderOf(twoBlocks.substr(0, 100)), -1) << "short header";
  std::snprintf(Recording().fileName, sizeof Recording().fileName, "%s", dir.File("missing.mdf").c_str());
  // A missing file gives 0, apart from the -1 of a bad header.
  EXPECT_EQ(ReadDataHeader(), 0);
}

TEST_F(MdfFormatTest, TypeZeroHeaderHasNoTrigger) {
  Recording().type = 0;
  Recording().state = 1;
  SetFileMask(0x81);
  const std::string h = Header(12, 0);
  // This header has no trigger text to read, so the reader itself must reset the Countdown left
  // from before.
  host->trigger.Countdown = 3;
  ASSERT_EQ(ReadHeaderOf(h), 1);
  EXPECT_EQ(host->trigger.Countdown, -1);
  EXPECT_EQ(FileMask(), 0x81u);
  EXPECT_EQ(Recording().recordCount, 12);
  EXPECT_EQ(Recording().fieldLength, 10);
  EXPECT_EQ(Recording().prefixLength, 19);
}

TEST_F(MdfFormatTest, ClockYearsBeyond2030AreRead) {
  Recording().type = kK74;
  Recording().state = 1;
  SetFileMask(0x1);
  SetRecordLayout(FileMask());
  std::string h = Header(3);
  // 2090 lies about 3.16e9 seconds after the 1990 origin, more than a signed 32-bit number can
  // hold.
  h.replace(h.find("Date = ") + 7, 4, "2090");
  host->begTime = 0;
  ASSERT_EQ(ReadHeaderOf(h), 1);
  TimeParts tp;
  DateParts dp;
  SplitTime(host->begTime, &tp, &dp);
  EXPECT_EQ(dp.year, 2090);
}

// Header dates from 1990 on are read as they stand (the clock's lower bound
// of 1996 is no bound for files), so that saving or cutting an old file
// writes its own date back; a date outside the range gives the current time.
TEST_F(MdfFormatTest, HeaderYearsFrom1990AreReadAndWrittenBack) {
  Recording().type = kK74;
  Recording().state = 1;
  SetFileMask(0x1);
  SetRecordLayout(FileMask());
  const std::string h = Header(3);
  const size_t date = h.find("Date = ") + 7;
  struct Case {
    const char* year;
    bool kept;
  } cases[] = {{"1989", false}, {"1990", true}, {"1993", true}, {"1995", true},
               {"1996", true},  {"2031", true}, {"2099", true}, {"2100", false}};
  for (const Case& c : cases) {
    std::string text = h;
    text.replace(date, 4, c.year);
    host->begTime = 0;
    ASSERT_EQ(ReadHeaderOf(text), 1) << c.year;
    DateParts dp;
    SplitTime(host->begTime, nullptr, &dp);
    if (c.kept) {
      EXPECT_EQ(dp.year, std::atoi(c.year));
      // Header formats the start time just read, so equal text shows that the date survives the
      // way in and out unchanged.
      EXPECT_EQ(Header(3).substr(date, 19), text.substr(date, 19)) << c.year;
    } else {
      EXPECT_NE(dp.year, std::atoi(c.year)) << c.year;
    }
    EXPECT_GT(host->begTime, 0) << c.year;
  }
  // The origin itself is no positive time: the current time stands in.
  std::string origin = h;
  origin.replace(date, 19, "1990.01.01 00:00:00");
  host->begTime = 0;
  ASSERT_EQ(ReadHeaderOf(origin), 1);
  DateParts dp;
  SplitTime(host->begTime, nullptr, &dp);
  EXPECT_GE(dp.year, kClockYearMin);
}

// The rate is rounded to the unit of the type: 1.30e-03 / 0.0005 = 2.6 gives 3 units or 0.0015,
// and 4.00e-03 in units of 0.01 gives 0. Digits without point or exponent are milliseconds, so 500
// is 0.5 s.
TEST_F(MdfFormatTest, HeaderRateGoesThroughTheRateParser) {
  Recording().state = 1;
  SetFileMask(0x1);
  struct Case {
    int type;
    const char* rate;
    double interval;
  } cases[] = {
      {kK74, "5.00e-01", 0.5},    {kK74, "5.00e-04", 0.0005},  // the type's unit
      {kK74, "4.00e-04", 0.0005},                              // rounded to the unit first
      {kK74, "2.00e-04", 0},                                   // rounds to 0
      {kK74, "3.60e+03", 3600},   {kK74, "3.70e+03", 3700},    // above an hour
      {28, "8.64e+04", 86400},    {28, "8.65e+04", 0},         // a logger's day; above it
      {kK74, "1.30e-03", 0.0015}, {kK74, "-5.0e-01", 0},       // negative
      {kK74, "   500  ", 0.5},                                 // whole milliseconds
      {kK74, "        ", 0},      {28, "4.00e-03", 0},         // unit 0.01 s
      {28, "2.00e-02", 0.02},     {19, "1.00e+00", 0},         // type 19 has no interval
  };
  for (const Case& c : cases) {
    Recording().type = c.type;
    SetRecordLayout(FileMask());
    std::string h = Header(3, c.type);
    h.replace(h.find("Rate =") + 6, 8, c.rate);
    // No rate gives -1, so an expected 0 must have been stored by the reader.
    Recording().fileInterval = -1;
    // A rate that cannot be used does not spoil the header: the read still succeeds, with an
    // interval of 0.
    ASSERT_EQ(ReadHeaderOf(h), 1) << c.type << " " << c.rate;
    EXPECT_NEAR(Recording().fileInterval, c.interval, 1e-12) << c.type << " " << c.rate;
  }
}

TEST_F(MdfFormatTest, OldTypeRecordTimes) {
  struct Case {
    int type;
    const char* prefix;
    double seconds;
  } cases[] = {
      {3, "       12.34       ", 12.35},                                      // seconds, unit 0.05
      {3, "   0.0000008       ", 0},                                          // below 9e-7
      {3, "         000012345 ", 12.35},                                      // milliseconds from byte 9
      {3, "         000000000 ", 0},          {3, "                   ", 0},  // no digit
      {12, "          12.345678 ", 12.34568},                                 // unit 0.00002
  };
  for (const Case& c : cases) {
    Recording().type = c.type;
    // The zeros behind the copied prefix end the text, as strlen leaves out the terminator.
    uint8_t record[32] = {};
    std::memcpy(record, c.prefix, std::strlen(c.prefix));
    EXPECT_NEAR(GetRecordTime(record), c.seconds, 1e-9) << c.prefix;
  }
}

// Signatures match in either case but only at full length, and a type number without a family
// gives -1. Old types do not form one range of low numbers: 14 is old, 10 is not.
TEST_F(MdfFormatTest, SignaturesAndFamilies) {
  EXPECT_EQ(MdfTypeOfSignature("k74f110"), 26);
  EXPECT_EQ(MdfTypeOfSignature("K74F11"), -1);
  EXPECT_EQ(MdfTypeFamily(4), -1);
  EXPECT_EQ(MdfFamilyType(kFamilyK), 28);
  EXPECT_EQ(MdfFamilyType(kFamilyR), 39);
  EXPECT_TRUE(MdfIsOldType(14));
  EXPECT_FALSE(MdfIsOldType(10));
}

}  // namespace
