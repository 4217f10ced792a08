#pragma once
// TestAunts: the candidate aunts of one replicate, full sisters of the
// mother, each tested as the offspring's mother at the test loci.

#include <cstdint>

#include "family.h"
#include "meiosis.h"

namespace aunts_detail {

// One aunt's meioses, linked loci only: the grandmother's, then (diploid) the
// grandfather's. Alleles are stored at the test loci alone.
template <UniformGenerator Gen>
[[gnu::always_inline]] inline void DrawAuntMeioses(Family& f, Gen& gen) {
  int32_t** GG = f.GG;
  meiosis<true>(GG[0], GG[1], f.GAUNT[1], f.LEXC1, f.NINF, f.NCRS[0], f.cx, gen);
  if (f.Diploid) meiosis<true>(GG[2], GG[3], f.GAUNT[0], f.LEXC1, f.NINF, f.NCRS[1], f.cx, gen);
}

// Whether a test locus excludes the aunt. Her alleles from a parent with
// free recombination are drawn here, only at the loci the test reaches.
template <UniformGenerator Gen>
[[gnu::always_inline]] inline bool ExcludedAt(const Family& f, int32_t j, bool fromFatherMeiosis,
                                              bool fromMotherMeiosis, Gen& gen) {
  int32_t const* const* GG = f.GG;
  const int32_t son = f.G[0][j];
  int32_t h;
  if (fromFatherMeiosis)
    h = f.GAUNT[0][j];
  else if (!f.Diploid)
    h = GG[2][j];
  else
    h = pickallele(GG[2][j], GG[3][j], gen);
  // Diploid: an allele from the grandfather that the offspring carries clears
  // her here, and her allele from the grandmother is not drawn. Haplodiploid
  // has no such shortcut: g is taken (and drawn) in every case.
  if (f.Diploid && (h == son || h == f.G[1][j])) return false;
  const int32_t g = fromMotherMeiosis ? f.GAUNT[1][j] : pickallele(GG[0][j], GG[1][j], gen);
  if (son == g || son == h) return false;
  return !f.Diploid || (f.G[1][j] != g && f.G[1][j] != h);
}

}  // namespace aunts_detail

// The outcome of the replicate: 1 when each of the A candidate aunts is
// excluded at some test locus, 0 otherwise. Stops at the first aunt who is
// not excluded, and tests each aunt only up to her first excluding locus.
// Needs NINF >= 1.
template <UniformGenerator Gen>
[[gnu::always_inline]] inline int32_t TestAunts(Family& f, Gen& gen, int32_t A) {
  for (int32_t a = 0; a < A; ++a) {
    f.NCRS[0] = f.NCRS[1] = f.NINF + 1;
    if (f.linked) aunts_detail::DrawAuntMeioses(f, gen);
    // After the first aunt's meioses: with linked loci they draw in full
    // even when no locus can exclude her.
    if (f.NTEST == 0) return 0;
    const bool fromFatherMeiosis = f.NCRS[1] < f.NINF;
    const bool fromMotherMeiosis = f.NCRS[0] < f.NINF;
    bool excluded = false;
    for (int32_t m = 0; m < f.NTEST && !excluded; ++m)
      excluded = aunts_detail::ExcludedAt(f, f.LEXC[m], fromFatherMeiosis, fromMotherMeiosis, gen);
    if (!excluded) return 0;
  }
  return 1;
}
