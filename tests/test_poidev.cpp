// poidev and gammln: the two methods, their statics and the uniforms each
// call takes from the stream.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "poidev.h"
#include "ran1.h"
#include "scripted_generator.h"

namespace {

const float kJustBelow12 = std::nextafter(12.0f, 0.0f);  // 11.999999

TEST(Gammln, ThirteenGivesLnTwelveFactorial) {
  EXPECT_EQ(std::bit_cast<uint32_t>(gammln(13.0)), 0x419FE5D1u);
}

TEST(Gammln, AgreesWithTheLibraryLogGammaToFloatPrecision) {
  for (double x : {1.0, 1.5, 2.0, 3.7, 13.0, 21.0, 100.5, 1000.0, 12345.0}) {
    const double expected = std::lgamma(x);
    EXPECT_NEAR(gammln(x), expected, 2e-7 * std::fabs(expected) + 1e-6) << x;
  }
}

TEST(Poidev, TwelvePicksTheRejectionMethodAndJustBelowTheProductMethod) {
  // Rejection: a near-zero tangent gives the candidate 12 with x near 0, and
  // the acceptance uniform AM takes it: two uniforms. Product: the first
  // uniform AM is below exp(-xm): result 0 after one uniform.
  {
    PoissonStatics s;
    ScriptedGenerator gen{kLow, kLow};
    EXPECT_EQ(poidev(12.0f, s, gen), 12.0f);
    EXPECT_EQ(gen.Taken(), 2u);
  }
  {
    PoissonStatics s;
    ScriptedGenerator gen{kLow, kLow};
    EXPECT_EQ(poidev(kJustBelow12, s, gen), 0.0f);
    EXPECT_EQ(gen.Taken(), 1u);
  }
}

TEST(Poidev, ProductMethodDrawsOneUniformMoreThanItsResult) {
  for (float xm : {0.01f, 1.0f, 5.0f, kJustBelow12}) {
    for (uint32_t k : {0u, 1u, 2u, 7u}) {
      PoissonStatics s;
      std::vector<uint32_t> words(k, kHigh);  // products stay above exp(-xm)
      words.push_back(kLow);
      ScriptedGenerator gen(words);
      EXPECT_EQ(poidev(xm, s, gen), static_cast<float>(k)) << xm;
      EXPECT_EQ(gen.Taken(), k + 1) << xm;
    }
  }
}

TEST(Poidev, ProductMethodStopsAtAProductEqualToExpOfMinusMean) {
  const float xm = 3.0f;
  const float G = std::exp(-xm);
  ASSERT_NE(WordFor(G), 0u);
  ASSERT_NE(WordFor(std::nextafter(G, 1.0f)), 0u);
  PoissonStatics s;
  ScriptedGenerator at{WordFor(G)};
  EXPECT_EQ(poidev(xm, s, at), 0.0f);
  ScriptedGenerator above{WordFor(std::nextafter(G, 1.0f)), kLow};
  EXPECT_EQ(poidev(xm, s, above), 1.0f);
  EXPECT_EQ(above.Taken(), 2u);
}

// The statics are a cache: deviates drawn with one set of statics kept from
// call to call, through changes of the mean and of the method, are the
// deviates drawn with fresh statics at every call. (A run has one mean; the
// means here move by more than 1e-6 at each change, as two runs' means would.)
TEST(Poidev, KeptStaticsGiveTheDeviatesOfFreshOnes) {
  const float means[] = {3.0f, 3.0f, 20.0f, 20.0f, 3.00001f, 5.0f, 20.0f, kJustBelow12, 50.0f, 12.0f, 3.0f};
  PoissonStatics kept;
  Ran1 with_kept(-99);
  Ran1 with_fresh(-99);
  for (int round = 0; round < 200; ++round)
    for (float xm : means) {
      PoissonStatics fresh;
      ASSERT_EQ(poidev(xm, kept, with_kept), poidev(xm, fresh, with_fresh)) << xm << ", round " << round;
    }
  EXPECT_EQ(with_kept.Step(), with_fresh.Step());
}

// A call at a new mean draws nothing for its statics: the words that end a
// pass with fresh statics end it with the statics of another mean too.
TEST(Poidev, NewMeanDrawsNothingForItsStatics) {
  const struct {
    float xm, previous, result;
    std::size_t taken;
  } cases[] = {
      {3.0f, 20.0f, 0.0f, 1},  // product: the first uniform is below exp(-3)
      {20.0f, 3.0f, 20.0f, 2},  // rejection: candidate 20 and its acceptance
      {20.0f, 50.0f, 20.0f, 2},
  };
  for (const auto& c : cases) {
    PoissonStatics s;
    ScriptedGenerator before{kLow, kLow};
    poidev(c.previous, s, before);
    ScriptedGenerator gen{kLow, kLow};
    EXPECT_EQ(poidev(c.xm, s, gen), c.result) << c.xm;
    EXPECT_EQ(gen.Taken(), c.taken) << c.xm;
  }
}

// Mean 20: u = 0.55 gives tan(0.55 pi) = -6.3, a negative candidate;
// u = 0.49 gives tan(0.49 pi) = 31.8, candidate 221, x far below -87. Each
// costs one uniform. The word 1 gives y near 0, candidate 20, t near 0.9.
TEST(Poidev, RejectionMethodPassesUseOneOrTwoUniforms) {
  const uint32_t negative = WordFor(0.55f);
  const uint32_t improbable = WordFor(0.49f);
  ASSERT_NE(negative, 0u);
  ASSERT_NE(improbable, 0u);
  struct Case {
    std::vector<uint32_t> words;
    const char* what;
  };
  const std::vector<Case> cases = {
      {{kLow, kLow}, "accepted at once"},
      {{negative, kLow, kLow}, "negative candidate"},
      {{improbable, kLow, kLow}, "x below -87"},
      {{kLow, kHigh, kLow, kLow}, "acceptance uniform above t"},
      {{negative, improbable, kLow, kHigh, kLow, kLow}, "all three rejections"},
  };
  for (const Case& c : cases) {
    PoissonStatics s;
    ScriptedGenerator gen(c.words);
    EXPECT_EQ(poidev(20.0f, s, gen), 20.0f) << c.what;
    EXPECT_EQ(gen.Taken(), c.words.size()) << c.what;
  }
}

// The inputs of the rejection method's tests, formed as the method forms
// them: the candidate of word n, its exponent x and its bound t.
struct RejectionPass {
  float y, em, x, t;
};

RejectionPass PassOf(float xm, uint32_t n) {
  const float ALXM = std::log(xm);
  const float G = xm * ALXM - gammln(static_cast<double>(xm) + 1.0);
  RejectionPass pass;
  pass.y = std::tan((std::bit_cast<float>(0x40490FDBu) * kRan1Scale) * static_cast<float>(static_cast<int32_t>(n)));
  pass.em = static_cast<float>(static_cast<int32_t>(std::sqrt(2.0f * xm) * pass.y + xm));
  pass.x = (pass.em * ALXM - G) - gammln(static_cast<double>(pass.em) + 1.0);
  pass.t = 0.9f * (1.0f + pass.y * pass.y) * std::exp(pass.x);
  return pass;
}

// The word 1 gives the candidate 20 at mean 20 and a bound t near 0.9. A
// uniform of exactly t accepts; the next uniform above rejects, and the next
// pass is accepted. Together the two pin t: a t of this test off by one step
// of the uniforms fails one of them.
TEST(Poidev, AcceptanceUniformEqualToTAccepts) {
  const RejectionPass pass = PassOf(20.0f, kLow);
  ASSERT_EQ(pass.em, 20.0f);
  ASSERT_NE(WordFor(pass.t), 0u);
  ASSERT_NE(WordFor(std::nextafter(pass.t, 1.0f)), 0u);
  PoissonStatics s;
  ScriptedGenerator at{kLow, WordFor(pass.t)};
  EXPECT_EQ(poidev(20.0f, s, at), 20.0f);
  EXPECT_EQ(at.Taken(), 2u);
  ScriptedGenerator above{kLow, WordFor(std::nextafter(pass.t, 1.0f)), kLow, kLow};
  EXPECT_EQ(poidev(20.0f, s, above), 20.0f);
  EXPECT_EQ(above.Taken(), 4u);
}

// The cut at x = -87 comes before the acceptance uniform. The candidate 82
// has x = -87 exactly at the mean 12.2661743, and x = -87.0000153, the
// nearest value below -87 that x takes there, at the float just below that
// mean. Its t is about 1e-36, below every uniform, so the cut shows in the
// uniforms drawn alone: exactly -87 draws the acceptance uniform (and
// rejects), just below rejects at the candidate's one uniform. The next pass,
// from the word 1, is accepted with 12.
TEST(Poidev, CutAtMinus87RejectsOnlyBelow) {
  const uint32_t candidate82 = WordFor(0.4776f);
  const struct {
    float xm, x;
    std::size_t taken;
  } cases[] = {
      {0x1.88848p+3f, -87.0f, 4},
      {0x1.88847ep+3f, -0x1.5c0004p+6f, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xm);
    const RejectionPass pass = PassOf(c.xm, candidate82);
    ASSERT_EQ(pass.em, 82.0f);
    ASSERT_EQ(pass.x, c.x);
    ASSERT_LT(pass.t, kRan1Scale);
    PoissonStatics s;
    ScriptedGenerator gen{candidate82, kLow, kLow, kLow};
    EXPECT_EQ(poidev(c.xm, s, gen), 12.0f);
    EXPECT_EQ(gen.Taken(), c.taken);
  }
}

// Whole numbers of 0 or more whose average is the mean: each method with
// the real stream.
TEST(Poidev, DeviatesAreWholeAndAverageToTheMean) {
  for (float xm : {0.5f, 5.0f, kJustBelow12, 12.0f, 50.0f, std::nextafter(999.0f, 0.0f)}) {
    PoissonStatics s;
    Ran1 gen(-2024);
    constexpr int kDraws = 20000;
    double sum = 0;
    for (int i = 0; i < kDraws; ++i) {
      const float k = poidev(xm, s, gen);
      ASSERT_GE(k, 0.0f);
      ASSERT_EQ(k, std::round(k));
      sum += k;
    }
    // Five standard errors of the mean of kDraws Poisson deviates.
    EXPECT_NEAR(sum / kDraws, xm, 5.0 * std::sqrt(xm / kDraws)) << xm;
  }
}

// Poisson probabilities of 0, 1, 2, ... for mean m, by the recurrence
// p(k) = p(k-1) m / k, up to where the rest is negligible.
std::vector<double> PoissonProbabilities(double m) {
  std::vector<double> p = {std::exp(-m)};
  while (p.size() < 10 || static_cast<double>(p.size()) < m + 12.0 * std::sqrt(m) + 10.0)
    p.push_back(p.back() * m / static_cast<double>(p.size()));
  return p;
}

// The chi-square value exceeded with probability 1e-4, by Wilson and
// Hilferty's cube-root approximation: a little above the exact value, by 2%
// at 5 degrees of freedom and by less than 1% from 10 on.
double ChiSquareCritical1e4(int df) {
  const double z = 3.7190;  // the standard normal quantile of 1 - 1e-4
  const double c = 2.0 / (9.0 * df);
  return df * std::pow(1.0 - c + z * std::sqrt(c), 3);
}

// Counts of kDraws deviates from the real stream against the Poisson
// probabilities, one mean for each method. Bins of single values, the tails
// merged until every expected count is at least 5. With these seeds the
// statistics come out at 25.9 (mean 5, 16 degrees of freedom, critical value
// 46.2) and 42.8 (mean 20, 36 degrees of freedom, critical value 76.6). A
// product method that counts one too many gives about 40000, a 2% error in
// its exp(-xm) about 370, a comparison function of half the width about 360.
// Changes that leave the deviates Poisson (the rounding of the candidate,
// the constant of the bound) do not show here: they change only which
// deviates a stream gives, which a table pinned from a run catches.
TEST(Poidev, CountsFitThePoissonProbabilities) {
  const struct {
    float xm;
    int32_t seed;
  } cases[] = {{5.0f, -4242}, {20.0f, -4343}};
  constexpr int kDraws = 200000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xm);
    const std::vector<double> p = PoissonProbabilities(c.xm);
    std::vector<double> observed(p.size(), 0.0);
    PoissonStatics s;
    Ran1 gen(c.seed);
    for (int i = 0; i < kDraws; ++i) {
      const auto k = static_cast<std::size_t>(poidev(c.xm, s, gen));
      observed[std::min(k, p.size() - 1)] += 1.0;
    }
    // Bins [lo, hi]: the lower tail up to the first value with 5 expected,
    // single values, then the upper tail from where fewer than 5 remain.
    std::size_t lo = 0;
    double lower_tail = 0.0;
    while (lower_tail + kDraws * p[lo] < 5.0) lower_tail += kDraws * p[lo++];
    std::size_t hi = p.size() - 1;
    double upper_tail = 0.0;
    for (std::size_t k = p.size() - 1; k > lo; --k) {
      upper_tail += kDraws * p[k];
      if (upper_tail >= 5.0) {
        hi = k;
        break;
      }
    }
    double chi2 = 0.0;
    int bins = 0;
    for (std::size_t b = lo; b <= hi; ++b) {
      double expected = 0.0, counted = 0.0;
      const std::size_t first = b == lo ? 0 : b;
      const std::size_t last = b == hi ? p.size() - 1 : b;
      for (std::size_t k = first; k <= last; ++k) {
        expected += kDraws * p[k];
        counted += observed[k];
      }
      ASSERT_GE(expected, 5.0);
      chi2 += (counted - expected) * (counted - expected) / expected;
      ++bins;
    }
    EXPECT_LT(chi2, ChiSquareCritical1e4(bins - 1)) << bins - 1 << " degrees of freedom";
  }
}

}  // namespace
