// The list-input reader on random text, with a fixed seed: every read ends,
// and what it gives keeps to properties that hold whatever the text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "list_reader.h"

namespace {

// Digits weigh most; every character the reading rules treat apart is there,
// with a few that no value may hold.
const std::string kAlphabet =
    "0123456789012345678901234567890123456789+-.+-.eEdDqQtTfFnNiIaAyY*/,)('\" \t \t\r\n\n\n"
    + std::string(1, '\0') + "x;";

struct Step {
  int kind;           // 0 integers, 1 64-bit reals, 2 32-bit real
  std::size_t count;  // number of items
};

// What one read gave: its items afterwards, or nothing when it failed.
using Outcome = std::optional<std::vector<double>>;

constexpr double kStart = 7.0;

// How the 64-bit records are read: into items that held kStart, into items
// that held 0, or as the values given, laid over items that held 0 (the value
// of an item the record does not give).
enum class RealForm { Items, ItemsFromZero, Given };

Outcome RunStep(ListReader& reader, const Step& step, RealForm form) {
  std::vector<double> got;
  bool ok = false;
  if (step.kind == 1 && form == RealForm::Given) {
    GivenReals given;
    ok = reader.ReadGivenReals(step.count, given);
    got.assign(step.count, 0.0);
    std::size_t end = 0;  // runs come in item order and do not overlap
    bool in_place = true;
    given.ForEachRun([&](std::size_t first, std::size_t copies, double value) {
      in_place = in_place && copies != 0 && first >= end && first + copies <= step.count;
      if (!in_place) return;
      std::fill_n(got.begin() + static_cast<std::ptrdiff_t>(first), copies, value);
      end = first + copies;
    });
    if (!in_place) return {};
  } else if (step.kind == 0) {
    std::vector<int32_t> items(step.count, static_cast<int32_t>(kStart));
    ok = reader.ReadIntegers(std::span<int32_t>(items));
    got.assign(items.begin(), items.end());
  } else if (step.kind == 1) {
    std::vector<double> items(step.count, form == RealForm::Items ? kStart : 0.0);
    ok = reader.ReadReals(std::span<double>(items));
    got = items;
  } else {
    std::vector<float> items(step.count, static_cast<float>(kStart));
    ok = reader.ReadReals(std::span<float>(items));
    got.assign(items.begin(), items.end());
  }
  if (!ok) return std::nullopt;
  return got;
}

// The reads of a plan up to and including the first that fails.
std::vector<Outcome> RunPlan(const std::string& text, const std::vector<Step>& plan,
                             RealForm form = RealForm::Items) {
  std::istringstream in(text);
  ListReader reader(in);
  std::vector<Outcome> outcomes;
  for (const Step& step : plan) {
    outcomes.push_back(RunStep(reader, step, form));
    if (!outcomes.back()) break;
  }
  return outcomes;
}

bool Same(const Outcome& a, const Outcome& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  if (a->size() != b->size()) return false;
  for (std::size_t i = 0; i < a->size(); ++i) {
    const double x = (*a)[i], y = (*b)[i];
    if (!((std::isnan(x) && std::isnan(y)) || x == y)) return false;
  }
  return true;
}

std::string Replace(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::size_t LineCount(const std::string& text) {
  const std::size_t feeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return feeds + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

TEST(ReaderRandom, ReadsKeepTheirPropertiesOnRandomText) {
  std::mt19937 rng(20240611);
  auto below = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    const std::size_t length = below(80);
    for (std::size_t i = 0; i < length; ++i) text += kAlphabet[below(kAlphabet.size())];
    std::vector<Step> plan(1 + below(8));
    for (Step& step : plan) {
      step.kind = static_cast<int>(below(3));
      step.count = step.kind == 2 ? 1 : below(5);
    }

    SCOPED_TRACE(testing::PrintToString(text));
    const std::vector<Outcome> outcomes = RunPlan(text, plan);

    // Every successful read uses at least one line of its own.
    const auto successes = static_cast<std::size_t>(
        std::count_if(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.has_value(); }));
    EXPECT_LE(successes, LineCount(text));

    // Integer items get values only from digits.
    if (text.find_first_of("0123456789") == std::string::npos) {
      for (std::size_t k = 0; k < outcomes.size(); ++k) {
        if (plan[k].kind != 0 || !outcomes[k]) continue;
        for (double v : *outcomes[k]) EXPECT_EQ(v, kStart);
      }
    }

    // Line feeds with carriage returns before them, and tabs for blanks,
    // read the same.
    if (text.find('\r') == std::string::npos) {
      const std::vector<Outcome> crlf = RunPlan(Replace(text, "\n", "\r\n"), plan);
      ASSERT_EQ(crlf.size(), outcomes.size());
      for (std::size_t k = 0; k < outcomes.size(); ++k) EXPECT_TRUE(Same(crlf[k], outcomes[k])) << k;
    }
    {
      std::string blanks = text;
      std::replace(blanks.begin(), blanks.end(), '\t', ' ');
      const std::vector<Outcome> same = RunPlan(blanks, plan);
      ASSERT_EQ(same.size(), outcomes.size());
      for (std::size_t k = 0; k < outcomes.size(); ++k) EXPECT_TRUE(Same(same[k], outcomes[k])) << k;
    }

    // Records read as the values given hold their items as reads into
    // arrays do (a run out of place shows as a failed read).
    {
      const std::vector<Outcome> items = RunPlan(text, plan, RealForm::ItemsFromZero);
      const std::vector<Outcome> given = RunPlan(text, plan, RealForm::Given);
      ASSERT_EQ(given.size(), items.size());
      for (std::size_t k = 0; k < items.size(); ++k) EXPECT_TRUE(Same(given[k], items[k])) << k;
    }

    // Lines after the text change none of the reads that succeeded on it.
    const std::vector<Outcome> longer = RunPlan(text + "\n1 2 3 4 T 'x' )\n5\n", plan);
    for (std::size_t k = 0; k < outcomes.size() && outcomes[k]; ++k) {
      ASSERT_LT(k, longer.size());
      EXPECT_TRUE(Same(longer[k], outcomes[k])) << k;
    }
  }
}

// Random single values against an independent description of the forms.
TEST(ReaderRandom, SingleValuesFollowTheirForms) {
  const std::regex integer_form("[+-]?[0-9]+");
  const std::regex real_form("[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eEdDqQ][+-]?[0-9]+|[+-][0-9]+)?");
  const std::regex c_real_form("[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?");
  const std::regex word_form("[+-]?(inf|infinity|nan)", std::regex::icase);
  const std::string number_alphabet = "0123456789012345678901234567890123456789+-.eEdDqQ";
  const char* const words[] = {"inf", "INF", "Infinity", "iNfInItY", "nan", "NaN", "infinit"};

  std::mt19937 rng(777);
  auto below = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  for (int round = 0; round < 6000; ++round) {
    std::string value;
    if (below(10) == 0) {
      if (below(2)) value += "+-"[below(2)];
      value += words[below(std::size(words))];
    } else {
      const std::size_t length = 1 + below(10);
      for (std::size_t i = 0; i < length; ++i) value += number_alphabet[below(number_alphabet.size())];
    }
    SCOPED_TRACE(value);

    std::istringstream in(value + "\n" + value + "\n" + value + "\n");
    ListReader reader(in);
    int32_t integer = 7;
    double real = 0.75;
    float single = 0.75f;
    const bool integer_ok = reader.ReadIntegers(std::span<int32_t>(&integer, 1));
    const bool real_ok = reader.ReadReals(std::span<double>(&real, 1));
    const bool single_ok = reader.ReadReals(std::span<float>(&single, 1));

    const bool is_integer = std::regex_match(value, integer_form);
    const bool is_real = std::regex_match(value, real_form);
    const bool is_word = std::regex_match(value, word_form);

    // Only the forms are read; for the C library's own forms the values
    // agree with its reading, and the other exponents read like E.
    EXPECT_TRUE(!(real_ok || single_ok) || is_real || is_word);
    EXPECT_TRUE(!integer_ok || is_real);
    if (is_real && !std::regex_match(value, c_real_form)) {
      std::string e_form = std::regex_replace(value, std::regex("[dDqQ]"), "E");
      if (e_form == value) e_form.insert(value.find_last_of("+-"), "E");
      ASSERT_TRUE(std::regex_match(e_form, c_real_form)) << e_form;
      std::istringstream e_in(e_form + "\n" + e_form + "\n" + e_form + "\n");
      ListReader e_reader(e_in);
      int32_t e_integer = 7;
      double e_real = 0.75;
      float e_single = 0.75f;
      EXPECT_EQ(e_reader.ReadIntegers(std::span<int32_t>(&e_integer, 1)), integer_ok);
      EXPECT_EQ(e_reader.ReadReals(std::span<double>(&e_real, 1)), real_ok);
      EXPECT_EQ(e_reader.ReadReals(std::span<float>(&e_single, 1)), single_ok);
      EXPECT_EQ(e_integer, integer);
      EXPECT_EQ(e_real, real);
      EXPECT_EQ(e_single, single);
    }
    if (is_word) {
      EXPECT_FALSE(integer_ok);
      EXPECT_TRUE(real_ok && single_ok);
    }
    if (is_integer) {
      const std::string digits = value.substr(value.find_first_of("0123456789"));
      const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size() - 1);
      const bool fits = digits.size() - first <= 10 &&
                        std::stoll(value) >= INT32_MIN && std::stoll(value) <= INT32_MAX;
      EXPECT_EQ(integer_ok, fits);
      if (fits) {
        EXPECT_EQ(integer, std::stoll(value));
      }
    }
    if (std::regex_match(value, c_real_form) || is_word) {
      const double c_value = std::strtod(value.c_str(), nullptr);
      const float c_single = std::strtof(value.c_str(), nullptr);
      EXPECT_EQ(real_ok, is_word || !std::isinf(c_value));
      EXPECT_EQ(single_ok, is_word || !std::isinf(c_single));
      if (real_ok) {
        EXPECT_TRUE(Same(std::vector<double>{real}, std::vector<double>{c_value}));
      }
      if (single_ok) {
        EXPECT_TRUE(Same(std::vector<double>{single}, std::vector<double>{c_single}));
      }
      const double truncated = std::trunc(c_value);
      if (!is_word && truncated >= INT32_MIN && truncated <= INT32_MAX) {
        EXPECT_TRUE(integer_ok);
        if (integer_ok) {
          EXPECT_EQ(integer, truncated);
        }
      }
    }
  }
}

}  // namespace
