// The checks of the common records, their order, the frequency sum and the
// normalisation; and the simulator's own checks around them.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "messages.h"
#include "parameters.h"
#include "sim_program.h"
#include "test_support.h"

namespace {

CommonParameters Valid(std::vector<double> Afe) {
  return CommonFrom(std::move(Afe), {1, 2}, {1, 2});
}

// The frequency sum in the order the checks form it: one running sum below
// eight alleles; from eight on, eight interleaved partial sums over whole
// blocks of eight, combined pairwise, then the rest one by one. With
// blocks = false, or tail_in_lanes, the orders a shifted switch or a tail
// folded into the partial sums would give.
double SumInOrder(const std::vector<double>& f, bool blocks, bool tail_in_lanes = false) {
  const std::size_t n = f.size();
  if (!blocks) return std::accumulate(f.begin() + 1, f.end(), f[0]);
  const std::size_t M = tail_in_lanes ? n : n - n % 8;
  std::vector<double> P(8, 0.0);
  for (std::size_t i = 0; i < M; ++i) P[i % 8] = i < 8 ? f[i] : P[i % 8] + f[i];
  double S = ((P[0] + P[2]) + (P[4] + P[6])) + ((P[1] + P[3]) + (P[5] + P[7]));
  for (std::size_t i = M; i < n; ++i) S += f[i];
  return S;
}

// The sum and the normalised frequencies, where another order would change
// both.
TEST(Parameters, FrequencySumSwitchesToPartialSumsAtEightAlleles) {
  for (const std::vector<double>& f : OrderDecidingFrequencySets()) {
    const std::size_t n = f.size();
    SCOPED_TRACE(testing::Message() << n << " alleles");
    const double expected = SumInOrder(f, n >= 8);
    std::vector<double> others = {n < 8 ? SumInOrder(f, true, true) : SumInOrder(f, false)};
    if (n >= 8 && n % 8 != 0) others.push_back(SumInOrder(f, true, true));
    for (double other : others) {
      // Each other order gives another sum and other normalised frequencies.
      ASSERT_NE(other, expected);
      bool normalised_differ = false;
      for (double x : f) normalised_differ = normalised_differ || x * (1.0 / other) != x * (1.0 / expected);
      ASSERT_TRUE(normalised_differ);
    }
    EXPECT_EQ(AlleleFrequencySum(GivenOneByOne(f), n), expected);
    CommonParameters p = Valid(f);
    ASSERT_FALSE(CheckCommonParameters(p));
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(p.Afe[i], f[i] * (1.0 / expected)) << i;
  }
  // Ten frequencies of 0.1 sum to exactly 1 in blocks, to 0.9999999999999999
  // one by one.
  EXPECT_EQ(AlleleFrequencySum(GivenOneByOne(std::vector<double>(10, 0.1)), 10), 1.0);
}

// Items first .. first + copies - 1, all given value.
struct GivenRun {
  std::size_t first;
  std::size_t copies;
  double value;
};

TEST(Parameters, FrequencySumOfRunsKeepsTheOrderOfAllElements) {
  // Runs as a file gives them: repeats across the blocks of eight and into
  // the tail, short and long; items left by null values (few and many) and a
  // slash.
  const struct {
    std::size_t NAllele;
    std::vector<GivenRun> runs;
  } cases[] = {
      {3, {{1, 2, 0.3}}},
      {5, {{0, 1, 0.1}, {2, 1, 0.45}, {4, 1, 0.45}}},
      {9, {{0, 1, 1.0 / 3}, {1, 7, 1.0 / 11}}},
      {13, {{2, 9, 1.0 / 7}, {12, 1, 1.0 / 13}}},
      {17, {{0, 3, 0.3}, {5, 1, 1.0 / 3}, {9, 1, 1.0 / 9}}},
      {20, {{0, 20, 0.05}}},
      {1000, {{0, 1, 0.2}, {3, 400, 0.002}, {999, 1, 1.0 / 99}}},
      {1000, {{0, 1, 1.0}, {1, 1, -0.0}, {8, 1, -0.0}}},
  };
  for (const auto& c : cases) {
    std::vector<double> all(c.NAllele, 0.0);
    GivenReals given;
    for (const GivenRun& run : c.runs) {
      std::fill_n(all.begin() + static_cast<std::ptrdiff_t>(run.first), run.copies, run.value);
      given.Give(run.first, run.copies, run.value);
    }
    EXPECT_EQ(std::bit_cast<uint64_t>(AlleleFrequencySum(given, c.NAllele)),
              std::bit_cast<uint64_t>(SumInOrder(all, all.size() >= 8)))
        << c.NAllele << " alleles, " << c.runs.size() << " runs";
  }

  // Random records of values of many magnitudes, so that the order of
  // additions shows in the last bits: single values, repeats and gaps, short
  // and long, up to the last item or short of it.
  std::mt19937_64 rng(1103);
  const auto below = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  for (int round = 0; round < 300; ++round) {
    std::vector<double> all;
    GivenReals given;
    const std::size_t gives = 1 + below(round < 150 ? 12 : 3000);
    for (std::size_t k = 0; k < gives; ++k) {
      const std::size_t gap = below(3) == 0 ? below(20) : 0;
      const std::size_t copies = below(4) == 0 ? 1 + below(20) : 1;
      const int scale = -20 - static_cast<int>(below(30));
      const double value = std::ldexp(static_cast<double>(1 + below(1000000)), scale);
      const std::size_t first = all.size() + gap;
      all.resize(first, 0.0);
      all.resize(first + copies, value);
      given.Give(first, copies, value);
    }
    all.resize(all.size() + below(10), 0.0);
    EXPECT_EQ(std::bit_cast<uint64_t>(AlleleFrequencySum(given, all.size())),
              std::bit_cast<uint64_t>(SumInOrder(all, all.size() >= 8)))
        << "round " << round << ", " << all.size() << " alleles";
  }
}

TEST(Parameters, FrequenciesAreLaidOutOnlyWhenTheirChecksPass) {
  // Tens of millions of alleles, of which a file gives two.
  const struct {
    const char* text;
    StopMessage message;
  } cases[] = {
      {"100000000\n0.5 /\n1 2\n1 2\n", messages::kCheckAfeSum},
      {"100000000\n0.5 -0.5 /\n1 2\n1 2\n", messages::kCheckAfeSum},
      {"100000000\n1.5 -0.5 /\n1 2\n1 2\n", messages::kCheckAfeNegative},
      {"100000000\n0.5 0.5 /\n0 2\n1 2\n", messages::kCheckNLBounds},
  };
  for (const auto& c : cases) {
    std::istringstream file(c.text);
    ListReader reader(file);
    CommonParameters p;
    ASSERT_FALSE(ReadCommonParameters(reader, p)) << c.text;
    EXPECT_EQ(CheckCommonParameters(p), c.message) << c.text;
    EXPECT_TRUE(p.Afe.empty()) << c.text;
  }

  // The simulator's own checks come before the frequencies are laid out.
  for (const char* text : {"1\n100000000\n0.5 0.5 /\n1 2\n1 2\n5\n0\n1\n",
                           "1\n100000000\n0.5 0.5 /\n1 2\n1 2\n5\n10\n-1\n"}) {
    std::istringstream file(text);
    ListReader reader(file);
    SimParameters p;
    ASSERT_FALSE(ReadSimParameters(reader, p)) << text;
    EXPECT_TRUE(CheckSimParameters(p)) << text;
    EXPECT_TRUE(p.common.Afe.empty()) << text;
  }

  std::istringstream file("9\n0.25 2*, 0.75 /\n1 2\n1 2\n");
  ListReader reader(file);
  CommonParameters p;
  ASSERT_FALSE(ReadCommonParameters(reader, p));
  ASSERT_FALSE(CheckCommonParameters(p));
  EXPECT_EQ(p.Afe, (std::vector<double>{0.25, 0, 0, 0.75, 0, 0, 0, 0, 0}));
  // Laid out, the record as given is no longer held.
  EXPECT_TRUE(p.AfeGiven.Empty());
}

TEST(Parameters, FrequencyRecordHoldsOnlyWhatTheFileGives) {
  const auto runs = [](std::string text) {
    std::istringstream file(text);
    ListReader reader(file);
    CommonParameters p;
    const StopMessage stop = ReadCommonParameters(reader, p);
    std::ostringstream shown;
    shown << (stop ? "stop " : "read ") << p.NAllele << ':';
    p.AfeGiven.ForEachRun([&shown](std::size_t first, std::size_t copies, double value) {
      shown << ' ' << first << '+' << copies << '=' << value;
    });
    return shown.str();
  };
  EXPECT_EQ(runs("2147483647\n0.5 /\n1 2\n1 2\n"), "read 2147483647: 0+1=0.5");
  EXPECT_EQ(runs("2147483647\n2147483647*0.5\n1 2\n1 2\n"), "read 2147483647: 0+2147483647=0.5");
  EXPECT_EQ(runs("2147483647\n2147483646* 0.25\n1 2\n1 2\n"), "read 2147483647: 2147483646+1=0.25");
  // A few null values between values are held as the 0 their items keep;
  // short repeats as their copies.
  EXPECT_EQ(runs("2147483647\n0.5,,0.5 3*0.25/\n1 2\n1 2\n"),
            "read 2147483647: 0+1=0.5 1+1=0 2+1=0.5 3+1=0.25 4+1=0.25 5+1=0.25");
  // Repeats from eight copies on are one run; gaps of null values are held
  // as 0 only when short and after a value.
  EXPECT_EQ(runs("2147483647\n0.5 8*0.25 7*, 0.125 7*, 0.25 8*, 0.5/\n1 2\n1 2\n"),
            "read 2147483647: 0+1=0.5 1+8=0.25 16+1=0.125 17+1=0 18+1=0 19+1=0 20+1=0 21+1=0 22+1=0 "
            "23+1=0 24+1=0.25 33+1=0.5");
  // A short file fails its frequency read once the file ends.
  EXPECT_EQ(runs("2000000000\n0.5 0.5\n1 2\n1 2\n"),
            "stop 2000000000: 0+1=0.5 1+1=0.5 2+1=1 3+1=2 4+1=1 5+1=2");
}

TEST(Parameters, NormalisationMultipliesByOneReciprocal) {
  CommonParameters p = Valid({0.2, 0.3, 0.499});
  ASSERT_FALSE(CheckCommonParameters(p));
  EXPECT_EQ(p.Afe[0], 0.20020020020020024);
  EXPECT_EQ(p.Afe[1], 0.3003003003003003);
  EXPECT_EQ(p.Afe[2], 0.49949949949949957);

  CommonParameters tenths = Valid(std::vector<double>(10, 0.1));
  ASSERT_FALSE(CheckCommonParameters(tenths));
  for (double f : tenths.Afe) EXPECT_EQ(f, 0.1);
}

// The bounds are the floats nearest 0.995 and 1.005: one double beyond
// either fails, and so do the decimal bounds themselves, which lie outside.
TEST(Parameters, SumsJustOutsideTheBoundsFail) {
  const double lower = 0.99500000476837158203125;
  const double upper = 1.00499999523162841796875;
  for (double top : {std::nextafter(lower, 0.0), 0.995, std::nextafter(upper, 2.0), 1.005}) {
    CommonParameters p = Valid({top, 0.0});
    EXPECT_EQ(CheckCommonParameters(p), messages::kCheckAfeSum) << top;
  }
}

TEST(Parameters, SumsEqualToTheBoundsPassAndAreNormalised) {
  for (double top : {0.99500000476837158203125, 1.00499999523162841796875}) {
    CommonParameters p = Valid({top, 0.0});
    ASSERT_FALSE(CheckCommonParameters(p)) << top;
    EXPECT_EQ(p.Afe[0], 1.0);
    EXPECT_EQ(p.Afe[1], 0.0);
  }
  CommonParameters negative_zero = Valid({1.0, -0.0});
  ASSERT_FALSE(CheckCommonParameters(negative_zero));
  EXPECT_TRUE(std::signbit(negative_zero.Afe[1]));
}

TEST(Parameters, FrequencyChecksAndTheirMessages) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::vector<double> Afe;
    std::string_view message;
  } cases[] = {
      {{0.5, 0.495}, messages::kCheckAfeSum},
      {{0.5, 0.505}, messages::kCheckAfeSum},
      {{0.6, 0.5, -0.1}, messages::kCheckAfeNegative},
      {{0.5, -0.5}, messages::kCheckAfeSum},
      {{inf, 0.0}, messages::kCheckAfeSum},
      {{1e308, 1e308}, messages::kCheckAfeSum},
      {{-inf, 1.0}, messages::kCheckAfeSum},
      // Plus and minus infinity sum to NaN; the minus infinity is negative.
      {{inf, -inf, 1.0}, messages::kCheckAfeNegative},
      {{0.5, 0.5, nan}, messages::kCheckAfeSum},
      {{nan, 0.5, 0.5, 0, 0, 0, 0, 0, 0}, messages::kCheckAfeSum},
  };
  for (const auto& c : cases) {
    CommonParameters p = Valid(c.Afe);
    const StopMessage stop = CheckCommonParameters(p);
    ASSERT_TRUE(stop);
    EXPECT_EQ(*stop, c.message);
  }
}

TEST(Parameters, RangeChecksComeInTheirOrder) {
  const struct {
    int32_t NAllele;
    std::array<int32_t, 2> NL, NC;
    std::string_view message;
  } cases[] = {
      {1, {5, 3}, {-1, 2}, messages::kCheckNAllele},
      {2, {0, 3}, {1, 1}, messages::kCheckNLBounds},
      {2, {3, 0}, {1, 1}, messages::kCheckNLBounds},
      {2, {-3, -5}, {1, 1}, messages::kCheckNLBounds},
      {2, {5, 3}, {-1, 2}, messages::kCheckNLRange},
      {2, {1, 1}, {0, 1}, messages::kCheckNCBounds},
      {2, {1, 1}, {1, -7}, messages::kCheckNCBounds},
      {2, {1, 1}, {3, 2}, messages::kCheckNCRange},
  };
  for (const auto& c : cases) {
    CommonParameters p = Valid({0.5, 0.5});
    p.NAllele = c.NAllele;
    p.NL = c.NL;
    p.NC = c.NC;
    const StopMessage stop = CheckCommonParameters(p);
    ASSERT_TRUE(stop);
    EXPECT_EQ(*stop, c.message);
  }
  CommonParameters equal_bounds = Valid({0.5, 0.5});
  equal_bounds.NL = {4, 4};
  equal_bounds.NC = {1, 1};
  EXPECT_FALSE(CheckCommonParameters(equal_bounds));
}

TEST(Parameters, SimulatorChecksSurroundTheCommonOnes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    int32_t Diploid, NRep;
    float MapLength;
    std::vector<double> Afe;
    StopMessage message;
  } cases[] = {
      {2, 10, 1.0f, {1.0}, messages::kCheckDiploid},
      {1, 0, 0.0f, {0.5, 0.4}, messages::kCheckAfeSum},
      {1, 0, 1.0f, {0.5, 0.5}, messages::kCheckNRep},
      {0, 1, 0.0f, {0.5, 0.5}, messages::kCheckMapLength},
      {0, 1, -0.0f, {0.5, 0.5}, messages::kCheckMapLength},
      {0, 1, -inf, {0.5, 0.5}, messages::kCheckMapLength},
      {0, 1, nan, {0.5, 0.5}, messages::kCheckMapLength},
      {0, 1, 0.01f, {0.5, 0.5}, std::nullopt},
      {1, 1, inf, {0.5, 0.5}, std::nullopt},
  };
  for (const auto& c : cases) {
    SimParameters p;
    p.Diploid = c.Diploid;
    p.common = Valid(c.Afe);
    p.NRep = c.NRep;
    p.MapLength = c.MapLength;
    EXPECT_EQ(CheckSimParameters(p), c.message) << c.Diploid << " " << c.NRep << " " << c.MapLength;
  }
}

TEST(Parameters, SeedSignRule) {
  const struct {
    const char* seed;
    int32_t idum;
  } cases[] = {{"12345", -12345}, {"-7", -7}, {"0", 0}, {"2.5", -2},
               {"2147483647", -2147483647}, {"-2147483648", -2147483647 - 1}};
  for (const auto& c : cases) {
    std::istringstream file(std::string("1\n2\n0.5 0.5\n1 2\n1 2\n") + c.seed + "\n10\n5\n");
    ListReader reader(file);
    SimParameters p;
    ASSERT_FALSE(ReadSimParameters(reader, p)) << c.seed;
    EXPECT_EQ(p.idum, c.idum) << c.seed;
  }
}

TEST(Parameters, NAlleleZeroUsesUpOneLineForItsFrequencies) {
  std::istringstream file("0\nanything at all\n3 4\n5 6\n");
  ListReader reader(file);
  CommonParameters p;
  ASSERT_FALSE(ReadCommonParameters(reader, p));
  EXPECT_TRUE(p.AfeGiven.Empty());
  EXPECT_EQ(p.NL, (std::array<int32_t, 2>{3, 4}));
  EXPECT_EQ(p.NC, (std::array<int32_t, 2>{5, 6}));
  EXPECT_EQ(CheckCommonParameters(p), messages::kCheckNAllele);
}

}  // namespace
