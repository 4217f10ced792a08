#pragma once
// Population alleles: the cumulative frequencies cp and the draw of one
// allele from them with one uniform.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "ran1.h"

// cp(i), i = 1..NAllele at cp[i-1]: the running 32-bit sum of the normalised
// frequencies, each rounded to a float first, with the last entry replaced by
// 1.1 so that every uniform finds an allele. Afe holds at least two
// frequencies, none negative.
std::vector<float> buildcp(const std::vector<double>& Afe);

// cp as the draws read it: the NAllele entries, then copies of cp(NAllele)
// up to a multiple of four entries, so that the search can compare four at
// a time. The copies lie above every uniform, as cp(NAllele) does.
//
// Alongside, a table over the generator's integer words, indexed by their top
// bits. The uniform AM * float(n) never decreases with n and the allele never
// decreases with the uniform, so across the words of one bucket the allele
// steps up at most a few times. Where it takes at most two values, the bucket
// holds both and the first word of the upper one, and a draw needs no search.
class CumulativeFrequencies {
 public:
  explicit CumulativeFrequencies(std::vector<float> cp);

  int32_t NAllele() const { return NAllele_; }
  std::span<const float> cp() const { return {padded_.data(), static_cast<std::size_t>(NAllele_)}; }
  std::span<const float> padded() const { return padded_; }

  // Words n with n >> BucketShift = k form bucket k: 1024 buckets over the
  // words 1 to 2^31 - 1.
  static constexpr int BucketShift = 21;
  struct Bucket {
    uint32_t threshold;  // the first word that selects upper
    int32_t lower;       // the allele of the words below threshold
    int32_t upper;       // from threshold on; 0: more than two alleles, search
  };
  const Bucket& BucketOf(uint32_t n) const { return buckets_[n >> BucketShift]; }

 private:
  std::vector<float> padded_;
  std::vector<Bucket> buckets_;
  int32_t NAllele_;
};

namespace alleles_detail {

// The number of entries for which "cp(i) > u" fails, four at a time.
[[gnu::always_inline]] inline int32_t CountNotAbove(std::span<const float> padded, float u) {
  using Float4 = float __attribute__((vector_size(16)));
  using Int4 = int32_t __attribute__((vector_size(16)));
  const Float4 u4 = {u, u, u, u};
  Int4 count = {0, 0, 0, 0};
  for (std::size_t b = 0; b < padded.size(); b += 4) {
    Float4 block;
    std::memcpy(&block, padded.data() + b, sizeof block);
    count -= ~(block > u4);  // a true lane is -1
  }
  return count[0] + count[1] + count[2] + count[3];
}

// The first entry with cp(i) > u by halving, branch-free: log2(NAllele)
// steps.
[[gnu::always_inline]] inline int32_t HalvingSearch(std::span<const float> cp, float u) {
  const float* base = cp.data();
  std::size_t len = cp.size();
  while (len > 1) {
    const std::size_t half = len / 2;
    base = base[half - 1] > u ? base : base + half;
    len -= half;
  }
  return static_cast<int32_t>(base - cp.data()) + 1;
}

// Up to this many entries counting beats halving: no chain of dependent
// loads, and no branch on u.
inline constexpr std::size_t CountingLimit = 32;

}  // namespace alleles_detail

// The allele that u selects: the first i with cp(i) > u, so allele i covers
// cp(i-1) <= u < cp(i) and a u equal to cp(i) passes allele i by.
//
// The test "cp(i) > u" is false up to some allele and true from there on,
// because cp never decreases (a running sum of non-negative terms; an all-NaN
// cp, from NaN frequencies, fails it everywhere but at the last 1.1). So the
// allele is one more than the number of entries that fail the test, and a
// halving search finds the same allele as the search from allele 1.
[[gnu::always_inline]] inline int32_t AlleleOf(const CumulativeFrequencies& cp, float u) {
  if (cp.padded().size() <= alleles_detail::CountingLimit)
    return alleles_detail::CountNotAbove(cp.padded(), u) + 1;
  return alleles_detail::HalvingSearch(cp.cp(), u);
}

// drawallele: one uniform, one allele from 1 to NAllele. Its word picks the
// bucket; the uniform is formed only in the rare bucket that needs a search.
// The buckets were built with Ran1Scale, the scale of every step.
template <UniformGenerator Gen>
[[gnu::always_inline]] inline int32_t drawallele(const CumulativeFrequencies& cp, Gen& gen) {
  const uint32_t n = gen.Step();
  const CumulativeFrequencies::Bucket& b = cp.BucketOf(n);
  if (b.upper != 0) [[likely]]
    return n < b.threshold ? b.lower : b.upper;
  return AlleleOf(cp, UniformOfWord(gen.AM, n));
}
