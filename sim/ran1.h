#pragma once
// ran1: the one uniform stream of a simulator run. Marsaglia's xorshift
// (13, 17, 5) on IX combined with Park and Miller's minimal standard
// generator on IY; the low 31 bits of IX XOR IY, made odd, scaled by AM.
//
// The generator is a value: a run holds one and hands it by reference to
// everything that draws. The replicate code is written against any
// UniformGenerator, so tests can replay scripted words through it.

#include <bit>
#include <concepts>
#include <cstdint>

// The scale set at seeding: the largest float below 2^-31, so that the largest
// word, converted to 2^31, still gives a uniform below 1.
inline constexpr float kRan1Scale = 0x1.fffffep-32f;
static_assert(std::bit_cast<uint32_t>(kRan1Scale) == 0x2FFFFFFFu);

// A word as the nearest float, ties to even: the one conversion every user of
// a word makes, so that the uniform of a word is the same wherever it is formed.
[[gnu::always_inline]] inline float WordAsFloat(uint32_t n) { return static_cast<float>(static_cast<int32_t>(n)); }

// The uniform of word n at scale AM.
[[gnu::always_inline]] inline float UniformOfWord(float AM, uint32_t n) { return AM * WordAsFloat(n); }

// What every routine that draws needs of its stream. Step() advances it by
// one and returns the step's integer word n; operator() advances it by one and
// returns the uniform of the word, UniformOfWord(AM, n); AM is the scale, read
// after a step (a stream may set it at its first). The two callers that scale
// a uniform take the word and AM, since (factor * AM) * n can differ from
// factor * u in the last bit.
template <class G>
concept UniformGenerator = requires(G& gen) {
  { gen.Step() } -> std::same_as<uint32_t>;
  { gen() } -> std::same_as<float>;
  requires std::same_as<decltype(gen.AM), float>;
};

struct Ran1 {
  // Seed word: minus |Seed| before the first call, |Seed| + 1 from then on.
  int32_t idum = 0;
  // Shift-register state, a 32-bit word; all bits set until seeded.
  uint32_t IX = 0xFFFFFFFFu;
  // Multiplicative state; negative until seeded, so the first call seeds.
  int32_t IY = -1;
  float AM = 0.0f;

  Ran1() = default;
  explicit Ran1(int32_t seed_word) : idum(seed_word) {}

  // One step of the stream; returns its integer word n, an odd number from 1
  // to 2147483647.
  [[gnu::always_inline]] uint32_t Step() {
    if (idum <= 0 || IY < 0) [[unlikely]]
      Seed();
    IX ^= IX << 13;
    IX ^= IX >> 17;  // logical: IX is unsigned
    IX ^= IX << 5;
    // 16807 * IY mod (2^31 - 1), the value Schrage's factorisation gives,
    // reduced through 2^31 = 1 (mod 2^31 - 1) in 64 bits: a shorter chain of
    // dependent operations than the division. With 0 <= IY <= 2^31 - 1 the
    // folded sum stays below 2 * (2^31 - 1), so one subtraction completes it.
    const uint64_t product = uint64_t{16807} * static_cast<uint32_t>(IY);
    uint32_t y = static_cast<uint32_t>(product & 0x7FFFFFFFu) + static_cast<uint32_t>(product >> 31);
    y = y >= 2147483647u ? y - 2147483647u : y;
    IY = static_cast<int32_t>(y);
    return ((IX ^ y) & 0x7FFFFFFFu) | 1u;
  }

  // One uniform in [AM, 1 - 2^-24]: the word rounded to a float, then scaled.
  [[gnu::always_inline]] float operator()() {
    const uint32_t n = Step();  // first: the first call sets AM
    return UniformOfWord(AM, n);
  }

 private:
  // The magnitude a = |idum| is taken as an unsigned word, so that
  // idum = -2147483648 gives a = 2^31 without overflow; idum saturates at
  // 2147483647 so that it stays positive and the stream is seeded once. An IY
  // that comes out negative (a = 2^31 only) is replaced by IY + 2^31 - 1: the
  // step depends on IY only modulo 2^31 - 1, and Schrage's factorisation of
  // the negative value gives the same result.
  void Seed() {
    const uint32_t a = idum < 0 ? 0u - static_cast<uint32_t>(idum) : static_cast<uint32_t>(idum);
    AM = kRan1Scale;
    IY = static_cast<int32_t>((a ^ 888889999u) | 1u);
    if (IY < 0) IY += 2147483647;
    IX = a ^ 777755555u;
    idum = a < 2147483647u ? static_cast<int32_t>(a + 1u) : 2147483647;
  }
};

static_assert(UniformGenerator<Ran1>);
