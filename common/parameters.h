#pragma once
// The four records both parameter files share, their read-error messages,
// their checks and the normalisation of the allele frequencies.

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "list_reader.h"

struct CommonParameters {
  int32_t NAllele = 0;
  // The Afe record as the file gives it; an item it does not give is 0. The
  // checks work on this form, so that a file pays memory for the values it
  // holds, not for what NAllele says, until they pass.
  GivenReals AfeGiven;
  // Afe(1..NAllele), held at Afe[0..NAllele-1]: laid out from AfeGiven and
  // normalised once the checks pass; AfeGiven is emptied then.
  std::vector<double> Afe;
  std::array<int32_t, 2> NL{0, 0};  // #Loci from, to
  std::array<int32_t, 2> NC{0, 0};  // #Aunts from, to
};

// A stop message: the text a run prints (followed by a line feed) before it
// ends with exit status 0. No value means the step succeeded.
using StopMessage = std::optional<std::string_view>;

// Reads NAllele, the Afe record into AfeGiven, NL and NC, in that order.
StopMessage ReadCommonParameters(ListReader& reader, CommonParameters& p);

// The seven common checks in their fixed order, then NormaliseFrequencies.
StopMessage CheckCommonParameters(CommonParameters& p);

// The seven common checks alone, for a program with checks of its own after
// them.
StopMessage CheckCommonRecords(const CommonParameters& p);

// Lays Afe out with its NAllele elements, 0.0 where the file gave no value,
// and multiplies them by the reciprocal of their sum; then gives the memory
// of AfeGiven back. Runs once every check has passed: a run that stops at a
// check never holds NAllele elements. At its peak it holds AfeGiven and Afe
// side by side, at most 16 bytes per item up to the last one given.
void NormaliseFrequencies(CommonParameters& p);

// The sum of NAllele frequencies as a file gives them, in its fixed order of
// additions, which depends on NAllele.
double AlleleFrequencySum(const GivenReals& Afe, std::size_t NAllele);

// Both bounds of the sum check are the 32-bit floats nearest 0.995 and 1.005,
// widened without change of value; a sum equal to either passes.
inline constexpr double AfeSumMin = static_cast<double>(0.995f);
inline constexpr double AfeSumMax = static_cast<double>(1.005f);
static_assert(std::bit_cast<uint64_t>(AfeSumMin) == 0x3FEFD70A40000000u);
static_assert(std::bit_cast<uint64_t>(AfeSumMax) == 0x3FF0147AE0000000u);
