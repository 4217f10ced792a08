#pragma once
// The family of one replicate: grandparents drawn from the population, the
// informative loci, the mother, her offspring and the test loci.
//
// Loci are numbered from 0 in the arrays: locus j (1..NL(2)) is index j - 1.

#include <cstdint>
#include <span>
#include <vector>

#include "alleles.h"
#include "meiosis.h"
#include "sim_parameters.h"

// The working arrays of a run and the values one replicate hands to the
// next step. Created once, sized for NL(2) loci, reused by every replicate
// and never cleared: each replicate writes what it reads.
struct Family {
  Family(int32_t Diploid, float MapLength, std::vector<float> cp, int32_t NL2);
  Family(const Family&) = delete;
  Family& operator=(const Family&) = delete;

  int32_t Diploid;
  bool linked;  // MapLength below UnlinkedMapLength; a NaN is unlinked
  CumulativeFrequencies cp;

  // GG rows 0, 1: the grandmother; row 2: the grandfather's (first) allele;
  // row 3, diploid only: his second. GM row 0 from the grandfather, row 1
  // from the grandmother. G row 0 from the mother; row 1, diploid only, from
  // the father. GAUNT rows as GM, for the aunt under test.
  int32_t* GG[4] = {};
  int32_t* GM[2] = {};
  int32_t* G[2] = {};
  int32_t* LEXC = nullptr;   // informative flags, then the test loci (0-based)
  int32_t* LEXC1 = nullptr;  // 0 at a test locus, 1 elsewhere
  int32_t* GAUNT[2] = {};
  CrossoverState cx;         // MapLength, poidev's statics, MDX

  int32_t NCRS[2] = {0, 0};  // crossover counts: [0] female line, [1] male line
  int32_t NINF = 0;
  int32_t NTEST = 0;

 private:
  std::vector<int32_t> GG_, GM_, G_, LEXC_, LEXC1_, MDX_, GAUNT_;
};

namespace family_detail {

// The grandparents at L loci, each informative locus moved
// to the next free column as soon as it is drawn (the draws do not depend on
// where they are stored). Returns NINF.
template <UniformGenerator Gen>
[[gnu::always_inline]] inline int32_t DrawGrandparents(Family& f, Gen& gen, int32_t L) {
  const CumulativeFrequencies& cp = f.cp;
  int32_t** GG = f.GG;
  int32_t NINF = 0;
  for (int32_t l = 0; l < L; ++l) {
    const int32_t gm1 = drawallele(cp, gen);
    const int32_t gm2 = drawallele(cp, gen);
    const int32_t gf1 = drawallele(cp, gen);
    GG[0][NINF] = gm1;
    GG[1][NINF] = gm2;
    GG[2][NINF] = gf1;
    bool informative = gm1 != gm2;
    if (f.Diploid) {
      const int32_t gf2 = drawallele(cp, gen);
      GG[3][NINF] = gf2;
      informative = informative || gf1 != gf2;
    }
    NINF += informative;
  }
  return NINF;
}

// The mother. The grandfather's pick comes before the grandmother's
// at each locus.
template <UniformGenerator Gen>
[[gnu::always_inline]] inline void DrawMother(Family& f, Gen& gen) {
  const int32_t NINF = f.NINF;
  int32_t** GG = f.GG;
  int32_t** GM = f.GM;
  if (f.linked) {
    meiosis<false>(GG[0], GG[1], GM[1], nullptr, NINF, f.NCRS[0], f.cx, gen);
    if (f.Diploid) meiosis<false>(GG[2], GG[3], GM[0], nullptr, NINF, f.NCRS[1], f.cx, gen);
  }
  const bool pickFather = f.Diploid && f.NCRS[1] >= NINF;
  const bool pickMother = f.NCRS[0] >= NINF;
  for (int32_t j = 0; j < NINF; ++j) {
    if (!f.Diploid)
      GM[0][j] = GG[2][j];
    else if (pickFather)
      GM[0][j] = pickallele(GG[2][j], GG[3][j], gen);
    if (pickMother) GM[1][j] = pickallele(GG[0][j], GG[1][j], gen);
  }
  f.NCRS[0] = NINF + 1;
}

// The offspring. Linked and diploid, the father's row is drawn after
// the mother's meiosis whatever her count; with free recombination those
// draws are discarded and the row is drawn again in the per-locus pass.
template <UniformGenerator Gen>
[[gnu::always_inline]] inline void DrawOffspring(Family& f, Gen& gen) {
  const int32_t NINF = f.NINF;
  const CumulativeFrequencies& cp = f.cp;
  int32_t** GM = f.GM;
  int32_t** G = f.G;
  if (f.linked) {
    meiosis<false>(GM[0], GM[1], G[0], nullptr, NINF, f.NCRS[0], f.cx, gen);
    if (f.Diploid) {
      const bool keep = f.NCRS[0] < NINF;
      for (int32_t j = 0; j < NINF; ++j) {
        const int32_t allele = drawallele(cp, gen);
        if (keep) G[1][j] = allele;
      }
    }
  }
  if (f.NCRS[0] >= NINF) {
    for (int32_t j = 0; j < NINF; ++j) {
      G[0][j] = pickallele(GM[0][j], GM[1][j], gen);
      if (f.Diploid) G[1][j] = drawallele(cp, gen);
    }
  }
}

// The test loci, where a candidate aunt can be excluded. Haplodiploid:
// the son's allele differs from the grandfather's. Diploid: the offspring is
// homozygous, and the mother or both grandparents are heterozygous.
[[gnu::always_inline]] inline bool IsTestLocus(const Family& f, bool diploid, int32_t j) {
  int32_t const* const* GG = f.GG;
  int32_t const* const* GM = f.GM;
  int32_t const* const* G = f.G;
  if (!diploid) return G[0][j] != GG[2][j];
  return G[0][j] == G[1][j] && (GM[0][j] != GM[1][j] || (GG[0][j] != GG[1][j] && GG[2][j] != GG[3][j]));
}

[[gnu::always_inline]] inline void ListTestLoci(Family& f) {
  // Locals: the stores to LEXC and LEXC1 could alias the Family's counts.
  const int32_t NINF = f.NINF;
  const bool diploid = f.Diploid;
  int32_t NTEST = 0;
  for (int32_t j = 0; j < NINF; ++j) {
    const bool test = IsTestLocus(f, diploid, j);
    f.LEXC1[j] = !test;
    // Stored always, kept only by the count: whether a locus is a test
    // locus is a coin toss, a branch on it would be mispredicted often.
    f.LEXC[NTEST] = j;
    NTEST += test;
  }
  f.NTEST = NTEST;
}

}  // namespace family_detail

// DrawFamily: the family of a replicate with L loci (1 <= L <= NL(2)) and
// its test loci.
// Leaves NINF, NTEST, the test loci and NCRS for TestAunts. With no
// informative locus (NINF = 0) the replicate's outcome is 0 and nothing
// after the grandparents has been drawn or written.
template <UniformGenerator Gen>
[[gnu::always_inline]] inline void DrawFamily(Family& f, Gen& gen, int32_t L) {
  f.NINF = family_detail::DrawGrandparents(f, gen, L);
  if (f.NINF == 0) return;
  f.NCRS[0] = f.NCRS[1] = f.NINF + 1;
  family_detail::DrawMother(f, gen);
  family_detail::DrawOffspring(f, gen);
  family_detail::ListTestLoci(f);
}
