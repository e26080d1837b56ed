// The family K event export of a full event block (60,000 short events, the
// most the readout keeps) to a dBASE table, against writing as many event
// records with the dBASE writer alone. The export walks the block once; the
// goal is at most three times the writer's time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/dbase_table.h"
#include "drivers/family_k/mem_file.h"
#include "drivers/family_k/record_exports.h"

namespace {

constexpr int kEvents = 60000;

std::string Path(const char* name) {
  const char* folder = std::getenv("MDF_BENCH_DIR");
  return std::string(folder ? folder : "/tmp") + "/" + name;
}

int Texts(int id, char* out, int size) { return std::snprintf(out, static_cast<size_t>(size), "Event %d L%%d", id); }
int Names(int id, char* out, int size) {
  const char* name = id == 28777 ? "EV_NAME" : id == 28778 ? "VALUE" : id == 28779 ? "DURATION" : "TIME";
  return std::snprintf(out, static_cast<size_t>(size), "%s", name);
}

void Put(std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A loaded record of one day's short events, a second apart, newest first:
// voltage events of the three phases, every tenth a start and end pair.
std::vector<uint8_t> EventRecord() {
  std::vector<uint8_t> r(256 + 12 * kEvents + kHarmonicBlockBytes, 0);
  Put(r, kHdrEventWords, 6 * kEvents, 4);
  Put(r, kHdrVoltDecimals, 2, 2);
  Put(r, kHdrCurrentDecimals, 2, 2);
  Put(r, kHdrSpauf, 0, 2);
  Put(r, kHdrVintlim, 95, 2);
  Put(r, kHdrNominal, 23000, 2);
  r[kHdrVersion] = 6;
  const int32_t day = 740000;
  for (int i = 0; i < kEvents; ++i) {
    const uint32_t ms = static_cast<uint32_t>(86399000 - (i % 86400) * 1000);
    int code = i % 10 == 0 ? 24 + i % 3 : i % 10 == 1 ? 20 + (i - 1) % 3 : i % 3;
    const uint16_t words[6] = {static_cast<uint16_t>(ms >> 16), static_cast<uint16_t>(ms),
                               static_cast<uint16_t>((day >> 16) | 0x8000), static_cast<uint16_t>(day),
                               static_cast<uint16_t>(code | ((i % 500) << 6)), static_cast<uint16_t>(900 + i % 90)};
    for (int w = 0; w < 6; ++w) Put(r, 256 + 12 * static_cast<size_t>(i) + 2 * w, words[w], 2);
  }
  return r;
}

void BM_ExportEventBlock(benchmark::State& state) {
  const std::vector<uint8_t> record = EventRecord();
  const std::string path = Path("famk_events.dbf");
  for (auto _ : state) {
    int warning = 0;
    if (!ExportEventsToDbf(record.data(), record.size(), path.c_str(), 0, "bench", Texts, Names, &warning, -1))
      state.SkipWithError("export failed");
  }
  state.SetItemsProcessed(state.iterations() * kEvents);
  std::remove(path.c_str());
}
BENCHMARK(BM_ExportEventBlock)->Unit(benchmark::kMillisecond);

// The reference: the same table, as many records with fixed texts.
void BM_WriterAlone(benchmark::State& state) {
  const std::string path = Path("famk_writer.dbf");
  for (auto _ : state) {
    DbfOpen(path.c_str(), 0);
    DbfAddField("TIME", 0, 35, 6);
    DbfAddField("EV_NAME", 0, 30, 6);
    DbfAddField("VALUE", 0, 30, 6);
    DbfAddField("DURATION", 0, 30, 6);
    for (int i = 0; i <= kEvents; ++i) {
      DbfNewRecord();
      DbfWriteField("17.05.2024 09:54:00", 35);
      DbfWriteField("Event 28747 L1", 30);
      DbfWriteField("95.0", 30);
      DbfWriteField("0.5", 30);
    }
    if (!DbfClose()) state.SkipWithError("writer failed");
  }
  state.SetItemsProcessed(state.iterations() * kEvents);
  std::remove(path.c_str());
}
BENCHMARK(BM_WriterAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
