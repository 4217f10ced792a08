#pragma once
// Transmission from a diploid parent: meiosis along the informative loci,
// with a Poisson number of crossovers, and pickallele at one locus (free
// recombination is pickallele at every locus on its own).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "poidev.h"
#include "ran1.h"

// What every meiosis of a run shares: the mean crossover count, the statics
// of poidev, and MDX, the switch marks of the meiosis under way (NL(2)
// entries, created once; nothing is read from it between meioses).
struct CrossoverState {
  CrossoverState(float map_length, int32_t NL2) : MapLength(map_length), MDX(static_cast<std::size_t>(NL2)) {}

  float MapLength;
  PoissonStatics statics;
  std::vector<int32_t> MDX;
};

// The starting chromosome, 1 or 2, from one uniform: floor((1 + u) + u) in
// floats, at most 2. The two roundings put the boundary at 0.5 - 2^-24, not
// at 0.5. The sum is at least 1, so the floor is just a comparison with 2.
[[gnu::always_inline]] inline int32_t StartingChromosome(float u) {
  const float twice = (1.0f + u) + u;
  return twice >= 2.0f ? 2 : 1;
}

// The locus, 1 to NINF, at which a crossover falls, from the word w of one
// call of the generator: floor((NINF * AM) * w + 1) in floats, at most NINF.
// NINF * AM is rounded before w is applied; NINF * u would differ for some
// words.
[[gnu::always_inline]] inline int32_t CrossoverLocus(int32_t NINF, float AM, uint32_t w) {
  const float p = (static_cast<float>(NINF) * AM) * WordAsFloat(w) + 1.0f;
  // p >= 1, so truncation is the floor; the bound is tested first so that the
  // conversion stays in range.
  if (static_cast<double>(p) >= static_cast<double>(NINF)) return NINF;
  return static_cast<int32_t>(p);
}

// Writes allele at locus j of target if j is a test locus (LEXC1[j] = 0) and
// keeps the old entry elsewhere. LEXC1 is 0 or 1, so -LEXC1[j] masks what to
// keep: whether a locus is a test locus is a coin toss, a branch on it would
// be mispredicted often.
[[gnu::always_inline]] inline void WriteAtTestLocus(int32_t* target, const int32_t* LEXC1, int32_t j,
                                                    int32_t allele) {
  const int32_t keep = -LEXC1[j];
  target[j] = (allele & ~keep) | (target[j] & keep);
}

// One of the parent's two alleles at a locus; a draw only when they differ.
template <UniformGenerator Gen>
[[gnu::always_inline]] inline int32_t pickallele(int32_t a, int32_t b, Gen& gen) {
  if (a == b) return a;
  return gen() < 0.5f ? a : b;
}

// One meiosis of a parent with chromosomes chr1 and chr2 (loci 0..NINF-1)
// into target; returns its crossover count. A count of NINF or more draws
// and writes nothing more: the caller picks that parent's alleles locus by
// locus (free recombination). With TestLociOnly, the chromosome is followed
// over every locus but only the loci j with LEXC1[j] = 0 change.
template <bool TestLociOnly, UniformGenerator Gen>
[[nodiscard, gnu::always_inline]] inline int32_t meiosis(const int32_t* chr1, const int32_t* chr2, int32_t* target,
                                                         const int32_t* LEXC1, int32_t NINF, CrossoverState& cx,
                                                         Gen& gen) {
  // poidev gives a whole number, so the rounding to the count is exact.
  const int32_t n = static_cast<int32_t>(poidev(cx.MapLength, cx.statics, gen));
  if (n >= NINF) return n;
  if (n == 0) {
    const int32_t* source = StartingChromosome(gen()) == 1 ? chr1 : chr2;
    for (int32_t j = 0; j < NINF; ++j) {
      if constexpr (TestLociOnly)
        WriteAtTestLocus(target, LEXC1, j, source[j]);
      else
        target[j] = source[j];
    }
    return n;
  }
  int32_t* const MDX = cx.MDX.data();
  for (int32_t j = 0; j < NINF; ++j) MDX[j] = 0;
  // Only the word of each position draw is used, but each is a full step.
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t w = gen.Step();
    MDX[CrossoverLocus(NINF, gen.AM, w) - 1] = 1;
  }
  const int32_t c = StartingChromosome(gen());
  // A mark at locus 1 switches to c itself: locus 1 always takes c.
  MDX[0] = 1;
  // The chromosome as an index, 0 or 1, that each mark flips: marks fall at
  // random, so indexing beats branching on them.
  const int32_t* const chromosome[2] = {chr1, chr2};
  int32_t side = 2 - c;  // chromosome 3 - c
  for (int32_t j = 0; j < NINF; ++j) {
    side ^= MDX[j];
    const int32_t allele = chromosome[side][j];
    if constexpr (TestLociOnly)
      WriteAtTestLocus(target, LEXC1, j, allele);
    else
      target[j] = allele;
  }
  return n;
}
