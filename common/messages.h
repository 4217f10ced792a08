#pragma once
// The texts the programs print when a record cannot be read or a value is
// rejected. Each is printed as it stands, followed by a line feed.

#include <string_view>

namespace messages {

// Read errors: three lines, the last "Program aborts.".
inline constexpr std::string_view ReadDiploid =
    "Error reading parameter Diploid!\nIt must be either 1 or 0\nProgram aborts.";
inline constexpr std::string_view ReadNAllele =
    "Error reading parameter NAllele!\nIt must be an integer > 1\nProgram aborts.";
inline constexpr std::string_view ReadAfe =
    "Error reading parameter Afe(1 : NAllele)!\n"
    "There must be NAllele frequencies which sum to 1.\nProgram aborts.";
inline constexpr std::string_view ReadNL =
    "Error reading parameter #Loci [from, to]!\n"
    "There must be 2 positive integers which are the lower and upper limits of #loci.\n"
    "Program aborts.";
inline constexpr std::string_view ReadNC =
    "Error reading parameter #Aunts [from, to]!\n"
    "There must be 2 positive integers which are the lower and upper limits of #Aunts.\n"
    "Program aborts.";
inline constexpr std::string_view ReadSeed =
    "Error reading parameter Seed!\nIt must be an integer\nProgram aborts.";
inline constexpr std::string_view ReadNRep =
    "Error reading parameter NRep!\nIt must be an integer\nProgram aborts.";
inline constexpr std::string_view ReadMapLength =
    "Error reading MapLength!\nIt must be > 0.\nProgram aborts.";

// Checks: one line each.
inline constexpr std::string_view CheckDiploid =
    "The species must be either diploid (1) or haplodiploid (0)!";
inline constexpr std::string_view CheckNAllele = "Number of alleles/locus must be >1!";
inline constexpr std::string_view CheckNLBounds =
    "The lower or upper bound of the number of loci must be >0!";
inline constexpr std::string_view CheckNLRange =
    "Invalid range! Lower bound > upper bound of the number of loci!";
inline constexpr std::string_view CheckNCBounds =
    "The lower or upper bound of the number of candidate aunts must be >0!";
inline constexpr std::string_view CheckNCRange =
    "Invalid range! Lower bound > upper bound of the number of candidate aunts!";
inline constexpr std::string_view CheckAfeSum = "Allele frequencies do not sum to 1!";
inline constexpr std::string_view CheckAfeNegative = "Negative allele frequencies are not allowed!";
inline constexpr std::string_view CheckNRep = "Numberr of replicates must be > 0!";
inline constexpr std::string_view CheckMapLength = "MapLength of the genome must be > 0!";

}  // namespace messages
