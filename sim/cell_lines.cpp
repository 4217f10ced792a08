/*
 * Builds the simulator's console records from literal text and fixed-width fields, and forms a
 * cell's estimate as a float quotient.
 */
#include "cell_lines.h"

#include "fields.h"

std::string ProgressLine(int64_t L, int64_t A) {
  return "Simulating Prb. of Exc. " + std::to_string(A) + " aunts by " + std::to_string(L) + " markers...\n";
}

std::string CounterRecord(int64_t r) {
  std::string record = "\r  Replicate = ";
  AppendIntegerField(record, r, 12);
  return record;
}

std::string ExclusionLine(float q) {
  std::string line = "  Exclusion Prb = ";
  AppendProbabilityField(line, static_cast<double>(q), 9, 4);
  line += '\n';
  return line;
}

// Counts above 2^24 can lose their last bits when rounded to floats before the division.
float CellEstimate(int32_t NEXC, int32_t NRep) { return static_cast<float>(NEXC) / static_cast<float>(NRep); }
