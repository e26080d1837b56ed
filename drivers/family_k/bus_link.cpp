#include "drivers/family_k/bus_link.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/platform.h"
#include "drivers/family_k/pc_clock.h"

namespace {

// Function-local, so the library's load-time hooks find it constructed.
BusLinkState& LinkState() {
  static BusLinkState state;
  return state;
}

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
  if (!LinkState().trace) return;
  char text[256];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  LinkState().trace(text);
}

void LogBytes(const uint8_t* bytes, int n, const char* format) {
  if (!LinkState().trace) return;
  std::string text;
  char one[8];
  for (int i = 0; i < n; ++i) {
    snprintf(one, sizeof one, format, bytes[i]);
    text += one;
  }
  LinkState().trace(text.c_str());
}

void Lamp(int state) {
  if (LinkState().lamp) LinkState().lamp(state);
}

uint32_t Since(uint32_t tick) { return PlatformTickCount() - tick; }

// Whether the link stops now: the readout has been stopped, or its check
// (asked at most every kStallCheckMs) says stop. Every wait and every
// request asks: a logger that falls silent in the middle of its memory, or
// one that keeps answering "not ready", would otherwise hold the readout
// through every retry and time-out after the user's cancel.
bool WaitStopped() {
  BusLinkState& s = LinkState();
  if (s.stopped) return true;
  if (!s.stallCheck || Since(s.lastStallCheck) < kStallCheckMs) return false;
  s.lastStallCheck = PlatformTickCount();
  s.stopped = s.stallCheck();
  return s.stopped;
}

void PutWord(uint8_t* p, unsigned word) {
  p[0] = static_cast<uint8_t>(word >> 8);
  p[1] = static_cast<uint8_t>(word);
}

unsigned GetWord(const uint8_t* p) { return (static_cast<unsigned>(p[0]) << 8) | p[1]; }

// The 6-byte request header: the XOR of its bytes is 0.
void PutHeader(uint8_t* frame, int address, int length) {
  frame[0] = 0x02;
  frame[1] = static_cast<uint8_t>(length);
  frame[2] = static_cast<uint8_t>(address);
  frame[3] = 0x01;
  frame[4] = 0x21;
  frame[5] = static_cast<uint8_t>(address ^ length ^ 0x22);
}

void ClearPortErrors(BusTransport* port) {
  if (LinkState().transportMode == kBusSerial && port) port->ClearErrors();
}

// The serial line drops what it has queued. The tunnel drops what its ring
// still holds as well: a reply that came after its time-out would otherwise
// be taken for the reply to the next request, and every later exchange
// would read the answer to the one before.
void PurgeBusPort(BusTransport* port) {
  if (LinkState().transportMode != kBusScript && port) port->Purge();
}

int ReadBusPort(BusTransport* port, uint8_t* buffer, int n) {
  if (!port) return 0;
  int got = port->Read(buffer, n);
  if (got > n) got = -1;  // a port that claims more than was asked is broken
  if (got > 0) Lamp(2);
  return got;
}

int WriteBusPort(BusTransport* port, const uint8_t* buffer, int n) {
  if (!port) return n;
  Lamp(1);
  int written = port->Write(buffer, n);
  if (written < 0) {
    Log("!!COM WR ERROR\r\n");
    port->ClearErrors();
    return -1;
  }
  if (written != n) Log("!!COM WR ERROR dwBytesSent!=cnt (%d,%d)\r\n", written, n);
  return written;
}

// A reply that did not come in time: the bus is resynchronised with 256
// bytes of 0xFF (on a slow link the devices get 310 ms for it). Returns -1.
// A stopped readout sends nothing more and does not wait: the next
// connection resynchronises the bus before its search anyway.
int TimeOutAndResync(BusTransport* port) {
  if (LinkState().stopped) {
    Log(" stopped(%ld)\r\n", static_cast<long>(PlatformTickCount()));
    return -1;
  }
  Log(" timeout(%ld)\r\n", static_cast<long>(PlatformTickCount()));
  uint8_t ff[256];
  memset(ff, 0xFF, sizeof ff);
  uint32_t resync = PlatformTickCount();
  if (WriteBusChunks(port, ff, sizeof ff) < static_cast<int>(sizeof ff)) return -1;
  LinkState().lastIoTick = PlatformTickCount();
  Log(" 256*0xFFsent(%ld)\r\n", static_cast<long>(LinkState().lastIoTick));
  if (LinkState().slowTiming)
    while (Since(resync) <= 310) {
    }
  return -1;
}

// Reads into the frame buffer until it holds n bytes. 0 ok, -1 time-out
// (the bus has been resynchronised), -2 port error. The time limit counts
// from `start`: T until a byte came, then 1500 ms (4000 ms on a slow link);
// `limit` carries that choice from one call to the next.
int ReceiveBytesSince(BusTransport* port, int n, uint32_t start, uint32_t& limit) {
  if (n > kBusFrameSize) n = kBusFrameSize;
  Log("(%ld)IN:", static_cast<long>(PlatformTickCount()));
  while (LinkState().frameCount < n) {
    int got = ReadBusPort(port, LinkState().frame + LinkState().frameCount, n - LinkState().frameCount);
    if (got > 0) {
      LinkState().lastIoTick = PlatformTickCount();
      LogBytes(LinkState().frame + LinkState().frameCount, got, " %2X");
      LinkState().frameCount += got;
      limit = LinkState().slowTiming ? 4000 : 1500;
      continue;
    }
    if (got < 0) {
      LinkState().lastIoTick = PlatformTickCount();
      Log(" error\r\n");
      return -2;
    }
    if (Since(start) > limit || WaitStopped()) return TimeOutAndResync(port);
  }
  Log("\r\n");
  return 0;
}

int ReceiveBytes(BusTransport* port, int n) {
  uint32_t limit = LinkState().timeoutMs;
  return ReceiveBytesSince(port, n, PlatformTickCount(), limit);
}

// Reads exactly n bytes within `deadline` ms of `start`; returns the count.
int ReadWithDeadline(BusTransport* port, uint8_t* buffer, int n, uint32_t start, uint32_t deadline) {
  int count = 0;
  while (count < n) {
    int got = ReadBusPort(port, buffer + count, n - count);
    if (got < 0) break;
    if (got > 0) {
      LinkState().lastIoTick = PlatformTickCount();
      count += got;
      continue;
    }
    if (Since(start) > deadline || WaitStopped()) break;
  }
  return count;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

BusLinkState& BusLink() { return LinkState(); }

void ResetBusLink() {
  auto lamp = LinkState().lamp;
  auto trace = LinkState().trace;
  LinkState() = BusLinkState();
  LinkState().lamp = lamp;
  LinkState().trace = trace;
}

int BuildReadFrame(uint8_t* frame, int address, const uint16_t* registers, int n) {
  PutHeader(frame, address, n + 1);
  frame[6] = 0x21;
  frame[7] = static_cast<uint8_t>(n);
  unsigned check = 0x2100 | (n & 0xFF);
  for (int i = 0; i < n; ++i) {
    PutWord(frame + 8 + 2 * i, registers[i]);
    check ^= registers[i];
  }
  PutWord(frame + 8 + 2 * n, check);
  return 2 * n + 10;
}

int BuildWriteFrame(uint8_t* frame, int address, int start, const uint16_t* values, int n) {
  PutHeader(frame, address, 2 * n + 1);
  frame[6] = 0x22;
  frame[7] = static_cast<uint8_t>(n);
  unsigned check = 0x2200 | (n & 0xFF);
  for (int i = 0; i < n; ++i) {
    unsigned reg = static_cast<unsigned>(start + i) & 0xFFFF;
    PutWord(frame + 8 + 4 * i, reg);
    PutWord(frame + 10 + 4 * i, values[i]);
    check ^= reg ^ values[i];
  }
  PutWord(frame + 8 + 4 * n, check);
  return 4 * n + 10;
}

void SetTimeoutClass(int timeoutClass) {
  LinkState().timeoutMs = timeoutClass == 0 ? 500 : timeoutClass == 1 ? 1500 : 5000;
  if (LinkState().slowTiming) LinkState().timeoutMs += 2500;
  LinkState().tries = timeoutClass == 0 ? 1 : 3;
}

namespace {

// The bus's own pause between tries, which a stop request cuts short; kept
// to this file, so that code linking the library beside the program's core
// (whose WaitTicks pumps messages) keeps each.
uint32_t WaitTicks(uint32_t ms) {
  uint32_t start = PlatformTickCount();
  uint32_t passed;
  while ((passed = Since(start)) < ms && !WaitStopped()) {
  }
  return passed;
}

}  // namespace

int WriteBusChunks(BusTransport* port, const uint8_t* bytes, int n) {
  int total = 0;
  while (total < n) {
    int piece = n - total < 128 ? n - total : 128;
    int written = WriteBusPort(port, bytes + total, piece);
    if (written < 0 || written > piece) return -1;
    total += written;
    if (written < piece) return total;
  }
  return n;
}

int SendFrame(BusTransport* port, const uint8_t* bytes, int n) {
  if (!port) return 1;
  if (WaitStopped()) return 0;
  ClearPortErrors(port);
  PurgeBusPort(port);
  // The devices need more than 150 ms of bus silence between frames.
  while (Since(LinkState().lastIoTick) <= 150) {
  }
  Log("(%ld)OUT:", static_cast<long>(PlatformTickCount()));
  LogBytes(bytes, n, " %2X");
  Log("\r\n");
  int written = WriteBusChunks(port, bytes, n);
  LinkState().lastIoTick = PlatformTickCount();
  if (written < n) {
    Log("..error %d!=%d\r\n", written, n);
    return 0;
  }
  Log("OK\r\n");
  return 1;
}

int ReceiveFrame(BusTransport* port) {
  Log("InFrame\r\n");
  // Bytes before the frame start are dropped one at a time. The search as a
  // whole keeps one time limit from its start, so a line that never stops
  // talking ends in a time-out (and a resynchronisation) like a silent one.
  const uint32_t start = PlatformTickCount();
  uint32_t limit = LinkState().timeoutMs;
  for (;;) {
    LinkState().frameCount = 0;
    int result = ReceiveBytesSince(port, 1, start, limit);
    if (result < 0) return result;
    if (LinkState().frame[0] == 0x02) break;
    if (Since(start) > limit) return TimeOutAndResync(port);
  }
  int result = ReceiveBytes(port, 6);
  if (result < 0) return result;
  result = ReceiveBytes(port, 2 * LinkState().frame[1] + 8);
  if (result < 0) return result;
  return LinkState().frame[1];
}

int ScriptFrameTransfer(uint8_t* bytes, int capacity, int nOut, int countIn) {
  // The box's script run waits inside the client library, which lets no
  // input through meanwhile: the readout's check is asked before each run.
  if (!LinkState().script || WaitStopped()) {
    Log("! FDR err1\r\n");
    return 0;
  }
  std::string hex;
  char two[4];
  for (int i = 0; i < nOut; ++i) {
    snprintf(two, sizeof two, "%02X", bytes[i]);
    hex += two;
  }
  if (nOut == 0) hex = "  ";
  char reply[kScriptReplySize + 1] = "";
  if (LinkState().script->RunScript(reply, kScriptReplySize, LinkState().timeoutMs / 10, nOut, countIn, hex.c_str()) != 0) {
    Log("! FDR err1\r\n");
    return 0;
  }
  reply[kScriptReplySize] = 0;
  if (countIn <= 0) return 1;
  const char* p = reply;
  for (int i = 0; i < 3 && *p; ++i) ++p;
  while (*p == ' ' || *p == '\t') ++p;
  char number[51];
  int len = 0;
  while (len < 50 && ((*p >= '0' && *p <= '9') || *p == '-')) number[len++] = *p++;
  number[len] = 0;
  long count = len ? strtol(number, nullptr, 10) : 0;
  // A count beyond the destination would write past it: the reply is as
  // unusable as one with a count out of range.
  if (count < 1 || count > kScriptReplySize || count > capacity) {
    Log("! FDR err2\r\n");
    return 1;
  }
  for (long i = 0; i < count; ++i) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    int value = 0, digits = 0;
    while (digits < 3 && HexValue(*p) >= 0) {
      value = value * 16 + HexValue(*p++);
      ++digits;
    }
    if (digits == 0 || digits > 2) {
      Log("! FDR err3\r\n");
      return 1;
    }
    bytes[i] = static_cast<uint8_t>(value);
  }
  Log("FDR OK\r\n");
  return static_cast<int>(count);
}

namespace {

int ReadWordPiece(BusTransport* port, int address, uint16_t* words, int start, int n) {
  uint16_t registers[kMaxReadWords];
  for (int i = 0; i < n; ++i) registers[i] = static_cast<uint16_t>(start >= 0 ? start + i : words[i]);
  int length = BuildReadFrame(LinkState().frame, address, registers, n);
  if (LinkState().transportMode == kBusScript) {
    // The box hands back the device's whole reply frame: six header bytes,
    // n data words and the check word. A shorter one would leave parts of
    // the request (its register numbers) where the values belong.
    if (ScriptFrameTransfer(LinkState().frame, kBusFrameSize, length, n) < 2 * n + 8) return 0;
  } else {
    if (!SendFrame(port, LinkState().frame, length)) return 0;
    if (ReceiveFrame(port) != n) return 0;
  }
  for (int i = 0; i < n; ++i) words[i] = static_cast<uint16_t>(GetWord(LinkState().frame + 6 + 2 * i));
  return 1;
}

}  // namespace

int ReadWordList(BusTransport* port, int address, uint16_t* words, int start, int n) {
  if (n < 1 || n > kMaxReadWords || !words) return 0;
  if (LinkState().demo) {
    if (address != 2) return 0;
    // The demonstration logger's clock runs with the PC's.
    PcClockWords(LinkState().registerImage + kClockRegister);
    for (int i = 0; i < n; ++i) {
      if (start >= 0) {
        if (start + i < kRegisterImageSize) words[i] = LinkState().registerImage[start + i];
      } else if (words[i] < kRegisterImageSize) {
        words[i] = LinkState().registerImage[words[i]];
      }
    }
    return 1;
  }
  // Through the box a reply must fit its text buffer: longer reads go out
  // as several requests.
  int piece = LinkState().transportMode == kBusScript ? kScriptMaxReadWords : kMaxReadWords;
  for (int done = 0; done < n; done += piece) {
    int count = n - done < piece ? n - done : piece;
    if (!ReadWordPiece(port, address, words + done, start >= 0 ? start + done : -1, count)) return 0;
  }
  return 1;
}

int ReadWordsRetry(BusTransport* port, int address, uint16_t* words, int start, int n) {
  if (n < 1 || n > kMaxReadWords || !words) return 0;
  uint16_t numbers[kMaxReadWords];
  for (int i = 0; i < n; ++i) numbers[i] = start >= 0 ? static_cast<uint16_t>(start + i) : words[i];
  uint16_t work[kMaxReadWords];
  for (int attempt = 0; attempt < LinkState().tries; ++attempt) {
    if (attempt > 0) WaitTicks(500);
    memcpy(work, words, n * sizeof(uint16_t));
    if (!ReadWordList(port, address, work, start, n)) continue;
    memcpy(words, work, n * sizeof(uint16_t));
    if (!LinkState().demo)
      for (int i = 0; i < n; ++i)
        if (start >= 0 ? start + i < kRegisterImageSize : numbers[i] < kRegisterImageSize)
          LinkState().registerImage[start >= 0 ? start + i : numbers[i]] = words[i];
    return 1;
  }
  return 0;
}

int WriteWordList(BusTransport* port, int address, const uint16_t* values, int start, int n, bool ack) {
  if (n < 1 || n > kMaxWriteWords || !values) return -1;
  if (LinkState().demo) return 1;
  int length = BuildWriteFrame(LinkState().frame, address, start, values, n);
  if (LinkState().transportMode == kBusScript) {
    if (ack) {
      if (ScriptFrameTransfer(LinkState().frame, kBusFrameSize, length, 1) < 8) return -1;
      return LinkState().frame[7] == 0 ? 1 : 0;
    }
    return ScriptFrameTransfer(LinkState().frame, kBusFrameSize, length, 0) > 0 ? 1 : -1;
  }
  if (!SendFrame(port, LinkState().frame, length)) return -1;
  if (!ack) return 1;
  if (ReceiveFrame(port) != 1) return -1;
  return LinkState().frame[7] == 0 ? 1 : 0;
}

int WriteWordsRetry(BusTransport* port, int address, const uint16_t* values, int start, int n, bool retry) {
  int tries = retry ? 3 : 1;
  for (int attempt = 0; attempt < tries; ++attempt) {
    if (attempt > 0) WaitTicks(500);
    int result = WriteWordList(port, address, values, start, n, true);
    if (result >= 0) return result;
  }
  return -1;
}

int FastBlockRead(BusTransport* port, int address, uint16_t request, uint16_t* out, int maximum) {
  if (maximum < 1 || !out) return -1;
  SetTimeoutClass(2);
  int result = -1;
  // Room for the echo, the data words and the check word of the largest
  // block the header can announce (12 x 254 + 255 words).
  static uint16_t words[16 * 254 + 256 + 2];
  for (int attempt = 0; attempt < 2 && result < 0; ++attempt) {
    if (attempt > 0) Log("fast read rep %d\r\n", attempt);
    if (WriteWordList(port, address, &request, 565, 1, false) != 1) {
      Log("fast write err\r\n");
      SetTimeoutClass(1);
      return -1;
    }
    Log("fast read 1>> (%ld)\r\n", static_cast<long>(PlatformTickCount()));
    uint8_t header[kBusFrameSize];
    uint32_t wordDeadline = LinkState().timeoutMs + 5000;
    if (LinkState().transportMode == kBusScript) {
      if (ScriptFrameTransfer(header, sizeof header, 0, 6) != 6) continue;
    } else {
      uint32_t deadline = LinkState().timeoutMs + (LinkState().slowTiming ? 5000 : 0);
      int got = ReadWithDeadline(port, header, 6, PlatformTickCount(), deadline);
      Log("RD: ");
      LogBytes(header, got, "%02X ");
      if (got < 6) {
        Log("fast timeout 0 (%ld)\r\n", static_cast<long>(PlatformTickCount()));
        continue;
      }
    }
    if (header[0] != 0x02) {
      Log("fast timeout byte 0 err\r\n");
      continue;
    }
    if ((header[0] ^ header[1] ^ header[2] ^ header[3] ^ header[4] ^ header[5]) != 0) {
      Log("fast timeout chk 0 err\r\n");
      continue;
    }
    int count = ((header[4] & 0x0F) - 3) * 254 + header[1];
    // A low nibble below 3 announces a negative or empty block: no block
    // carries its echo and check word in fewer than two words.
    if (count < 1) {
      Log("fast timeout chk 0 err\r\n");
      continue;
    }
    if (count > maximum) count = maximum;
    Log("fast read 2>> (%ld) N=%d+1+1\r\n", static_cast<long>(PlatformTickCount()), count - 1);
    int read = 0;
    unsigned check = 0;
    bool echoBad = false;
    if (LinkState().transportMode == kBusScript) {
      int saved = LinkState().timeoutMs;
      LinkState().timeoutMs += 5000;
      int piece = 1;
      while (read < count + 1) {
        int want = count + 1 - read < piece ? count + 1 - read : piece;
        uint8_t bytes[kBusFrameSize];
        if (ScriptFrameTransfer(bytes, sizeof bytes, 0, 2 * want) != 2 * want) break;
        for (int i = 0; i < want; ++i) words[read + i] = static_cast<uint16_t>(GetWord(bytes + 2 * i));
        read += want;
        piece = kScriptMaxFastWords;
        if (words[0] != request) {
          echoBad = true;
          break;
        }
      }
      LinkState().timeoutMs = saved;
    } else {
      while (read < count + 1) {
        uint8_t two[2];
        if (ReadWithDeadline(port, two, 2, PlatformTickCount(), wordDeadline) < 2) break;
        words[read++] = static_cast<uint16_t>(GetWord(two));
        if (read == 1 && words[0] != request) {
          echoBad = true;
          break;
        }
      }
    }
    if (echoBad) Log("fast block %d != %d\r\n", words[0], request);
    for (int i = 0; i < read; ++i) check ^= words[i];
    if (read < count + 1) {
      Log("fast timeout 2 (%ld)\r\n", static_cast<long>(PlatformTickCount()));
      continue;
    }
    if (check != 0) {
      Log("fast chk err 2\r\n");
      continue;
    }
    for (int i = 1; i < count; ++i) out[i - 1] = words[i];
    Log("fast OK %d\r\n", count - 1);
    result = count - 1;
  }
  if (result < 0) Log("fast read timeout 1 (%ld)\r\n", static_cast<long>(PlatformTickCount()));
  SetTimeoutClass(1);
  return result;
}
