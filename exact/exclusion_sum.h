#pragma once
// The exact exclusion probability of one (number of loci, number of aunts)
// cell, for a haplodiploid species with unlinked loci.

#include <cstdint>
#include <span>

#include "class_logs.h"

// The probability that all A aunts are excluded at L loci: a sum over the
// numbers of class 2 and class 3 loci (i, j) and the numbers of test loci
// among them (k, m), k + m >= 1, one exponential per term, in loop order.
//
// FAC holds ln n! for n = 0 .. at least L. LOGK is working space of at least
// L + 1 elements: LOGK[1..L] is overwritten with A ln(1 - 2^-n), nothing
// else is touched. L and A are at least 1.
double CellExProb(int32_t L, int32_t A, const ClassLogs& logs, std::span<const double> FAC,
                  std::span<double> LOGK);
