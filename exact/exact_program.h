#pragma once
// ComputeQuorvantel's places in the run frame: its default file, the four
// common records, the common checks and its computation.

#include <cstdio>

#include "analysis_run.h"
#include "calculate_cells.h"
#include "parameters.h"

struct ExactProgram {
  static constexpr const char* kName = "ComputeQuorvantel";
  static constexpr const char* kDefaultName = "Parameter.txt";
  using Parameters = CommonParameters;
  static StopMessage ReadParameters(ListReader& reader, Parameters& p) {
    return ReadCommonParameters(reader, p);
  }
  static StopMessage CheckParameters(Parameters& p) { return CheckCommonParameters(p); }
  static ExProbMatrix Compute(const Parameters& p, std::FILE* console) {
    return CalculateCells(p, console);
  }
};
static_assert(AnalysisProgram<ExactProgram>);
