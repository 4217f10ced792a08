#pragma once
// The calculator's computation step.

#include <cstdio>

#include "ex_prob_matrix.h"
#include "parameters.h"

// Fills every cell of EP with its exact exclusion probability and writes the
// console table (header and one row per cell) to console.
ExProbMatrix CalculateCells(const CommonParameters& p, std::FILE* console);
