// Cost of the exclusion sum per term, set beside the cost of one exp: the
// sum takes one exp per term and should cost little more than that.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "class_logs.h"
#include "exclusion_sum.h"

namespace {

// Terms of a cell with more than two alleles: binom(L+4, 4) - binom(L+2, 2).
int64_t TermsOfCell(int64_t L) {
  return (L + 4) * (L + 3) * (L + 2) * (L + 1) / 24 - (L + 2) * (L + 1) / 2;
}

void BM_CellExProb(benchmark::State& state) {
  const auto L = static_cast<int32_t>(state.range(0));
  const std::vector<double> Afe{0.1, 0.2, 0.3, 0.4};
  ExclusionSum sum(DeriveClassLogs(Afe), L);
  for (auto _ : state) {
    benchmark::DoNotOptimize(sum.CellExProb(L, 2));
  }
  state.counters["per_term"] =
      benchmark::Counter(static_cast<double>(TermsOfCell(L)),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CellExProb)->Arg(20)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// One exp per element, each added to a running sum as the cell sum does;
// the arguments vary over the range the terms' logarithms take.
void BM_Exp(benchmark::State& state) {
  constexpr std::size_t kCount = 4096;
  std::vector<double> args(kCount);
  for (std::size_t n = 0; n < kCount; ++n) args[n] = -40.0 * static_cast<double>((n * 2654435761u) % kCount) / kCount;
  for (auto _ : state) {
    double S = 0.0;
    for (double x : args) S = S + std::exp(x);
    benchmark::DoNotOptimize(S);
  }
  state.counters["per_exp"] = benchmark::Counter(
      static_cast<double>(kCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Exp);

}  // namespace

BENCHMARK_MAIN();
