// A whole 992-block meter memory read through a scripted link that paces its
// bytes like a 9600-baud line (ten bits a byte), in the link's own clock:
// the elapsed line time against the wire time of the bytes that crossed, the
// protocol's own gaps included. Once through single meter blocks and once
// through an adaptor's page stream; the counters report the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "protocols/dump_file.h"
#include "tests/protocols/bus_sim.h"

namespace {

void ReadWholeMemory(benchmark::State& state, bool adaptor) {
  double ratio = 0;
  for (auto _ : state) {
    ResetBusState();
    ScriptedLink link;
    link.byteMs = 10000.0 / 9600.0;
    BusSim sim;
    sim.delay = 0;
    sim.Attach(link);
    SimMeter& m = sim.meters[3];
    m.adaptor = adaptor;
    m.endByte = 992 * 128 - 1;  // all but the last byte: 992 blocks
    const std::string path = "/tmp/bus_memory_bench.k75";
    uint64_t bytes = 0;
    link.device = [&](ScriptedLink& l, const uint8_t* d, int n) {
      bytes += static_cast<uint64_t>(n);
      const size_t before = l.rx.size();
      sim.Handle(l, d, n);
      bytes += l.rx.size() - before;
    };
    const uint32_t start = link.now;
    const int r = WriteDeviceDumpEntry(link, 3, path.c_str(), 0, 0x01031300, nullptr, 1);
    if (r != 992 * 128) state.SkipWithError("the memory read failed");
    const double elapsed = link.now - start;
    const double wire = static_cast<double>(bytes) * 10000.0 / 9600.0;
    ratio = elapsed / wire;
    std::remove(path.c_str());
  }
  state.counters["line_over_wire"] = ratio;
}

void BM_MeterBlocks(benchmark::State& state) { ReadWholeMemory(state, false); }
void BM_AdaptorPages(benchmark::State& state) { ReadWholeMemory(state, true); }

BENCHMARK(BM_MeterBlocks)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AdaptorPages)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
