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

// The common records as a file would give them: NAllele from the number of
// frequencies, which are not normalised here.
inline CommonParameters CommonFrom(std::vector<double> Afe, std::array<int32_t, 2> NL,
                                   std::array<int32_t, 2> NC) {
  CommonParameters p;
  p.NAllele = static_cast<int32_t>(Afe.size());
  p.Afe = std::move(Afe);
  p.NL = NL;
  p.NC = NC;
  return p;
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
