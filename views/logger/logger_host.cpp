/*
 * Connects the logger's host interface to the program's own data. Record calls go on to the
 * recorder's host, live calls read the sample history after an index check, and calculated
 * channels are evaluated over one formula state kept here. A caller first prepares that state with
 * CalcStateAt or CalcNoRunning, then for each row sets the interval and the inputs, and only then
 * calls CalcEvaluate, which sees whatever the slots hold at that moment.
 */
#include "views/logger/logger_host.h"

#include <cstdio>
#include <cstring>

#include "acquisition/live_records.h"
#include "common/settings_helpers.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/formula/calc_channels.h"
#include "core/formula/formula_engine.h"
#include "views/common/view_data_host.h"

namespace {

// The slots live on between calls: CalcSetInput and CalcSetDt write them and CalcEvaluate reads
// them. Page and export share this one state.
struct LoggerHostModule {
  CalcState calc = {};
};
// Made at the first call and never freed, so no destructor runs at program end.
LoggerHostModule& Module() {
  static LoggerHostModule* m = new LoggerHostModule();
  return *m;
}

// The number is set after the zeroing because a plain 0 would look like a measured value.
void Empty(SampleValue* v) {
  std::memset(v, 0, sizeof *v);
  v->Value = kNoValueNumber;
}

// While no live records exist every index fails, so the live calls below give their defaults.
bool LiveIndex(int i) { return LiveRecords() && i >= 0 && i < kLiveHistoryLength; }

}  // namespace

// Only the first call installs the host; a later call does not displace another one set with
// SetLoggerHost in between.
ProgramLoggerHost& ProgramLogger() {
  static ProgramLoggerHost* host = [] {
    auto* h = new ProgramLoggerHost();
    SetLoggerHost(h);
    return h;
  }();
  return *host;
}

// The records come through the recorder's host, which the windows bind to
// the program state before they read.
int ProgramLoggerHost::FileMode() { return ProgramRecorderHost().FileMode(); }
int32_t ProgramLoggerHost::RecordCount() { return ProgramRecorderHost().RecordCount(); }
int ProgramLoggerHost::ReadRecord(int32_t n) { return ProgramRecorderHost().ReadRecord(n); }
double ProgramLoggerHost::RecordTime() { return ProgramRecorderHost().RecordTime(); }
void ProgramLoggerHost::RecordValue(int channel, int sub, SampleValue* out) {
  ProgramRecorderHost().RecordValue(channel, sub, out);
}
uint32_t ProgramLoggerHost::RepeatedChannels() { return ProgramRecorderHost().RepeatedChannels(); }
int ProgramLoggerHost::ValueLines() { return Recording().vNum; }
int ProgramLoggerHost::TriggerFired() { return ProgramRecorderHost().TriggerFired(); }
int32_t ProgramLoggerHost::TriggerRecord() { return ProgramRecorderHost().TriggerRecord(); }
int ProgramLoggerHost::TriggerEnabled() { return FileHost().Trigger().Mode != 0; }
void ProgramLoggerHost::PostCloseData() { ProgramRecorderHost().PostCloseData(); }

// A negative time tells the page that the sample holds nothing.
double ProgramLoggerHost::LiveTime(int i) { return LiveIndex(i) ? LiveSampleHistory().Times[i].Time : -1.0; }
int ProgramLoggerHost::LiveTriggerMark(int i) { return LiveIndex(i) ? LiveSampleHistory().Times[i].TrigMark : 0; }
void ProgramLoggerHost::LiveValue(int i, int channel, int sub, SampleValue* out) {
  ProgramRecorderHost().SampleAt(i, channel, sub, out);
}
void ProgramLoggerHost::LiveText(int i, int channel, int sub, char* text, int size, int* range) {
  // Text and range get their defaults before the checks, so a refused index still leaves a usable
  // empty string.
  if (size > 0) text[0] = 0;
  *range = 0;
  if (!LiveIndex(i) || channel < 0 || channel >= kInputChannels || sub < 0 || sub > 2) return;
  const HistoryText& h = LiveSampleHistory().Texts[channel][i][sub];
  // The history text is copied at its fixed length; the spare zero byte ends it even when it fills
  // that length.
  char stored[kHistoryTextLength + 1] = {};
  std::memcpy(stored, h.Text, kHistoryTextLength);
  std::snprintf(text, static_cast<size_t>(size), "%s", stored);
  *range = h.Range;
}

int ProgramLoggerHost::CalcCount() { return CalcChannelCount(); }
// The leading :: picks the global function; without it the method would call itself.
int32_t ProgramLoggerHost::CalcInputMask(int k) { return ::CalcInputMask(k); }
int ProgramLoggerHost::CalcStateAt(int32_t n, int withState, double* lastTime) {
  // Cleared even when only the time is wanted, so no running value of an earlier pass remains. A
  // result of 0 makes the callers stop.
  ClearCalcSlots(&Module().calc, kCalcNoValue);
  return CalcStateAtRecord(n, withState ? &Module().calc : nullptr, lastTime);
}
void ProgramLoggerHost::CalcNoRunning() { ClearCalcSlots(&Module().calc, kCalcNoValue); }
void ProgramLoggerHost::CalcSetInput(int channel, const SampleValue& v) {
  if (channel >= 0 && channel < kInputChannels) Module().calc.Slots[channel] = v;
}
void ProgramLoggerHost::CalcSetDt(double dt) {
  SampleValue& s = Module().calc.Slots[kDtChannelCode];
  Empty(&s);
  // An interval of 1e99 or more leaves the slot as Empty made it, so formulas see no interval.
  if (dt < 1e99) {
    s.State = kStateValid;
    s.Value = dt;
  }
}
void ProgramLoggerHost::CalcEvaluate(int k, char* text, int size) {
  SampleValue v;
  // Emptied first so that Text is a terminated string whatever the evaluation leaves untouched.
  Empty(&v);
  EvalCalcChannel(&v, &Module().calc, k, 7);
  std::snprintf(text, static_cast<size_t>(size), "%s", v.Text);
}
const char* ProgramLoggerHost::CalcUnit(int k) {
  const CalcDefinition* d = CalcDefinitionAt(k);
  // An index without a definition gives an empty unit, not a null pointer.
  return d ? d->Unit : "";
}
const char* ProgramLoggerHost::CalcLabel(int k) { return CalcChannelLabel(k); }
// The second argument selects the text: 1 the label, 0 the name.
const char* ProgramLoggerHost::InputLabel(int channel) { return InputChannelLabel(channel, 1); }
const char* ProgramLoggerHost::InputName(int channel) { return InputChannelLabel(channel, 0); }
const char* ProgramLoggerHost::LinearisationUnit(int channel) { return FileHost().LinearisationUnit(channel); }
void ProgramLoggerHost::CurrentReading(int channel, SampleValue* out) {
  ProgramRecorderHost().PublishedValue(channel, out);
}
int ProgramLoggerHost::DisplayWidth(int channel) {
  return channel >= 0 && channel < kInputChannels ? ChannelModel().DisplayDigits[channel] : ChannelModel().Digits;
}
char ProgramLoggerHost::DecimalSeparator() { return ::DecimalSeparator(); }
