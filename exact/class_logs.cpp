#include "class_logs.h"

#include <cmath>
#include <cstddef>
#include <limits>

namespace {

// A class probability at or below 0 is a class that does not occur; a
// negative value can only be rounding. NaN (from NaN frequencies) stays NaN.
double LogOfClassProbability(double P) {
  if (P <= 0.0) return -std::numeric_limits<double>::infinity();
  return std::log(P);
}

}  // namespace

PowerSums SumPowers(std::span<const double> Afe) {
  const std::size_t n = Afe.size();
  double S2 = 0.0;
  double S3 = 0.0;
  std::size_t first_single = 0;  // first element added to S2 and S3 one at a time
  if (n >= 8) {
    // Four partial sums of squares and two of cubes over blocks of eight; the
    // grouping fixes the last bit of S2 and S3.
    const std::size_t M = n / 8 * 8;
    double Q1 = 0.0, Q2 = 0.0, Q3 = 0.0, Q4 = 0.0;
    double K1 = 0.0, K2 = 0.0;
    for (std::size_t b = 0; b < M; b += 8) {
      const double* r = &Afe[b];
      double sq[8];
      for (int t = 0; t < 8; ++t) sq[t] = r[t] * r[t];
      Q1 += sq[0];
      Q1 += sq[4];
      Q2 += sq[1];
      Q2 += sq[5];
      Q3 += sq[2];
      Q3 += sq[6];
      Q4 += sq[3];
      Q4 += sq[7];
      K1 += sq[0] * r[0];
      K1 += sq[2] * r[2];
      K1 += sq[4] * r[4];
      K1 += sq[6] * r[6];
      K2 += sq[1] * r[1];
      K2 += sq[3] * r[3];
      K2 += sq[5] * r[5];
      K2 += sq[7] * r[7];
    }
    S2 = (Q1 + Q3) + (Q2 + Q4);
    S3 = K1 + K2;
    first_single = M;
  }
  for (std::size_t a = first_single; a < n; ++a) {
    const double sq = Afe[a] * Afe[a];
    S2 += sq;
    S3 += sq * Afe[a];
  }
  return {S2, S3};
}

ClassLogs DeriveClassLogs(std::span<const double> Afe) {
  // The sums are formed from the normalised frequencies as they stand: a copy
  // of them would be read by nothing else.
  const auto [S2, S3] = SumPowers(Afe);
  ClassLogs logs;
  logs.NAllele = static_cast<int32_t>(Afe.size());
  logs.LogP2 = LogOfClassProbability((S2 - S3) * 2.0);
  // Two alleles cannot be three different ones: no logarithm for class 3.
  logs.LogP3 = logs.NAllele > 2 ? LogOfClassProbability((1.0 - S2 * 3.0) + 2.0 * S3) : 0.0;
  // S2 >= (sum of frequencies)^2 / NAllele, far above 0 for normalised
  // frequencies, so class 1 always occurs.
  logs.LogP1 = std::log(S2);
  return logs;
}

void BuildLogFactorials(std::span<double> FAC) {
  if (FAC.empty()) return;
  FAC[0] = 0.0;
  double s = 0.0;
  for (std::size_t n = 1; n < FAC.size(); ++n) {
    s = s + std::log(static_cast<double>(n));
    FAC[n] = s;
  }
}
