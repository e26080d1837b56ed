// Data loggers of family K behind a scripted bus, for the native tests of
// the bus search, the live reading, the device commands and the memory
// readout: registers (77 clears itself after a few reads), the
// two memory blocks read page by page (registers 564, 565, 567, 648..767)
// or in fast blocks (a write of 3, 4, 5 ... to register 565 without
// acknowledgement), the memory records built from the loggers' formats, and
// faults.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "common/platform.h"
#include "drivers/family_k/bus_link.h"

namespace fake_k {

using Words = std::vector<uint16_t>;
using Bytes = std::vector<uint8_t>;

// Device day of a calendar date: four-year cycles of 1461 days from a day 0
// that begins a leap year; 1990-01-01 is day 726848.
inline int32_t DeviceDay(int year, int month, int day) {
  static const int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  int yday = kBefore[month - 1] + day - 1;
  if (year % 4 == 0 && month > 2) ++yday;
  return (year / 4) * 1461 + (year % 4 == 0 ? 0 : (year % 4) * 365 + 1) + yday;
}
inline int32_t Ms(int hour, int minute, int second, int milli = 0) {
  return ((hour * 60 + minute) * 60 + second) * 1000 + milli;
}
// Seconds since 1990-01-01 of a device day and milliseconds.
inline double Time1990(int32_t day, int32_t ms) { return (day - 726848) * 86400.0 + ms * 0.001; }

// Event record, short form: bit 15 of word 2 marks it.
inline Words ShortEvent(int32_t day, int32_t ms, int code, int hundredths, int value) {
  return {static_cast<uint16_t>(ms >> 16), static_cast<uint16_t>(ms), static_cast<uint16_t>((day >> 16) | 0x8000),
          static_cast<uint16_t>(day), static_cast<uint16_t>((code & 0x3F) | ((hundredths & 0x1FF) << 6)),
          static_cast<uint16_t>(value)};
}
// Event record with a curve: word 4 = n + 1, word 5 the code, then the
// samples, the newest first.
inline Words LongEvent(int32_t day, int32_t ms, int code, const std::vector<int>& samples) {
  Words w = {static_cast<uint16_t>(ms >> 16), static_cast<uint16_t>(ms), static_cast<uint16_t>((day >> 16) & 0x7FFF),
             static_cast<uint16_t>(day), static_cast<uint16_t>(samples.size() + 1), static_cast<uint16_t>(code)};
  for (int s : samples) w.push_back(static_cast<uint16_t>(s));
  return w;
}
// Interval record: interval code in the top three bits of the time word,
// then the value count and the values (group 0 first).
inline Words IntervalRecord(int32_t day, int32_t ms, int code, const Words& values) {
  const uint32_t stamp = (static_cast<uint32_t>(code) << 29) | static_cast<uint32_t>(ms);
  Words w = {static_cast<uint16_t>(stamp >> 16), static_cast<uint16_t>(stamp), static_cast<uint16_t>(day >> 16),
             static_cast<uint16_t>(day), static_cast<uint16_t>(values.size())};
  w.insert(w.end(), values.begin(), values.end());
  return w;
}
inline void Append(Words& to, const Words& more) { to.insert(to.end(), more.begin(), more.end()); }

struct Logger {
  std::map<int, uint16_t> registers;
  Words memory[2];  // event block, interval records (without the column header)
  int selected = 0;
  size_t page = 0;           // start of the current page in the selected block
  int busyPolls = 0;         // reads of 565 that still report busy
  int busyAfterCommand = 2;  // polls a page command keeps the pointer busy
  int fastBlockWords = 700;
  int fastRequests = 0;
  int pageCommands = 0;
  // Register 77 (clear memory): reads after a write of 1 that still show 1,
  // or never back to 0.
  int clearPolls = 2;
  bool clearStuck = false;
  int clearLeft = 0;

  uint16_t Read(int reg) {
    if (reg == 77 && !clearStuck) {
      auto r = registers.find(77);
      if (r != registers.end() && r->second == 1 && clearLeft-- <= 0) r->second = 0;
    }
    if (reg == 565) {
      if (busyPolls > 0) {
        --busyPolls;
        return 1;
      }
      return 0;
    }
    const Words& m = memory[selected];
    if (reg == 567) return static_cast<uint16_t>(PageSize());
    if (reg >= 648 && reg < 768) {
      size_t at = page + static_cast<size_t>(reg - 648);
      return at < m.size() ? m[at] : 0;
    }
    auto r = registers.find(reg);
    return r == registers.end() ? 0 : r->second;
  }
  size_t PageSize() const {
    const Words& m = memory[selected];
    return page >= m.size() ? 0 : (m.size() - page < 120 ? m.size() - page : 120);
  }
};

class FakeBus : public BusTransport {
 public:
  enum Fault {
    kNone,
    kSilent,          // no device answers
    kBadFastCheck,    // fast blocks carry a wrong check word
    kPageSize121,     // register 567 reads 121
    kNeverReady,      // register 565 never reads 0
    kSilentInBlock,   // silent from the given page or fast request on
    kRefuseWrites,    // every write is refused
  };
  std::map<int, Logger> loggers;
  Fault fault = kNone;
  int faultAfter = 0;  // kSilentInBlock: page reads (or fast requests) answered first
  std::vector<Bytes> frames;
  std::deque<uint8_t> pending;

  int Read(uint8_t* buffer, int n) override {
    int count = 0;
    while (count < n && !pending.empty()) {
      buffer[count++] = pending.front();
      pending.pop_front();
    }
    return count;
  }
  int Write(const uint8_t* buffer, int n) override {
    bytesWritten += n;
    for (int i = 0; i < n; ++i) {
      if (input_.empty() && buffer[i] == 0xFF) continue;
      input_.push_back(buffer[i]);
    }
    Parse();
    return n;
  }
  void Purge() override { pending.clear(); }

  // Requests that went unanswered because the bus was silent, and the tick
  // of the first of them.
  int unanswered = 0;
  uint32_t silentSince = 0;
  // Every byte written, resynchronisations included.
  long bytesWritten = 0;
  // Read requests seen (register lists), for the tests that count exchanges.
  std::vector<Words> reads;
  std::vector<std::pair<int, Words>> writes;  // start register, values

 private:
  Bytes input_;
  int blockReads_ = 0;

  static Bytes Frame(int address, const Words& words, int fourth = 0x21) {
    Bytes r = {0x02, static_cast<uint8_t>(words.size()), static_cast<uint8_t>(address), 0x01,
               static_cast<uint8_t>(fourth), 0};
    r[5] = r[0] ^ r[1] ^ r[2] ^ r[3] ^ r[4];
    unsigned check = 0;
    for (uint16_t w : words) {
      r.push_back(static_cast<uint8_t>(w >> 8));
      r.push_back(static_cast<uint8_t>(w));
      check ^= w;
    }
    r.push_back(static_cast<uint8_t>(check >> 8));
    r.push_back(static_cast<uint8_t>(check));
    return r;
  }
  void Queue(const Bytes& bytes) { pending.insert(pending.end(), bytes.begin(), bytes.end()); }

  void Parse() {
    while (input_.size() >= 8) {
      const int n = input_[7];
      const size_t length = input_[6] == 0x22 ? 4 * n + 10 : 2 * n + 10;
      if (input_.size() < length) return;
      Bytes frame(input_.begin(), input_.begin() + static_cast<long>(length));
      input_.erase(input_.begin(), input_.begin() + static_cast<long>(length));
      frames.push_back(frame);
      Answer(frame);
    }
  }
  bool SilentNow() {
    if (fault == kSilent) return true;
    return fault == kSilentInBlock && blockReads_ > faultAfter;
  }
  void Answer(const Bytes& f) {
    const int address = f[2], n = f[7];
    auto device = loggers.find(address);
    Words body;
    for (size_t i = 8; i + 2 < f.size(); i += 2) body.push_back(static_cast<uint16_t>((f[i] << 8) | f[i + 1]));
    if (f[6] == 0x21) reads.push_back(body);
    if (device != loggers.end() && SilentNow()) {
      if (unanswered++ == 0) silentSince = PlatformTickCount();
      return;
    }
    if (device == loggers.end()) return;
    Logger& d = device->second;
    if (f[6] == 0x21) {
      Words values;
      for (uint16_t reg : body) {
        uint16_t v = d.Read(reg);
        if (reg == 567 && fault == kPageSize121) v = 121;
        if (reg == 565 && fault == kNeverReady) v = 1;
        values.push_back(v);
      }
      if (n > 1 && body[0] == 648) ++blockReads_;
      Queue(Frame(address, values));
      return;
    }
    Words values;
    for (int i = 0; i < n; ++i) values.push_back(body[2 * i + 1]);
    writes.push_back({body[0], values});
    if (n == 1 && body[0] == 565 && body[1] >= 3) {
      FastBlock(address, d, body[1]);
      return;
    }
    if (fault == kRefuseWrites) {
      Queue(Frame(address, {1}));
      return;
    }
    for (int i = 0; i < n; ++i) {
      const int reg = body[2 * i], value = body[2 * i + 1];
      if (reg == 564) {
        d.selected = value & 1;
        d.page = 0;
      } else if (reg == 565) {
        ++d.pageCommands;
        if (value == 1) d.page = 0;
        if (value == 2) d.page += d.PageSize();
        d.busyPolls = d.busyAfterCommand;
      } else {
        d.registers[reg] = static_cast<uint16_t>(value);
        if (reg == 77 && value == 1) d.clearLeft = d.clearPolls;
      }
    }
    Queue(Frame(address, {0}));
  }
  void FastBlock(int address, Logger& d, int request) {
    ++d.fastRequests;
    ++blockReads_;
    const Words& m = d.memory[d.selected];
    const size_t start = static_cast<size_t>(request - 3) * static_cast<size_t>(d.fastBlockWords);
    Words data;
    for (size_t i = start; i < m.size() && i < start + static_cast<size_t>(d.fastBlockWords); ++i)
      data.push_back(m[i]);
    // C counts the data words and the check word; the echo comes first.
    const int count = static_cast<int>(data.size()) + 1;
    Words words = {static_cast<uint16_t>(request)};
    words.insert(words.end(), data.begin(), data.end());
    uint16_t x = 0;
    for (uint16_t w : words) x ^= w;
    if (fault == kBadFastCheck) x ^= 1;
    words.push_back(x);
    Bytes r = {0x02, static_cast<uint8_t>(count % 254), static_cast<uint8_t>(address), 0x01,
               static_cast<uint8_t>(0x20 | (count / 254 + 3)), 0};
    r[5] = r[0] ^ r[1] ^ r[2] ^ r[3] ^ r[4];
    for (uint16_t w : words) {
      r.push_back(static_cast<uint8_t>(w >> 8));
      r.push_back(static_cast<uint8_t>(w));
    }
    Queue(r);
  }
};

// A clock that moves 1 ms per reading, so every busy wait ends at once.
inline uint32_t& FakeTicks() {
  static uint32_t tick = 100000;
  return tick;
}
inline uint32_t FakeTick() { return FakeTicks() += 1; }

}  // namespace fake_k
