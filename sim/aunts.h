#pragma once
// TestAunts: the candidate aunts of one replicate, full sisters of the
// mother, each tested as the offspring's mother at the test loci.

#include <cstdint>

#include "family.h"
#include "meiosis.h"

namespace aunts_detail {

// Which of the aunt's alleles her meioses fixed in GAUNT: those from a parent
// whose meiosis was followed with fewer than NINF crossovers. The others
// (unlinked loci, the haploid grandfather, a count of NINF or more) are
// picked during the test.
struct AuntMeioses {
  bool from_grandfather = false;  // GAUNT row 0
  bool from_grandmother = false;  // GAUNT row 1
};

// One aunt's meioses, linked loci only: the grandmother's, then (diploid) the
// grandfather's. Alleles are stored at the test loci alone.
template <UniformGenerator Gen>
[[gnu::always_inline]] inline AuntMeioses DrawAuntMeioses(Family& f, int32_t NINF, Gen& gen) {
  const RowMatrix& GG = f.GG;
  const int32_t* LEXC1 = f.LEXC1.data();
  AuntMeioses m;
  m.from_grandmother = meiosis<true>(GG[0], GG[1], f.GAUNT[1], LEXC1, NINF, f.cx, gen) < NINF;
  if (f.Diploid) m.from_grandfather = meiosis<true>(GG[2], GG[3], f.GAUNT[0], LEXC1, NINF, f.cx, gen) < NINF;
  return m;
}

// Whether a test locus excludes the aunt. Her alleles from a parent with
// free recombination are drawn here, only at the loci the test reaches.
template <UniformGenerator Gen>
[[gnu::always_inline]] inline bool ExcludedAt(const Family& f, int32_t j, AuntMeioses m, Gen& gen) {
  const RowMatrix& GG = f.GG;
  const RowMatrix& G = f.G;
  const int32_t son = G[0][j];
  int32_t h;
  if (m.from_grandfather)
    h = f.GAUNT[0][j];
  else if (!f.Diploid)
    h = GG[2][j];
  else
    h = pickallele(GG[2][j], GG[3][j], gen);
  // Diploid: an allele from the grandfather that the offspring carries clears
  // her here, and her allele from the grandmother is not drawn. Haplodiploid
  // has no such shortcut: g is taken (and drawn) in every case.
  if (f.Diploid && (h == son || h == G[1][j])) return false;
  const int32_t g = m.from_grandmother ? f.GAUNT[1][j] : pickallele(GG[0][j], GG[1][j], gen);
  if (son == g || son == h) return false;
  return !f.Diploid || (G[1][j] != g && G[1][j] != h);
}

}  // namespace aunts_detail

// The outcome of the replicate: 1 when each of the A candidate aunts is
// excluded at some test locus, 0 otherwise. Stops at the first aunt who is
// not excluded, and tests each aunt only up to her first excluding locus.
// Takes the counts DrawFamily returned; needs NINF >= 1.
template <UniformGenerator Gen>
[[gnu::always_inline]] inline int32_t TestAunts(Family& f, Gen& gen, FamilyLoci loci, int32_t A) {
  const int32_t NINF = loci.NINF;
  const int32_t NTEST = loci.NTEST;
  for (int32_t a = 0; a < A; ++a) {
    aunts_detail::AuntMeioses m;
    if (f.linked) m = aunts_detail::DrawAuntMeioses(f, NINF, gen);
    // After the first aunt's meioses: with linked loci they draw in full
    // even when no locus can exclude her.
    if (NTEST == 0) return 0;
    bool excluded = false;
    for (int32_t t = 0; t < NTEST && !excluded; ++t) excluded = aunts_detail::ExcludedAt(f, f.LEXC[t], m, gen);
    if (!excluded) return 0;
  }
  return 1;
}
