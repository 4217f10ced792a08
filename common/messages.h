/*
 * Holds the texts as inline constexpr string_views over literals, so every file that includes them
 * shares one definition that lasts the whole run. Each read error is one string whose lines are
 * joined by embedded line feeds, while each check text is a single line. ReadCommonParameters
 * returns a read error as its StopMessage when a record fails, and CheckCommonRecords returns the
 * text of the first check that fails, in its fixed order.
 */
#pragma once
// The texts the programs print when a record cannot be read or a value is
// rejected. Each is printed as it stands, followed by a line feed.

#include <string_view>

namespace messages {

// Read errors: three lines, the last "Program aborts.".
inline constexpr std::string_view kReadDiploid =
    "Error reading parameter Diploid!\nIt must be either 1 or 0\nProgram aborts.";
inline constexpr std::string_view kReadNAllele =
    "Error reading parameter NAllele!\nIt must be an integer > 1\nProgram aborts.";
// Returned only when the list read fails, for a malformed value or the end of the file before
// NAllele values; the sum this text asks for is checked later and reported with kCheckAfeSum.
inline constexpr std::string_view kReadAfe =
    "Error reading parameter Afe(1 : NAllele)!\n"
    "There must be NAllele frequencies which sum to 1.\nProgram aborts.";
inline constexpr std::string_view kReadNL =
    "Error reading parameter #Loci [from, to]!\n"
    "There must be 2 positive integers which are the lower and upper limits of #loci.\n"
    "Program aborts.";
inline constexpr std::string_view kReadNC =
    "Error reading parameter #Aunts [from, to]!\n"
    "There must be 2 positive integers which are the lower and upper limits of #Aunts.\n"
    "Program aborts.";
inline constexpr std::string_view kReadSeed =
    "Error reading parameter Seed!\nIt must be an integer\nProgram aborts.";
inline constexpr std::string_view kReadNRep =
    "Error reading parameter NRep!\nIt must be an integer\nProgram aborts.";
inline constexpr std::string_view kReadMapLength =
    "Error reading MapLength!\nIt must be > 0.\nProgram aborts.";

// Checks: one line each.
inline constexpr std::string_view kCheckDiploid =
    "The species must be either diploid (1) or haplodiploid (0)!";
inline constexpr std::string_view kCheckNAllele = "Number of alleles/locus must be >1!";
// Tested before kCheckNLRange, so a pair with a bound of 0 or less gets this text even when its
// lower bound is also above the upper.
inline constexpr std::string_view kCheckNLBounds =
    "The lower or upper bound of the number of loci must be >0!";
inline constexpr std::string_view kCheckNLRange =
    "Invalid range! Lower bound > upper bound of the number of loci!";
inline constexpr std::string_view kCheckNCBounds =
    "The lower or upper bound of the number of candidate aunts must be >0!";
inline constexpr std::string_view kCheckNCRange =
    "Invalid range! Lower bound > upper bound of the number of candidate aunts!";
inline constexpr std::string_view kCheckAfeSum = "Allele frequencies do not sum to 1!";
inline constexpr std::string_view kCheckAfeNegative = "Negative allele frequencies are not allowed!";
inline constexpr std::string_view kCheckNRep = "Numberr of replicates must be > 0!";
inline constexpr std::string_view kCheckMapLength = "MapLength of the genome must be > 0!";

}  // namespace messages
