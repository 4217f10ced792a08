#include "calculate_cells.h"

#include <cstdint>
#include <string>

#include "class_logs.h"
#include "exclusion_sum.h"
#include "fields.h"

ExProbMatrix CalculateCells(const CommonParameters& p, std::FILE* console) {
  ExProbMatrix EP(p.NL, p.NC);
  ExclusionSum sum(DeriveClassLogs(p.Afe), p.NL[1]);

  std::fprintf(console, "%12s%12s%12s\n", "NLoci", "NAunts", "ExProb");

  std::string row;
  row.reserve(37);
  // 64-bit counters: a bound of 2147483647 must not wrap.
  for (int64_t L = p.NL[0]; L <= p.NL[1]; ++L) {
    for (int64_t A = p.NC[0]; A <= p.NC[1]; ++A) {
      const double v = sum.CellExProb(static_cast<int32_t>(L), static_cast<int32_t>(A));
      EP.At(static_cast<int32_t>(L), static_cast<int32_t>(A)) = v;
      row.clear();
      AppendIntegerField(row, L, 12);
      AppendIntegerField(row, A, 12);
      AppendProbabilityField(row, v, 12, 8);
      row += '\n';
      std::fwrite(row.data(), 1, row.size(), console);
      // A cell can take minutes: show each row as soon as it is known.
      std::fflush(console);
    }
  }
  return EP;
}
