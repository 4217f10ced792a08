// The reader rounds a decimal text as the C library's strtod and strtof do:
// once, to the nearest value of the item's width, ties to even, with a value
// beyond the range a failed read and one below the least subnormal a zero.
// The texts sit where rounding is hardest: on and next to the midpoints of
// neighbouring values, with long digit strings, at the limits of float and
// double, beyond them, and in every spelling of the exponent and the sign.

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "list_reader.h"

namespace {

// A decimal value: the significant digits d1 d2 ... dn (d1 not 0) and the
// power of ten of d1.
struct Decimal {
  std::string digits;
  int64_t power = 0;
};

// The exact decimal of x, which is not zero. glibc prints every binary value
// exactly when asked for enough digits.
Decimal ExactDecimal(long double x) {
  // A long double midpoint of two doubles has at most 767 significant digits.
  std::vector<char> text(1200);
  std::snprintf(text.data(), text.size(), "%.*Le", 1100, std::fabs(x));
  const std::string e_form(text.data());
  const std::size_t e = e_form.find('e');
  Decimal d;
  d.digits = e_form.substr(0, 1) + e_form.substr(2, e - 2);
  d.digits.erase(d.digits.find_last_not_of('0') + 1);
  d.power = std::stoll(e_form.substr(e + 1));
  return d;
}

// The midpoint between x and the next value of its type away from zero,
// exact in a long double (a double's midpoint needs 54 bits, a float's 25).
template <class Real>
long double MidpointAbove(Real x) {
  const Real next = std::nextafter(x, std::numeric_limits<Real>::infinity());
  if (std::isinf(next)) {
    // Above the largest value: the midpoint to where the next would be.
    const long double ulp = std::ldexp(1.0L, std::ilogb(x) - std::numeric_limits<Real>::digits + 1);
    return static_cast<long double>(x) + ulp / 2;
  }
  return (static_cast<long double>(x) + static_cast<long double>(next)) / 2;
}

class Spelling {
 public:
  explicit Spelling(std::mt19937_64& rng) : rng_(rng) {}

  // A text of the real form for d, with the sign given and a random place of
  // the point, leading and trailing zeros, exponent letter and exponent sign.
  std::string Spell(const Decimal& d, bool negative) {
    std::string text;
    if (negative) {
      text += '-';
    } else if (Below(4) == 0) {
      text += '+';
    }
    // Digits before the point: from none (with zeros after the point) to
    // all of them and a few zeros more.
    const auto n = static_cast<int64_t>(d.digits.size());
    const int64_t before = static_cast<int64_t>(Below(static_cast<std::size_t>(n) + 4)) - 2;
    std::string mantissa;
    if (before <= 0) {
      mantissa = "." + std::string(static_cast<std::size_t>(-before), '0') + d.digits;
      if (Below(2)) mantissa = "0" + mantissa;
    } else if (before >= n) {
      mantissa = d.digits + std::string(static_cast<std::size_t>(before - n), '0') + ".";
      if (Below(2)) mantissa += "0";
    } else {
      mantissa = d.digits.substr(0, static_cast<std::size_t>(before)) + "." +
                 d.digits.substr(static_cast<std::size_t>(before));
    }
    if (Below(8) == 0) mantissa = "000" + mantissa;
    text += mantissa;
    const int64_t exponent = d.power - (before - 1);
    if (exponent == 0 && Below(2)) return text;
    const char* const letters = "EeDdQq";
    const bool sign_only = Below(5) == 0;
    if (!sign_only) text += letters[Below(6)];
    if (exponent < 0) {
      text += '-';
    } else if (sign_only || Below(2)) {
      text += '+';
    }
    if (Below(10) == 0) text += "00";
    text += std::to_string(exponent < 0 ? -exponent : exponent);
    return text;
  }

  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }

 private:
  std::mt19937_64& rng_;
};

// The same text in the form strtod takes: the exponent written with e.
std::string CForm(std::string text) {
  for (char& c : text)
    if (c == 'D' || c == 'd' || c == 'Q' || c == 'q') c = 'e';
  const std::size_t sign = text.find_last_of("+-");
  if (sign != std::string::npos && sign > 0 && text.find_first_of("eE") == std::string::npos)
    text.insert(sign, "e");
  return text;
}

std::string Hex(double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", x);
  return text;
}

template <class Real>
bool SameBits(Real a, Real b) {
  return std::bit_cast<std::conditional_t<sizeof(Real) == 4, uint32_t, uint64_t>>(a) ==
         std::bit_cast<std::conditional_t<sizeof(Real) == 4, uint32_t, uint64_t>>(b);
}

// Reads text into a 64-bit, a 32-bit and an integer item, and checks each
// against the C library's reading of its C form.
void ExpectReadAsTheCLibrary(const std::string& text) {
  SCOPED_TRACE(text);
  const std::string c_form = CForm(text);
  const double c_double = std::strtod(c_form.c_str(), nullptr);
  const float c_float = std::strtof(c_form.c_str(), nullptr);

  std::istringstream in(text + "\n" + text + "\n" + text + "\n");
  ListReader reader(in);
  double real = 0.5;
  float single = 0.5f;
  int32_t integer = 7;
  const bool real_ok = reader.ReadReals(std::span<double>(&real, 1));
  const bool single_ok = reader.ReadReals(std::span<float>(&single, 1));
  const bool integer_ok = reader.ReadIntegers(std::span<int32_t>(&integer, 1));

  EXPECT_EQ(real_ok, !std::isinf(c_double)) << c_form;
  if (real_ok && !std::isinf(c_double)) {
    EXPECT_TRUE(SameBits(real, c_double)) << Hex(real) << " read, " << Hex(c_double) << " expected";
  }
  EXPECT_EQ(single_ok, !std::isinf(c_float)) << c_form;
  if (single_ok && !std::isinf(c_float)) {
    EXPECT_TRUE(SameBits(single, c_float)) << Hex(single) << " read, " << Hex(c_float) << " expected";
  }
  const double truncated = std::trunc(c_double);
  const bool fits = truncated >= INT32_MIN && truncated <= INT32_MAX;
  EXPECT_EQ(integer_ok, fits) << c_form;
  if (integer_ok && fits) {
    EXPECT_EQ(integer, truncated);
  }
}

// The texts around one midpoint: the midpoint itself (a tie), just above it
// (a digit far out), just below it (cut short), and cut to a random length.
template <class Real>
void ExpectMidpointsRead(Real x, Spelling& spelling) {
  const Decimal tie = ExactDecimal(MidpointAbove(x));
  Decimal above = tie;
  above.digits += std::string(spelling.Below(30), '0') + "1";
  Decimal below = tie;
  if (below.digits.size() > 1) below.digits.erase(below.digits.size() - 1);
  Decimal cut = tie;
  cut.digits.erase(1 + spelling.Below(cut.digits.size()));
  for (const Decimal& d : {tie, above, below, cut}) {
    const bool negative = spelling.Below(2) == 0;
    ExpectReadAsTheCLibrary(spelling.Spell(d, negative));
  }
}

TEST(ReaderRounding, MidpointsOfNeighbouringValuesRoundAsTheCLibrary) {
  std::mt19937_64 rng(3141592653);
  Spelling spelling(rng);
  // Random values of every magnitude, subnormals included.
  for (int round = 0; round < 1500; ++round) {
    double x = 0.0;
    do {
      x = std::bit_cast<double>(rng() & ~(uint64_t{1} << 63));
    } while (!std::isfinite(x) || x == 0.0);
    ExpectMidpointsRead(x, spelling);
    float f = 0.0f;
    do {
      f = std::bit_cast<float>(static_cast<uint32_t>(rng()) & ~(uint32_t{1} << 31));
    } while (!std::isfinite(f) || f == 0.0f);
    ExpectMidpointsRead(f, spelling);
  }
  // The limits of both widths: the least subnormal, the greatest subnormal,
  // the least normal value, 1, and the greatest value, whose midpoint above
  // is where a value leaves the range.
  for (int repeat = 0; repeat < 20; ++repeat) {
    for (double x : {DBL_TRUE_MIN, DBL_MIN - DBL_TRUE_MIN, DBL_MIN, 1.0, DBL_MAX})
      ExpectMidpointsRead(x, spelling);
    for (float f : {FLT_TRUE_MIN, FLT_MIN - FLT_TRUE_MIN, FLT_MIN, 1.0f, FLT_MAX})
      ExpectMidpointsRead(f, spelling);
    // Half the least subnormal rounds to zero; a little more rounds up.
    ExpectReadAsTheCLibrary(spelling.Spell(ExactDecimal(DBL_TRUE_MIN / 2.0L), false));
    ExpectReadAsTheCLibrary(spelling.Spell(ExactDecimal(FLT_TRUE_MIN / 2.0L), true));
  }
}

TEST(ReaderRounding, LongAndFarDigitStringsRoundAsTheCLibrary) {
  std::mt19937_64 rng(2718281828);
  Spelling spelling(rng);
  for (int round = 0; round < 4000; ++round) {
    Decimal d;
    const std::size_t length = 1 + spelling.Below(spelling.Below(4) == 0 ? 900 : 25);
    d.digits = std::string(1, static_cast<char>('1' + spelling.Below(9)));
    for (std::size_t i = 1; i < length; ++i) d.digits += static_cast<char>('0' + spelling.Below(10));
    // Mostly within the range of a double, some beyond it either way.
    d.power = static_cast<int64_t>(spelling.Below(spelling.Below(5) == 0 ? 1400 : 700)) -
              (spelling.Below(5) == 0 ? 700 : 350);
    ExpectReadAsTheCLibrary(spelling.Spell(d, spelling.Below(2) == 0));
  }
  // Exponents with more digits than any integer type holds.
  for (const char* text : {"1e99999999999999999999", "1e-99999999999999999999", "-1D99999999999999999999",
                           "1Q-99999999999999999999", "0e99999999999999999999", "-0.0+99999999999999999999",
                           "0.00000000000000000000000000000000000000000000001e99999999999999999999",
                           "100000000000000000000000000000000000000000000000000000000e-99999999999999999999"})
    ExpectReadAsTheCLibrary(text);
}

}  // namespace
