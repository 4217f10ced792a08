#pragma once
// Population alleles: the cumulative frequencies cp and the draw of one
// allele from them with one uniform.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ran1.h"

// cp(i), i = 1..NAllele at cp[i-1]: the running 32-bit sum of the normalised
// frequencies, each rounded to a float first, with the last entry replaced by
// 1.1 so that every uniform finds an allele. Afe holds at least two
// frequencies, none negative.
std::vector<float> buildcp(const std::vector<double>& Afe);

// cp as the draws read it, with a table over the generator's integer words
// indexed by their top bits. The uniform AM * float(n) never decreases with n
// and the allele never decreases with the uniform, so across the words of one
// bucket the allele steps up at most a few times. Where it takes at most two
// values, the bucket holds both and the first word of the upper one, and a
// draw needs no search.
//
// The buckets hold the alleles of one scale AM, the one they were built for:
// a draw through a generator of another scale searches on its own uniform.
class CumulativeFrequencies {
 public:
  explicit CumulativeFrequencies(std::vector<float> cp, float scale = kRan1Scale);

  std::span<const float> cp() const { return cp_; }
  float Scale() const { return scale_; }

  // Words n with n >> kBucketShift = k form bucket k: 1024 buckets over the
  // words 1 to 2^31 - 1.
  static constexpr int kBucketShift = 21;
  struct Bucket {
    uint32_t threshold;  // the first word that selects upper
    int32_t lower;       // the allele of the words below threshold
    int32_t upper;       // from threshold on; 0: more than two alleles, search
  };
  const Bucket& BucketOf(uint32_t n) const { return buckets_[n >> kBucketShift]; }

 private:
  std::vector<float> cp_;
  float scale_;
  std::vector<Bucket> buckets_;
};

// The allele that u selects: the first i with cp(i) > u, so allele i covers
// cp(i-1) <= u < cp(i) and a u equal to cp(i) passes allele i by.
//
// The test "cp(i) > u" is false up to some allele and true from there on,
// because cp never decreases (a running sum of non-negative terms; an all-NaN
// cp, from NaN frequencies, fails it everywhere but at the last 1.1). So a
// halving search finds the same allele as the search from allele 1: the one
// std::upper_bound finds. That one branches on each comparison, and on a
// random u half its branches are mispredicted; the halving here selects with
// a conditional move instead, several times faster.
[[gnu::always_inline]] inline int32_t AlleleOf(const CumulativeFrequencies& cp, float u) {
  const std::span<const float> c = cp.cp();
  const float* base = c.data();
  std::size_t len = c.size();
  while (len > 1) {
    const std::size_t half = len / 2;
    base = base[half - 1] > u ? base : base + half;
    len -= half;
  }
  return static_cast<int32_t>(base - c.data()) + 1;
}

// drawallele: one uniform, one allele from 1 to NAllele. Its word picks the
// bucket; the uniform is formed only where the bucket cannot answer: a bucket
// of more than two alleles, or a generator whose scale is not the table's.
template <UniformGenerator Gen>
[[gnu::always_inline]] inline int32_t drawallele(const CumulativeFrequencies& cp, Gen& gen) {
  const uint32_t n = gen.Step();
  const CumulativeFrequencies::Bucket& b = cp.BucketOf(n);
  if (b.upper != 0 && gen.AM == cp.Scale()) [[likely]]
    return n < b.threshold ? b.lower : b.upper;
  return AlleleOf(cp, UniformOfWord(gen.AM, n));
}
