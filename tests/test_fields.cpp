// The fixed-width number fields of the console and the result table.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "fields.h"

namespace {

std::string Integer(int64_t value, std::size_t width) {
  std::string out;
  AppendIntegerField(out, value, width);
  return out;
}

std::string Probability(double value, std::size_t width = 12, int decimals = 8) {
  std::string out;
  AppendProbabilityField(out, value, width, decimals);
  return out;
}

TEST(Fields, IntegerFieldIsRightAlignedOrAsterisks) {
  const struct {
    int64_t value;
    std::size_t width;
    const char* text;
  } cases[] = {
      {1, 6, "     1"},
      {999999, 6, "999999"},
      {1000000, 6, "******"},
      {-99999, 6, "-99999"},
      {-100000, 6, "******"},
      {2147483647, 12, "  2147483647"},
      {-2147483648LL, 12, " -2147483648"},
      {0, 9, "        0"},
      {-1800, 9, "    -1800"},
      {999999999, 9, "999999999"},
      {1000000000, 9, "*********"},
      {-99999999, 9, "-99999999"},
      {-100000000, 9, "*********"},
  };
  for (const auto& c : cases) EXPECT_EQ(Integer(c.value, c.width), c.text) << c.value;
}

TEST(Fields, ProbabilityFieldShowsTheExactBinaryValueRoundedHalfToEven) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1.0, "  1.00000000"},
      {0.0, "  0.00000000"},
      {0.140625, "  0.14062500"},
      {0.261474609375, "  0.26147461"},
      // Exactly halfway: 1/512 and 3/512 go to the even last digit.
      {0.001953125, "  0.00195312"},
      {0.005859375, "  0.00585938"},
      // The 32-bit quotients the simulator stores.
      {static_cast<double>(1.0f / 3.0f), "  0.33333334"},
      {static_cast<double>(2.0f / 3.0f), "  0.66666669"},
      {static_cast<double>(1.0f / 7.0f), "  0.14285715"},
      {static_cast<double>(1.0f / 10.0f), "  0.10000000"},
      // The widest values that fit, and the first that do not.
      {999.99999999, "999.99999999"},
      {999.999999995, "************"},
      {-99.99999999, "-99.99999999"},
      {-100.0, "************"},
      {1e300, "************"},
      {std::numeric_limits<double>::quiet_NaN(), "         NaN"},
      {std::numeric_limits<double>::infinity(), "    Infinity"},
      {-std::numeric_limits<double>::infinity(), "   -Infinity"},
  };
  for (const auto& c : cases) EXPECT_EQ(Probability(c.value), c.text) << c.value;
}

TEST(Fields, ShortProbabilityFieldOfTheExclusionLine) {
  EXPECT_EQ(Probability(0.03125, 9, 4), "   0.0312");
  EXPECT_EQ(Probability(0.1234, 9, 4), "   0.1234");
  EXPECT_EQ(Probability(static_cast<double>(1.0f / 3.0f), 9, 4), "   0.3333");
  EXPECT_EQ(Probability(static_cast<double>(0.99999994f), 9, 4), "   1.0000");
  EXPECT_EQ(Probability(1.0, 9, 4), "   1.0000");
}

// The widest probability field holds a text of its own width: the text is
// formed in a buffer one character longer.
TEST(Fields, WidestProbabilityFieldHoldsItsWholeWidth) {
  ASSERT_EQ(kMaxProbabilityFieldWidth, 63u);
  EXPECT_EQ(Probability(0.5, 63, 60), " 0.5" + std::string(59, '0'));
  EXPECT_EQ(Probability(0.5, 63, 61), "0.5" + std::string(60, '0'));
  EXPECT_EQ(Probability(0.5, 63, 62), std::string(63, '*'));
}

// A wider field would have its text read past the end of that buffer: the
// program stops with the check's message instead, whatever the value.
TEST(FieldsDeathTest, ProbabilityFieldWiderThanItsBufferStops) {
  for (const std::size_t width : {std::size_t{64}, std::size_t{120}}) {
    for (const double value : {0.5, 1e100, std::numeric_limits<double>::quiet_NaN()}) {
      SCOPED_TRACE(testing::Message() << "width " << width << ", value " << value);
      EXPECT_DEATH(Probability(value, width, 8), "check failed: field\\.size\\(\\) < sizeof text");
    }
  }
}

}  // namespace
