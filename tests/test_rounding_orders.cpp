// Rounding orders that decide a draw only for rare words. The crossover
// position and the tangent of the rejection method are formed from the word
// and the scale, (factor * AM) * word, and t is grouped as
// (0.9 (1 + y^2)) exp(x). Another order gives another result for about one
// word in 10^6 to 10^8, too rarely for a run of the golden cases to show it
// in every build. Each order is pinned here by a word where it matters.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "meiosis.h"
#include "poidev.h"
#include "scripted_generator.h"

namespace {

TEST(RoundingOrders, CrossoverPositionScalesTheLociBeforeTheWord) {
  // 7 informative loci, word 1533916865: (7 AM) w + 1 is 6 exactly; 7 u + 1
  // would be 5.99999952, locus 5.
  EXPECT_EQ(CrossoverLocus(7, kRan1Scale, 1533916865u), 6);
  // 9 informative loci, word 238609289: (9 AM) w + 1 is 1.99999988; 9 u + 1
  // would be 2 exactly, locus 2.
  EXPECT_EQ(CrossoverLocus(9, kRan1Scale, 238609289u), 1);
}

TEST(RoundingOrders, TangentAngleScalesPiBeforeTheWord) {
  // Mean 12, word 264947577: tan((pi AM) n) gives the candidate 13.999999,
  // so 13; tan(pi u) would give 14 exactly. The acceptance uniform AM takes it.
  PoissonStatics s;
  ScriptedGenerator gen{264947577u, kLow};
  EXPECT_EQ(poidev(12.0f, s, gen), 13.0f);
  EXPECT_EQ(gen.Taken(), 2u);
}

TEST(RoundingOrders, AcceptanceBoundGroupsTheFactorsFromTheLeft) {
  // Mean 12, word 137641321: candidate 13, t = (0.9 (1 + y^2)) exp(x) is the
  // float with bits 0x3F5D89E6; 0.9 ((1 + y^2) exp(x)) would be one below it.
  // An acceptance uniform equal to the first accepts; below the second it
  // would be rejected, and the next pass would draw two more words.
  const uint32_t at_t = WordFor(std::bit_cast<float>(0x3F5D89E6u));
  ASSERT_NE(at_t, 0u);
  PoissonStatics s;
  ScriptedGenerator gen{137641321u, at_t};
  EXPECT_EQ(poidev(12.0f, s, gen), 13.0f);
  EXPECT_EQ(gen.Taken(), 2u);
}

}  // namespace
