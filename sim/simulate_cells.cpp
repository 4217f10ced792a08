#include "simulate_cells.h"

#include <cstdint>
#include <string>

#include "alleles.h"
#include "cell_lines.h"
#include "ran1.h"
#include "replicate.h"

namespace {

// Every 100000th replicate is announced before it runs.
constexpr int64_t kCounterInterval = 100000;

void Write(const std::string& text, std::FILE* console) { std::fwrite(text.data(), 1, text.size(), console); }

// Progress and counter records are flushed, so that a terminal shows them
// while the cell runs; the replicates themselves write nothing.
void WriteFlushed(const std::string& text, std::FILE* console) {
  Write(text, console);
  std::fflush(console);
}

// NEXC of one cell: NRep replicates from the stream where the previous cell
// left it.
int32_t CountExclusions(Family& f, Ran1& gen, int32_t L, int32_t A, int32_t NRep, std::FILE* console) {
  int32_t NEXC = 0;
  // 64-bit counter: NRep = 2147483647 must end the loop, not wrap it.
  for (int64_t r = 1; r <= NRep; ++r) {
    if (r % kCounterInterval == 0) WriteFlushed(CounterRecord(r), console);
    NEXC += Replicate(f, gen, L, A);
  }
  return NEXC;
}

}  // namespace

ExProbMatrix SimulateCells(const SimParameters& p, std::FILE* console) {
  const CommonParameters& c = p.common;
  Family f(p.Diploid, p.MapLength, buildcp(c.Afe), c.NL[1]);
  ExProbMatrix EP(c.NL, c.NC);
  Ran1 gen(p.idum);  // seeds itself at its first draw, and only then
  for (int64_t L = c.NL[0]; L <= c.NL[1]; ++L) {
    for (int64_t A = c.NC[0]; A <= c.NC[1]; ++A) {
      WriteFlushed(ProgressLine(L, A), console);
      const auto L32 = static_cast<int32_t>(L);
      const auto A32 = static_cast<int32_t>(A);
      const float q = CellEstimate(CountExclusions(f, gen, L32, A32, p.NRep, console), p.NRep);
      EP.At(L32, A32) = static_cast<double>(q);  // exact widening
      Write(ExclusionLine(q), console);
    }
  }
  return EP;
}
