#pragma once
// The exact exclusion probability of one (number of loci, number of aunts)
// cell, for a haplodiploid species with unlinked loci.

#include <cstdint>
#include <vector>

#include "class_logs.h"

// LOGK(n) = A ln(1 - 2^-n), the logarithm of the probability that all A
// aunts are excluded at n test loci (n >= 1). Exactly 0 from n = 54 on, where
// 1 - 2^-n rounds to 1.
double LogAllExcluded(int64_t n, int32_t A);

// Everything the sum reads besides a cell's own L and A: the class
// logarithms, the log-factorials FAC and the working table LOGK. Set up once
// per run for cells of up to NL2 loci; every cell reuses it.
class ExclusionSum {
 public:
  // Creates FAC, then LOGK, for n = 0 .. NL2, and fills FAC. NL2 is at
  // least 1.
  ExclusionSum(const ClassLogs& logs, int32_t NL2);

  // The probability that all A aunts are excluded at L loci: a sum over the
  // numbers of class 2 and class 3 loci (i, j) and the numbers of test loci
  // among them (k, m), k + m >= 1, one exponential per term, in loop order.
  // L is 1 .. NL2 and A at least 1. Overwrites LOGK[1..L] with
  // A ln(1 - 2^-n) and touches nothing else.
  double CellExProb(int32_t L, int32_t A);

 private:
  ClassLogs logs_;
  std::vector<double> FAC_;
  std::vector<double> LOGK_;  // LOGK[0] is never used: every term has a test locus
};
