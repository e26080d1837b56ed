// Evaluation speed of calculated channels: a typical formula (four channels,
// mixed operators, one function) over 10,000,000 records, against the same
// expression written directly in C++. The formula is prepared once and
// evaluated per record, as the calculated channels do.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/model/channel_model.h"
#include "core/formula/formula_engine.h"

namespace {

constexpr long kRecords = 10000000;
constexpr int kDistinct = 4096;  // input rows, cycled over the records
constexpr const char* kFormula = "(CH1+CH2)*CH3-sin(CH4)/2";

// Input values in millivolts on family I's " V" DC range (entry 4), so that
// the engine applies the range's SI factor as it does for real readings.
struct Inputs {
  std::vector<double> v[4];
  Inputs() {
    for (auto& column : v) column.resize(kDistinct);
    for (int i = 0; i < kDistinct; ++i)
      for (int c = 0; c < 4; ++c) v[c][static_cast<size_t>(i)] = 1000.0 + 37.0 * i + 101.0 * c;
  }
};

const Inputs& TestInputs() {
  static Inputs inputs;
  return inputs;
}

void SelectFamilyI() {
  ChannelModel().Family = kFamilyI;
  SelectFunctionTables();
}

void BM_FormulaEngine(benchmark::State& st) {
  SelectFamilyI();
  const Inputs& in = TestInputs();
  CompiledToken tokens[kMaxFormulaTokens];
  int count = CompileFormula(nullptr, kFormula, tokens);
  if (count <= 0) {
    st.SkipWithError("formula does not compile");
    return;
  }
  static FormulaProgram program;
  PrepareFormula(&program, tokens, count);
  CalcState state;
  memset(&state, 0, sizeof state);
  ClearCalcSlots(&state, kCalcNoValue);
  for (int c = 0; c < 4; ++c) {
    state.Slots[c].State = kStateValid;
    state.Slots[c].Range = 4;
  }
  for (auto _ : st) {
    double total = 0;
    for (long r = 0; r < kRecords; ++r) {
      size_t i = static_cast<size_t>(r % kDistinct);
      for (int c = 0; c < 4; ++c) state.Slots[c].Value = in.v[c][i];
      double v;
      if (EvaluatePrepared(&v, program, &state, 0) == 1) total += v;
    }
    benchmark::DoNotOptimize(total);
  }
  st.SetItemsProcessed(st.iterations() * kRecords);
}

// The same expression in C++, on the same inputs and with the same unit
// conversion (millivolts to volts) and degree conversion.
void BM_DirectCpp(benchmark::State& st) {
  const Inputs& in = TestInputs();
  constexpr double kMilli = 1e-3;
  constexpr double kDegToRad = 3.141592653589793 / 180.0;
  for (auto _ : st) {
    double total = 0;
    for (long r = 0; r < kRecords; ++r) {
      size_t i = static_cast<size_t>(r % kDistinct);
      double a = in.v[0][i] * kMilli, b = in.v[1][i] * kMilli;
      double c = in.v[2][i] * kMilli, d = in.v[3][i] * kMilli;
      benchmark::DoNotOptimize(a);
      total += (a + b) * c - std::sin(d * kDegToRad) / 2;
    }
    benchmark::DoNotOptimize(total);
  }
  st.SetItemsProcessed(st.iterations() * kRecords);
}

// Evaluation plus formatting into a SampleValue with 7 digits, as the views
// and print-outs do per record (the number text dominates here).
void BM_FormulaWithFormatting(benchmark::State& st) {
  SelectFamilyI();
  const Inputs& in = TestInputs();
  CompiledToken tokens[kMaxFormulaTokens];
  int count = CompileFormula(nullptr, kFormula, tokens);
  static FormulaProgram program;
  PrepareFormula(&program, tokens, count);
  CalcState state;
  memset(&state, 0, sizeof state);
  for (int c = 0; c < 4; ++c) {
    state.Slots[c].State = kStateValid;
    state.Slots[c].Range = 4;
  }
  const long records = kRecords / 10;
  for (auto _ : st) {
    for (long r = 0; r < records; ++r) {
      size_t i = static_cast<size_t>(r % kDistinct);
      for (int c = 0; c < 4; ++c) state.Slots[c].Value = in.v[c][i];
      double v = 0;
      SampleValue s;
      if (EvaluatePrepared(&v, program, &state, 0) == 1) FormatCalcSample(&s, v, 7);
      benchmark::DoNotOptimize(s);
    }
  }
  st.SetItemsProcessed(st.iterations() * records);
}

}  // namespace

BENCHMARK(BM_FormulaEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectCpp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormulaWithFormatting)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
