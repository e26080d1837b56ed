// The reading listing's lines for 1,000,000 decoded records of 10 channels
// (family I, one value column per channel): the time column, every value's
// text and the placement on the line, through a sink that measures each
// character as 10 units and counts the bytes. The reference formats the same
// values with FormatSampleValue alone; the listing should take at most 1.5
// times as long.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "core/model/channel_model.h"
#include "core/model/sample_text.h"
#include "core/model/time_base.h"
#include "views/print/listing.h"
#include "views/print/listing_time.h"

namespace {

constexpr int kRecords = 1000000;
constexpr int kChannels = 10;

class CountingSink : public ListingSink {
 public:
  int Width(const char*, int length) override { return 10 * length; }
  int Line(const char*, int length) override {
    bytes += static_cast<long>(length) + 1;
    return 0;
  }
  long bytes = 0;
};

// Reads the decoded sample of channel c in record r into v, as a record's
// value is read: a few values in two ranges.
void ReadSample(int r, int c, SampleValue* v) {
  *v = SampleValue{};
  v->State = kStateValid;
  v->Range = c % 2 ? 4 : 3;
  v->DecPos = 2;
  v->Value = (r % 2000) * 0.001 + c;
}

SampleValue Sample(int r, int c) {
  SampleValue v;
  ReadSample(r, c, &v);
  return v;
}

void UseFamilyI() {
  static bool done = false;
  if (done) return;
  AllocChannelTable();
  ChannelModelState& m = ChannelModel();
  m.Family = kFamilyI;
  M_Init();
  SelectFunctionTables();
  done = true;
}

void BM_FormatSampleValueAlone(benchmark::State& state) {
  UseFamilyI();
  const int digits = ChannelModel().Digits;
  long chars = 0;
  for (auto _ : state) {
    for (int r = 0; r < kRecords; ++r)
      for (int c = 0; c < kChannels; ++c) {
        SampleValue v = Sample(r, c);
        FormatSampleValue(v, digits);
        chars += v.Text[0];
      }
  }
  benchmark::DoNotOptimize(chars);
  state.counters["values/s"] = benchmark::Counter(double(kRecords) * kChannels, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ListingLines(benchmark::State& state) {
  UseFamilyI();
  // The settings read once, as the reference reads its digits and the
  // listing its run's settings.
  const int digits = ChannelModel().Digits, valueWidth = ChannelModel().TextWidth;
  ListingColumn columns[kChannels];
  for (int c = 0; c < kChannels; ++c) columns[c] = {{c, 1, 1}, 0, 0};
  // A portrait page of 300 dpi: the columns wrap onto a second line.
  PlaceListingColumns(columns, kChannels, {140, 100, 150, 2300 / 3}, false);
  CountingSink sink;
  for (auto _ : state) {
    ListingTimeColumn time;
    char part[16];
    char texts[kChannels][40];
    const char* values[kChannels];
    int lengths[kChannels];
    SampleValue samples[kChannels];
    for (int c = 0; c < kChannels; ++c) values[c] = texts[c];
    for (int r = 0; r < kRecords; ++r) {
      const int partLength = ListingTimePartAt(&time, 1e9 + r * 0.01, '.', part, sizeof part);
      // As the listing's printing does: each value is read into a sample of
      // its own and formatted there (as the reference), the texts follow
      // once the row is formatted.
      for (int c = 0; c < kChannels; ++c) {
        ReadSample(r, c, &samples[c]);
        ListingFormatInput(&samples[c], 0, digits);
      }
      const ListingValueForm form = ListingValueFormOf(valueWidth, '.');
      for (int c = 0; c < kChannels; ++c) lengths[c] = ListingInputText(samples[c], form, texts[c], sizeof texts[c]);
      PrintListingRow(&sink, columns, kChannels, part, partLength, values, lengths);
    }
  }
  benchmark::DoNotOptimize(sink.bytes);
  state.counters["values/s"] = benchmark::Counter(double(kRecords) * kChannels, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_FormatSampleValueAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListingLines)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
