#pragma once
// The locus classes of the exclusion sum and the log-factorial table: both
// computed once per run, before the first cell, and read-only afterwards.
//
// A locus falls into one of three classes by the grandmother's two alleles and
// the grandfather's one:
//   class 1  the grandmother is homozygous                      P1 = S2
//   class 2  she is heterozygous, his allele equals one of hers  P2 = 2 (S2 - S3)
//   class 3  all three alleles differ                           P3 = 1 - 3 S2 + 2 S3
// with S2 and S3 the sums of the squared and cubed allele frequencies.

#include <cstdint>
#include <span>

// The sums of the squared and of the cubed frequencies.
struct PowerSums {
  double S2 = 0.0;
  double S3 = 0.0;
};

struct ClassLogs {
  int32_t NAllele = 0;
  double LogP1 = 0.0;
  double LogP2 = 0.0;
  double LogP3 = 0.0;  // 0 for two alleles, where class 3 cannot occur
};

// S2 and S3 of the frequencies Afe in their fixed order of additions: one
// running sum below eight alleles; from eight on, partial sums over blocks
// of eight, then the rest one by one. The order fixes their last bits.
PowerSums SumPowers(std::span<const double> Afe);

// The class logarithms of the normalised frequencies Afe, from their S2 and
// S3. A class whose probability comes out at 0 or below, also through
// rounding alone, gets a logarithm of minus infinity: the sum then leaves
// that class out.
ClassLogs DeriveClassLogs(std::span<const double> Afe);

// FAC(n) = ln n! for n = 0 .. FAC.size() - 1, as a running sum of ln n.
void BuildLogFactorials(std::span<double> FAC);
