#pragma once
// EP: the exclusion probability of every (number of loci, number of aunts) cell.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class ExProbMatrix {
 public:
  ExProbMatrix(std::array<int32_t, 2> NL, std::array<int32_t, 2> NC);

  double& at(int32_t L, int32_t A) { return cells_[index(L, A)]; }
  double at(int32_t L, int32_t A) const { return cells_[index(L, A)]; }

  std::array<int32_t, 2> NL() const { return NL_; }
  std::array<int32_t, 2> NC() const { return NC_; }

 private:
  std::size_t index(int32_t L, int32_t A) const {
    return static_cast<std::size_t>(int64_t{L} - NL_[0]) * columns_ +
           static_cast<std::size_t>(int64_t{A} - NC_[0]);
  }

  std::array<int32_t, 2> NL_;
  std::array<int32_t, 2> NC_;
  std::size_t columns_;
  std::vector<double> cells_;
};
