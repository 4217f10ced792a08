// meiosis, pickallele, the starting chromosome and the crossover positions.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "meiosis.h"
#include "scripted_generator.h"

namespace {

// Words that make poidev (mean 1, product method) return k.
std::vector<uint32_t> CountWords(int32_t k) {
  std::vector<uint32_t> words(static_cast<std::size_t>(k), kHigh);
  words.push_back(kLow);
  return words;
}

std::vector<uint32_t> Join(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A parent whose chromosome 1 holds 11, 12, ... and chromosome 2 holds
// 21, 22, ..., and a target row filled with 0, so that each written locus
// shows which chromosome it came from (1 or 2) and each untouched one 0.
class MeiosisTest : public ::testing::Test {
 protected:
  static constexpr int32_t kMaxLoci = 8;

  void SetUp() override {
    for (int32_t j = 0; j < kMaxLoci; ++j) {
      chr1[j] = 11 + j;
      chr2[j] = 21 + j;
      cx.MDX[j] = 7;  // stale marks from an earlier meiosis
    }
  }

  // The meiosis over NINF loci from the words; keeps its count in NCRS.
  template <bool TestLociOnly = false>
  std::vector<int32_t> Run(int32_t NINF, const std::vector<uint32_t>& words, const int32_t* LEXC1 = nullptr) {
    gen = ScriptedGenerator(words);
    std::vector<int32_t> target(static_cast<std::size_t>(NINF), 0);
    NCRS = meiosis<TestLociOnly>(chr1, chr2, target.data(), LEXC1, NINF, cx, gen);
    for (int32_t j = 0; j < NINF; ++j)
      if (target[j] != 0) target[j] = target[j] == chr1[j] ? 1 : target[j] == chr2[j] ? 2 : -1;
    return target;
  }

  int32_t chr1[kMaxLoci], chr2[kMaxLoci];
  CrossoverState cx{1.0f, kMaxLoci};
  ScriptedGenerator gen;
  int32_t NCRS = -1;
};

TEST(StartingChromosome, BoundaryLiesBelowOneHalf) {
  EXPECT_EQ(StartingChromosome(0.5f - 0x1p-25f), 2);
  EXPECT_EQ(StartingChromosome(0.5f - 0x1p-24f), 2);
  EXPECT_EQ(StartingChromosome(0.5f - 3 * 0x1p-25f), 1);
  EXPECT_EQ(StartingChromosome(kRan1Scale), 1);
  EXPECT_EQ(StartingChromosome(std::bit_cast<float>(0x3F7FFFFFu)), 2);  // floor 3, limited to 2
}

TEST(CrossoverLocus, ExtremeWordsGiveTheFirstAndTheLastLocus) {
  for (int32_t NINF : {1, 2, 3, 5, 7, 1000}) {
    EXPECT_EQ(CrossoverLocus(NINF, kRan1Scale, 1u), 1) << NINF;
    EXPECT_EQ(CrossoverLocus(NINF, kRan1Scale, 0x7FFFFFFFu), NINF) << NINF;  // floor NINF + 1, limited
  }
  // Beyond 2^24 loci the float arithmetic no longer reaches every locus, but
  // the position stays within 1..NINF.
  for (int32_t NINF : {16777217, 2147483647})
    for (uint32_t w : {1u, 0x40000001u, 0x7FFFFFFFu}) {
      const int32_t p = CrossoverLocus(NINF, kRan1Scale, w);
      EXPECT_GE(p, 1);
      EXPECT_LE(p, NINF);
    }
}

TEST(CrossoverLocus, ScriptedWordsFallAtTheirLocus) {
  for (int32_t NINF : {1, 2, 5, 30})
    for (int32_t p = 1; p <= NINF; ++p) EXPECT_EQ(CrossoverLocus(NINF, kRan1Scale, WordForLocus(NINF, p)), p);
}

TEST_F(MeiosisTest, TwoCrossoversAtTheSameLocusSwitchOnce) {
  const uint32_t at3 = WordForLocus(5, 3);
  EXPECT_EQ(Run(5, Join(CountWords(2), {at3, at3, kLow})), (std::vector<int32_t>{1, 1, 2, 2, 2}));
  EXPECT_EQ(NCRS, 2);
  EXPECT_EQ(gen.Taken(), 3u + 3u);  // poidev's three, then two positions and c
  EXPECT_EQ(Run(5, Join(CountWords(2), {at3, at3, kHigh})), (std::vector<int32_t>{2, 2, 1, 1, 1}));
}

TEST_F(MeiosisTest, CrossoverAtLocusOneChangesNothing) {
  const std::vector<uint32_t> positions = {WordForLocus(4, 1), WordForLocus(4, 2), WordForLocus(4, 4)};
  EXPECT_EQ(Run(4, Join(CountWords(3), Join(positions, {kLow}))), (std::vector<int32_t>{1, 2, 2, 1}));
  EXPECT_EQ(Run(4, Join(CountWords(3), Join(positions, {kHigh}))), (std::vector<int32_t>{2, 1, 1, 2}));
}

TEST_F(MeiosisTest, DistinctCrossoversAtEveryLaterLocusAlternate) {
  const std::vector<uint32_t> positions = {WordForLocus(4, 3), WordForLocus(4, 2), WordForLocus(4, 4)};
  EXPECT_EQ(Run(4, Join(CountWords(3), Join(positions, {kLow}))), (std::vector<int32_t>{1, 2, 1, 2}));
}

TEST_F(MeiosisTest, NoCrossoverCopiesTheStartingChromosomeWithOneDraw) {
  EXPECT_EQ(Run(3, Join(CountWords(0), {kHigh})), (std::vector<int32_t>{2, 2, 2}));
  EXPECT_EQ(NCRS, 0);
  EXPECT_EQ(gen.Taken(), 2u);
  EXPECT_EQ(Run(1, Join(CountWords(0), {kLow})), (std::vector<int32_t>{1}));
}

TEST_F(MeiosisTest, CountOfNINFOrMoreDrawsAndWritesNothing) {
  for (int32_t k : {3, 4}) {
    EXPECT_EQ(Run(3, Join(CountWords(k), {kLow})), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(NCRS, k);
    EXPECT_EQ(gen.Taken(), static_cast<std::size_t>(k) + 1);  // poidev's only
  }
  // With one informative locus every crossover means free recombination.
  EXPECT_EQ(Run(1, Join(CountWords(1), {kLow})), (std::vector<int32_t>{0}));
  EXPECT_EQ(gen.Taken(), 2u);
}

TEST_F(MeiosisTest, TestLociOnlyFollowsEveryLocusButWritesTestLoci) {
  const int32_t LEXC1[4] = {1, 0, 1, 0};
  const std::vector<uint32_t> positions = {WordForLocus(4, 1), WordForLocus(4, 2), WordForLocus(4, 4)};
  EXPECT_EQ(Run<true>(4, Join(CountWords(3), Join(positions, {kLow})), LEXC1),
            (std::vector<int32_t>{0, 2, 0, 1}));
  EXPECT_EQ(Run<true>(4, Join(CountWords(0), {kHigh}), LEXC1), (std::vector<int32_t>{0, 2, 0, 2}));
}

TEST(PickAllele, EqualAllelesDrawNothing) {
  ScriptedGenerator gen{kHigh};
  EXPECT_EQ(pickallele(4, 4, gen), 4);
  EXPECT_EQ(gen.Taken(), 0u);
  // The word goes to the next consumer.
  EXPECT_EQ(pickallele(4, 5, gen), 5);
  EXPECT_EQ(gen.Taken(), 1u);
}

TEST(PickAllele, OneHalfPicksTheSecond) {
  ASSERT_NE(WordFor(0.5f), 0u);
  ASSERT_NE(WordFor(std::nextafter(0.5f, 0.0f)), 0u);
  ScriptedGenerator gen{WordFor(0.5f), WordFor(std::nextafter(0.5f, 0.0f))};
  EXPECT_EQ(pickallele(1, 2, gen), 2);
  EXPECT_EQ(pickallele(1, 2, gen), 1);
}

}  // namespace
