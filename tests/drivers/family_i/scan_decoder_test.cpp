/*
 * Streams built code by code with ScanStreamWriter are decoded, and the texts, times, channels and
 * results are compared with known answers. For a stored image, Start zeroes the context and counts
 * the recordings, then Recording selects one by index and pulls items until the decoder stops.
 * Send mode begins with ScanStartBlockConvert instead, and ScanNextConvert then takes its data
 * from a ScanBlockSource. The context carries the decoding state from call to call, while the
 * image is handed in again each time.
 */
#include "drivers/family_i/portable/scan_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/drivers/family_i/scan_image_encoder.h"

namespace {

struct Item {
  int result;
  int channel;
  double time;
  std::string text;
  ScanWorkRecord record;
};

// The result is made from the vector's pointer and size, so the vector must outlive the call it is
// passed to. A temporary such as w.Image() lasts until the end of the full expression, which is
// long enough.
ScanImage View(const std::vector<uint8_t>& image) { return ScanImage{image.data(), image.size()}; }

// Every item of one recording up to its end (4) or an error.
std::vector<Item> Recording(ScanDecoderCtx& ctx, const std::vector<uint8_t>& image, int n, int* last = nullptr) {
  // The index counts from 0 in the order of the image and is not the recording number in the
  // header.
  ScanSelectRecording(&ctx, n);
  std::vector<Item> items;
  // The limit turns a decoder that never stops into a test failure instead of a hang. In that case
  // last is not written, so a caller's end keeps its initial 0.
  for (int i = 0; i < 100000; ++i) {
    Item it{};
    // The buffer starts as "x" so that an empty text, as expected for a marker, shows that the
    // decoder wrote it.
    char text[kScanValueTextSize] = "x";
    const int r = ScanNextConvert(&ctx, View(image), nullptr, text, &it.time, &it.record);
    if (r != kScanReading && r != kScanNewRecord && r != kScanMarker) {
      if (last) *last = r;
      return items;
    }
    it.result = r;
    it.channel = it.record.channel;
    it.text = text;
    items.push_back(it);
  }
  ADD_FAILURE() << "no end";
  return items;
}

struct Decoded {
  int count = 0;
  ScanDecoderCtx ctx{};
  uint8_t flags[8] = {};
};

void Start(Decoded& d, const std::vector<uint8_t>& image) {
  std::memset(&d.ctx, 0, sizeof d.ctx);
  // 77 is an arbitrary value that must come back in ctx.kept. flags takes one byte per recording
  // with bit n set for channel n, and its size is passed because an image can hold more than eight
  // recordings.
  d.count = ScanStartConvert(&d.ctx, View(image), 77, d.flags, sizeof d.flags);
}

// Function 1 (volts) with set code 4: three integer digits.
ScanHeaderFields Volts(int number, int rate = 4) {
  ScanHeaderFields h;
  h.number = number;
  h.rate = rate;
  return h;
}

TEST(ScanDecoder, CountsRecordingsAndTheirChannels) {
  ScanStreamWriter w;
  w.Header(Volts(1));
  w.TimeTag(10, 0, 0);
  w.ChannelSet(4);
  w.Reading(1000);
  w.Header(Volts(2));
  // A header puts the writer back on channel 0, so the move must follow it. The same holds after
  // the repeated header below.
  w.MoveTo(2);
  w.TimeTag(11, 0, 0);
  w.ChannelSet(4);
  w.Reading(5);
  // The scanner repeats the header of recording 2 when it goes on.
  w.Header(Volts(2));
  w.MoveTo(3);
  w.TimeTag(11, 0, 10);
  w.ChannelSet(4);
  w.Reading(7);
  Decoded d;
  Start(d, w.Image());
  EXPECT_EQ(2, d.count);
  EXPECT_EQ(1, d.flags[0]);
  // Recording 2 has channel 2 in its first part and channel 3 in its continuation. Both bits, 4
  // and 8, must end up in the one entry.
  EXPECT_EQ(4 | 8, d.flags[1]);
  EXPECT_EQ(77, d.ctx.kept);

  int end = 0;
  std::vector<Item> first = Recording(d.ctx, w.Image(), 0, &end);
  ASSERT_EQ(1u, first.size());
  EXPECT_EQ("+001.000", first[0].text);
  EXPECT_EQ(kScanEnd, end);
  std::vector<Item> second = Recording(d.ctx, w.Image(), 1, &end);
  ASSERT_EQ(2u, second.size());
  EXPECT_EQ(2, second[0].channel);
  EXPECT_EQ(0.0, second[0].time);
  // The continuation keeps the recording's start: its times run on.
  EXPECT_EQ(3, second[1].channel);
  EXPECT_DOUBLE_EQ(10.0, second[1].time);
  EXPECT_EQ(11, second[1].record.startHour);
  EXPECT_EQ(0.0, second[1].record.startSeconds);
  EXPECT_EQ(kScanEnd, end);
  // A finished context answers 4 at once.
  char text[kScanValueTextSize];
  double t;
  ScanWorkRecord rec;
  EXPECT_EQ(kScanEnd, ScanNextConvert(&d.ctx, View(w.Image()), nullptr, text, &t, &rec));
}

TEST(ScanDecoder, AbsoluteReadingThenDifferencesWithTimesAndRecord) {
  ScanHeaderFields h;
  h.number = 0x123;
  h.name = "TANK_";
  h.function[0] = 4;
  h.function[1] = 18;
  h.rate = 4;
  h.day = 14;
  h.month = 5;
  h.year = 26;
  ScanStreamWriter w;
  w.Header(h);
  w.TimeTag(10, 20, 30.5);
  w.ChannelSet(6, 9);
  w.Reading(12345);
  w.Reading(12346);
  // Going from 12346 to -1 is a difference of -12347. It is sent as 12347 * 2 + 1 = 24695, which
  // needs four codes, so a new count goes out before it.
  w.Reading(-1);
  w.Reading(300000);
  w.MoveTo(1);
  w.ChannelSet(2);
  w.Reading(123456);
  w.Marker();
  Decoded d;
  Start(d, w.Image());
  ASSERT_EQ(1, d.count);
  int end = 0;
  std::vector<Item> items = Recording(d.ctx, w.Image(), 0, &end);
  EXPECT_EQ(kScanEnd, end);
  ASSERT_EQ(6u, items.size());
  // Functions 4 and 18 place the decimal point differently: 12345 becomes +012.345 on channel 0,
  // and 123456 becomes +1234.56 on channel 1.
  const char* texts[] = {"+012.345", "+012.346", "-000.001", "+300.000", "+1234.56", ""};
  const double times[] = {0, 1, 2, 3, 1, 1};
  // The move to channel 1 makes its first reading a 2, a new record, where the first reading of
  // the recording is a plain 1. The marker gives 3.
  const int results[] = {1, 1, 1, 1, 2, 3};
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(texts[i], items[i].text);
    EXPECT_DOUBLE_EQ(times[i], items[i].time);
    EXPECT_EQ(results[i], items[i].result);
  }
  // Each item holds its own copy of the record as it stood at that reading. Channel 1's set code
  // comes later in the stream, which is why setCode[1] is still -1 here.
  const ScanWorkRecord& r = items[0].record;
  EXPECT_EQ(0x123, r.recording);
  EXPECT_STREQ("TANK_", r.name);
  EXPECT_EQ(4, r.function[0]);
  EXPECT_EQ(18, r.function[1]);
  EXPECT_EQ(4, r.rateIndex);
  EXPECT_EQ(1.0, r.interval);
  EXPECT_EQ(0x5A, r.headerByte);
  EXPECT_EQ(14, r.startDay);
  EXPECT_EQ(5, r.startMonth);
  EXPECT_EQ(26, r.startYear);
  EXPECT_EQ(10, r.startHour);
  EXPECT_EQ(20, r.startMinute);
  EXPECT_DOUBLE_EQ(30.5, r.startSeconds);
  EXPECT_EQ(6, r.setCode[0]);
  EXPECT_EQ(-1, r.setCode[1]);
  EXPECT_STREQ("A", r.unit[0]);
  EXPECT_STREQ("oC", r.unit[1]);
  EXPECT_STREQ("V", r.unit[2]);
  EXPECT_EQ(9, r.extraNibble);
}

TEST(ScanDecoder, CodeEightMissesASampleAtTheFastestRateAndMovesOnOtherwise) {
  for (int rate : {0, 4}) {
    SCOPED_TRACE(rate);
    ScanStreamWriter w;
    w.Header(Volts(1, rate));
    w.TimeTag(8, 0, 0);
    w.ChannelSet(4);
    w.MoveTo(1);
    // Channel 1 needs its set code in advance, because a reading on a channel without one is a
    // format error. At rate 4 the single code 8 then leads straight to a valid reading.
    w.ChannelSet(4);
    w.MoveTo(0);
    w.Reading(1);
    // The same code 8: a missed sample of channel 0, or the move to channel 1.
    if (rate == 0) {
      w.Missing();
    } else {
      w.MoveTo(1);
    }
    // At rate 0 this is a difference of 1 on channel 0. At rate 4 it is the first, absolute
    // reading of channel 1. Both print +000.002, so the channel, time and result tell the two
    // apart.
    w.Reading(2);
    Decoded d;
    Start(d, w.Image());
    std::vector<Item> items = Recording(d.ctx, w.Image(), 0);
    ASSERT_EQ(2u, items.size());
    if (rate == 0) {
      EXPECT_EQ(0, items[1].channel);
      EXPECT_DOUBLE_EQ(0.1, items[1].time);  // 0.05 of the first reading, 0.05 missed
      EXPECT_EQ("+000.002", items[1].text);
      EXPECT_EQ(kScanReading, items[1].result);
    } else {
      EXPECT_EQ(1, items[1].channel);
      EXPECT_EQ(kScanNewRecord, items[1].result);
      EXPECT_EQ("+000.002", items[1].text);
    }
  }
}

TEST(ScanDecoder, ATimeTagAfterMidnightAddsADay) {
  ScanStreamWriter w;
  w.Header(Volts(1));
  w.TimeTag(23, 59, 58);
  w.ChannelSet(4);
  w.Reading(1);
  w.Reading(2);
  // Every time code that differs is sent, here up to the tens of hours. From 23:59:58 to 00:00:03
  // is 5 seconds, whereas a plain subtraction would give a large negative time.
  w.TimeTag(0, 0, 3, false);
  w.Reading(3);
  Decoded d;
  Start(d, w.Image());
  std::vector<Item> items = Recording(d.ctx, w.Image(), 0);
  ASSERT_EQ(3u, items.size());
  EXPECT_DOUBLE_EQ(1.0, items[1].time);
  EXPECT_DOUBLE_EQ(5.0, items[2].time);
}

TEST(ScanDecoder, ValueTexts) {
  struct Case {
    int64_t value;
    int function, setCode;
    // Digits are padded to six, so -5 gives -000.005. A seventh digit is cut and not rounded:
    // 1234567 with function 18 ends in .56, not .57. OL is no plain upper limit either, since
    // 2457600000 is still printed as a number.
    const char* text;
  } cases[] = {
      {950000, 1, 4, "OL"},          {-950000, 1, 4, "OL"},
      {0xFF000, 1, 4, "OL"},         {0xF8000, 1, 4, "OT"},
      {12345, 4, 6, "+012.345"},     {-5, 1, 4, "-000.005"},
      {123456, 18, 0, "+1234.56"},   {1234567, 18, 0, "+1234.56"},
      {123456, 9, 5, "+123.456E-6"}, {123456, 9, 7, "+1.23456E-3"}, {123400, 4, 2, "+12.3400E-3"},
      {123456, 11, 4, "+1.23456E+6"}, {123456, 10, 0, "+12.3456"},
      {2457600000, 1, 4, "+2457600.000"},
  };
  for (const Case& c : cases) {
    char text[kScanValueTextSize];
    FormatScanValue(c.value, c.function, c.setCode, text, sizeof text);
    EXPECT_STREQ(c.text, text) << c.value << " F" << c.function << " y" << c.setCode;
  }
}

TEST(ScanDecoder, LargeShiftedValuesAndSumsDoNotWrap) {
  ScanHeaderFields h = Volts(1);
  h.shift = 14;  // 13 bits
  ScanStreamWriter w;
  w.Header(h);
  w.TimeTag(1, 0, 0);
  w.ChannelSet(4);
  // 300000 * 8192 is 2457600000, beyond a signed 32-bit integer, though only 300000 travels in the
  // stream. The next reading adds 100000 * 8192 and makes 3276800000, so the decoder's running sum
  // has to be wider as well.
  w.Reading(int64_t{300000} << 13);
  w.Reading((int64_t{300000} << 13) + (int64_t{100000} << 13));
  Decoded d;
  Start(d, w.Image());
  std::vector<Item> items = Recording(d.ctx, w.Image(), 0);
  ASSERT_EQ(2u, items.size());
  EXPECT_EQ("+2457600.000", items[0].text);
  EXPECT_EQ("+3276800.000", items[1].text);
}

// A shorter difference after a longer one: its high codes are 0, not what
// the longer one left.
TEST(ScanDecoder, AShortDifferenceTakesNoStaleHighCodes) {
  ScanStreamWriter w;
  w.Header(Volts(1));
  w.TimeTag(1, 0, 0);
  w.ChannelSet(4);
  w.Reading(1000);
  w.Reading(1100);  // two codes
  // The difference of 1 is sent as the single code 2. If the high code 12 of the previous 200 (12
  // * 16 + 8) were still there, it would read as 194, a step of 97, and give +001.197.
  w.Reading(1101);  // one code
  Decoded d;
  Start(d, w.Image());
  std::vector<Item> items = Recording(d.ctx, w.Image(), 0);
  ASSERT_EQ(3u, items.size());
  EXPECT_EQ("+001.100", items[1].text);
  EXPECT_EQ("+001.101", items[2].text);
}

TEST(ScanDecoder, PageSkipGoesOnAtTheNextPageAndNeverBack) {
  // With lead 0 the skip lies early in the page and padding follows it. With 8189 its three codes
  // are 8189 to 8191, so the next code is already on the new page and the decoder must not skip
  // another one.
  for (size_t lead : {size_t{0}, size_t{8192 - 3}}) {
    SCOPED_TRACE(lead);
    ScanStreamWriter w;
    w.Header(Volts(1));
    w.TimeTag(1, 0, 0);
    w.ChannelSet(4);
    w.Reading(1);
    // Markers fill up to where the skip's last code ends the page.
    while (w.Size() < lead) w.Marker();
    const size_t before = w.Size();
    w.SkipPage();
    w.Reading(2);
    if (lead) {
      ASSERT_EQ(8192u, before + 3);
    }
    Decoded d;
    Start(d, w.Image());
    std::vector<Item> items = Recording(d.ctx, w.Image(), 0);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ("+000.002", items.back().text);
  }
  // A skip on the image's last page ends the data.
  ScanStreamWriter w;
  w.Header(Volts(1));
  w.TimeTag(1, 0, 0);
  w.ChannelSet(4);
  w.Reading(1);
  // The skip is written by hand because SkipPage would pad to the next page. The second reading
  // therefore stays on the skipped page and must not appear.
  w.Code(15);
  w.Code(6);
  w.Code(15);
  w.Reading(2);
  Decoded d;
  Start(d, w.Image());
  int end = 0;
  EXPECT_EQ(1u, Recording(d.ctx, w.Image(), 0, &end).size());
  EXPECT_EQ(kScanEnd, end);
}

// Images that break the format end with 5 and never read outside the image.
TEST(ScanDecoder, FormatErrors) {
  struct Case {
    const char* what;
    // Rate 4 leaves out the lowest of the eight time codes, so a tag with a count of eight would
    // run one code past the last.
    std::vector<int> codes;  // after a header with rate 4 and a time tag
    bool header = true;
  };
  ScanHeaderFields bad = Volts(1);
  std::vector<Case> cases = {
      {"reading before a header", {1}, false},
      {"marker before a header", {11}, false},
      {"time tag before a header", {14, 0, 0, 0, 0, 0, 0, 0}, false},
      {"channel move before a header", {9}, false},
      {"reading without a set code", {3}},
      {"time codes beyond the eight", {15, 6, 12, 14, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"header cut short", {15, 7, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScanStreamWriter w;
    if (c.header) {
      w.Header(bad);
      w.TimeTag(1, 0, 0);
    }
    for (int code : c.codes) w.Code(code);
    w.Code(11);
    Decoded d;
    Start(d, w.Image());
    int end = 0;
    // Recording 0 is selected without looking at the count, since an image that breaks early may
    // have none. The error must still come from ScanNextConvert.
    Recording(d.ctx, w.Image(), 0, &end);
    EXPECT_EQ(kScanFormatError, end);
  }
  // Header fields outside their tables: shift index 15 and function 36.
  for (int which : {0, 1}) {
    ScanHeaderFields h = Volts(1);
    if (which == 0) h.shift = 15;
    else h.function[2] = 36;
    ScanStreamWriter w;
    w.Header(h);
    w.TimeTag(1, 0, 0);
    w.ChannelSet(4);
    w.Reading(1);
    Decoded d;
    Start(d, w.Image());
    EXPECT_EQ(0, d.count);
    int end = 0;
    Recording(d.ctx, w.Image(), 0, &end);
    EXPECT_EQ(kScanFormatError, end) << which;
  }
}

TEST(ScanDecoder, RefusesWhatIsNotAScannerImage) {
  Decoded d;
  EXPECT_EQ(-2, ScanStartConvert(&d.ctx, ScanImage{nullptr, 0}, 0, nullptr, 0));
  // The top bit of the fourth byte marks a scanner image. It is clear here, so the answer is -2.
  // In the next image it is set but no codes follow, which is valid and gives 0 recordings.
  std::vector<uint8_t> meter = {0x10, 0, 0, 0x00, 0xFF};
  EXPECT_EQ(-2, ScanStartConvert(&d.ctx, View(meter), 0, nullptr, 0));
  std::vector<uint8_t> empty = {0, 0, 0, 0x80};
  EXPECT_EQ(0, ScanStartConvert(&d.ctx, View(empty), 0, nullptr, 0));
}

// Random and damaged images: every recording ends, nothing is read outside
// the image (the sanitizer build checks), a claimed length beyond the bytes
// is cut to them.
TEST(ScanDecoder, RandomAndDamagedImagesEnd) {
  ScanStreamWriter good;
  good.Header(Volts(1));
  good.TimeTag(1, 0, 0);
  good.ChannelSet(4);
  for (int i = 0; i < 200; ++i) good.Reading(i * 37 % 1000);
  const std::vector<uint8_t> base = good.Image();
  // The fixed seed gives the same images on every run, so a failing round can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> image = base;
    if (round % 2) {
      image.resize(4 + rng() % 300);
      for (size_t i = 4; i < image.size(); ++i) image[i] = static_cast<uint8_t>(rng());
    } else {
      for (int k = 0; k < 5; ++k) image[4 + rng() % (image.size() - 4)] ^= static_cast<uint8_t>(1 << (rng() % 8));
      image.resize(4 + rng() % (image.size() - 4));
    }
    // The damage may have cleared the mark bit. Setting it again keeps the image from being
    // refused with -2 before anything is decoded.
    image[3] |= 0x80;
    if (round % 3 == 0) image[2] = 0x7F;  // claims far more than is there
    Decoded d;
    Start(d, image);
    ASSERT_GE(d.count, 0);
    for (int n = 0; n < d.count && n < 20; ++n) {
      int end = 0;
      Recording(d.ctx, image, n, &end);
      // kScanEnd and the error results above it pass. A recording that runs into the item limit
      // leaves end at 0 and fails here too.
      EXPECT_GE(end, kScanEnd);
    }
  }
}

// Send-mode blocks from a script: the scanner offers its current block as it
// grows, and a reset block starts afresh.
class ScriptedBlocks : public ScanBlockSource {
 public:
  struct Block {
    int result;  // nibbles or a failure code
    std::vector<uint8_t> bytes;
    int reset = 0;
  };
  std::vector<Block> blocks;
  size_t next = 0;
  int restarts = 0;
  int ReadMemoryBlock(uint8_t* data, int* reset) override {
    // A script that has run out answers 0, which the decoder hands on as no data.
    if (next >= blocks.size()) return 0;
    const Block& b = blocks[next++];
    std::memcpy(data, b.bytes.data(), b.bytes.size());
    *reset = b.reset;
    return b.result;
  }
  void RestartSendMode() override { ++restarts; }
};

TEST(ScanDecoder, SendModeReadsGrowingBlocks) {
  ScanStreamWriter w;
  w.Header(Volts(5));
  w.TimeTag(9, 0, 0);
  w.ChannelSet(4);
  w.Reading(10);
  const size_t firstPart = w.Size();
  w.Reading(11);
  w.Reading(12);
  const std::vector<uint8_t> all = w.Packed();
  ScriptedBlocks src;
  // Both blocks carry the bytes of the whole stream, and only the nibble count says how much is
  // valid. The first stops after reading 10. The later one repeats the start, so the decoder has
  // to go on behind what it has already taken.
  src.blocks.push_back({static_cast<int>(firstPart), all});
  src.blocks.push_back({-3, {}});  // a time-out is asked for again
  src.blocks.push_back({static_cast<int>(w.Size()), all});
  ScanDecoderCtx ctx{};
  ScanStartBlockConvert(&ctx, 0x1234, 5, 3);
  EXPECT_EQ(3, ctx.kept);
  std::vector<std::string> texts;
  std::vector<int> results;
  for (int i = 0; i < 8; ++i) {
    char text[kScanValueTextSize] = "";
    double t = -1;
    ScanWorkRecord rec{};
    const int r = ScanNextConvert(&ctx, ScanImage{nullptr, 0}, &src, text, &t, &rec);
    results.push_back(r);
    if (r == 1 || r == 2) texts.push_back(text);
  }
  // The new header answers 4 first; then the readings; no data then.
  EXPECT_EQ((std::vector<int>{4, 1, 1, 1, 0, 0, 0, 0}), results);
  EXPECT_EQ((std::vector<std::string>{"+000.010", "+000.011", "+000.012"}), texts);
  EXPECT_EQ(0, src.restarts);
}

TEST(ScanDecoder, SendModeFailuresAndFormatErrorRestart) {
  for (int code : {-1, -2, -4}) {
    ScriptedBlocks src;
    src.blocks.push_back({code, {}});
    // The failure is scripted twice so that a second request would meet it again and not the 0 of
    // an empty script.
    src.blocks.push_back({code, {}});
    ScanDecoderCtx ctx{};
    ScanStartBlockConvert(&ctx, 0, 1, 0);
    char text[kScanValueTextSize];
    double t;
    ScanWorkRecord rec;
    // The failure codes map to results above the format error: -1 gives 7, -2 gives 8 and -4 gives
    // 10.
    EXPECT_EQ(6 - code, ScanNextConvert(&ctx, ScanImage{nullptr, 0}, &src, text, &t, &rec));
  }
  // A reading before any header is a format error: the decoder starts
  // afresh and the scanner's send mode is switched off and on.
  ScriptedBlocks src;
  src.blocks.push_back({2, {0x33}});
  ScanStreamWriter w;
  w.Header(Volts(1));
  w.TimeTag(9, 0, 0);
  w.ChannelSet(4);
  w.Reading(42);
  // The reset flag makes the decoder read this block from its beginning, not as a longer form of
  // the two-nibble block before it.
  src.blocks.push_back({static_cast<int>(w.Size()), w.Packed(), 1});
  ScanDecoderCtx ctx{};
  ScanStartBlockConvert(&ctx, 0, 1, 0);
  char text[kScanValueTextSize];
  double t;
  ScanWorkRecord rec;
  EXPECT_EQ(kScanFormatError, ScanNextConvert(&ctx, ScanImage{nullptr, 0}, &src, text, &t, &rec));
  EXPECT_EQ(1, src.restarts);
  EXPECT_EQ(1, ctx.state);
  EXPECT_EQ(kScanEnd, ScanNextConvert(&ctx, ScanImage{nullptr, 0}, &src, text, &t, &rec));
  EXPECT_EQ(kScanReading, ScanNextConvert(&ctx, ScanImage{nullptr, 0}, &src, text, &t, &rec));
  EXPECT_STREQ("+000.042", text);
}

}  // namespace
