// The recording trigger and change filter: while a recording runs, every
// acquisition step passes its queued samples through SelectSamplesToRecord,
// which decides which of them become records. The trigger waits for a start
// time or for a channel leaving (or entering) the band between its limits and
// then lets a set number of records follow; the record-while modes record
// only outside (or inside) the band; the change filter holds back samples
// that differ too little from the last recorded one.
//
// The trigger's mode, countdown and event are the recording's
// RecordingTriggerState (FileHost().Trigger()), which the recording writer
// counts down; the limits are the channels' alarm limits ("lalarm",
// "halarm") and the change threshold the "hyst" setting.
#pragma once

#include <cstdint>

#include "core/formula/formula_engine.h"
#include "core/model/channel_model.h"

enum : int {
  kTriggerOff = 0,
  kTriggerOutside = 1,       // start when a value is outside the band
  kTriggerInside = 2,        // start when every value is inside the band
  kRecordWhileOutside = 3,
  kRecordWhileInside = 4,
  kTriggerChangeOutside = 5, // start when the change since the last record is outside
};

struct TriggerSettingsRecord {
  int32_t PreTrigger = 0;   // percentage of the recording before the trigger, 0..100
  double StartTime = 0;     // absolute seconds since 1990; 0 = none
};
TriggerSettingsRecord& TriggerSettings();

// The sample held back by the change filter; its lines are the channels'
// PreTrigger lines.
struct HeldSampleRecord {
  int Held = 0;
  double Time = 0;          // seconds since BegTime
};
HeldSampleRecord& HeldSample();

// What the trigger filter needs of the acquisition step: the sampling
// interval, the records written so far, the continuous printing and the
// status line. The step's host (AcqStepHost) is one.
class RecordTriggerHost {
 public:
  virtual ~RecordTriggerHost() = default;
  virtual double SamplingInterval() = 0;
  virtual int RecordsWritten() = 0;
  virtual int ContinuousPrinting() { return 0; }
  virtual void ContPrnAddSample(CalcState* state, double time) {}
  virtual void RedrawStatusLine() {}
};

// Walks the queue from head to tail, keeps the accepted samples in order
// from the head on and sets the tail after the last one; returns their count.
// begTime: the measurement's begin time, to which the queue's times are
// relative.
int SelectSamplesToRecord(RecordTriggerHost& host, double begTime);
// 0 no change, 1 a change, 2 a large change of the queued sample's main value
// against the channel's last recorded one.
int ClassifySampleChange(int channel, int queuePos);
// Limit condition k (0 low, 1 high) of a channel for a sample: -1 does not
// take part, 0 inside, 1 outside. `last` is the last recorded line (mode 5).
int LimitCondition(int channel, const SampleValue& sample, int k, int mode, const SampleValue& last);
// Drops the held sample.
void DropHeldSample();
