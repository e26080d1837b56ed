// A BusLink with a fake clock and a scripted instrument behind it. Written
// bytes go to the instrument's handler, which queues answer bytes; each
// queued byte becomes readable at its own tick. Idle() advances the clock by
// one millisecond, Wait() by the time asked, so every time-out runs in
// simulated time and a test can pace bytes like a real line.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "protocols/bus_frames.h"

class ScriptedLink : public BusLink {
 public:
  struct Pending {
    uint32_t due;
    uint8_t byte;
  };
  uint32_t now = 100000;
  uint32_t lastActivity = 0;
  int connectionType = 0;
  uint32_t baud = 9600;
  int dataBits = 8;
  // Milliseconds per byte on the wire (0: bytes arrive at once).
  double byteMs = 0;
  int failWrites = 0;   // next writes accept fewer bytes
  int failReads = 0;    // next reads report a port error
  std::deque<Pending> rx;
  std::vector<std::vector<uint8_t>> writes;
  std::string trace;
  bool keepTrace = false;
  int purges = 0;
  std::vector<std::pair<uint32_t, int>> lines;  // baud, data bits at each SetLine
  // Called with each written block; may queue answers with Answer().
  std::function<void(ScriptedLink&, const uint8_t*, int)> device;
  BusLink::LocalTime localTime;

  // Queues bytes that start arriving after `delay` ms, paced by byteMs.
  void Answer(const std::vector<uint8_t>& bytes, uint32_t delay = 0) {
    double t = now + delay;
    if (!rx.empty() && rx.back().due > t) t = rx.back().due;
    for (uint8_t b : bytes) {
      t += byteMs;
      rx.push_back({static_cast<uint32_t>(t), b});
    }
  }

  int Write(const uint8_t* data, int count) override {
    lastActivity = now;
    writes.emplace_back(data, data + count);
    if (failWrites > 0) {
      --failWrites;
      return count / 2;
    }
    now += static_cast<uint32_t>(byteMs * count);
    if (device) device(*this, data, count);
    return count;
  }
  int Read(uint8_t* buffer, int maxCount) override {
    if (failReads > 0) {
      --failReads;
      return -1;
    }
    int n = 0;
    while (n < maxCount && !rx.empty() && rx.front().due <= now) {
      buffer[n++] = rx.front().byte;
      rx.pop_front();
    }
    return n;
  }
  int OutQueue() override { return 0; }
  void Purge() override {
    ++purges;
    while (!rx.empty() && rx.front().due <= now) rx.pop_front();
  }
  int SetLine(uint32_t b, int bits) override {
    baud = b;
    dataBits = bits;
    lines.emplace_back(b, bits);
    return 1;
  }
  uint32_t Ticks() override { return now; }
  void Wait(uint32_t ms) override { now += ms; }
  void Idle() override { now += 1; }
  uint32_t LastActivity() override { return lastActivity; }
  int ConnectionType() override { return connectionType; }
  void Trace(const char* text) override {
    if (keepTrace) trace += text;
  }
  LocalTime Now() override {
    LocalTime t = localTime;
    return t;
  }

  // Searches: the long flag of each beginning, the number of writes before
  // it, and the tick of each time the user's cancel was asked. The user
  // cancels at the ask numbered cancelAtAsk (from 1; 0 never), which holds
  // until the outermost search ends, as the progress window's does.
  std::vector<bool> searchBegins;
  std::vector<size_t> writesAtSearchBegin;
  std::vector<uint32_t> searchAsks;
  int cancelAtAsk = 0;
  uint32_t cancelTick = 0;
  void SearchBegins(bool longSearch) override {
    searchBegins.push_back(longSearch);
    writesAtSearchBegin.push_back(writes.size());
    ++searchDepth_;
  }
  bool SearchGoesOn() override {
    searchAsks.push_back(now);
    if (cancelAtAsk > 0 && static_cast<int>(searchAsks.size()) == cancelAtAsk) {
      cancelled_ = true;
      cancelTick = now;
    }
    return !cancelled_;
  }
  void SearchEnds() override {
    if (--searchDepth_ == 0) cancelled_ = false;
  }
  bool ShowedProgress() const {
    for (bool b : searchBegins)
      if (b) return true;
    return false;
  }
  // The longest time from `begin` to now in which the cancel was not asked.
  uint32_t LongestUnasked(uint32_t begin) const {
    uint32_t longest = 0, last = begin;
    for (uint32_t t : searchAsks) {
      if (t < begin) continue;
      longest = t - last > longest ? t - last : longest;
      last = t;
    }
    return now - last > longest ? now - last : longest;
  }

 private:
  int searchDepth_ = 0;
  bool cancelled_ = false;
};

// Decodes the 14 symbols of a 42-byte request (the inverse of the wire code).
inline std::vector<uint8_t> DecodeRequest(const uint8_t* wire) {
  std::vector<uint8_t> s(14);
  for (int i = 0; i < 14; ++i) {
    uint8_t v = 0;
    for (int k = 0; k < 6; ++k) {
      const uint8_t byte = wire[3 * i + k / 2];
      const uint8_t nib = (k & 1) ? byte >> 4 : byte & 0xF;
      if (nib == 0xF) v |= 1 << k;
    }
    s[i] = v;
  }
  return s;
}

// A 14-symbol answer with symbol 1 = 0x27 and the given symbols 2 to 12.
inline std::vector<uint8_t> Answer14(std::initializer_list<std::pair<int, uint8_t>> fields, uint8_t first = 0) {
  std::vector<uint8_t> a(14, 0);
  a[0] = first;
  a[1] = 0x27;
  for (auto& f : fields) a[f.first] = f.second;
  return a;
}
