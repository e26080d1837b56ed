// dispatch_fixture: makes the data files of the dispatcher's end-to-end checks
// with the program's own data-file code, and the files that saving and
// cutting must give.
//
//   dispatch_fixture make OUT COMMENT N     a recording of N records saved as OUT
//   dispatch_fixture sets OUT               a file of two data sets
//   dispatch_fixture saveas IN OUT          IN opened and saved whole as OUT
//   dispatch_fixture cut IN OUT N           IN opened and cut to records 0..N as OUT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/connection_advice.h"
#include "core/model/channel_model.h"
#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/settings/settings_file.h"
#include "core/datafile/mdf_save.h"
#include "core/datafile/mdf_writer.h"
#include "core/settings/settings_keywords.h"
#include "core/settings/settings_state.h"
#include "readout/mem_records.h"

namespace {

class FixtureHost : public SettingsDataFileHost {
 public:
  int MessageV(unsigned, int textId, va_list) override {
    std::fprintf(stderr, "message %d\n", textId);
    return 6;
  }
  int OpenFileDialog(const char*, char* out) override {
    std::snprintf(out, 261, "%s", openName.c_str());
    return 1;
  }
  int SaveFileDialog(const char*, const char*, char* out) override {
    std::snprintf(out, 261, "%s", saveName.c_str());
    return !saveName.empty();
  }
  int QueueHead() override { return head; }
  int QueueTail() override { return tail; }
  void SetQueueTail(int t) override { tail = t; }
  double QueueTime(int slot) override { return times[slot]; }
  const SampleValue* QueueLine(int channel, int slot, int line) override {
    return &lines[channel][slot][line];
  }
  double BegTime() override { return 1000000000.0; }
  int RingSizeSetting() override { return ring; }

  void Queue(int n) {
    for (int i = 0; i < n; ++i) {
      times[tail] = sample * 0.5;
      for (int c = 0; c < 10; ++c)
        for (int line = 0; line < 3; ++line) {
          SampleValue& v = lines[c][tail][line];
          v = SampleValue{};
          v.State = kStateValid;
          v.Range = 4;
          v.Coupling = 'D';
          v.DecPos = 4;
          long mantissa = ((sample + 1) * 10L + c) * 100 + line;
          v.Mantissa = static_cast<int32_t>(mantissa % 300000);
          char digits[16];
          std::snprintf(digits, sizeof digits, "%06ld", mantissa % 300000);
          std::snprintf(v.Text, sizeof v.Text, " %.4s.%.2s", digits, digits + 4);
        }
      ++sample;
      tail = (tail + 1) % 150;
    }
  }

  std::string openName, saveName;
  int head = 0, tail = 0, ring = 1000;
  long sample = 0;
  double times[151] = {};
  SampleValue lines[10][151][3] = {};
};
FixtureHost g_host;

int Make(const char* out, const char* comment, int n) {
  Recording() = RecordingInfo{};
  Recording().state = 2;
  SetLiveMask(0x3);
  g_host.ring = n;
  if (WriteRecordingRecords(0) != 0) return 1;
  Recording().recordingFlag = 1;
  for (int done = 0; done < n; done += 10) {
    int k = n - done < 10 ? n - done : 10;
    g_host.Queue(k);
    if (WriteRecordingRecords(k) != 0) return 1;
    g_host.head = g_host.tail;
  }
  Recording().recordingFlag = 0;
  if (WriteRecordingRecords(-1) != 0) return 1;
  std::snprintf(Settings().Recording.Comment, sizeof Settings().Recording.Comment, "%s", comment);
  g_host.saveName = out;
  return SaveRecording(nullptr, 0) == kSaveDone ? 0 : 1;
}

int Open(const char* in) {
  g_host.openName = in;
  Recording() = RecordingInfo{};
  if (OpenDataFile(0) != 1) return 0;
  Recording().state = 1;
  EnsureLoggerColumn(1);
  SetRecordLayout(ChannelModel().FileChannelMask);
  return GetDataRecord(-1, nullptr, 0) == 0;
}

std::vector<char> ReadAll(const char* path) {
  std::vector<char> bytes;
  FILE* f = std::fopen(path, "rb");
  if (!f) return bytes;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

// The text part ends where the header line with the type signature begins.
size_t DataPosition(const std::vector<char>& bytes) {
  std::string text(bytes.begin(), bytes.end());
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) break;
    if (text.compare(at + 7, 10, " DATA FILE") == 0) return at;
    at = end + 2;
  }
  return std::string::npos;
}

int Sets(const char* out) {
  if (Make("SETA.TMP", "Two data sets", 30) || Make("SETB.TMP", "Two data sets", 12)) return 1;
  std::vector<char> a = ReadAll("SETA.TMP"), b = ReadAll("SETB.TMP");
  size_t pa = DataPosition(a), pb = DataPosition(b);
  if (pa == std::string::npos || pb == std::string::npos) return 1;
  size_t la = a.size() - pa, lb = b.size() - pb;
  char lines[200];
  std::snprintf(lines, sizeof lines, "file 0/%zu First set\r\nfile %zu/%zu Second set\r\n", la, la, lb);
  FILE* f = std::fopen(out, "wb");
  if (!f) return 1;
  std::fwrite(a.data(), 1, pa, f);
  std::fputs(lines, f);
  std::fwrite(a.data() + pa, 1, la, f);
  std::fwrite(b.data() + pb, 1, lb, f);
  std::fclose(f);
  std::remove("SETA.TMP");
  std::remove("SETB.TMP");
  return 0;
}

// The program's connection planner reads and writes its own keys ("advimul",
// "adviakku", "advimem") in the text part; the fixture does the same.
class FixtureSettingsHost : public DefaultSettingsHost {
 public:
  void ParseForeignValue(int key, int index, const char* text) override {
    if (key >= kKeyAdvimul && key <= kKeyAdvimem)
      ParseAdviceValue(key - kKeyAdvimul, index, text);
    else if (key == kKeyVintlim)
      ParseVintlimValue(text);
    else
      DefaultSettingsHost::ParseForeignValue(key, index, text);
  }
  int FormatForeignValue(int key, int index, char* out, int size) override {
    if (key >= kKeyAdvimul && key <= kKeyAdvimem) return FormatAdviceValue(key - kKeyAdvimul, index, out, size);
    if (key == kKeyVintlim) {
      std::snprintf(out, size, "%d", MemReadout().Vintlim);
      return 1;
    }
    return DefaultSettingsHost::FormatForeignValue(key, index, out, size);
  }
};
FixtureSettingsHost g_settingsHost;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  SetDataFileHost(&g_host);
  SetSettingsHost(&g_settingsHost);
  // The program keeps family A's bus address table and the bus speeds with
  // the driver host and writes them into the text part: the same here.
  SettingsHostRef().ParseForeignValue(kKeyDevadr, 0, "1");
  SettingsHostRef().ParseForeignValue(kKeyDevbd, 0, "4 3 2 3");
  ChannelModel().Family = kFamilyA;
  M_Init();
  AllocChannelTable();
  const std::string op = argv[1];
  if (op == "make" && argc == 5) return Make(argv[2], argv[3], std::atoi(argv[4]));
  if (op == "sets") return Sets(argv[2]);
  if (op == "saveas" && argc == 4) {
    if (!Open(argv[2])) return 1;
    g_host.saveName = argv[3];
    long n = Recording().recordCount < 0 ? -Recording().recordCount : Recording().recordCount;
    return SaveDataAs(nullptr, 0, 0, static_cast<int32_t>(n)) == kSaveDone ? 0 : 1;
  }
  if (op == "cut" && argc == 5) {
    if (!Open(argv[2])) return 1;
    g_host.saveName = argv[3];
    CutRecords(std::atoi(argv[4]));
    return 0;
  }
  return 2;
}
