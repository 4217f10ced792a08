// EP: one cell per number of loci and number of aunts, reached by At(), which
// checks the cell it is given.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "ex_prob_matrix.h"

namespace {

// Each corner of the matrix is a cell of its own.
TEST(ExProbMatrix, CornersAreDistinctCells) {
  ExProbMatrix EP({3, 5}, {2147483646, 2147483647});
  EXPECT_EQ(EP.At(3, 2147483646), 0.0);  // created as 0
  EP.At(3, 2147483646) = 1.0;
  EP.At(3, 2147483647) = 2.0;
  EP.At(5, 2147483646) = 3.0;
  EP.At(5, 2147483647) = 4.0;
  const ExProbMatrix& read = EP;
  EXPECT_EQ(read.At(3, 2147483646), 1.0);
  EXPECT_EQ(read.At(3, 2147483647), 2.0);
  EXPECT_EQ(read.At(4, 2147483646), 0.0);
  EXPECT_EQ(read.At(5, 2147483646), 3.0);
  EXPECT_EQ(read.At(5, 2147483647), 4.0);
}

// A cell outside the matrix would read or write outside its storage: the
// program stops there with the check's message, in every build.
TEST(ExProbMatrixDeathTest, CellOutsideTheMatrixStops) {
  ExProbMatrix EP({3, 5}, {1, 2});
  const ExProbMatrix& read = EP;
  const std::array<std::array<int32_t, 2>, 6> outside = {
      {{2, 1}, {6, 1}, {3, 0}, {3, 3}, {-2147483647 - 1, 1}, {5, 2147483647}}};
  for (const auto& [L, A] : outside) {
    SCOPED_TRACE(testing::Message() << "L = " << L << ", A = " << A);
    EXPECT_DEATH(EP.At(L, A) = 1.0, "check failed: L >= NL_\\[0\\]");
    EXPECT_DEATH((void)read.At(L, A), "check failed: L >= NL_\\[0\\]");
  }
}

}  // namespace
