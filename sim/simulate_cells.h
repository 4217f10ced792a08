#pragma once
// The simulator's computation step.

#include <cstdio>

#include "ex_prob_matrix.h"
#include "sim_parameters.h"

// Fills every cell of EP with NEXC / NRep over NRep replicates, in loop order,
// from one stream seeded by p.idum; writes the progress, counter and
// exclusion lines to console.
ExProbMatrix SimulateCells(const SimParameters& p, std::FILE* console);
