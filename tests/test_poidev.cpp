// poidev and gammln: the two methods, their statics and the uniforms each
// call takes from the stream.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "poidev.h"
#include "ran1.h"
#include "scripted_generator.h"

namespace {

const float JustBelow12 = std::nextafter(12.0f, 0.0f);  // 11.999999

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
    ScriptedGenerator gen{Low, Low};
    EXPECT_EQ(poidev(12.0f, s, gen), 12.0f);
    EXPECT_EQ(gen.taken(), 2u);
  }
  {
    PoissonStatics s;
    ScriptedGenerator gen{Low, Low};
    EXPECT_EQ(poidev(JustBelow12, s, gen), 0.0f);
    EXPECT_EQ(gen.taken(), 1u);
  }
}

TEST(Poidev, ProductMethodDrawsOneUniformMoreThanItsResult) {
  for (float xm : {0.01f, 1.0f, 5.0f, JustBelow12}) {
    for (uint32_t k : {0u, 1u, 2u, 7u}) {
      PoissonStatics s;
      std::vector<uint32_t> words(k, High);  // products stay above exp(-xm)
      words.push_back(Low);
      ScriptedGenerator gen(words);
      EXPECT_EQ(poidev(xm, s, gen), static_cast<float>(k)) << xm;
      EXPECT_EQ(gen.taken(), k + 1) << xm;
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
  ScriptedGenerator above{WordFor(std::nextafter(G, 1.0f)), Low};
  EXPECT_EQ(poidev(xm, s, above), 1.0f);
  EXPECT_EQ(above.taken(), 2u);
}

TEST(Poidev, StaticsAreRecomputedOnlyWhenTheMeanMovesByMoreThan1e6) {
  PoissonStatics s;
  ScriptedGenerator gen{Low, Low, Low};
  poidev(3.0f, s, gen);
  EXPECT_EQ(s.OLDM, 3.0f);
  EXPECT_EQ(s.G, std::exp(-3.0f));
  const float near = std::nextafter(3.0f, 4.0f);  // 2.4e-7 away
  ASSERT_NE(std::exp(-near), std::exp(-3.0f));
  poidev(near, s, gen);
  EXPECT_EQ(s.OLDM, 3.0f);
  EXPECT_EQ(s.G, std::exp(-3.0f));
  poidev(3.00001f, s, gen);
  EXPECT_EQ(s.OLDM, 3.00001f);
  EXPECT_EQ(s.G, std::exp(-3.00001f));
}

TEST(Poidev, RejectionMethodComputesItsStaticsWithoutDrawing) {
  PoissonStatics s;
  ScriptedGenerator gen{Low, Low};
  poidev(20.0f, s, gen);
  EXPECT_EQ(gen.taken(), 2u);  // the accepted pass only
  EXPECT_EQ(s.SQ, std::sqrt(40.0f));
  EXPECT_EQ(s.ALXM, std::log(20.0f));
  EXPECT_EQ(s.G, 20.0f * std::log(20.0f) - gammln(21.0));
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
      {{Low, Low}, "accepted at once"},
      {{negative, Low, Low}, "negative candidate"},
      {{improbable, Low, Low}, "x below -87"},
      {{Low, High, Low, Low}, "acceptance uniform above t"},
      {{negative, improbable, Low, High, Low, Low}, "all three rejections"},
  };
  for (const Case& c : cases) {
    PoissonStatics s;
    ScriptedGenerator gen(c.words);
    EXPECT_EQ(poidev(20.0f, s, gen), 20.0f) << c.what;
    EXPECT_EQ(gen.taken(), c.words.size()) << c.what;
  }
}

TEST(Poidev, AcceptanceUniformEqualToTAccepts) {
  PoissonStatics s;
  ScriptedGenerator first{Low, Low};
  poidev(20.0f, s, first);
  // The bound of the candidate 20 drawn from the word 1, as the method forms it.
  const float y = std::tan((std::bit_cast<float>(0x40490FDBu) * Ran1Scale) * 1.0f);
  const float x = (20.0f * s.ALXM - s.G) - gammln(21.0);
  const float t = 0.9f * (1.0f + y * y) * std::exp(x);
  ASSERT_NE(WordFor(t), 0u);
  ScriptedGenerator at{Low, WordFor(t)};
  EXPECT_EQ(poidev(20.0f, s, at), 20.0f);
  EXPECT_EQ(at.taken(), 2u);
  ScriptedGenerator above{Low, WordFor(std::nextafter(t, 1.0f)), Low, Low};
  EXPECT_EQ(poidev(20.0f, s, above), 20.0f);
  EXPECT_EQ(above.taken(), 4u);
}

// Whole numbers of 0 or more whose average is the mean: each method with
// the real stream.
TEST(Poidev, DeviatesAreWholeAndAverageToTheMean) {
  for (float xm : {0.5f, 5.0f, JustBelow12, 12.0f, 50.0f, std::nextafter(999.0f, 0.0f)}) {
    PoissonStatics s;
    Ran1 gen(-2024);
    constexpr int n = 20000;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
      const float k = poidev(xm, s, gen);
      ASSERT_GE(k, 0.0f);
      ASSERT_EQ(k, std::round(k));
      sum += k;
    }
    // Five standard errors of the mean of n Poisson deviates.
    EXPECT_NEAR(sum / n, xm, 5.0 * std::sqrt(xm / n)) << xm;
  }
}

}  // namespace
