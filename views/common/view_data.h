// Where the recorders' and the logger's data comes from: the records of the
// open recording, the live history of the acquisition and the calculated
// channels, each behind an interface that the program binds to its data and
// a test to its own records. The host installed here is the one every view
// reads through.
#pragma once

#include <cstdint>

#include "core/datafile/sample_codec.h"
#include "core/model/channel_model.h"

// The minimum and maximum sub-values of input channels over a run of
// records, as the plot build folds the records between two points: each
// field with a value (or, when it has none, the record's mean in its place)
// replaces the minimum when lower and the maximum when higher, the first of
// equal ones staying; a field without a value marks a gap.
struct YtRecordFold {
  uint32_t Channels = 0;  // in: the input channels to fold (bit c)
  bool MeanGaps = false;  // in: mark the records whose mean has no value
  // in/out: state kStateEmpty until a value came.
  SampleNumber Min[kInputChannels], Max[kInputChannels];
  uint8_t Gap[kInputChannels][3] = {};  // out: 1 where a record had no value
  int32_t LastRead = -1;                // out: the record read last
};

// The records of the open recording, one at a time.
class YtRecordSource {
 public:
  virtual ~YtRecordSource() = default;
  // Record n into the source's buffer: 1 read, 0 past the end or missing,
  // negative on a read error.
  virtual int ReadRecord(int32_t n) = 0;
  // Time of the record read last, seconds since the start of the recording.
  virtual double RecordTime() = 0;
  // Sub-value s (0 minimum, 1 mean, 2 maximum) of input channel c of the
  // record read last: 0 when the field was decoded (an empty field gives
  // state 0 too), -1 when it could not be decoded (out is then empty).
  virtual int RecordValue(int channel, int sub, SampleValue* out) = 0;
  // The sub-values of `subs` (bit s for sub-value s) of input channel c
  // into out[s]; the others are left alone. One call per channel for
  // sources that can do better than three.
  virtual void RecordValues(int channel, int subs, SampleValue* out) {
    for (int s = 0; s < 3; ++s)
      if (subs & (1 << s)) RecordValue(channel, s, &out[s]);
  }
  // Bit c set: the three fields of input channel c in the record read last
  // are the same bytes as in the record the read before it gave (both reads
  // gave a record). 0 when the source cannot tell.
  virtual uint32_t RepeatedChannels() { return 0; }
  // The number and state of the sub-values of `subs` of input channel c, as
  // RecordValues gives them, into out[s]; the others are left alone. The
  // minimum and maximum traces need no more of the many records they read.
  virtual void RecordNumbers(int channel, int subs, SampleNumber* out) {
    SampleValue v[3];
    RecordValues(channel, subs, v);
    for (int s = 0; s < 3; ++s)
      if (subs & (1 << s)) out[s] = {v[s].Value, v[s].Mantissa, v[s].State};
  }
  // Folds records from .. to - 1 into `fold`; records that are missing are
  // passed over. 1, or negative when record fold->LastRead failed to read
  // (the fold then holds the records before it). This one reads record by
  // record through ReadRecord and RecordNumbers; a source that can read a
  // run of records faster gives the same fold.
  virtual int FoldRecords(int32_t from, int32_t to, YtRecordFold* fold);
};

// One record into `fold`: the record `source` read last. previousTaken: the
// record read before it went into this fold too, so that the channels whose
// fields repeat it (RepeatedChannels) change nothing and are passed over.
void FoldRecordNumbers(YtRecordSource* source, YtRecordFold* fold, bool previousTaken);

// The samples of the live history, oldest first.
class YtLiveSource {
 public:
  virtual ~YtLiveSource() = default;
  virtual int SampleCount() = 0;  // entries of the history (160)
  virtual double SampleTime(int i) = 0;  // negative: empty entry
  virtual int SampleTriggerMark(int i) = 0;
  virtual void SampleAt(int i, int channel, int sub, SampleValue* out) = 0;
  // Published value of an input channel (the first sample before any history).
  virtual void PublishedValue(int channel, ::SampleValue* out) = 0;
};

// Calculated channels as the recorder evaluates them.
class YtCalcSource {
 public:
  virtual ~YtCalcSource() = default;
  virtual int Count() = 0;
  virtual int32_t InputMask(int k) = 0;  // bits 0..9 inputs, 10 DT, 11 + k running sums
  // State before record n of the open data and the time the first DT counts
  // from; 1 ok, 0 failed.
  virtual int StateAtRecord(int32_t n) = 0;
  virtual void ClearSlots() = 0;          // all slots to "no value"
  virtual void SetInput(int channel, const SampleValue& v) = 0;
  virtual void SetDt(double dt) = 0;      // 1e100 unset
  // Evaluates channel k on the state: the result with its decimal position
  // and exponent.
  virtual void Evaluate(int k, SampleValue* out) = 0;
  virtual const char* Unit(int k) = 0;
};

class YtRecorderHost {
 public:
  virtual ~YtRecorderHost() = default;
  virtual int FileMode() = 0;  // 1: the views show the data file
  virtual int ProgramState() { return FileMode() ? 1 : 2; }  // 0 idle, 1 file, 2 online
  virtual int32_t RecordCount() = 0;  // negative: a recording not saved yet
  virtual int32_t ViewPosition() = 0;
  virtual void SetViewPosition(int32_t first) = 0;
  virtual YtRecordSource* Records() = 0;
  virtual YtLiveSource* Live() { return nullptr; }
  virtual YtCalcSource* Calc() { return nullptr; }
  virtual double RecordingInterval() = 0;  // 0 none
  virtual double TypeTimeResolution() = 0;
  virtual double FamilyMinInterval() = 0;
  virtual double LiveInterval() { return RecordingInterval(); }  // the "rate" setting
  virtual int TriggerFired() { return 0; }
  virtual int32_t TriggerRecord() { return -1; }  // absolute record number
  virtual int TriggerChannel() { return -1; }
  virtual int RecordingRunning() { return 0; }
  virtual uint32_t ChannelMask() = 0;  // inputs of the shown data
  virtual int TypeIndex() { return 15; }
  virtual int ChannelsPerBlock() { return 2; }
  virtual int BlockCount() { return 1; }
  virtual void PostCloseData() {}  // command 1004 to the main window
  virtual void SetWaitCursor(int) {}
};

// Installs the program's host (nullptr: none). Returns the old one.
YtRecorderHost* SetYtRecorderHost(YtRecorderHost* host);
YtRecorderHost* YtHost();
