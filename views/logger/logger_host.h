// The logger's data as the program has it: the open recording through the
// recorder's record access, the live history, the formula engine with a
// running state of its own, and the channel labels and units.
#pragma once

#include "views/logger/logger_view.h"

class ProgramLoggerHost : public LoggerHost {
 public:
  int FileMode() override;
  int32_t RecordCount() override;
  int ReadRecord(int32_t n) override;
  double RecordTime() override;
  void RecordValue(int channel, int sub, SampleValue* out) override;
  uint32_t RepeatedChannels() override;
  int ValueLines() override;
  int TriggerFired() override;
  int32_t TriggerRecord() override;
  int TriggerEnabled() override;
  void PostCloseData() override;
  double LiveTime(int i) override;
  int LiveTriggerMark(int i) override;
  void LiveValue(int i, int channel, int sub, SampleValue* out) override;
  void LiveText(int i, int channel, int sub, char* text, int size, int* range) override;
  int CalcCount() override;
  int32_t CalcInputMask(int k) override;
  int CalcStateAt(int32_t n, int withState, double* lastTime) override;
  void CalcNoRunning() override;
  void CalcSetInput(int channel, const SampleValue& v) override;
  void CalcSetDt(double dt) override;
  void CalcEvaluate(int k, char* text, int size) override;
  const char* CalcUnit(int k) override;
  const char* CalcLabel(int k) override;
  const char* InputLabel(int channel) override;
  const char* InputName(int channel) override;
  const char* LinearisationUnit(int channel) override;
  void CurrentReading(int channel, SampleValue* out) override;
  int DisplayWidth(int channel) override;
  char DecimalSeparator() override;
};

// The one host of the program; installs itself with SetLoggerHost.
ProgramLoggerHost& ProgramLogger();
