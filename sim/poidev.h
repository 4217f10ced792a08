#pragma once
// poidev: the crossover count of one meiosis, a Poisson deviate of mean xm
// (the map length). Below a mean of 12 the product of uniforms; from 12 up
// the rejection method with a Lorentzian comparison function.

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "ran1.h"

// ln Gamma(x) by Lanczos' six-term series, in 64 bits, rounded to a float.
float gammln(double x);

// The values that depend only on the mean, kept from call to call and
// recomputed only when the mean moves by more than 1e-6. The product method
// keeps exp(-OLDM) in G; the rejection method keeps
// OLDM * ln(OLDM) - gammln(OLDM + 1) there.
struct PoissonStatics {
  float OLDM = -1.0f;
  float G = 0.0f;
  float SQ = 0.0f;
  float ALXM = 0.0f;
};

namespace poidev_detail {

// The float nearest pi, 3.14159274.
inline constexpr float kPi = std::numbers::pi_v<float>;
static_assert(std::bit_cast<uint32_t>(kPi) == 0x40490FDBu);

// A mean within this of the last one reuses its statics: 9.99999997e-07.
inline constexpr float kMeanTolerance = 1.0e-6f;
static_assert(std::bit_cast<uint32_t>(kMeanTolerance) == 0x358637BDu);

// The factor of the Lorentzian comparison function: 0.899999976.
inline constexpr float kComparisonFactor = 0.9f;
static_assert(std::bit_cast<uint32_t>(kComparisonFactor) == 0x3F666666u);

inline bool MeanMoved(float xm, const PoissonStatics& s) { return std::fabs(xm - s.OLDM) > kMeanTolerance; }

// Returns the number of uniforms drawn minus one: at least one is drawn.
template <UniformGenerator Gen>
[[gnu::always_inline]] inline float ProductMethod(float xm, PoissonStatics& s, Gen& gen) {
  if (MeanMoved(xm, s)) {
    s.OLDM = xm;
    s.G = std::exp(-xm);
  }
  float em = -1.0f;
  float t = 1.0f;
  do {
    em += 1.0f;
    t *= gen();
  } while (t > s.G);
  return em;
}

template <UniformGenerator Gen>
float RejectionMethod(float xm, PoissonStatics& s, Gen& gen) {
  if (MeanMoved(xm, s)) {
    s.OLDM = xm;
    s.SQ = std::sqrt(2.0f * xm);
    s.ALXM = std::log(xm);
    s.G = xm * s.ALXM - gammln(static_cast<double>(xm) + 1.0);
  }
  for (;;) {
    // The angle from the word and the scale, pi * AM first: pi * u would
    // differ in the last bit for some words.
    const uint32_t n = gen.Step();
    const float y = std::tan((kPi * gen.AM) * WordAsFloat(n));
    float em = s.SQ * y + xm;
    if (em < 0.0f) continue;
    // The tangent of a float below pi stays below about 2.3e7 in magnitude,
    // so for means below 999 em is far inside the 32-bit range.
    em = static_cast<float>(static_cast<int32_t>(em));
    const float x = (em * s.ALXM - s.G) - gammln(static_cast<double>(em) + 1.0);
    if (x < -87.0f) continue;
    const float t = kComparisonFactor * (1.0f + y * y) * std::exp(x);
    if (gen() > t) continue;
    return em;
  }
}

}  // namespace poidev_detail

// A whole number of 0 or more, as a float. xm > 0, and below 999 from every
// caller (the loci are unlinked from there on).
template <UniformGenerator Gen>
[[gnu::always_inline]] inline float poidev(float xm, PoissonStatics& s, Gen& gen) {
  if (xm < 12.0f) return poidev_detail::ProductMethod(xm, s, gen);
  return poidev_detail::RejectionMethod(xm, s, gen);
}
