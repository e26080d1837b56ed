// One refresh of four channel windows' models (value lines, digital
// display, automatic scale, pointer) and the linearisation of 1,000,000
// readings through an 80-point table, beside a plain copy of the same
// readings. A refresh must stay far below the
// 100 ms tick of the acquisition step.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "acquisition/lut_tables.h"
#include "core/model/channel_model.h"
#include "views/channels/channel_display.h"

namespace {

void UseFamilyI() {
  ChannelModelState& m = ChannelModel();
  m.Family = kFamilyI;
  m.Digits = 6;
  SelectFunctionTables();
  if (!m.Channels) AllocChannelTable();
  m.ActiveChannelMask = 0xF;
}

void FourChannelRefresh(benchmark::State& state) {
  UseFamilyI();
  ChannelTable& t = *ChannelModel().Channels;
  int step = 0;
  for (auto _ : state) {
    // Each round a new value on every channel, so that digits, scale side
    // and pointer all change now and then.
    for (int c = 0; c < 4; ++c) {
      ChannelRecord& p = t.Published(c);
      const double v = ((step * 7 + c * 13) % 600) - 300;
      SampleValue s{};
      snprintf(s.Text, sizeof s.Text, "%+07.2f", v / 10);
      s.Text[0] = v < 0 ? '-' : ' ';
      s.Range = 4;  // volts DC, signed
      s.DecPos = 3;
      s.State = kStateValid;
      s.Value = v * 100;
      s.Coupling = 'D';
      p.Slots[kSlotDisplay] = p.Slots[kSlotNewest] = p.Slots[kSlotMin] = p.Slots[kSlotMax] = s;
      p.ChangeWord = kChangeNew | kChangeDisplay | kChangeLine1 | kChangeLine2;
    }
    for (int c = 0; c < 4; ++c) {
      ChannelRefresh r = RefreshChannel(c, 0, step);
      benchmark::DoNotOptimize(r);
      char value[64], time[64];
      for (int i = 0; i < 3; ++i) FormatValueLine(c, i, value, sizeof value, time, sizeof time);
      benchmark::DoNotOptimize(value);
    }
    ++step;
  }
}
BENCHMARK(FourChannelRefresh);

void LinearizeMillion(benchmark::State& state) {
  UseFamilyI();
  ClearLutTable(0);
  for (int i = 0; i < 80; ++i) {
    char line[64];
    snprintf(line, sizeof line, "%d.%02d %d.%d", i, (i * 37) % 100, i * i, i % 10);
    ParseLutLine(nullptr, 0, line);
  }
  LutTablePoints(0).Function = 4;
  PrepareLut(nullptr, 0);
  LutTableInfo(0).Active = 1;
  LutMessages().LutQuestionAsked = 1;
  for (auto _ : state) {
    for (int n = 0; n < 1000000; ++n) {
      ReadingRec r{};
      r.DecPos = 3;
      r.Range = 4;
      r.State = kStateValid;
      r.Mantissa = static_cast<int32_t>((n * 7919LL) % 8000000 / 100);
      benchmark::DoNotOptimize(LinearizeReading(0, r));
      benchmark::DoNotOptimize(r.Value);
    }
  }
}
BENCHMARK(LinearizeMillion)->Unit(benchmark::kMillisecond);

// The reference for LinearizeMillion in the same run: the same 1,000,000
// readings built and copied without a table, so that the difference is what
// the table costs.
void PlainReadMillion(benchmark::State& state) {
  UseFamilyI();
  for (auto _ : state) {
    for (int n = 0; n < 1000000; ++n) {
      ReadingRec r{};
      r.DecPos = 3;
      r.Range = 4;
      r.State = kStateValid;
      r.Mantissa = static_cast<int32_t>((n * 7919LL) % 8000000 / 100);
      ReadingRec copy = r;
      benchmark::DoNotOptimize(copy);
      benchmark::DoNotOptimize(copy.Value);
    }
  }
}
BENCHMARK(PlainReadMillion)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
