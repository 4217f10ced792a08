#include "parameters.h"

#include <algorithm>
#include <cmath>

#include "messages.h"

StopMessage ReadCommonParameters(ListReader& reader, CommonParameters& p) {
  if (!reader.ReadIntegers(std::span(&p.NAllele, 1))) return messages::ReadNAllele;
  // Created before its record is read and before NAllele is checked: with
  // NAllele 0 or less the read has no item but still uses up a line.
  p.Afe.assign(static_cast<std::size_t>(std::max(0, p.NAllele)), 0.0);
  if (!reader.ReadReals(std::span(p.Afe))) return messages::ReadAfe;
  if (!reader.ReadIntegers(std::span(p.NL))) return messages::ReadNL;
  if (!reader.ReadIntegers(std::span(p.NC))) return messages::ReadNC;
  return std::nullopt;
}

double AlleleFrequencySum(const std::vector<double>& Afe) {
  const std::size_t n = Afe.size();
  if (n == 0) return 0.0;
  if (n < 8) {
    double S = Afe[0];
    for (std::size_t i = 1; i < n; ++i) S += Afe[i];
    return S;
  }
  // Eight interleaved partial sums, combined pairwise, then the tail one by
  // one. This order decides sums near the bounds and the last bits of the
  // normalised frequencies.
  const std::size_t M = n - n % 8;
  double P[8];
  for (std::size_t k = 0; k < 8; ++k) P[k] = Afe[k];
  for (std::size_t b = 8; b < M; b += 8)
    for (std::size_t k = 0; k < 8; ++k) P[k] += Afe[b + k];
  double S = ((P[0] + P[2]) + (P[4] + P[6])) + ((P[1] + P[3]) + (P[5] + P[7]));
  for (std::size_t i = M; i < n; ++i) S += Afe[i];
  return S;
}

namespace {

// Every comparison with a NaN is false, so a NaN frequency would pass both
// frequency checks and turn every frequency into NaN; it is rejected here.
bool SumOutOfBounds(double S, const std::vector<double>& Afe) {
  if (S < AfeSumMin || S > AfeSumMax) return true;
  return std::any_of(Afe.begin(), Afe.end(), [](double f) { return std::isnan(f); });
}

bool AnyNegative(const std::vector<double>& Afe) {
  return std::any_of(Afe.begin(), Afe.end(), [](double f) { return f < 0.0; });
}

// One reciprocal, then one product per frequency: not a division by S.
void NormaliseFrequencies(std::vector<double>& Afe, double S) {
  const double r = 1.0 / S;
  for (double& f : Afe) f *= r;
}

}  // namespace

StopMessage CheckCommonParameters(CommonParameters& p) {
  if (p.NAllele < 2) return messages::CheckNAllele;
  if (p.NL[0] <= 0 || p.NL[1] <= 0) return messages::CheckNLBounds;
  if (p.NL[0] > p.NL[1]) return messages::CheckNLRange;
  if (p.NC[0] <= 0 || p.NC[1] <= 0) return messages::CheckNCBounds;
  if (p.NC[0] > p.NC[1]) return messages::CheckNCRange;
  const double S = AlleleFrequencySum(p.Afe);
  if (SumOutOfBounds(S, p.Afe)) return messages::CheckAfeSum;
  if (AnyNegative(p.Afe)) return messages::CheckAfeNegative;
  NormaliseFrequencies(p.Afe, S);
  return std::nullopt;
}
