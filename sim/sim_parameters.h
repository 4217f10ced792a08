#pragma once
// The simulator's eight records: Diploid, the four common records, Seed,
// NRep and MapLength.

#include <cstdint>

#include "parameters.h"

struct SimParameters {
  int32_t Diploid = 0;      // 1 diploid, 0 haplodiploid
  CommonParameters common;  // NAllele, Afe, NL, NC
  int32_t idum = 0;         // the Seed record after the sign rule: 0 or below
  int32_t NRep = 0;
  float MapLength = 0.0f;
};

// Loci are unlinked at this map length and above, and when it is not a number.
inline constexpr float UnlinkedMapLength = 999.0f;
