// Cost of the simulator's hot path: ran1 alone, the allele search, and
// whole cells measured per ran1 call they consume.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "alleles.h"
#include "family.h"
#include "ran1.h"
#include "replicate.h"

namespace {

// ran1 with a count of its steps: used only to count the calls a timed run
// made, by replaying it from the same state.
struct CountingRan1 {
  explicit CountingRan1(const Ran1& start) : inner(start), AM(start.AM) {}
  Ran1 inner;
  float AM;
  int64_t calls = 0;
  uint32_t Step() {
    ++calls;
    const uint32_t n = inner.Step();
    AM = inner.AM;
    return n;
  }
  float operator()() {
    const uint32_t n = Step();
    return UniformOfWord(AM, n);
  }
};
static_assert(UniformGenerator<CountingRan1>);

// Elapsed time divided by the number of ran1 calls, shown in seconds.
benchmark::Counter PerCall(double calls) {
  return benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Ran1(benchmark::State& state) {
  Ran1 gen(-1);
  for (auto _ : state) benchmark::DoNotOptimize(gen());
  state.counters["ns_per_ran1"] = PerCall(static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Ran1);

std::vector<float> EqualFrequencies(int32_t NAllele) {
  return buildcp(std::vector<double>(static_cast<std::size_t>(NAllele), 1.0 / NAllele));
}

int32_t LinearSearch(std::span<const float> cp, float u) {
  for (std::size_t i = 0; i < cp.size(); ++i)
    if (cp[i] > u) return static_cast<int32_t>(i) + 1;
  return static_cast<int32_t>(cp.size());
}

// The allele draw fed by ran1 four ways: as the program draws, the plain
// search from allele 1, the search that drawallele falls back on alone, and
// std::upper_bound in its place. With 3000 equal alleles nearly every bucket
// holds three or more, so nearly every draw searches.
void BM_DrawAllele(benchmark::State& state) {
  const CumulativeFrequencies cp(EqualFrequencies(static_cast<int32_t>(state.range(0))));
  Ran1 gen(-1);
  for (auto _ : state) benchmark::DoNotOptimize(drawallele(cp, gen));
}
BENCHMARK(BM_DrawAllele)->Arg(2)->Arg(10)->Arg(30)->Arg(100)->Arg(3000);

void BM_DrawAlleleLinear(benchmark::State& state) {
  const std::vector<float> cp = EqualFrequencies(static_cast<int32_t>(state.range(0)));
  Ran1 gen(-1);
  for (auto _ : state) benchmark::DoNotOptimize(LinearSearch(cp, gen()));
}
BENCHMARK(BM_DrawAlleleLinear)->Arg(2)->Arg(10)->Arg(30)->Arg(100)->Arg(3000);

void BM_AlleleSearch(benchmark::State& state) {
  const CumulativeFrequencies cp(EqualFrequencies(static_cast<int32_t>(state.range(0))));
  Ran1 gen(-1);
  for (auto _ : state) benchmark::DoNotOptimize(AlleleOf(cp, gen()));
}
BENCHMARK(BM_AlleleSearch)->Arg(2)->Arg(10)->Arg(30)->Arg(100)->Arg(3000);

void BM_AlleleUpperBound(benchmark::State& state) {
  const std::vector<float> cp = EqualFrequencies(static_cast<int32_t>(state.range(0)));
  Ran1 gen(-1);
  for (auto _ : state)
    benchmark::DoNotOptimize(std::upper_bound(cp.begin(), cp.end(), gen()) - cp.begin() + 1);
}
BENCHMARK(BM_AlleleUpperBound)->Arg(2)->Arg(10)->Arg(30)->Arg(100)->Arg(3000);

constexpr int32_t kReplicatesPerIteration = 1000;

// Whole replicates of one cell: Diploid, loci, aunts, MapLength x 10.
// Ten equal alleles. Reports the time per ran1 call consumed.
void BM_Cell(benchmark::State& state) {
  const auto Diploid = static_cast<int32_t>(state.range(0));
  const auto L = static_cast<int32_t>(state.range(1));
  const auto A = static_cast<int32_t>(state.range(2));
  const float MapLength = static_cast<float>(state.range(3)) / 10.0f;
  Family f(Diploid, MapLength, EqualFrequencies(10), L);
  Ran1 gen(-20240601);
  gen();  // seeded before the timing starts
  const Ran1 start = gen;
  int64_t NEXC = 0;
  for (auto _ : state)
    for (int32_t r = 0; r < kReplicatesPerIteration; ++r) NEXC += Replicate(f, gen, L, A);
  benchmark::DoNotOptimize(NEXC);

  // The same replicates again, counting the calls. Draws depend only on the
  // stream, so the count is that of the timed run.
  Family replay(Diploid, MapLength, EqualFrequencies(10), L);
  CountingRan1 counting(start);
  for (int64_t i = 0; i < state.iterations(); ++i)
    for (int32_t r = 0; r < kReplicatesPerIteration; ++r) Replicate(replay, counting, L, A);
  const double replicates = static_cast<double>(state.iterations()) * kReplicatesPerIteration;
  state.counters["ran1_per_replicate"] = static_cast<double>(counting.calls) / replicates;
  state.counters["ns_per_ran1"] = PerCall(static_cast<double>(counting.calls));
}
BENCHMARK(BM_Cell)
    ->ArgNames({"Diploid", "L", "A", "MapLengthx10"})
    ->ArgsProduct({{0, 1}, {10, 30}, {1, 5}, {9990, 50}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
