// A scripted family R meter behind the driver's port interface, and a clock
// that moves one millisecond per look, so that the driver's busy waits end.
#pragma once

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/platform.h"
#include "drivers/family_r/vxl_link.h"

namespace vt_test {

inline uint32_t& FakeNow() {
  static uint32_t now = 1000;
  return now;
}
inline uint32_t SteppingClock() { return ++FakeNow(); }

// Frames a reply as a meter does: stuffed, '$' and check byte unless plain, CR LF.
inline std::vector<uint8_t> MeterFrame(const std::string& text, bool plain) {
  uint8_t out[2100];
  int n = VxlFrameLine(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()), plain, out);
  return std::vector<uint8_t>(out, out + n);
}

class FakeMeter : public VxlPort {
 public:
  std::string Identity = "MAKER,VXL 240,RV240 SN 1,SW: 1.15";
  int Address = 1;
  bool PlainMode = false;   // answers only at 9600 baud, without check bytes
  bool Silent = false;
  int ErrReplies = 0;       // the next questions answered with "Err 5"
  int BadChecksums = 0;     // the next replies with a wrong check byte
  int ShortMemoryReplies = 0;  // the next "RMEM" replies carry only 10 bytes
  std::map<std::string, std::string> Answers;
  // Answers computed from the line (settings kept by a test's meter); empty
  // leaves the line to the fixed answers.
  std::function<std::string(const std::string& line)> Respond;
  std::vector<uint8_t> Memory;
  std::vector<std::string> Received;
  int Baud = 0;
  bool Broken = false;  // reads and writes fail (the port vanished)

  int Read(uint8_t* buffer, int max) override {
    if (Broken) return -1;
    int n = 0;
    while (n < max && !queue_.empty()) buffer[n++] = queue_.front(), queue_.pop_front();
    return n;
  }
  int Write(const uint8_t* data, int count) override {
    if (Broken) return -1;
    for (int i = 0; i < count; ++i) {
      pending_.push_back(data[i]);
      if (data[i] == '\n') Line();
    }
    return count;
  }
  void Purge() override { queue_.clear(); }
  // Raw bytes put on the line as they stand.
  void Inject(const std::vector<uint8_t>& bytes) { queue_.insert(queue_.end(), bytes.begin(), bytes.end()); }

 private:
  void Line() {
    std::vector<uint8_t> raw;
    for (size_t i = 0; i < pending_.size(); ++i) {
      uint8_t b = pending_[i];
      if (b == 0xFE && i + 1 < pending_.size()) b = static_cast<uint8_t>(UnstuffByte(pending_[++i]));
      raw.push_back(b);
    }
    pending_.clear();
    if (Silent || (PlainMode && Baud != 9600) || (!PlainMode && Baud == 9600)) return;
    // Text, or text '$' check byte; binary requests always carry the check byte.
    size_t end = raw.size() - 2;
    if (raw.size() >= 4 && raw[raw.size() - 4] == '$') end = raw.size() - 4;
    std::string text(raw.begin(), raw.begin() + end);
    Received.push_back(text);
    if (text.size() == 10 && text.compare(0, 5, "RMEM ") == 0) {
      int address = (static_cast<uint8_t>(text[5]) << 16) | (static_cast<uint8_t>(text[6]) << 8) |
                    static_cast<uint8_t>(text[7]);
      int count = static_cast<uint8_t>(text[8]);
      std::string data;
      for (int i = 0; i < count; ++i)
        data += static_cast<char>(address + i < static_cast<int>(Memory.size()) ? Memory[address + i] : 0xFF);
      if (ShortMemoryReplies > 0 && data.size() > 10) {
        --ShortMemoryReplies;
        data.resize(10);
      }
      Reply(data, false);
      return;
    }
    if (ErrReplies > 0) {
      --ErrReplies;
      Reply("Err 5 unknown", PlainMode);
      return;
    }
    std::string answer = Respond ? Respond(text) : std::string();
    if (!answer.empty()) {
      Reply(answer, PlainMode);
      return;
    }
    if (text == "IDN?")
      answer = Identity;
    else if (text == "ADDR?")
      answer = std::to_string(Address);
    else if (Answers.count(text))
      answer = Answers[text];
    else
      return;
    Reply(answer, PlainMode);
  }
  void Reply(const std::string& text, bool plain) {
    std::vector<uint8_t> frame = MeterFrame(text, plain);
    if (BadChecksums > 0 && !plain) {
      --BadChecksums;
      frame[frame.size() - 3] ^= 0x01;
      if (frame[frame.size() - 3] == 0x0A || frame[frame.size() - 3] == 0x24 || frame[frame.size() - 3] == 0xFE)
        frame[frame.size() - 3] ^= 0x03;
    }
    Inject(frame);
  }
  std::vector<uint8_t> pending_;
  std::deque<uint8_t> queue_;
};

// Meters on COM numbers.
class FakeMeterPorts : public VxlPortSystem {
 public:
  std::map<int, FakeMeter*> Meters;
  std::vector<int> Opened;
  int FindCandidates(const int* list, int* out, int max) override {
    int n = 0;
    for (auto& [com, meter] : Meters) {
      if (n >= max) break;
      if (list) {
        bool listed = false;
        for (int i = 0; i < 10; ++i) listed = listed || list[i] == com;
        if (!listed) continue;
      }
      out[n++] = com;
    }
    return n;
  }
  VxlPort* Open(int com, int baud) override {
    auto it = Meters.find(com);
    if (it == Meters.end()) return nullptr;
    Opened.push_back(com);
    it->second->Baud = baud;
    return it->second;
  }
  void Close(VxlPort*) override {}
};

// Installs the clock and the ports for one test and resets the link.
class VxlFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    oldClock_ = SetTickCountHook(SteppingClock);
    SetVxlPortSystem(&ports);
    VxlLink() = VxlLinkState();
  }
  void TearDown() override {
    VxlLink() = VxlLinkState();
    SetVxlPortSystem(nullptr);
    SetTickCountHook(oldClock_);
  }
  // Scans with the given meters on COM 1, 2, ...
  int Scan(std::vector<FakeMeter*> meters) {
    int com = 1;
    for (FakeMeter* meter : meters) ports.Meters[com++] = meter;
    VxlLink().PortCode = 0;
    ScanDevicePorts();
    if (VxlLink().DeviceCount > 0) OpenPortSel(0);
    return VxlLink().DeviceCount;
  }
  FakeMeterPorts ports;

 private:
  TickCountHook oldClock_ = nullptr;
};

}  // namespace vt_test
