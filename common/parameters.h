#pragma once
// The four records both parameter files share, their read-error messages,
// their checks and the normalisation of the allele frequencies.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "list_reader.h"

struct CommonParameters {
  int32_t NAllele = 0;
  std::vector<double> Afe;          // Afe(1..NAllele), held at Afe[0..NAllele-1]
  std::array<int32_t, 2> NL{0, 0};  // #Loci from, to
  std::array<int32_t, 2> NC{0, 0};  // #Aunts from, to
};

// A stop message: the text a run prints (followed by a line feed) before it
// ends with exit status 0. No value means the step succeeded.
using StopMessage = std::optional<std::string_view>;

// Reads NAllele, creates Afe, reads Afe, NL and NC, in that order.
StopMessage ReadCommonParameters(ListReader& reader, CommonParameters& p);

// The seven common checks in their fixed order, then the normalisation of Afe.
StopMessage CheckCommonParameters(CommonParameters& p);

// The frequency sum in its fixed order of additions.
double AlleleFrequencySum(const std::vector<double>& Afe);

// Both bounds of the sum check are the 32-bit floats nearest 0.995 and 1.005,
// widened without change of value; a sum equal to either passes.
inline constexpr double AfeSumMin = static_cast<double>(0.995f);
inline constexpr double AfeSumMax = static_cast<double>(1.005f);
