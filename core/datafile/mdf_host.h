// What the recorded-data file code needs from the rest of the main program:
// message boxes by text id, file dialogs, the time base, the text part of data
// files, the measurement's begin time, the sample queue and trigger of a
// running recording, and a few notifications to the views. The main program
// installs its implementation with SetDataFileHost; the default that is
// active until then answers plainly (no user, no windows) so that the file
// code runs on its own.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "core/model/channel_model.h"

// The trigger state a recording reads and updates (TriggerCountdown and
// TriggerEvent of the recording trigger).
struct RecordingTriggerState {
  int32_t Countdown = -1;     // -1 armed (no trigger yet), 0 fired and done, > 0 samples left
  int32_t Mode = 0;           // trigger mode of the recording set-up
  int32_t EventChannel = -1;  // channel that fired; -1 the start-time trigger
  int32_t EventKind = 0;
  int32_t EventRecordIndex = 0;  // records before the trigger sample
  double EventTime = 0;          // seconds since 1990
};

// The automatic file series of the recording set-up.
struct AutoRecordSetup {
  int32_t AutoNaming = 0;    // automatic file names on
  int32_t FilesToWrite = 0;  // files still to write; negated once the series started
  int32_t FileNumber = 0;    // number of the current automatic file
  int32_t DbaseTwin = 0;     // a dBASE table accompanies the series
  int32_t AskBeforeReducing = 0;
  int32_t NumberReduced = 0;
  char Folder[261] = ".\\";  // "autodir"
  char BaseName[261] = "";   // "autoname"
};

// Where a host keeps the queued lines: the three lines of channel c at slot s
// lie side by side from lines + c * channelStride + s * slotStride (strides in
// bytes; a stride may be 0 when the lines do not change with the slot).
struct SampleQueueTable {
  const char* lines = nullptr;
  ptrdiff_t channelStride = 0;
  ptrdiff_t slotStride = 0;
  const SampleValue* At(int channel, int slot) const {
    return reinterpret_cast<const SampleValue*>(lines + channel * channelStride + slot * slotStride);
  }
};

class DataFileHost {
 public:
  virtual ~DataFileHost() = default;

  // Message box by text id with printf-style arguments; returns the answer.
  virtual int MessageV(unsigned type, int textId, va_list args);

  // File dialogs: 1 with a chosen name in out (260 characters), 0 cancelled.
  virtual int OpenFileDialog(const char* extension, char* out);
  virtual int SaveFileDialog(const char* extension, const char* initial, char* out);

  // Begin time of the measurement (BegTime of the acquisition).
  virtual double BegTime();
  virtual void SetBegTime(double t);

  // Text part of data files: see ReadFileSettings and WriteFileSettings.
  virtual int ReadFileSettings(const char* path);
  virtual int WriteFileSettings(const char* path);

  // Display text of a decoded sample with a channel's display digits.
  virtual void FormatSampleValue(SampleValue* sample, int width);

  // A temporary file name with the prefix in the system's temporary folder
  // (in the current folder when the system names none); the empty file is
  // created. The number used, 0 on failure.
  virtual int MakeTempFileName(const char* prefix, char* out);
  // The system's temporary folder (kMaxPath characters, ending with a
  // separator), in the system's code page as the system gives it; 0 when
  // unknown.
  virtual int TempFolder(char* out);
  // Deletes a temporary file of the program's own: 1 done, else 0 with the
  // system's reason for FileErrorText.
  virtual int DeleteTempFile(const char* path);
  // Free bytes on the drive of a path; -1 when unknown.
  virtual int64_t FreeDiskBytes(const char* path);

  // Live recording: the sample queue, the trigger and the set-up.
  virtual int QueueHead();
  virtual int QueueTail();
  virtual void SetQueueTail(int tail);
  virtual double QueueTime(int slot);
  virtual const SampleValue* QueueLine(int channel, int slot, int line);
  // The three lines of a channel at a queue slot side by side, as QueueLine
  // gives them one by one; null when the host keeps them apart (the writer
  // then asks for each line).
  virtual const SampleValue* QueueLines(int channel, int slot) { return nullptr; }
  // The lines of every channel and queue slot as one table, for a writer that
  // reads many slots in a row: false when the host has no such table (the
  // writer then asks QueueLines, or QueueLine). The table stays valid until
  // the queue is changed; SampleQueueTable::At gives what QueueLines gives.
  virtual bool QueueTable(SampleQueueTable* table) { return false; }
  virtual RecordingTriggerState& Trigger();
  virtual AutoRecordSetup& AutoSetup();
  virtual int RingSizeSetting();  // the "size" setting: records of a recording

  // Notifications and small services of other modules.
  virtual void ClearViewFileFlag() {}    // per-file state of the views
  virtual void SetLoggerTwoColumns() {}  // type 7 files
  // Name k (0..49) of the channel name table, cut to its 30 characters.
  virtual void SetStoredChannelName(int k, const char* name);
  virtual void DropCalcCheckpoints() {}
  virtual void RedrawViews() {}
  // After a cut: the Y-t time axis for the new length, the views' first
  // shown record behind the -by records dropped from the front (by < 0),
  // and the view windows made again.
  virtual void ResetRecorderTimeAxis() {}
  virtual void RecreateViewWindows() {}
  virtual void MoveFirstShownRecord(int by) {}
  // Asks the program to close the open recording once the current command
  // is done (the File > Close command posted to the main window).
  virtual void RequestClose() {}
  virtual void SetWaitCursor(int on) {}
  // The unit that input channel `channel` shows while its reading is in the
  // linearisation-table function: its table's label ("" for others).
  virtual const char* LinearisationUnit(int channel);
  virtual int DemoShowTextInput() { return 0; }  // demo show wants the text dialog
  virtual int TextInputDialog(char* out) { return 0; }
  virtual void ProgramFolder(char* out);
};

// Installs the program's host (nullptr: the default); returns the old one.
DataFileHost* SetDataFileHost(DataFileHost* host);
DataFileHost& FileHost();

// Message box by text id through the host.
int DataFileMessage(unsigned type, int textId, ...);
