// Scripted K76 meters sharing one line, behind the family O driver's port
// interface: each command "<address char><command>\n" is answered by the
// addressed meter at once. The meters keep memory banks of text lines and a
// settings reply; the line keeps a log of every command line it received.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "common/platform.h"
#include "drivers/family_o/k76_link.h"

namespace vt_test {

struct FakeK76Bank {
  std::vector<std::string> Lines;
  bool Silent = false;   // no answer at all
  bool Marker = true;    // closes the reply with "195"
  int Split = -1;        // lines sent for "1B<b>"; the rest (and the marker) for "192"
};

struct FakeK76Meter {
  std::string Presence = "2D";
  std::string Revision = "REV 70125";
  FakeK76Bank Banks[15];
  std::vector<std::string> Settings;  // reply lines of "2C2"
};

class FakeK76Bus : public K76Port, public K76PortSystem {
 public:
  std::map<int, FakeK76Meter> Meters;
  std::vector<std::string> Sent;
  // The cable is pulled once this many bank requests were answered
  // (-1: never): from then on every read and write fails.
  int PullAfterBanks = -1;
  int Opens = 0;
  // Purges that came while the last command could still be on the line (as
  // an adapter with a buffer of its own would lose it).
  int EarlyPurges = 0;

  int Read(uint8_t* buffer, int max) override {
    if (pulled_) return -1;
    int n = 0;
    while (n < max && !queue_.empty()) buffer[n++] = queue_.front(), queue_.pop_front();
    return n;
  }
  int Write(const uint8_t* data, int count) override {
    if (pulled_) return -1;
    lastWrite_ = PlatformTickCount();
    for (int i = 0; i < count; ++i) {
      if (data[i] != '\n') {
        line_ += static_cast<char>(data[i]);
        continue;
      }
      Sent.push_back(line_);
      Answer(line_);
      line_.clear();
    }
    return count;
  }
  void Purge() override {
    if (PlatformTickCount() - lastWrite_ < 10) ++EarlyPurges;
    queue_.clear();
  }
  K76Port* Open(int portIndex, int) override {
    ++Opens;
    return portIndex == 2 ? this : nullptr;
  }
  void Close(K76Port*) override {}

  // The commands sent to one address character, in order.
  std::vector<std::string> SentTo(char address) const {
    std::vector<std::string> out;
    for (const std::string& s : Sent)
      if (!s.empty() && s[0] == address) out.push_back(s.substr(1));
    return out;
  }

 private:
  void Put(const std::string& text) { queue_.insert(queue_.end(), text.begin(), text.end()); }
  static std::string Join(const std::vector<std::string>& lines, size_t from, size_t to) {
    std::string text;
    for (size_t i = from; i < to && i < lines.size(); ++i) text += lines[i] + "\n";
    return text;
  }
  void Answer(const std::string& line) {
    if (line.size() < 2) return;
    const char a = line[0];
    const int address = a >= 'A' && a <= 'F' ? a - 'A' + 10 : a - '0';
    auto it = Meters.find(address);
    if (it == Meters.end()) return;
    FakeK76Meter& meter = it->second;
    const std::string command = line.substr(1);
    if (command == "F") Put(meter.Presence + "\n");
    if (command == "2F0") Put(meter.Revision + "\n195\n");
    if (command == "2C2") Put(Join(meter.Settings, 0, meter.Settings.size()) + "196\n");
    if (command.size() == 3 && command.compare(0, 2, "1B") == 0) {
      bank_ = std::stoi(command.substr(2), nullptr, 16) - 1;
      if (bank_ < 0 || bank_ > 14) return;
      const FakeK76Bank& bank = meter.Banks[bank_];
      if (PullAfterBanks >= 0 && banksAnswered_++ >= PullAfterBanks) {
        pulled_ = true;
        queue_.clear();
        return;
      }
      if (bank.Silent) return;
      const size_t split = bank.Split < 0 ? bank.Lines.size() : static_cast<size_t>(bank.Split);
      Put(Join(bank.Lines, 0, split) + (bank.Marker && bank.Split < 0 ? "195\n" : ""));
    }
    if (command == "192" && bank_ >= 0 && bank_ <= 14) {
      const FakeK76Bank& bank = meter.Banks[bank_];
      if (bank.Silent || bank.Split < 0) return;
      Put(Join(bank.Lines, static_cast<size_t>(bank.Split), bank.Lines.size()) + (bank.Marker ? "195\n" : ""));
    }
  }
  std::string line_;
  std::deque<uint8_t> queue_;
  int bank_ = -1;
  int banksAnswered_ = 0;
  bool pulled_ = false;
  uint32_t lastWrite_ = 0;
};

}  // namespace vt_test
