// TestAunts: the candidate aunts' meioses, their lazy draws, the early
// stops and the outcome.
//
// Alleles are 1 and 2; the word kLow picks the first of two alleles (and
// starts a meiosis on chromosome 1), kHigh the second. A crossover count k
// (mean 1, product method) takes k words kHigh and one kLow.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "aunts.h"
#include "scripted_generator.h"

namespace {

constexpr float kLinked = 1.0f;
constexpr float kUnlinked = 999.0f;

// A family handed over by DrawFamily: per informative locus the
// grandparents' column (rows GG 1..Diploid+3) and the offspring's (rows G
// 1..Diploid+1), and the test loci (0-based).
struct Handover {
  Family f;
  ScriptedGenerator gen;
  FamilyLoci loci;

  Handover(int32_t Diploid, float MapLength, const std::vector<std::vector<int32_t>>& GG,
            const std::vector<std::vector<int32_t>>& G, const std::vector<int32_t>& test_loci)
      : f(Diploid, MapLength, buildcp({0.5, 0.5}), static_cast<int32_t>(GG.size())) {
    loci.NINF = static_cast<int32_t>(GG.size());
    for (int32_t j = 0; j < loci.NINF; ++j) {
      const auto GG_rows = static_cast<std::size_t>(Diploid + 3);
      const auto G_rows = static_cast<std::size_t>(Diploid + 1);
      EXPECT_EQ(GG[j].size(), GG_rows);
      EXPECT_EQ(G[j].size(), G_rows);
      if (GG[j].size() != GG_rows || G[j].size() != G_rows) return;
      for (std::size_t r = 0; r < GG[j].size(); ++r) f.GG[r][j] = GG[j][r];
      for (std::size_t r = 0; r < G[j].size(); ++r) f.G[r][j] = G[j][r];
      f.LEXC1[j] = 1;
    }
    loci.NTEST = static_cast<int32_t>(test_loci.size());
    for (int32_t m = 0; m < loci.NTEST; ++m) {
      f.LEXC[m] = test_loci[m];
      f.LEXC1[test_loci[m]] = 0;
    }
  }

  int32_t Run(int32_t A, std::vector<uint32_t> words) {
    gen = ScriptedGenerator(std::move(words));
    return TestAunts(f, gen, loci, A);
  }
};

TEST(TestAunts, NoTestLocusUnlinkedDrawsNothing) {
  Handover haplodiploid(0, kUnlinked, {{1, 2, 1}}, {{1}}, {});
  EXPECT_EQ(haplodiploid.Run(3, {kHigh, kHigh}), 0);
  EXPECT_EQ(haplodiploid.gen.Taken(), 0u);
  Handover diploid(1, kUnlinked, {{1, 2, 1, 2}}, {{1, 2}}, {});
  EXPECT_EQ(diploid.Run(3, {kHigh, kHigh}), 0);
  EXPECT_EQ(diploid.gen.Taken(), 0u);
}

TEST(TestAunts, NoTestLocusLinkedDrawsTheFirstAuntsMeioses) {
  // Count 0 and a starting chromosome per meiosis: two draws for the
  // grandmother's, two more for the grandfather's (diploid).
  Handover haplodiploid(0, kLinked, {{1, 2, 1}, {2, 1, 2}}, {{1}, {1}}, {});
  EXPECT_EQ(haplodiploid.Run(3, std::vector<uint32_t>(10, kLow)), 0);
  EXPECT_EQ(haplodiploid.gen.Taken(), 2u);
  Handover diploid(1, kLinked, {{1, 2, 1, 2}, {2, 1, 2, 1}}, {{1, 2}, {1, 2}}, {});
  EXPECT_EQ(diploid.Run(3, std::vector<uint32_t>(10, kLow)), 0);
  EXPECT_EQ(diploid.gen.Taken(), 4u);
}

TEST(TestAunts, HaplodiploidUnlinkedDrawsTheGrandmothersAlleleAtEachLocusReached) {
  // Two test loci; son 2, grandfather 1, grandmother heterozygous at both.
  Handover r(0, kUnlinked, {{1, 2, 1}, {2, 1, 1}}, {{2}, {2}}, {0, 1});
  // Aunt 1: 1 at locus 1 excludes her. Aunt 2: 2 at locus 1 (not
  // excluded), then at locus 2 the second allele of (2, 1), 1, excludes her;
  // the first, 2, does not.
  EXPECT_EQ(r.Run(2, {kLow, kHigh, kHigh, kHigh}), 1);
  EXPECT_EQ(r.gen.Taken(), 3u);
  EXPECT_EQ(r.Run(2, {kLow, kHigh, kLow, kHigh}), 0);
  EXPECT_EQ(r.gen.Taken(), 3u);
}

TEST(TestAunts, DiploidShortcutSkipsTheGrandmothersDraw) {
  // Offspring (1, 1) at two test loci, both grandparents heterozygous.
  Handover r(1, kUnlinked, {{1, 2, 1, 2}, {1, 2, 1, 2}}, {{1, 1}, {1, 1}}, {0, 1});
  // Locus 1: the grandfather's 1 clears her without a draw for the
  // grandmother; locus 2: his 2, then her 2 excludes.
  EXPECT_EQ(r.Run(1, {kLow, kHigh, kHigh}), 1);
  EXPECT_EQ(r.gen.Taken(), 3u);
  // Locus 1: his 2, her 1: not excluded; locus 2: his 1: cleared. Outcome 0.
  EXPECT_EQ(r.Run(1, {kHigh, kLow, kLow, kHigh}), 0);
  EXPECT_EQ(r.gen.Taken(), 3u);
}

TEST(TestAunts, HomozygousGrandparentsCostNoDraw) {
  // Diploid: the grandfather (2, 2) gives 2 without a draw, the grandmother
  // (1, 1) gives 1 without a draw, offspring (2, 2): not excluded at locus 1.
  // At locus 2 the grandmother (1, 2) is picked.
  Handover r(1, kUnlinked, {{1, 1, 2, 2}, {1, 2, 1, 1}}, {{2, 2}, {2, 2}}, {0, 1});
  EXPECT_EQ(r.Run(1, {kLow}), 1);
  EXPECT_EQ(r.gen.Taken(), 1u);
}

TEST(TestAunts, StopsAtTheFirstExcludingLocusAndAtTheFirstAuntNotExcluded) {
  // Haplodiploid, three test loci, son 2, grandfather 1, grandmother (1, 2).
  Handover r(0, kUnlinked, {{1, 2, 1}, {1, 2, 1}, {1, 2, 1}}, {{2}, {2}, {2}}, {0, 1, 2});
  // Aunts 1 and 2 excluded at their first locus; aunt 3 carries 2 at every
  // locus and is not excluded; aunt 4 is never simulated.
  EXPECT_EQ(r.Run(4, {kLow, kLow, kHigh, kHigh, kHigh, kLow, kLow}), 0);
  EXPECT_EQ(r.gen.Taken(), 5u);
  // One aunt, excluded at her third locus.
  EXPECT_EQ(r.Run(1, {kHigh, kHigh, kLow}), 1);
  EXPECT_EQ(r.gen.Taken(), 3u);
}

TEST(TestAunts, LinkedHaplodiploidTakesAlleleFromTheMeiosis) {
  // One poidev call per aunt; count 0, chromosome c stored at the test locus.
  Handover r(0, kLinked, {{1, 2, 1}, {2, 1, 1}}, {{2}, {2}}, {1});
  // Aunt 1 starts on chromosome 2: 1 at locus 2, excluded. Aunt 2 on
  // chromosome 1: 2 at locus 2, not excluded.
  EXPECT_EQ(r.Run(3, {kLow, kHigh, kLow, kLow, kLow, kLow}), 0);
  EXPECT_EQ(r.gen.Taken(), 4u);
}

TEST(TestAunts, MeiosisForOneParentPicksForTheOther) {
  // Diploid, linked, one test locus with offspring (1, 1). The grandmother's
  // count 0 fixes her allele (chromosome 2: 2); the grandfather's count 1 =
  // NINF leaves his to a pick during the test.
  Handover r(1, kLinked, {{1, 2, 1, 2}}, {{1, 1}}, {0});
  const std::vector<uint32_t> meioses = {/* hers: count 0 */ kLow, /* c = 2 */ kHigh,
                                         /* his: count 1 */ kHigh, kLow};
  std::vector<uint32_t> words = meioses;
  words.push_back(kHigh);  // his pick: 2, so the aunt is (2, 2): excluded
  EXPECT_EQ(r.Run(1, words), 1);
  EXPECT_EQ(r.gen.Taken(), 5u);
  words.back() = kLow;  // his pick: 1, the offspring's allele: not excluded
  EXPECT_EQ(r.Run(1, words), 0);
  EXPECT_EQ(r.gen.Taken(), 5u);
}

TEST(TestAunts, OneAuntIsExcludedExactlyWhenTheOutcomeIsOne) {
  Handover r(1, kUnlinked, {{1, 2, 1, 2}}, {{1, 1}}, {0});
  EXPECT_EQ(r.Run(1, {kHigh, kHigh}), 1);  // (2, 2)
  EXPECT_EQ(r.Run(1, {kHigh, kLow}), 0);   // (2, 1)
}

}  // namespace
