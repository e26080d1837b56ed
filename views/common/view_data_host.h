// The recorder's data as the program has it: the open recorded-data file
// through the record cache, the live history of the acquisition, and the
// calculated channels of the formula engine.
#pragma once

#include "views/common/view_data.h"

class ProgramYtHost : public YtRecorderHost, public YtRecordSource, public YtLiveSource, public YtCalcSource {
 public:
  // YtRecorderHost
  int FileMode() override;
  int ProgramState() override;
  int32_t RecordCount() override;
  int32_t ViewPosition() override;
  void SetViewPosition(int32_t first) override;
  YtRecordSource* Records() override { return this; }
  YtLiveSource* Live() override;
  YtCalcSource* Calc() override { return this; }
  double RecordingInterval() override;
  double TypeTimeResolution() override;
  double FamilyMinInterval() override;
  double LiveInterval() override;
  int TriggerFired() override;
  int32_t TriggerRecord() override;
  int TriggerChannel() override;
  int RecordingRunning() override;
  uint32_t ChannelMask() override;
  int TypeIndex() override;
  int ChannelsPerBlock() override;
  int BlockCount() override;
  void PostCloseData() override;
  void SetWaitCursor(int on) override;

  // YtRecordSource
  int ReadRecord(int32_t n) override;
  double RecordTime() override;
  int RecordValue(int channel, int sub, ::SampleValue* out) override;
  void RecordValues(int channel, int subs, ::SampleValue* out) override;
  void RecordNumbers(int channel, int subs, SampleNumber* out) override;
  uint32_t RepeatedChannels() override;
  // Reads the run through the record cache and compares packed fields of
  // one range, sign and decimal position by their digits, decoding only the
  // fields it keeps.
  int FoldRecords(int32_t from, int32_t to, YtRecordFold* fold) override;

  // YtLiveSource
  int SampleCount() override;
  double SampleTime(int i) override;
  int SampleTriggerMark(int i) override;
  void SampleAt(int i, int channel, int sub, ::SampleValue* out) override;
  void PublishedValue(int channel, ::SampleValue* out) override;

  // YtCalcSource
  int Count() override;
  int32_t InputMask(int k) override;
  int StateAtRecord(int32_t n) override;
  void ClearSlots() override;
  void SetInput(int channel, const ::SampleValue& v) override;
  void SetDt(double dt) override;
  void Evaluate(int k, ::SampleValue* out) override;
  const char* Unit(int k) override;

  // What the program does for the recorder (the Windows half sets them).
  void (*postClose)() = nullptr;
  void (*waitCursor)(int on) = nullptr;
  int fileMode = 0;      // the views show the recording or a data file
  int programState = 0;  // 0 idle, 1 data file open, 2 online
  int recording = 0;     // a recording runs
};

// The one host of the program; installs itself with SetYtRecorderHost.
ProgramYtHost& ProgramRecorderHost();
