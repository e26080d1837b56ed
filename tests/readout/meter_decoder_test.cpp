// The bus-meter decoder against streams made by the test tree's own encoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "readout/meter_decoder.h"
#include "tests/readout/meter_image_encoder.h"

namespace {

struct Sample {
  int result;
  double time;
  int sub;
  std::string text;
};

struct Listing {
  int count = 0;
  std::vector<Sample> samples;
  int last = 0;  // the result that ended the recording
};

// Decodes recording `number` of an image up to its end.
Listing Decode(const std::vector<uint8_t>& image, int number = 0, int version = 0) {
  Listing out;
  MeterImageDecoder* d = nullptr;
  out.count = OpenImageDecoder(image.data(), image.size(), &d, version);
  if (!d) return out;
  SelectDecodedRecording(number, d);
  for (int guard = 0; guard < 1000000; ++guard) {
    char text[kDecodedTextSize];
    double time = -1;
    MeterSampleInfo info = {};
    const int r = NextDecodedSample(text, &time, &info, d);
    if (r >= kDecodeEnd) {
      out.last = r;
      break;
    }
    out.samples.push_back({r, time, info.SubChannel, text});
  }
  FreeMeterDecoder(d);
  return out;
}

// One recording: header, range k of sub-channel 0, a time group, values.
std::vector<uint8_t> OneRecording(int type, int rate, int range, const std::vector<int32_t>& values,
                                  int shift = 0) {
  MeterCodeWriter w;
  MeterStreamEncoder e(w);
  e.Header(5, type, rate, shift, 11, 2, 24);
  e.SelectRange(range, 0);
  e.TimeGroup(10 * 3600 + 30 * 60);
  for (int32_t v : values) e.Value(v);
  return w.Image();
}

TEST(MeterDecoder, ValueTextsOfEachTypeDecodeFromTheirImages) {
  struct Case {
    int type, range;
    int32_t value;
    const char* text;
  } cases[] = {
      {1, 0, 123456, "+123.456E-3"}, {1, 3, -12345, "-012.345"},
      {3, 3, -12345, "+012.345"},  // type 3 drops a negative sign
      {4, 2, 5000, "+00.5000E-3"},   {6, 1, 250000, "+25.0000"},
      {8, 1, 123456, "+1.23456E+3"}, {9, 7, 12345, "+1.23450E-3"},  // range 7 counts ten times finer
      {10, 0, 5, "+000.005"},        {18, 9, 123456, "+1234.56"},
      {22, 5, 100000, "+10.0000"},   {24, 2, 42, "000042"},
      {23, 0, 1234, "01.234"},       {2, 2, 0xFF000, "OL"},
      {24, 2, 0xFF000, "OL"},        {23, 0, 0xFF000, "OL"},
      {5, 2, 0xF8000, "OT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const Listing l = Decode(OneRecording(c.type, 10, c.range, {c.value}));
    ASSERT_EQ(l.count, 1);
    ASSERT_EQ(l.samples.size(), 1u);
    EXPECT_EQ(l.samples[0].result, kDecodeSample);
    EXPECT_EQ(l.samples[0].text, c.text);
    EXPECT_DOUBLE_EQ(l.samples[0].time, 0);
    EXPECT_EQ(l.last, kDecodeEnd);
  }
}

TEST(MeterDecoder, ListingOfARecordingWithSubChannelsTicksAndAGap) {
  MeterCodeWriter w;
  MeterStreamEncoder e(w);
  e.Header(7, 13, 10, 0, 0, 0, 25);  // power meter, 1 s
  e.SelectRange(4, 1);               // W: c = 4 - 3 = 1
  e.TimeGroup(3600);
  e.Value(150000);
  e.SelectSubChannel(1);
  e.SelectRange(3, 0);
  e.TimeGroup(3600);
  e.Value(2 * 230000);  // F flag 0
  e.SelectSubChannel(0);
  e.Value(151000);
  e.Tick();
  e.TimeGroup(3610);
  e.Value(149000);
  const Listing l = Decode(w.Image());
  ASSERT_EQ(l.samples.size(), 5u);
  EXPECT_EQ(l.samples[0].text, "+1.50000");
  EXPECT_EQ(l.samples[1].result, kDecodeSampleChanged);  // sub-channel 1
  EXPECT_EQ(l.samples[1].sub, 1);
  EXPECT_EQ(l.samples[1].text, "+230.000 F+");
  EXPECT_DOUBLE_EQ(l.samples[1].time, 0);
  EXPECT_EQ(l.samples[2].result, kDecodeSampleChanged);  // back to 0
  EXPECT_EQ(l.samples[2].text, "+1.51000");
  EXPECT_DOUBLE_EQ(l.samples[2].time, 1);
  EXPECT_EQ(l.samples[3].result, kDecodeTick);
  EXPECT_EQ(l.samples[3].text, "");
  EXPECT_EQ(l.samples[4].text, "+1.49000");
  EXPECT_DOUBLE_EQ(l.samples[4].time, 10);
}

TEST(MeterDecoder, RecordingsAreCountedByTheirCodesAndContinuationsShiftByTheBaseOffset) {
  MeterCodeWriter w;
  MeterStreamEncoder e(w);
  e.Header(1, 1, 10, 0, 9, 0, 25);  // 10 January 2025
  e.SelectRange(3, 0);
  e.TimeGroup(23 * 3600 + 59 * 60 + 58);
  e.Value(1000);
  e.Value(2000);
  // The same recording continues in a block dated the next day.
  e.Header(1, 1, 10, 0, 10, 0, 25);
  e.SelectRange(3, 0);
  e.TimeGroup(5);
  e.Value(3000);
  e.Header(2, 24, 10, 0, 10, 0, 25);
  e.SelectRange(0, 0);
  e.TimeGroup(100);
  e.Value(9);
  const std::vector<uint8_t> image = w.Image();
  const Listing first = Decode(image, 0);
  EXPECT_EQ(first.count, 2);
  ASSERT_EQ(first.samples.size(), 3u);
  EXPECT_DOUBLE_EQ(first.samples[1].time, 1);
  EXPECT_DOUBLE_EQ(first.samples[2].time, 7);  // 23:59:58 to 00:00:05 the next day
  EXPECT_EQ(first.samples[2].text, "+003.000");
  const Listing second = Decode(image, 1);
  ASSERT_EQ(second.samples.size(), 1u);
  EXPECT_EQ(second.samples[0].text, "000009");
}

TEST(MeterDecoder, TimeGroupAcrossMidnightCountsADay) {
  // Interval 1 s, reference 86,000 s, 399 s elapsed, then a group of 0:00:01.
  MeterCodeWriter w;
  MeterStreamEncoder e(w);
  e.Header(3, 1, 10, 0, 0, 0, 25);
  e.SelectRange(3, 0);
  e.TimeGroup(86000);
  e.Value(0);
  for (int i = 0; i < 399; ++i) e.Value(i);
  e.TimeGroup(1);
  e.Value(7);
  const Listing l = Decode(w.Image());
  ASSERT_EQ(l.samples.size(), 401u);
  EXPECT_DOUBLE_EQ(l.samples[399].time, 399);
  EXPECT_DOUBLE_EQ(l.samples[400].time, 401);
}

TEST(MeterDecoder, BrokenStreamsEndWithAnError) {
  struct Case {
    const char* name;
    std::vector<int> codes;
    int result;
  } cases[] = {
      {"value without header", {3, 1}, kDecodeError},
      {"sub-channel without header", {9}, kDecodeError},
      {"time group without header", {14, 0, 0}, kDecodeError},
      {"escape at the end", {15}, kDecodeError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeterCodeWriter w;
    for (int code : c.codes) w.Code(code);
    MeterImageDecoder* d = nullptr;
    const std::vector<uint8_t> image = w.Image();
    EXPECT_EQ(OpenImageDecoder(image.data(), image.size(), &d, 0), 0);
    ASSERT_NE(d, nullptr);
    char text[kDecodedTextSize];
    double time;
    MeterSampleInfo info;
    // The error comes while looking for recording 0, at the first code.
    EXPECT_EQ(NextDecodedSample(text, &time, &info, d), c.result);
    EXPECT_EQ(NextDecodedSample(text, &time, &info, d), kDecodeEnd);
    FreeMeterDecoder(d);
  }
  // Value errors inside a recording: length 7, missing range, missing digits.
  auto ended = [](void (*body)(MeterStreamEncoder&, MeterCodeWriter&)) {
    MeterCodeWriter w;
    MeterStreamEncoder e(w);
    e.Header(1, 1, 10, 0, 0, 0, 25);
    body(e, w);
    return Decode(w.Image());
  };
  Listing l = ended([](MeterStreamEncoder& e, MeterCodeWriter& w) {
    e.SelectRange(3, 0);
    e.TimeGroup(0);
    w.Code(15);
    w.Code(5);   // length 6 ...
    w.Code(12);  // ... lengthened to 7
    w.Code(1);
  });
  EXPECT_EQ(l.last, kDecodeError);
  EXPECT_TRUE(l.samples.empty());
  l = ended([](MeterStreamEncoder& e, MeterCodeWriter& w) { w.Code(2); });
  EXPECT_EQ(l.last, kDecodeError);
  // Rate code 20 has no interval: a value without its own time group fails.
  MeterCodeWriter w;
  MeterStreamEncoder e(w);
  e.Header(1, 1, 20, 0, 0, 0, 25);
  e.SelectRange(3, 0);
  e.TimeGroup(0);
  e.Value(5);
  e.Value(6);
  l = Decode(w.Image());
  EXPECT_EQ(l.samples.size(), 1u);
  EXPECT_EQ(l.last, kDecodeError);
}

TEST(MeterDecoder, ImageEdges) {
  MeterImageDecoder* d = reinterpret_cast<MeterImageDecoder*>(1);
  std::vector<uint8_t> negative = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x7F};
  EXPECT_EQ(OpenImageDecoder(negative.data(), negative.size(), &d, 0), -2);
  EXPECT_EQ(d, nullptr);
  std::vector<uint8_t> shortImage = {0, 0, 0};
  EXPECT_EQ(OpenImageDecoder(shortImage.data(), shortImage.size(), &d, 0), -2);

  // One header and nothing else: one recording, which ends at once and
  // leaves the caller's info alone.
  MeterCodeWriter w;
  MeterStreamEncoder e(w);
  e.Header(1, 1, 10, 0, 0, 0, 25);
  const std::vector<uint8_t> image = w.Image();
  ASSERT_EQ(OpenImageDecoder(image.data(), image.size(), &d, 0), 1);
  char text[kDecodedTextSize];
  double time = -5;
  MeterSampleInfo info;
  std::memset(&info, 0x55, sizeof(info));
  EXPECT_EQ(NextDecodedSample(text, &time, &info, d), kDecodeEnd);
  EXPECT_EQ(info.RecordingCode, 0x5555);
  EXPECT_EQ(NextDecodedSample(text, &time, &info, d), kDecodeEnd);
  FreeMeterDecoder(d);
}

TEST(MeterDecoder, LastIndexBeyondTheImageIsCutToItsCodes) {
  // A damaged dump entry names far more codes than the image holds: the
  // decoder reads what is there and stops at its end (the sanitizer build
  // catches any read beyond it).
  MeterCodeWriter w;
  MeterStreamEncoder e(w);
  e.Header(1, 1, 10, 0, 0, 0, 25);
  e.SelectRange(3, 0);
  e.TimeGroup(0);
  e.Value(1000);
  e.Value(2000);
  std::vector<uint8_t> image = w.Image(0, 0x7FFFFFF0);
  std::vector<uint8_t> exact(image.begin(), image.end());
  const Listing l = Decode(exact);
  EXPECT_EQ(l.count, 1);
  ASSERT_EQ(l.samples.size(), 2u);
  EXPECT_EQ(l.samples[1].text, "+002.000");
  EXPECT_EQ(l.last, kDecodeEnd);
}

TEST(MeterDecoder, Type23DropVoltageCorrectionsMoveTimeBack) {
  MeterCodeWriter w;
  MeterStreamEncoder e(w);
  e.Header(1, 23, 10, 0, 0, 0, 25);
  e.SelectSubChannel(2);
  e.SelectRange(1, 0);
  e.TimeGroup(0);
  e.Value(1000);          // sqrt(100) x 38.3 + 0.5 = 383.500
  e.Value(1000 + 70000);  // above 65535: a correction of (70000 & 255) + 1 hundredths
  e.Value(1000);
  const std::vector<uint8_t> image = w.Image();
  MeterImageDecoder* d = nullptr;
  ASSERT_EQ(OpenImageDecoder(image.data(), image.size(), &d, 16911369), 1);
  char text[kDecodedTextSize];
  double time;
  MeterSampleInfo info;
  ASSERT_EQ(NextDecodedSample(text, &time, &info, d), kDecodeSampleChanged);  // sub-channel 2
  EXPECT_STREQ(text, "383.500");
  EXPECT_DOUBLE_EQ(time, 0);
  // The correction is no sample: the call goes on to the next value.
  ASSERT_EQ(NextDecodedSample(text, &time, &info, d), kDecodeSample);
  EXPECT_STREQ(text, "383.500");
  const double correction = ((70000 + 1000) & 255) + 1;
  EXPECT_NEAR(time, 0.02 - correction * 0.01, 1e-9);
  FreeMeterDecoder(d);
}

TEST(MeterDecoder, FastRecordingRawSamples) {
  MeterCodeWriter w;
  MeterStreamEncoder e(w);
  FastHeaderFields f;
  f.hour = 12;
  f.minute = 30;
  f.seconds = 15;
  f.hundredths = 50;
  f.rangeCode = 2;       // 4.5 V range: c = 2
  f.mantissa = 0x0000;   // magnitude 0.5
  f.exponent = 128 - 9;  // x 2^-9 x 1000 = 0.9765625 per count
  f.rawCount = 3;
  e.Header(4, 1, 1, 0, 0, 0, 25, &f);
  e.Raw(static_cast<uint16_t>(100 << 4));           // +97.65625 -> over 4.5: "OL"
  e.Raw(static_cast<uint16_t>(4 << 4));             // 3.90625
  e.Raw(static_cast<uint16_t>((4 << 4) | 0x2000));  // sign: 0xFE04 -> -508 counts
  const Listing l = Decode(w.Image());
  ASSERT_EQ(l.samples.size(), 3u);
  EXPECT_EQ(l.samples[0].text, "OL");
  EXPECT_EQ(l.samples[1].text, "+03.9063");
  EXPECT_DOUBLE_EQ(l.samples[1].time, 0.002);
  EXPECT_EQ(l.samples[2].text, "OL");
}

// ---------------------------------------------------------------------------
// Send mode

class ScriptedBus : public MeterBus {
 public:
  struct Block {
    int result;  // code count or error
    std::vector<uint8_t> bytes;
    int reset = 0;
  };
  std::deque<Block> blocks;
  std::vector<std::pair<int, int>> commands;
  int16_t mode = 0;
  int calls = 0;

  int GetMemoryBlock(uint8_t, uint8_t* buffer, int32_t* reset) override {
    ++calls;
    if (blocks.empty()) return 0;
    Block b = blocks.front();
    blocks.pop_front();
    if (!b.bytes.empty()) std::memcpy(buffer, b.bytes.data(), b.bytes.size());
    *reset = b.reset;
    return b.result;
  }
  int SendBlockModeReset(uint8_t, int a, int b) override {
    commands.emplace_back(a, b);
    return 0;
  }
  int ReadDeviceMode(uint8_t, int16_t* m) override {
    *m = mode;
    return 1;
  }
  int ReadAsciiValue(uint8_t, char* text, MeterSampleInfo* info) override {
    std::strcpy(text, "1.5");
    std::memset(info, 0, sizeof(*info));
    info->Type = 1;
    return 1;
  }
  void Add(const MeterCodeWriter& w, size_t from, size_t count, int reset = 0) {
    blocks.push_back({static_cast<int>(count), w.Packed(from, count), reset});
  }
};

int Next(MeterImageDecoder* d, std::string* text = nullptr, double* time = nullptr) {
  char t[kDecodedTextSize];
  double tm = 0;
  MeterSampleInfo info;
  const int r = NextDecodedSample(t, &tm, &info, d);
  if (text) *text = t;
  if (time) *time = tm;
  return r;
}

TEST(MeterDecoderSendMode, BlocksErrorsAndOddBlocks) {
  MeterCodeWriter w;
  MeterStreamEncoder e(w);
  e.Header(1, 1, 10, 0, 0, 0, 25);
  e.SelectRange(3, 0);
  e.TimeGroup(0);
  e.Value(1000);
  const size_t head = w.Size();
  e.Value(1001);
  ScriptedBus bus;
  // The first part in a block of odd length; the next block repeats the
  // code that filled the odd block's last byte, without the reset mark.
  ASSERT_EQ(head % 2, 1u) << "the test needs an odd first block";
  bus.Add(w, 0, head);
  MeterCodeWriter again;
  again.Code(w.Codes()[head - 1]);
  for (size_t i = head; i < w.Size(); ++i) again.Code(w.Codes()[i]);
  bus.Add(again, 0, again.Size());
  bus.blocks.push_back({-3, {}, 0});
  bus.blocks.push_back({-3, {}, 0});  // two time-outs: result 9
  bus.blocks.push_back({-1, {}, 0});  // not in send mode: 7

  MeterImageDecoder* d = OpenSendModeDecoder(&bus, 5, 0x1000);
  ASSERT_NE(d, nullptr);
  std::string text;
  EXPECT_EQ(Next(d), kDecodeEnd);  // the meter's first header begins a recording
  EXPECT_EQ(Next(d, &text), kDecodeSample);
  EXPECT_EQ(text, "+001.000");
  EXPECT_EQ(Next(d, &text), kDecodeSample);
  EXPECT_EQ(text, "+001.001");
  EXPECT_EQ(Next(d), kDecodeTimeout);
  EXPECT_EQ(Next(d), kDecodeNotSendMode);
  EXPECT_EQ(Next(d), kDecodeNoCode);
  FreeMeterDecoder(d);

  bus.mode = 3;
  EXPECT_EQ(OpenSendModeDecoder(&bus, 5, 0x1000), nullptr);
}

// The meter holds the half-filled last byte of an odd block until it has
// codes to send: empty answers and failed reads in between do not take the
// repeated code away from the head of its next block with codes. Read twice,
// the repeat would shift the stream (here the length code of the next value
// would be read as a value of its own).
TEST(MeterDecoderSendMode, TheRepeatAfterAnOddBlockIsSkippedAcrossEmptyBlocksAndFailedReads) {
  MeterCodeWriter w;
  MeterStreamEncoder e(w);
  e.Header(1, 1, 10, 0, 0, 0, 25);
  e.SelectRange(3, 0);
  e.TimeGroup(0);
  e.Value(1000);
  const size_t head = w.Size();
  e.Value(3600);  // a difference of several codes after a length change
  e.Value(3601);
  e.Value(700);
  ASSERT_EQ(head % 2, 1u) << "the test needs an odd first block";
  MeterCodeWriter again;  // the next block with codes, led by the repeat
  again.Code(w.Codes()[head - 1]);
  for (size_t i = head; i < w.Size(); ++i) again.Code(w.Codes()[i]);
  MeterCodeWriter fresh;  // the same codes from a meter that started afresh
  for (size_t i = head; i < w.Size(); ++i) fresh.Code(w.Codes()[i]);

  using Block = ScriptedBus::Block;
  const Block empty{0, {}, 0};
  const Block timeout{-3, {}, 0};
  const Block checksum{-4, {}, 0};
  const Block notSending{-1, {}, 0};
  struct Case {
    const char* name;
    std::vector<Block> between;
    bool restarted;  // the next block carries the reset mark and no repeat
  };
  const Case cases[] = {
      {"directly", {}, false},
      {"after an empty block", {empty}, false},
      {"after three empty blocks", {empty, empty, empty}, false},
      {"after two time-outs", {timeout, timeout}, false},
      {"after two check errors and an empty block", {checksum, checksum, empty}, false},
      {"after a read that found no send mode", {notSending}, false},
      {"after an empty block, from a restarted meter", {empty}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedBus bus;
    bus.Add(w, 0, head);
    for (const Block& b : c.between) bus.blocks.push_back(b);
    if (c.restarted)
      bus.Add(fresh, 0, fresh.Size(), 1);
    else
      bus.Add(again, 0, again.Size());
    MeterImageDecoder* d = OpenSendModeDecoder(&bus, 5, 0x1000);
    ASSERT_NE(d, nullptr);
    std::vector<std::string> texts;
    for (int call = 0; call < 20 && !(bus.blocks.empty() && texts.size() >= 4); ++call) {
      std::string text;
      const int r = Next(d, &text);
      if (r == kDecodeSample || r == kDecodeSampleChanged) texts.push_back(text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"+001.000", "+003.600", "+003.601", "+000.700"}));
    EXPECT_EQ(Next(d), kDecodeNoCode);
    EXPECT_TRUE(bus.commands.empty()) << "no recovery of block send mode was needed";
    FreeMeterDecoder(d);
  }
}

TEST(MeterDecoderSendMode, PageSkipDropsTheBlockAndDecodingGoesOn) {
  MeterCodeWriter w;
  MeterStreamEncoder e(w);
  e.Header(1, 1, 10, 0, 0, 0, 25);
  e.SelectRange(3, 0);
  e.TimeGroup(0);
  e.Value(1000);
  e.PageSkip();
  w.Code(15);  // padding of the page
  w.Code(15);
  const size_t first = w.Size();
  e.Value(1005);
  ScriptedBus bus;
  bus.Add(w, 0, first);
  bus.Add(w, first, w.Size() - first, 1);
  MeterImageDecoder* d = OpenSendModeDecoder(&bus, 5, 0x1000);
  ASSERT_NE(d, nullptr);
  std::string text;
  EXPECT_EQ(Next(d), kDecodeEnd);
  EXPECT_EQ(Next(d, &text), kDecodeSample);
  EXPECT_EQ(Next(d, &text), kDecodeSample);  // formerly "no more data" for good
  EXPECT_EQ(text, "+001.005");
  EXPECT_EQ(Next(d), kDecodeNoCode);
  FreeMeterDecoder(d);
}

TEST(MeterDecoderSendMode, ErrorRecoveryRestartsBlockSendMode) {
  MeterCodeWriter w;
  w.Code(3);  // a value before any header
  ScriptedBus bus;
  bus.Add(w, 0, w.Size());
  MeterImageDecoder* d = OpenSendModeDecoder(&bus, 5, 0x1000);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Next(d), kDecodeError);
  ASSERT_EQ(bus.commands.size(), 2u);
  EXPECT_EQ(bus.commands[0], std::make_pair(0, 0));
  EXPECT_EQ(bus.commands[1], std::make_pair(2, 2));
  // The decoder stays open and decodes the meter's next recording.
  MeterCodeWriter next;
  MeterStreamEncoder e(next);
  e.Header(2, 24, 10, 0, 0, 0, 25);
  e.SelectRange(0, 0);
  e.TimeGroup(0);
  e.Value(77);
  bus.Add(next, 0, next.Size(), 1);
  EXPECT_EQ(Next(d), kDecodeEnd);
  std::string text;
  EXPECT_EQ(Next(d, &text), kDecodeSample);
  EXPECT_EQ(text, "000077");
  FreeMeterDecoder(d);
}

// The measuring type of a block header is the mode number that the live
// acquisition hands on with every value. The meters record types 0 to 26; a
// header with a higher type (55 is the loggers' power-factor code, which no
// bus meter records) is refused whole: no value of its recording is taken,
// the meter's block send mode is restarted, and the refusal repeats as long
// as the meter sends that header again.
TEST(MeterDecoderSendMode, HeadersOfTypesTheMetersDoNotRecordAreRefused) {
  const struct {
    int type;
    bool taken;
  } cases[] = {{26, true}, {27, false}, {55, false}, {255, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    MeterCodeWriter w;
    MeterStreamEncoder e(w);
    e.Header(1, c.type, 7, 0, 0, 0, 25);
    e.SelectRange(3, 0);
    e.TimeGroup(0);
    for (int32_t v : {-1000, -500, 0, 500, 1000}) e.Value(v);
    ScriptedBus bus;
    bus.Add(w, 0, w.Size(), 1);
    bus.Add(w, 0, w.Size(), 1);  // the same recording again after a restart
    MeterImageDecoder* d = OpenSendModeDecoder(&bus, 5, 0x1000);
    ASSERT_NE(d, nullptr);
    std::vector<std::string> texts;
    std::vector<int> results;
    for (int call = 0; call < 30; ++call) {
      char text[kDecodedTextSize] = {};
      double time = 0;
      MeterSampleInfo info = {};
      const int r = NextDecodedSample(text, &time, &info, d);
      results.push_back(r);
      if (r == kDecodeSample || r == kDecodeSampleChanged) {
        texts.push_back(text);
        EXPECT_EQ(info.Type, c.type);
      }
    }
    if (c.taken) {
      EXPECT_EQ(texts.size(), 10u);
      ASSERT_FALSE(texts.empty());
      EXPECT_EQ(texts.front(), "-001.000");
      EXPECT_TRUE(bus.commands.empty());
    } else {
      EXPECT_TRUE(texts.empty());
      EXPECT_EQ(std::count(results.begin(), results.end(), kDecodeError), 2);
      const std::vector<std::pair<int, int>> restarts = {{0, 0}, {2, 2}, {0, 0}, {2, 2}};
      EXPECT_EQ(bus.commands, restarts);
    }
    FreeMeterDecoder(d);
  }
}

TEST(MeterDecoderSendMode, AMeterThatNeverStopsSendingDoesNotHoldTheCall) {
  // Blocks of nothing but length codes never make a sample.
  ScriptedBus bus;
  MeterCodeWriter w;
  MeterStreamEncoder e(w);
  e.Header(1, 1, 10, 0, 0, 0, 25);
  bus.Add(w, 0, w.Size(), 1);
  MeterCodeWriter filler;
  filler.Code(12);
  filler.Code(13);
  for (int i = 0; i < 1000; ++i) bus.Add(filler, 0, 2);
  MeterImageDecoder* d = OpenSendModeDecoder(&bus, 5, 0x1000);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Next(d), kDecodeEnd);
  bus.calls = 0;
  EXPECT_EQ(Next(d), kDecodeNoCode);
  EXPECT_LE(bus.calls, 100);
  FreeMeterDecoder(d);
}

TEST(MeterDecoderSendMode, LineProtocolMetersReadOneValuePerCall) {
  ScriptedBus bus;
  MeterImageDecoder* d = OpenSendModeDecoder(&bus, 5, -1);
  ASSERT_NE(d, nullptr);
  std::string text;
  double time = 9;
  EXPECT_EQ(Next(d, &text, &time), kDecodeSample);
  EXPECT_EQ(text, "1.5");
  EXPECT_EQ(time, 0);
  FreeMeterDecoder(d);
}

// ---------------------------------------------------------------------------
// Round trip over random recordings

std::string ExpectedText(int type, int64_t v) {
  char buf[40];
  const long long m = v < 0 ? -v : v;
  if (type == 24) {
    std::snprintf(buf, sizeof(buf), "%06lld", m);
  } else if (type == 18) {
    std::snprintf(buf, sizeof(buf), "%c%04lld.%02lld", v < 0 ? '-' : '+', m / 100, m % 100);
  } else {  // type 1 in range 3
    std::snprintf(buf, sizeof(buf), "%c%03lld.%03lld", v < 0 ? '-' : '+', m / 1000, m % 1000);
  }
  return buf;
}

TEST(MeterDecoder, RoundTripOfRandomRecordings) {
  std::mt19937 rng(20261212);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    MeterCodeWriter w;
    MeterStreamEncoder e(w);
    struct Expected {
      double time;
      std::string text;
    };
    std::vector<std::vector<Expected>> recordings;
    const int count = 1 + rng() % 4;
    for (int r = 0; r < count; ++r) {
      const int types[3] = {1, 18, 24};
      const int type = types[rng() % 3];
      const int rate = 10 + rng() % 10;  // whole-second intervals 1 s to 600 s
      const double interval = MeterInterval(rate);
      double day = 0;
      double timeOfDay = (rng() % 86400);
      int day0 = rng() % 28;
      std::vector<Expected> samples;
      double t = 0;
      int64_t value = static_cast<int64_t>(rng() % 1999999) - 999999;
      const int blocks = 1 + rng() % 3;
      for (int b = 0; b < blocks; ++b) {
        e.Header(r + 1, type, rate, 0, day0 + static_cast<int>(day), 3, 26);
        e.SelectRange(type == 24 ? 0 : 3, 0);
        e.TimeGroup(timeOfDay);
        bool fromGroup = true;
        const int n = 1 + rng() % 60;
        for (int i = 0; i < n; ++i) {
          if (!fromGroup) {
            double step = interval;
            if (rng() % 8 == 0) {
              step = interval * (2 + rng() % 50);  // a gap, told by a time group
              timeOfDay += step;
              t += step;
              if (timeOfDay >= 86400) {
                timeOfDay -= 86400;
                day += 1;
              }
              e.TimeGroup(timeOfDay);
            } else {
              timeOfDay += step;
              t += step;
              if (timeOfDay >= 86400) {
                timeOfDay -= 86400;
                day += 1;
              }
            }
            if (rng() % 10 == 0) {
              e.Tick();
              samples.push_back({-1, ""});
            }
            if (rng() % 20 == 0) {
              e.PageSkip();
              w.PadToPage();
            }
          }
          fromGroup = false;
          const int spread = rng() % 3 == 0 ? 99999 : 300;
          value += static_cast<int64_t>(rng() % (2 * spread + 1)) - spread;
          if (value > 999999) value = 999999;
          if (value < -999999) value = -999999;
          e.Value(static_cast<int32_t>(value));
          samples.push_back({t, ExpectedText(type, value)});
        }
        // The next block starts after a pause of a few intervals.
        const double pause = interval * (1 + rng() % 5);
        timeOfDay += pause;
        t += pause;
        if (timeOfDay >= 86400) {
          timeOfDay -= 86400;
          day += 1;
        }
      }
      recordings.push_back(samples);
    }
    const std::vector<uint8_t> image = w.Image();
    for (int r = 0; r < count; ++r) {
      const Listing l = Decode(image, r);
      ASSERT_EQ(l.count, count);
      ASSERT_EQ(l.samples.size(), recordings[r].size());
      for (size_t i = 0; i < l.samples.size(); ++i) {
        const Sample& s = l.samples[i];
        if (recordings[r][i].time < 0) {
          EXPECT_EQ(s.result, kDecodeTick) << i;
          continue;
        }
        EXPECT_NE(s.result, kDecodeTick) << i;
        EXPECT_EQ(s.text, recordings[r][i].text) << i;
        EXPECT_NEAR(s.time, recordings[r][i].time, 1e-6) << i;
      }
      EXPECT_EQ(l.last, kDecodeEnd);
    }
  }
}

// ---------------------------------------------------------------------------
// Whole streams, sample by sample: every result, sub-channel, time and text of
// a few images, worked out from what was encoded, in image and in send mode.

// How a sub-channel's values become texts: c as the type and range give it
// (before it is brought into 1..3), and the type's particulars.
struct TextRule {
  int c = 3;
  bool flag = false;       // bit 0 is the F flag (types 13 and 14, sub-channel 1)
  bool fixedC = false;     // type 18: c stays, no exponent
  bool count = false;      // type 24: six-digit count
  bool dropsSign = false;  // type 3
};

std::string RuleText(const TextRule& rule, int64_t v) {
  uint64_t m = static_cast<uint64_t>(v < 0 ? -v : v);
  if (((m >> 12) & 0xFF) == 0xFF) return "OL";
  if (((m >> 12) & 0xFF) == 0xF8) return "OT";
  char buf[64];
  if (rule.count) {
    std::snprintf(buf, sizeof(buf), "%06llu", static_cast<unsigned long long>(m));
    return buf;
  }
  int flag = -1;
  if (rule.flag) {
    flag = static_cast<int>(m & 1);
    m >>= 1;
  }
  int c = rule.c;
  int exponent = 0;
  if (!rule.fixedC) {
    for (; c > 3; c -= 3) exponent += 3;
    for (; c <= 0; c += 3) exponent -= 3;
  }
  uint64_t scale = 1;
  for (int i = 0; i < 6 - c; ++i) scale *= 10;
  std::string whole = std::to_string(m / scale);
  std::string fraction = std::to_string(m % scale);
  whole.insert(0, whole.size() < static_cast<size_t>(c) ? c - whole.size() : 0, '0');
  fraction.insert(0, 6 - c - fraction.size(), '0');
  std::string text = (v < 0 && !rule.dropsSign ? "-" : "+") + whole + "." + fraction;
  if (exponent != 0) {
    std::snprintf(buf, sizeof(buf), "E%+d", exponent);
    text += buf;
  }
  if (flag >= 0) text += flag ? " F-" : " F+";
  return text;
}

// Writes recordings through the encoder and keeps, next to it, what the
// decoder must give for each: the meter's rules for times (interval steps,
// time groups, a continuation's offset) and for the changed mark.
class StreamScript {
 public:
  struct Expected {
    int result;
    int sub;
    double time;
    std::string text;
  };

  MeterCodeWriter w;
  std::vector<std::vector<Expected>> recordings;

  // A block header; a new recording unless `code` continues the last one.
  void Header(int code, int type, int rate, int shift) {
    if (code != code_) {
      recordings.emplace_back();
      code_ = code;
      continuation_ = false;
    } else {
      continuation_ = true;
    }
    e_.Header(code, type, rate, shift, 4, 2, 25);
    interval_ = MeterInterval(rate);
    sub_ = 0;
    for (bool& r : ranged_) r = false;
    referenced_ = false;
  }
  void Sub(int s) {
    e_.SelectSubChannel(s);
    if (s != sub_) changed_ = true;
    sub_ = s;
  }
  void Range(int k, const TextRule& rule) {
    e_.SelectRange(k, 0);
    if (ranged_[sub_]) changed_ = true;
    ranged_[sub_] = true;
    rule_[sub_] = rule;
  }
  // A time group at whole seconds of the day; never earlier than the time
  // the samples have reached.
  void Group(int secondsOfDay) {
    e_.TimeGroup(secondsOfDay);
    if (!referenced_) {
      referenced_ = true;
      if (!continuation_) start_ = secondsOfDay;
      base_ = secondsOfDay - start_;
      for (double& e : elapsed_) e = 0;
    }
    elapsed_[sub_] = secondsOfDay - start_ - base_;
    given_[sub_] = true;
  }
  void Value(int32_t v) {
    e_.Value(v);
    if (!given_[sub_]) elapsed_[sub_] += interval_;
    given_[sub_] = false;
    Push(changed_ ? kDecodeSampleChanged : kDecodeSample, RuleText(rule_[sub_], v));
  }
  void Tick() {
    e_.Tick();
    Push(kDecodeTick, "");
  }

 private:
  void Push(int result, const std::string& text) {
    recordings.back().push_back({result, sub_, elapsed_[sub_] + base_, text});
    changed_ = false;
  }
  MeterStreamEncoder e_{w};
  int code_ = -1;
  bool continuation_ = false;
  double interval_ = 0;
  int sub_ = 0;
  bool ranged_[3] = {};
  TextRule rule_[3];
  bool referenced_ = false;
  double start_ = 0;
  double base_ = 0;
  double elapsed_[3] = {};
  bool given_[3] = {};
  bool changed_ = false;
};

// Values that wander over one to seven digits, both signs, the overload
// marks now and then, as multiples of `step` (a shift code keeps only those).
class ValueWalk {
 public:
  explicit ValueWalk(uint32_t seed, int32_t step = 1) : rng_(seed), step_(step) {}
  int32_t Next() {
    static const int32_t kScales[7] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    const uint32_t pick = rng_() % 64;
    if (pick == 0) {
      v_ = 0xFF000 + static_cast<int32_t>(rng_() % 4096);  // overload
    } else if (pick == 1) {
      v_ = -(0xF8000 + static_cast<int32_t>(rng_() % 4096));  // open thermocouple
    } else if (pick < 8) {
      const int32_t scale = kScales[rng_() % 7] * 3;
      v_ = static_cast<int32_t>(rng_() % (2 * scale + 1)) - scale;
    } else {
      v_ += static_cast<int32_t>(rng_() % 41) - 20;  // small differences
    }
    if (v_ > 3999999) v_ = 3999999;
    if (v_ < -3999999) v_ = -3999999;
    return v_ / step_ * step_;
  }

 private:
  std::mt19937 rng_;
  int32_t step_;
  int32_t v_ = 0;
};

// Five recordings: a voltage recording of 1 s with a range change, ticks, time
// groups and a continuation block; a current recording of 0.5 s with an
// exponent; a power meter's three sub-channels with the F flag; a shifted
// temperature recording (type 18); and a counter.
StreamScript FiveRecordings() {
  StreamScript s;
  std::mt19937 rng(4711);
  ValueWalk walk(1);
  int clock = 10 * 3600;
  s.Header(1, 1, 10, 0);
  s.Range(3, TextRule{3});
  s.Group(clock);
  for (int i = 0; i < 1500; ++i) {
    if (i == 700) s.Range(4, TextRule{4});  // c 4: one digit and E+3
    if (i % 97 == 50) {
      clock += 30 + static_cast<int>(rng() % 100);
      s.Group(clock);
    } else if (i > 0) {
      clock += 1;
    }
    if (rng() % 40 == 0) s.Tick();
    s.Value(walk.Next());
  }
  s.Header(1, 1, 10, 0);  // the same recording goes on in a new block
  s.Range(3, TextRule{3});
  clock += 600;
  s.Group(clock);
  for (int i = 0; i < 200; ++i) s.Value(walk.Next());

  s.Header(2, 4, 9, 0);  // type 4, range 1: c = -2, so E-3
  s.Range(1, TextRule{-2});
  s.Group(12 * 3600);
  ValueWalk currents(2);
  for (int i = 0; i < 400; ++i) s.Value(currents.Next());

  s.Header(3, 13, 11, 0);  // power meter, 2 s
  s.Range(4, TextRule{1});
  s.Group(13 * 3600);
  s.Sub(1);
  s.Range(3, TextRule{3, true});
  s.Group(13 * 3600);
  s.Sub(2);
  s.Range(5, TextRule{2});
  s.Group(13 * 3600);
  ValueWalk power(3), volts(4), amps(5);
  for (int i = 0; i < 300; ++i) {
    const int sub = i % 7 < 3 ? 0 : i % 7 < 5 ? 1 : 2;  // runs of one sub-channel too
    s.Sub(sub);
    s.Value(sub == 0 ? power.Next() : sub == 1 ? volts.Next() : amps.Next());
  }

  s.Header(4, 18, 12, 4);  // shift code 4: values in steps of four
  s.Range(2, TextRule{4, false, true});
  s.Group(14 * 3600);
  ValueWalk temperatures(6, 4);
  for (int i = 0; i < 300; ++i) s.Value(temperatures.Next());

  s.Header(5, 24, 10, 0);
  s.Range(0, TextRule{0, false, false, true});
  s.Group(15 * 3600);
  ValueWalk counts(7);
  for (int i = 0; i < 300; ++i) s.Value(counts.Next());
  return s;
}

void ExpectSamples(const std::vector<Sample>& got, const std::vector<StreamScript::Expected>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].result, want[i].result);
    EXPECT_EQ(got[i].sub, want[i].sub);
    EXPECT_DOUBLE_EQ(got[i].time, want[i].time);
    EXPECT_EQ(got[i].text, want[i].text);
  }
}

TEST(MeterDecoderStreams, EverySampleOfAnImage) {
  const StreamScript s = FiveRecordings();
  const std::vector<uint8_t> image = s.w.Image();
  const int count = static_cast<int>(s.recordings.size());
  for (int r = 0; r < count; ++r) {
    SCOPED_TRACE(r);
    const Listing l = Decode(image, r);
    EXPECT_EQ(l.count, count);
    ExpectSamples(l.samples, s.recordings[r]);
    EXPECT_EQ(l.last, kDecodeEnd);
  }
  // Beyond the last recording: the end at once.
  const Listing beyond = Decode(image, count);
  EXPECT_TRUE(beyond.samples.empty());
  EXPECT_EQ(beyond.last, kDecodeEnd);
}

TEST(MeterDecoderStreams, EverySampleOfALiveStream) {
  // The same codes sent as blocks of many lengths: odd ones are followed by
  // the repeat of their half-filled last byte.
  const StreamScript s = FiveRecordings();
  const std::vector<uint8_t>& codes = s.w.Codes();
  ScriptedBus bus;
  const size_t lengths[] = {1700, 333, 1, 2, 1699, 64, 7, 1000};
  bool repeat = false;
  for (size_t from = 0, k = 0; from < codes.size(); ++k) {
    size_t n = std::min(lengths[k % 8], codes.size() - from);
    MeterCodeWriter block;
    if (repeat) {
      block.Code(codes[from - 1]);
      n = std::min(n, size_t{1699});
    }
    for (size_t i = 0; i < n; ++i) block.Code(codes[from + i]);
    bus.Add(block, 0, block.Size());
    repeat = block.Size() % 2 == 1;
    from += n;
  }
  MeterImageDecoder* d = OpenSendModeDecoder(&bus, 5, 0x1000);
  ASSERT_NE(d, nullptr);
  std::vector<std::vector<Sample>> recordings;
  for (int call = 0; call < 100000; ++call) {
    char text[kDecodedTextSize];
    double time = -1;
    MeterSampleInfo info = {};
    const int r = NextDecodedSample(text, &time, &info, d);
    if (r == kDecodeNoCode) break;
    if (r == kDecodeEnd) {
      recordings.emplace_back();
      continue;
    }
    ASSERT_FALSE(recordings.empty()) << r;
    recordings.back().push_back({r, time, info.SubChannel, text});
  }
  EXPECT_TRUE(bus.blocks.empty());
  EXPECT_TRUE(bus.commands.empty()) << "no recovery of block send mode was needed";
  ASSERT_EQ(recordings.size(), s.recordings.size());
  for (size_t r = 0; r < recordings.size(); ++r) {
    SCOPED_TRACE(r);
    ExpectSamples(recordings[r], s.recordings[r]);
  }
  FreeMeterDecoder(d);
}

}  // namespace
