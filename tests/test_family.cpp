// DrawFamily: the draws of the grandparents, the mother and the offspring,
// the informative loci and the test loci.
//
// Two alleles of frequency 0.5: the word kLow draws allele 1 and picks the
// first of two alleles, the word kHigh draws allele 2 and picks the second.
// A crossover count k (mean 1, product method) takes k words kHigh and one kLow.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "family.h"
#include "replicate.h"
#include "scripted_generator.h"

namespace {

constexpr float kLinked = 1.0f;
constexpr float kUnlinked = 999.0f;
constexpr uint32_t kL = kLow;
constexpr uint32_t kH = kHigh;

struct Draw {
  Family f;
  ScriptedGenerator gen;
  FamilyLoci loci;
  Draw(int32_t Diploid, float MapLength, int32_t L, std::vector<uint32_t> words)
      : f(Diploid, MapLength, buildcp({0.5, 0.5}), 8), gen(std::move(words)), loci(DrawFamily(f, gen, L)) {}
  std::vector<int32_t> Row(const int32_t* row) const { return {row, row + loci.NINF}; }
  std::vector<int32_t> Row(const std::vector<int32_t>& row) const { return Row(row.data()); }
  std::vector<int32_t> TestLoci() const { return {f.LEXC.begin(), f.LEXC.begin() + loci.NTEST}; }
};

// Every allele 1: no informative locus. DrawFamily returns NINF = 0 after the
// grandparents' draws, and the replicate ends there with outcome 0.
TEST(DrawFamily, NoInformativeLocusEndsAfterTheGrandparents) {
  for (int32_t Diploid : {0, 1})
    for (float MapLength : {kLinked, kUnlinked}) {
      SCOPED_TRACE(testing::Message() << "Diploid " << Diploid << ", MapLength " << MapLength);
      const int32_t L = 3;
      const auto grandparents = static_cast<std::size_t>((Diploid + 3) * L);
      const Draw d(Diploid, MapLength, L, std::vector<uint32_t>(40, kLow));
      EXPECT_EQ(d.loci.NINF, 0);
      EXPECT_EQ(d.gen.Taken(), grandparents);

      Family f(Diploid, MapLength, buildcp({0.5, 0.5}), L);
      ScriptedGenerator gen(std::vector<uint32_t>(40, kLow));
      EXPECT_EQ(Replicate(f, gen, L, 2), 0);
      EXPECT_EQ(gen.Taken(), grandparents);
      EXPECT_EQ(f.cx.statics.OLDM, -1.0f);  // poidev never called
    }
}

// Loci are linked below a map length of 999 only. One informative locus,
// haplodiploid, every later word kLow. Unlinked: the grandmother's pick, and
// none for the homozygous mother: 3 + 1 words. Linked at the float below 999:
// each of the two meioses takes two words in poidev's rejection method
// (count 998, free recombination), then the grandmother's pick: 3 + 2 + 1 + 2.
// Infinity passes the checks and is unlinked; NaN does not pass them, and
// would be unlinked too.
TEST(DrawFamily, LinkedBelowMapLength999Only) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float MapLength;
    std::size_t taken;
  } cases[] = {
      {std::nextafter(999.0f, 0.0f), 8}, {999.0f, 4}, {1000.0f, 4}, {inf, 4}, {nan, 4},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> words = {kL, kH, kL};
    words.resize(20, kL);
    Draw d(0, c.MapLength, 1, words);
    EXPECT_EQ(d.gen.Taken(), c.taken) << c.MapLength;
    EXPECT_EQ(d.Row(d.f.G[0]), (std::vector<int32_t>{1})) << c.MapLength;
  }
}

TEST(DrawFamily, InformativeLoci) {
  // Haplodiploid: a homozygous grandmother makes the locus uninformative,
  // whatever the grandfather's allele.
  EXPECT_EQ(Draw(0, kUnlinked, 1, {kL, kL, kH}).loci.NINF, 0);
  // Diploid: a heterozygous grandfather alone makes it informative.
  EXPECT_EQ(Draw(1, kUnlinked, 1, {kL, kL, kL, kH, kL, kL}).loci.NINF, 1);
}

TEST(DrawFamily, InformativeLociKeepTheirOrder) {
  // Loci 1 and 3 informative, locus 2 not.
  Draw d(0, kUnlinked, 3, {kL, kH, kL, /**/ kL, kL, kH, /**/ kH, kL, kH, /**/ kL, kL, kL, kL});
  ASSERT_EQ(d.loci.NINF, 2);
  EXPECT_EQ(d.Row(d.f.GG[0]), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(d.Row(d.f.GG[1]), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(d.Row(d.f.GG[2]), (std::vector<int32_t>{1, 2}));
}

TEST(DrawFamily, UnlinkedHaplodiploid) {
  // Grandparents (1,2 | 1) and an uninformative (1,1 | 2); the grandmother's
  // pick gives 2, the grandfather's 1 comes without a draw; the mother's
  // pick gives the son 2, unlike his grandfather: a test locus.
  Draw d(0, kUnlinked, 2, {kL, kH, kL, kL, kL, kH, /* grandmother */ kH, /* mother */ kH});
  EXPECT_EQ(d.gen.Taken(), 8u);
  EXPECT_TRUE(d.gen.Exhausted());
  EXPECT_EQ(d.Row(d.f.GM[0]), (std::vector<int32_t>{1}));
  EXPECT_EQ(d.Row(d.f.GM[1]), (std::vector<int32_t>{2}));
  EXPECT_EQ(d.Row(d.f.G[0]), (std::vector<int32_t>{2}));
  EXPECT_EQ(d.TestLoci(), (std::vector<int32_t>{0}));
  EXPECT_EQ(d.Row(d.f.LEXC1), (std::vector<int32_t>{0}));
}

TEST(DrawFamily, UnlinkedDiploidPicksTheGrandfathersAlleleFirst) {
  // Grandparents (1,2 | 1,2). Grandfather's pick 2, then grandmother's 1;
  // the mother's pick gives 2, the father's draw 2: a homozygous offspring
  // of a heterozygous mother.
  Draw d(1, kUnlinked, 1, {kL, kH, kL, kH, /* GF */ kH, /* GM */ kL, /* mother */ kL, /* father */ kH});
  EXPECT_EQ(d.gen.Taken(), 8u);
  EXPECT_EQ(d.Row(d.f.GM[0]), (std::vector<int32_t>{2}));
  EXPECT_EQ(d.Row(d.f.GM[1]), (std::vector<int32_t>{1}));
  EXPECT_EQ(d.Row(d.f.G[0]), (std::vector<int32_t>{2}));
  EXPECT_EQ(d.Row(d.f.G[1]), (std::vector<int32_t>{2}));
  EXPECT_EQ(d.TestLoci(), (std::vector<int32_t>{0}));
}

TEST(DrawFamily, LinkedHaplodiploid) {
  // Grandparents (1,2 | 1) and (2,1 | 2). The grandmother's meiosis has no
  // crossover and starts on her second chromosome: the mother gets (2, 1)
  // from her with no pick. The mother's count 2 = NINF is free
  // recombination: one pick per heterozygous locus, giving the son (1, 1).
  Draw d(0, kLinked, 2,
         {kL, kH, kL, kH, kL, kH, /* count 0, c = 2 */ kL, kH, /* count 2 */ kH, kH, kL, /* picks */ kL, kH});
  EXPECT_EQ(d.gen.Taken(), 13u);
  EXPECT_TRUE(d.gen.Exhausted());
  EXPECT_EQ(d.Row(d.f.GM[1]), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(d.Row(d.f.GM[0]), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(d.Row(d.f.G[0]), (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(d.TestLoci(), (std::vector<int32_t>{1}));
}

// Grandparents (1,2 | 1,2); no crossover in either meiosis to the mother:
// the grandmother starts on chromosome 1, the grandfather on 2, so the
// mother is (2 from him, 1 from her), with no picks.
const std::vector<uint32_t> kLinkedDiploidMother = {kL, kH, kL, kH, kL, kL, kL, kH};

TEST(DrawFamily, LinkedDiploidOffspringWithoutCrossover) {
  std::vector<uint32_t> words = kLinkedDiploidMother;
  words.insert(words.end(), {/* count 0, c = 1 */ kL, kL, /* father */ kH});
  Draw d(1, kLinked, 1, words);
  EXPECT_EQ(d.gen.Taken(), 11u);
  EXPECT_EQ(d.Row(d.f.GM[0]), (std::vector<int32_t>{2}));
  EXPECT_EQ(d.Row(d.f.GM[1]), (std::vector<int32_t>{1}));
  EXPECT_EQ(d.Row(d.f.G[0]), (std::vector<int32_t>{2}));
  EXPECT_EQ(d.Row(d.f.G[1]), (std::vector<int32_t>{2}));
}

TEST(DrawFamily, LinkedDiploidOffspringWithFreeRecombinationDrawsTheFatherTwice) {
  // Count 1 = NINF: the father's row is drawn (1, discarded), then the pass
  // picks the mother's 2 and draws the father's 2 again.
  std::vector<uint32_t> words = kLinkedDiploidMother;
  words.insert(words.end(), {/* count 1 */ kH, kL, /* discarded */ kL, /* pick */ kL, /* father */ kH});
  Draw d(1, kLinked, 1, words);
  EXPECT_EQ(d.gen.Taken(), 13u);
  EXPECT_EQ(d.Row(d.f.G[0]), (std::vector<int32_t>{2}));
  EXPECT_EQ(d.Row(d.f.G[1]), (std::vector<int32_t>{2}));
}

struct TestLocusCase {
  int32_t Diploid;
  std::vector<int32_t> GG, GM, G;
  bool test;
  const char* what;
};

TEST(ListTestLoci, Rules) {
  const std::vector<TestLocusCase> cases = {
      {0, {1, 2, 1}, {1, 2}, {2}, true, "son differs from his grandfather"},
      {0, {1, 2, 2}, {2, 1}, {2}, false, "son carries his grandfather's allele"},
      {1, {1, 2, 1, 2}, {1, 2}, {1, 2}, false, "heterozygous offspring"},
      {1, {1, 2, 1, 1}, {1, 2}, {1, 1}, true, "homozygous offspring, heterozygous mother"},
      {1, {1, 2, 1, 2}, {1, 1}, {1, 1}, true, "homozygous mother, both grandparents heterozygous"},
      {1, {1, 2, 1, 1}, {1, 1}, {1, 1}, false, "homozygous mother, one grandparent heterozygous"},
  };
  for (const TestLocusCase& c : cases) {
    Family f(c.Diploid, kUnlinked, buildcp({0.5, 0.5}), 1);
    for (std::size_t r = 0; r < c.GG.size(); ++r) f.GG[r][0] = c.GG[r];
    for (std::size_t r = 0; r < c.GM.size(); ++r) f.GM[r][0] = c.GM[r];
    for (std::size_t r = 0; r < c.G.size(); ++r) f.G[r][0] = c.G[r];
    EXPECT_EQ(family_detail::ListTestLoci(f, 1), c.test ? 1 : 0) << c.what;
    EXPECT_EQ(f.LEXC1[0], c.test ? 0 : 1) << c.what;
  }
}

}  // namespace
