// The recording the view benchmarks run on: 1,000,000 records of 10
// channels (family I), every record with readings different from the record
// before, written and saved with the program's own data-file code and opened
// again as a data file. The folder is MDF_BENCH_DIR (default /tmp).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/settings/settings_file.h"
#include "core/datafile/mdf_save.h"
#include "core/datafile/mdf_writer.h"
#include "core/model/channel_model.h"

namespace bench_recording {

constexpr int kRecords = 1000000;
constexpr int kStep = 149;

inline const char* Folder() {
  const char* folder = std::getenv("MDF_BENCH_DIR");
  return folder ? folder : "/tmp";
}

class BenchHost : public SettingsDataFileHost {
 public:
  int MessageV(unsigned, int textId, va_list) override {
    std::fprintf(stderr, "message %d\n", textId);
    return 1;
  }
  int SaveFileDialog(const char*, const char*, char* out) override {
    std::snprintf(out, 261, "%s/view_bench_saved.mdf", Folder());
    return 1;
  }
  double BegTime() override { return 1e9; }
  void SetBegTime(double) override {}
  int MakeTempFileName(const char* prefix, char* out) override {
    std::snprintf(out, 261, "%s/view_bench_%.3s.tmp", Folder(), prefix);
    FileClose(FileOpenWrite(out, nullptr, 1));
    return 1;
  }
  int WriteFileSettings(const char* path) override {
    FileHandle f = FileOpenWrite(path, nullptr, 1);
    if (f == kNoFile) return -1;
    FileClose(f);
    return 0;
  }
  int QueueHead() override { return head; }
  int QueueTail() override { return tail; }
  void SetQueueTail(int t) override { tail = t; }
  double QueueTime(int slot) override { return times[slot]; }
  const SampleValue* QueueLine(int channel, int slot, int line) override { return &values[slot][channel][line]; }
  int RingSizeSetting() override { return kRecords; }

  int head = 0, tail = 0;
  double times[150] = {};
  SampleValue values[150][10][3] = {};
};

// Records and saves the file, and opens it as a data file.
inline void OpenRecording() {
  auto* h = new BenchHost;
  SetDataFileHost(h);
  ChannelModelState& m = ChannelModel();
  m.Family = kFamilyI;
  M_Init();
  AllocChannelTable();
  for (int c = 0; c < 10; ++c) m.DisplayDigits[c] = 6;
  SetLiveMask(0x3FF);
  Recording() = RecordingInfo{};
  Recording().state = 2;
  if (WriteRecordingRecords(0) != 0) std::abort();
  long k = 0;
  while (k < kRecords) {
    const int n = kRecords - k < kStep ? static_cast<int>(kRecords - k) : kStep;
    for (int i = 0; i < n; ++i) {
      h->times[h->tail] = (k + i) * 0.01;
      // Every record holds new readings, as a live signal gives them, so no
      // record repeats the one before it.
      for (int c = 0; c < 10; ++c)
        for (int l = 0; l < 3; ++l) {
          SampleValue& v = h->values[h->tail][c][l];
          const int x = static_cast<int>(((k + i) * 7 + c * 13 + l * 5) % 1000000);
          v.State = kStateValid;
          v.Range = 4;
          v.DecPos = 4;
          std::snprintf(v.Text, sizeof v.Text, " %04d.%02d", x / 100 % 10000, x % 100);
          v.Mantissa = x;
        }
      h->tail = (h->tail + 1) % 150;
    }
    if (WriteRecordingRecords(n) != 0) std::abort();
    h->head = h->tail;
    k += n;
  }
  if (WriteRecordingRecords(-1) != 0) std::abort();
  if (SaveRecording(nullptr, 0) != kSaveDone) std::abort();
  Recording().state = 1;
  SetFileMask(0x3FF);
  if (GetDataRecord(-1, RecordBuffer(), 0) != 0) std::abort();
}

}  // namespace bench_recording
