#pragma once
// One replicate of a cell: the family, then the candidate aunts.
//
// What a replicate calls that draws is forced inline into the cell's
// replicate loop: only then can the generator's state stay in registers. An
// out-of-line call would pass it through memory at every step. The one
// exception is poidev's rejection method (means of 12 and more), which is
// not forced inline and stays a call: each of its candidates takes a tangent,
// an exponential and a log-gamma, beside which passing the state through
// memory costs little.

#include <cstdint>

#include "aunts.h"
#include "family.h"

// 1 when every one of the A candidate aunts is excluded, else 0; 0 also for
// a family without informative loci, which draws nothing after its
// grandparents.
template <UniformGenerator Gen>
[[gnu::always_inline]] inline int32_t Replicate(Family& f, Gen& gen, int32_t L, int32_t A) {
  const FamilyLoci loci = DrawFamily(f, gen, L);
  if (loci.NINF == 0) return 0;
  return TestAunts(f, gen, loci, A);
}
