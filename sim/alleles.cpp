#include "alleles.h"

#include <bit>
#include <utility>

std::vector<float> buildcp(const std::vector<double>& Afe) {
  std::vector<float> cp(Afe.size());
  for (std::size_t i = 0; i < Afe.size(); ++i) cp[i] = static_cast<float>(Afe[i]);
  // Each partial sum rounded to a float in turn: the shortfall or excess
  // against 1 lands on the last allele, whose entry is replaced below.
  for (std::size_t i = 1; i < cp.size(); ++i) cp[i] = cp[i - 1] + cp[i];
  cp.back() = std::bit_cast<float>(uint32_t{0x3F8CCCCD});  // 1.1f
  return cp;
}

CumulativeFrequencies::CumulativeFrequencies(std::vector<float> cp)
    : padded_(std::move(cp)), NAllele_(static_cast<int32_t>(padded_.size())) {
  padded_.resize((padded_.size() + 3) / 4 * 4, padded_.back());
}
