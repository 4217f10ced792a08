#include "alleles.h"

#include <bit>
#include <cstdint>
#include <utility>

#include "ran1.h"

namespace {

// The last entry of cp, above every uniform: 1.10000002384185791015625.
constexpr float kLastEntry = 1.1f;
static_assert(std::bit_cast<uint32_t>(kLastEntry) == 0x3F8CCCCDu);

// The allele that word n selects at the table's scale, as a draw selects it.
int32_t AlleleOfWord(const CumulativeFrequencies& cp, uint32_t n) {
  return AlleleOf(cp, UniformOfWord(cp.Scale(), n));
}

// The first word in [first, last] whose allele is above the allele of first;
// last + 1 if there is none. The allele never decreases with the word.
uint32_t FirstWordAbove(const CumulativeFrequencies& cp, uint32_t first, uint32_t last) {
  const int32_t lower = AlleleOfWord(cp, first);
  uint64_t lo = first, hi = uint64_t{last} + 1;  // the answer lies in [lo, hi]
  while (lo < hi) {
    const uint64_t mid = lo + (hi - lo) / 2;
    if (AlleleOfWord(cp, static_cast<uint32_t>(mid)) > lower)
      hi = mid;
    else
      lo = mid + 1;
  }
  return static_cast<uint32_t>(lo);
}

CumulativeFrequencies::Bucket BuildBucket(const CumulativeFrequencies& cp, uint32_t first, uint32_t last) {
  const int32_t lower = AlleleOfWord(cp, first);
  const int32_t upper = AlleleOfWord(cp, last);
  if (upper == lower) return {first, lower, upper};
  const uint32_t threshold = FirstWordAbove(cp, first, last);
  // A third allele between the two: this bucket is searched.
  if (AlleleOfWord(cp, threshold) != upper) return {threshold, lower, 0};
  return {threshold, lower, upper};
}

}  // namespace

std::vector<float> buildcp(const std::vector<double>& Afe) {
  std::vector<float> cp(Afe.size());
  for (std::size_t i = 0; i < Afe.size(); ++i) cp[i] = static_cast<float>(Afe[i]);
  // Each partial sum rounded to a float in turn: the shortfall or excess
  // against 1 lands on the last allele, whose entry is replaced below.
  for (std::size_t i = 1; i < cp.size(); ++i) cp[i] = cp[i - 1] + cp[i];
  cp.back() = kLastEntry;
  return cp;
}

CumulativeFrequencies::CumulativeFrequencies(std::vector<float> cp, float scale)
    : cp_(std::move(cp)), scale_(scale) {
  constexpr uint32_t kBuckets = uint32_t{1} << (31 - kBucketShift);
  buckets_.reserve(kBuckets);
  for (uint32_t k = 0; k < kBuckets; ++k) {
    const uint32_t last = ((k + 1) << kBucketShift) - 1;
    const uint32_t first = k == 0 ? 1u : k << kBucketShift;  // words start at 1
    buckets_.push_back(BuildBucket(*this, first, last));
  }
}
