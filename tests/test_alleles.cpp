// buildcp and drawallele: the cumulative frequencies and the allele a
// uniform selects.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "alleles.h"
#include "ran1.h"
#include "scripted_generator.h"

namespace {

// The plain search: from allele 1, the first with cp(i) > u.
int32_t LinearSearch(const std::vector<float>& cp, float u) {
  for (std::size_t i = 0; i < cp.size(); ++i)
    if (cp[i] > u) return static_cast<int32_t>(i) + 1;
  return -1;  // cannot happen with cp(NAllele) = 1.1
}

TEST(Buildcp, RunningFloatSumWithTheLastEntryReplaced) {
  const std::vector<float> cp = buildcp({0.1, 0.2, 0.3, 0.4});
  ASSERT_EQ(cp.size(), 4u);
  EXPECT_EQ(cp[0], 0.1f);
  EXPECT_EQ(cp[1], 0.1f + 0.2f);  // 0.3 in floats: not the float nearest 0.3
  EXPECT_EQ(cp[2], (0.1f + 0.2f) + 0.3f);
  EXPECT_EQ(std::bit_cast<uint32_t>(cp[3]), 0x3F8CCCCDu);
}

TEST(Buildcp, RoundsEachFrequencyToAFloatBeforeAdding) {
  // Summed in doubles and then rounded, 0.3 + 0.6 would give another float.
  const std::vector<float> cp = buildcp({0.3, 0.6, 0.1});
  EXPECT_EQ(cp[1], 0.3f + 0.6f);
  EXPECT_NE(cp[1], static_cast<float>(0.3 + 0.6));
}

std::vector<std::vector<float>> TrickyCps() {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  return {
      buildcp({0.5, 0.5}),
      buildcp(std::vector<double>(10, 0.1)),
      buildcp({0.0, 0.0, 0.5, 0.0, 0.5}),        // zero frequencies: equal entries
      buildcp({0.25, 0.25, 0.25, 0.25, 0.0}),    // last allele of frequency 0
      buildcp({1.0, 0.0}),
      buildcp({0.0, 1.0}),
      buildcp({-0.0, 0.5, 0.5}),                 // a negative zero passes the checks
      buildcp(std::vector<double>(32, 1.0 / 32)),  // a power of two and one more: the
      buildcp(std::vector<double>(33, 1.0 / 33)),  // halving search splits them unevenly
      buildcp(std::vector<double>(100, 0.01)),
      {nan, nan, nan, std::bit_cast<float>(0x3F8CCCCDu)},  // NaN frequencies
      buildcp({1e-4, 1e-4, 1e-4, 0.2, 0.0, 0.0, 0.5, 0.1997}),  // several steps in one bucket
      buildcp({1e-10, 0.5, 0.5}),                // cp(1) below the smallest uniform
      buildcp({0.5, 0.25, 0.25}),                // steps at the uniforms of bucket edges
      buildcp({1.0 / 1024, 1.0 / 1024, 1.0 - 2.0 / 1024}),
  };
}

// The allele of a word at scale AM as the search from allele 1 finds it.
int32_t LinearAlleleOfWord(const std::vector<float>& cp, uint32_t n, float AM = kRan1Scale) {
  return LinearSearch(cp, AM * static_cast<float>(static_cast<int32_t>(n)));
}

// The first word whose uniform at scale AM is at least c (2^31 if none is).
uint32_t FirstWordReaching(float c, float AM) {
  uint32_t lo = 1, hi = 0x80000000u;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (AM * static_cast<float>(static_cast<int32_t>(mid)) >= c)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

// The allele of a word changes only where its uniform crosses some cp(i), so
// checking the words on either side of every crossing and the first and last
// word of every bucket covers every word.
std::vector<uint32_t> WordsWhereTheAlleleCanChange(const std::vector<float>& cp, float AM = kRan1Scale) {
  std::vector<uint32_t> words;
  constexpr uint32_t kBucketSize = uint32_t{1} << CumulativeFrequencies::kBucketShift;
  for (uint32_t first = 0; first < 0x80000000u; first += kBucketSize) {
    words.push_back(first == 0 ? 1u : first);
    words.push_back(first + (kBucketSize - 1));
  }
  for (float entry : cp) {
    if (!(entry < 1.0f)) continue;
    const uint32_t w = FirstWordReaching(entry, AM);
    for (uint32_t near : {w - 1, w, w + 1})
      if (near >= 1 && near <= 0x7FFFFFFFu) words.push_back(near);
  }
  return words;
}

// drawallele takes the bucket of the word where it can: for every word it must
// give the allele of the search from allele 1.
TEST(DrawAllele, BucketsGiveTheAlleleOfTheSearchFromAlleleOne) {
  for (const std::vector<float>& cp : TrickyCps()) {
    const CumulativeFrequencies table(cp);
    const std::vector<uint32_t> words = WordsWhereTheAlleleCanChange(cp);
    ScriptedGenerator gen(words);
    for (uint32_t n : words)
      ASSERT_EQ(drawallele(table, gen), LinearAlleleOfWord(cp, n)) << "word " << n << ", NAllele " << cp.size();
  }
}

// The buckets hold the alleles of the scale they were built for. A generator
// of another scale gets the alleles of the search on its own uniforms, from a
// table built for Ran1's scale (which it must not use) and from one built for
// its own (which it may). The scales include one a single step below Ran1's,
// whose uniforms select another allele only near the entries.
TEST(DrawAllele, AGeneratorOfAnotherScaleGetsTheAllelesOfItsOwnUniforms) {
  for (float AM : {std::nextafter(kRan1Scale, 0.0f), 0x1p-31f, 0x1p-32f}) {
    for (const std::vector<float>& cp : TrickyCps()) {
      const std::vector<uint32_t> words = WordsWhereTheAlleleCanChange(cp, AM);
      for (const CumulativeFrequencies& table : {CumulativeFrequencies(cp), CumulativeFrequencies(cp, AM)}) {
        ScriptedGenerator gen(words);
        gen.AM = AM;
        for (uint32_t n : words)
          ASSERT_EQ(drawallele(table, gen), LinearAlleleOfWord(cp, n, AM))
              << "word " << n << ", AM " << AM << ", table for " << table.Scale() << ", NAllele " << cp.size();
      }
    }
  }
}

// The search must select the allele the search from allele 1 selects: at
// every entry, on either side of it, and across the range.
TEST(DrawAllele, SameAlleleAsTheSearchFromAlleleOne) {
  for (const std::vector<float>& cp : TrickyCps()) {
    std::vector<float> us = {kRan1Scale, 0.0f, 0.5f, std::bit_cast<float>(0x3F7FFFFFu)};
    for (float entry : cp) {
      if (!(entry < 1.0f)) continue;  // no uniform reaches 1
      us.push_back(entry);
      us.push_back(std::nextafter(entry, 0.0f));
      us.push_back(std::nextafter(entry, 2.0f));
    }
    Ran1 gen(-7);
    for (int i = 0; i < 20000; ++i) us.push_back(gen());
    const CumulativeFrequencies searched(cp);
    for (float u : us)
      ASSERT_EQ(AlleleOf(searched, u), LinearSearch(cp, u)) << "u = " << u << ", NAllele " << cp.size();
  }
}

TEST(DrawAllele, TwoAllelesSplitAtTheFirstFrequency) {
  const CumulativeFrequencies cp(buildcp({0.3, 0.7}));
  EXPECT_EQ(AlleleOf(cp, std::nextafter(0.3f, 0.0f)), 1);
  EXPECT_EQ(AlleleOf(cp, 0.3f), 2);  // a u equal to cp(1) passes allele 1 by
}

TEST(DrawAllele, ZeroFrequencyAllelesAreNeverDrawnExceptTheLast) {
  const CumulativeFrequencies cp(buildcp({0.5, 0.0, 0.5}));
  EXPECT_EQ(AlleleOf(cp, std::nextafter(0.5f, 0.0f)), 1);
  EXPECT_EQ(AlleleOf(cp, 0.5f), 3);
  // Twelve float twelfths sum to 0.99999988: the largest uniforms fall on a
  // thirteenth allele of frequency 0.
  std::vector<double> Afe(12, 1.0 / 12);
  Afe.push_back(0.0);
  const CumulativeFrequencies short_of_one(buildcp(Afe));
  const float cp12 = short_of_one.cp()[11];
  ASSERT_LT(cp12, 1.0f);
  EXPECT_EQ(AlleleOf(short_of_one, std::bit_cast<float>(0x3F7FFFFFu)), 13);
  EXPECT_EQ(AlleleOf(short_of_one, std::nextafter(cp12, 0.0f)), 12);
}

TEST(DrawAllele, TakesExactlyOneUniform) {
  const CumulativeFrequencies cp(buildcp({0.5, 0.5}));
  ScriptedGenerator gen{kHigh, kLow};
  EXPECT_EQ(drawallele(cp, gen), 2);
  EXPECT_EQ(gen.Taken(), 1u);
  EXPECT_EQ(drawallele(cp, gen), 1);
  EXPECT_EQ(gen.Taken(), 2u);
}

}  // namespace
