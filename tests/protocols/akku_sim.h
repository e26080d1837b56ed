// Simulated memory-adapter units behind a scripted link, for the adapter
// protocol and the read-out tests.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "tests/protocols/scripted_link.h"

// Adapter units answering 14-byte frames and 259-byte blocks.
struct AkkuSim {
  struct Unit {
    int byte1 = 39;
    bool badSum = false;
    int generation = 1;
    std::vector<uint8_t> memory = std::vector<uint8_t>(4096);
    int failBlocksAtSpeed = -1;  // request byte that gets a spoilt block
  };
  std::map<int, Unit> units;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<uint8_t> requestBytes;
  // A one-byte request names neither unit nor block, so a 14-byte frame with command 0 must first
  // set these two.
  int lastBlock = 0;
  int lastUnit = 0;

  static std::vector<uint8_t> Frame(int unit, std::initializer_list<std::pair<int, uint8_t>> fields, int byte1 = 39) {
    std::vector<uint8_t> a(14, 0);
    a[0] = static_cast<uint8_t>(0x30 | unit);
    a[1] = static_cast<uint8_t>(byte1);
    for (auto& f : fields) a[f.first] = f.second;
    uint8_t sum = 0;
    for (int i = 0; i < 13; ++i) sum = static_cast<uint8_t>(sum + (a[i] & 0x3F));
    // Makes the low six bits of all 14 symbols add up to a multiple of 64. Unit 1 with generation
    // 1 gives 49 + 39 + 1 = 89, so the check symbol is 39 and the total 128.
    a[13] = static_cast<uint8_t>(-sum) & 0x3F;
    return a;
  }
  void Handle(ScriptedLink& l, const uint8_t* d, int n) {
    if (n == 1) {
      requestBytes.push_back(d[0]);
      Unit& u = units[lastUnit];
      std::vector<uint8_t> a = {static_cast<uint8_t>(lastUnit)};
      uint8_t sum = static_cast<uint8_t>(lastUnit);
      for (int i = 0; i < 128; ++i) {
        const uint8_t b = u.memory[static_cast<size_t>(lastBlock * 128 + i)];
        sum = static_cast<uint8_t>(sum + b);
        for (uint8_t nib : {static_cast<uint8_t>(b & 0xF), static_cast<uint8_t>(b >> 4)}) {
          uint8_t s = nib;
          // Bits 4 and 5 give bits 0-1 and 2-3 odd parity: nibble 1 goes out as 0x21, nibble 2 as
          // 0x22.
          if ((nib & 1) == ((nib >> 1) & 1)) s |= 0x10;
          if (((nib >> 2) & 1) == ((nib >> 3) & 1)) s |= 0x20;
          a.push_back(s);
        }
      }
      a.push_back(sum & 0xF);
      a.push_back(sum >> 4);
      // Flips one parity bit after the sum was formed. lastBlock then stays put, so a request with
      // another byte gets the same block intact.
      if (d[0] == u.failBlocksAtSpeed) a[40] ^= 0x10;
      l.Answer(a, 2);
      // The unit goes on with the next block at the next request.
      if (d[0] != u.failBlocksAtSpeed)
        lastBlock = (lastBlock + 1) % static_cast<int>(u.memory.size() / 128);
      return;
    }
    if (n != 14) return;
    frames.emplace_back(d, d + 14);
    const int unit = d[0] & 0xF;
    const int cmd = d[3];
    if (unit == 0) {
      for (auto& [number, u] : units)
        l.Answer(Frame(number, {{4, static_cast<uint8_t>(u.generation)}}), 5 + static_cast<uint32_t>(number));
      return;
    }
    auto it = units.find(unit);
    if (it == units.end()) return;
    Unit& u = it->second;
    if (cmd == 0) {
      lastUnit = unit;
      // Block 37 arrives as d[4] = 8, d[5] = 2, d[6] = 1: 1 + 4 + 32.
      lastBlock = ((d[4] & 8) ? 1 : 0) + 2 * d[5] + 32 * d[6] + 512 * d[7];
    }
    auto a = Frame(unit, {{4, static_cast<uint8_t>(u.generation)}}, u.byte1);
    if (u.badSum) a[13] ^= 1;
    l.Answer(a, 2);
  }
};
