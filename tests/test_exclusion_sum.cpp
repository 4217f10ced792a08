// The exclusion sum of one cell: its values, its number of terms, its
// agreement with a direct computation of the same probability, and the
// treatment of locus classes of probability 0.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "class_logs.h"
#include "exclusion_sum.h"

// Every call of exp in this test program comes through here and is counted,
// so that the number of terms of a cell can be observed from outside.
namespace {
int64_t exp_calls = 0;
}  // namespace

extern "C" double exp(double x) noexcept {
  using ExpFunction = double (*)(double);
  static const ExpFunction platform_exp = reinterpret_cast<ExpFunction>(dlsym(RTLD_NEXT, "exp"));
  ++exp_calls;
  return platform_exp(x);
}

namespace {

// What a run holds before its first cell, for cells of up to NL2 loci.
ExclusionSum SumFor(const std::vector<double>& Afe, int32_t NL2) {
  return ExclusionSum(DeriveClassLogs(Afe), NL2);
}

const std::vector<double> kFourEqual{0.25, 0.25, 0.25, 0.25};
const std::vector<double> kTwoEqual{0.5, 0.5};
const std::vector<double> kFourUneven{0.1, 0.2, 0.3, 0.4};

struct ValueCase {
  const char* name;
  std::vector<double> Afe;
  int32_t L, A;
  double expected;  // the exact probability, a binary fraction
};
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class KnownValue : public ::testing::TestWithParam<ValueCase> {};

// The terms pass through logarithms and exponentials: a few units in the
// last place are rounding, not error.
TEST_P(KnownValue, MatchesExactProbability) {
  const ValueCase& c = GetParam();
  ExclusionSum sum = SumFor(c.Afe, c.L);
  EXPECT_NEAR(sum.CellExProb(c.L, c.A), c.expected, 1e-14 * c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, KnownValue,
    ::testing::Values(ValueCase{"FourEqual_1_1", kFourEqual, 1, 1, 0.140625},
                      ValueCase{"FourEqual_1_2", kFourEqual, 1, 2, 0.0703125},
                      ValueCase{"FourEqual_1_3", kFourEqual, 1, 3, 0.03515625},
                      ValueCase{"FourEqual_2_1", kFourEqual, 2, 1, 0.261474609375},
                      ValueCase{"FourEqual_2_2", kFourEqual, 2, 2, 0.14556884765625},
                      ValueCase{"FourEqual_2_3", kFourEqual, 2, 3, 0.0839080810546875},
                      ValueCase{"TwoEqual_1_1", kTwoEqual, 1, 1, 0.0625},
                      ValueCase{"TwoEqual_1_2", kTwoEqual, 1, 2, 0.03125},
                      ValueCase{"TwoEqual_1_3", kTwoEqual, 1, 3, 0.015625},
                      ValueCase{"TwoEqual_2_1", kTwoEqual, 2, 1, 0.12109375},
                      ValueCase{"TwoEqual_2_2", kTwoEqual, 2, 2, 0.0634765625},
                      ValueCase{"TwoEqual_2_3", kTwoEqual, 2, 3, 0.033935546875},
                      ValueCase{"FourUneven_1_1", kFourUneven, 1, 1, 0.125},
                      ValueCase{"FourUneven_2_1", kFourUneven, 2, 1, 0.234375}),
    [](const ::testing::TestParamInfo<ValueCase>& param_info) { return std::string(param_info.param.name); });

// binom(n, 4) and binom(n, 2) without the sum's loops.
int64_t Binom4(int64_t n) { return n * (n - 1) * (n - 2) * (n - 3) / 24; }
int64_t Binom2(int64_t n) { return n * (n - 1) / 2; }

struct TermCase {
  const char* name;
  std::vector<double> Afe;
  int32_t L;
  int64_t terms;
};
void PrintTo(const TermCase& c, std::ostream* os) { *os << c.name; }

class TermCount : public ::testing::TestWithParam<TermCase> {};

// One exponential per term; the number of aunts does not change the count.
TEST_P(TermCount, OneExponentialPerTerm) {
  const TermCase& c = GetParam();
  ExclusionSum sum = SumFor(c.Afe, c.L);
  for (int32_t A : {1, 7}) {
    exp_calls = 0;
    sum.CellExProb(c.L, A);
    EXPECT_EQ(exp_calls, c.terms) << "A = " << A;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cells, TermCount,
    ::testing::Values(
        // More than two alleles: binom(L+4, 4) - binom(L+2, 2) terms.
        TermCase{"FourAlleles1", kFourEqual, 1, 2}, TermCase{"FourAlleles2", kFourEqual, 2, 9},
        TermCase{"FourAlleles10", kFourEqual, 10, 935},
        TermCase{"FourAlleles37", kFourEqual, 37, Binom4(41) - Binom2(39)},
        TermCase{"FourAlleles100", kFourEqual, 100, 4592975},
        // Two alleles: class 3 never occurs, only j = 0; L (L + 1) / 2 terms.
        TermCase{"TwoAlleles1", kTwoEqual, 1, 1}, TermCase{"TwoAlleles10", kTwoEqual, 10, 55},
        TermCase{"TwoAlleles100", kTwoEqual, 100, 5050},
        // A class of probability 0 contributes no term with a positive count.
        TermCase{"ClassThreeAbsent", {0.5, 0.5, 0.0}, 10, 55},
        TermCase{"ClassThreeRoundedBelowZero", {0.2, 0.8, 0.0}, 10, 55},
        TermCase{"ClassTwoAbsent", {1.0, 0.0}, 10, 0},
        TermCase{"ClassesTwoAndThreeAbsent", {1.0, 0.0, 0.0}, 10, 0}),
    [](const ::testing::TestParamInfo<TermCase>& param_info) { return std::string(param_info.param.name); });

// The probability computed another way: a locus is a test locus with
// probability q, found by going through every grandmother genotype and
// grandfather allele; the number N of test loci among L is binomial, built up
// locus by locus; all A aunts are excluded with probability (1 - 2^-N)^A.
double DirectExProb(const std::vector<double>& Afe, int L, int A) {
  const std::size_t n = Afe.size();
  double q = 0.0;
  for (std::size_t a = 0; a < n; ++a) {
    for (std::size_t b = 0; b < n; ++b) {
      if (a == b) continue;  // a homozygous grandmother gives no test locus
      for (std::size_t c = 0; c < n; ++c) {
        // The mother has the grandfather's c and one of a, b; her son carries
        // her grandmaternal allele with probability 1/2. The locus tests the
        // aunts when that allele differs from c.
        const double differs = 0.5 * ((a != c ? 0.5 : 0.0) + (b != c ? 0.5 : 0.0));
        q += Afe[a] * Afe[b] * Afe[c] * differs;
      }
    }
  }
  std::vector<double> dist(static_cast<std::size_t>(L) + 1, 0.0);
  dist[0] = 1.0;
  for (int locus = 1; locus <= L; ++locus) {
    for (int t = locus; t >= 1; --t) dist[t] = dist[t] * (1.0 - q) + dist[t - 1] * q;
    dist[0] *= 1.0 - q;
  }
  double p = 0.0;
  for (int t = 1; t <= L; ++t) p += dist[t] * std::pow(1.0 - std::ldexp(1.0, -t), A);
  return p;
}

struct FrequencyCase {
  const char* name;
  std::vector<double> Afe;
};
void PrintTo(const FrequencyCase& c, std::ostream* os) { *os << c.name; }

class DirectComputation : public ::testing::TestWithParam<FrequencyCase> {};

TEST_P(DirectComputation, AgreesWithinRounding) {
  const std::vector<double>& Afe = GetParam().Afe;
  constexpr int32_t kMaxLoci = 60;  // beyond 53 loci, LOGK holds zeros
  ExclusionSum sum = SumFor(Afe, kMaxLoci);
  for (int32_t L : {1, 2, 3, 7, 20, 60}) {
    for (int32_t A : {1, 2, 5, 40}) {
      const double expected = DirectExProb(Afe, L, A);
      EXPECT_NEAR(sum.CellExProb(L, A), expected, 1e-12 * expected) << "L = " << L << ", A = " << A;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frequencies, DirectComputation,
    ::testing::Values(FrequencyCase{"FourEqual", kFourEqual}, FrequencyCase{"TwoEqual", kTwoEqual},
                      FrequencyCase{"FourUneven", kFourUneven}, FrequencyCase{"ThreeUneven", {0.7, 0.2, 0.1}},
                      FrequencyCase{"TwoUneven", {0.9, 0.1}},
                      // class 3 kept: its formula rounds to +2.2e-16 instead of 0
                      FrequencyCase{"ClassThreeRoundedAboveZero", {0.02, 0.98, 0.0}},
                      // class 3 left out: its formula rounds below 0
                      FrequencyCase{"ClassThreeRoundedBelowZero", {0.2, 0.8, 0.0}},
                      FrequencyCase{"SeventeenAlleles",
                                    {0.03, 0.03, 0.06, 0.01, 0.07, 0.02, 0.09, 0.1, 0.19, 0.03, 0.22, 0.02,
                                     0.02, 0.02, 0.06, 0.01, 0.02}}),
    [](const ::testing::TestParamInfo<FrequencyCase>& param_info) { return std::string(param_info.param.name); });

TEST(CellExProb, FixedAlleleExcludesNobody) {
  for (const std::vector<double>& Afe : {std::vector<double>{1.0, 0.0}, std::vector<double>{1.0, 0.0, 0.0}}) {
    ExclusionSum sum = SumFor(Afe, 30);
    for (int32_t L : {1, 2, 30}) {
      for (int32_t A : {1, 3}) EXPECT_EQ(sum.CellExProb(L, A), 0.0) << Afe.size() << " alleles, L = " << L;
    }
  }
}

// LOGK(n) = A ln(1 - 2^-n), exactly 0 from n = 54 on, where 1 - 2^-n rounds
// to 1, for any number of aunts.
TEST(LogAllExcluded, IsTheLogarithmOfAllAuntsExcludedAtNTestLoci) {
  EXPECT_DOUBLE_EQ(LogAllExcluded(1, 2), 2.0 * std::log(0.5));
  EXPECT_DOUBLE_EQ(LogAllExcluded(1, 3), 3.0 * std::log(0.5));
  EXPECT_DOUBLE_EQ(LogAllExcluded(2, 3), 3.0 * std::log(0.75));
  for (int32_t A : {1, 2, 2147483647}) {
    EXPECT_LT(LogAllExcluded(53, A), 0.0) << A;
    for (int64_t n = 54; n <= 60; ++n) EXPECT_EQ(LogAllExcluded(n, A), 0.0) << "n = " << n << ", A = " << A;
  }
}

// A cell depends on L and A only, not on the cells computed before it, nor on
// the size of the tables.
TEST(CellExProb, CellDoesNotDependOnEarlierCells) {
  ExclusionSum fresh = SumFor(kFourUneven, 9);
  const double alone = fresh.CellExProb(9, 4);
  ExclusionSum used = SumFor(kFourUneven, 40);
  used.CellExProb(40, 2);
  used.CellExProb(3, 1);
  EXPECT_EQ(used.CellExProb(9, 4), alone);
}

// A cell beyond the tables would read and write outside them: the run stops
// there in every build, release included.
TEST(CellExProbDeathTest, CellOutsideTheTablesStops) {
  ExclusionSum sum = SumFor(kFourEqual, 5);
  EXPECT_DEATH(sum.CellExProb(6, 1), "check failed");
  EXPECT_DEATH(sum.CellExProb(0, 1), "check failed");
}

}  // namespace
