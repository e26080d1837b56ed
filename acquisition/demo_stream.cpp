#include "acquisition/demo_stream.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "acquisition/link_state.h"
#include "core/model/time_base.h"

namespace {

constexpr double kFrameSpacing = 0.05;   // seconds per frame of every meter
constexpr double kMaxLag = 5.0;          // a stream further behind ...
constexpr double kCatchUp = 4.0;         // ... resumes this far behind
constexpr double kOverloadLimit = 0.31;  // |v| above: the meter shows overload

// What a meter of device code 13 shows on overload: read back through the
// five digit positions of the value frame.
const char kOverloadText[] = "   ;0:;; ";

struct InitialChannel {
  int32_t wave, period, function, polarity, amplitude, rangeNibble;
};

const InitialChannel kInitial[10] = {
    {kWaveSine, 320, 8, 0, 2000, 2},     {kWaveTriangle, 300, 3, 0, 2000, 3},
    {kWaveSquare, 80, 4, 1, 1800, 5},    {kWaveTriangle, 165, 5, 1, 1500, 1},
    {kWaveSine, 160, 8, 0, 1500, 0},     {kWaveTriangle, 120, 3, 0, 1500, 3},
    {kWaveSquare, 120, 9, 0, 1500, 2},   {kWaveTriangle, 325, 4, 1, 1500, 3},
    {kWaveTriangle, 105, 2, 1, 1200, 0}, {kWaveSquare, 50, 4, 1, 1200, 5},
};

// A small generator of its own, so that every build walks alike: 0 .. 32767.
int NextRandom() {
  DemoStream().RandomSeed = DemoStream().RandomSeed * 1103515245u + 12345u;
  return static_cast<int>((DemoStream().RandomSeed >> 16) & 0x7FFF);
}

void AdvanceWrapping(DemoChannel& ch) {
  if (++ch.Step >= ch.Period) ch.Step = 0;
}

double TriangleFormula(const DemoChannel& ch) {
  const int p = ch.Period > 0 ? ch.Period : 1;
  return static_cast<double>(ch.Step - p / 4) / p * 4;
}

}  // namespace

namespace {

void SetInitialChannels(DemoStreamState& s) {
  for (int c = 0; c < 10; ++c) {
    DemoChannel& ch = s.Channels[c];
    ch = DemoChannel();
    ch.WaveKind = kInitial[c].wave;
    ch.Period = kInitial[c].period;
    ch.Function = kInitial[c].function;
    ch.Polarity = kInitial[c].polarity;
    ch.Amplitude = kInitial[c].amplitude;
    ch.RangeNibble = kInitial[c].rangeNibble;
    ch.Direction = 1;
  }
  s.RandomSeed = 1;
  s.NextFrameTime = 0;
  s.StartTime = -1;
  s.ReadPos = 0;
  s.Count = 0;
}

DemoStreamState InitialState() {
  DemoStreamState s = {};
  SetInitialChannels(s);
  return s;
}

}  // namespace

namespace {
DemoStreamState g_demoStream = InitialState();
}  // namespace

DemoStreamState& DemoStream() { return g_demoStream; }

void ResetDemoStream() {
  DemoStream().NextFrameTime = 0;
  DemoStream().StartTime = -1;
  DemoStream().ReadPos = 0;
  DemoStream().Count = 0;
}

void InitDemoChannels() { SetInitialChannels(DemoStream()); }

namespace {

// "%+.6f" of v, as snprintf writes it, without the formatter for the values
// of every frame: v times 10^6 rounded to the nearest whole number, whose
// product is exact to far better than the distance to a half that decides
// the rounding; a value that comes that close to a half, and any value of
// 1000 or more, goes through snprintf.
void PutSixDecimals(char* text, double v) {
  const double y = std::fabs(v) * 1e6;
  if (!(y < 1e9)) {
    snprintf(text, 32, "%+.6f", v);
    return;
  }
  const double whole = std::floor(y);
  const double fraction = y - whole;
  if (std::fabs(fraction - 0.5) < 1e-6) {
    snprintf(text, 32, "%+.6f", v);
    return;
  }
  uint32_t n = static_cast<uint32_t>(whole) + (fraction > 0.5 ? 1 : 0);
  char digits[16];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n);
  while (count < 7) digits[count++] = '0';  // at least "0.000000"
  char* o = text;
  *o++ = std::signbit(v) ? '-' : '+';
  while (count > 6) *o++ = digits[--count];
  *o++ = '.';
  while (count > 0) *o++ = digits[--count];
  *o = 0;
}

}  // namespace

double DemoWaveValue(DemoChannel& ch, char* text) {
  const int p = ch.Period > 0 ? ch.Period : 1;
  double x;
  switch (ch.WaveKind) {
    case kWaveSine:
      x = std::sin(static_cast<double>(ch.Step) / p * 6.28);
      AdvanceWrapping(ch);
      break;
    case kWaveTriangle:
      x = TriangleFormula(ch);
      if (ch.Step == 0) ch.Direction = 1;
      if (ch.Step >= p / 2) ch.Direction = -1;
      ch.Step += ch.Direction;
      break;
    case kWaveSquare:
      x = ch.Step < p / 2 ? -1.0 : 1.0;
      AdvanceWrapping(ch);
      break;
    case kWaveMix:
      x = (std::sin(static_cast<double>(ch.Step) / p * 6.28) + TriangleFormula(ch)) / 2;
      AdvanceWrapping(ch);
      break;
    default:
      ch.Level += (2.0 * NextRandom() / 32767 - 1) * 0.2;
      if (ch.Level < -1) ch.Level = -1;
      if (ch.Level > 1) ch.Level = 1;
      x = ch.Level;
      break;
  }
  if (ch.Amplitude == -1) {
    strcpy(text, kOverloadText);
    return 0;
  }
  if (ch.Polarity == 1) x = x / 2 + 0.5;
  if (ch.Polarity == 2) x = x / 2 - 0.5;
  const double v = std::abs(ch.Amplitude) * 0.0001 * x;
  if (ch.Amplitude > 4999 || ch.Amplitude < 0 || (v >= -kOverloadLimit && v <= kOverloadLimit))
    PutSixDecimals(text, v);
  else
    strcpy(text, kOverloadText);
  return v;
}

void BuildDemoFrame(DemoChannel& ch) {
  char text[40] = {};
  const double v = DemoWaveValue(ch, text);
  const uint8_t range = static_cast<uint8_t>((v < 0 ? 8 : 0) + (ch.RangeNibble & 7));
  const uint8_t header[kDemoHeaderLength] = {0x0D,
                                             static_cast<uint8_t>(0x30 + (ch.Function & 0x0F)),
                                             0x33,
                                             0x30,
                                             static_cast<uint8_t>(0x30 + range),
                                             0x34,
                                             0x33,
                                             0x32,
                                             0x31};
  memcpy(ch.Header, header, sizeof header);
  // The first five decimals of the text are the five digits, the most
  // significant at the highest digit position.
  ch.ValueFrame[0] = range;
  for (int i = 0; i < 5; ++i) ch.ValueFrame[1 + i] = static_cast<uint8_t>(0x30 + (text[7 - i] & 0x0F));
}

void NextDemoFrame(DemoChannel& ch) {
  BuildDemoFrame(ch);
  if (ch.FrameCounter == 4) {
    ch.Send = ch.Header;
    ch.BytesLeft = kDemoHeaderLength;
  } else {
    ch.ValueFrame[0] = static_cast<uint8_t>(ch.ValueFrame[0] | (ch.FrameCounter == 0 ? 0x10 : 0x20));
    ch.Send = ch.ValueFrame;
    ch.BytesLeft = kDemoValueLength;
  }
}

int DemoAdapterStream(uint8_t* byte) {
  DemoStreamState& s = DemoStream();
  if (s.ReadPos < s.Count) {
    *byte = s.Buffer[s.ReadPos++];
    return 1;
  }
  // The stream counts its own time from its first poll. (Counting from the
  // port's last data would halve the rate: every poll that delivers moves
  // that time on.)
  if (s.StartTime < 0) s.StartTime = Now();
  const double t = Now() - s.StartTime;
  if (t - s.NextFrameTime <= kFrameSpacing) return 0;
  if (t - s.NextFrameTime > kMaxLag)
    s.NextFrameTime = t - kCatchUp;
  else
    s.NextFrameTime += kFrameSpacing;

  s.ReadPos = 0;
  s.Count = 0;
  const uint32_t mask = LinkChannelMask();
  for (int c = 0; c < 10; ++c) {
    if (!(mask & (1u << c))) continue;
    DemoChannel& ch = s.Channels[c];
    NextDemoFrame(ch);
    if (++ch.FrameCounter >= kDemoFramesPerCycle) ch.FrameCounter = 0;
    // The frame's first byte, the adapter's device marker, the rest.
    s.Buffer[s.Count++] = ch.Send[0];
    s.Buffer[s.Count++] = static_cast<uint8_t>(0x31 + c);
    for (int i = 1; i < ch.BytesLeft; ++i) s.Buffer[s.Count++] = ch.Send[i];
  }
  if (s.Count == 0) return 0;
  *byte = s.Buffer[s.ReadPos++];
  return 1;
}
