/*
 * Feeds the Y-t recorder from the program's recording, live history, trigger and calculated
 * channels. For stored data, ReadRecord loads a record with its decoding parameters into one
 * shared module state, and RecordTime and RecordValue then answer for the record read last. The
 * Sample methods bypass that state and index the live history directly. Formulas use a slot table
 * in the same state: StateAtRecord or ClearSlots comes first, then SetInput and SetDt, then
 * Evaluate. Two such sequences must not be interleaved.
 */
#include "views/yt_data_host.h"

#include <cstring>

#include "acquisition/live_records.h"
#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/datafile/sample_codec.h"
#include "core/formula/calc_channels.h"
#include "core/formula/formula_engine.h"
#include "views/view_state.h"

namespace {

// The fields from codec on describe the record in the buffer and mean nothing before the first
// ReadRecord; until then the null offsets make RecordValue return no value. offsets is borrowed
// from the recording info, not owned.
struct DataHostModule {
  uint8_t record[kMaxRecordBytes] = {};
  CalcState calc = {};
  // The codec of the open data, taken once per record read instead of once
  // per field: the build decodes up to 18 fields of every record.
  SampleCodecFamily codec;
  int fieldKind = 0;
  int fieldLength = 0;
  uint32_t fileMask = 0;
  const int32_t* offsets = nullptr;
};
DataHostModule& Module() {
  static DataHostModule* m = new DataHostModule();
  return *m;
}

// The order matters: the memset would wipe the no-value number if it came second.
void Empty(SampleValue* v) {
  std::memset(v, 0, sizeof *v);
  v->Value = kNoValueNumber;
}

}  // namespace

// The first call creates the host and registers it with the recorder; later calls return the same
// object. It is never deleted, so the registered pointer stays valid.
ProgramYtHost& ProgramRecorderHost() {
  static ProgramYtHost* host = [] {
    auto* h = new ProgramYtHost();
    SetYtRecorderHost(h);
    return h;
  }();
  return *host;
}

// Only state 1 counts as a file; ChannelMask takes the live mask in every other state.
int ProgramYtHost::FileMode() { return Recording().state == 1 ? 1 : 0; }
int ProgramYtHost::ProgramState() { return Recording().state; }
int32_t ProgramYtHost::RecordCount() { return Recording().recordCount; }
// The :: picks the global function; without it the method would call itself.
int32_t ProgramYtHost::ViewPosition() { return ::ViewPosition(); }
void ProgramYtHost::SetViewPosition(int32_t first) { ::ViewPosition() = first; }
YtLiveSource* ProgramYtHost::Live() { return LiveRecords() ? this : nullptr; }

double ProgramYtHost::RecordingInterval() {
  const RecordingInfo& r = Recording();
  if (r.state == 1) return r.fileInterval != 0 ? r.fileInterval : r.settingsInterval;
  return ChannelHost().SamplingInterval();
}
// A negative recording type falls back to the type of the channel family, and if that is negative
// too, to 0.05.
double ProgramYtHost::TypeTimeResolution() {
  const int type = Recording().type >= 0 ? Recording().type : MdfFamilyType(ChannelModel().Family);
  return type >= 0 ? MdfType(type).Unit : 0.05;
}
double ProgramYtHost::FamilyMinInterval() { return ChannelModel().TimeGrid; }
double ProgramYtHost::LiveInterval() { return ChannelHost().SamplingInterval(); }
// A countdown of 0 already counts as fired; only negative values mean no trigger.
int ProgramYtHost::TriggerFired() { return FileHost().Trigger().Countdown >= 0 ? 1 : 0; }
int32_t ProgramYtHost::TriggerRecord() {
  return TriggerFired() ? FileHost().Trigger().EventRecordIndex : -1;
}
int ProgramYtHost::TriggerChannel() { return FileHost().Trigger().EventChannel; }
int ProgramYtHost::RecordingRunning() { return recording; }
uint32_t ProgramYtHost::ChannelMask() { return FileMode() ? FileMask() : LiveMask(); }
int ProgramYtHost::TypeIndex() { return Recording().type; }
int ProgramYtHost::ChannelsPerBlock() { return Recording().lChn; }
int ProgramYtHost::BlockCount() { return Recording().bNum; }
void ProgramYtHost::PostCloseData() {
  if (postClose) postClose();
}
void ProgramYtHost::SetWaitCursor(int on) {
  if (waitCursor) waitCursor(on);
}

// A negative n returns before anything is touched, so the previous record stays current. Otherwise
// the parameters are refreshed whatever the read returned, so check the result before using the
// values.
int ProgramYtHost::ReadRecord(int32_t n) {
  if (n < 0) return 0;
  // Wide reads: the plot build walks the window forward.
  const int got = GetDataRecord(n, Module().record, 1);
  DataHostModule& m = Module();
  const RecordingInfo& r = Recording();
  m.codec = CurrentCodecFamily();
  m.fieldKind = MdfFieldKind(r.type);
  m.fieldLength = r.fieldLength;
  m.fileMask = FileMask();
  m.offsets = r.fieldOffsets;
  return got;
}
double ProgramYtHost::RecordTime() { return GetRecordTime(Module().record); }
void ProgramYtHost::RecordValue(int channel, int sub, ::SampleValue* out) {
  DataHostModule& m = Module();
  if (channel < 0 || channel >= kInputChannels || sub < 0 || sub > 2 || !m.offsets ||
      !(m.fileMask & (1u << channel))) {
    Empty(out);
    return;
  }
  // The sub-values of a channel lie one after another: with offset 10 and field length 4, sub 2
  // starts at byte 18.
  const int offset = m.offsets[channel] + sub * m.fieldLength;
  // A field may end exactly at the buffer's end. After a failed decode, Empty overwrites whatever
  // was left in out.
  if (offset < 0 || offset + m.fieldLength > kMaxRecordBytes ||
      DecodeSampleField(out, m.record + offset, m.fieldKind, m.codec) != 0)
    Empty(out);
}

int ProgramYtHost::SampleCount() { return LiveRecords() ? kLiveHistoryLength : 0; }
double ProgramYtHost::SampleTime(int i) {
  if (!LiveRecords() || i < 0 || i >= kLiveHistoryLength) return -1.0;
  return LiveSampleHistory().Times[i].Time;
}
int ProgramYtHost::SampleTriggerMark(int i) {
  if (!LiveRecords() || i < 0 || i >= kLiveHistoryLength) return 0;
  return LiveSampleHistory().Times[i].TrigMark;
}
// Emptied first, so each early return yields no value and members not copied below stay zero.
void ProgramYtHost::SampleAt(int i, int channel, int sub, ::SampleValue* out) {
  Empty(out);
  if (!LiveRecords() || i < 0 || i >= kLiveHistoryLength || channel < 0 || channel >= kInputChannels || sub < 0 ||
      sub > 2)
    return;
  const HistoryValue& h = LiveSampleHistory().Values[channel][i][sub];
  out->Value = h.Value;
  out->State = h.State;
  out->Range = h.Range;
  out->Coupling = h.Coupling;
  out->DecPos = h.DecPos;
}
void ProgramYtHost::PublishedValue(int channel, ::SampleValue* out) {
  Empty(out);
  ChannelModelState& m = ChannelModel();
  if (m.Channels && channel >= 0 && channel < kInputChannels) *out = m.Channels->Published(channel).Slots[kSlotMean];
}

int ProgramYtHost::Count() { return CalcChannelCount(); }
int32_t ProgramYtHost::InputMask(int k) { return CalcInputMask(k); }
int ProgramYtHost::StateAtRecord(int32_t n) {
  double last = 0;
  return CalcStateAtRecord(n, &Module().calc, &last);
}
void ProgramYtHost::ClearSlots() { ClearCalcSlots(&Module().calc, kCalcNoValue); }
void ProgramYtHost::SetInput(int channel, const ::SampleValue& v) {
  if (channel >= 0 && channel < kInputChannels) Module().calc.Slots[channel] = v;
}
// The time step travels as an extra slot beside the inputs. A dt of 0.5 becomes a valid 0.5, while
// 1e99, anything larger or NaN leaves the slot without a value.
void ProgramYtHost::SetDt(double dt) {
  ::SampleValue& s = Module().calc.Slots[kDtChannelCode];
  Empty(&s);
  if (dt < 1e99) {
    s.State = kStateValid;
    s.Value = dt;
  }
}
void ProgramYtHost::Evaluate(int k, ::SampleValue* out) {
  Empty(out);
  EvalCalcChannel(out, &Module().calc, k, 7);
}
const char* ProgramYtHost::Unit(int k) {
  const CalcDefinition* d = CalcDefinitionAt(k);
  return d ? d->Unit : "";
}
