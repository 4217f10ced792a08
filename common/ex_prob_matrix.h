#pragma once
// EP: the exclusion probability of every (number of loci, number of aunts) cell.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "always_assert.h"

class ExProbMatrix {
 public:
  ExProbMatrix(std::array<int32_t, 2> NL, std::array<int32_t, 2> NC);

  // The cell of L loci and A aunts. A cell outside the matrix stops the
  // program, in every build: it is reached once per cell, not in a hot loop.
  double& At(int32_t L, int32_t A) { return cells_[Index(L, A)]; }
  double At(int32_t L, int32_t A) const { return cells_[Index(L, A)]; }

  std::array<int32_t, 2> NL() const { return NL_; }
  std::array<int32_t, 2> NC() const { return NC_; }

 private:
  std::size_t Index(int32_t L, int32_t A) const {
    ALWAYS_ASSERT(L >= NL_[0] && L <= NL_[1] && A >= NC_[0] && A <= NC_[1]);
    return static_cast<std::size_t>(int64_t{L} - NL_[0]) * columns_ +
           static_cast<std::size_t>(int64_t{A} - NC_[0]);
  }

  std::array<int32_t, 2> NL_;
  std::array<int32_t, 2> NC_;
  std::size_t columns_;
  std::vector<double> cells_;
};
