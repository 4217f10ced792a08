#pragma once
// SimQuorvantel's places in the run frame: its default file, its eight
// records, its checks and its computation.

#include <cstdio>

#include "analysis_run.h"
#include "sim_parameters.h"
#include "simulate_cells.h"

// Diploid, the four common records, Seed (made 0 or below), NRep, MapLength.
StopMessage ReadSimParameters(ListReader& reader, SimParameters& p);

// Diploid, the seven common checks, NRep, MapLength, then the normalisation.
StopMessage CheckSimParameters(SimParameters& p);

struct SimProgram {
  static constexpr const char* kName = "SimQuorvantel";
  static constexpr const char* kDefaultName = "SimParameter.txt";
  using Parameters = SimParameters;
  static StopMessage ReadParameters(ListReader& reader, Parameters& p) {
    return ReadSimParameters(reader, p);
  }
  static StopMessage CheckParameters(Parameters& p) { return CheckSimParameters(p); }
  static ExProbMatrix Compute(const Parameters& p, std::FILE* console) {
    return SimulateCells(p, console);
  }
};
static_assert(AnalysisProgram<SimProgram>);
