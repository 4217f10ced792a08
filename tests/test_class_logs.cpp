// Locus-class logarithms and the log-factorial table.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <ostream>
#include <vector>

#include "class_logs.h"
#include "parameters.h"
#include "test_support.h"

namespace {

constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();

ClassLogs Derive(const std::vector<double>& Afe) { return DeriveClassLogs(Afe); }

struct ClassCase {
  const char* name;
  std::vector<double> Afe;
  double S2, S3;
  double LogP1, LogP2, LogP3;
};
void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.name; }

class ClassLogsCase : public ::testing::TestWithParam<ClassCase> {};

TEST_P(ClassLogsCase, GivesSumsAndLogarithms) {
  const ClassCase& c = GetParam();
  const PowerSums sums = SumPowers(c.Afe);
  EXPECT_EQ(sums.S2, c.S2);
  EXPECT_EQ(sums.S3, c.S3);
  const ClassLogs logs = Derive(c.Afe);
  EXPECT_EQ(logs.NAllele, static_cast<int>(c.Afe.size()));
  EXPECT_EQ(logs.LogP1, c.LogP1);
  EXPECT_EQ(logs.LogP2, c.LogP2);
  EXPECT_EQ(logs.LogP3, c.LogP3);
}

INSTANTIATE_TEST_SUITE_P(
    Frequencies, ClassLogsCase,
    ::testing::Values(
        // P1 = 0.25, P2 = P3 = 0.375, all exact.
        ClassCase{"FourEqual", {0.25, 0.25, 0.25, 0.25}, 0.25, 0.0625, std::log(0.25),
                  std::log(0.375), std::log(0.375)},
        // Two alleles: class 3 cannot occur and gets no logarithm.
        ClassCase{"TwoEqual", {0.5, 0.5}, 0.5, 0.25, std::log(0.5), std::log(0.5), 0.0},
        // P3 is exactly 0.
        ClassCase{"ThirdAlleleAbsent", {0.5, 0.5, 0.0}, 0.5, 0.25, std::log(0.5), std::log(0.5),
                  kMinusInfinity},
        // P2 is exactly 0.
        ClassCase{"OneAlleleFixed", {1.0, 0.0}, 1.0, 1.0, 0.0, kMinusInfinity, 0.0},
        ClassCase{"OneOfThreeFixed", {1.0, 0.0, 0.0}, 1.0, 1.0, 0.0, kMinusInfinity, kMinusInfinity}),
    [](const ::testing::TestParamInfo<ClassCase>& param_info) { return std::string(param_info.param.name); });

// With 0.2, 0.8 and 0 the class-3 formula rounds to a small negative number
// instead of 0; that is a class that does not occur, not a NaN.
TEST(ClassLogs, ClassFormulaRoundedBelowZeroCountsAsAbsent) {
  const std::vector<double> Afe{0.2, 0.8, 0.0};
  const PowerSums sums = SumPowers(Afe);
  ASSERT_LT((1.0 - sums.S2 * 3.0) + 2.0 * sums.S3, 0.0);  // the case this test is about
  const ClassLogs logs = Derive(Afe);
  EXPECT_EQ(logs.LogP3, kMinusInfinity);
  EXPECT_TRUE(std::isfinite(logs.LogP1));
  EXPECT_TRUE(std::isfinite(logs.LogP2));
}

// From eight alleles on, S2 is built from four partial sums and S3 from two.
// The frequencies are chosen so that this order and a single running sum give
// different last bits for both S2 and S3, and so do other plausible groupings.
TEST(ClassLogs, ManyAllelesFollowThePartialSumOrder) {
  const std::vector<double> Afe{0.03, 0.03, 0.06, 0.01, 0.07, 0.02, 0.09, 0.1, 0.19,
                                0.03, 0.22, 0.02, 0.02, 0.02, 0.06, 0.01, 0.02};
  const std::size_t n = Afe.size();
  const std::size_t M = n - n % 8;

  // Squares of alleles 1, 5, 9, 13, ... go to the first partial sum, of
  // 2, 6, 10, 14, ... to the second, and so on; cubes of odd-numbered alleles
  // to the first of two, of even-numbered ones to the second.
  double Q[4] = {0.0, 0.0, 0.0, 0.0};
  double K[2] = {0.0, 0.0};
  for (std::size_t a = 0; a < M; ++a) {
    Q[a % 4] += Afe[a] * Afe[a];
    K[a % 2] += Afe[a] * Afe[a] * Afe[a];
  }
  double S2 = (Q[0] + Q[2]) + (Q[1] + Q[3]);
  double S3 = K[0] + K[1];
  for (std::size_t a = M; a < n; ++a) {
    S2 += Afe[a] * Afe[a];
    S3 += Afe[a] * Afe[a] * Afe[a];
  }

  double running2 = 0.0;
  double running3 = 0.0;
  for (double f : Afe) {
    running2 += f * f;
    running3 += f * f * f;
  }
  ASSERT_NE(S2, running2);
  ASSERT_NE(S3, running3);

  const PowerSums sums = SumPowers(Afe);
  EXPECT_EQ(sums.S2, S2);
  EXPECT_EQ(sums.S3, S3);
  const ClassLogs logs = Derive(Afe);
  EXPECT_EQ(logs.LogP1, std::log(S2));
  EXPECT_EQ(logs.LogP2, std::log((S2 - S3) * 2.0));
  EXPECT_EQ(logs.LogP3, std::log((1.0 - S2 * 3.0) + 2.0 * S3));
}

// S2 and S3 in the order the calculator forms them: one running sum below
// eight alleles; from eight on, squares in four and cubes in two interleaved
// partial sums over whole blocks of eight, then the rest one by one. With
// blocks = false, or tail_in_lanes, the orders a shifted switch or a tail
// folded into the partial sums would give.
struct ClassSums {
  double S2, S3;
};

ClassSums SumsInOrder(const std::vector<double>& R, bool blocks, bool tail_in_lanes = false) {
  const std::size_t n = R.size();
  const std::size_t M = !blocks ? 0 : tail_in_lanes ? n : n - n % 8;
  double Q[4] = {0.0, 0.0, 0.0, 0.0};
  double K[2] = {0.0, 0.0};
  for (std::size_t a = 0; a < M; ++a) {
    Q[a % 4] += R[a] * R[a];
    K[a % 2] += R[a] * R[a] * R[a];
  }
  ClassSums s{(Q[0] + Q[2]) + (Q[1] + Q[3]), K[0] + K[1]};
  for (std::size_t a = M; a < n; ++a) {
    s.S2 += R[a] * R[a];
    s.S3 += R[a] * R[a] * R[a];
  }
  return s;
}

// The three class logarithms from S2 and S3 (no frequency gives a class
// probability of 0 here).
std::array<double, 3> LogsOf(ClassSums s, std::size_t n) {
  return {std::log(s.S2), std::log((s.S2 - s.S3) * 2.0), n > 2 ? std::log((1.0 - s.S2 * 3.0) + 2.0 * s.S3) : 0.0};
}

// The class logarithms of frequencies normalised by the checks, where another
// order of S2 alone, or of S3 alone, would change one of them.
TEST(ClassLogs, SumsSwitchToPartialSumsAtEightAlleles) {
  for (const std::vector<double>& f : OrderDecidingFrequencySets()) {
    CommonParameters p = CommonFrom(f, {1, 1}, {1, 1});
    ASSERT_FALSE(CheckCommonParameters(p));
    const std::vector<double>& Afe = p.Afe;
    const std::size_t n = Afe.size();
    SCOPED_TRACE(testing::Message() << n << " alleles");
    const ClassSums expected = SumsInOrder(Afe, n >= 8);
    const std::array<double, 3> logs = LogsOf(expected, n);
    std::vector<ClassSums> others = {n < 8 ? SumsInOrder(Afe, true, true) : SumsInOrder(Afe, false)};
    if (n >= 8 && n % 8 != 0) others.push_back(SumsInOrder(Afe, true, true));
    for (const ClassSums& other : others) {
      ASSERT_NE(LogsOf({other.S2, expected.S3}, n), logs);
      ASSERT_NE(LogsOf({expected.S2, other.S3}, n), logs);
    }
    const ClassLogs derived = Derive(Afe);
    EXPECT_EQ(derived.LogP1, logs[0]);
    EXPECT_EQ(derived.LogP2, logs[1]);
    EXPECT_EQ(derived.LogP3, logs[2]);
  }
}

TEST(LogFactorials, OneLocusHasTwoZeroEntries) {
  std::vector<double> FAC(2, -1.0);
  BuildLogFactorials(FAC);
  EXPECT_EQ(FAC[0], 0.0);
  EXPECT_EQ(FAC[1], 0.0);
}

TEST(LogFactorials, AreLogsOfFactorials) {
  std::vector<double> FAC(1001);
  BuildLogFactorials(FAC);
  EXPECT_EQ(FAC[2], std::log(2.0));
  EXPECT_EQ(FAC[3], std::log(2.0) + std::log(3.0));
  for (std::size_t n = 0; n < FAC.size(); ++n) {
    EXPECT_NEAR(FAC[n], std::lgamma(static_cast<double>(n) + 1.0), 1e-12 * (1.0 + FAC[n])) << n;
  }
}

// The table is a running sum: a longer table starts with the shorter one, so a
// cell's value does not depend on the largest number of loci of the run.
TEST(LogFactorials, ShorterTableIsPrefixOfLonger) {
  std::vector<double> shorter(8);
  std::vector<double> longer(300);
  BuildLogFactorials(shorter);
  BuildLogFactorials(longer);
  for (std::size_t n = 0; n < shorter.size(); ++n) EXPECT_EQ(shorter[n], longer[n]) << n;
}

}  // namespace
