// A family R meter that keeps its settings, and a scripted user for the
// set-up's questions and messages.
#pragma once

#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "drivers/family_r/vxl_settings.h"
#include "drivers/family_r/vxl_setup_rules.h"
#include "tests/drivers/fake_vxl_meter.h"

namespace vt_test {

// Keeps what "SET:<key> <value>" sets as the answer to "<key>?", answers
// "OK" to mode commands and the meter's own switches, reports its rotary
// switch, and logs every line with the tick it arrived at.
class SettingsMeter {
 public:
  FakeMeter meter;
  std::map<std::string, std::string> store;
  int position = -1;
  // Lines beginning with a key are answered with the error text.
  std::map<std::string, std::string> errors;
  // A line beginning with this makes the meter fall silent for good.
  std::string silentAfter;
  struct Line {
    uint32_t tick;
    std::string text;
  };
  std::vector<Line> log;

  SettingsMeter() { Reset(); }
  SettingsMeter(const SettingsMeter&) = delete;
  SettingsMeter& operator=(const SettingsMeter&) = delete;
  // A new meter in the same place.
  void Reset() {
    meter = FakeMeter();
    meter.Respond = [this](const std::string& line) { return Handle(line); };
    store.clear();
    position = -1;
    errors.clear();
    silentAfter.clear();
    log.clear();
  }
  // The lines that set something (not questions), in order.
  std::vector<std::string> Settings() const {
    std::vector<std::string> out;
    for (const Line& l : log)
      if (!l.text.empty() && l.text.back() != '?') out.push_back(l.text);
    return out;
  }
  uint32_t TickOf(const std::string& text) const {
    for (const Line& l : log)
      if (l.text == text) return l.tick;
    return 0;
  }

 private:
  std::string Handle(const std::string& line) {
    log.push_back({FakeNow(), line});
    if (!silentAfter.empty() && line.compare(0, silentAfter.size(), silentAfter) == 0) {
      meter.Silent = true;
      return "";
    }
    for (const auto& [prefix, error] : errors)
      if (line.compare(0, prefix.size(), prefix) == 0) return error;
    if (line == "POS?") return std::to_string(position);
    if (line.compare(0, 4, "SET:") == 0) {
      size_t blank = line.find(' ');
      if (blank != std::string::npos) store[line.substr(4, blank - 4) + "?"] = line.substr(blank + 1);
      return "OK";
    }
    if (line.compare(0, 5, "SENS:") == 0 || line == "STORE:ON" || line == "STORE:OFF" || line == "REL:ON" ||
        line == "REL:OFF" || line == "RST" || line == "IR:ON" || line == "OFF")
      return "OK";
    auto it = store.find(line);
    return it != store.end() ? it->second : std::string();
  }
};

// Language texts "T<id>" (with one %s where the program fills one in),
// scripted answers to the boxes, and a wall clock that runs with the fake
// tick counter from 10:00:00 on 2026-03-09 (a Monday).
class ScriptedHost : public VxlSetupHost {
 public:
  std::vector<std::string> boxes;  // "title|text"
  std::deque<int> answers;
  int otherAnswer = kIdCancel;

  void Text(int id, char* out, int size) override {
    // 20268 is no text: SHlim shows nothing special at its maximum.
    if (id == 20268) {
      out[0] = 0;
      return;
    }
    snprintf(out, size, id == 20338 || id == 20356 ? "T%d %%s" : "T%d", id);
  }
  int Box(const char* text, const char* title, unsigned) override {
    boxes.push_back(std::string(title) + "|" + text);
    if (answers.empty()) return otherAnswer;
    int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  VxlWallClock LocalTime() override {
    uint32_t ms = FakeNow();
    VxlWallClock c;
    c.Year = 2026, c.Month = 3, c.Day = 9, c.Weekday = 1;
    uint32_t seconds = 10 * 3600 + ms / 1000;
    c.Hour = static_cast<int>(seconds / 3600 % 24), c.Minute = static_cast<int>(seconds / 60 % 60);
    c.Second = static_cast<int>(seconds % 60), c.Millisecond = static_cast<int>(ms % 1000);
    return c;
  }
};

// The link fixture with the scripted user and fresh settings.
class VxlSetupFixture : public VxlFixture {
 protected:
  void SetUp() override {
    VxlFixture::SetUp();
    oldHost_ = SetVxlSetupHost(&host);
    VxlSettingsModel() = VxlSettings();
    VxlDialog() = VxlDialogState();
  }
  void TearDown() override {
    SetVxlSetupHost(oldHost_);
    VxlSettingsModel() = VxlSettings();
    VxlDialog() = VxlDialogState();
    VxlFixture::TearDown();
  }
  ScriptedHost host;

 private:
  VxlSetupHost* oldHost_ = nullptr;
};

}  // namespace vt_test
