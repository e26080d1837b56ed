// Bus multimeters with set-up registers behind a ScriptedLink, written from
// the bus's rules: a request is '+', '?', a command and a register; the
// answer record R0..R11 carries 39 in R0. Identify (3, 0) gives the kind
// nibble, the version, the function code, the range bytes and the battery;
// (3, 1) the clock bytes. Command 4 writes and command 5 reads a register's
// eight bytes (registers 4, 5, 13 and 18 by the sub-index in P4; 0 and 1
// the clock, 14 a memory word, 16 a parameter, 17 the energy-pulse
// constant); command 7 sets function and ranges, 2 clears the memory, 6
// switches recording.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "drivers/family_i/portable/meter_tables.h"
#include "tests/protocols/scripted_link.h"

struct FakeSetupMeter {
  uint8_t kindNibble = 14;
  uint8_t major = 1, minor = 1;
  uint8_t function = 1;  // R6 of the identify answer
  uint8_t range[3] = {0x20, 0, 0};  // R7, R8, R9
  uint8_t battery = 63;             // R10
  uint8_t clock[7] = {0, 0, 0, 0, 0, 0, 0};  // R3..R9 of the clock answer
  std::map<std::pair<int, int>, std::vector<uint8_t>> registers;  // R4..R11
  std::map<int, uint16_t> words;
  int silentAfter = -1;  // answers given before it falls silent (-1 never)
  bool garbage = false;  // answers with a wrong second byte
  int answers = 0;
};

// The registers whose rows are told apart by P4.
inline bool SubIndexed(int reg) { return reg == 4 || reg == 5 || reg == 13 || reg == 18; }

struct FakeSetupBus {
  std::map<int, FakeSetupMeter> meters;
  std::vector<std::vector<uint8_t>> requests;  // symbols 0..13 of each request
  std::vector<std::string> texts;
  uint32_t delay = 5;

  // Payloads (symbols 1 to 12) of the requests with a command to an address.
  std::vector<std::vector<uint8_t>> Payloads(int address, int command) const {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& s : requests)
      if ((s[0] >> 2) == address && s[3] == command) out.emplace_back(s.begin() + 1, s.begin() + 13);
    return out;
  }

  void Attach(ScriptedLink& link) {
    link.device = [this](ScriptedLink& l, const uint8_t* data, int count) {
      if (count != kBusFrameBytes) {
        texts.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(count));
        return;
      }
      std::vector<uint8_t> s = DecodeRequest(data);
      requests.push_back(s);
      if ((s[0] & 3) != 3) return;
      const int address = s[0] >> 2;
      if (address == 0) {
        for (auto& m : meters) Broadcast(m.second, s);
        return;
      }
      auto it = meters.find(address);
      if (it == meters.end()) return;
      FakeSetupMeter& m = it->second;
      if (m.silentAfter >= 0 && m.answers >= m.silentAfter) return;
      ++m.answers;
      std::vector<uint8_t> r(12, 0);
      Serve(m, s, r);
      std::vector<uint8_t> answer = {static_cast<uint8_t>(s[0]), static_cast<uint8_t>(m.garbage ? 12 : 39)};
      answer.insert(answer.end(), r.begin() + 1, r.end());
      answer.push_back(0);
      l.Answer(answer, delay);
    };
  }

  static void Broadcast(FakeSetupMeter& m, const std::vector<uint8_t>& s) {
    // Each clock write counts: time and date once, the date's confirmation
    // (register 3) twice.
    if (s[3] != 4) return;
    if (s[4] == 0 || s[4] == 1) m.clock[3] = static_cast<uint8_t>((m.clock[3] + 1) & 63);
    if (s[4] == 3) m.clock[3] = static_cast<uint8_t>((m.clock[3] + 2) & 63);
  }

  static void Serve(FakeSetupMeter& m, const std::vector<uint8_t>& s, std::vector<uint8_t>& r) {
    const int command = s[3], reg = s[4];
    const uint8_t* p = &s[1];  // P0..P11
    if (command == 3 && reg == 0) {
      r[3] = m.minor;
      r[4] = m.major;
      r[6] = m.function;
      r[7] = m.range[0];
      r[8] = m.range[1];
      r[9] = m.range[2];
      r[10] = m.battery;
      r[11] = static_cast<uint8_t>(0x30 | m.kindNibble);
    } else if (command == 3) {
      for (int i = 0; i < 7; ++i) r[3 + i] = m.clock[i];
    } else if (command == 4 && reg == 14) {
      const int a = (p[4] & 15) | (p[5] & 15) << 4 | (p[6] & 15) << 8 | (p[7] & 15) << 12;
      m.words[a] = static_cast<uint16_t>((p[8] & 15) | (p[9] & 15) << 4 | (p[10] & 15) << 8 | (p[11] & 15) << 12);
    } else if (command == 4) {
      m.registers[{reg, SubIndexed(reg) ? p[4] : 0}] = std::vector<uint8_t>(p + 4, p + 12);
      if (reg == 0 || reg == 1) Broadcast(m, s);
    } else if (command == 5 && reg == 14) {
      const int a = (p[4] & 15) | (p[5] & 15) << 4 | (p[6] & 15) << 8 | (p[7] & 15) << 12;
      const uint16_t w = m.words[a];
      for (int i = 0; i < 4; ++i) r[8 + i] = static_cast<uint8_t>((w >> (4 * i)) & 15);
    } else if (command == 5) {
      const auto it = m.registers.find({reg, SubIndexed(reg) ? p[4] : 0});
      if (it != m.registers.end())
        for (int i = 0; i < 8; ++i) r[4 + i] = static_cast<uint8_t>(it->second[static_cast<size_t>(i)] & 63);
    } else if (command == 7) {
      m.function = p[6];
    }
  }
};

// Records what the set-up code says.
struct RecordingUi : family_i::MeterSetupUi {
  std::vector<std::string> warnings;
  std::vector<int> captions;
  std::map<int, std::string> texts;
  std::string Text(int id, int) override {
    const auto it = texts.find(id);
    return it != texts.end() ? it->second : "T" + std::to_string(id);
  }
  void Warning(const std::string& text, int caption) override {
    warnings.push_back(text);
    captions.push_back(caption);
  }
  // Questions asked, and the answer each gets.
  std::vector<std::string> questions;
  bool answer = true;
  bool Ask(const std::string& text, int caption) override {
    questions.push_back(text);
    captions.push_back(caption);
    return answer;
  }
};
