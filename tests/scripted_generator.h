#pragma once
// A UniformGenerator that replays a list of integer words and counts how
// many were taken, to check the order and number of draws of the replicate
// code without the real stream.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "ran1.h"

class ScriptedGenerator {
 public:
  ScriptedGenerator() = default;
  ScriptedGenerator(std::initializer_list<uint32_t> words) : words_(words) {}
  explicit ScriptedGenerator(std::vector<uint32_t> words) : words_(std::move(words)) {}

  float AM = kRan1Scale;

  uint32_t Step() {
    const std::size_t i = taken_++;
    // Past the script: a word that keeps any loop going would hide the
    // overrun, so give the smallest one and let the test see Taken().
    return i < words_.size() ? words_[i] : 1u;
  }
  float operator()() {
    const uint32_t n = Step();
    return UniformOfWord(AM, n);
  }

  std::size_t Taken() const { return taken_; }
  bool Exhausted() const { return taken_ == words_.size(); }

 private:
  std::vector<uint32_t> words_;
  std::size_t taken_ = 0;
};
static_assert(UniformGenerator<ScriptedGenerator>);

// The smallest word: uniform AM, below every cumulative frequency and 0.5.
inline constexpr uint32_t kLow = 1u;
// The largest word: uniform 1 - 2^-24, above every frequency below 1.
inline constexpr uint32_t kHigh = 0x7FFFFFFFu;

// An odd word whose uniform AM * float(word) is exactly u; 0 when there is
// none near u / AM (the test then fails on it).
inline uint32_t WordFor(float u) {
  const double centre = static_cast<double>(u) / static_cast<double>(kRan1Scale);
  const auto first = static_cast<int64_t>(centre) - 4096;
  for (int64_t w = first | 1; w < first + 8192; w += 2) {
    if (w < 1 || w > 0x7FFFFFFF) continue;
    if (UniformOfWord(kRan1Scale, static_cast<uint32_t>(w)) == u) return static_cast<uint32_t>(w);
  }
  return 0u;
}

// A word whose crossover falls at locus p (1..NINF): the middle of p's
// share of the word range, far from either rounding boundary.
inline uint32_t WordForLocus(int32_t NINF, int32_t p) {
  const double middle = (p - 0.5) / NINF * 2147483648.0;
  return static_cast<uint32_t>(middle) | 1u;
}
