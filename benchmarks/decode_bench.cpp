// Throughput of frame collection and decoding: binary adapter frames of
// family A and value texts of families K and R, from the receive ring to the
// reading history.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "acquisition/decoders.h"
#include "acquisition/demo_stream.h"
#include "acquisition/frame_collect.h"
#include "acquisition/live_records.h"
#include "acquisition/rx_rings.h"
#include "core/model/channel_model.h"
#include "core/model/time_base.h"

namespace {

void UseFamily(int family, int digits) {
  AllocRxRings();
  AllocLiveRecords();
  AllocChannelTable();
  ChannelModelState& m = ChannelModel();
  m.Family = family;
  m.Digits = digits;
  SelectFunctionTables();
  ResetAllRxRings();
  ResetFrameCollect();
  Now = GetTimeNow(0);
}

// Fills channel 0's ring with `count` copies of `bytes`, then collects them.
int64_t CollectAll(const std::vector<uint8_t>& bytes, int count) {
  for (int i = 0; i < count; ++i)
    for (uint8_t b : bytes) RxRingPutByte(0, b);
  int64_t readings = 0;
  while (GetCommByte(0, static_cast<int>(readings % kReadingHistory))) ++readings;
  return readings;
}

void BM_BinaryFrames(benchmark::State& state) {
  UseFamily(kFamilyA, 5);
  // Full frames of volts DC with changing digits would merge; one header and
  // value frames after it, as the adapter sends them.
  std::vector<uint8_t> frame = {0x12, 0x34, 0x33, 0x32, 0x31, 0x30};
  std::vector<uint8_t> header = {0x0D, 0x33, 0x30, 0x30};
  for (uint8_t b : header) RxRingPutByte(0, b);
  int64_t readings = 0;
  for (auto _ : state) readings += CollectAll(frame, 400);
  state.SetItemsProcessed(readings);
}
BENCHMARK(BM_BinaryFrames);

void BM_ValueTexts(benchmark::State& state) {
  const int family = static_cast<int>(state.range(0));
  UseFamily(family, family == kFamilyR ? 6 : 5);
  const char* text = family == kFamilyR ? "-12.3456#AAg" : "1.2345E003";
  std::vector<uint8_t> bytes(1, 0);
  bytes.insert(bytes.end(), text, text + strlen(text));
  bytes.push_back(0);
  int64_t readings = 0;
  for (auto _ : state) readings += CollectAll(bytes, 200);
  state.SetItemsProcessed(readings);
}
BENCHMARK(BM_ValueTexts)->Arg(kFamilyK)->Arg(kFamilyR);

void BM_DemoStream(benchmark::State& state) {
  UseFamily(kFamilyA, 5);
  ChannelModel().ActiveChannelMask = 0x3FF;
  InitDemoChannels();
  int64_t bytes = 0;
  for (auto _ : state) {
    Now += 0.4;  // one acquisition step: 8 frames per channel
    uint8_t b;
    while (DemoAdapterStream(&b)) ++bytes;
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_DemoStream);

}  // namespace

BENCHMARK_MAIN();
