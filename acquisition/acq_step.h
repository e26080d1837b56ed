// The acquisition step: every timer step that is due polls the instrument
// connection, takes the decoded readings into each input channel's reading
// history, turns the elapsed time into samples on the grid of the sampling
// interval (interval and overall statistics per channel), hands the samples
// to the trigger filter, the recording writer and the live history, and
// publishes changed channel records to the views and the DDE server.
//
// Platform-free: the clock, the connection, the frame collector and the
// windows are reached through AcqStepHost, so tests can play exact timings.
#pragma once

#include <cstdint>

#include "acquisition/live_records.h"
#include "acquisition/rec_trigger.h"
#include "core/model/channel_model.h"
#include "core/formula/formula_engine.h"
#include "core/datafile/mdf_host.h"
#include "core/settings/settings_file.h"

// View modes as the step tells them apart.
enum : int {
  kViewChannelWindows = 1,
  kViewYtRecorder = 2,
  kViewLogger = 3,
  kViewXyRecorder = 4,
  kViewBarDisplay = 5,
};

// Commands the step sends.
enum : int {
  kCmdNewValues = 6001,      // WM_COMMAND to the active view
  kCmdStopRecording = 1011,  // to the main window, argument 1
};

struct AcqStepState {
  // Acquisition clock: absolute seconds since 1990 (BegTime, LastTime,
  // LastPublishTime) and seconds since BegTime (PassLtime).
  double BegTime = 0;
  double LastTime = 0;
  double PassLtime = 0;
  double LastPublishTime = 0;

  int SampleRequests = 0;  // manual-sample presses not yet consumed
  int Paused = 0;
  int ForcePublish = 0;
  int LiveHarmonicsMode = 0;

  int32_t ReadingCount[kInputChannels] = {};
  int32_t StepReadings[kInputChannels] = {};
  int32_t ReadingsSinceSample[kInputChannels] = {};
  int32_t HeldReadings[kInputChannels] = {};
  int32_t Started[kInputChannels] = {};
  uint32_t DeferredNew[kInputChannels] = {};  // 0 or kChangeNew
  uint32_t GotReadingMask = 0;
};
AcqStepState& AcqStep();

// What the step needs from the rest of the program. The defaults reach the
// real modules where they exist and answer "nothing" for the windows; the
// program derives from this class and installs its version.
class AcqStepHost : public RecordTriggerHost {
 public:
  // ---- clock and run state
  virtual double TimeNow();            // GetTimeNow(1)
  double SamplingInterval() override;  // ChannelHost().SamplingInterval()
  virtual int ConnectionType();        // LinkConnectionType()
  virtual int RemoteLinkState();       // Links().RemoteLinkState()
  virtual int IsOnline();              // run state online
  virtual int StoredDataView() { return 0; }
  virtual int ViewMode();          // Settings().View.ViewMode
  virtual int RecordingRunning();  // Recording().recordingFlag
  int RecordsWritten() override;   // Recording().recordCount
  virtual void ClearRecordsWritten();

  // ---- connection and frame collection
  // Polls the family's connection into the receive rings. Returns 0 when the
  // step must end now, else 1 with the ring-overflow mask in *mask.
  virtual int PollConnection(uint32_t* mask);
  // A view of stored data opened during the poll: forget received data.
  virtual void DropReceivedData();
  // One reading of the channel into history position `pos`: 1 or 0 (GetCommByte).
  virtual int CollectReading(int channel, int pos);
  virtual void ResetRepeatState(int channel);      // frame collector's repeat state
  virtual void RestartDisplayFilter(int channel);  // display filter count to -1
  virtual void ClearLastDataTime(int channel);     // the collector's LastDataTime
  // Family I capacitance: the adapter's no-data time in seconds.
  virtual void SetAdapterNoDataTime(double seconds);

  // ---- outputs
  virtual void NotifyView(int viewMode) {}  // WM_COMMAND 6001 to the view's windows
  virtual void PublishDdeValue(int channel) {}
  virtual void StopRecording() {}  // MainWndCommand(1011, 1)
  virtual int XyLiveRingEmpty() { return 1; }
  virtual int CalcChannelCount();

  // ---- live harmonics mode (family R with the bar display)
  virtual int BarDisplayExists() { return 0; }
  virtual int MonitorFftToDataFile() { return 0; }  // saves and restores map entries 10, 11
  virtual void NotifyBarDisplay() {}

  // ---- trigger filter: ContinuousPrinting, ContPrnAddSample and
  // RedrawStatusLine of RecordTriggerHost (nothing by default)
};

AcqStepHost* SetAcqStepHost(AcqStepHost* host);  // nullptr: the defaults
AcqStepHost& AcqHost();

// Makes the live-record buffers and installs the begin-time source of the
// time texts; main initialisation calls it once. 1 ok, 0 out of memory.
int InitAcquisition();
void FreeAcquisition();

void AcquireSamples();
void ResetAcquisition();
void PauseSampling();
void ResumeSampling();
void ClearSampleState();
void ClearIntervalStats(int channel);
void AddReadingToInterval(int channel, int index, double now);
void EmitSample(int channel, int slot, double t);

// Command 9999: one more sample on request.
inline void RequestSample() { ++AcqStep().SampleRequests; }

// The unit key of a function row: quantity row plus 100 times the default
// coupling character; -1 for a row outside the table.
int UnitKey(int range);

// A DataFileHost whose sample queue, begin time and trigger are the live
// ones; the program's host derives from it.
class LiveDataFileHost : public SettingsDataFileHost {
 public:
  double BegTime() override { return AcqStep().BegTime; }
  void SetBegTime(double t) override { AcqStep().BegTime = t; }
  int QueueHead() override;
  int QueueTail() override;
  void SetQueueTail(int tail) override;
  double QueueTime(int slot) override;
  const SampleValue* QueueLine(int channel, int slot, int line) override;
  const SampleValue* QueueLines(int channel, int slot) override;
  bool QueueTable(SampleQueueTable* table) override;
};
