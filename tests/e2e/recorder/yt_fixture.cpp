// yt_fixture: the recordings of the Y-t recorder's end-to-end checks, written
// with the program's own data-file code (family I, range " V" DC).
//
//   yt_fixture sine OUT [N [XYDRAW]]
//                           2000 (or N) records at 0.1 s: channel 1 a 1 Hz
//                           sine of 2.5 V, channel 2 a ramp from -2.5 V to 2.5 V
//                           (starting again every 2000 records)
//   yt_fixture golden OUT   5 records at 0.1 s for the logger's text export:
//                           channel 1 in the 300 mV range, channel 2 in the
//                           3 V range with no value in the third record
//   yt_fixture single OUT   one record
//   yt_fixture empty OUT    200 records without values
//   yt_fixture overload OUT 200 records, every value an overload
//   yt_fixture backward OUT 200 records whose times step backwards at 100
//   yt_fixture bad          the last four as SINGLE, EMPTY, OVERLOAD and BACKWARD.MDF
//   yt_fixture calc OUT     the sine recording with two calculated channels,
//                           #A "Sum" CH1+CH2 and #B "Half" CH1/2 (volts), whose
//                           X-Y recorder shows CH2 (X), CH1 (Y1) and #B (Y2)
//                           and Y-t recorder #B and CH1
//   yt_fixture strip OUT    600 records at 1 s (10 minutes): channel 1 a sine
//                           of 2.5 V with a period of 4 minutes, channel 2 a
//                           ramp from -2.5 V to 2.5 V, and the calculated
//                           channel #A "Half" CH1/2 (volts)
//   yt_fixture cut OUT      91 records at 1 s from 10 s on (100 s the last): the
//                           strip recording as it stands after a cut before
//                           its tenth second
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/datafile/mdf_access.h"
#include "core/datafile/mdf_format.h"
#include "core/datafile/mdf_host.h"
#include "core/settings/settings_file.h"
#include "core/datafile/mdf_save.h"
#include "core/datafile/mdf_writer.h"
#include "core/formula/calc_channels.h"
#include "core/model/channel_model.h"
#include "core/settings/settings_state.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

enum Kind { kSine, kEmpty, kOverload, kBackward, kGolden, kStrip, kCut };

// The golden recording's readings: channel 1 in millivolts, channel 2 in
// volts (NaN: no value).
constexpr double kGoldenMillivolts[] = {123.45, -12.34, 0.0, 250.0, 1.23};
constexpr double kGoldenVolts[] = {1.2345, -2.5, NAN, 0.5, 2.9999};

class FixtureHost : public SettingsDataFileHost {
 public:
  int MessageV(unsigned, int textId, va_list) override {
    std::fprintf(stderr, "message %d\n", textId);
    return 6;
  }
  int SaveFileDialog(const char*, const char*, char* out) override {
    std::snprintf(out, 261, "%s", saveName.c_str());
    return 1;
  }
  int QueueHead() override { return head; }
  int QueueTail() override { return tail; }
  void SetQueueTail(int t) override { tail = t; }
  double QueueTime(int slot) override { return times[slot]; }
  const SampleValue* QueueLine(int channel, int slot, int line) override { return &lines[channel][slot][line]; }
  double BegTime() override { return 1000000000.0; }
  int RingSizeSetting() override { return ring; }

  // A value in volts as the instrument shows it on its 3 V range: four
  // decimals behind one digit.
  static void Volts(SampleValue* v, double volts, Kind kind) {
    *v = SampleValue{};
    v->Range = 4;
    v->Coupling = 'D';
    v->DecPos = 1;
    if (kind == kEmpty) {
      v->State = kStateNoValue;
      std::snprintf(v->Text, sizeof v->Text, " ------");
      return;
    }
    if (kind == kOverload) {
      v->State = kStateOverload;
      v->Mantissa = kMantissaOverload;
      std::snprintf(v->Text, sizeof v->Text, " OL");
      return;
    }
    v->State = kStateValid;
    const long m = std::lround(std::fabs(volts) * 10000);
    v->Mantissa = static_cast<int32_t>(volts < 0 ? -m : m);
    std::snprintf(v->Text, sizeof v->Text, "%c%ld.%04ld", volts < 0 ? '-' : ' ', m / 10000, m % 10000);
  }

  // A value in millivolts on the 300 mV range: two decimals behind three digits.
  static void Millivolts(SampleValue* v, double mv) {
    *v = SampleValue{};
    v->Range = 3;
    v->Coupling = 'D';
    v->DecPos = 3;
    v->State = kStateValid;
    const long m = std::lround(std::fabs(mv) * 100);
    v->Mantissa = static_cast<int32_t>(mv < 0 ? -m : m);
    std::snprintf(v->Text, sizeof v->Text, "%c%03ld.%02ld", mv < 0 ? '-' : ' ', m / 100, m % 100);
  }

  void Queue(int n, Kind kind) {
    if (kind == kGolden) {
      for (int i = 0; i < n; ++i, ++sample) {
        times[tail] = sample * 0.1;
        const double volts = kGoldenVolts[sample % 5];
        for (int line = 0; line < 3; ++line) {
          Millivolts(&lines[0][tail][line], kGoldenMillivolts[sample % 5]);
          Volts(&lines[1][tail][line], volts, std::isnan(volts) ? kEmpty : kSine);
        }
        tail = (tail + 1) % 150;
      }
      return;
    }
    const bool strip = kind == kStrip || kind == kCut;
    for (int i = 0; i < n; ++i, ++sample) {
      double t = sample * (strip ? 1.0 : 0.1);
      if (kind == kCut) t += 10;
      if (kind == kBackward && sample >= 100) t -= 5.0;
      times[tail] = t;
      const double sine = 2.5 * std::sin(2 * kPi * t / (strip ? 240 : 1));
      // The ramp starts again every 2000 records, so longer files stay in range.
      const double ramp = strip ? -2.5 + 5.0 * sample / 599.0 : -2.5 + 5.0 * (sample % 2000) / 1999.0;
      for (int line = 0; line < 3; ++line) {
        Volts(&lines[0][tail][line], sine, kind);
        Volts(&lines[1][tail][line], ramp, kind);
      }
      tail = (tail + 1) % 150;
    }
  }

  std::string saveName;
  int head = 0, tail = 0, ring = 2000;
  long sample = 0;
  double times[151] = {};
  SampleValue lines[10][151][3] = {};
};
FixtureHost g_host;

// The X-Y and Y-t recorders' calculated sets of the "calc" recording.
void CalcXySet() {
  ViewChannelSlot* xy = ChannelModel().ViewSets.XyCalc;
  xy[0] = {1, 1, 1};
  xy[1] = {0, 1, 1};
  xy[2] = {kInputChannels + 1, 1, 1};
  xy[3] = {0, 1, 0};
  ViewChannelSlot* yt = ChannelModel().ViewSets.RecorderCalc;
  yt[0] = {kInputChannels + 1, 1, 1};
  yt[1] = {0, 1, 1};
  for (int i = 2; i < kRecorderSlots; ++i) yt[i] = {0, 1, 0};
}

// sets: changes to the view sets that the file's settings carry.
int Make(const char* out, int n, Kind kind, void (*sets)() = nullptr) {
  g_host.head = g_host.tail = 0;
  g_host.sample = 0;
  Recording() = RecordingInfo{};
  Recording().state = 2;
  SetLiveMask(0x3);
  // The file's settings show both channels in every view.
  DefaultViewSetsFromMask();
  if (sets) sets();
  g_host.ring = n;
  if (WriteRecordingRecords(0) != 0) return 1;
  Recording().recordingFlag = 1;
  for (int done = 0; done < n; done += 10) {
    const int k = n - done < 10 ? n - done : 10;
    g_host.Queue(k, kind);
    if (WriteRecordingRecords(k) != 0) return 1;
    g_host.head = g_host.tail;
  }
  Recording().recordingFlag = 0;
  if (WriteRecordingRecords(-1) != 0) return 1;
  std::snprintf(Settings().Recording.Comment, sizeof Settings().Recording.Comment, "Y-t fixture");
  g_host.saveName = out;
  return SaveRecording(nullptr, 0) == kSaveDone ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "bad") {
    SetDataFileHost(&g_host);
    ChannelModel().Family = kFamilyI;
    M_Init();
    AllocChannelTable();
    ChannelHost().SetSamplingInterval(0.1);
    return Make("SINGLE.MDF", 1, kSine) | Make("EMPTY.MDF", 200, kEmpty) | Make("OVERLOAD.MDF", 200, kOverload) |
           Make("BACKWARD.MDF", 200, kBackward);
  }
  if (argc != 3 && !((argc == 4 || argc == 5) && std::string(argv[1]) == "sine")) {
    std::fprintf(stderr, "usage: yt_fixture sine|single|empty|overload|backward|golden|calc|strip OUT\n");
    return 2;
  }
  SetDataFileHost(&g_host);
  ChannelModel().Family = kFamilyI;
  M_Init();
  AllocChannelTable();
  ChannelHost().SetSamplingInterval(0.1);
  const std::string what = argv[1];
  if (what == "sine") {
    const int n = argc >= 4 ? std::atoi(argv[3]) : 2000;
    // The X-Y draw style the file's settings carry.
    if (argc == 5) Settings().XyRecorder.DrawStyle = std::atoi(argv[4]);
    return n > 0 ? Make(argv[2], n, kSine) : 2;
  }
  if (what == "calc") {
    // The file's settings: the calculated channels, the X-Y recorder's
    // calculated set, and the views showing that set for data files.
    if (!AllocCalcTokens(1) || !ParseCalcLine("\"Sum\" CH1+CH2 V") || !ParseCalcLine("\"Half\" CH1/2 V")) return 1;
    Settings().View.CalcDisplayMode = 3;
    return Make(argv[2], 2000, kSine, CalcXySet);
  }
  if (what == "strip") {
    ChannelHost().SetSamplingInterval(1.0);
    // The instrument items of a program that read its settings: one meter
    // per channel. The file's map replaces the program's when it is opened,
    // and a measurement started afterwards keeps only one of the channels
    // that share an item.
    SetDefaultChannelMaps(0);
    if (!AllocCalcTokens(1) || !ParseCalcLine("\"Half\" CH1/2 V")) return 1;
    // The continuous print-out the file's settings carry: 30 mm/min, channel
    // 1 alone in band 1, channel 2 and #A in band 2, every scale -3 V to 3 V.
    ContPrintSettings& p = Settings().ContPrint;
    p.Speed = 0.5;
    p.UnitIndex = 1;
    const int pens[3][2] = {{0, 0}, {1, 1}, {10, 1}};
    for (int i = 0; i < 3; ++i) {
      p.Pens[i].Channel = pens[i][0];
      p.Pens[i].Band = pens[i][1];
      std::snprintf(p.Pens[i].ScaleStart, sizeof p.Pens[i].ScaleStart, "-3");
      std::snprintf(p.Pens[i].ScaleEnd, sizeof p.Pens[i].ScaleEnd, "3");
      std::snprintf(p.Pens[i].RangeText, sizeof p.Pens[i].RangeText, "V");
    }
    return Make(argv[2], 600, kStrip);
  }
  if (what == "cut") return Make(argv[2], 91, kCut);
  if (what == "golden") return Make(argv[2], 5, kGolden);
  if (what == "single") return Make(argv[2], 1, kSine);
  if (what == "empty") return Make(argv[2], 200, kEmpty);
  if (what == "overload") return Make(argv[2], 200, kOverload);
  if (what == "backward") return Make(argv[2], 200, kBackward);
  return 2;
}
