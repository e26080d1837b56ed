// Records a small data file with the program's own file code, exports it to
// a dBASE table and writes beside it the values that went in, one line per
// table record, so that an independent dBASE reader can check the table.
// Usage: make_table <folder>; writes <folder>/REC.DBF and <folder>/expected.txt.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/model/channel_model.h"
#include "core/datafile/dbase_file.h"
#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/settings/settings_file.h"
#include "core/datafile/mdf_save.h"
#include "core/datafile/mdf_writer.h"
#include "core/model/sample_text.h"
#include "core/model/time_base.h"

namespace {

constexpr int kSamples = 120;
constexpr uint32_t kChannels = 0x20B;  // channels 1, 2, 4 and 10

class Host : public SettingsDataFileHost {
 public:
  explicit Host(std::string folder) : folder_(std::move(folder)) {}
  int MessageV(unsigned type, int textId, va_list args) override {
    std::fprintf(stderr, "message %d\n", textId);
    return 1;
  }
  int SaveFileDialog(const char*, const char*, char* out) override {
    std::snprintf(out, 261, "%s/REC.MDF", folder_.c_str());
    return 1;
  }
  double BegTime() override { return 1e9; }
  void SetBegTime(double) override {}
  int MakeTempFileName(const char* prefix, char* out) override {
    std::snprintf(out, 261, "%s/%.3s.TMP", folder_.c_str(), prefix);
    FileClose(FileOpenWrite(out, nullptr, 1));
    return 1;
  }
  int QueueHead() override { return head; }
  int QueueTail() override { return tail; }
  void SetQueueTail(int t) override { tail = t; }
  double QueueTime(int slot) override { return times[slot]; }
  const SampleValue* QueueLine(int channel, int slot, int line) override { return &values[channel][slot]; }
  AutoRecordSetup& AutoSetup() override { return setup; }
  int RingSizeSetting() override { return kSamples; }

  int head = 0, tail = 0;
  double times[150] = {};
  SampleValue values[10][150] = {};
  AutoRecordSetup setup;

 private:
  std::string folder_;
};

// Channel c of sample k: a signed millivolt or volt reading, every 17th an
// overload, every 23rd no value.
SampleValue Reading(int k, int c) {
  SampleValue v = {};
  v.Range = c == 1 ? 3 : 4;  // "mV" DC or " V" DC of family I
  v.Coupling = 'D';
  if (k % 17 == 16 && c == 0) {
    v.State = kStateOverload;
    v.Mantissa = kMantissaOverload;
    std::snprintf(v.Text, sizeof v.Text, " OL");
    return v;
  }
  if (k % 23 == 22 && c == 3) {
    v.State = kStateNoValue;
    return v;
  }
  v.State = kStateValid;
  v.DecPos = 3;
  const int m = (k * 731 + c * 97) % 250000;
  v.Mantissa = (k % 2) ? -m : m;
  char digits[8];
  std::snprintf(digits, sizeof digits, "%06d", m);
  std::snprintf(v.Text, sizeof v.Text, "%c%.3s.%.3s", (k % 2) ? '-' : ' ', digits, digits + 3);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string folder = argv[1];
  Host host(folder);
  SetDataFileHost(&host);
  ChannelModelState& model = ChannelModel();
  model.Family = kFamilyI;
  M_Init();
  AllocChannelTable();
  for (int c = 0; c < 10; ++c) model.DisplayDigits[c] = 6;
  SetLiveMask(kChannels);
  ChannelHost().SetSamplingInterval(0.5);
  std::snprintf(host.setup.BaseName, sizeof host.setup.BaseName, "A_LONG_SERIES_NAME_OF_20");
  host.setup.FileNumber = 42;

  Recording().state = 2;
  if (WriteRecordingRecords(0) != 0) return 1;
  for (int k = 0; k < kSamples;) {
    const int n = kSamples - k < 100 ? kSamples - k : 100;
    for (int i = 0; i < n; ++i, ++k) {
      host.times[host.tail] = k * 0.5;
      for (int c = 0; c < 10; ++c) host.values[c][host.tail] = Reading(k, c);
      host.tail = (host.tail + 1) % 150;
    }
    if (WriteRecordingRecords(n) != 0) return 1;
    host.head = host.tail;
  }
  if (WriteRecordingRecords(-1) != 0) return 1;
  if (SaveRecording(nullptr, 0) != kSaveDone) return 1;
  host.setup.BaseName[0] = 0;
  Recording().state = 1;
  if (GetDataRecord(-1, RecordBuffer(), 0) != 0) return 1;
  std::snprintf(host.setup.BaseName, sizeof host.setup.BaseName, "A_LONG_SERIES_NAME_OF_20");
  const std::string table = folder + "/REC.DBF";
  if (!DbfExportRecording(table.c_str(), 0)) return 1;

  // What went in: time text, file text, then value and unit per channel.
  FILE* out = std::fopen((folder + "/expected.txt").c_str(), "w");
  if (!out) return 1;
  for (int k = 0; k < 100; ++k) {
    std::fprintf(out, "%s\t%s", FormatTime(k * 0.5, nullptr, 0), k == 0 ? "A_LONG_SERIE042" : "");
    for (int c = 0; c < 10; ++c) {
      const SampleValue v = Reading(k, c);
      if (!(kChannels & (1u << c)) || (v.State != kStateValid && v.State != kStateOverload)) {
        std::fprintf(out, "\t\t");
        continue;
      }
      std::string text = v.Text;
      while (!text.empty() && text[0] == ' ') text.erase(0, 1);
      if (v.State == kStateOverload) {
        // The family's own overload text, as the display shows it.
        text = OverloadText(kFamilyI);
        while (!text.empty() && text[0] == ' ') text.erase(0, 1);
        while (!text.empty() && text.back() == ' ') text.pop_back();
      }
      if (c == 1 && v.State == kStateValid && v.Mantissa != 0) text += "E-3";
      std::fprintf(out, "\t%s\tV", text.c_str());
    }
    std::fprintf(out, "\n");
  }
  std::fclose(out);
  return 0;
}
