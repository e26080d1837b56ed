// A logger host over records and live samples held in memory. Calculated
// channel k = 0 is the sum of its inputs (channels 0 and 1), k = 1 is DT.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/model/channel_model.h"
#include "core/model/time_base.h"
#include "views/logger/logger_view.h"
#include "views/common/view_state.h"

namespace logger_test {

// A reading in the quantity's base unit (millivolts for family I's voltage
// ranges): range 3 shows "12.345" mV, range 4 "2.0000" V.
inline SampleValue Reading(double v, int range, int state = kStateValid, char coupling = 'D') {
  SampleValue s = {};
  s.State = state;
  s.Range = range;
  s.DecPos = range == 4 ? 1 : 2;
  s.Value = v;
  s.Coupling = coupling;
  return s;
}

struct FakeRecord {
  double time;
  SampleValue values[kInputChannels][3];
};

class FakeLoggerHost : public LoggerHost {
 public:
  int FileMode() override { return fileMode; }
  int32_t RecordCount() override { return countOverride ? countOverride : static_cast<int32_t>(records.size()); }
  int ReadRecord(int32_t n) override {
    ++reads;
    previousGave = lastGave;
    lastGave = false;
    if (failing.count(n)) return -1;
    if (n < 0 || n >= static_cast<int32_t>(records.size())) return 0;
    previous = current;
    current = n;
    lastGave = true;
    return 1;
  }
  // As the program's host tells it: the channels whose readings are those of
  // the record read before, when both reads gave a record.
  uint32_t RepeatedChannels() override {
    if (!tellRepeats || !previousGave || !lastGave) return 0;
    uint32_t same = 0;
    for (int c = 0; c < kInputChannels; ++c)
      if (std::memcmp(records[previous].values[c], records[current].values[c], sizeof records[current].values[c]) == 0)
        same |= 1u << c;
    return same;
  }
  double RecordTime() override { return records[current].time; }
  void RecordValue(int c, int s, SampleValue* out) override { *out = records[current].values[c][s]; }
  int ValueLines() override { return valueLines; }
  int TriggerFired() override { return trigger >= 0; }
  int32_t TriggerRecord() override { return trigger; }
  int TriggerEnabled() override { return 1; }
  void PostCloseData() override { ++closePosts; }

  double LiveTime(int i) override { return i < static_cast<int>(liveTimes.size()) ? liveTimes[i] : -1.0; }
  int LiveTriggerMark(int i) override { return i == liveTrigger ? 1 : 0; }
  void LiveValue(int i, int c, int s, SampleValue* out) override { *out = Reading(i + c, 3); }
  void LiveText(int i, int, int, char* text, int size, int* range) override {
    std::snprintf(text, static_cast<size_t>(size), "%7.3f", 0.5 * i);
    *range = 3;
  }

  int CalcCount() override { return 2; }
  int32_t CalcInputMask(int k) override { return k == 0 ? 0x3 : k == 1 ? 0x400 : -1; }
  int CalcStateAt(int32_t n, int, double* lastTime) override {
    stateCalls.push_back(n);
    if (calcFails) return 0;
    *lastTime = n > 0 && n <= static_cast<int32_t>(records.size()) ? records[n - 1].time : 1e100;
    return 1;
  }
  void CalcNoRunning() override { dt = 1e100; }
  void CalcSetInput(int c, const SampleValue& v) override { inputs[c] = v; }
  void CalcSetDt(double d) override { dt = d; }
  void CalcEvaluate(int k, char* text, int size) override {
    if (k == 0) {
      if (inputs[0].State != kStateValid || inputs[1].State != kStateValid)
        std::snprintf(text, static_cast<size_t>(size), " ---");
      else
        std::snprintf(text, static_cast<size_t>(size), "%.4fE-3", inputs[0].Value + inputs[1].Value);
    } else {
      if (dt >= 1e99)
        std::snprintf(text, static_cast<size_t>(size), " ---");
      else
        std::snprintf(text, static_cast<size_t>(size), "%.3f", dt);
    }
  }
  const char* CalcUnit(int k) override { return k == 0 ? "V" : ""; }
  const char* CalcLabel(int k) override { return k == 0 ? "#A: sum" : "#B"; }
  const char* InputLabel(int c) override {
    labels[c] = label.empty() ? "Ch " + std::to_string(c + 1) : label;
    return labels[c].c_str();
  }
  // The name without the number, in the label's own buffer as the program's
  // one static buffer has it.
  const char* InputName(int c) override {
    labels[c] = name;
    return labels[c].c_str();
  }
  const char* LinearisationUnit(int) override { return "bar"; }
  void CurrentReading(int c, SampleValue* out) override { *out = currentReading[c]; }
  int DisplayWidth(int c) override { return c == 2 ? channel2Width : 5; }
  char DecimalSeparator() override { return separator; }

  // n records one second apart; channel 0 in the millivolt range, channel 1
  // in the volt range, all three sub-values alike.
  void Fill(int n, double step = 1.0) {
    records.assign(n, FakeRecord{});
    for (int k = 0; k < n; ++k) {
      records[k].time = k * step;
      for (int s = 0; s < 3; ++s) {
        records[k].values[0][s] = Reading(12.345 + k, 3);
        records[k].values[1][s] = Reading(2000.0 + 100 * k, 4);
      }
    }
  }

  std::vector<FakeRecord> records;
  int channel2Width = 5;
  std::vector<double> liveTimes;
  std::set<int32_t> failing;
  std::vector<int32_t> stateCalls;
  SampleValue inputs[kInputChannels] = {};
  SampleValue currentReading[kInputChannels] = {};
  std::string labels[kInputChannels];
  std::string label, name;
  double dt = 1e100;
  int fileMode = 1, valueLines = 1, closePosts = 0, reads = 0, liveTrigger = -1;
  bool calcFails = false;
  bool tellRepeats = true, lastGave = false, previousGave = false;
  int32_t countOverride = 0, trigger = -1, current = 0, previous = 0;
  char separator = '.';
};

// Family I (range 3 "mV" DC, range 4 " V" DC), a layout of `rows` rows and
// the given columns.
class LoggerTest : public testing::Test {
 protected:
  void SetUp() override {
    ChannelModel().Family = kFamilyI;
    M_Init();
    TimeDisplayMode() = 0;
    old_ = SetLoggerHost(&host);
    Logger() = LoggerLayout();
    for (int32_t& f : Logger().LastFunction) f = -1;
    std::snprintf(Logger().SubLabels[0], kLoggerLabelSize, "Min");
    std::snprintf(Logger().SubLabels[1], kLoggerLabelSize, "Mean");
    std::snprintf(Logger().SubLabels[2], kLoggerLabelSize, "Max");
    ResetRowCursor();
    RowCursor().OwnerView = kOwnerNone;
    ViewPosition() = 0;
    for (int c = 0; c < kInputChannels; ++c) host.currentReading[c] = Reading(1, c == 1 ? 4 : 3);
  }
  void TearDown() override { SetLoggerHost(old_); }

  void Columns(std::initializer_list<ViewChannelSlot> slots, uint32_t mask = 0x3) {
    std::vector<ViewChannelSlot> v(slots);
    SetLoggerColumns(v.data(), static_cast<int>(v.size()), mask);
  }
  // A window of `rows` rows and room for every column: a line height of 10
  // pixels and the two lines of the row frames give rows 12 pixels apart.
  static constexpr int kRowPitch = 12;
  void Layout(int rows, int width = 2000) { LayoutLogger({width, rows * kRowPitch + 2, 60, 80, 10}); }

  FakeLoggerHost host;
  LoggerHost* old_ = nullptr;
};

}  // namespace logger_test
