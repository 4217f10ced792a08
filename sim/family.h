#pragma once
// The family of one replicate: grandparents drawn from the population, the
// informative loci, the mother, her offspring and the test loci.
//
// Loci are numbered from 0 in the arrays: locus j (1..NL(2)) is index j - 1.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "alleles.h"
#include "meiosis.h"
#include "sim_parameters.h"

// Rows of one length, in one allocation: m[r] is row r. Zero-filled when
// created, then written in place.
class RowMatrix {
 public:
  RowMatrix(int32_t rows, int32_t length);

  int32_t* operator[](std::size_t r) { return data_.data() + r * length_; }
  const int32_t* operator[](std::size_t r) const { return data_.data() + r * length_; }

 private:
  std::size_t length_;
  std::vector<int32_t> data_;
};

// The working arrays of a run. They are created once, in the order of the
// members, with NL(2) loci; every replicate reuses them and none is cleared:
// each replicate writes what it reads.
struct Family {
  Family(int32_t diploid, float MapLength, std::vector<float> cp_values, int32_t NL2);
  Family(const Family&) = delete;
  Family& operator=(const Family&) = delete;

  bool Diploid;
  bool linked;  // MapLength below UnlinkedMapLength; a NaN is unlinked
  CumulativeFrequencies cp;

  // GG rows 0, 1: the grandmother; row 2: the grandfather's (first) allele;
  // row 3, diploid only: his second.
  RowMatrix GG;
  // GM row 0 from the grandfather, row 1 from the grandmother.
  RowMatrix GM;
  // G row 0 from the mother; row 1, diploid only, from the father.
  RowMatrix G;
  // The test loci (0-based) in increasing order, NTEST of them; the entries
  // after them mean nothing.
  std::vector<int32_t> LEXC;
  std::vector<int32_t> LEXC1;  // 0 at a test locus, 1 at any other informative locus
  CrossoverState cx;           // MapLength, poidev's statics, MDX
  // GAUNT rows as GM, for the aunt under test; written at test loci only.
  RowMatrix GAUNT;
};

// What DrawFamily hands to TestAunts besides the working arrays.
struct FamilyLoci {
  int32_t NINF = 0;   // informative loci, gathered at 0..NINF-1
  int32_t NTEST = 0;  // test loci, listed in LEXC[0..NTEST-1]
};

namespace family_detail {

// The grandparents at L loci, each informative locus moved
// to the next free column as soon as it is drawn (the draws do not depend on
// where they are stored). Returns NINF.
template <UniformGenerator Gen>
[[gnu::always_inline]] inline int32_t DrawGrandparents(Family& f, Gen& gen, int32_t L) {
  const CumulativeFrequencies& cp = f.cp;
  RowMatrix& GG = f.GG;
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

// The mother. Her allele from a parent whose meiosis was not followed
// (unlinked loci, a count of NINF or more) is picked at each locus, the
// grandfather's pick before the grandmother's.
template <UniformGenerator Gen>
[[gnu::always_inline]] inline void DrawMother(Family& f, int32_t NINF, Gen& gen) {
  const RowMatrix& GG = f.GG;
  RowMatrix& GM = f.GM;
  bool pick_mother = true;
  bool pick_father = f.Diploid;
  if (f.linked) {
    pick_mother = meiosis<false>(GG[0], GG[1], GM[1], nullptr, NINF, f.cx, gen) >= NINF;
    if (f.Diploid) pick_father = meiosis<false>(GG[2], GG[3], GM[0], nullptr, NINF, f.cx, gen) >= NINF;
  }
  for (int32_t j = 0; j < NINF; ++j) {
    if (!f.Diploid)
      GM[0][j] = GG[2][j];
    else if (pick_father)
      GM[0][j] = pickallele(GG[2][j], GG[3][j], gen);
    if (pick_mother) GM[1][j] = pickallele(GG[0][j], GG[1][j], gen);
  }
}

// The offspring. Linked and diploid, the father's row is drawn after
// the mother's meiosis whatever her count; with free recombination those
// draws are discarded and the row is drawn again in the per-locus pass.
template <UniformGenerator Gen>
[[gnu::always_inline]] inline void DrawOffspring(Family& f, int32_t NINF, Gen& gen) {
  const CumulativeFrequencies& cp = f.cp;
  const RowMatrix& GM = f.GM;
  RowMatrix& G = f.G;
  bool pick_mother = true;
  if (f.linked) {
    pick_mother = meiosis<false>(GM[0], GM[1], G[0], nullptr, NINF, f.cx, gen) >= NINF;
    if (f.Diploid) {
      for (int32_t j = 0; j < NINF; ++j) {
        const int32_t allele = drawallele(cp, gen);
        if (!pick_mother) G[1][j] = allele;
      }
    }
  }
  if (pick_mother) {
    for (int32_t j = 0; j < NINF; ++j) {
      G[0][j] = pickallele(GM[0][j], GM[1][j], gen);
      if (f.Diploid) G[1][j] = drawallele(cp, gen);
    }
  }
}

// The test loci, where a candidate aunt can be excluded. Haplodiploid:
// the son's allele differs from the grandfather's. Diploid: the offspring is
// homozygous, and the mother or both grandparents are heterozygous.
[[gnu::always_inline]] inline bool IsTestLocus(const Family& f, int32_t j) {
  const RowMatrix& GG = f.GG;
  const RowMatrix& GM = f.GM;
  const RowMatrix& G = f.G;
  if (!f.Diploid) return G[0][j] != GG[2][j];
  return G[0][j] == G[1][j] && (GM[0][j] != GM[1][j] || (GG[0][j] != GG[1][j] && GG[2][j] != GG[3][j]));
}

// Marks the test loci in LEXC1 and lists them in LEXC; returns NTEST.
[[gnu::always_inline]] inline int32_t ListTestLoci(Family& f, int32_t NINF) {
  int32_t NTEST = 0;
  for (int32_t j = 0; j < NINF; ++j) {
    const bool test = IsTestLocus(f, j);
    f.LEXC1[j] = !test;
    // Stored always, kept only by the count: whether a locus is a test
    // locus is a coin toss, a branch on it would be mispredicted often.
    f.LEXC[NTEST] = j;
    NTEST += test;
  }
  return NTEST;
}

}  // namespace family_detail

// DrawFamily: the family of a replicate with L loci (1 <= L <= NL(2)) and
// its test loci; returns their counts for TestAunts. With no informative
// locus (NINF = 0) the replicate's outcome is 0 and nothing after the
// grandparents has been drawn or written.
template <UniformGenerator Gen>
[[gnu::always_inline]] inline FamilyLoci DrawFamily(Family& f, Gen& gen, int32_t L) {
  const int32_t NINF = family_detail::DrawGrandparents(f, gen, L);
  if (NINF == 0) return {};
  family_detail::DrawMother(f, NINF, gen);
  family_detail::DrawOffspring(f, NINF, gen);
  return {NINF, family_detail::ListTestLoci(f, NINF)};
}
