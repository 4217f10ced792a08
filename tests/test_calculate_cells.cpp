// The calculator's computation step: the console table and EP.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "calculate_cells.h"
#include "test_support.h"

namespace {

// Builds the parameters with CommonFrom and hands them straight to the calculator, without calling
// CheckCommonParameters as the agreement test does.
CommonParameters Parameters(std::vector<double> Afe, std::array<int32_t, 2> NL, std::array<int32_t, 2> NC) {
  return CommonFrom(std::move(Afe), NL, NC);
}

using Calculation = ComputedRun;

// CaptureRun gives CalculateCells a console stream and returns what was written to it as
// run.console, together with the returned matrix as run.EP.
Calculation Calculate(const CommonParameters& p) {
  return CaptureRun([&](std::FILE* console) { return CalculateCells(p, console); });
}

TEST(CalculateCells, WritesHeaderAndOneRowPerCell) {
  const Calculation run = Calculate(Parameters({0.25, 0.25, 0.25, 0.25}, {1, 2}, {1, 2}));
  // Rows run over NAunts within each NLoci, and every line is 37 characters wide. At one locus
  // each extra aunt halves the value: 0.140625 becomes 0.0703125.
  EXPECT_EQ(run.console,
            "       NLoci      NAunts      ExProb\n"
            "           1           1  0.14062500\n"
            "           1           2  0.07031250\n"
            "           2           1  0.26147461\n"
            "           2           2  0.14556885\n");
  EXPECT_DOUBLE_EQ(run.EP.At(1, 1), 0.140625);
  EXPECT_DOUBLE_EQ(run.EP.At(2, 2), 0.14556884765625);
}

TEST(CalculateCells, SingleCell) {
  const Calculation run = Calculate(Parameters({0.25, 0.25, 0.25, 0.25}, {3, 3}, {2, 2}));
  const std::string header = "       NLoci      NAunts      ExProb\n";
  // Header and row are both 37 characters long, so twice the header's length means exactly one row
  // follows it.
  ASSERT_EQ(run.console.size(), 2 * header.size());
  EXPECT_EQ(run.console.substr(0, header.size()), header);
  // The first 24 characters of a row are the two 12-wide integer columns, here L = 3 and A = 2.
  EXPECT_EQ(run.console.substr(header.size(), 24), "           3           2");
  EXPECT_EQ(run.EP.NL(), (std::array<int32_t, 2>{3, 3}));
  EXPECT_EQ(run.EP.NC(), (std::array<int32_t, 2>{2, 2}));
}

TEST(CalculateCells, TwoAllelesShowEightDecimals) {
  const Calculation run = Calculate(Parameters({0.5, 0.5}, {1, 1}, {1, 3}));
  EXPECT_EQ(run.console,
            "       NLoci      NAunts      ExProb\n"
            "           1           1  0.06250000\n"
            "           1           2  0.03125000\n"
            "           1           3  0.01562500\n");
}

// The same cell has the same value, bit for bit, whatever the ranges around it.
TEST(CalculateCells, CellDoesNotDependOnRanges) {
  const std::vector<double> Afe{0.1, 0.2, 0.3, 0.4};
  const Calculation alone = Calculate(Parameters(Afe, {2, 2}, {1, 1}));
  const Calculation wide = Calculate(Parameters(Afe, {1, 5}, {1, 4}));
  EXPECT_EQ(std::bit_cast<uint64_t>(alone.EP.At(2, 1)), std::bit_cast<uint64_t>(wide.EP.At(2, 1)));
  // The last 37 characters are the final row, which in the narrow run is its only cell (2, 1).
  EXPECT_EQ(alone.console.substr(alone.console.size() - 37),
            "           2           1  0.23437500\n");
}

// A third allele of frequency 0 makes class 3 a class of probability 0,
// exactly or through rounding. The table must be that of the two alleles
// alone, bit for bit, console included.
TEST(CalculateCells, AbsentAlleleLeavesTableUnchanged) {
  const std::vector<std::vector<double>> pairs{{0.5, 0.5}, {0.2, 0.8}};
  for (const std::vector<double>& two : pairs) {
    std::vector<double> three = two;
    // The zero-frequency allele becomes allele 2, between the two real ones, rather than the last.
    three.insert(three.begin() + 1, 0.0);
    const Calculation with_two = Calculate(Parameters(two, {1, 30}, {1, 4}));
    const Calculation with_three = Calculate(Parameters(three, {1, 30}, {1, 4}));
    EXPECT_EQ(with_three.console, with_two.console);
    for (int32_t L = 1; L <= 30; ++L) {
      for (int32_t A = 1; A <= 4; ++A) {
        EXPECT_EQ(std::bit_cast<uint64_t>(with_three.EP.At(L, A)), std::bit_cast<uint64_t>(with_two.EP.At(L, A)))
            << two[1] << ", L = " << L << ", A = " << A;
      }
    }
  }
}

TEST(CalculateCells, FixedAlleleGivesZeroEverywhere) {
  for (const std::vector<double>& Afe : {std::vector<double>{1.0, 0.0}, std::vector<double>{1.0, 0.0, 0.0}}) {
    const Calculation run = Calculate(Parameters(Afe, {1, 12}, {1, 3}));
    for (int32_t L = 1; L <= 12; ++L) {
      // The comparison is exact: a fixed allele must give 0.0 itself, not a tiny remainder.
      for (int32_t A = 1; A <= 3; ++A) EXPECT_EQ(run.EP.At(L, A), 0.0) << Afe.size() << " alleles, L = " << L;
    }
    // Classes of probability 0 must print as numbers, never as NaN.
    EXPECT_EQ(run.console.find("NaN"), std::string::npos);
  }
}

// Bounds at the top of the 32-bit range: the aunt counter must not wrap.
TEST(CalculateCells, LargestNumberOfAunts) {
  constexpr int32_t kMax = 2147483647;
  const Calculation run = Calculate(Parameters({0.5, 0.5}, {1, 1}, {kMax - 1, kMax}));
  // A header and two rows mean the aunt loop stops after A = kMax instead of wrapping to a
  // negative count and running on.
  EXPECT_EQ(run.console.size(), 3u * 37u);
  EXPECT_NE(run.console.find("           1  2147483647"), std::string::npos);
  // Halving once per aunt underflows long before kMax, so the double is exactly 0.
  EXPECT_EQ(run.EP.At(1, kMax), 0.0);  // 2^-2147483647 of the one-locus value
}

}  // namespace
