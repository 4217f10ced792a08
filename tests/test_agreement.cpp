// The simulator and the calculator answer the same question for a
// haplodiploid species with unlinked loci: the simulator's estimates must lie
// within sampling error of the exact values.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "calculate_cells.h"
#include "parameters.h"
#include "simulate_cells.h"
#include "test_support.h"

namespace {

CommonParameters Normalised(std::vector<double> Afe, std::array<int32_t, 2> NL,
                            std::array<int32_t, 2> NC) {
  CommonParameters p = CommonFrom(std::move(Afe), NL, NC);
  EXPECT_FALSE(CheckCommonParameters(p));
  return p;
}

TEST(Agreement, SimulatorEstimatesMatchExactValuesForHaplodiploidUnlinkedLoci) {
  const std::vector<std::vector<double>> frequency_sets = {
      {0.5, 0.5},
      {0.25, 0.25, 0.25, 0.25},
      {0.1, 0.2, 0.3, 0.4},
      {0.05, 0.05, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.2},
  };
  std::FILE* quiet = std::fopen("/dev/null", "w");
  ASSERT_NE(quiet, nullptr);
  int cells = 0;
  double sum_of_squares = 0.0;
  for (const auto& Afe : frequency_sets) {
    const CommonParameters common = Normalised(Afe, {1, 8}, {1, 4});
    SimParameters sim;
    sim.Diploid = 0;
    sim.common = common;
    sim.idum = -20261214;
    sim.NRep = 20000;
    sim.MapLength = 999.0f;
    const ExProbMatrix simulated = SimulateCells(sim, quiet);
    const ExProbMatrix exact = CalculateCells(common, quiet);
    for (int32_t L = 1; L <= 8; ++L) {
      for (int32_t A = 1; A <= 4; ++A) {
        const double p = exact.At(L, A);
        const double standard_error = std::sqrt(p * (1.0 - p) / sim.NRep);
        const double z = (simulated.At(L, A) - p) / standard_error;
        EXPECT_LT(std::fabs(z), 4.5) << "NAllele " << Afe.size() << ", L " << L << ", A " << A
                                     << ": simulated " << simulated.At(L, A) << ", exact " << p;
        sum_of_squares += z * z;
        ++cells;
      }
    }
  }
  std::fclose(quiet);
  // Over all cells, the squared deviations add up like a chi-square with one
  // degree of freedom per cell: a small bias shared by many cells shows here.
  EXPECT_LT(sum_of_squares, cells + 5.0 * std::sqrt(2.0 * cells));
}

}  // namespace
