// The family K bus link: binary register frames with XOR checks to the data
// loggers on a shared bus, over a serial port or the network box (tunnel or
// script mode). Reads and writes lists of 16-bit registers with retries,
// resynchronises the bus after a time-out and reads the fast memory blocks.
// Everything runs on the caller's thread with bounded busy waits on the tick
// count.
#pragma once

#include <cstdint>

// The byte path to the bus: an open serial port or the network box's tunnel.
class BusTransport {
 public:
  virtual ~BusTransport() = default;
  // Reads at most n of the bytes already received, without waiting: the
  // count (0 when none are queued) or -1 on a port error.
  virtual int Read(uint8_t* buffer, int n) = 0;
  // Writes n bytes: the count written or -1 on an error.
  virtual int Write(const uint8_t* buffer, int n) = 0;
  // Serial ports only: clears the error state.
  virtual void ClearErrors() {}
  // Drops the bytes received and not yet read (serial port and tunnel).
  virtual void Purge() {}
  // Ends the path where closing it is more than forgetting it: the tunnel
  // ends its connection to the box.
  virtual void Close() {}
};

// The network box's script 2, which sends the bytes to the bus and returns
// the reply as text ("OK" plus a blank, the decimal count, the bytes as
// hexadecimal tokens). Returns 0 when the box ran the script and its reply
// begins with "OK".
class BusScriptRunner {
 public:
  virtual ~BusScriptRunner() = default;
  virtual int RunScript(char* reply, int size, int delayTime, int cntOut, int cntIn, const char* dataBuf) = 0;
};

enum BusTransportMode { kBusSerial = 0, kBusScript = 1, kBusTunnel = 2 };

constexpr int kBusFrameSize = 520;
constexpr int kRegisterImageSize = 1000;
// The box's reply text buffer. A reply of c bytes takes "OK ", at most four
// digits of the count and a blank, then three characters per byte (two digits
// and a blank) and the closing NUL: at most 363 bytes fit.
constexpr int kScriptReplySize = 1100;
constexpr int kScriptMaxBytes = (kScriptReplySize - 1 - 8) / 3;
// Longest register read in one script-mode request: its reply frame holds
// 2 N + 8 bytes.
constexpr int kScriptMaxReadWords = (kScriptMaxBytes - 8) / 2;
// Largest piece of a fast block read through the box, in words.
constexpr int kScriptMaxFastWords = kScriptMaxBytes / 2;
// Frame limits: reads of at most 250 registers, writes of at most 120.
constexpr int kMaxReadWords = 250;
constexpr int kMaxWriteWords = 120;

struct BusLinkState {
  int transportMode = kBusSerial;
  bool demo = false;
  bool slowTiming = false;
  bool ownPort = false;
  BusTransport* port = nullptr;
  BusScriptRunner* script = nullptr;
  int timeoutMs = 1500;  // class time-out T
  int tries = 3;
  uint32_t lastIoTick = 0;
  uint8_t frame[kBusFrameSize] = {};
  int frameCount = 0;
  uint16_t registerImage[kRegisterImageSize] = {};
  // Port lamp of the main program: 0 opened, -1 closed, 1 writing, 2 read.
  void (*lamp)(int state) = nullptr;
  // Traffic and error log (the trace file while tracing is on).
  void (*trace)(const char* text) = nullptr;
  // Set while a memory readout runs: every wait of the link and every
  // request asks it, at most every kStallCheckMs, whether to stop (the user
  // cancelled); the check lets the application's messages through first.
  // Once it said so, `stopped` holds until the readout clears it: every wait
  // ends at once and nothing more goes out on the bus, not even the
  // resynchronisation of a time-out.
  bool (*stallCheck)() = nullptr;
  bool stopped = false;
  uint32_t lastStallCheck = 0;
};
constexpr uint32_t kStallCheckMs = 200;
BusLinkState& BusLink();
// Back to the state at load: no port, no mode, image zero.
void ResetBusLink();

// Frame builders (exposed for the tests and the simulator checks). Return
// the frame length.
int BuildReadFrame(uint8_t* frame, int address, const uint16_t* registers, int n);
int BuildWriteFrame(uint8_t* frame, int address, int start, const uint16_t* values, int n);

void SetTimeoutClass(int timeoutClass);

int SendFrame(BusTransport* port, const uint8_t* bytes, int n);
// L of the reply frame now in the frame buffer, -1 time-out, -2 port error.
int ReceiveFrame(BusTransport* port);
int WriteBusChunks(BusTransport* port, const uint8_t* bytes, int n);

// start >= 0: registers start..start+n-1; start < 0: the n register numbers
// in words. The values replace the words. 1 ok, 0 failed.
int ReadWordList(BusTransport* port, int address, uint16_t* words, int start, int n);
int ReadWordsRetry(BusTransport* port, int address, uint16_t* words, int start, int n);
// 1 accepted, 0 refused, -1 failed.
int WriteWordList(BusTransport* port, int address, const uint16_t* values, int start, int n, bool ack);
int WriteWordsRetry(BusTransport* port, int address, const uint16_t* values, int start, int n, bool retry);
// Data words read, or -1.
int FastBlockRead(BusTransport* port, int address, uint16_t request, uint16_t* out, int maximum);
// Script 2 of the box: the reply's bytes go to bytes[0..capacity-1]. Returns
// the byte count, 1 when nothing was asked for or the reply was not usable,
// 0 when the script failed.
int ScriptFrameTransfer(uint8_t* bytes, int capacity, int nOut, int countIn);
