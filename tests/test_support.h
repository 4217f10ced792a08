#pragma once
// Helpers shared by the tests of both programs' computations.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "ex_prob_matrix.h"
#include "parameters.h"

// Frequencies as a file gives them when it writes each one out.
inline GivenReals GivenOneByOne(const std::vector<double>& Afe) {
  GivenReals given;
  for (std::size_t i = 0; i < Afe.size(); ++i) given.Give(i, 1, Afe[i]);
  return given;
}

// The common records as a file would give them: NAllele from the number of
// frequencies, which are not normalised here (Afe is laid out already for
// the computations that take it as it stands).
inline CommonParameters CommonFrom(std::vector<double> Afe, std::array<int32_t, 2> NL,
                                   std::array<int32_t, 2> NC) {
  CommonParameters p;
  p.NAllele = static_cast<int32_t>(Afe.size());
  p.AfeGiven = GivenOneByOne(Afe);
  p.Afe = std::move(Afe);
  p.NL = NL;
  p.NC = NC;
  return p;
}

// Frequency sets in hundredths, chosen so that the order of additions
// decides last bits: of the frequency sum and so of the normalised
// frequencies, and of S2 alone and of S3 alone in the class logarithms of the
// normalised frequencies. 7 alleles (one running sum), 8 (partial sums, no
// rest), 9 and 17 (a rest of one after whole blocks), 16 (two blocks).
inline std::vector<std::vector<double>> OrderDecidingFrequencySets() {
  const std::vector<std::vector<int>> hundredths = {
      {11, 17, 16, 16, 16, 14, 10},
      {15, 14, 8, 13, 9, 10, 18, 13},
      {14, 8, 13, 11, 13, 11, 8, 11, 11},
      {6, 7, 4, 6, 3, 8, 6, 7, 5, 4, 8, 4, 14, 4, 6, 8},
      {4, 4, 7, 6, 5, 7, 4, 5, 7, 9, 5, 9, 3, 8, 3, 7, 7},
  };
  std::vector<std::vector<double>> sets;
  for (const std::vector<int>& k : hundredths) {
    std::vector<double>& f = sets.emplace_back();
    for (int x : k) f.push_back(x / 100.0);
  }
  return sets;
}

// What a computation step returns, with what it wrote to its console.
struct ComputedRun {
  ExProbMatrix EP;
  std::string console;
};

// Runs compute(console) with the console in memory.
template <class Compute>
ComputedRun CaptureRun(Compute&& compute) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* console = open_memstream(&text, &size);
  if (console == nullptr) std::abort();
  ExProbMatrix EP = compute(console);
  std::fclose(console);
  ComputedRun run{std::move(EP), std::string(text, size)};
  std::free(text);
  return run;
}
