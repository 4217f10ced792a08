#include "parameters.h"

#include <algorithm>
#include <cmath>

#include <new>

#include "messages.h"
#include "run_failure.h"

namespace {

// The record keeps every value the file writes out, so a long one can need
// more memory than there is: that is said as such, not taken for a shortage
// of working arrays.
bool ReadAfe(ListReader& reader, std::size_t NAllele, GivenReals& AfeGiven) {
  // Made before the record can use up the memory.
  const RunFailure out_of_memory("not enough memory to read parameter Afe");
  try {
    return reader.ReadGivenReals(NAllele, AfeGiven);
  } catch (const std::bad_alloc&) {
    AfeGiven.Clear();
    throw out_of_memory;
  }
}

}  // namespace

StopMessage ReadCommonParameters(ListReader& reader, CommonParameters& p) {
  if (!reader.ReadIntegers(std::span(&p.NAllele, 1))) return messages::kReadNAllele;
  // With NAllele 0 or less the read has no item but still uses up a line.
  if (!ReadAfe(reader, static_cast<std::size_t>(std::max(0, p.NAllele)), p.AfeGiven))
    return messages::kReadAfe;
  if (!reader.ReadIntegers(std::span(p.NL))) return messages::kReadNL;
  if (!reader.ReadIntegers(std::span(p.NC))) return messages::kReadNC;
  return std::nullopt;
}

double AlleleFrequencySum(const GivenReals& Afe, std::size_t NAllele) {
  // From eight frequencies on, eight interleaved partial sums over the first
  // M, combined pairwise, then the tail one by one; below eight, M is 0 and
  // the sum runs from the first on. This order decides sums near the bounds
  // and the last bits of the normalised frequencies.
  //
  // The items the file does not give are 0 and are left out, and every sum
  // starts at +0 rather than at its first term. Either changes a sum at most
  // in the sign of a zero; a zero sum fails the check whatever its sign, so
  // no outcome changes. (Starting at +0, no sum is ever -0, so the items
  // AfeGiven holds as +0 change nothing at all.)
  const std::size_t M = NAllele - NAllele % 8;
  double P[8] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  Afe.ForEachRun([&P, M](std::size_t first, std::size_t copies, double value) {
    const std::size_t end = std::min(first + copies, M);
    for (std::size_t i = first; i < end; ++i) P[i % 8] += value;
  });
  double S = ((P[0] + P[2]) + (P[4] + P[6])) + ((P[1] + P[3]) + (P[5] + P[7]));
  Afe.ForEachRun([&S, M](std::size_t first, std::size_t copies, double value) {
    const std::size_t end = first + copies;
    for (std::size_t i = std::max(first, M); i < end; ++i) S += value;
  });
  return S;
}

namespace {

// Whether any value the file gave satisfies test.
template <class Test>
bool AnyGiven(const GivenReals& Afe, Test test) {
  bool found = false;
  Afe.ForEachRun([&found, &test](std::size_t, std::size_t, double value) { found = found || test(value); });
  return found;
}

// Every comparison with a NaN is false, so a NaN frequency would pass both
// frequency checks and turn every frequency into NaN; it is rejected here.
bool SumOutOfBounds(double S, const GivenReals& Afe) {
  if (S < AfeSumMin || S > AfeSumMax) return true;
  return AnyGiven(Afe, [](double value) { return std::isnan(value); });
}

bool AnyNegative(const GivenReals& Afe) {
  return AnyGiven(Afe, [](double value) { return value < 0.0; });
}

}  // namespace

StopMessage CheckCommonRecords(const CommonParameters& p) {
  if (p.NAllele < 2) return messages::kCheckNAllele;
  if (p.NL[0] <= 0 || p.NL[1] <= 0) return messages::kCheckNLBounds;
  if (p.NL[0] > p.NL[1]) return messages::kCheckNLRange;
  if (p.NC[0] <= 0 || p.NC[1] <= 0) return messages::kCheckNCBounds;
  if (p.NC[0] > p.NC[1]) return messages::kCheckNCRange;
  const double S = AlleleFrequencySum(p.AfeGiven, static_cast<std::size_t>(p.NAllele));
  if (SumOutOfBounds(S, p.AfeGiven)) return messages::kCheckAfeSum;
  if (AnyNegative(p.AfeGiven)) return messages::kCheckAfeNegative;
  return std::nullopt;
}

void NormaliseFrequencies(CommonParameters& p) {
  const auto NAllele = static_cast<std::size_t>(p.NAllele);
  p.Afe.assign(NAllele, 0.0);
  p.AfeGiven.ForEachRun([&p](std::size_t first, std::size_t copies, double value) {
    std::fill_n(p.Afe.begin() + static_cast<std::ptrdiff_t>(first), copies, value);
  });
  // One reciprocal, then one product per frequency: not a division by S.
  const double r = 1.0 / AlleleFrequencySum(p.AfeGiven, NAllele);
  p.AfeGiven.Clear();
  for (double& f : p.Afe) f *= r;
}

StopMessage CheckCommonParameters(CommonParameters& p) {
  if (StopMessage stop = CheckCommonRecords(p)) return stop;
  NormaliseFrequencies(p);
  return std::nullopt;
}
