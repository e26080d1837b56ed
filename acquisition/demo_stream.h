// The demonstration byte stream: in demonstration mode the adapter families
// (A and I) open no port, and the adapter poll takes its bytes from here. For
// every active input channel a simulated meter of device code 13 sends binary
// frames whose values follow a wave (sine, triangle, square, their mix or a
// random walk). The bytes imitate the interface adapter's multiplexed stream
// and pass through the stream split, the receive rings, the frame collector
// and the decoder like real data.
#pragma once

#include <cstdint>

enum : int {
  kDemoHeaderLength = 9,
  kDemoValueLength = 6,
  kDemoBufferSize = 100,
  kDemoFramesPerCycle = 11,  // frame counter 0 to 10; the header is frame 4
};

enum : int32_t {
  kWaveSine = 0,
  kWaveTriangle = 1,
  kWaveSquare = 2,
  kWaveMix = 3,     // mean of sine and triangle
  kWaveRandom = 4,  // any other value
};

// One simulated meter, one per input channel.
struct DemoChannel {
  int32_t WaveKind;
  int32_t Period;     // wave period in frames
  int32_t Function;   // function nibble of the frame (device code 13)
  int32_t Polarity;   // 0 as it is, 1 the upper half, 2 the lower half
  int32_t Amplitude;  // in 1/10000; -1 overload always
  int32_t RangeNibble;
  int32_t Spare;
  int32_t Step;
  int32_t Direction;  // triangle: +1 or -1
  double Level;       // random walk, -1 .. 1
  uint8_t Header[kDemoHeaderLength];
  uint8_t ValueFrame[kDemoValueLength];
  const uint8_t* Send;   // the frame selected for sending
  int32_t FrameCounter;  // 0 .. 10
  int32_t BytesLeft;     // length of the selected frame
};

struct DemoStreamState {
  DemoChannel Channels[10];
  double NextFrameTime;  // seconds since the stream's start
  double StartTime;      // the poll time the stream counts from; < 0 not started
  uint8_t Buffer[kDemoBufferSize];
  int32_t ReadPos;
  int32_t Count;
  uint32_t RandomSeed;
};
DemoStreamState& DemoStream();

// Next byte of the simulated adapter stream: 1 with *byte set, 0 when no byte
// is due. Reads the timer loop's current time (Now) and the active channels.
int DemoAdapterStream(uint8_t* byte);
// Computes the channel's next value and selects the frame to send.
void NextDemoFrame(DemoChannel& channel);
// Next wave value and its text (at least 32 characters).
double DemoWaveValue(DemoChannel& channel, char* text);
// Fills the header and the value frame from the next wave value.
void BuildDemoFrame(DemoChannel& channel);

// A new port session: the stream starts over at the next poll.
void ResetDemoStream();
// The ten simulated meters back to their initial table (and the stream reset).
void InitDemoChannels();
