// SimulateCells: the loop over cells, the console records, the 32-bit
// estimate, the one stream across cells, and estimates that agree with the
// exact probability of small cases.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "cell_lines.h"
#include "poidev.h"
#include "ran1.h"
#include "replicate.h"
#include "simulate_cells.h"
#include "test_support.h"

namespace {

SimParameters Parameters(int32_t Diploid, std::vector<double> Afe, std::array<int32_t, 2> NL,
                         std::array<int32_t, 2> NC, int32_t NRep, float MapLength = 999.0f,
                         int32_t idum = -12345) {
  SimParameters p;
  p.Diploid = Diploid;
  p.common = CommonFrom(std::move(Afe), NL, NC);
  p.idum = idum;
  p.NRep = NRep;
  p.MapLength = MapLength;
  return p;
}

using SimulatedRun = ComputedRun;

SimulatedRun Simulate(const SimParameters& p) {
  return CaptureRun([&](std::FILE* console) { return SimulateCells(p, console); });
}

TEST(CellLines, Records) {
  EXPECT_EQ(ProgressLine(10, 3), "Simulating Prb. of Exc. 3 aunts by 10 markers...\n");
  EXPECT_EQ(ProgressLine(2147483647, 2147483647),
            "Simulating Prb. of Exc. 2147483647 aunts by 2147483647 markers...\n");
  EXPECT_EQ(CounterRecord(100000), "\r  Replicate =       100000");
  EXPECT_EQ(CounterRecord(2147400000), "\r  Replicate =   2147400000");
  EXPECT_EQ(ExclusionLine(0.1234f), "  Exclusion Prb =    0.1234\n");
  EXPECT_EQ(ExclusionLine(1.0f / 32), "  Exclusion Prb =    0.0312\n");  // halfway: to even
  EXPECT_EQ(ExclusionLine(1.0f), "  Exclusion Prb =    1.0000\n");
  EXPECT_EQ(ExclusionLine(0.0f), "  Exclusion Prb =    0.0000\n");
}

TEST(CellEstimate, ThirtyTwoBitQuotientOfRoundedCounts) {
  EXPECT_EQ(static_cast<double>(CellEstimate(1, 3)), 0.3333333432674408);
  EXPECT_EQ(static_cast<double>(CellEstimate(1, 10)), 0.10000000149011612);
  EXPECT_EQ(static_cast<double>(CellEstimate(16777215, 16777217)), 0.99999994039535522);
  EXPECT_EQ(CellEstimate(16777217, 16777217), 1.0f);
  EXPECT_EQ(CellEstimate(0, 2147483647), 0.0f);
  EXPECT_EQ(CellEstimate(2147483647, 2147483647), 1.0f);
  EXPECT_EQ(ExclusionLine(CellEstimate(1, 3)), "  Exclusion Prb =    0.3333\n");
}

// One cell of 1000 replicates. Seed -12345 excludes both aunts in 91 of
// them: the console shows 0.0910, and EP holds 91 / 1000 as a 32-bit
// quotient, the float nearest 0.091, widened. The count is replayed below
// outside the driver, from the same stream.
TEST(SimulateCells, OneCellPrintsAProgressLineAndItsEstimate) {
  const SimParameters p = Parameters(1, {0.5, 0.3, 0.2}, {3, 3}, {2, 2}, 1000, 5.0f);
  const SimulatedRun run = Simulate(p);
  EXPECT_EQ(run.console,
            "Simulating Prb. of Exc. 2 aunts by 3 markers...\n"
            "  Exclusion Prb =    0.0910\n");
  EXPECT_EQ(run.EP.At(3, 2), 0x1.74bc6ap-4);  // 0.090999998152256012

  Family f(p.Diploid, p.MapLength, buildcp(p.common.Afe), 3);
  Ran1 gen(p.idum);
  int32_t NEXC = 0;
  for (int32_t r = 0; r < p.NRep; ++r) NEXC += Replicate(f, gen, 3, 2);
  EXPECT_EQ(NEXC, 91);
}

TEST(SimulateCells, CellsRunLociOuterAuntsInner) {
  const SimulatedRun run = Simulate(Parameters(0, {0.5, 0.5}, {2, 3}, {1, 2}, 10));
  std::vector<std::string> progress;
  for (std::size_t at = 0; (at = run.console.find("Simulating", at)) != std::string::npos; ++at)
    progress.push_back(run.console.substr(at, run.console.find('\n', at) - at));
  EXPECT_EQ(progress, (std::vector<std::string>{"Simulating Prb. of Exc. 1 aunts by 2 markers...",
                                                "Simulating Prb. of Exc. 2 aunts by 2 markers...",
                                                "Simulating Prb. of Exc. 1 aunts by 3 markers...",
                                                "Simulating Prb. of Exc. 2 aunts by 3 markers..."}));
}

// Haplodiploid, two alleles of 0.5, one locus and one aunt: the exact
// probability is 1/16 (a test locus with probability 1/8, and the aunt
// excluded there with probability 1/2). Seed -12345 gives 6254 of 99999,
// 6254 of 100000 and 15659 of 250000, each within 0.3 standard errors of it.
TEST(SimulateCells, CounterRecordsEveryHundredThousandReplicates) {
  struct Case {
    int32_t NRep;
    std::string records;  // the counter records and the exclusion line
    double EP;            // NEXC / NRep as a 32-bit quotient, widened
  };
  const std::vector<Case> cases = {
      {99999, "  Exclusion Prb =    0.0625\n", 0x1.002a9ap-4},
      {100000, "\r  Replicate =       100000  Exclusion Prb =    0.0625\n", 0x1.0029f2p-4},
      {250000, "\r  Replicate =       100000\r  Replicate =       200000  Exclusion Prb =    0.0626\n",
       0x1.008e9cp-4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.NRep);
    const SimulatedRun run = Simulate(Parameters(0, {0.5, 0.5}, {1, 1}, {1, 1}, c.NRep));
    EXPECT_EQ(run.console, "Simulating Prb. of Exc. 1 aunts by 1 markers...\n" + c.records);
    EXPECT_EQ(run.EP.At(1, 1), c.EP);
  }
}

TEST(SimulateCells, CellsContinueOneStreamInLoopOrder) {
  const auto cells = [](std::array<int32_t, 2> NC) {
    return Simulate(Parameters(1, {0.4, 0.3, 0.2, 0.1}, {5, 5}, NC, 2000, 2.5f)).EP;
  };
  const ExProbMatrix one = cells({1, 1});
  const ExProbMatrix three = cells({1, 3});
  EXPECT_EQ(one.At(5, 1), three.At(5, 1));
  // The same cell, estimated after another one or first in the run.
  EXPECT_NE(cells({1, 2}).At(5, 2), cells({2, 2}).At(5, 2));
  EXPECT_EQ(cells({1, 2}).At(5, 2), three.At(5, 2));
}

TEST(SimulateCells, TheSameSeedGivesTheSameTable) {
  const SimParameters p = Parameters(1, {0.25, 0.25, 0.25, 0.25}, {1, 3}, {1, 2}, 500, 0.5f, 0);
  const SimulatedRun first = Simulate(p);
  const SimulatedRun second = Simulate(p);
  EXPECT_EQ(first.console, second.console);
  for (int32_t L = 1; L <= 3; ++L)
    for (int32_t A = 1; A <= 2; ++A) EXPECT_EQ(first.EP.At(L, A), second.EP.At(L, A));
}

TEST(SimulateCells, NoInformativeLocusGivesZeroEverywhere) {
  const SimulatedRun run = Simulate(Parameters(1, {1.0, 0.0}, {1, 2}, {1, 1}, 100));
  EXPECT_EQ(run.EP.At(1, 1), 0.0);
  EXPECT_EQ(run.EP.At(2, 1), 0.0);
}

// The exact probability that all A aunts are excluded, for unlinked loci,
// by enumerating every family at one locus: the grandparents, the alleles
// passed down and the father's. At each locus, p is the probability of the
// family and e the chance that one aunt is excluded there (0 where the
// locus is not informative or not a test locus). Loci are independent and,
// given the family, so are the aunts.
std::map<double, double> LocusExclusionChances(int32_t Diploid, const std::vector<double>& Afe) {
  std::map<double, double> chances;  // e -> probability
  const int n = static_cast<int>(Afe.size());
  const auto add = [&chances](double e, double p) { chances[e] += p; };
  for (int gm1 = 0; gm1 < n; ++gm1)
    for (int gm2 = 0; gm2 < n; ++gm2)
      for (int gf1 = 0; gf1 < n; ++gf1)
        for (int gf2 = 0; gf2 < (Diploid ? n : 1); ++gf2) {
          const double pg = Afe[gm1] * Afe[gm2] * Afe[gf1] * (Diploid ? Afe[gf2] : 1.0);
          const int from_gm[2] = {gm1, gm2};
          const int from_gf[2] = {gf1, Diploid ? gf2 : gf1};
          const bool informative = gm1 != gm2 || (Diploid && gf1 != gf2);
          for (int mf : from_gf)
            for (int mm : from_gm)
              for (int o1 : {mf, mm})
                for (int o2 = 0; o2 < (Diploid ? n : 1); ++o2) {
                  const double p = pg / 8 * (Diploid ? Afe[o2] : 1.0);
                  bool test;
                  if (Diploid)
                    test = informative && o1 == o2 && (mf != mm || (gm1 != gm2 && gf1 != gf2));
                  else
                    test = informative && o1 != gf1;
                  double e = 0;
                  if (test)
                    for (int h : from_gf)
                      for (int g : from_gm) {
                        const bool excluded = o1 != g && o1 != h && (!Diploid || (o2 != g && o2 != h));
                        e += excluded ? 0.25 : 0.0;
                      }
                  add(e, p);
                }
        }
  return chances;
}

double ExactExclusion(int32_t Diploid, const std::vector<double>& Afe, int32_t L, int32_t A) {
  const std::map<double, double> chances = LocusExclusionChances(Diploid, Afe);
  // Over all L-tuples of loci: (probability, chance one aunt escapes every locus).
  std::vector<std::pair<double, double>> tuples = {{1.0, 1.0}};
  for (int32_t l = 0; l < L; ++l) {
    std::vector<std::pair<double, double>> next;
    for (const auto& [p, escape] : tuples)
      for (const auto& [e, q] : chances) next.emplace_back(p * q, escape * (1 - e));
    tuples = std::move(next);
  }
  double total = 0;
  for (const auto& [p, escape] : tuples) total += p * std::pow(1 - escape, A);
  return total;
}

// The exact probability that all A aunts are excluded at two loci that no
// crossover separates: every meiosis passes one whole chromosome. Sums over
// the grandmother's chromosomes (a, b), the grandfather's (c, and d if
// diploid) and the father's alleles f, each allele drawn from Afe; then over
// the chromosome each meiosis passes: the grandmother's and (diploid) the
// grandfather's to the mother, the mother's to the offspring, and the
// grandparents' to an aunt. Only informative loci can be test loci; given the
// family, the aunts are independent.
double ExactExclusionWithoutCrossover(int32_t Diploid, const std::vector<double>& Afe, int32_t A) {
  using Chromosome = std::array<int, 2>;
  const int n = static_cast<int>(Afe.size());
  const int draws = Diploid ? 10 : 6;  // a, b, c (d, f): two loci each
  std::vector<int> allele(static_cast<std::size_t>(draws), 0);
  double total = 0.0;
  for (;;) {
    double p = 1.0;
    for (int x : allele) p *= Afe[x];
    const Chromosome a{allele[0], allele[1]}, b{allele[2], allele[3]}, c{allele[4], allele[5]};
    const Chromosome d = Diploid ? Chromosome{allele[6], allele[7]} : c;
    const Chromosome f = Diploid ? Chromosome{allele[8], allele[9]} : c;
    bool informative[2];
    for (int j = 0; j < 2; ++j) informative[j] = a[j] != b[j] || (Diploid && c[j] != d[j]);
    const std::vector<Chromosome> from_grandmother = {a, b};
    const std::vector<Chromosome> from_grandfather =
        Diploid ? std::vector<Chromosome>{c, d} : std::vector<Chromosome>{c};
    // The mother's chromosomes (mf, mm) and the one she passes, o.
    double family = 0.0;
    for (const Chromosome& mf : from_grandfather)
      for (const Chromosome& mm : from_grandmother)
        for (const Chromosome& o : {mf, mm}) {
          bool test[2];
          for (int j = 0; j < 2; ++j) {
            if (Diploid)
              test[j] = o[j] == f[j] && (mf[j] != mm[j] || (a[j] != b[j] && c[j] != d[j]));
            else
              test[j] = o[j] != c[j];
            test[j] = test[j] && informative[j];
          }
          // The chance that one aunt, with chromosomes h and g, is excluded.
          double excluded = 0.0;
          for (const Chromosome& h : from_grandfather)
            for (const Chromosome& g : from_grandmother) {
              bool any = false;
              for (int j = 0; j < 2; ++j)
                any = any || (test[j] && o[j] != g[j] && o[j] != h[j] && (!Diploid || (f[j] != g[j] && f[j] != h[j])));
              excluded += any ? 1.0 : 0.0;
            }
          excluded /= static_cast<double>(from_grandfather.size() * from_grandmother.size());
          family += std::pow(excluded, A);
        }
    total += p * family / static_cast<double>(from_grandfather.size() * from_grandmother.size() * 2);
    int k = 0;
    while (k < draws && ++allele[static_cast<std::size_t>(k)] == n) allele[static_cast<std::size_t>(k++)] = 0;
    if (k == draws) break;
  }
  return total;
}

// Deterministic for its Seed: within five standard errors of the exact value.
void ExpectAgreement(const SimParameters& p, const std::vector<std::array<int32_t, 2>>& cells) {
  const SimulatedRun run = Simulate(p);
  for (const auto& [L, A] : cells) {
    const double exact = ExactExclusion(p.Diploid, p.common.Afe, L, A);
    const double tolerance = 5 * std::sqrt(exact * (1 - exact) / p.NRep);
    EXPECT_NEAR(run.EP.At(L, A), exact, tolerance)
        << "Diploid " << p.Diploid << ", MapLength " << p.MapLength << ", L " << L << ", A " << A;
  }
}

TEST(SimulateCells, UnlinkedEstimatesAgreeWithTheExactProbability) {
  const std::vector<double> Afe = {0.5, 0.3, 0.2};
  for (int32_t Diploid : {0, 1})
    ExpectAgreement(Parameters(Diploid, Afe, {1, 2}, {1, 2}, 100000, 999.0f, -31),
                    {{1, 1}, {1, 2}, {2, 1}, {2, 2}});
}

// With a single informative locus any crossover is free recombination, and
// no crossover starts on either chromosome with even chances: a single
// linked locus behaves as an unlinked one.
TEST(SimulateCells, SingleLinkedLocusAgreesWithTheExactProbability) {
  const std::vector<double> Afe = {0.5, 0.3, 0.2};
  for (int32_t Diploid : {0, 1})
    for (float MapLength : {0.3f, 20.0f})
      ExpectAgreement(Parameters(Diploid, Afe, {1, 1}, {1, 2}, 100000, MapLength, -77), {{1, 1}, {1, 2}});
}

// At a map length of 1e-6, poidev's first uniform is below exp(-1e-6) but
// for about one in a million: two loci pass down on whole chromosomes, as if
// no crossover could happen. The estimates agree with the enumeration of that
// case (with this seed within 1.5 standard errors), which lies 15 to 100
// standard errors from the unlinked probability.
TEST(SimulateCells, LinkedLociWithoutCrossoverAgreeWithTheExactProbability) {
  constexpr float MapLength = 1e-6f;
  {
    PoissonStatics s;
    Ran1 gen(-5);
    int crossovers = 0;
    for (int i = 0; i < 1000000; ++i) crossovers += poidev(MapLength, s, gen) != 0.0f;
    ASSERT_LE(crossovers, 10);
  }
  const std::vector<double> Afe = {0.25, 0.25, 0.25, 0.25};
  constexpr int32_t NRep = 400000;
  for (int32_t Diploid : {0, 1}) {
    const SimulatedRun run = Simulate(Parameters(Diploid, Afe, {2, 2}, {2, 4}, NRep, MapLength, -2718));
    for (int32_t A = 2; A <= 4; ++A) {
      SCOPED_TRACE(testing::Message() << "Diploid " << Diploid << ", A " << A);
      const double exact = ExactExclusionWithoutCrossover(Diploid, Afe, A);
      const double tolerance = 5 * std::sqrt(exact * (1 - exact) / NRep);
      ASSERT_GT(std::fabs(exact - ExactExclusion(Diploid, Afe, 2, A)), 2 * tolerance);
      EXPECT_NEAR(run.EP.At(2, A), exact, tolerance);
    }
  }
}

}  // namespace
