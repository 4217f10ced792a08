// ran1: the stream of a Seed, its seeding, and the modular step.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "ran1.h"

namespace {

// The generator written out plainly: xorshift (13, 17, 5) on a 32-bit word
// and Schrage's factorisation in 64-bit arithmetic, from given seeding values.
struct ReferenceStream {
  uint32_t IX;
  int64_t IY;
  uint32_t Next() {
    IX ^= IX << 13;
    IX ^= IX >> 17;
    IX ^= IX << 5;
    const int64_t k = IY / 127773;  // truncates toward zero, as in 32 bits
    IY = 16807 * (IY - k * 127773) - 2836 * k;
    if (IY < 0) IY += 2147483647;
    return ((IX ^ static_cast<uint32_t>(IY)) & 0x7FFFFFFFu) | 1u;
  }
};

// Seeding, for the magnitude a of the seed word.
ReferenceStream SeededReference(int64_t a) {
  const auto word = static_cast<uint32_t>(a);
  return {word ^ 777755555u, static_cast<int32_t>((word ^ 888889999u) | 1u)};
}

std::vector<uint32_t> Words(Ran1 gen, int count) {
  std::vector<uint32_t> words;
  for (int i = 0; i < count; ++i) words.push_back(gen.Step());
  return words;
}

TEST(Ran1, SeedOneGivesTheKnownWordsUniformsAndState) {
  for (int32_t seed_word : {-1, 1}) {
    Ran1 gen(seed_word);
    const float u1 = gen();
    EXPECT_EQ(std::bit_cast<uint32_t>(u1), 0x3E669736u);
    EXPECT_EQ(static_cast<int32_t>(gen.IX), -120499307);
    EXPECT_EQ(gen.IY, 1677964661);
    EXPECT_EQ(gen.idum, 2);
    EXPECT_EQ(std::bit_cast<uint32_t>(gen.AM), 0x2FFFFFFFu);
    EXPECT_EQ(std::bit_cast<uint32_t>(gen()), 0x3EA6BA16u);
    EXPECT_EQ(std::bit_cast<uint32_t>(gen()), 0x3F0C1337u);
  }
  EXPECT_EQ(Words(Ran1(-1), 3), (std::vector<uint32_t>{483583713u, 699303387u, 1175034909u}));
}

TEST(Ran1, Seed12345) {
  Ran1 gen(-12345);
  EXPECT_EQ(gen.Step(), 1640202307u);
  EXPECT_EQ(gen.idum, 12346);
  for (int i = 0; i < 1000; ++i) gen.Step();
  EXPECT_EQ(gen.idum, 12346);
}

TEST(Ran1, StreamMatchesSchragesArithmetic) {
  // Seeds near the ends of the range: the 64-bit reduction of the step must
  // give what Schrage's factorisation gives, seeding included.
  for (int64_t a : {int64_t{0}, int64_t{1}, int64_t{12345}, int64_t{1258593648}, int64_t{1258593649},
                    int64_t{2147483646}, int64_t{2147483647}, int64_t{2147483648}}) {
    SCOPED_TRACE(a);
    Ran1 gen(static_cast<int32_t>(-a));
    ReferenceStream reference = SeededReference(a);
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(gen.Step(), reference.Next()) << "call " << i + 1;
  }
}

TEST(Ran1, SeedZeroSeedsWithMagnitudeZero) {
  Ran1 gen(0);
  ReferenceStream reference{777755555u, 888889999};
  EXPECT_EQ(gen.Step(), reference.Next());
  EXPECT_EQ(gen.idum, 1);
}

TEST(Ran1, SeedAndItsNegationGiveTheSameStream) {
  for (int32_t seed : {1, 2, 12345, 777755555, 2147483646, 2147483647})
    EXPECT_EQ(Words(Ran1(seed), 500), Words(Ran1(-seed), 500)) << seed;
}

TEST(Ran1, SeedsTwoKAndTwoKPlusOneShareTheMultiplicativeSequence) {
  Ran1 even(-1000), odd(-1001);
  for (int i = 0; i < 100; ++i) {
    even.Step();
    odd.Step();
    ASSERT_EQ(even.IY, odd.IY);
  }
  EXPECT_NE(even.IX, odd.IX);
}

TEST(Ran1, SeedThatZeroesIXLeavesTheMultiplicativeSequenceAlone) {
  Ran1 gen(-777755555);
  for (int i = 0; i < 100; ++i) {
    const uint32_t n = gen.Step();
    ASSERT_EQ(gen.IX, 0u);
    ASSERT_EQ(n, static_cast<uint32_t>(gen.IY) | 1u);
  }
}

TEST(Ran1, SeedsThatZeroIYLeaveTheShiftRegisterAlone) {
  for (int32_t seed : {1258593648, 1258593649}) {
    Ran1 gen(-seed);
    for (int i = 0; i < 100; ++i) {
      const uint32_t n = gen.Step();
      ASSERT_EQ(gen.IY, 0);
      ASSERT_EQ(n, (gen.IX & 0x7FFFFFFFu) | 1u);
    }
  }
}

// Seeds whose |Seed| + 1 or |Seed| leaves 32 bits: seeded at the first call
// only, with idum held at 2147483647 from then on.
TEST(Ran1, OverflowingSeedsSeedExactlyOnce) {
  for (int32_t seed_word : {std::numeric_limits<int32_t>::min(), -2147483647, 2147483647}) {
    SCOPED_TRACE(seed_word);
    Ran1 gen(seed_word);
    const uint32_t first = gen.Step();
    EXPECT_EQ(gen.idum, 2147483647);
    EXPECT_GE(gen.IY, 0);
    // A second seeding would restart the stream and repeat the first word;
    // the copy continues from the state the first call left.
    Ran1 copy = gen;
    const uint32_t second = gen.Step();
    EXPECT_NE(second, first);
    EXPECT_EQ(copy.Step(), second);
    EXPECT_EQ(gen.idum, 2147483647);
  }
  EXPECT_EQ(Words(Ran1(-2147483647), 1000), Words(Ran1(2147483647), 1000));
  EXPECT_NE(Words(Ran1(-2147483647), 10), Words(Ran1(std::numeric_limits<int32_t>::min()), 10));
}

TEST(Ran1, StepReachesTheSameStateAsSchrageForBoundaryValues) {
  for (int64_t y : {int64_t{0}, int64_t{1}, int64_t{2}, int64_t{127772}, int64_t{127773}, int64_t{127774},
                    int64_t{255546}, int64_t{1073741823}, int64_t{1073741824}, int64_t{2147355874},
                    int64_t{2147483645}, int64_t{2147483646}, int64_t{2147483647}}) {
    Ran1 gen(1);
    gen.AM = kRan1Scale;
    gen.IX = 0x12345678u;
    gen.IY = static_cast<int32_t>(y);
    ReferenceStream reference{0x12345678u, y};
    EXPECT_EQ(gen.Step(), reference.Next()) << y;
    EXPECT_EQ(gen.IY, reference.IY) << y;
  }
}

// With IX = 0 the word is the next IY made odd; IY is set to the value
// whose successor gives the word wanted.
float UniformAfter(int64_t next_iy) {
  constexpr int64_t kModulus = 2147483647;
  int64_t inverse = 1;  // 16807^(kModulus-2) = 16807^-1 mod kModulus
  for (int64_t base = 16807, e = kModulus - 2; e > 0; e >>= 1, base = base * base % kModulus)
    if (e & 1) inverse = inverse * base % kModulus;
  Ran1 gen(1);
  gen.AM = kRan1Scale;
  gen.IX = 0;
  gen.IY = static_cast<int32_t>(next_iy * inverse % kModulus);
  return gen();
}

TEST(Ran1, ExtremeWordsGiveTheExtremeUniforms) {
  EXPECT_EQ(UniformAfter(1), kRan1Scale);                                       // n = 1
  EXPECT_EQ(std::bit_cast<uint32_t>(UniformAfter(2147483646)), 0x3F7FFFFFu);  // n = 2^31 - 1
  EXPECT_EQ(std::bit_cast<uint32_t>(UniformAfter(2147483584)), 0x3F7FFFFFu);  // n = 2147483585
  EXPECT_LT(UniformAfter(2147483582), std::bit_cast<float>(0x3F7FFFFFu));     // n = 2147483583
}

}  // namespace
