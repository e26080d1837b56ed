// A simulated bus for the protocol tests: bus meters with memories, clocks,
// counters and send mode, their memory adaptors, and line-protocol meters
// on the same line. It answers from the wire rules (frames decoded here),
// not through the project's protocol code.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/protocols/bus_wire.h"
#include "tests/protocols/scripted_link.h"

// One simulated meter, found by its bus address in BusSim::meters. A test sets the answering
// fields before a call and afterwards reads the recording ones, such as speedWrites and
// rateWrites. The memory holds 992 blocks of 128 bytes, 126976 bytes in all, so an end address
// does not fit in 16 bits.
struct SimMeter {
  bool answers = true;
  int kind = 14;
  int major = 1, minor = 3;
  int page1Low = 0x00, page1High = 0x13;  // page 1 symbols 4 and 5
  int page1Symbol6 = 0;
  int state = 0;       // page 0 symbol 7
  int setCounter = 8;  // page 1 symbol 7
  int counterStep = 4;  // what a time broadcast adds to the set counter
  int signedLow = 5, signedHigh = 8;  // -5
  int mode = 1;
  uint32_t counters[2] = {0x1000, 0x2000};
  // The first eight digits go out as symbols 5 to 12 of parameter 0, the last six as symbols 7 to
  // 12 of parameter 1.
  uint8_t clock[14] = {0, 0, 1, 2, 3, 4, 5, 1, 0, 1, 2, 0, 6, 2};
  uint8_t stamp[6] = {};
  std::vector<uint8_t> memory = std::vector<uint8_t>(992 * 128);
  int endByte = 0;        // byte address of the end pointer (17 bits)
  bool halfDigit = false;
  bool wrapped = false;
  int segment = 0;
  // Row 0 answers parameter 5 and row 1 parameter 4.
  int numbers[3][7] = {{0x05, 1, 2, 3, 4, 5, 0}, {0x03, 0, 0, 0, 0, 0, 9}, {}};
  bool adaptor = false;
  int adaptorSpeed[2] = {2, 1};
  std::vector<std::pair<int, int>> speedWrites;
  int rate = 16, second = 3;  // parameter 2: rate code (60 s) and second setting
  bool refuseRate = false;     // a rate write is answered as refused
  std::vector<std::vector<uint8_t>> rateWrites;  // symbols 5 to 12 of each rate write
  int sendModeCommands = 0;
  int lastSendMode = -1;
  bool cleared = false;
  std::vector<std::vector<uint8_t>> blockAnswers;  // send-mode answers, in turn
  size_t nextBlock = 0;
  int pageFailures = 0;  // adaptor page requests that send a bad page first
  int pageRequests = 0;
};

struct SimLineMeter {
  std::string idn = "QVL 74C V1.0";
  std::string setAnswer = "VDC";
  std::string value = "12.34567";
  std::string tempUnit = "C";
  std::string date = "26.12.12", time = "10:20:30";
  std::vector<std::vector<uint8_t>> records;  // model 74C records; model 73 has one
  std::vector<std::string> commands;
};

// Both kinds of meter share one link: Handle sorts each write into a bus frame or line text.
// Frames go by the address they carry, while text lines go to the meter chosen by the last ADDR
// line.
class BusSim {
 public:
  std::map<int, SimMeter> meters;
  std::map<int, SimLineMeter> lineMeters;
  int selected = 0;
  std::vector<std::vector<uint8_t>> frames;  // every decoded request
  std::string text;                          // text not yet ended by LF
  uint32_t delay = 2;

  // The callback keeps this object's address, so the simulator must stay in place for as long as
  // the link can call it.
  void Attach(ScriptedLink& link) {
    link.device = [this](ScriptedLink& l, const uint8_t* d, int n) { Handle(l, d, n); };
  }

  // A write is a frame only if both its length and its bit pattern fit; anything else is text,
  // from which the 0xAA bytes are dropped.
  void Handle(ScriptedLink& l, const uint8_t* d, int n) {
    if (n == kBusFrameBytes && IsFrame(d)) {
      Frame(l, DecodeRequest(d));
      return;
    }
    // A command line arrives in one write; its binary fields may hold LF.
    for (int i = 0; i < n; ++i)
      if (d[i] != 0xAA) text.push_back(static_cast<char>(d[i]));
    // Only the last byte of a write ends the line, so a 0x0A inside a binary record number or
    // address does not cut the command short.
    if (n > 0 && d[n - 1] == '\n') {
      Line(l, text);
      text.clear();
    }
  }

 private:
  // Each half of a frame byte is 0 or F. Printable text fails this, for instance 'A' (0x41), so a
  // command as long as a frame is still read as text.
  static bool IsFrame(const uint8_t* d) {
    for (int i = 0; i < kBusFrameBytes; ++i) {
      if ((d[i] & 0xF) != 0 && (d[i] & 0xF) != 0xF) return false;
      if ((d[i] >> 4) != 0 && (d[i] >> 4) != 0xF) return false;
    }
    return true;
  }

  void Send(ScriptedLink& l, std::vector<uint8_t> a) { l.Answer(a, delay); }

  // Symbol 0 holds the address above two type bits: 9 is address 2 with type 1, the adaptor.
  // Requests are recorded before any check, so tests also see those that get no answer.
  void Frame(ScriptedLink& l, const std::vector<uint8_t>& s) {
    frames.push_back(s);
    const int address = s[0] >> 2;
    const bool adaptorFrame = (s[0] & 3) == 1;
    if (address == 0) {
      Broadcast(s);
      return;
    }
    auto it = meters.find(address);
    // An absent or silent meter sends nothing at all, which leaves the caller to its own timeout.
    if (it == meters.end() || !it->second.answers) return;
    SimMeter& m = it->second;
    const uint8_t first = s[0];
    if (adaptorFrame) {
      if (!m.adaptor) return;
      Adaptor(l, m, s, address);
      return;
    }
    const int cmd = s[3], sub = s[4];
    switch (cmd) {
      case 0:
        if (s[8] == 2 || s[8] == 3) {
          // Prepared answers are used up one per request; after the last, each further request
          // gets an answer without data.
          if (m.nextBlock < m.blockAnswers.size())
            Send(l, m.blockAnswers[m.nextBlock++]);
          else
            Send(l, BlockSendAnswer(0x39, {}));
        } else {
          // The block number is split over four symbols, its lowest bit being bit 3 of symbol 4.
          // Block 980 comes as symbol 7 = 1, symbol 6 = 14, symbol 5 = 10 and that bit clear: 512
          // + 448 + 20. Nothing wraps here, so the number must be below 992.
          const int block = ((sub & 8) ? 1 : 0) + 2 * s[5] + 32 * s[6] + 512 * (s[7] & 1);
          std::vector<uint8_t> b(m.memory.begin() + 128 * block, m.memory.begin() + 128 * (block + 1));
          Send(l, MeterBlockAnswer(b));
        }
        break;
      case 1: {
        // The end goes out lowest nibble first: 0x3A00 gives 0, 0, 10, 3 in symbols 4 to 7. Symbol
        // 8 joins bit 16 with the half-digit and wrapped flags.
        const int e = m.endByte;
        Send(l, Answer14({{4, static_cast<uint8_t>(e & 0xF)},
                          {5, static_cast<uint8_t>((e >> 4) & 0xF)},
                          {6, static_cast<uint8_t>((e >> 8) & 0xF)},
                          {7, static_cast<uint8_t>((e >> 12) & 0xF)},
                          {8, static_cast<uint8_t>(((e >> 16) & 1) | (m.halfDigit ? 2 : 0) | (m.wrapped ? 8 : 0))},
                          {9, static_cast<uint8_t>(m.segment)}},
                         first));
        break;
      }
      case 2:
        // Only the flag is set; memory and end pointer keep their values.
        m.cleared = true;
        Send(l, Answer14({}, first));
        break;
      case 3:
        if (sub == 0)
          Send(l, Answer14({{4, static_cast<uint8_t>(m.minor)},
                            {5, static_cast<uint8_t>(m.major)},
                            {7, static_cast<uint8_t>(m.state)},
                            {12, static_cast<uint8_t>(m.kind)}},
                           first));
        else
          Send(l, Answer14({{4, static_cast<uint8_t>(m.page1Low)},
                            {5, static_cast<uint8_t>(m.page1High)},
                            {6, static_cast<uint8_t>(m.page1Symbol6)},
                            {7, static_cast<uint8_t>(m.setCounter & 0x3F)},
                            {8, static_cast<uint8_t>(m.signedLow)},
                            {9, static_cast<uint8_t>(m.signedHigh)}},
                           first));
        break;
      case 4:
        if (sub == 2) {
          // Recorded before the refusal, so a test can count refused attempts too; a refused write
          // leaves rate and second as they were.
          m.rateWrites.emplace_back(s.begin() + 5, s.begin() + 13);
          if (m.refuseRate) {
            std::vector<uint8_t> no = Answer14({}, first);
            no[1] = 0x26;
            Send(l, no);
            break;
          }
          m.rate = s[5];
          m.second = s[8];
        }
        // Symbol 5 picks the half of the stamp, 0 or 1, and symbols 6 to 11 bring its three bytes,
        // low nibble first. Writes of other parameters are acknowledged but not stored.
        if (sub == 16)
          for (int i = 0; i < 3; ++i) m.stamp[3 * s[5] + i] = static_cast<uint8_t>((s[6 + 2 * i] & 0xF) | ((s[7 + 2 * i] & 0xF) << 4));
        Send(l, Answer14({}, first));
        break;
      case 5:
        ReadParameter(l, m, s, first);
        break;
      case 6:
        ++m.sendModeCommands;
        m.lastSendMode = sub;
        Send(l, Answer14({}, first));
        break;
      default: break;
    }
  }

  // Fills the symbols that belong to the parameter in symbol 4 into a prepared answer. An unlisted
  // parameter still gets that answer, whereas an unlisted command in Frame gets silence.
  void ReadParameter(ScriptedLink& l, SimMeter& m, const std::vector<uint8_t>& s, uint8_t first) {
    std::vector<uint8_t> a = Answer14({}, first);
    switch (s[4]) {
      case 0:
        for (int i = 0; i < 8; ++i) a[5 + i] = m.clock[i];
        break;
      case 1:
        for (int i = 0; i < 6; ++i) a[7 + i] = m.clock[8 + i];
        break;
      case 3: {
        // Eight nibbles, lowest first: 0x1000 puts its 1 in symbol 8.
        const uint32_t v = m.counters[s[5] & 1];
        for (int k = 5; k <= 12; ++k) a[k] = static_cast<uint8_t>((v >> (4 * (k - 5))) & 0xF);
        break;
      }
      case 4:
      case 5:
        for (int i = 0; i < 7; ++i) a[6 + i] = static_cast<uint8_t>(m.numbers[5 - s[4]][i]);
        break;
      case 6:
        a[7] = 3;
        a[8] = 1;
        a[9] = 5;
        a[10] = 2;
        break;
      case 2:
        a[5] = static_cast<uint8_t>(m.rate);
        a[8] = static_cast<uint8_t>(m.second);
        break;
      case 12: a[5] = static_cast<uint8_t>(m.mode); break;
      case 16:
        for (int i = 0; i < 3; ++i) {
          // Splits the bytes just as the stamp write in Frame joined them, so a stamp reads back
          // unchanged.
          a[6 + 2 * i] = m.stamp[3 * s[5] + i] & 0xF;
          a[7 + 2 * i] = m.stamp[3 * s[5] + i] >> 4;
        }
        break;
      default: break;
    }
    Send(l, a);
  }

  // Reaches meters with answers set to false as well. The counter wraps at 64 because page 1 sends
  // six bits of it: 62 + 4 becomes 2.
  void Broadcast(const std::vector<uint8_t>& s) {
    // Setting the time advances every meter's set counter.
    if ((s[0] & 3) == 3 && s[3] == 4 && s[4] == 0)
      for (auto& [a, m] : meters) m.setCounter = (m.setCounter + m.counterStep) % 64;
  }

  // The adaptor reads the same memory as its meter, so both ways of reading must give equal bytes.
  void Adaptor(ScriptedLink& l, SimMeter& m, const std::vector<uint8_t>& s, int address) {
    const uint8_t first = s[0];
    switch (s[3]) {
      case 1: Send(l, Answer14({{4, 4}, {9, 0}}, first)); break;
      case 3: Send(l, Answer14({{4, 2}, {5, 0}}, first)); break;
      case 4:
        // The full history lets a test see a temporary speed as well as the one restored at the
        // end.
        m.speedWrites.emplace_back(s[5], s[6]);
        m.adaptorSpeed[0] = s[5];
        m.adaptorSpeed[1] = s[6];
        Send(l, Answer14({}, first));
        break;
      case 5:
        Send(l, Answer14({{5, static_cast<uint8_t>(m.adaptorSpeed[0])}, {6, static_cast<uint8_t>(m.adaptorSpeed[1])}}, first));
        break;
      case 9: {
        ++m.pageRequests;
        const int block = ((s[4] & 8) ? 1 : 0) + 2 * s[5] + 32 * s[6] + 512 * (s[7] & 1);
        // A count of 0 stands for 16 pages. The acknowledgement goes first, then each page as an
        // answer of its own.
        const int count = s[8] == 0 ? 16 : s[8];
        Send(l, Answer14({}, first));
        for (int p = 0; p < count; ++p) {
          // Pages run on past the end of the ring: 16 pages from block 980 are 980 to 991, then 0
          // to 3.
          const int b = (block + p) % 992;
          std::vector<uint8_t> bytes(m.memory.begin() + 128 * b, m.memory.begin() + 128 * (b + 1));
          auto page = AdaptorPage(address, bytes);
          // Symbol 20 is a data nibble, the low half of byte 6. Flipping a bit after the sum was
          // formed makes the sum wrong for this page only.
          if (m.pageFailures > 0 && p == 0) page[20] ^= 1;
          l.Answer(page);
        }
        // Counts requests, not pages, so with a value of 1 the repeated request gets good pages.
        if (m.pageFailures > 0) --m.pageFailures;
        break;
      }
      default: break;
    }
  }

  // The line end is cut by length, not by content, so commands must end in CR LF.
  void Line(ScriptedLink& l, const std::string& line) {
    std::string cmd = line.substr(0, line.size() - (line.size() >= 2 ? 2 : 1));
    if (cmd.rfind("ADDR ", 0) == 0) {
      // The selection changes even if nobody has the address; later commands then meet silence
      // instead of reaching the meter selected before.
      selected = atoi(cmd.c_str() + 5);
      if (lineMeters.count(selected)) Reply(l, "OK\r\n");
      return;
    }
    auto it = lineMeters.find(selected);
    if (it == lineMeters.end()) return;
    SimLineMeter& m = it->second;
    // Kept before the command is examined, so one that gets no reply shows up here too. ADDR lines
    // returned earlier and are not listed.
    m.commands.push_back(cmd);
    if (cmd == "IDN?") Reply(l, m.idn + "\r\n");
    else if (cmd == "SET?") Reply(l, m.setAnswer + "\r\n");
    else if (cmd == "VAL?") Reply(l, m.value + "$\r\n");
    else if (cmd == "TEMP:UNIT?") Reply(l, m.tempUnit + "\r\n");
    else if (cmd == "DATE?") Reply(l, m.date + "\r\n");
    else if (cmd == "TIME?") Reply(l, m.time + "\r\n");
    else if (cmd == "DEL:MEM" || cmd == "RST") Reply(l, "OK\r\n");
    else if (cmd == "RECN:MEM?") {
      // The count is two raw bytes, high byte first.
      const size_t n = m.records.size();
      l.Answer({static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n), '\r', '\n'}, delay);
    } else if (cmd.rfind("INFO:RECN ", 0) == 0) {
      // Records are numbered from 1. With records of 300 and 10 bytes, number 2 starts at 300
      // (bytes 0, 1, 44) and has size 10 (bytes 0, 0, 10).
      const int k = (static_cast<uint8_t>(cmd[10]) << 8) | static_cast<uint8_t>(cmd[11]);
      int start = 0;
      for (int i = 1; i < k; ++i) start += static_cast<int>(m.records[i - 1].size());
      const int size = k >= 1 && k <= static_cast<int>(m.records.size()) ? static_cast<int>(m.records[k - 1].size()) : 0;
      l.Answer({0, 0, 0, 0, 0, 0, static_cast<uint8_t>(start >> 16), static_cast<uint8_t>(start >> 8),
                static_cast<uint8_t>(start), static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 8),
                static_cast<uint8_t>(size), '\r', '\n'},
               delay);
    } else if (cmd.rfind("RMEM ", 0) == 0 || cmd.rfind("RFL ", 0) == 0) {
      // The binary fields follow the command word, which is one letter shorter for RFL. Three
      // bytes give the address; of the length only the low byte is used, so a chunk has at most
      // 255 bytes.
      const size_t o = cmd[1] == 'M' ? 5 : 4;
      const int at = (static_cast<uint8_t>(cmd[o]) << 16) | (static_cast<uint8_t>(cmd[o + 1]) << 8) | static_cast<uint8_t>(cmd[o + 2]);
      const int n = static_cast<uint8_t>(cmd[o + 4]);
      std::vector<uint8_t> all;
      // Addresses count through all records laid end to end, matching the starts that INFO:RECN
      // reports. Address plus length must stay within their total.
      for (auto& r : m.records) all.insert(all.end(), r.begin(), r.end());
      std::vector<uint8_t> a(all.begin() + at, all.begin() + at + n);
      a.push_back('\r');
      a.push_back('\n');
      l.Answer(a, delay);
    }
  }

  void Reply(ScriptedLink& l, const std::string& s) { l.Answer(std::vector<uint8_t>(s.begin(), s.end()), delay); }
};
