// The demonstration byte stream: its pacing, its frames and the readings the
// whole chain (stream split, rings, collector, decoder) makes of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/decoders.h"
#include "acquisition/demo_stream.h"
#include "acquisition/frame_collect.h"
#include "acquisition/link_state.h"
#include "acquisition/live_records.h"
#include "acquisition/rx_rings.h"
#include "core/model/channel_model.h"
#include "core/model/time_base.h"

namespace {

class DemoStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedMask = ChannelModel().ActiveChannelMask;
    InitDemoChannels();
    Now() = 5000.0;
  }
  void TearDown() override { ChannelModel().ActiveChannelMask = savedMask; }

  // All bytes due now.
  static std::vector<uint8_t> Poll() {
    std::vector<uint8_t> out;
    uint8_t b;
    while (DemoAdapterStream(&b)) out.push_back(b);
    return out;
  }
  // Frames in a stretch of the stream: each begins with a start or range
  // byte (not a marker symbol).
  static int Frames(const std::vector<uint8_t>& bytes) {
    int n = 0;
    for (uint8_t b : bytes) n += (b & 0x30) != 0x30;
    return n;
  }
  static std::string Digits(const DemoChannel& ch) {
    std::string s;
    for (int i = 5; i >= 1; --i) s += static_cast<char>('0' + (ch.ValueFrame[i] & 0x0F));
    return s;
  }

  uint32_t savedMask = 1;
};

TEST_F(DemoStreamTest, PollsEveryFourTenthsGetEightFramesPerChannel) {
  ChannelModel().ActiveChannelMask = 0x5;  // channels 0 and 2
  EXPECT_TRUE(Poll().empty());             // the stream starts with this poll
  int total = 0;
  for (int i = 1; i <= 25; ++i) {
    Now() = 5000.0 + 0.4 * i;
    const int frames = Frames(Poll());
    total += frames;
    if (i > 1) {
      EXPECT_NEAR(frames, 16, 2) << i;
    }
  }
  // 20 frames a second for each channel; the first 0.05 s are never due.
  EXPECT_NEAR(total, 2 * (10 * 20 - 1), 2);
}

TEST_F(DemoStreamTest, AfterALongPauseTheStreamResumesFourSecondsBehind) {
  ChannelModel().ActiveChannelMask = 0x1;
  Poll();
  Now() += 1.0;
  Poll();
  Now() += 6.0;
  EXPECT_NEAR(Frames(Poll()), 80, 1);
  Now() += 0.4;
  EXPECT_NEAR(Frames(Poll()), 8, 1);
}

TEST_F(DemoStreamTest, EachFrameCarriesTheDeviceMarkerOfItsChannel) {
  ChannelModel().ActiveChannelMask = 0x202;  // channels 1 and 9
  Poll();
  Now() += 0.1;
  std::vector<uint8_t> bytes = Poll();
  // Value frame 0 of channel 1, then of channel 9 (6 bytes plus the marker).
  ASSERT_GE(bytes.size(), 14u);
  EXPECT_EQ(bytes[0] & 0x30, 0x10);
  EXPECT_EQ(bytes[1], 0x32);
  EXPECT_EQ(bytes[7] & 0x30, 0x10);
  EXPECT_EQ(bytes[8], 0x3A);
}

TEST_F(DemoStreamTest, TheHeaderComesOnceInElevenFrames) {
  DemoChannel& ch = DemoStream().Channels[1];  // triangle, function 3, range 3
  for (int frame = 0; frame < 22; ++frame) {
    ch.FrameCounter = frame % kDemoFramesPerCycle;
    NextDemoFrame(ch);
    if (ch.FrameCounter == 4) {
      ASSERT_EQ(ch.BytesLeft, kDemoHeaderLength);
      const uint8_t range = ch.ValueFrame[0] & 0x0F;
      const uint8_t expected[kDemoHeaderLength] = {0x0D, 0x33, 0x33, 0x30, static_cast<uint8_t>(0x30 + range),
                                                   0x34, 0x33, 0x32, 0x31};
      EXPECT_EQ(memcmp(ch.Send, expected, sizeof expected), 0);
    } else {
      ASSERT_EQ(ch.BytesLeft, kDemoValueLength);
      EXPECT_EQ(ch.Send[0] & 0x30, ch.FrameCounter == 0 ? 0x10 : 0x20) << frame;
    }
  }
}

TEST_F(DemoStreamTest, SquareWaveAlternatesEveryFortyFrames) {
  DemoChannel& ch = DemoStream().Channels[2];  // square, period 80, upper half, 0.18
  for (int frame = 0; frame < 160; ++frame) {
    BuildDemoFrame(ch);
    const bool high = (frame % 80) >= 40;
    EXPECT_EQ(Digits(ch), high ? "18000" : "00000") << frame;
    EXPECT_EQ(ch.ValueFrame[0], 5) << frame;  // never negative
  }
}

TEST_F(DemoStreamTest, LargeAmplitudesSendTheOverloadText) {
  DemoChannel& ch = DemoStream().Channels[0];  // sine
  ch.Amplitude = 4000;
  int overloads = 0;
  for (int i = 0; i < ch.Period; ++i) {
    char text[64];
    const double v = DemoWaveValue(ch, text);
    const bool over = std::fabs(v) > 0.31;
    overloads += over;
    EXPECT_EQ(std::string(text) == "   ;0:;; ", over) << i << " " << v;
  }
  EXPECT_GT(overloads, 0);

  ch.Amplitude = -1;
  char text[64];
  EXPECT_EQ(DemoWaveValue(ch, text), 0.0);
  EXPECT_STREQ(text, "   ;0:;; ");
  ch.Amplitude = 6000;  // above 4999: never an overload
  for (int i = 0; i < ch.Period; ++i) {
    DemoWaveValue(ch, text);
    EXPECT_NE(std::string(text), "   ;0:;; ");
  }
}

TEST_F(DemoStreamTest, WavesStayWithinTheirBounds) {
  struct {
    int wave, polarity;
    double low, high;
  } cases[] = {{kWaveSine, 0, -1, 1},    {kWaveTriangle, 0, -1, 1}, {kWaveSquare, 2, -1, 0},
               {kWaveTriangle, 1, 0, 1}, {kWaveRandom, 0, -1, 1},   {kWaveMix, 0, -1, 2}};
  for (auto& k : cases) {
    DemoChannel ch = DemoStream().Channels[0];
    ch.WaveKind = k.wave;
    ch.Polarity = k.polarity;
    ch.Amplitude = 10000;
    ch.Step = 0;
    ch.Direction = 1;
    ch.Period = 100;
    double low = 1e9, high = -1e9;
    for (int i = 0; i < 1000; ++i) {
      char text[64];
      const double v = DemoWaveValue(ch, text);
      low = std::min(low, v);
      high = std::max(high, v);
      char printed[64];
      std::snprintf(printed, sizeof printed, "%+.6f", v);
      EXPECT_STREQ(text, printed) << k.wave;
    }
    EXPECT_GE(low, k.low - 1e-9) << k.wave;
    EXPECT_LE(high, k.high + 1e-9) << k.wave;
    EXPECT_LT(low, high) << k.wave;
  }
}

// Every wave at every amplitude and period gives the value with six
// decimals as printf writes it: the text is rounded exactly, values close
// to a half of the last decimal included.
TEST_F(DemoStreamTest, ValueTextsAreThePrintedValues) {
  int checked = 0;
  for (int wave : {kWaveSine, kWaveTriangle, kWaveSquare, kWaveMix, kWaveRandom}) {
    for (int polarity = 0; polarity < 3; ++polarity) {
      for (int amplitude : {1, 7, 1234, 3100, 4999, 5000, 9999, 123456}) {
        DemoChannel ch = DemoStream().Channels[0];
        ch.WaveKind = wave;
        ch.Polarity = polarity;
        ch.Amplitude = amplitude;
        ch.Step = 0;
        ch.Direction = 1;
        ch.Period = 7 + amplitude % 97;
        for (int i = 0; i < 400; ++i) {
          char text[64];
          const double v = DemoWaveValue(ch, text);
          if (std::strcmp(text, "   ;0:;; ") == 0) continue;
          char printed[64];
          std::snprintf(printed, sizeof printed, "%+.6f", v);
          ASSERT_STREQ(text, printed) << wave << " " << amplitude << " step " << i;
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 40000);
}

// The stream through the split, the rings, the collector and the decoder.
class DemoChainTest : public DemoStreamTest {
 protected:
  void SetUp() override {
    DemoStreamTest::SetUp();
    ASSERT_EQ(AllocRxRings(), 1);
    ASSERT_EQ(AllocLiveRecords(), 1);
    ASSERT_EQ(AllocChannelTable(), 1);
    AdapterStreamState().DirectStream = 0;
    ResetAllRxRings();
    ResetFrameCollect();
    ChannelModelState& m = ChannelModel();
    m.Family = kFamilyA;
    m.Digits = 5;
    SelectFunctionTables();
    for (int c = 0; c < kInputChannels; ++c) m.ChannelSourceMap[kMapFamilyI][c] = 4 * c;
    m.ActiveChannelMask = 0x3;
  }
};

TEST_F(DemoChainTest, ValueFramesAfterTheFirstHeaderBecomeReadings) {
  // Expected mantissas: the same meters run beside the stream. Readings start
  // after the first header (frame 4); each later header restarts the frame
  // with a start byte, so the collector puts the mean of the frames around
  // it between them.
  DemoChannel twin[2] = {DemoStream().Channels[0], DemoStream().Channels[1]};
  std::vector<int32_t> expected[2];
  for (int c = 0; c < 2; ++c) {
    bool headerSeen = false, merge = false;
    for (int frame = 0; frame < 60; ++frame) {
      char text[64];
      const double v = DemoWaveValue(twin[c], text);
      if (frame % kDemoFramesPerCycle == 4) {
        merge = headerSeen;
        headerSeen = true;
        continue;
      }
      if (!headerSeen) continue;
      int32_t m = 0;
      for (int i = 3; i <= 7; ++i) m = m * 10 + (text[i] - '0');
      if (v < 0) m = -m;
      if (merge) expected[c].push_back((expected[c].back() + m) / 2);
      merge = false;
      expected[c].push_back(m);
    }
  }

  Poll();
  for (int i = 1; i <= 5; ++i) {
    Now() = 5000.0 + 0.4 * i;
    for (uint8_t b : Poll()) DistrCommByte(b);
  }
  for (int c = 0; c < 2; ++c) {
    std::vector<ReadingRec> got;
    while (GetCommByte(c, static_cast<int>(got.size()) % kReadingHistory) == 1)
      got.push_back(ReadingHistory(c)[(got.size()) % kReadingHistory]);
    ASSERT_GE(got.size(), 30u) << c;
    ASSERT_LE(got.size(), expected[c].size()) << c;
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].State, kStateValid) << c << " " << i;
      EXPECT_EQ(got[i].Mantissa, expected[c][i]) << c << " " << i;
    }
    // Channel 0: mA 'D' at two integer digits; channel 1: V 'D' at three.
    EXPECT_EQ(got[0].Range, c == 0 ? 14 : 2);
    EXPECT_EQ(got[0].DecPos, c == 0 ? 2 : 3);
  }
}

// The overload text puts ';' (a blank digit) in the highest digit position,
// which the decoder reads as a display without a value: never a number.
TEST_F(DemoChainTest, TheOverloadTextNeverBecomesANumber) {
  DemoStream().Channels[0].Amplitude = -1;  // overload always
  Poll();
  for (int i = 1; i <= 3; ++i) {
    Now() = 5000.0 + 0.4 * i;
    for (uint8_t b : Poll()) DistrCommByte(b);
  }
  int readings = 0;
  while (GetCommByte(0, 0) == 1) {
    const ReadingRec& r = ReadingHistory(0)[0];
    EXPECT_EQ(r.State, kStateNoValue);
    EXPECT_EQ(r.Mantissa, kMantissaNoValue);
    EXPECT_DOUBLE_EQ(r.Value, kNoValueNumber);
    ++readings;
  }
  EXPECT_GT(readings, 10);
}

}  // namespace
