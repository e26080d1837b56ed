// The bus-meter decoder against streams made by the test tree's own encoder.
#include <gtest/gtest.h>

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

}  // namespace
