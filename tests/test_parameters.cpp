// The checks of the common records, their order, the frequency sum and the
// normalisation; and the simulator's own checks around them.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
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

TEST(Parameters, SumBoundsAreTheWidened32BitFloats) {
  EXPECT_EQ(std::bit_cast<uint64_t>(AfeSumMin), 0x3FEFD70A40000000u);
  EXPECT_EQ(std::bit_cast<uint64_t>(AfeSumMax), 0x3FF0147AE0000000u);
}

TEST(Parameters, FrequencySumUsesEightPartialSumsFromEightAlleles) {
  // Ten frequencies of 0.1: 1.0 exactly in this order, 0.9999999999999999
  // added from the first on.
  EXPECT_EQ(AlleleFrequencySum(std::vector<double>(10, 0.1)), 1.0);
  EXPECT_EQ(AlleleFrequencySum(std::vector<double>(7, 1.0 / 7.0)),
            ((((((1.0 / 7 + 1.0 / 7) + 1.0 / 7) + 1.0 / 7) + 1.0 / 7) + 1.0 / 7) + 1.0 / 7));
  // Seventeen values: blocks of eight, then the seventeenth alone.
  std::vector<double> f(17);
  for (int i = 0; i < 17; ++i) f[i] = 1.0 / (3.0 + i);
  double P[8];
  for (int k = 0; k < 8; ++k) P[k] = f[k] + f[k + 8];
  const double expected = (((P[0] + P[2]) + (P[4] + P[6])) + ((P[1] + P[3]) + (P[5] + P[7]))) + f[16];
  EXPECT_EQ(AlleleFrequencySum(f), expected);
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

TEST(Parameters, SumsEqualToTheBoundsPassAndAreNormalised) {
  for (double top : {0.99500000476837158203125, 1.00499999523162841796875}) {
    CommonParameters p = Valid({top, 0.0});
    ASSERT_FALSE(CheckCommonParameters(p)) << top;
    EXPECT_EQ(p.Afe[0], 1.0);
    EXPECT_EQ(p.Afe[1], 0.0);
  }
  CommonParameters negativeZero = Valid({1.0, -0.0});
  ASSERT_FALSE(CheckCommonParameters(negativeZero));
  EXPECT_TRUE(std::signbit(negativeZero.Afe[1]));
}

TEST(Parameters, FrequencyChecksAndTheirMessages) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::vector<double> Afe;
    std::string_view message;
  } cases[] = {
      {{0.5, 0.495}, messages::CheckAfeSum},
      {{0.5, 0.505}, messages::CheckAfeSum},
      {{0.6, 0.5, -0.1}, messages::CheckAfeNegative},
      {{0.5, -0.5}, messages::CheckAfeSum},
      {{inf, 0.0}, messages::CheckAfeSum},
      {{1e308, 1e308}, messages::CheckAfeSum},
      {{-inf, 1.0}, messages::CheckAfeSum},
      // Plus and minus infinity sum to NaN; the minus infinity is negative.
      {{inf, -inf, 1.0}, messages::CheckAfeNegative},
      {{0.5, 0.5, nan}, messages::CheckAfeSum},
      {{nan, 0.5, 0.5, 0, 0, 0, 0, 0, 0}, messages::CheckAfeSum},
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
      {1, {5, 3}, {-1, 2}, messages::CheckNAllele},
      {2, {0, 3}, {1, 1}, messages::CheckNLBounds},
      {2, {3, 0}, {1, 1}, messages::CheckNLBounds},
      {2, {-3, -5}, {1, 1}, messages::CheckNLBounds},
      {2, {5, 3}, {-1, 2}, messages::CheckNLRange},
      {2, {1, 1}, {0, 1}, messages::CheckNCBounds},
      {2, {1, 1}, {1, -7}, messages::CheckNCBounds},
      {2, {1, 1}, {3, 2}, messages::CheckNCRange},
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
  CommonParameters equalBounds = Valid({0.5, 0.5});
  equalBounds.NL = {4, 4};
  equalBounds.NC = {1, 1};
  EXPECT_FALSE(CheckCommonParameters(equalBounds));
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
      {2, 10, 1.0f, {1.0}, messages::CheckDiploid},
      {1, 0, 0.0f, {0.5, 0.4}, messages::CheckAfeSum},
      {1, 0, 1.0f, {0.5, 0.5}, messages::CheckNRep},
      {0, 1, 0.0f, {0.5, 0.5}, messages::CheckMapLength},
      {0, 1, -0.0f, {0.5, 0.5}, messages::CheckMapLength},
      {0, 1, -inf, {0.5, 0.5}, messages::CheckMapLength},
      {0, 1, nan, {0.5, 0.5}, messages::CheckMapLength},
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
  EXPECT_TRUE(p.Afe.empty());
  EXPECT_EQ(p.NL, (std::array<int32_t, 2>{3, 4}));
  EXPECT_EQ(p.NC, (std::array<int32_t, 2>{5, 6}));
  EXPECT_EQ(CheckCommonParameters(p), messages::CheckNAllele);
}

}  // namespace
