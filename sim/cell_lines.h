#pragma once
// The simulator's console records and the estimate of one cell.

#include <cstdint>
#include <string>

// "Simulating Prb. of Exc. <A> aunts by <L> markers...", line feed: the
// aunts first, although the loci are the outer loop.
std::string ProgressLine(int64_t L, int64_t A);

// Carriage return, "  Replicate = ", r in 12 columns; no line end, so the
// next record continues the line (on a terminal, overwrites it).
std::string CounterRecord(int64_t r);

// "  Exclusion Prb = ", q in 9 columns with 4 decimals, line feed.
std::string ExclusionLine(float q);

// NEXC / NRep as a 32-bit quotient of the two counts, each first rounded to
// a float: 1 in 3 gives 0.3333333432674408 once widened.
float CellEstimate(int32_t NEXC, int32_t NRep);
