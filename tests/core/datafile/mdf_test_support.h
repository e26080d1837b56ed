// Shared fixture of the recorded-data file tests: a host that records message
// boxes by text id, answers the save dialog with a prepared name, supplies a
// sample queue and keeps temporary files in the test's folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/model/channel_model.h"
#include "core/model/interval_text.h"
#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/settings/settings_file.h"
#include "core/datafile/mdf_writer.h"
#include "core/model/time_base.h"
#include "tests/test_support.h"

namespace mdf_test {

class TestHost : public SettingsDataFileHost {
 public:
  explicit TestHost(const std::string& folder) : folder_(folder) {}

  int MessageV(unsigned type, int textId, va_list args) override {
    messages.push_back(textId);
    // The message's arguments as a format given for its id formats them.
    char text[512] = "";
    const auto format = formats.find(textId);
    if (format != formats.end()) std::vsnprintf(text, sizeof text, format->second.c_str(), args);
    texts.push_back(text);
    if (!answers.empty()) {
      const int next = answers.front();
      answers.erase(answers.begin());
      return next;
    }
    return answer;
  }
  int SaveFileDialog(const char* extension, const char* initial, char* out) override {
    if (saveDialogs == 0 || saveNames.empty()) {
      out[0] = 0;
      return 0;
    }
    if (saveDialogs > 0) --saveDialogs;
    std::snprintf(out, 261, "%s", saveNames.front().c_str());
    if (saveNames.size() > 1) saveNames.erase(saveNames.begin());
    return 1;
  }
  int OpenFileDialog(const char* extension, char* out) override {
    std::snprintf(out, 261, "%s", openName.c_str());
    return !openName.empty();
  }
  double BegTime() override { return begTime; }
  void SetBegTime(double t) override { begTime = t; }
  int TempFolder(char* out) override {
    if (noTempFolder) return 0;  // the system names none
    std::snprintf(out, 260, "%s", folder_.c_str());
    return 1;
  }
  int MakeTempFileName(const char* prefix, char* out) override {
    if (tempNamesFail) return 0;  // a temporary folder that takes no file
    std::snprintf(out, 261, "%s/%.3s%d.TMP", folder_.c_str(), prefix, ++tempNumber);
    vt_test::WriteBytes(out, "");
    return tempNumber;
  }
  int64_t FreeDiskBytes(const char* path) override { return freeBytes; }
  bool tempNamesFail = false;
  bool noTempFolder = false;
  // Temporary files cannot be deleted, with this system error, while it is
  // not 0 (a drive that turned read-only, say).
  int DeleteTempFile(const char* path) override {
    if (!deleteError) return SettingsDataFileHost::DeleteTempFile(path);
    NoteFileError(deleteError);
    return 0;
  }
  unsigned long deleteError = 0;
  // The program folder is the test's folder.
  void ProgramFolder(char* out) override { std::snprintf(out, kMaxPath, "%s/", folder_.c_str()); }
  int QueueHead() override { return head; }
  int QueueTail() override { return tail; }
  void SetQueueTail(int t) override { tail = t; }
  double QueueTime(int slot) override { return times[slot]; }
  const SampleValue* QueueLine(int channel, int slot, int line) override {
    return &lines[channel][slot][line];
  }
  // The lines side by side, as the program's host gives them, when asked.
  const SampleValue* QueueLines(int channel, int slot) override {
    return linesSideBySide ? lines[channel][slot] : nullptr;
  }
  // The lines as one table, as the program's host gives them, when asked.
  bool QueueTable(SampleQueueTable* table) override {
    if (!linesInTable) return false;
    table->lines = reinterpret_cast<const char*>(lines);
    table->channelStride = sizeof lines[0];
    table->slotStride = sizeof lines[0][0];
    return true;
  }
  RecordingTriggerState& Trigger() override { return trigger; }
  AutoRecordSetup& AutoSetup() override { return autoSetup; }
  int RingSizeSetting() override { return ringSize; }
  void RequestClose() override { posted.push_back(1004); }  // File > Close
  // What a cut tells the views, in order.
  void ResetRecorderTimeAxis() override { viewCalls.push_back("axis"); }
  void RecreateViewWindows() override { viewCalls.push_back("views"); }
  void MoveFirstShownRecord(int by) override { viewCalls.push_back("move " + std::to_string(by)); }

  // Puts n samples into the queue from its current tail; sample k of the
  // whole recording has the time k * 0.5 s and channel c the value
  // (k + 1) * 10 + c with one decimal.
  void Queue(int n) {
    for (int i = 0; i < n; ++i) {
      const int slot = tail;
      times[slot] = sampleNumber * 0.5;
      for (int c = 0; c < 10; ++c)
        for (int line = 0; line < 3; ++line) lines[c][slot][line] = Sample(sampleNumber, c, line);
      ++sampleNumber;
      tail = (tail + 1) % 150;
    }
  }
  void Drain() { head = tail; }

  // A valid sample with the text " 0NNN.NN" on range 4 (" V" DC of family
  // I), for channel 2 on range 3 ("mV" DC).
  static SampleValue Sample(int k, int channel, int line) {
    SampleValue v = {};
    v.State = kStateValid;
    v.Range = channel == 2 ? 3 : 4;
    v.Coupling = 'D';
    v.DecPos = 4;
    const long mantissa = ((k + 1) * 10L + channel) * 100 + line;
    v.Mantissa = static_cast<int32_t>(mantissa % 300000);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%06ld", mantissa % 300000);
    std::snprintf(v.Text, sizeof v.Text, " %.4s.%.2s", digits, digits + 4);
    return v;
  }

  std::vector<int> messages;
  std::vector<std::string> texts;     // formatted with `formats`, else empty
  std::map<int, std::string> formats;  // printf formats of message ids
  std::vector<int> posted;
  std::vector<std::string> viewCalls;
  int answer = kIdOk;
  std::vector<int> answers;  // given first, one a message, before `answer`
  std::vector<std::string> saveNames;
  int saveDialogs = -1;  // dialogs answered before the others are cancelled; -1 all
  std::string openName;
  double begTime = 1000000000.0;  // 2021-09-09 01:46:40
  int64_t freeBytes = -1;
  int head = 0, tail = 0;
  long sampleNumber = 0;
  double times[151] = {};
  SampleValue lines[10][151][3] = {};
  bool linesSideBySide = false;
  bool linesInTable = false;
  RecordingTriggerState trigger;
  AutoRecordSetup autoSetup;
  int ringSize = 1000;
  int tempNumber = 0;

 private:
  std::string folder_;
};

// Readings of every kind a table meets, repeated over runs of records and
// changing between them: plain and negative values on volts and millivolts,
// the linearisation range, overloads, readings without a value, other
// decimal positions, readings that round up when cut to fewer digits, and
// one text under several decimal positions, ranges and states.
inline SampleValue MixedSample(uint64_t r, int lut) {
  SampleValue v = {};
  v.State = kStateValid;
  v.Coupling = 'D';
  const int kind = static_cast<int>(r % 11);
  v.Range = kind == 1 || (kind == 8 && (r >> 12) % 2) ? 3 : kind == 2 ? lut : kind == 3 ? 1 : 4;
  v.DecPos = 1 + static_cast<int>((r >> 8) % 6);
  const long digits = static_cast<long>((r >> 16) % 1000000);
  char text[16];
  std::snprintf(text, sizeof text, "%06ld", digits);
  std::string shown = text;
  if (v.DecPos < 6) shown.insert(static_cast<size_t>(v.DecPos), ".");
  shown.insert(0, (r >> 40) % 3 == 0 ? "-" : " ");
  if (kind == 4) shown = " 999999";
  // One text under other decimal positions, ranges and states.
  if (kind >= 8) shown = " 0012.34";
  if (kind == 5) v.State = kStateOverload;
  if (kind == 6) v.State = kStateNoValue;
  if (kind == 7 || (kind == 10 && (r >> 12) % 2)) v.State = kStateEmpty;
  if (kind == 9 && (r >> 12) % 2) v.State = kStateOverload;
  std::snprintf(v.Text, sizeof v.Text, "%s", shown.c_str());
  v.Mantissa = static_cast<int32_t>(digits);
  return v;
}

// Family I (six digits), a channel table, a test host and a fresh file state.
class MdfFixture : public testing::Test {
 protected:
  void SetUp() override {
    host = std::make_unique<TestHost>(dir.Path());
    previous = SetDataFileHost(host.get());
    ChannelModelState& m = ChannelModel();
    m.Family = kFamilyI;
    M_Init();
    if (!m.Channels) AllocChannelTable();
    for (int i = 0; i < 10; ++i) m.DisplayDigits[i] = 6;
    Recording() = RecordingInfo{};
    RecordingWriter().pendingCount = 0;
    SetLiveMask(0x7);
    SetFileMask(0);
    host->trigger = RecordingTriggerState{};
  }
  void TearDown() override {
    RecordSource(-1, 0, 0, 0);
    RecordSource(-2, 0, 0, 0);
    DropRecordCache();
    SetDataFileHost(previous);
    // Reading a header installs the data file's interval bounds; the tests
    // of other modules expect the default.
    SetIntervalLimits(IntervalLimits());
  }

  // A new recording's state: no file state, no pending records, the queue
  // and the samples from the start, no messages.
  void FreshRecording() {
    Recording() = RecordingInfo{};
    RecordingWriter().pendingCount = 0;
    host->head = host->tail = 0;
    host->sampleNumber = 0;
    host->messages.clear();
    host->texts.clear();
  }

  // Main value (line 1) of a channel in logical record n, as a mantissa.
  int32_t MainValue(int n, int channel) {
    uint8_t record[kMaxRecordBytes];
    EXPECT_EQ(GetDataRecord(n, record, 1), 1) << n;
    SampleValue v = {};
    EXPECT_EQ(DecodeSampleField(&v, record + Recording().fieldOffsets[channel] + Recording().fieldLength), 0);
    return v.Mantissa;
  }
  double TimeOf(int n) {
    uint8_t record[kMaxRecordBytes];
    EXPECT_EQ(GetDataRecord(n, record, 1), 1) << n;
    return GetRecordTime(record);
  }
  // The main value the host gives sample k of a channel.
  static int32_t Expected(long sample, int channel) { return TestHost::Sample(sample, channel, 1).Mantissa; }

  // Records `count` samples into a new recording with a ring of `ring`
  // records, in write steps of at most `step` samples, and finishes it.
  void Record(int ring, int count, int step = 100) {
    host->ringSize = ring;
    Recording().state = 2;
    ASSERT_EQ(WriteRecordingRecords(0), 0);
    Recording().recordingFlag = 1;
    for (int done = 0; done < count;) {
      const int n = std::min(step, count - done);
      host->Queue(n);
      ASSERT_EQ(WriteRecordingRecords(n), 0);
      host->Drain();
      done += n;
    }
    ASSERT_EQ(WriteRecordingRecords(-1), 0);
  }

  // Records `count` samples of mixed readings (MixedSample; each channel
  // keeps its reading for a while, some for long runs) into a new recording
  // with a ring of `count` records, and finishes it. The readings of sample
  // k, channel c and line l are samples[(k * 10 + c) * 3 + l].
  void RecordMixed(int count, std::vector<SampleValue>* samples) {
    host->ringSize = count;
    Recording().state = 2;
    ASSERT_EQ(WriteRecordingRecords(0), 0);
    const int lut = ChannelModel().FunctionCount - 1;
    uint64_t state = 0x2545F4914F6CDD1Dull;
    uint64_t current[10] = {};
    for (int done = 0; done < count;) {
      const int n = std::min(100, count - done);
      host->Queue(n);
      for (int i = 0; i < n; ++i) {
        const int slot = (host->head + i) % 150;
        for (int c = 0; c < 10; ++c) {
          state ^= state << 13;
          state ^= state >> 7;
          state ^= state << 17;
          if (state % (c + 2) == 0) current[c] = state;
          for (int line = 0; line < 3; ++line) {
            host->lines[c][slot][line] = MixedSample(current[c] + line, lut);
            samples->push_back(host->lines[c][slot][line]);
          }
        }
      }
      ASSERT_EQ(WriteRecordingRecords(n), 0);
      host->Drain();
      done += n;
    }
    ASSERT_EQ(WriteRecordingRecords(-1), 0);
  }

  // Opens a data file as the open command does (state 1).
  int Open(const std::string& path) {
    host->openName = path;
    Recording().state = 0;
    if (OpenDataFile(0) != 1) return 0;
    Recording().state = 1;
    return GetDataRecord(-1, RecordBuffer(), 0) == 0;
  }

  vt_test::TempDir dir;
  std::unique_ptr<TestHost> host;
  DataFileHost* previous = nullptr;
};

}  // namespace mdf_test
