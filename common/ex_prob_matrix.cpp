#include "ex_prob_matrix.h"

#include <stdexcept>

ExProbMatrix::ExProbMatrix(std::array<int32_t, 2> NL, std::array<int32_t, 2> NC)
    : NL_(NL), NC_(NC), columns_(static_cast<std::size_t>(int64_t{NC[1]} - NC[0] + 1)) {
  const auto rows = static_cast<std::size_t>(int64_t{NL[1]} - NL[0] + 1);
  // rows and columns are each below 2^32, but their product can exceed what
  // memory can address.
  if (rows != 0 && columns_ > cells_.max_size() / rows) throw std::length_error("result matrix too large");
  cells_.resize(rows * columns_);
}
