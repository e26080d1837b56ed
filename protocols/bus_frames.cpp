/*
 * Codes six-bit bus requests, sends them over a BusLink and decodes the answers of meters and
 * memory adaptors. An ordinary command goes through Exchange, or BusTransact when the payload is
 * built by hand; WriteFrame sends the 42 bytes and fillFrame collects 14 symbols into the shared
 * answer buffer. Memory reads call WriteFrame and fillFrame themselves, because their answers are
 * longer and arrive in pieces. They all share g_bus, which holds the time-outs, the moments of the
 * last request and answer, and the block page last accepted at an address. Since the next exchange
 * overwrites the answer buffer, results are copied out before another request is sent.
 */
#include "protocols/bus_frames.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// CurrentTimeout in here is what fillFrame obeys. Code that raises it for a slow answer must put
// BaseTimeout back, or later commands would wait too long for a silent station.
BusLinkState g_bus;
BlockTraceWriter g_blockTrace = nullptr;

// An answer that has begun may trickle in for this long from its start.
constexpr uint32_t kTrickleLimitMs = 3000;
constexpr uint32_t kFrameGapMs = 100;
// A port whose output queue never drains is given up after this long.
constexpr uint32_t kDrainLimitMs = 2000;
// Used by GetMemoryBlock for the first ten symbols only; the rest of a block is read under the
// base time-out.
constexpr uint32_t kBlockSendFirstTimeoutMs = 600;
// An adaptor page stream that keeps sending '?' or foreign symbols is ended
// after this long per page asked for (a page takes about 70 ms at 38400 baud),
// and the whole transfer after kPagesTransferLimitMs.
constexpr uint32_t kPageStreamMsPerPage = 1000;
constexpr uint32_t kPagesTransferLimitMs = 60000;

// Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x00000010 it
// gives 32.
uint32_t Elapsed(BusLink& link, uint32_t since) { return link.Ticks() - since; }

void BlockTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void BlockTrace(const char* format, ...) {
  if (!g_blockTrace) return;
  char text[256];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g_blockTrace(text);
}

void TraceSymbols(BusLink& link, const uint8_t* s, int n) {
  char text[8];
  for (int i = 0; i < n; ++i) {
    snprintf(text, sizeof text, "%02X ", s[i]);
    link.Trace(text);
  }
}

// Answer symbols 1..12 are out[0..11]: symbol k of the answer is At(out, k).
inline uint8_t At(const uint8_t* out, int k) { return out[k - 1]; }

// Builds a payload, lays optional data over it and runs one transaction. The argument first counts
// payload symbols from 1, so the default 5 writes to payload[4]. The caller must keep first - 1 +
// length within 12.
int Exchange(BusLink& link, int address, int adaptor, int command, int sub, uint8_t* out,
             const uint8_t* data = nullptr, int first = 5, int length = 0) {
  uint8_t payload[12];
  if (adaptor)
    AdaptorPayload(payload, command, sub);
  else
    MeterPayload(payload, command, sub);
  for (int i = 0; i < length; ++i) payload[first - 1 + i] = data[i];
  return BusTransact(link, payload, out, address, adaptor);
}

// Decodes 128 bytes from 256 nibble symbols and compares their sum with the
// two sum symbols that follow them.
bool DecodeBlock(const uint8_t* nibbles, uint8_t out[128]) {
  uint8_t sum = 0;
  for (int i = 0; i < 128; ++i) {
    // The low nibble comes first: symbols 5 and 10 give 0xA5. Masking with 0xF drops the upper two
    // bits of a six-bit symbol.
    out[i] = static_cast<uint8_t>((nibbles[2 * i] & 0xF) | ((nibbles[2 * i + 1] & 0xF) << 4));
    sum = static_cast<uint8_t>(sum + out[i]);
  }
  const uint8_t want = static_cast<uint8_t>((nibbles[256] & 0xF) | ((nibbles[257] & 0xF) << 4));
  return sum == want;
}

bool FirmwareAtLeast12(int major, int minor) { return major > 1 || (major == 1 && minor >= 2); }

}  // namespace

BusLinkState::BusLinkState() {
  // The array has no initializer in the struct, so the -1 marks for "nothing saved" are set here.
  for (auto& entry : SavedAdaptorSpeed) entry[0] = entry[1] = -1;
}

BusLinkState& BusState() { return g_bus; }

void ResetBusState() { g_bus = BusLinkState(); }

void SetBusBaseTimeout(uint32_t ms) { g_bus.BaseTimeout = g_bus.CurrentTimeout = ms; }

void SetBusTimeouts(uint32_t baseMs, uint32_t longMs) {
  g_bus.LongTimeout = longMs;
  // This also sets CurrentTimeout to the base value, so the long time-out applies only where a
  // reader selects it.
  SetBusBaseTimeout(baseMs);
}

void SetBlockTraceWriter(BlockTraceWriter writer) { g_blockTrace = writer; }

// ---------------------------------------------------------------------------
// Frames

void EncodeBusSymbol(uint8_t symbol, uint8_t out[3]) {
  // The loop only ORs bits in, so the bytes must start at zero. Symbol 0x2B has bits 0, 1, 3 and 5
  // set and becomes FF F0 F0.
  out[0] = out[1] = out[2] = 0;
  for (int k = 0; k < 6; ++k)
    if (symbol & (1 << k)) out[k / 2] |= (k & 1) ? 0xF0 : 0x0F;
}

// The result makes all 14 symbols add up to a multiple of 64. A sum of 70 gives 58, and 70 + 58 =
// 128. The eight-bit wrap of the sum does no harm, because 256 is itself a multiple of 64.
uint8_t BusCheckSymbol(const uint8_t symbols[13]) {
  uint8_t sum = symbols[0];
  for (int i = 1; i < 13; ++i) sum = static_cast<uint8_t>(sum + (symbols[i] & 0x3F));
  return static_cast<uint8_t>(-sum) & 0x3F;
}

void CodeBusFrame(const uint8_t payload[12], int address, int adaptor, uint8_t out[kBusFrameBytes]) {
  uint8_t symbols[kBusFrameSymbols];
  // The address sits in bits 2 to 5, and the low two bits tell the station kind: 1 for an adaptor,
  // 3 for a meter. Address 5 gives 0x15 for the adaptor and 0x17 for the meter.
  symbols[0] = static_cast<uint8_t>(((address & 0xF) * 4 + (adaptor ? 1 : 3)) & 0x3F);
  for (int i = 0; i < 12; ++i) symbols[i + 1] = payload[i] & 0x3F;
  symbols[13] = BusCheckSymbol(symbols);
  for (int i = 0; i < kBusFrameSymbols; ++i) EncodeBusSymbol(symbols[i], out + 3 * i);
}

void MeterPayload(uint8_t payload[12], int command, int sub) {
  // Symbols a command does not use go out as zero, and callers rely on this when they fill in only
  // some of them.
  memset(payload, 0, 12);
  payload[0] = kMeterHead1;
  payload[1] = kMeterHead2;
  payload[2] = static_cast<uint8_t>(command);
  payload[3] = static_cast<uint8_t>(sub);
}

void AdaptorPayload(uint8_t payload[12], int command, int sub) {
  memset(payload, 0, 12);
  payload[0] = kAdaptorHead1;
  payload[1] = kAdaptorHead2;
  payload[2] = static_cast<uint8_t>(command);
  payload[3] = static_cast<uint8_t>(sub);
}

int WriteFrame(BusLink& link, const uint8_t payload[12], int address, int adaptor) {
  uint8_t wire[kBusFrameBytes];
  CodeBusFrame(payload, address, adaptor, wire);
  LinkTrace(link, "%ld W(a=%d: %d) ", static_cast<long>(link.Ticks()), address, kBusFrameSymbols);
  // Rebuilt for the trace only; the bytes to send are already in wire. A change to the frame
  // layout in CodeBusFrame has to be repeated here, or the trace will show something other than
  // what was sent.
  uint8_t symbols[kBusFrameSymbols];
  symbols[0] = static_cast<uint8_t>(((address & 0xF) * 4 + (adaptor ? 1 : 3)) & 0x3F);
  for (int i = 0; i < 12; ++i) symbols[i + 1] = payload[i] & 0x3F;
  symbols[13] = BusCheckSymbol(symbols);
  TraceSymbols(link, symbols, kBusFrameSymbols);
  link.Trace("\r\n");
  LinkTrace(link, "%ld    WX(%d) ", static_cast<long>(link.Ticks()), kBusFrameBytes);
  TraceSymbols(link, wire, kBusFrameBytes);
  link.Trace("\r\n");

  // The stations need a pause after the last request and the last answer.
  link.Purge();
  for (;;) {
    const uint32_t now = link.Ticks();
    // Both gaps must have passed, and they are measured against the same tick reading. The later
    // of the two events therefore decides when the request may go out.
    if (now - g_bus.LastFrameWrite >= kFrameGapMs && now - g_bus.LastAnswerEnd >= kFrameGapMs) break;
    link.Idle();
  }
  const int written = link.Write(wire, kBusFrameBytes);
  if (written > 0) {
    const uint32_t start = link.Ticks();
    for (;;) {
      const int queued = link.OutQueue();
      // A negative queue length ends the wait just as an empty queue does.
      if (queued <= 0) break;
      // Running into this limit does not fail the request by itself; the result below depends only
      // on how many bytes Write accepted.
      if (Elapsed(link, start) > kDrainLimitMs) break;
      link.Idle();
    }
  }
  // Stamped after the drain loop, so the pause before the next request counts from the end of
  // sending and not from the call to Write.
  g_bus.LastFrameWrite = link.Ticks();
  if (written < kBusFrameBytes) {
    LinkTrace(link, "%ld ERR\r\n", static_cast<long>(link.Ticks()));
    g_bus.LastAnswerEnd = link.Ticks();
    return kBusPortError;
  }
  return kBusOk;
}

// Collects exactly n symbols or fails. The time limit runs from the call and not from the last
// byte received. After a failure the buffer may hold a partial answer whose bytes have not been
// masked.
int fillFrame(BusLink& link, uint8_t* buffer, int n) {
  const uint32_t start = link.Ticks();
  // A local copy, so that raising the limit for a trickling answer leaves CurrentTimeout as the
  // caller set it.
  uint32_t limit = g_bus.CurrentTimeout;
  LinkTrace(link, "%ld R(%d)\r\n", static_cast<long>(start), n);
  int got = 0;
  while (got < n) {
    if (Elapsed(link, start) > limit) {
      LinkTrace(link, "%ld TIMEOUT\r\n", static_cast<long>(link.Ticks()));
      g_bus.LastAnswerEnd = link.Ticks();
      return kBusTimeout;
    }
    const int r = link.Read(buffer + got, n - got);
    if (r < 0) {
      LinkTrace(link, "%ld ERR\r\n", static_cast<long>(link.Ticks()));
      g_bus.LastAnswerEnd = link.Ticks();
      return kBusPortError;
    }
    if (r == 0) {
      link.Idle();
      continue;
    }
    LinkTrace(link, "%ld >> ", static_cast<long>(link.Ticks()));
    TraceSymbols(link, buffer + got, r);
    got += r;
    // An answer that has begun may take longer than the answer time-out;
    // a longer time-out (a remote link's) is kept.
    if (limit < kTrickleLimitMs) limit = kTrickleLimitMs;
  }
  // Callers compare six-bit values, so the upper two bits are cleared once everything has arrived.
  // The trace above shows the bytes as received.
  for (int i = 0; i < n; ++i) buffer[i] &= 0x3F;
  g_bus.LastAnswerEnd = link.Ticks();
  return kBusOk;
}

// Sends a request and accepts the answer only if its second symbol is kAnswerValid. On success
// out[0] therefore holds that mark, and a command's own values begin further on. On failure out is
// left untouched.
int BusTransact(BusLink& link, const uint8_t payload[12], uint8_t* out, int address, int adaptor) {
  int r = WriteFrame(link, payload, address, adaptor);
  if (r != kBusOk) return r;
  r = fillFrame(link, g_bus.Answer, kBusFrameSymbols);
  if (r != kBusOk) return r;
  if (g_bus.Answer[1] != kAnswerValid) return kBusWrongAnswer;
  if (out) memcpy(out, g_bus.Answer + 1, 12);
  return kBusOk;
}

// ---------------------------------------------------------------------------
// Adaptors

int detectAdaptor(BusLink& link, int address) {
  LinkTrace(link, "%ld detectAdaptor %d\r\n", static_cast<long>(link.Ticks()), address);
  uint8_t out[12];
  if (Exchange(link, address, 1, 3, 0, out) != kBusOk) return 0;
  LinkTrace(link, "%ld detect OK\r\n", static_cast<long>(link.Ticks()));
  // An answering station still counts as no adaptor when bit 0x20 of symbol 5 is set.
  return (At(out, 5) & 0x20) ? 0 : 1;
}

int detectAdaptorMem(BusLink& link, int address) {
  LinkTrace(link, "%ld detectAdaptorMem %d\r\n", static_cast<long>(link.Ticks()), address);
  uint8_t out[12];
  if (Exchange(link, address, 1, 1, 0, out) != kBusOk) return 0;
  // Start and end are 17-bit positions. The start comes in steps of 4096: symbol 9 = 3 with bit 0
  // of symbol 10 set gives 12288 + 65536 = 77824.
  long start = (At(out, 9) & 0xF) * 4096L + ((At(out, 10) & 1) ? 65536L : 0);
  long end = (At(out, 4) & 0xF) + (At(out, 5) & 0xF) * 16L + (At(out, 6) & 0xF) * 256L + (At(out, 7) & 0xF) * 4096L +
             ((At(out, 8) & 1) ? 65536L : 0);
  // An end before the start means the data wraps round the 131072 positions. Start 122880 with end
  // 256 becomes 131328, which lies past the start. When the two are equal, bit 8 of symbol 8 tells
  // a full memory from an empty one.
  if (end < start || (end == start && (At(out, 8) & 8))) end += 131072L;
  LinkTrace(link, "Akku mem a0=%ld a1=%ld\r\n", start, end);
  return end > start ? 1 : 0;
}

int ReadAdaptorSpeed(BusLink& link, int address, int out[2]) {
  uint8_t answer[12];
  if (Exchange(link, address, 1, 5, 12, answer) != kBusOk) return 0;
  out[0] = At(answer, 5);
  out[1] = At(answer, 6);
  return 1;
}

int WriteAdaptorSpeed(BusLink& link, int address, const int speed[2]) {
  // The two values go out as symbols 5 and 6, the places ReadAdaptorSpeed takes them from.
  const uint8_t data[2] = {static_cast<uint8_t>(speed[0]), static_cast<uint8_t>(speed[1])};
  return Exchange(link, address, 1, 4, 12, nullptr, data, 5, 2) == kBusOk ? 1 : 0;
}

int SetBusBaud(BusLink& link, int speedIndex) {
  if (speedIndex == 1) return link.SetLine(19200, 6);
  if (speedIndex == 2) return link.SetLine(38400, 6);
  // Any index other than 1 or 2 lands here, including the 0 with which ReadAdaptorPages leaves the
  // fast page speed.
  return link.SetLine(9600, 8);
}

namespace {

// The block number of a memory request: bit 0 as 0x08 in symbol 4, bits 1-4
// in symbol 5, bits 5-8 in symbol 6, bit 9 in symbol 7.
void PutBlockNumber(uint8_t payload[12], int block) {
  // Block 611 is split into 0x08, 1, 3 and 1. Ten bits are carried in all, so block numbers must
  // stay below 1024. The caller's sub value in payload[3] is overwritten.
  payload[3] = (block & 1) ? 0x08 : 0;
  payload[4] = static_cast<uint8_t>((block >> 1) & 0xF);
  payload[5] = static_cast<uint8_t>((block >> 5) & 0xF);
  payload[6] = static_cast<uint8_t>((block >> 9) & 1);
}

enum PageEnd { kPagesDone, kPagesBad };

// One attempt's page stream; true when all pages came with good sums.
bool ReadPageStream(BusLink& link, int address, int count, uint8_t* out, uint32_t transferStart) {
  uint8_t* symbols = g_bus.Answer;
  // A page with a bad sum does not end the stream. The pages after it are still read off the line,
  // and only then is the attempt reported as failed.
  bool good = true;
  const uint32_t streamStart = link.Ticks();
  // With the default long time-out of 1200 ms, 16 pages may take 17200 ms.
  const uint32_t streamLimit = g_bus.LongTimeout + kPageStreamMsPerPage * static_cast<uint32_t>(count);
  for (int page = 0; page < count; ++page) {
    // Page head: the address, then a marker.
    for (;;) {
      // Each '?' or foreign symbol is a successful read that restarts this loop, so fillFrame's
      // own time-out would never stop a station that keeps sending them.
      if (Elapsed(link, streamStart) > streamLimit || Elapsed(link, transferStart) > kPagesTransferLimitMs) {
        LinkTrace(link, "%ld rd.mem. no 2b1\r\n", static_cast<long>(link.Ticks()));
        return false;
      }
      // Set again on each pass, because the page before has put the base time-out back and the
      // next head may be slow to come.
      g_bus.CurrentTimeout = g_bus.LongTimeout;
      if (fillFrame(link, symbols, 1) != kBusOk) {
        LinkTrace(link, "%ld rd.mem. no 2b1\r\n", static_cast<long>(link.Ticks()));
        return false;
      }
      // Foreign symbols are dropped one at a time until the address turns up, which brings the
      // reader back into step with the stream.
      if (symbols[0] != (address & 0x3F)) {
        LinkTrace(link, "%ld rd.mem. ill 2b1 (%02X)\r\n", static_cast<long>(link.Ticks()), symbols[0]);
        continue;
      }
      if (fillFrame(link, symbols, 1) != kBusOk) {
        LinkTrace(link, "%ld rd.mem. no 2b2\r\n", static_cast<long>(link.Ticks()));
        return false;
      }
      // After '?' the address is expected again before the next marker, while '/' ends the
      // attempt.
      if (symbols[0] == '?') continue;
      if (symbols[0] == '/') {
        LinkTrace(link, "%ld rd.mem. ANS 0x2F\r\n", static_cast<long>(link.Ticks()));
        return false;
      }
      break;
    }
    // Kept aside because the next fillFrame writes over symbols[0].
    const uint8_t marker = symbols[0];
    g_bus.CurrentTimeout = g_bus.BaseTimeout;
    // The page's symbols 2 to 7 (the head's two make the eight before the data).
    if (fillFrame(link, symbols, 6) != kBusOk) {
      LinkTrace(link, "%ld rd.mem. no 8b\r\n", static_cast<long>(link.Ticks()));
      return false;
    }
    if (marker != 0) {
      LinkTrace(link, "%ld rd.mem. ill 8b (%02X)\r\n", static_cast<long>(link.Ticks()), marker);
      return false;
    }
    // Symbols 8 to 265 of the page: 256 data nibbles and two sum nibbles.
    if (fillFrame(link, symbols, 258) != kBusOk) {
      LinkTrace(link, "%ld rd.mem. no 256b\r\n", static_cast<long>(link.Ticks()));
      return false;
    }
    // The bytes are stored even when the sum is wrong, so out is meaningful only if the whole
    // stream succeeds. It must have room for 128 bytes per page asked for.
    if (!DecodeBlock(symbols, out + 128 * page)) {
      LinkTrace(link, "%ld rd.mem. ErrChk\r\n", static_cast<long>(link.Ticks()));
      good = false;
    }
  }
  return good;
}

}  // namespace

// Reads up to 16 blocks in one stream and returns 2 if the first attempt worked, 1 if a repeat was
// needed and 0 on failure. The page count may shrink on the way, so the caller must go by the
// value left in pageCount and not by the one it passed in.
int ReadAdaptorPages(BusLink& link, int address, int firstBlock, int* pageCount, uint8_t* out) {
  int result = 2;
  int attempt = 0;
  int count = *pageCount;
  if (count < 1) count = 1;
  if (count > 16) count = 16;
  const uint32_t transferStart = link.Ticks();
  for (;;) {
    // The result stays 1 even when attempt goes back to 0 for a smaller count.
    if (attempt != 0) result = 1;
    if (attempt == 3 || Elapsed(link, transferStart) > kPagesTransferLimitMs) {
      attempt = 0;
      // Three failed attempts halve the request, 16, 8, 4, 2, 1, which makes at most 15 requests
      // before the count reaches 0. Once the transfer time is used up, the check below fails at
      // once whatever count remains.
      count /= 2;
      if (count == 0 || Elapsed(link, transferStart) > kPagesTransferLimitMs) {
        *pageCount = 1;
        LinkTrace(link, "%ld rd.mem. Failed\r\n", static_cast<long>(link.Ticks()));
        return 0;
      }
    }
    *pageCount = count;
    LinkTrace(link, "%ld rd.mem. rep=%d cnt=%d\r\n", static_cast<long>(link.Ticks()), attempt, count);
    uint8_t payload[12];
    AdaptorPayload(payload, 9, 0);
    PutBlockNumber(payload, firstBlock);
    // Sixteen pages are sent as 0; smaller counts are sent as they are.
    payload[7] = static_cast<uint8_t>(count % 16);
    payload[8] = 1;
    // A port error ends the transfer at once, while a missing or wrong answer only uses up an
    // attempt.
    if (WriteFrame(link, payload, address, 1) != kBusOk) {
      LinkTrace(link, "%ld rd.mem.err WR\r\n", static_cast<long>(link.Ticks()));
      return 0;
    }
    g_bus.CurrentTimeout = g_bus.BaseTimeout;
    if (fillFrame(link, g_bus.Answer, kBusFrameSymbols) != kBusOk) {
      LinkTrace(link, "%ld rd.mem. no ANSW\r\n", static_cast<long>(link.Ticks()));
    } else if (g_bus.Answer[1] != kAnswerValid) {
      LinkTrace(link, "%ld rd.mem. ill ANSW (%02X)\r\n", static_cast<long>(link.Ticks()), g_bus.Answer[1]);
    } else {
      // The request and its 14-symbol answer still travel at the ordinary speed; only the pages
      // come at 38400 baud. The line is set back even after a failed stream, so that the next
      // request goes out at the ordinary speed again.
      SetBusBaud(link, 2);
      const bool good = ReadPageStream(link, address, count, out, transferStart);
      SetBusBaud(link, 0);
      // ReadPageStream can return early with the long time-out still in force.
      g_bus.CurrentTimeout = g_bus.BaseTimeout;
      if (good) {
        LinkTrace(link, "%ld rd.mem. OK (%d) ret=%d\r\n", static_cast<long>(link.Ticks()), count, result);
        return result;
      }
    }
    g_bus.CurrentTimeout = g_bus.BaseTimeout;
    ++attempt;
  }
}

// ---------------------------------------------------------------------------
// Meters

int detectDevice(BusLink& link, int address, int* classOut, int32_t* firmware, int* kind) {
  LinkTrace(link, "%ld detectDevice %d\r\n", static_cast<long>(link.Ticks()), address);
  uint8_t out[12];
  if (Exchange(link, address, 0, 3, 0, out) != kBusOk) return 0;
  const int deviceKind = At(out, 12);
  // This class numbering is not that of IdentifyBusDevice: here an unlisted kind gives 1, there it
  // gives -1.
  const int cls = deviceKind == 14 ? 2 : deviceKind == 12 ? 0 : 1;
  const int minor = At(out, 4), major = At(out, 5);
  // Major and minor fill the top two bytes, and page 1 adds the low two. Version 1.2 with page 1
  // symbols 5 = 3 and 4 = 7 gives 0x01020307. If page 1 is not asked for, the low half stays 0.
  int32_t word = static_cast<int32_t>((static_cast<uint32_t>(major) << 24) + (static_cast<uint32_t>(minor) << 16));
  if (FirmwareAtLeast12(major, minor) || cls == 1) {
    uint8_t page1[12];
    if (Exchange(link, address, 0, 3, 1, page1) != kBusOk) return 0;
    word += At(page1, 5) * 256 + At(page1, 4);
  }
  // The outputs are written only after both exchanges have succeeded, so a failure leaves the
  // caller's values alone. Each pointer may be null.
  if (classOut) *classOut = cls;
  if (firmware) *firmware = word;
  if (kind) *kind = deviceKind;
  if (classOut)
    LinkTrace(link, "%ld detect OK k75=%d\r\n", static_cast<long>(link.Ticks()), cls);
  else
    LinkTrace(link, "%ld detect OK\r\n", static_cast<long>(link.Ticks()));
  return 1;
}

// Returns the BusResult itself, so 0 means success here, unlike in detectDevice. The result is
// also kept in LastBusResult, on failure too.
int IdentifyBusDevice(BusLink& link, int address, int* classOut, uint8_t* symbols7) {
  uint8_t out[12];
  const int r = Exchange(link, address, 0, 3, 0, out);
  g_bus.LastBusResult = r;
  if (r != kBusOk) return r;
  const int kind = At(out, 12);
  int cls = -1;
  if (kind == 14)
    cls = FirmwareAtLeast12(At(out, 5), At(out, 4)) ? 2 : 1;
  else if (kind == 12 || kind == 13)
    cls = 0;
  if (classOut) *classOut = cls;
  // Hands over answer symbols 4 to 10.
  if (symbols7) memcpy(symbols7, out + 3, 7);
  return r;
}

int IdentifyBusDevicePage1(BusLink& link, int address, uint8_t* symbols7) {
  uint8_t out[12];
  const int r = Exchange(link, address, 0, 3, 1, out);
  g_bus.LastBusResult = r;
  if (r == kBusOk && symbols7) memcpy(symbols7, out + 3, 7);
  return r;
}

int SignedIdentValue(uint8_t low, uint8_t high) {
  // Sign and magnitude, not two's complement: low 5 with high 8 is 0x85 and gives -5. A magnitude
  // above 100 is treated as no value and gives 0.
  const int byte = ((high & 0xF) << 4) | (low & 0xF);
  int value = byte & 0x7F;
  if (byte & 0x80) value = -value;
  return (value < -100 || value > 100) ? 0 : value;
}

int ReadSignedIdentValue(BusLink& link, int address, int* value) {
  uint8_t out[12];
  if (Exchange(link, address, 0, 3, 1, out) != kBusOk) return 0;
  *value = SignedIdentValue(At(out, 8), At(out, 9));
  return 1;
}

int BusMemInfoFromAnswer(const uint8_t s[6], int* blocks, int* firstBlock, int32_t* lastDigit) {
  // s[0..5] are answer symbols 4 to 9.
  const int32_t end = (s[0] & 0xF) + (s[1] & 0xF) * 16 + (s[2] & 0xF) * 256 + (s[3] & 0xF) * 4096 +
                      ((s[4] & 1) ? 65536 : 0);
  // The end position counts bytes of two digits, and bit 2 adds a single digit for a half-used
  // byte. End 4100 with that bit set gives 8201 digits.
  int32_t digits = end * 2 + ((s[4] & 2) ? 1 : 0);
  const int segment = s[5] & 0x3F;
  // The ring has 31 segments of 32 blocks: a start segment of 31 or more
  // names a first block past 991 or, with the wrap added, a negative count.
  // Such an answer is refused rather than read as an empty memory.
  if (segment >= kMeterMemorySegments) return 0;
  const int32_t start = segment * 4096;
  // A block holds 256 digits and a part-filled one counts whole, so 8201 digits need 33 blocks. An
  // empty memory gives 0 blocks and a last digit of -1.
  int count = (digits + 255) / 256;
  // The data has wrapped, so the blocks from the start segment to the end of the ring are added.
  // Segment 30 with end 256 has 2 blocks at the front plus 32, 34 in all, starting at block 960.
  // Bit 8 marks the full ring when end and start coincide.
  if (end < start || (end == start && (s[4] & 8))) {
    const int extra = (kMeterMemorySegments - segment) * 32;
    count += extra;
    digits += extra * 256;
  }
  *blocks = count;
  *firstBlock = segment * 32;
  *lastDigit = digits - 1;
  return 1;
}

int ReadBusMemInfo(BusLink& link, int address, int* blocks, int* firstBlock, int32_t* lastDigit) {
  uint8_t out[12];
  if (Exchange(link, address, 0, 1, 0, out) != kBusOk) return 0;
  return BusMemInfoFromAnswer(out + 3, blocks, firstBlock, lastDigit);
}

// Reads one 128-byte block with up to three attempts. Time-outs, broken reads and bad sums are
// repeated; a failed write or a refusal by the meter ends the call. After a return of 0, out may
// hold bytes from a block whose sum was wrong.
int ReadDeviceBlock(BusLink& link, int address, int block, uint8_t out[128]) {
  uint8_t* s = g_bus.Answer;
  for (int attempt = 0; attempt < 3; ++attempt) {
    uint8_t payload[12];
    MeterPayload(payload, 0, 0);
    PutBlockNumber(payload, block);
    if (WriteFrame(link, payload, address, 0) != kBusOk) return 0;
    g_bus.CurrentTimeout = g_bus.LongTimeout;
    // Only ten symbols are awaited first, so that a refusal in the second one is seen before
    // waiting for the other 256.
    const int head = fillFrame(link, s, 10);
    g_bus.CurrentTimeout = g_bus.BaseTimeout;
    if (head != kBusOk) continue;
    if (s[1] != 0) return 0;
    if (fillFrame(link, s + 10, kMeterBlockSymbols - 10) != kBusOk) continue;
    // The data starts at symbol 8, so its first two nibbles arrived with the head. From there, 256
    // data symbols and 2 sum symbols reach exactly to 266.
    if (DecodeBlock(s + 8, out)) return 1;
  }
  return 0;
}

namespace {

// Bit 4 must be set when bits 0 and 1 are equal, and bit 5 when bits 2 and 3 are equal. Nibble 1
// is therefore sent as 0x21 and nibble 0 as 0x30.
inline bool ParityGood(uint8_t symbol) {
  const bool b4 = ((symbol >> 0) & 1) == ((symbol >> 1) & 1);
  const bool b5 = ((symbol >> 2) & 1) == ((symbol >> 3) & 1);
  return ((symbol >> 4) & 1) == (b4 ? 1 : 0) && ((symbol >> 5) & 1) == (b5 ? 1 : 0);
}

// A parity error does not stop the decoding; it raises CheckFlag, and GetMemoryBlock rejects the
// block at the end. The trace note is written only if no earlier check of the block has failed.
uint8_t DataByte(uint8_t low, uint8_t high) {
  if (!ParityGood(low) || !ParityGood(high)) {
    if (!g_bus.CheckFlag) BlockTrace("\r\nCHKSUM2\r\n");
    g_bus.CheckFlag = 1;
  }
  return static_cast<uint8_t>((low & 0xF) | ((high & 0xF) << 4));
}

// The column is kept by the caller, so rows of 16 run on from the ten head symbols into the chunks
// that follow.
void TraceChunk(const uint8_t* s, int n, int* column) {
  if (!g_blockTrace) return;
  for (int i = 0; i < n; ++i) {
    BlockTrace("%02X ", s[i]);
    if (++*column == 16) {
      *column = 0;
      BlockTrace("\r\n");
    }
  }
}

}  // namespace

// Fetches the next block in block send mode and returns its number of digits, or 0 when it is
// empty. Failures are -1 for an answer of another kind, -2 for a port error or an oversized block,
// -3 for a time-out and -4 for a failed check. The saved page changes only after a good block, so
// a call after -4 repeats the same request.
int GetMemoryBlock(BusLink& link, int address, uint8_t* out, int32_t* restart) {
  const int a = address & 0xF;
  g_bus.CheckFlag = 0;
  LinkTrace(link, "%ld GetMemoryBlock %d\r\n", static_cast<long>(link.Ticks()), address);
  LinkTrace(link, "MemoryBlockPage=%d\r\n", g_bus.MemoryBlockPage[a]);
  uint8_t payload[12];
  MeterPayload(payload, 0, 0);
  payload[7] = g_bus.MemoryBlockPage[a];
  if (WriteFrame(link, payload, address, 0) != kBusOk) return -2;

  uint8_t head[10];
  g_bus.CurrentTimeout = kBlockSendFirstTimeoutMs;
  int r = fillFrame(link, head, 10);
  g_bus.CurrentTimeout = g_bus.BaseTimeout;
  if (r == kBusTimeout) {
    LinkTrace(link, "%ld >timeout\r\n", static_cast<long>(link.Ticks()));
    return -3;
  }
  if (r != kBusOk) {
    LinkTrace(link, "%ld >err\r\n", static_cast<long>(link.Ticks()));
    return -2;
  }
  if (head[1] != 2) {
    LinkTrace(link, "%ld >not b s m\r\n", static_cast<long>(link.Ticks()));
    return -1;
  }
  int column = 0;
  BlockTrace((head[2] & 4) ? "\r\nBLOCK (rst)\r\n" : "\r\nBLOCK \r\n");
  TraceChunk(head, 10, &column);
  // Set before the sums are checked, so the caller may see it change even when the call then
  // fails.
  if (restart) *restart = (head[2] & 4) ? 1 : 0;

  uint8_t sum1 = 0;
  for (int i = 0; i < 6; ++i) sum1 = static_cast<uint8_t>(sum1 + head[i]);
  const uint8_t want1 = static_cast<uint8_t>((head[6] & 0xF) | ((head[7] & 0xF) << 4));
  // The length counts the whole block, including these ten head symbols. With head[4] = 12 and
  // head[5] = 1 it is 76, which leaves 64 data symbols and 2 sum symbols to read.
  const int length = head[4] + 64 * head[5];
  const int nextPage = (head[2] & 1) ? 2 : 3;
  if (sum1 != want1) {
    BlockTrace("\r\nCHKSUM1\r\n");
    g_bus.CheckFlag = 1;
  }
  // A length no block can have (below 12 but not 10, an odd number of data
  // symbols, more data than a block holds) is not followed: the rest of the
  // line is dropped and the block asked for again. A plausible length is read
  // to its end even under a spoilt header sum, because the meter sends the
  // whole block whatever the reader thinks of it: stopping early would leave
  // its rest on the line for the next request to take.
  const bool plausible = (length == 10 || length >= 12) && !((length - 10) & 1);
  const int dataBytes = length >= 12 ? ((head[2] & 8) ? 1 : 0) + (length - 12) / 2 : 0;
  if (!plausible || (g_bus.CheckFlag && dataBytes > kBlockSendMaxBytes)) {
    g_bus.CheckFlag = 1;
    link.Purge();
    return -4;
  }
  LinkTrace(link, "read block page %d\r\n", nextPage == 2 ? 3 : 2);
  if (g_bus.CheckFlag && length == 10) return -4;
  // An empty block ends here with the saved page unchanged.
  if (length == 10) {
    BlockTrace("\r\n%lu, %lu\r\n", static_cast<unsigned long>(g_bus.TraceBytes),
               static_cast<unsigned long>(g_bus.TraceDigits));
    return 0;
  }

  int kept = 0;
  uint8_t dataSum = 0;
  const uint8_t first = DataByte(head[8], head[9]);
  dataSum = static_cast<uint8_t>(dataSum + first);
  out[0] = first;
  // The byte in the head enters the data sum in any case, but belongs to the data only if bit 8 is
  // set. Otherwise kept stays 0 and the next byte is stored over it.
  if (head[2] & 8) kept = 1;
  const int remainingBytes = (length - 12) / 2;
  // Only a header with a good sum and good parity in its first byte gets here with too much data,
  // so the answer is -2 and not the -4 of a failed check. The test must come before the loop,
  // which stores into out without checking.
  if (kept + remainingBytes > kBlockSendMaxBytes) {
    link.Purge();
    return -2;
  }

  int remaining = length - 10;  // data symbols and the two CHKSUM3 symbols
  // Both 512 and the number of remaining symbols are even, so neither a data pair nor the closing
  // sum is ever split between two chunks.
  uint8_t chunk[512];
  uint8_t sum3[2] = {0, 0};
  while (remaining > 0) {
    const int n = remaining > 512 ? 512 : remaining;
    r = fillFrame(link, chunk, n);
    if (r == kBusTimeout) return -3;
    if (r != kBusOk) return -2;
    TraceChunk(chunk, n, &column);
    remaining -= n;
    const int dataSymbols = remaining == 0 ? n - 2 : n;
    for (int i = 0; i + 1 < dataSymbols; i += 2) {
      const uint8_t byte = DataByte(chunk[i], chunk[i + 1]);
      dataSum = static_cast<uint8_t>(dataSum + byte);
      out[kept++] = byte;
    }
    if (remaining == 0) {
      sum3[0] = chunk[n - 2];
      sum3[1] = chunk[n - 1];
    }
  }
  const uint8_t want3 = static_cast<uint8_t>((sum3[0] & 0xF) | ((sum3[1] & 0xF) << 4));
  if (dataSum != want3) {
    BlockTrace("\r\nCHKSUM3\r\n");
    g_bus.CheckFlag = 1;
  }
  if (g_bus.CheckFlag) return -4;

  // Reached only when no check has failed. The next request carries this value in its eighth
  // payload symbol.
  g_bus.MemoryBlockPage[a] = static_cast<uint8_t>(nextPage);
  // Bits 0x10 and 0x20 tell how much of the tail counts; each one that is clear takes off a byte.
  // From 33 bytes, both clear leaves 31 bytes and 62 digits, while 0x20 alone leaves 32 bytes and,
  // with the last one half used, 63 digits.
  if (!(head[2] & 0x10) && kept > 0) --kept;
  if (!(head[2] & 0x20) && kept > 0) --kept;
  int digits = 0;
  if (kept > 0) digits = (head[2] & 0x20) ? 2 * kept - 1 : 2 * kept;
  g_bus.TraceBytes += static_cast<uint32_t>(kept);
  g_bus.TraceDigits += static_cast<uint32_t>(digits);
  BlockTrace("\r\nend block %lu, %lu\r\n", static_cast<unsigned long>(g_bus.TraceBytes),
             static_cast<unsigned long>(g_bus.TraceDigits));
  return digits;
}

int ReadDeviceMode(BusLink& link, int address, int* mode) {
  uint8_t out[12];
  if (Exchange(link, address, 0, 5, 12, out) != kBusOk) return 0;
  *mode = At(out, 5) & 3;
  return 1;
}

int32_t DecodeBusNumber(const uint8_t s[7]) {
  const int flag = s[0];
  // Six digits with five decimals, times ten to the power in the flag, kept
  // as a truncated 32-bit integer. Worked in whole numbers, so the result is
  // exact on every build (no floating-point rounding below a whole digit);
  // a value beyond the range is held at the limit rather than wrapped.
  int64_t value = 0;
  // The lowest digit is in s[1] and the highest in s[6], so the loop runs downwards.
  for (int i = 6; i >= 1; --i) value = value * 10 + (s[i] & 0xF);
  int e = flag & 0x1F;
  // The exponent is a five-bit signed number, so 0x1F means -1. Digits 1.23456 with exponent 3
  // give power -2, and 123456 is cut to 1234.
  if (e & 0x10) e -= 32;
  int power = e - 5;
  for (; power > 0 && value != 0; --power) {
    value *= 10;
    if (value > INT32_MAX) {
      // One past INT32_MAX is enough to mark an overflow: the positive value is held at INT32_MAX
      // below, and the negated one is exactly INT32_MIN.
      value = static_cast<int64_t>(INT32_MAX) + 1;
      break;
    }
  }
  for (; power < 0 && value != 0; ++power) value /= 10;
  // The sign is applied after the divisions, so digits are cut off towards zero for both signs.
  if (flag & 0x20) value = -value;
  if (value >= INT32_MAX) return INT32_MAX;
  if (value <= INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int ReadDeviceNumbers(BusLink& link, int address, int32_t values[4]) {
  uint8_t out[12];
  if (Exchange(link, address, 0, 5, 5, out) != kBusOk) return 0;
  values[0] = DecodeBusNumber(out + 5);
  if (Exchange(link, address, 0, 5, 4, out) != kBusOk) return 0;
  values[1] = DecodeBusNumber(out + 5);
  if (Exchange(link, address, 0, 5, 6, out) != kBusOk) return 0;
  // A low nibble and three higher bits make 0 to 127, scaled by ten: symbols 5 and 2 give 370. The
  // next value is built the same way and shifted up by 200. If this third exchange fails, the
  // first two values have already been written.
  values[2] = ((At(out, 9) & 0xF) + (At(out, 10) & 7) * 16) * 10;
  values[3] = ((At(out, 7) & 0xF) + (At(out, 8) & 7) * 16) * 10 + 200;
  return 1;
}

int ClearBusDeviceMemory(BusLink& link, int address) {
  const uint8_t data[2] = {15, 15};
  return Exchange(link, address, 0, 2, 0, nullptr, data, 11, 2) == kBusOk ? 1 : 0;
}

int LatchBusCounters(BusLink& link, int address, int value) {
  return WriteDeviceParam(link, address, 3, value, nullptr, 0, 0);
}

int ReadBusCounter(BusLink& link, int address, int selector, uint32_t* value) {
  // Zeroed because BusTransact leaves it untouched on failure; the loop below then yields 0 for
  // the caller.
  uint8_t out[12] = {};
  const uint8_t data[1] = {static_cast<uint8_t>(selector)};
  const int r = Exchange(link, address, 0, 5, 3, out, data, 5, 1);
  uint32_t v = 0;
  // Eight nibbles with the highest in symbol 12: symbol 5 = 4 and symbol 6 = 1, with the rest
  // zero, give 0x14.
  for (int k = 12; k >= 5; --k) v = (v << 4) | (At(out, k) & 0xF);
  *value = v;
  return r == kBusOk ? 1 : 0;
}

// The first eight digits come from symbols 5 to 12 of one answer and the other six from symbols 7
// to 12 of a second, the same places WriteBusTime and WriteBusDate fill. If the second exchange
// fails, only the first eight have been set.
int ReadBusDeviceClock(BusLink& link, int address, uint8_t digits[14]) {
  uint8_t out[12];
  if (Exchange(link, address, 0, 5, 0, out) != kBusOk) return 0;
  for (int i = 0; i < 8; ++i) digits[i] = At(out, 5 + i) & 0xF;
  if (Exchange(link, address, 0, 5, 1, out) != kBusOk) return 0;
  for (int i = 0; i < 6; ++i) digits[8 + i] = At(out, 7 + i) & 0xF;
  return 1;
}

int ReadSetCounter(BusLink& link, int address, int* counter) {
  uint8_t out[12];
  if (Exchange(link, address, 0, 3, 1, out) != kBusOk) return 0;
  *counter = At(out, 7);
  return 1;
}

int ReadClockStamp(BusLink& link, int address, int selector, uint8_t bytes[3]) {
  uint8_t out[12];
  const uint8_t data[1] = {static_cast<uint8_t>(selector)};
  if (Exchange(link, address, 0, 5, 16, out, data, 5, 1) != kBusOk) return 0;
  for (int i = 0; i < 3; ++i)
    bytes[i] = static_cast<uint8_t>((At(out, 6 + 2 * i) & 0xF) | ((At(out, 7 + 2 * i) & 0xF) << 4));
  return 1;
}

int WriteClockStamp(BusLink& link, int address, int selector, const uint8_t bytes[3]) {
  uint8_t data[7];
  data[0] = static_cast<uint8_t>(selector);
  for (int i = 0; i < 3; ++i) {
    data[1 + 2 * i] = bytes[i] & 0xF;
    data[2 + 2 * i] = bytes[i] >> 4;
  }
  // The selector is symbol 5 and the six nibbles follow in 6 to 11, low nibble first, as
  // ReadClockStamp expects them.
  const int r = Exchange(link, address, 0, 4, 16, nullptr, data, 5, 7);
  g_bus.LastBusResult = r;
  return r == kBusOk ? 1 : 0;
}

// A negative symbol5 leaves that symbol zero. Data is laid down afterwards, so it wins if it also
// starts at symbol 5, and whatever would pass symbol 12 is dropped. With length 0 the data pointer
// may be null.
int WriteDeviceParam(BusLink& link, int address, int parameter, int symbol5, const uint8_t* data, int first,
                     int length) {
  uint8_t payload[12];
  MeterPayload(payload, 4, parameter);
  if (symbol5 >= 0) payload[4] = static_cast<uint8_t>(symbol5);
  for (int i = 0; i < length && first + i <= 12; ++i) payload[first - 1 + i] = data[i];
  const int r = BusTransact(link, payload, nullptr, address, 0);
  g_bus.LastBusResult = r;
  return r == kBusOk ? 1 : 0;
}

int WriteBusTime(BusLink& link, int address, const uint8_t digits[8]) {
  return WriteDeviceParam(link, address, 0, -1, digits, 5, 8);
}

int WriteBusDate(BusLink& link, int address, const uint8_t digits[6]) {
  return WriteDeviceParam(link, address, 1, -1, digits, 7, 6);
}

int WriteBusCounterMode(BusLink& link, int flag) {
  // Always sent to address 0. The -1 leaves symbol 5 at zero.
  return WriteDeviceParam(link, 0, 3, flag ? 1 : -1, nullptr, 0, 0);
}

int SetDeviceRate(BusLink& link, int address, int rate, int second) {
  uint8_t out[12];
  if (Exchange(link, address, 0, 5, 2, out) != kBusOk) return 0;
  uint8_t payload[12];
  // The current settings serve as the template, so symbols not replaced below go back as the meter
  // reported them. The head must be rewritten, because the copy begins with the answer's mark.
  memcpy(payload, out, 12);
  payload[0] = kMeterHead1;
  payload[1] = kMeterHead2;
  payload[2] = 4;
  payload[3] = 2;
  payload[4] = static_cast<uint8_t>(rate);
  if (second >= 0) payload[7] = static_cast<uint8_t>(second);
  return BusTransact(link, payload, nullptr, address, 0) == kBusOk ? 1 : 0;
}

void SendModeCommand(BusLink& link, int address, int mode) {
  // The outcome is dropped, yet the call still waits for an answer until the current time-out.
  Exchange(link, address, 0, 6, mode, nullptr);
}
