// A recorder host for the X-Y tests: records held in memory (the mean field
// of every input channel), published live values and one calculated channel
// per index that doubles input channel 0.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "core/formula/formula_engine.h"
#include "core/model/channel_model.h"
#include "core/model/sample_text.h"
#include "core/settings/settings_state.h"
#include "views/common/channel_scales.h"
#include "views/common/view_state.h"
#include "views/xy/xy_points.h"

namespace xy_test {

// A reading on a family I range with its display text.
inline SampleValue Reading(double v, int range = 4, int state = kStateValid, char coupling = 'D') {
  SampleValue s = {};
  s.State = state;
  s.Range = range;
  s.DecPos = 3;
  s.Coupling = coupling;
  s.Value = state == kStateOverload ? (v < 0 ? -kOverloadValue : kOverloadValue) : v;
  if (state >= kStateValid) FormatSampleValue(s, 5);
  s.Coupling = coupling;
  return s;
}

// A field that holds no value (state 1), or an empty one (state 0). A field
// that fails to decode is one of the host's `undecodable` fields.
inline SampleValue NoReading(int state = kStateNoValue) {
  SampleValue s = {};
  s.State = state;
  s.Value = kNoValueNumber;
  return s;
}

struct XyRecord {
  double time;
  SampleValue values[kInputChannels];
};

class XyFakeHost : public YtRecorderHost, public YtRecordSource, public YtLiveSource, public YtCalcSource {
 public:
  // YtRecorderHost
  int FileMode() override { return fileMode; }
  int32_t RecordCount() override { return static_cast<int32_t>(records.size()); }
  int32_t ViewPosition() override { return viewPosition; }
  void SetViewPosition(int32_t first) override { viewPosition = first; }
  YtRecordSource* Records() override { return this; }
  YtLiveSource* Live() override { return this; }
  YtCalcSource* Calc() override { return this; }
  double RecordingInterval() override { return 1.0; }
  double TypeTimeResolution() override { return 0.05; }
  double FamilyMinInterval() override { return 0.05; }
  uint32_t ChannelMask() override { return mask; }
  void PostCloseData() override { ++closePosts; }
  void SetWaitCursor(int on) override { waitCursor = on; }

  // YtRecordSource
  int ReadRecord(int32_t n) override {
    ++reads;
    if (failing.count(n)) return -1;
    if (n < 0 || n >= static_cast<int32_t>(records.size())) return 0;
    current = n;
    return 1;
  }
  double RecordTime() override { return records[current].time; }
  int RecordValue(int c, int, SampleValue* out) override {
    if (undecodable.count({current, c})) {
      *out = NoReading(kStateEmpty);
      return -1;
    }
    *out = records[current].values[c];
    return 0;
  }

  // YtLiveSource
  int SampleCount() override { return 0; }
  double SampleTime(int) override { return -1; }
  int SampleTriggerMark(int) override { return 0; }
  void SampleAt(int, int, int, SampleValue* out) override { *out = NoReading(); }
  void PublishedValue(int c, SampleValue* out) override { *out = published[c]; }

  // YtCalcSource: channel k is twice input 0, as a calculated value.
  int Count() override { return calcCount; }
  int32_t InputMask(int) override { return 1; }
  int StateAtRecord(int32_t) override { return 1; }
  void ClearSlots() override { input0 = NoReading(); }
  void SetInput(int c, const SampleValue& v) override {
    if (c == 0) input0 = v;
  }
  void SetDt(double) override {}
  void Evaluate(int, SampleValue* out) override {
    ++evaluations;
    *out = NoReading();
    if (input0.State != kStateValid) return;
    if (scaled) {
      FormatCalcSample(out, input0.Value * scaled, 5);
      return;
    }
    out->State = kStateValid;
    out->Value = input0.Value * 2;
    out->DecPos = 1;
    out->Exp3 = 0;
    out->Mantissa = static_cast<int32_t>(out->Value * 1000);
    std::snprintf(out->Text, sizeof out->Text, "%.3f", out->Value);
  }
  // Not 0: the calculated channel is input 0 times this factor, formatted by
  // the formula engine with 5 significant digits.
  double scaled = 0;
  const char* Unit(int) override { return "Vx"; }

  // n records one second apart: channel 0 x(k), channel 1 y(k).
  template <typename FX, typename FY>
  void Fill(int n, FX x, FY y) {
    records.assign(n, XyRecord{});
    for (int k = 0; k < n; ++k) {
      records[k].time = k;
      for (SampleValue& v : records[k].values) v = NoReading();
      records[k].values[0] = x(k);
      records[k].values[1] = y(k);
    }
  }

  std::vector<XyRecord> records;
  std::set<int32_t> failing;
  std::set<std::pair<int32_t, int>> undecodable;  // {record, channel}
  SampleValue published[kInputChannels] = {};
  SampleValue input0 = {};
  int fileMode = 1, calcCount = 2;
  uint32_t mask = 0x3FF;
  int32_t viewPosition = 0;
  int reads = 0, closePosts = 0, waitCursor = 0, evaluations = 0;
  int32_t current = 0;
};

// Family I, X on channel 0 and Y1 on channel 1, a plot 201 x 201 pixels with
// half width and half height 100.
class XyTest : public testing::Test {
 protected:
  void SetUp() override {
    ChannelModel().Family = kFamilyI;
    M_Init();
    ASSERT_EQ(AllocXyRecBuffers(), 1);
    old_ = SetYtRecorderHost(&host);
    Settings().XyRecorder.PointCount = 1000;
    XyState() = XyRecState();
    ChannelScales() = ChannelScaleStateTable();
    ResetRowCursor();
    ResetXyRecorder();
    ShowSlots({0, 1});
    XyRecState& s = XyState();
    s.PlotLeft = 50;
    s.PlotRight = 250;
    s.PlotTop = 10;
    s.PlotBottom = 210;
    s.MidX = 150;
    s.MidY = 110;
    s.HalfWidth = 100;
    s.HalfHeight = 100;
  }
  void TearDown() override { SetYtRecorderHost(old_); }

  void ShowSlots(std::initializer_list<int> channels) {
    XySlotList& l = XyShownSlots();
    l = XySlotList();
    for (int c : channels) l.Slots[l.Count++] = {c, 1, 1};
  }
  int32_t Offset(int slot, int e) { return XyRings().Rings[XyRingOf(slot)][e].Offset; }
  int Stored() {
    const XyRecState& s = XyState();
    return (s.Head - s.Tail + s.StoreCount) % s.StoreCount;
  }

  XyFakeHost host;
  YtRecorderHost* old_ = nullptr;
};

}  // namespace xy_test
