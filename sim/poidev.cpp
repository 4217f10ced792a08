/*
 * Computes ln Gamma(x) for poidev's rejection method, by Lanczos' series.
 */
#include "poidev.h"

#include <cmath>

float gammln(double x) {
  static constexpr double COF[6] = {76.18009172947146,     -86.50532032941678,
                                    24.01409824083091,     -1.231739572450155,
                                    0.001208650973866179, -5.395239384953e-06};
  const double tmp = x + 5.5;
  double ser = 1.000000000190015;
  // Callers pass xm + 1 or em + 1, at least 1, so no denominator here is zero.
  for (int j = 0; j < 6; ++j) ser += COF[j] / (x + (j + 1));
  return static_cast<float>((std::log((2.5066282746310007 / x) * ser) + (x + 0.5) * std::log(tmp)) - tmp);
}
