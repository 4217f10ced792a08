#include "exclusion_sum.h"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <limits>

#include "always_assert.h"

namespace {

// The doubles nearest ln(1/4), ln(3/4) and -ln 2.
constexpr double kLnQuarter = -1.3862943611198906;
constexpr double kLnThreeQuarters = -0.2876820724517809;
constexpr double kMinusLn2 = -0.6931471805599453;

constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();

}  // namespace

double LogAllExcluded(int64_t n, int32_t A) {
  // 2^-n exactly; from n = 54 on, 1 - 2^-n rounds to 1 and the logarithm is 0.
  return std::log(1.0 - std::ldexp(1.0, static_cast<int>(-n))) * static_cast<double>(A);
}

ExclusionSum::ExclusionSum(const ClassLogs& logs, int32_t NL2)
    : logs_(logs),
      FAC_(static_cast<std::size_t>(NL2) + 1),
      LOGK_(static_cast<std::size_t>(NL2) + 1) {
  BuildLogFactorials(FAC_);
}

double ExclusionSum::CellExProb(int32_t L, int32_t A) {
  // L indexes FAC and LOGK; A only scales LOGK.
  ALWAYS_ASSERT(L >= 1 && static_cast<std::size_t>(L) < FAC_.size());
  assert(A >= 1);

  const double* fac = FAC_.data();
  double* logk = LOGK_.data();

  for (int64_t n = 1; n <= L; ++n) logk[n] = LogAllExcluded(n, A);

  // A class of probability 0 takes part only with a count of 0. Its loop is
  // cut to 0 and its logarithm replaced by 0, so that no 0 * -inf is formed;
  // the remaining terms are then computed exactly as with the class absent
  // from the start (two alleles, where LogP3 is 0 and j stays 0).
  const bool class2 = logs_.LogP2 != kMinusInfinity;
  const bool class3 = logs_.NAllele > 2 && logs_.LogP3 != kMinusInfinity;
  const double LogP1 = logs_.LogP1;
  const double LogP2 = class2 ? logs_.LogP2 : 0.0;
  const double LogP3 = class3 ? logs_.LogP3 : 0.0;
  const int64_t imax = class2 ? L : 0;

  double S = 0.0;
  for (int64_t i = 0; i <= imax; ++i) {
    const int64_t jmax = class3 ? L - i : 0;
    const double W = ((static_cast<double>(i) * LogP2) + fac[L]) - fac[i];
    for (int64_t j = 0; j <= jmax; ++j) {
      const int64_t c1 = L - i - j;  // class 1 loci
      const double V = (((W - fac[j]) - fac[c1]) + static_cast<double>(j) * LogP3) +
                       static_cast<double>(c1) * LogP1;
      const double H = fac[j] + static_cast<double>(j) * kMinusLn2;
      for (int64_t k = 0; k <= i; ++k) {
        const double U = (((fac[i] - fac[k]) - fac[i - k]) + static_cast<double>(k) * kLnQuarter) +
                         static_cast<double>(i - k) * kLnThreeQuarters;
        const double T = U + V;
        // No test locus at all (k + m = 0) excludes no aunt: that term is left out.
        const double* logk_k = logk + k;
        const double* fac_j = fac + j;
        for (int64_t m = k == 0 ? 1 : 0; m <= j; ++m) {
          const double D = (H - fac[m]) - fac_j[-m];
          S = S + std::exp((T + D) + logk_k[m]);
        }
      }
    }
  }
  return S;
}
