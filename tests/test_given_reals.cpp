// The values a long record gives, as held until its checks pass: what a
// visit of the runs gives back, and which items are held as one run.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "given_reals.h"

namespace {

struct Visited {
  std::size_t first;
  std::size_t copies;
  double value;
};

std::vector<Visited> Runs(const GivenReals& given) {
  std::vector<Visited> runs;
  given.ForEachRun([&runs](std::size_t first, std::size_t copies, double value) {
    runs.push_back({first, copies, value});
  });
  return runs;
}

// The items 0 .. length - 1 as the runs give them, 0.0 where none does.
std::vector<double> LaidOut(const GivenReals& given, std::size_t length) {
  std::vector<double> items(length, 0.0);
  given.ForEachRun([&items](std::size_t first, std::size_t copies, double value) {
    for (std::size_t i = first; i < first + copies; ++i) items.at(i) = value;
  });
  return items;
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::bit_cast<uint64_t>(a[i]) != std::bit_cast<uint64_t>(b[i])) return false;
  return true;
}

std::string Shown(const std::vector<Visited>& runs) {
  std::string text;
  for (const Visited& run : runs)
    text += " " + std::to_string(run.first) + "+" + std::to_string(run.copies) + "=" +
            std::to_string(run.value);
  return text;
}

// Which gives are held as one run and which item by item, with the items
// of short gaps after a value held as 0.
TEST(GivenReals, LongRepeatsAreOneRunAndShortGapsAfterValuesAreZeros) {
  const std::size_t L = GivenReals::kLongRun;
  const struct {
    const char* name;
    std::vector<Visited> gives;
    std::vector<Visited> runs;
  } cases[] = {
      {"nothing", {}, {}},
      {"one value", {{0, 1, 0.5}}, {{0, 1, 0.5}}},
      {"a repeat just short of long", {{0, L - 1, 0.5}},
       {{0, 1, 0.5}, {1, 1, 0.5}, {2, 1, 0.5}, {3, 1, 0.5}, {4, 1, 0.5}, {5, 1, 0.5}, {6, 1, 0.5}}},
      {"a long repeat", {{0, L, 0.5}}, {{0, L, 0.5}}},
      {"a huge repeat", {{3, 4000000000, 0.5}}, {{3, 4000000000, 0.5}}},
      {"a gap before the first value", {{5, 1, 0.5}}, {{5, 1, 0.5}}},
      {"a short gap after a value", {{0, 1, 0.5}, {3, 1, 0.25}},
       {{0, 1, 0.5}, {1, 1, 0.0}, {2, 1, 0.0}, {3, 1, 0.25}}},
      {"a long gap after a value", {{0, 1, 0.5}, {L + 1, 1, 0.25}}, {{0, 1, 0.5}, {L + 1, 1, 0.25}}},
      {"a short gap after a long repeat", {{0, L, 0.5}, {L + 1, 1, 0.25}}, {{0, L, 0.5}, {L + 1, 1, 0.25}}},
      {"a short gap before a long repeat", {{0, 1, 0.5}, {2, L, 0.25}},
       {{0, 1, 0.5}, {1, 1, 0.0}, {2, L, 0.25}}},
      {"values after a long repeat", {{0, L, 0.5}, {L, 1, 0.25}, {L + 1, 2, 0.125}},
       {{0, L, 0.5}, {L, 1, 0.25}, {L + 1, 1, 0.125}, {L + 2, 1, 0.125}}},
  };
  for (const auto& c : cases) {
    GivenReals given;
    for (const Visited& give : c.gives) given.Give(give.first, give.copies, give.value);
    EXPECT_EQ(Shown(Runs(given)), Shown(c.runs)) << c.name;
    EXPECT_EQ(given.Empty(), c.gives.empty()) << c.name;
  }
}

// Random gives over many blocks of values and of pieces: every item comes
// back with its own bits, in item order, and copies and clearing behave.
TEST(GivenReals, RandomGivesComeBackItemByItem) {
  std::mt19937_64 rng(8128);
  const auto below = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const double specials[] = {-0.0, 0.0, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::denorm_min(), -1.5};
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    GivenReals given;
    std::vector<double> items;
    const std::size_t gives = 1 + below(40000);
    for (std::size_t k = 0; k < gives; ++k) {
      // Mostly single values; gaps and repeats short and long.
      const std::size_t gap = below(4) == 0 ? below(2 * GivenReals::kLongRun) : 0;
      const std::size_t copies = below(5) == 0 ? 1 + below(3 * GivenReals::kLongRun) : 1;
      const int scale = -53 - static_cast<int>(below(60));
      const double value = below(20) == 0 ? specials[below(std::size(specials))]
                                          : std::ldexp(static_cast<double>(rng() >> 11), scale);
      const std::size_t first = items.size() + gap;
      items.resize(first, 0.0);
      items.resize(first + copies, value);
      given.Give(first, copies, value);
    }
    std::size_t end = 0;
    bool ordered = true;
    given.ForEachRun([&](std::size_t first, std::size_t copies, double) {
      ordered = ordered && copies >= 1 && first >= end;
      end = first + copies;
    });
    EXPECT_TRUE(ordered);
    EXPECT_EQ(end, items.size());
    EXPECT_TRUE(SameBits(LaidOut(given, items.size()), items));

    const GivenReals copy = given;
    given.Clear();
    EXPECT_TRUE(given.Empty());
    EXPECT_TRUE(Runs(given).empty());
    EXPECT_TRUE(SameBits(LaidOut(copy, items.size()), items));
  }
}

}  // namespace
